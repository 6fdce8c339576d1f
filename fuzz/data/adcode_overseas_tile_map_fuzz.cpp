// The overseas tile map as its lazy reader reads it: the header and level
// records first, each level's tree when a query first needs it, records and
// shapes by offset. The bytes serve as a region's whole map; the reader is
// asked at the corners of the first records of every level, twice (the
// second time from its caches). Answers stay within 256 candidates.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <vector>

#include "fuzz/data/adcode_fuzz_persistence.h"
#include "map_data/adcode/le_bytes.h"
#include "map_data/adcode/overseas_tile_map_parser.h"
#include "map_data/adcode/tile_map_format.h"

namespace {

constexpr size_t kMaxBytes = 128 * 1024;
constexpr uint32_t kProbedRecords = 8;
constexpr uint32_t kFuzzRegion = 1;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxBytes) return 0;
  adcode_fuzz::BytesPersistence persistence(data, size);
  int32_t status = 0;
  std::unique_ptr<adcode::OverseasTileMapParser> parser =
      adcode::OverseasTileMapParser::getParser(&persistence, kFuzzRegion, &status);
  if (parser == nullptr) return 0;
  const uint32_t levelCount = adcode::readLe32(data + 12);  // init read the header
  for (uint32_t l = 0; l < levelCount; ++l) {
    const adcode::TileMapLevel level =
        adcode::TileMapLevel::decode(data + adcode::kTileMapHeaderBytes + l * adcode::kTileMapLevelBytes);
    for (uint32_t r = 0; r < level.recordCount && r < kProbedRecords; ++r) {
      const uint64_t at = level.recordsOffset + static_cast<uint64_t>(r) * adcode::kTileMapCityBytes;
      if (at + adcode::kTileMapCityBytes > size) break;
      const adcode::TileMapCity city = adcode::TileMapCity::decode(data + at);
      for (int pass = 0; pass < 2; ++pass) {
        std::vector<uint32_t> codes;
        const int32_t n = parser->getAdcodes(city.minX, city.minY, level.levelId, &codes);
        if (n > adcode::kOverseasMaxCandidates) __builtin_trap();
        if (n > 0 && codes.size() != static_cast<size_t>(n)) __builtin_trap();
        parser->getAdcodes(city.maxX, city.maxY, level.levelId, nullptr);
      }
    }
  }
  return 0;
}
