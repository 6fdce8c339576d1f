// fixture_lanes DIR [SEED]: writes the lane tiles and mapping tiles of the
// fixture city's main road across its level-15 tiles into DIR (made when
// missing): per tile the response envelope the tile server answers a lane
// tile request with (tile type 21) as ID.lane and a mapping tile request
// with (tile type 22) as ID.mapping, ID the tile id in hex (8 digits); the
// lane-level blobs alone as ID.N.blob (N from 1; seeds for the blob
// decoders' fuzz targets); and DIR/index.txt listing "id groups lanes
// laneBytes mappingBytes" per tile. Beside them, per tile, the traffic tile
// list the lane-level traffic server answers with at traffic version 1
// (ID.tmc), and DIR/data_tile_index_v4.kpz: the lane-level data tile index
// with one content row per tile (update region 1, level 15) and one
// BMD-id row of region 1 listing each tile's mapped standard-map links.
// Beside them the lane tiles with real geometry of the city's centre
// crossing (devkit/fixture/fixture_lane_geometry.h; the same for every
// seed) in the same forms, listed in DIR/city_index.txt. The same seed
// writes the same files.
#include "devkit/fixture/fixture_lanes.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "devkit/fixture/fixture_lane_geometry.h"
#include "map_data/online_data/online_data_constants.h"
#include "map_lane/data/tests/lane_fixture_envelope.h"
#include "qtk/tile_math.h"
#include "tools/adcode_fixture/content_index_writer.h"

namespace {

constexpr uint64_t kDefaultSeed = 1;
// The update region and administrative code of the fixture's lane tiles.
constexpr uint16_t kFixtureRegion = 1;
constexpr int32_t kFixtureAdcode = 110000;
constexpr uint32_t kFixtureTrafficVersion = 1;
constexpr int32_t kBmdIdFirstType = 1;

bool WriteFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  const bool ok = fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return fclose(f) == 0 && ok;
}

// The envelopes and blobs of `tiles` into `dir`, one index line per tile
// appended to `index`; false (said on stderr) when a file is not written.
bool WriteTiles(const std::string& dir, const std::vector<veld::lnds::fixture::FixtureLaneTile>& tiles,
                std::string* index) {
  for (const veld::lnds::fixture::FixtureLaneTile& tile : tiles) {
    std::string lane;
    std::string mapping;
    if (!lane_test::LaneFixtureEnvelope(tile.tileId, tile.blobs, veld::mapdata::kSDTypeLaneTile, &lane) ||
        !lane_test::LaneFixtureEnvelope(tile.tileId, {tile.mapping}, veld::mapdata::kSDTypeLaneMapping, &mapping)) {
      fprintf(stderr, "tile %08x could not be packed\n", tile.tileId);
      return false;
    }
    char name[16];
    snprintf(name, sizeof(name), "%08x", tile.tileId);
    bool ok = WriteFile(dir + "/" + name + ".lane", lane) && WriteFile(dir + "/" + name + ".mapping", mapping);
    for (size_t n = 0; n < tile.blobs.size() && ok; ++n) {
      ok = WriteFile(dir + "/" + name + "." + std::to_string(n + 1) + ".blob",
                     std::string(tile.blobs[n].begin(), tile.blobs[n].end()));
    }
    if (!ok) {
      fprintf(stderr, "cannot write the files of %s\n", name);
      return false;
    }
    uint32_t lanes = 0;
    for (const veld::lnds::fixture::FixtureLaneGroup& group : tile.groups) lanes += group.lanes;
    char line[96];
    snprintf(line, sizeof(line), "%s %zu %u %zu %zu\n", name, tile.groups.size(), lanes, lane.size(), mapping.size());
    *index += line;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    fprintf(stderr, "usage: fixture_lanes DIR [SEED]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const uint64_t seed = argc == 3 ? strtoull(argv[2], nullptr, 0) : kDefaultSeed;
  if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) {
    fprintf(stderr, "cannot make %s\n", dir.c_str());
    return 1;
  }
  const std::vector<veld::lnds::fixture::FixtureLaneTile> tiles = veld::lnds::fixture::MakeFixtureLaneTiles(seed);
  std::string index;
  size_t groups = 0;
  std::vector<adcode::ContentIndexRow> contentRows;
  std::vector<veld::lnds::fixture::FixtureBmdIdEntry> avoid;
  std::vector<uint32_t> ids;
  for (const veld::lnds::fixture::FixtureLaneTile& tile : tiles) ids.push_back(tile.tileId);
  for (const veld::lnds::fixture::FixtureLaneTile& tile : tiles) {
    std::string lane;
    std::string mapping;
    if (!lane_test::LaneFixtureEnvelope(tile.tileId, tile.blobs, veld::mapdata::kSDTypeLaneTile, &lane) ||
        !lane_test::LaneFixtureEnvelope(tile.tileId, {tile.mapping}, veld::mapdata::kSDTypeLaneMapping, &mapping)) {
      fprintf(stderr, "tile %08x could not be packed\n", tile.tileId);
      return 1;
    }
    char name[16];
    snprintf(name, sizeof(name), "%08x", tile.tileId);
    bool ok = WriteFile(dir + "/" + name + ".lane", lane) && WriteFile(dir + "/" + name + ".mapping", mapping);
    const std::vector<uint8_t> traffic =
        veld::lnds::fixture::FixtureTrafficList({tile.tileId}, ids, kFixtureTrafficVersion);
    ok = ok && !traffic.empty() && WriteFile(dir + "/" + name + ".tmc", std::string(traffic.begin(), traffic.end()));
    int32_t x = 0;
    int32_t y = 0;
    int32_t level = 0;
    if (qtk::geo::MortonDecode(tile.tileId, x, y, level)) {
      adcode::ContentIndexRow row;
      row.urId = kFixtureRegion;
      row.adcode = kFixtureAdcode;
      row.level = static_cast<uint16_t>(level);
      row.southWestTileId = tile.tileId;
      row.numRows = 1;
      row.numColumns = 1;
      row.bitmap = adcode_fixture::bitsMsbFirst("1");
      contentRows.push_back(row);
    }
    avoid.push_back({tile.tileId, tile.mappedLinks});
    for (size_t n = 0; n < tile.blobs.size() && ok; ++n) {
      const std::string bytes(tile.blobs[n].begin(), tile.blobs[n].end());
      ok = WriteFile(dir + "/" + name + "." + std::to_string(n + 1) + ".blob", bytes);
    }
    if (!ok) {
      fprintf(stderr, "cannot write the files of %s\n", name);
      return 1;
    }
    uint32_t lanes = 0;
    for (const veld::lnds::fixture::FixtureLaneGroup& group : tile.groups) lanes += group.lanes;
    char line[96];
    snprintf(line, sizeof(line), "%s %zu %u %zu %zu\n", name, tile.groups.size(), lanes, lane.size(), mapping.size());
    index += line;
    groups += tile.groups.size();
  }
  adcode_fixture::BmdIdRow bmdRow;
  bmdRow.updateRegionId = kFixtureRegion;
  bmdRow.adcode = kFixtureAdcode;
  bmdRow.type = kBmdIdFirstType;
  bmdRow.bmdTileList = veld::lnds::fixture::FixtureBmdIdBlob(avoid);
  if (!adcode_fixture::writeLaneDataTileIndex(dir + "/data_tile_index_v4.kpz", contentRows, {bmdRow})) {
    fprintf(stderr, "cannot write %s/data_tile_index_v4.kpz\n", dir.c_str());
    return 1;
  }
  if (!WriteFile(dir + "/index.txt", index)) {
    fprintf(stderr, "cannot write %s/index.txt\n", dir.c_str());
    return 1;
  }
  veld::lnds::fixture::FixtureLaneGeometryCounts counts;
  const std::vector<veld::lnds::fixture::FixtureLaneTile> city =
      veld::lnds::fixture::MakeFixtureLaneGeometryTiles(&counts);
  std::string cityIndex;
  if (!WriteTiles(dir, city, &cityIndex) || !WriteFile(dir + "/city_index.txt", cityIndex)) {
    fprintf(stderr, "cannot write the city's lane tiles into %s\n", dir.c_str());
    return 1;
  }
  printf("fixture lanes: %zu tiles, %zu lane groups\n", tiles.size(), groups);
  printf("fixture city lanes: %zu tiles, %u lane groups, %u road areas, %u curb lines, %u arrows\n", city.size(),
         counts.laneGroups, counts.roadAreas, counts.curbLines, counts.arrows);
  return 0;
}
