/*
 * Builds a small geography in memory and writes a data directory from it. Tile maps, content index
 * rows, region sections and boundary shapes all take their codes and boxes from that one
 * geography, so the files agree with each other. The directory writer makes the folders, writes
 * the well-formed files and then adds broken copies, each altered in one place or replaced
 * outright. One flag is carried through with &&, so nothing more is written after the first
 * failure.
 */
#include "tools/adcode_fixture/fixture_adcode_data.h"

#include <stdio.h>

#include "map_data/adcode/adcode_constants.h"
#include "map_data/adcode/tile_map_format.h"
#include "qtk/tile_math.h"
#include "tools/adcode_fixture/adcode_fixture_writer.h"
#include "tools/adcode_fixture/content_index_writer.h"

namespace adcode_fixture {

namespace {

constexpr uint32_t kHalfCities = 10;  // cells each way from P
// Width and height of a city box in level-14 cells: 20, since the box holds P itself and nine
// cells beyond it on one side, ten on the other.
constexpr uint32_t kCityCells = 2 * kHalfCities;

FixtureGeography makeGeography() {
  FixtureGeography g;
  int32_t column = 0;
  int32_t row = 0;
  qtk::geo::TileOfLonLat(static_cast<int>(adcode::kTileMapCityLevel), kFixtureLat, kFixtureLon, column, row);
  g.cellX = static_cast<uint32_t>(column);
  g.cellY = static_cast<uint32_t>(row);
  // Rows grow southwards, so the smaller row is the northern edge.
  const uint16_t top = static_cast<uint16_t>(g.cellY - kHalfCities);
  const uint16_t bottom = static_cast<uint16_t>(g.cellY + kHalfCities - 1);
  const uint16_t west = static_cast<uint16_t>(g.cellX - kHalfCities);

  FixtureArea province;
  province.adcode = 130000;
  province.level = 0;
  g.provinces.push_back(province);

  FixtureArea municipality;
  municipality.adcode = 110000;
  municipality.urId = 1;
  municipality.level = adcode::kTileMapCityLevel;
  municipality.minX = west;
  municipality.maxX = static_cast<uint16_t>(west + kCityCells - 1);
  municipality.minY = top;
  municipality.maxY = bottom;
  // The order of `cities` matters: nationTileMap takes entries 0 and 1 by position, and the broken
  // shape file is made from entry 0.
  g.cities.push_back(municipality);

  // The copy keeps the level and the rows; only the columns move, to begin right after the
  // municipality's last one.
  FixtureArea city = municipality;
  city.adcode = 130100;
  city.urId = 2;
  city.parent = 130000;
  city.minX = static_cast<uint16_t>(west + kCityCells);
  city.maxX = static_cast<uint16_t>(west + 2 * kCityCells - 1);
  g.cities.push_back(city);

  // Counties at level 15: each city's box doubled, halved west/east for
  // the municipality and north/south for the city.
  auto county = [](const FixtureArea& of, uint32_t adcode, bool firstHalf, bool byColumns) {
    FixtureArea c;
    c.adcode = adcode;
    c.parent = of.adcode;
    c.level = adcode::kTileMapCountyLevel;
    // Cell n of one level covers cells 2n and 2n+1 of the next, hence the +1 on the inclusive
    // maximum. A box 20 cells wide starting at w becomes 2w .. 2w+39.
    c.minX = static_cast<uint16_t>(of.minX * 2);
    c.maxX = static_cast<uint16_t>(of.maxX * 2 + 1);
    c.minY = static_cast<uint16_t>(of.minY * 2);
    c.maxY = static_cast<uint16_t>(of.maxY * 2 + 1);
    if (byColumns) {
      // First cell of the second half. For 2w .. 2w+39 it is 2w+20, so the halves are 2w .. 2w+19
      // and 2w+20 .. 2w+39, with no gap or overlap.
      const uint16_t middle = static_cast<uint16_t>((c.minX + c.maxX + 1) / 2);
      if (firstHalf) c.maxX = static_cast<uint16_t>(middle - 1);
      else c.minX = middle;
    } else {
      const uint16_t middle = static_cast<uint16_t>((c.minY + c.maxY + 1) / 2);
      if (firstHalf) c.maxY = static_cast<uint16_t>(middle - 1);
      else c.minY = middle;
    }
    return c;
  };
  g.counties.push_back(county(municipality, 110101, true, true));
  g.counties.push_back(county(municipality, 110102, false, true));
  g.counties.push_back(county(city, 130102, true, false));
  g.counties.push_back(county(city, 130104, false, false));
  return g;
}

// The predicate accepts every cell, so the shape type is the only choice left to the caller.
TileMapRecordSpec fullRecord(const FixtureArea& area, uint8_t shapeType) {
  return shapedRecord(area.minX, area.minY, area.maxX, area.maxY, area.adcode, shapeType,
                      [](uint32_t, uint32_t) { return true; });
}

std::string countiesMap(const FixtureGeography& g, uint32_t parent) {
  TileMapSpec spec;
  TileMapLevelSpec level;
  level.levelId = adcode::kTileMapCountyLevel;
  // Shapes of every kind, so that readers of the fixture meet them all.
  uint8_t type = adcode::kShapeBitmap;
  for (const FixtureArea& c : g.counties) {
    // A parent of 0 turns the filter off and takes every county.
    if (parent != 0 && c.parent != parent) continue;
    level.records.push_back(fullRecord(c, type));
    // Steps only for records that are kept, so a county's shape kind depends on its place in this
    // map: 130102 comes first in its city's map but third in the map of all counties.
    type = static_cast<uint8_t>((type + 1) % (adcode::kShapeRunsByRow + 1));
  }
  spec.levels.push_back(level);
  return encodeTileMap(spec);
}

bool writeIn(const std::string& dir, const std::string& name, const std::string& bytes) {
  return writeFile(dir + "/" + name, bytes);
}

}  // namespace

const FixtureGeography& fixtureGeography() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  static const FixtureGeography geography = makeGeography();
  return geography;
}

std::string nationTileMap(const FixtureGeography& g) {
  TileMapSpec spec;
  TileMapLevelSpec level;
  level.levelId = adcode::kTileMapCityLevel;
  level.records.push_back(fullRecord(g.cities[0], adcode::kShapeBitmap));
  level.records.push_back(fullRecord(g.cities[1], adcode::kShapeRunsByRow));
  spec.levels.push_back(level);
  for (const FixtureArea& city : g.cities) spec.urTable.push_back({city.adcode, city.urId});
  return encodeTileMap(spec);
}

std::string cityTileMap(const FixtureGeography& g, uint32_t cityAdcode) { return countiesMap(g, cityAdcode); }

std::string allCountiesTileMap(const FixtureGeography& g) { return countiesMap(g, 0); }

std::vector<adcode::ContentIndexRow> contentIndexRows(const FixtureGeography& g) {
  std::vector<adcode::ContentIndexRow> rows;
  for (uint32_t level : {adcode::kTileMapCityLevel, adcode::kTileMapCountyLevel}) {
    const uint32_t scale = level == adcode::kTileMapCityLevel ? 1 : 2;
    for (const FixtureArea& city : g.cities) {
      adcode::ContentIndexRow row;
      row.urId = city.urId;
      row.adcode = static_cast<int32_t>(city.adcode);
      row.level = static_cast<uint16_t>(level);
      const uint32_t minX = city.minX * scale;
      // The southernmost row of the box at this level. City row 100 covers rows 200 and 201 at
      // level 15, and the south-west tile needs 201.
      const uint32_t maxY = city.maxY * scale + scale - 1;
      row.numColumns = static_cast<uint16_t>((city.maxX - city.minX + 1) * scale);
      row.numRows = static_cast<uint16_t>((city.maxY - city.minY + 1) * scale);
      row.southWestTileId =
          mortonTileId(static_cast<int32_t>(minX), static_cast<int32_t>(maxY), static_cast<int32_t>(level));
      // Rounded up to whole bytes: 20 x 20 cells take 50 bytes at level 14, 40 x 40 take 200 at
      // level 15.
      row.bitmap.assign((row.numColumns * row.numRows + 7) / 8, 0xFF);
      rows.push_back(row);
    }
  }
  return rows;
}

bool writeFixtureDirectory(const std::string& dir, uint64_t seed, std::string* summary) {
  const FixtureGeography& g = fixtureGeography();
  const std::string tiles = dir + "/" + adcode::kTileDirClient;
  const std::string broken = dir + "/broken";
  if (!makeDir(dir) || !makeDir(tiles) || !makeDir(broken)) return false;

  ContainerSections sections;
  sections.tile = nationTileMap(g);
  const RegionSections regions = domesticRegionSections(g, seed);
  sections.region = regions.region;
  sections.regionIndex = regions.regionIndex;
  // Keeps the low 32 bits, so seeds that differ only above them give the same data version.
  sections.dataVersion = static_cast<uint32_t>(seed);
  const std::string container = encodeContainer(sections);
  // Counts one container, one county map, two city maps, one store and four broken files, nine in
  // all. The copies for the server layout and the output of the three region writers are not
  // included.
  int files = 0;
  bool ok = writeIn(dir, adcode::kGlobalFileName, container);
  ++files;
  // With "town_shape" present the service opens the separate-file data
  // set: "global_s.db" and the tile maps under "tileDataServer".
  const std::string serverTiles = dir + "/" + adcode::kTileDirServer;
  ok = ok && makeDir(serverTiles) && writeIn(dir, adcode::kGlobalShortFileName, container);
  ok = ok && writeIn(serverTiles, adcode::kAllCountiesTileFile, allCountiesTileMap(g));
  ok = ok && writeIn(tiles, adcode::kAllCountiesTileFile, allCountiesTileMap(g));
  ++files;
  for (const FixtureArea& city : g.cities) {
    char name[adcode::kFileNameBytes];
    snprintf(name, sizeof(name), adcode::kCityTileFileFormat, city.urId);
    ok = ok && writeIn(tiles, name, cityTileMap(g, city.adcode));
    ok = ok && writeIn(serverTiles, name, cityTileMap(g, city.adcode));
    ++files;
  }
  ok = ok && writeContentIndexStore(dir + "/" + adcode::kShareIndexFileShare, contentIndexRows(g));
  ++files;

  // One broken file per format of this writer.
  std::string badVersion = container;
  // Overwrites a single header byte; the rest of the copy equals the good container.
  badVersion[adcode::kHeaderVersionMinorAt] = 3;
  std::string badCrc = container;
  // Flips the lowest bit of the first byte after the header. XOR changes the byte whatever it
  // held, while the header stays as it was computed for the good data.
  badCrc[adcode::kHeaderBytes] = static_cast<char>(badCrc[adcode::kHeaderBytes] ^ 1);
  std::string badTileMap = allCountiesTileMap(g);
  // One above the limit, the smallest value that is out of range.
  setU32(&badTileMap, 12, adcode::kTileMapMaxLevels + 1);
  for (const char* name : {"container_version", "container_crc", "tile_map", "content_index"}) {
    ok = ok && makeDir(broken + "/" + name);
  }
  ok = ok && writeIn(broken + "/container_version", adcode::kGlobalFileName, badVersion);
  ok = ok && writeIn(broken + "/container_crc", adcode::kGlobalFileName, badCrc);
  ok = ok && makeDir(broken + "/tile_map/" + adcode::kTileDirClient) &&
       writeIn(broken + "/tile_map/" + adcode::kTileDirClient, adcode::kAllCountiesTileFile, badTileMap);
  // Plain text, without the header that begins an SQLite database file.
  ok = ok && writeIn(broken + "/content_index", adcode::kShareIndexFileShare, "not a store");
  files += 4;

  ok = ok && writeBoundaryShapes(dir, g, seed);
  ok = ok && writeOverseasData(dir, g, seed);
  // Has to come after `broken` is made above, because it creates its folders inside it.
  ok = ok && writeBrokenRegionVariants(dir, g, seed);
  // On failure `summary` keeps what the caller had in it.
  if (ok && summary != nullptr) {
    char line[160];
    snprintf(line, sizeof(line), "fixture adcode: %zu cities, %zu counties, %d files, cell %u,%u", g.cities.size(),
             g.counties.size(), files, g.cellX, g.cellY);
    *summary = line;
  }
  return ok;
}

}  // namespace adcode_fixture
