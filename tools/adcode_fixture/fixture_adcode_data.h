// The administrative-code fixture: a small domestic geography around the
// point 116.397428 E, 39.909230 N and the data directory written from it
// (tools/fixture_adcode.cpp, and tests that want the directory itself).
//
// Cells are those of the code data's grid (level 14 for cities, 15 for
// counties). P is the level-14 cell of the point.
//
//   110000 municipality (urId 1), cities' level-14 box P-10 .. P+9 both ways;
//          counties 110101 (west half) and 110102 (east half)
//   130000 province; its city 130100 (urId 2) east of the municipality,
//          columns P+10 .. P+29, same rows (the column P+10 boundary is
//          their shared border); counties 130102 (north half) and 130104
//          (south half)
//
// Directory (the separate-file layout):
//   global.db                        container: the nation tile map, and
//                                    the region sections of
//                                    domesticRegionSections
//   tileDataClient/countytileout.bin all four counties
//   tileDataClient/<urId>tileout.bin each city's counties
//   share.kpz                        content index rows of both cities at
//                                    levels 14 and 15
//   town_shape/, overseas.db         writeBoundaryShapes, writeOverseasData
//   broken/<format>/...              one broken file per format
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "map_data/adcode/share_tile_ur_db_parser.h"
#include "tools/adcode_fixture/tile_map_writer.h"

namespace adcode_fixture {

constexpr double kFixtureLon = 116.397428;
constexpr double kFixtureLat = 39.909230;

// An area and its cell box at `level` (inclusive).
struct FixtureArea {
  uint32_t adcode = 0;
  uint16_t urId = 0;  // cities only
  uint32_t parent = 0;
  uint32_t level = 0;
  uint16_t minX = 0;
  uint16_t minY = 0;
  uint16_t maxX = 0;
  uint16_t maxY = 0;
};

struct FixtureGeography {
  uint32_t cellX = 0;  // P, the point's level-14 cell
  uint32_t cellY = 0;
  std::vector<FixtureArea> provinces;  // no boxes
  std::vector<FixtureArea> cities;     // level 14
  std::vector<FixtureArea> counties;   // level 15
};

const FixtureGeography& fixtureGeography();

// The nation tile map (cities at level 14 with the UR table), a city's
// county map and the all-counties map.
std::string nationTileMap(const FixtureGeography& geography);
std::string cityTileMap(const FixtureGeography& geography, uint32_t cityAdcode);
std::string allCountiesTileMap(const FixtureGeography& geography);
// Content index rows: every city at levels 14 and 15, all cells set.
std::vector<adcode::ContentIndexRow> contentIndexRows(const FixtureGeography& geography);

// Parts written by the region-information, shape and overseas writers
// (their own files of this folder).
struct RegionSections {
  std::string region;
  std::string regionIndex;
};
RegionSections domesticRegionSections(const FixtureGeography& geography, uint64_t seed);
// Writes DIR/town_shape/%d.shp; false on failure.
bool writeBoundaryShapes(const std::string& dir, const FixtureGeography& geography, uint64_t seed);
// Writes DIR/overseas.db; false on failure.
bool writeOverseasData(const std::string& dir, const FixtureGeography& geography, uint64_t seed);
// Adds their broken variants below DIR/broken/.
bool writeBrokenRegionVariants(const std::string& dir, const FixtureGeography& geography, uint64_t seed);

// Writes the whole directory (made when missing); the same seed writes the
// same files. `summary` (may be null) receives a line of what was written.
bool writeFixtureDirectory(const std::string& dir, uint64_t seed, std::string* summary);

}  // namespace adcode_fixture
