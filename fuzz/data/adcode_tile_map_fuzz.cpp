// Tile map blobs: the bytes as a nation map, an all-counties map and a
// city's map, loaded by the tile map parser and the tile-to-update-region
// parser and asked about the cells of their own records; and the shape
// test over the bytes as one record followed by its shape. Answers stay
// within their limits (16 candidates, 32 county codes).
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "fuzz/data/adcode_fuzz_persistence.h"
#include "map_data/adcode/adcode_constants.h"
#include "map_data/adcode/tile_map_parser.h"
#include "map_data/adcode/tile_ur_data_parser.h"

namespace {

constexpr size_t kFuzzTileMapMaxBytes = 128 * 1024;
// Areas listed whole only up to this many cells, to keep runs short.
constexpr uint64_t kFuzzMaxListedCells = 4096;

// Cells of the level's largest box (its records lie inside the blob once
// validation has passed).
uint64_t LargestBox(const adcode::TileMapLevel& level, const uint8_t* data, size_t size) {
  uint64_t largest = 0;
  for (uint32_t r = 0; r < level.recordCount; ++r) {
    const uint64_t at = level.recordsOffset + static_cast<uint64_t>(r) * adcode::kTileMapCityBytes;
    if (at + adcode::kTileMapCityBytes > size) __builtin_trap();  // validation let it through
    const adcode::TileMapCity city = adcode::TileMapCity::decode(data + at);
    const uint64_t cells =
        (static_cast<uint64_t>(city.maxX) - city.minX + 1) * (static_cast<uint64_t>(city.maxY) - city.minY + 1);
    if (cells > largest) largest = cells;
  }
  return largest;
}

void AskBoxes(const adcode::TileMapParser& parser, const uint8_t* data, size_t size) {
  std::vector<uint32_t> out;
  int asked = 0;
  for (const adcode::TileMapLevel& level : parser.levels()) {
    const uint64_t largest = LargestBox(level, data, size);
    for (uint32_t r = 0; r < level.recordCount && asked < 64; ++r, ++asked) {
      const uint64_t at = level.recordsOffset + static_cast<uint64_t>(r) * adcode::kTileMapCityBytes;
      const adcode::TileMapCity city = adcode::TileMapCity::decode(data + at);
      const uint32_t xs[] = {city.minX, city.maxX, (city.minX + city.maxX) / 2u};
      const uint32_t ys[] = {city.minY, city.maxY, (city.minY + city.maxY) / 2u};
      for (uint32_t x : xs) {
        for (uint32_t y : ys) {
          const int32_t count = parser.getAdcodes(x, y, level.levelId, &out);
          if (count > adcode::kTileMapMaxCandidates) __builtin_trap();
          if (count > 0 && out.size() != static_cast<size_t>(count)) __builtin_trap();
          parser.getURsByTile(x, y, level.levelId, &out);
        }
      }
      // The tiles of the area of the record's update region (the first
      // record with that region's code), only over small boxes.
      const uint32_t urId = parser.getUrIDByAdcode(city.adcode);
      if (urId != 0 && largest <= kFuzzMaxListedCells) {
        const int32_t count = parser.getTilesByUR(urId, level.levelId, &out);
        if (count > 0 && static_cast<uint64_t>(count) > largest) __builtin_trap();
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzTileMapMaxBytes) return 0;
  adcode_fuzz::BytesPersistence persistence(data, size);
  for (uint32_t region : {static_cast<uint32_t>(adcode::kRegionNation), 110000u}) {
    int32_t status = 0;
    std::shared_ptr<adcode::TileMapParser> parser = adcode::TileMapParser::getParser(&persistence, region, &status);
    if ((parser == nullptr) == (status == 0)) __builtin_trap();
    if (parser == nullptr) continue;
    AskBoxes(*parser, data, size);
  }
  // The same bytes as the nation, all-counties and city maps together.
  adcode::TileURDataParser urParser(&persistence);
  if (urParser.init() == 0) {
    std::vector<uint32_t> out;
    for (uint32_t cell : {0u, 1u, 100u, 4559u, 13489u}) {
      int32_t mode = 0;
      const int32_t count = urParser.getCountyCodes(cell, cell, adcode::kTileMapCountyLevel, &out, &mode);
      if (count > adcode::kMaxCountyCodes) __builtin_trap();
      urParser.getURsByTile(cell, cell, adcode::kTileMapCityLevel, &out);
    }
  }
  // One record and the shape after it, with exactly the bytes there are.
  if (size >= adcode::kTileMapCityBytes) {
    const adcode::TileMapCity city = adcode::TileMapCity::decode(data);
    const uint8_t* shape = data + adcode::kTileMapCityBytes;
    const uint64_t available = size - adcode::kTileMapCityBytes;
    const uint32_t width = static_cast<uint32_t>(city.maxX >= city.minX ? city.maxX - city.minX + 1 : 1);
    const uint32_t height = static_cast<uint32_t>(city.maxY >= city.minY ? city.maxY - city.minY + 1 : 1);
    for (uint32_t i = 0; i < 64; ++i) {
      const uint32_t x = city.minX + (i * 7) % width;
      const uint32_t y = city.minY + (i * 13) % height;
      adcode::tileMapShapeContains(city, shape, available, x, y);
    }
    // Enumerated cells are the contained ones, over boxes small enough.
    if (static_cast<uint64_t>(width) * height <= kFuzzMaxListedCells) {
      adcode::forEachShapeCell(city, shape, available, [&](uint32_t x, uint32_t y) {
        if (!adcode::tileMapShapeContains(city, shape, available, x, y)) __builtin_trap();
      });
    }
  }
  return 0;
}
