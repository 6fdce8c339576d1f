/*
 * Checks the road scene's two registered queries and the level comparison of grid keys without
 * building a scene. A fixture gives RoadSceneQueries a callback in place of the visible tiles, and
 * the tests run the queries by id through the operation registry. The returned code tells whether
 * the call went through; the answer itself comes back in a Value, or in a vector whose address the
 * caller passes in.
 */
#include "map_base/roads/road/road_scene_queries.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_base/core/keys/data_level.h"

namespace maco {
namespace {

// The type starts at bit 58, which leaves it six bits (up to 63); the level starts at bit 48.
constexpr uint64_t Key(uint64_t type, uint64_t level) { return type << 58 | level << 48; }

// The Value carries the vector's address as a 64-bit word, not its elements, so the vector must
// outlive the holder.
vitrel::Value ListHolder(std::vector<uint64_t>* keys) {
  vitrel::Value v;
  const uint64_t word = reinterpret_cast<uintptr_t>(keys);
  v.SetBytes(&word, sizeof word, kValueKindList);
  return v;
}

vitrel::Value Int(int32_t i) {
  vitrel::Value v;
  v.SetInt32(i);
  return v;
}

// The callback captures `this` and reads `grids` and `has_group` when a query runs, so tests may
// change them after registration; a Fixture must therefore not be copied or moved.
struct Fixture {
  Fixture() {
    queries = vitrel::MakeSmart<RoadSceneQueries>();
    queries->Register(&registry, [this](std::vector<RoadQueryGrid>* out) {
      if (!has_group) return false;
      *out = grids;
      return true;
    });
  }
  int32_t Check(int32_t zoom, int32_t* answer) {
    vitrel::Value result;
    const int32_t code = registry.RunCall(registry.Find("CheckViewport2DExist"), {Int(zoom)}, &result);
    *answer = result.AsInt32();
    return code;
  }
  SceneOperationRegistry registry;
  vitrel::SmartPtr<RoadSceneQueries> queries;
  std::vector<RoadQueryGrid> grids;
  bool has_group = true;
};

RoadQueryGrid Grid(int32_t state, int32_t level, bool three_d, uint64_t key = 0, bool excluded = false) {
  RoadQueryGrid g;
  g.has_resource = true;
  g.load_state = state;
  g.data_level = level;
  g.three_d = three_d;
  g.key = key;
  g.excluded_2d = excluded;
  return g;
}

// The answer is 2 when the ready grids equal the total, 1 when some are ready and 0 when none of
// them are. States 7, 8 and 9 are ready, 6 is not. A grid that is 3D, excluded or of another level
// still counts in the total: {excluded, flat} is 1 of 2, hence 1.
TEST(RoadSceneQueriesTest, Viewport2DAnswers) {
  const int32_t level = GetDataLevel(2, 15);
  struct Case {
    std::vector<RoadQueryGrid> grids;
    int32_t answer;
  } cases[] = {
      {{}, 2},                                              // 0 of 0
      {{Grid(6, level, false), Grid(8, level, false)}, 1},  // one still loading
      {{Grid(7, level, false), Grid(9, level, false)}, 2},
      {{Grid(8, level, true), Grid(8, level + 1, false)}, 0},        // 3D, wrong level
      {{Grid(8, level, false, 0, true), Grid(8, level, false)}, 1},  // excluded
  };
  for (const Case& c : cases) {
    Fixture f;
    f.grids = c.grids;
    int32_t answer = -1;
    EXPECT_EQ(f.Check(15, &answer), 0);
    EXPECT_EQ(answer, c.answer) << c.grids.size();
  }
}

// Too few arguments give code 7, too many give 6, and a callback that returns false gives 1 in
// both queries.
TEST(RoadSceneQueriesTest, ArgumentCountsAndMissingTileGroup) {
  Fixture f;
  vitrel::Value result;
  const int32_t id = f.registry.Find("CheckViewport2DExist");
  EXPECT_EQ(f.registry.RunCall(id, {}, &result), 7);
  EXPECT_EQ(f.registry.RunCall(id, {Int(15), Int(16)}, &result), 6);
  vitrel::Value not_int;
  not_int.SetFloat(15.0f);  // not an integer: zoom 0
  EXPECT_EQ(f.registry.RunCall(id, {not_int}, &result), 0);
  f.has_group = false;
  EXPECT_EQ(f.registry.RunCall(id, {Int(15)}, &result), 1);
  std::vector<uint64_t> keys;
  vitrel::Value holder = ListHolder(&keys);
  EXPECT_EQ(f.registry.RunList(f.registry.Find("Get3DRoadGridKeys"), &holder), 1);
}

// Keys are appended, so the 1 already in the vector stays. 12 drops out as still loading, 13 as
// flat and 15 for its lack of a resource, which leaves 11 and 14.
TEST(RoadSceneQueriesTest, GridKeysOf3DGrids) {
  Fixture f;
  f.grids = {Grid(8, 16, true, 11), Grid(6, 16, true, 12), Grid(9, 16, false, 13), Grid(7, 16, true, 14)};
  RoadQueryGrid no_resource = Grid(8, 16, true, 15);
  no_resource.has_resource = false;
  f.grids.push_back(no_resource);
  std::vector<uint64_t> keys = {1};
  vitrel::Value holder = ListHolder(&keys);
  const int32_t id = f.registry.Find("Get3DRoadGridKeys");
  EXPECT_EQ(f.registry.RunList(id, &holder), 0);
  EXPECT_EQ(keys, (std::vector<uint64_t>{1, 11, 14}));
  vitrel::Value integer = Int(3);
  EXPECT_EQ(f.registry.RunList(id, &integer), 1);
  // The kind is right here but the address is null, which is refused with the same code as a Value
  // of the wrong kind.
  vitrel::Value null_list = ListHolder(nullptr);
  EXPECT_EQ(f.registry.RunList(id, &null_list), 1);
}

TEST(RoadSceneQueriesTest, IdsArePerRegistry) {
  Fixture a;
  SceneOperationRegistry other;
  // This entry goes in first so that the ids in `other` differ from those in `a`; otherwise a
  // mixed-up id could go unnoticed.
  other.RegisterList("Something", [](vitrel::Value*) { return 0; });
  auto second = vitrel::MakeSmart<RoadSceneQueries>();
  std::vector<RoadQueryGrid> grids = {Grid(8, 16, true, 99)};
  second->Register(&other, [&grids](std::vector<RoadQueryGrid>* out) {
    *out = grids;
    return true;
  });
  // Each scene keeps its own ids; the first view still reaches its own.
  EXPECT_NE(second->GridKeysId(), a.queries->GridKeysId());
  std::vector<uint64_t> keys;
  vitrel::Value holder = ListHolder(&keys);
  a.grids = {Grid(8, 16, true, 5)};
  EXPECT_EQ(a.registry.RunList(a.queries->GridKeysId(), &holder), 0);
  EXPECT_EQ(keys, (std::vector<uint64_t>{5}));
  // A registry that is not running gives the "not registered" id.
  SceneOperationRegistry stopped;
  stopped.state = 0;
  auto third = vitrel::MakeSmart<RoadSceneQueries>();
  EXPECT_EQ(third->Register(&stopped, nullptr), 1);
  // The ids show that nothing was registered, and a caller can test for this value before running
  // a query.
  EXPECT_EQ(third->GridKeysId(), kNoSceneOperationId);
  EXPECT_EQ(third->Viewport2DId(), kNoSceneOperationId);
}

TEST(RoadSceneQueriesTest, CoarserThanDataLevel) {
  const uint32_t zoom = 15;
  for (uint64_t type : {1, 2, 8, 36, 38, 40, 41, 45, 46}) {
    const int32_t level = GetDataLevel(static_cast<uint32_t>(type), zoom);
    if (level < 0 || level > 31) continue;
    // Level 0 has nothing coarser; level - 1 would wrap around as unsigned and spill into the type
    // bits.
    if (level > 0) {
      EXPECT_TRUE(IsCoarserThanDataLevel(Key(type, level - 1), zoom)) << type;
    }
    EXPECT_FALSE(IsCoarserThanDataLevel(Key(type, level), zoom)) << type;
  }
  // These types are never reported as coarser here, not even at level 0.
  for (uint64_t type : {0, 3, 47, 63}) EXPECT_FALSE(IsCoarserThanDataLevel(Key(type, 0), zoom)) << type;
}

}  // namespace
}  // namespace maco
