// bmd tile buffers as the data service hands them to the parsers: every
// request kind over the bytes with every observer set, and the whole decode
// into the tile model, whose re-encoding must read back the same.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "devkit/fixture/bmd_encoder.h"
#include "map_data/bmd/bmd_reader.h"

namespace {

// Touches everything the reader hands over, so that ASan sees any pointer
// into memory it does not own.
class Toucher : public bmd::BmdChapterObserver {
 public:
  uint64_t sum = 0;
  void OnMultiNames(const bmd::MultiLangNamesMapVec& names) override {
    for (const auto& lang : names) {
      for (const auto& n : lang.second) sum += n.text.size() + n.id;
    }
  }
  void OnChapterBegin(int, const uint8_t* body, size_t length) override {
    if (length > 0) sum += body[0] + body[length - 1];
  }
  bool OnFeatureBegin(int, const bmd::Feature& f) override {
    for (char c : f.name) sum += static_cast<uint8_t>(c);
    sum += f.road_class + f.direction;
    return true;
  }
  void OnFeaturePoints(int, const bmd::Coord* coords, size_t count) override {
    for (size_t i = 0; i < count; ++i) sum += static_cast<uint32_t>(coords[i].x) + coords[i].flags;
  }
  bool OnPointFeature(int, const bmd::PointFeature& p) override {
    for (char c : p.name) sum += static_cast<uint8_t>(c);
    for (auto s : p.sub_texts) sum += s.size();
    return true;
  }
  void OnChapterBytes(int, const uint8_t* bytes, size_t length) override {
    if (length > 0) sum += bytes[0] + bytes[length - 1];
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int kind = 0; kind <= bmd::kKindLast + 1; ++kind) {
    Toucher t;
    bmd::ObserverList all{&t, &t, &t, &t};
    const int code = bmd::DataParse(data, size, &all, kind);
    if (code < bmd::kResultOk || code > bmd::kResultBadChapter) __builtin_trap();
  }
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  bmd::TileData tile;
  if (bmd::DecodeTile(bytes, std::string(), &tile) == bmd::kResultOk && tile.flags <= bmd::kFlagsHeaderOnlyAbove) {
    // Names belong to the secondary buffer; a main buffer may carry them but
    // the writer puts them elsewhere.
    tile.names.clear();
    std::string again;
    if (bmd::EncodeTile(tile, &again)) {
      bmd::TileData back;
      if (bmd::DecodeTile(again, std::string(), &back) != bmd::kResultOk || !(back == tile)) __builtin_trap();
    }
  }
  return 0;
}
