// The groups, item options and category colours of 3D model tiles.
#include "OrvoCommon/model/model_tile_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/geo_conversions.h"

namespace model_tile_items_test {

// A record of `count` instances of batch 0 -> mesh `mesh`, at longitudes 100,
// 101, ...
TileModelRecord Instances(size_t count, int32_t mesh, std::vector<float> altitudes) {
  TileModelRecord record;
  // Positions, batch ids, rotations and scales are parallel arrays with one entry an instance. The
  // altitudes come from the caller and may be shorter, which several tests use.
  for (size_t i = 0; i < count; ++i) {
    record.positions.push_back({100.0f + static_cast<float>(i), 20.5f});
    record.batchIds.push_back(0);
    record.rotations.push_back({0, 0, 0});
    record.scales.push_back({1, 1, 1});
  }
  record.altitudes = std::move(altitudes);
  record.meshIndex = {mesh};
  // The types are looked up by mesh number, so the list must reach index mesh: mesh 3 needs four
  // entries.
  record.meshTypes = std::vector<std::string>(static_cast<size_t>(mesh) + 1, "building::3001");
  return record;
}

TEST(ModelTileGroupTest, InstancesOfOneMeshAndPlacementShareAGroup) {
  const std::vector<TileItemGroup> same = GroupTileInstances({Instances(2, 3, {5, 5})});
  ASSERT_EQ(same.size(), 1u);
  EXPECT_EQ(same[0].mesh, 3);
  ASSERT_EQ(same[0].positions.size(), 2u);
  EXPECT_EQ(same[0].positions[1][0], 101.0f);  // in instance order
  // Placements are compared exactly, without a tolerance: 5 and 5.0001f are different floats and
  // split the two instances into two groups.
  EXPECT_EQ(GroupTileInstances({Instances(2, 3, {5, 5.0001f})}).size(), 2u);
  // A mesh that several groups draw gives each group its parts, and only
  // its own parts.
  TileModelRecord shared = Instances(3, 1, {5, 6, 5});
  // Parts are looked up by mesh number. Mesh 0 gets a part with index 9 that must not turn up in
  // the groups, as all instances draw mesh 1.
  shared.meshes.resize(2);
  shared.meshes[0].resize(1);
  shared.meshes[0][0].indexes = {9};
  shared.meshes[1].resize(2);
  shared.meshes[1][0].indexes = {0, 1, 2};
  shared.meshes[1][1].indexes = {3};
  const std::vector<TileItemGroup> apart = GroupTileInstances({shared});
  ASSERT_EQ(apart.size(), 2u);
  for (const TileItemGroup& group : apart) {
    ASSERT_EQ(group.parts.size(), 2u);
    EXPECT_EQ(group.parts[0].indexes, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(group.parts[1].indexes, (std::vector<uint32_t>{3}));
  }
  // Altitudes 5, 6, 5 put the first and third instances together although the second lies between
  // them.
  EXPECT_EQ(apart[0].positions.size(), 2u);
  // Without altitudes every instance takes the default placement.
  TileModelRecord unplaced = Instances(3, 0, {});
  // With no altitudes the record's own rotations count for nothing. If this one were used, the
  // second instance would split off into a group of its own.
  unplaced.rotations[1] = {45, 0, 0};
  const std::vector<TileItemGroup> defaults = GroupTileInstances({unplaced});
  ASSERT_EQ(defaults.size(), 1u);
  EXPECT_EQ(defaults[0].rotation, (std::array<float, 3>{90, 0, 0}));
  EXPECT_EQ(defaults[0].scale, (std::array<float, 3>{10, 10, 10}));
  EXPECT_EQ(defaults[0].positions.size(), 3u);
}

// An incomplete instance is dropped alone: the other instances of its record are still grouped.
TEST(ModelTileGroupTest, IncompleteInstancesAreSkipped) {
  struct Case {
    const char* what;
    TileModelRecord record;
    size_t positions;
  };
  std::vector<Case> cases;
  cases.push_back({"complete", Instances(2, 0, {0, 0}), 2});
  TileModelRecord noMesh = Instances(2, 0, {0, 0});
  noMesh.batchIds[1] = 4;  // no mesh index entry
  cases.push_back({"batch without mesh index", noMesh, 1});
  TileModelRecord noType = Instances(2, 0, {0, 0});
  // Both instances belong to batch 0, which now leads to mesh 7, while the type list has a single
  // entry. Neither is left.
  noType.meshIndex = {7};
  cases.push_back({"mesh without type", noType, 0});
  // One altitude for two instances is not the same as none: the default placement does not step
  // in, and the second instance is dropped.
  TileModelRecord shortAltitudes = Instances(2, 0, {0});
  cases.push_back({"placements shorter than the batch ids", shortAltitudes, 1});
  TileModelRecord shortPositions = Instances(2, 0, {0, 0});
  shortPositions.positions.pop_back();
  cases.push_back({"positions shorter than the batch ids", shortPositions, 1});
  TileModelRecord noParts = Instances(1, 1, {0});
  // The other cases have no meshes at all and keep their instances. Once a record has meshes, an
  // instance whose mesh is not among them is dropped.
  noParts.meshes = {{TileMeshPart()}};  // meshes, but none for mesh 1
  cases.push_back({"mesh without parts", noParts, 0});
  for (const Case& c : cases) {
    size_t positions = 0;
    // Positions are summed over the groups, so the expected numbers do not depend on how the
    // instances are grouped.
    for (const TileItemGroup& g : GroupTileInstances({c.record})) positions += g.positions.size();
    EXPECT_EQ(positions, c.positions) << c.what;
  }
}

TEST(ModelTileOptionsTest, MeshTypesCategoriesFilesAndPositions) {
  struct Case {
    const char* meshType;
    const char* category;
    bool modelFile;
  } cases[] = {{"a::3001", "3001", false},    {"plain", "", false},           {"a::b::c", "b::c", false},
               {"https://x/m.glb", "", true}, {"https://x/m.gltf", "", true}, {"https://x/m.GLB", "", false}};
  // The category is all that follows the first "::", so "a::b::c" gives "b::c", and a URL, with
  // its single colon, gives none. The file endings are matched by case: .GLB is not taken for a
  // model file.
  for (const Case& c : cases) {
    GL3DTileMeshOptions options;
    options.SetMeshType(c.meshType);
    EXPECT_EQ(options.Category(), c.category) << c.meshType;
    EXPECT_EQ(IsModelFileMeshType(c.meshType), c.modelFile) << c.meshType;
  }
  GL3DTileModelOptions model;
  model.SetPositions({{20.5, 100.25}, {-10.0, 30.0}, {0.0, 0.0}});
  ASSERT_EQ(model.WorldPositions().size(), 3u);
  const orvo_app::P20Point second = orvo_app::LonLatToP20(-10.0, 30.0);
  // Compared exactly: the stored world position must come from the same conversion, with the pair
  // in the same order and no rounding to float on the way.
  EXPECT_EQ(model.WorldPositions()[1].first, second.x);
  EXPECT_EQ(model.WorldPositions()[1].second, second.y);
  // No zoom range was set on these options, so 20 and 3 are the defaults.
  EXPECT_EQ(model.MaxZoom(), 20.0f);
  EXPECT_EQ(model.MinZoom(), 3.0f);
  EXPECT_EQ(GL3DTileMeshOptions().GetLevel(), kTileMeshLevel);
}

TEST(CategoryColourTest, TheTableHoldsTwentyOpaqueColoursByTextCode) {
  const auto& table = BuiltinCategoryColours();
  EXPECT_EQ(table.size(), 20u);
  EXPECT_EQ(table.begin()->first, "3000");
  // The keys are texts, not numbers: "03000" would equal 3000 as a number but is not found.
  EXPECT_EQ(table.count("03000"), 0u);
  EXPECT_EQ(table.count("3020"), 0u);
  std::array<float, 4> colour{};
  ASSERT_TRUE(CategoryColourOf(table.at("3000"), &colour));
  EXPECT_FLOAT_EQ(colour[0], 71.0f / 255);
  EXPECT_FLOAT_EQ(colour[1], 102.0f / 255);
  EXPECT_FLOAT_EQ(colour[2], 145.0f / 255);
  EXPECT_FLOAT_EQ(colour[3], 1.0f);
  for (const auto& [code, text] : table) {
    ASSERT_TRUE(CategoryColourOf(text, &colour)) << code;
    EXPECT_FLOAT_EQ(colour[3], 1.0f) << code;
  }
  // Eight characters long, but the last one is no hex digit, so the length alone does not make a
  // text valid.
  EXPECT_FALSE(CategoryColourOf("ff47669z", &colour));
  EXPECT_FALSE(CategoryColourOf("", &colour));
}

}  // namespace model_tile_items_test
