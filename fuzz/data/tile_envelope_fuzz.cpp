// Online tile responses as they arrive from the network: the envelope
// decoder with its LZ4 blocks; what it accepts must encode and read back the
// same.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "map_data/bmd/tile_envelope.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  bmd::TileResponse response;
  if (!bmd::DecodeResponse(data, size, &response)) {
    if (!response.blobs.empty()) __builtin_trap();
    return 0;
  }
  if (response.blobs.size() > bmd::kMaxResponseBlobs) __builtin_trap();
  for (const bmd::TileBlob& blob : response.blobs) {
    if (blob.main.size() > bmd::kMaxTileRawBytes || blob.names.size() > bmd::kMaxTileRawBytes) __builtin_trap();
  }
  std::string again;
  if (!bmd::EncodeResponse(response, &again)) __builtin_trap();
  bmd::TileResponse back;
  if (!bmd::DecodeResponse(reinterpret_cast<const uint8_t*>(again.data()), again.size(), &back)) __builtin_trap();
  if (back.blobs.size() != response.blobs.size() || back.status != response.status) __builtin_trap();
  for (size_t i = 0; i < back.blobs.size(); ++i) {
    if (back.blobs[i].main != response.blobs[i].main || back.blobs[i].names != response.blobs[i].names ||
        back.blobs[i].key != response.blobs[i].key) {
      __builtin_trap();
    }
  }
  return 0;
}
