// A synthetic city for tests, tools and the tile server: a street grid of
// main and side roads, a river and a park, blocks of buildings of varied
// heights and footprints, named points with names in three languages,
// traffic bands on the main roads and a subway line with its stations.
// Everything follows from the seed; the same seed gives the same bytes.
//
// The city fills one level-14 tile (kCityColumn14, kCityRow14) and is cut
// into tiles of levels 10-18 named by grid keys of the engine's layout
// (column bits 0-23, row 24-47, level 48-52).
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "map_data/bmd/bmd_encoder.h"
#include "map_data/bmd/tile_envelope.h"

namespace bmd {

constexpr int kFixtureMinLevel = 10;
constexpr int kFixtureMaxLevel = 18;
constexpr int kCityLevel = 14;
constexpr uint32_t kCityColumn14 = 13489;
constexpr uint32_t kCityRow14 = 6208;
// A tile of level L spans 2^(28 - L) world units.
constexpr int kWorldLevelBits = 28;

// Grid key layout (the same as the engine's grid keys).
constexpr unsigned kKeyRowShift = 24;
constexpr unsigned kKeyLevelShift = 48;
constexpr uint64_t kKeyColumnMask = (uint64_t{1} << 24) - 1;
constexpr uint64_t kKeyRowMask = (uint64_t{1} << 24) - 1;
constexpr uint64_t kKeyLevelMask = (uint64_t{1} << 5) - 1;

struct FixtureTileId {
  int level = 0;
  uint32_t column = 0;
  uint32_t row = 0;
  uint64_t key = 0;
};

uint64_t MakeTileKey(int level, uint32_t column, uint32_t row);
FixtureTileId TileIdFromKey(uint64_t key);

class FixtureCity {
 public:
  explicit FixtureCity(uint64_t seed);

  // Every tile of the city, levels 10-18, level by level, rows then columns.
  std::vector<FixtureTileId> Tiles() const;
  // The tile's content; false when the tile lies outside the city or its
  // level outside 10-18.
  bool MakeTile(const FixtureTileId& id, TileData* tile) const;
  // The tile encoded as an envelope blob (main and name buffers).
  bool MakeBlob(const FixtureTileId& id, TileBlob* blob) const;
  // The encoded response envelope holding the tile alone: what the tile
  // server answers for its key.
  bool MakeEnvelope(const FixtureTileId& id, std::string* bytes) const;
  // The road tile of the key (data type 2): the road lines of the tile with
  // their road classes and widths, the traffic mapping of its main roads,
  // and the English names of its named roads; flags 0. False as MakeTile.
  bool MakeRoadTile(const FixtureTileId& id, TileData* tile) const;
  bool MakeRoadBlob(const FixtureTileId& id, TileBlob* blob) const;
  bool MakeRoadEnvelope(const FixtureTileId& id, std::string* bytes) const;
  // The traffic tile of the key (data type 5): the traffic message (a
  // protocol-buffers list of entries {1: int32 key, 2: bytes}) whose entry 5
  // is the state blob of the road tile's main roads, both directions; the
  // road tile's traffic mapping names the same roads. False as MakeTile.
  bool MakeTrafficTile(const FixtureTileId& id, std::string* bytes) const;
  bool MakeTrafficEnvelope(const FixtureTileId& id, std::string* bytes) const;

  struct Point {
    int64_t x;
    int64_t y;
  };
  // Traffic on the stretch between two points of a main road: state 0
  // (free) to 3 (jammed).
  struct TrafficStretch {
    uint16_t from_point = 0;
    uint16_t to_point = 0;
    uint8_t state = 0;
  };
  struct Road {
    std::vector<Point> points;
    bool main = false;
    uint32_t tpid = 0;
    uint32_t name_id = kNoNameId;
    std::string name;
    uint16_t width_dm = 0;
    // The traffic mapping of a main road (one range over its whole length)
    // and the traffic along it.
    std::vector<TrafficBand> bands;
    std::vector<TrafficStretch> traffic;
  };
  struct Area {
    std::vector<Point> ring;
    uint8_t kind = 0;
    std::string name;
  };
  struct Building {
    std::vector<Point> footprint;
    uint16_t height_dm = 0;
    uint16_t base_height_dm = 0;
    uint8_t roof_kind = 0;
    uint32_t colour = 0;
  };
  struct Poi {
    Point at;
    uint32_t name_id = 0;
    uint16_t priority = 0;
    uint16_t icon = 0;
    std::string name_en, name_zh, name_fr;
  };

  const std::vector<Road>& roads() const { return roads_; }
  const std::vector<Area>& areas() const { return areas_; }
  const std::vector<Building>& buildings() const { return buildings_; }
  const std::vector<Poi>& pois() const { return pois_; }

  // The subway: one line through the city with its stations, each station a
  // small square area around its named point.
  struct SubwayStation {
    Point at;
    uint32_t name_id = 0;
    std::string name;
    std::vector<Point> area;
  };
  struct Subway {
    std::vector<Point> line;
    uint32_t name_id = 0;
    std::string name;
    std::vector<SubwayStation> stations;
  };
  const Subway& subway() const { return subway_; }
  // The subway tile of the key (data type 38): the line (chapter 1), the
  // station areas (chapter 2) and the station points (chapter 6) that touch
  // the tile, with the English names of the line and the stations. False as
  // MakeTile.
  bool MakeSubwayTile(const FixtureTileId& id, TileData* tile) const;
  bool MakeSubwayBlob(const FixtureTileId& id, TileBlob* blob) const;
  bool MakeSubwayEnvelope(const FixtureTileId& id, std::string* bytes) const;

 private:
  std::vector<Road> roads_;
  std::vector<Area> areas_;
  std::vector<Building> buildings_;
  std::vector<Poi> pois_;
  Subway subway_;
};

// Every tile of the city of `seed`, by grid key, each as the encoded
// response envelope holding that tile alone (the tile server's tile set).
// False, with *tiles cleared, when a tile could not be encoded.
bool MakeFixtureTileSet(uint64_t seed, std::map<uint64_t, std::string>* tiles);
// The same for the subway tiles (MakeSubwayEnvelope).
bool MakeFixtureSubwayTileSet(uint64_t seed, std::map<uint64_t, std::string>* tiles);
// The same for the road tiles (MakeRoadEnvelope).
bool MakeFixtureRoadTileSet(uint64_t seed, std::map<uint64_t, std::string>* tiles);
// The same for the traffic tiles (MakeTrafficEnvelope).
bool MakeFixtureTrafficTileSet(uint64_t seed, std::map<uint64_t, std::string>* tiles);

}  // namespace bmd
