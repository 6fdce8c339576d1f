#include "map_data/tile/tile_id_decoder.h"

#include <atomic>

#include "qtk/tile_math.h"

namespace veld {

namespace {
const QuadTileIdDecoder g_builtInDecoder;
std::atomic<const ITileIdDecoder*> g_decoder{nullptr};
}  // namespace

int32_t QuadTileIdDecoder::decode(int32_t tileId, int32_t* x, int32_t* y) const {
  int32_t column = 0;
  int32_t row = 0;
  int32_t level = 0;
  if (!qtk::geo::MortonDecode(static_cast<uint32_t>(tileId), column, row, level)) return -1;
  if (x != nullptr) *x = column;
  if (y != nullptr) *y = row;
  return level;
}

int32_t QuadTileIdDecoder::decodeAtLevel(int32_t tileId, int32_t level, int32_t* x, int32_t* y) const {
  int32_t column = 0;
  int32_t row = 0;
  const int32_t own = decode(tileId, &column, &row);
  if (own < 0 || level < 0) return -1;
  if (level >= own) {
    const int32_t shift = level - own;
    if (shift >= 31) return -1;
    column = static_cast<int32_t>(static_cast<uint32_t>(column) << shift);
    row = static_cast<int32_t>(static_cast<uint32_t>(row) << shift);
  } else {
    column >>= own - level;
    row >>= own - level;
  }
  if (x != nullptr) *x = column;
  if (y != nullptr) *y = row;
  return level;
}

void setTileIdDecoder(const ITileIdDecoder* decoder) { g_decoder.store(decoder, std::memory_order_release); }

const ITileIdDecoder& tileIdDecoder() {
  const ITileIdDecoder* d = g_decoder.load(std::memory_order_acquire);
  return d != nullptr ? *d : g_builtInDecoder;
}

}  // namespace veld
