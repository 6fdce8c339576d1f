// The lane tile geometry builder: which creators run for a grid type and
// render mode, what an element appended during a build leaves in the
// resource, the texture layers and the style test.
#include "map_lane/render/lane_hd_creator.h"

#include <gtest/gtest.h>
#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "map_lane/render/lane_style_keys.h"
#include "map_lane/render/lane_tool_values.h"
#include "map_lane/render/tests/lane_builder_fixture.h"

namespace lane {
namespace {

using builder_test::BuilderFixture;
using builder_test::BuilderSource;
using builder_test::Kind;
using builder_test::Quad;
using veld::lnds::LndsTile;
using vitrel::MakeSmart;

// A tile with one record of every kind the creator choice looks at.
void FillEveryKind(LndsTile& tile) {
  // Empty records are enough: the stub creators do not read them, and the choice of creators
  // depends on whether a list holds anything.
  tile.laneGroups.emplace_back();
  tile.lowLevelRoads.emplace_back();
  tile.roadAreas.emplace_back();
  tile.extraAreas.emplace_back();
  tile.textRecords.emplace_back();
  tile.curbLines.emplace_back();
  tile.renderPoints.emplace_back();
  tile.markingArrows.emplace_back();
  tile.markingTexts.emplace_back();
}

// Indexed by the value of Kind, so the names must keep the order of the enum. A new kind needs a
// name here, or the lookup reads past the end.
const char* Name(Kind kind) {
  static const char* const kNames[] = {"surface",  "line",  "special", "band",       "kerb",     "marking",
                                       "lowlevel", "area0", "area1",   "extra",      "roadline", "text",
                                       "curb",     "point", "arrow",   "markingtext"};
  return kNames[static_cast<size_t>(kind)];
}

TEST_F(BuilderFixture, TheGridTypeAndRenderModeChooseTheCreatorsInOrder) {
  struct Case {
    int32_t gridType;
    int32_t mode;
    bool laneGroups;
    bool widths;  // the low-level road creator fills its width table
    std::string expected;
  };
  // The expected strings fix the order as well as the set. The first two rows differ only in
  // `widths`, which shows that area1 depends on the width table having an entry.
  const Case cases[] = {
      {12, 15, true, false, "surface line special band lowlevel area0"},
      {12, 15, true, true, "surface line special band lowlevel area0 area1"},
      {12, 31, true, false, "surface line special band lowlevel area0 extra roadline text"},
      // No lane groups: no lane-group creator runs.
      {12, 15, false, false, "lowlevel area0"},
      {13, 15, true, false, "kerb marking lowlevel area0 curb point arrow markingtext"},
      {14, 15, true, false, "kerb marking lowlevel area0"},
      {56, 15, true, false, "lowlevel area0 extra"},
  };
  for (const Case& c : cases) {
    CZvLRBaseResource* resource = MakeResource(c.mode, c.gridType);
    ASSERT_NE(resource, nullptr);
    LndsTile tile;
    FillEveryKind(tile);
    // Emptied after the fill, so the other lists still hold a record and only the lane-group
    // creators drop out.
    if (!c.laneGroups) tile.laneGroups.clear();
    std::string ran;
    std::vector<bool> lanePass;
    std::vector<int> bandSwitch;
    LaneCreatorTable table{};
    for (size_t k = 0; k < kLaneCreatorKindCount; ++k) {
      const Kind kind = static_cast<Kind>(k);
      // `kind` is captured by value because it ends with each pass of the inner loop, while the
      // stubs run later in Build. The vectors and the string outlive that call and can be captured
      // by reference.
      table[k] = [&, kind](LRHDCreator& builder, LndsTile&) {
        ran += std::string(ran.empty() ? "" : " ") + Name(kind);
        // Pushed together with the name, so index i in both vectors belongs to the i-th word of
        // `ran`.
        lanePass.push_back(builder.IsLaneGroupPass());
        bandSwitch.push_back(builder.BandSwitch());
        // The width appears only while the creators run. The choice of area1 therefore has to be
        // made after the low-level road creator, not before the first creator starts.
        if (kind == Kind::kLowLevelNaviRoad && c.widths) builder.LowLevelWidths()[7] = 1;
      };
    }
    ASSERT_TRUE(Build(tile, resource, table, static_cast<uint32_t>(c.mode)));
    EXPECT_EQ(ran, c.expected) << "grid type " << c.gridType << " mode " << c.mode;
    // With lane groups, grid type 12 runs surface, line, special and band first, so index 3 is the
    // band creator and index 4 the low-level roads.
    if (c.gridType == 12 && c.laneGroups) {
      // The lane-group creators run in the lane-group pass, the others not;
      // the band switch is on for the raised bands only.
      ASSERT_GE(lanePass.size(), 5u);
      EXPECT_TRUE(lanePass[0] && lanePass[3]);
      EXPECT_FALSE(lanePass[4]);
      EXPECT_EQ(bandSwitch[3], 1);
      // The switch has to be turned off again after the bands, or the low-level road creator would
      // still see it.
      EXPECT_EQ(bandSwitch[4], 0);
    }
  }
}

TEST_F(BuilderFixture, TheFullModeMainGridKeepsTheTileIdLists) {
  for (int32_t mode : {kLaneRenderModeFull, kLaneRenderModeLowLevel}) {
    CZvLRBaseResource* resource = MakeResource(mode);
    LndsTile tile;
    // The tile id is kept in both modes, unlike the two id lists.
    tile.tileID = 4242;
    tile.idListPair.primaryIds = {1, 2};
    tile.idListPair.secondaryIds = {3};
    ASSERT_TRUE(Build(tile, resource, LaneCreatorTable{}, static_cast<uint32_t>(mode)));
    const LaneResourceTables& tables = resource->GetTables();
    EXPECT_EQ(tables.tileId, 4242u);
    EXPECT_EQ(tables.gridType, kLaneGridTypeMain);
    // Full mode keeps both ids of the first list and the one of the second; the low-level mode
    // leaves both lists empty.
    EXPECT_EQ(tables.primaryIds.size(), mode == kLaneRenderModeFull ? 2u : 0u) << "mode " << mode;
    EXPECT_EQ(tables.secondaryIds.size(), mode == kLaneRenderModeFull ? 1u : 0u) << "mode " << mode;
  }
}

TEST_F(BuilderFixture, NullTileOrResourceBuildsNothing) {
  CZvLRBaseResource* resource = MakeResource(kLaneRenderModeFull);
  LndsTile tile;
  // Calls Create directly, so that null arguments reach the builder itself.
  LRHDCreator builder(nullptr, false);
  EXPECT_FALSE(builder.Create(nullptr, resource, Bounds(), 15));
  EXPECT_FALSE(builder.Create(&tile, nullptr, Bounds(), 15));
  // The resource passed with the null tile must stay empty, so a failed Create leaves no partial
  // elements.
  EXPECT_EQ(resource->GetElements().size(), 0u);
}

TEST_F(BuilderFixture, WithoutLaneGroupsTheTileBoundsAreTheOrderedWorldBox) {
  CZvLRBaseResource* resource = MakeResource(kLaneRenderModeFull);
  LndsTile tile;
  LRHDCreator builder(nullptr, false);
  ASSERT_TRUE(builder.Create(&tile, resource, Bounds(), 15));
  // Stored as left, top, right, bottom: indexes 0 and 2 are x, 1 and 3 are y.
  const double* bounds = builder.TileBounds();
  // The reversed box (180, 90)..(-180, -90) in world units, ordered.
  EXPECT_LT(bounds[0], bounds[2]);
  EXPECT_LT(bounds[1], bounds[3]);
  EXPECT_NEAR(bounds[0], 0.0, 1.0);
  // Longitude -180 maps to 0 and 180 to 2^28 = 268435456, so x grows eastwards over the full width
  // of the world.
  EXPECT_NEAR(bounds[2], 268435456.0, 1.0);
  // With no lane groups to take heights from, both ends of the range stay at zero.
  EXPECT_EQ(builder.HeightRange()[0], 0.0f);
  EXPECT_EQ(builder.HeightRange()[1], 0.0f);
}

TEST_F(BuilderFixture, AnAppendedElementReachesTheResourceRelativeToTheOrigin) {
  // Counted inside the callback while the builder is at hand, then compared with the resource once
  // the build is over.
  uint32_t elements = 0;
  ASSERT_TRUE(BuildWith([&elements](LRHDCreator& b) {
    Quad q(10.0f, -5.0f);
    uint32_t mainKey = 71012;
    uint32_t subKey = 1;
    LaneElementRecord* record = b.SubmitPlainElement(q.positions.data(), q.textures.data(), 4, q.indexes.data(), 6,
                                                     mainKey, subKey, kLaneElementTypeGround, false, false, 5, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->vertexCount, 4u);
    // Six indexes make two triangles, and none of them is dropped from drawing.
    EXPECT_EQ(record->triangleCount, 2u);
    EXPECT_EQ(record->drawnTriangleCount, 2u);
    EXPECT_EQ(record->form, kLaneElementFormPlain);
    // Masking with both bits tests two things at once: the appended bit is set and the lit bit is
    // clear.
    EXPECT_EQ(record->flags & (kLaneElemLit | kLaneElemAppended), kLaneElemAppended);
    EXPECT_NE(record->flags & kLaneElemLaneGroupPass, 0u);
    EXPECT_NE(record->flags & kLaneElemPlainSurface, 0u);
    EXPECT_EQ(record->elementId, 5u);
    // Ground textures: one repeat per 40 m, from the local metres.
    EXPECT_FLOAT_EQ(q.textures[1].u, 12.0f * 0.025f);
    // The texture coordinates are written back into the caller's array, so `q` is read after the
    // call. Vertex 1 lies at (12, -5) and gets u = 0.3 and v = -0.125.
    EXPECT_FLOAT_EQ(q.textures[1].v, -5.0f * 0.025f);
    elements = static_cast<uint32_t>(b.Records().size());
  }));
  EXPECT_EQ(elements, 1u);
  const LaneBuiltTile& built = resource_->GetBuilt();
  ASSERT_EQ(built.records.size(), 1u);
  ASSERT_EQ(resource_->GetElements().size(), 1u);
  // Totals over the whole resource, which match the single quad of 4 vertices and 6 indexes.
  EXPECT_EQ(resource_->GetVertexTotal(), 4u);
  EXPECT_EQ(resource_->GetIndexTotal(), 6u);
  // Trimmed to what is used (plus the slack).
  EXPECT_EQ(built.vertexBytes.used(), 4 * (kLanePositionBytes + kLaneTextureBytes));
  // An upper bound only: trimming may leave some spare room, so the capacity need not equal the
  // used size.
  EXPECT_LE(built.vertexBytes.capacity(), built.vertexBytes.used() + kLaneTrimSlack);
  EXPECT_EQ(built.indexBytes.used(), 6 * kLaneIndexBytes);
  // Positions are world units relative to the tile origin: 10 m east of
  // the origin is about 67 world units.
  const auto* positions = built.vertexBytes.as<LaneFloat3>();
  // World units are smaller than metres here, so dividing metres by this factor gives a larger
  // number.
  constexpr double kMetresPerUnit = 0.14929107086948518;
  EXPECT_NEAR(positions[0].x, 10.0 / kMetresPerUnit, 1.0);
  // The quad starts at y = -5 m, that is 5 m south, which becomes about +33.5 units.
  EXPECT_NEAR(positions[0].y, 5.0 / kMetresPerUnit, 1.0);  // south is +y in world units
  // Heights are scaled by the same factor as x and y: 1 / 0.14929107 is about 6.698324, one metre
  // in world units.
  EXPECT_FLOAT_EQ(positions[2].z, static_cast<float>(6.698324));
  // The geometry records go once the batches are cut.
  EXPECT_EQ(resource_->GetGeometryCount(), 0u);
  const LaneResourceTables& tables = resource_->GetTables();
  const LaneRecti bounds = Bounds();
  // The origin is the middle of the tile's bounds. Casting the first operand makes the whole sum
  // 64-bit, so adding two large edges cannot overflow 32 bits.
  EXPECT_EQ(tables.originWorld[0], (static_cast<int64_t>(bounds.left) + bounds.right) / 2);
  EXPECT_EQ(built.origin[1], (static_cast<int64_t>(bounds.top) + bounds.bottom) / 2);
}

TEST_F(BuilderFixture, TheTextureLayerFollowsTheStyleGroupAndTheMode) {
  const LRStyleGroupTable& groups = LRStyleGroupTable::Instance();
  struct Case {
    int32_t mode;
    uint32_t type;
    bool layered;
  };
  // Type 40 is layered in mode 31 but not in mode 15, and in mode 15 type 3 is layered while 58 is
  // not, so both the mode and the type decide.
  for (const Case& c : {Case{15, 40, false}, Case{31, 40, true}, Case{15, 58, false}, Case{15, 3, true}}) {
    // Expected for the rows that are not layered.
    float expected = 9.0f;
    if (c.layered) {
      uint32_t m = 71013;
      uint32_t s = 4;
      // Takes both keys as variables and may change them, so the lookups below must use the
      // resolved pair and not 71013 and 4.
      groups.ResolveAlias(m, s);
      // With a style group the layer is the index over 100: index 25 gives 0.25, and a negative
      // index counts as 0. Without one it is the distance from 71012, so an unchanged 71013 gives
      // 1. The signed cast keeps a smaller key from wrapping round.
      expected = groups.HasGroup(c.type) ? static_cast<float>(std::max(groups.GroupIndex(m, s, c.type), 0)) / 100.0f
                                         : static_cast<float>(static_cast<int64_t>(m) - 71012);
    }
    ASSERT_TRUE(BuildWith(
        [&c](LRHDCreator& b) {
          Quad q;
          uint32_t mainKey = 71013;
          uint32_t subKey = 4;
          ASSERT_NE(b.SubmitPlainElement(q.positions.data(), q.textures.data(), 4, q.indexes.data(), 6, mainKey, subKey,
                                         c.type, false, false, 1, nullptr),
                    nullptr);
        },
        c.mode));
    const LaneBuiltTile& built = resource_->GetBuilt();
    ASSERT_EQ(built.records.size(), 1u);
    // The vertex bytes hold all positions first and the textures after them. The offset fits only
    // a build with a single element of four vertices.
    const auto* textures = reinterpret_cast<const LaneFloat4*>(built.vertexBytes.data() + 4 * kLanePositionBytes);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(textures[i].layer, expected) << "mode " << c.mode << " type " << c.type;
  }
}

TEST_F(BuilderFixture, StripeElementsGetTheirTextureBand) {
  for (uint32_t subKey : {9u, 10u}) {
    ASSERT_TRUE(BuildWith([subKey](LRHDCreator& b) {
      Quad q;
      // All four vertices get the same v, so reading one vertex afterwards is enough to see how v
      // = 1 is mapped.
      for (auto& t : q.textures) t.v = 1.0f;
      uint32_t mainKey = 71012;
      uint32_t sub = subKey;
      ASSERT_NE(b.SubmitPlainElement(q.positions.data(), q.textures.data(), 4, q.indexes.data(), 6, mainKey, sub, 35,
                                     false, false, 1, nullptr),
                nullptr);
    }));
    const auto* textures =
        reinterpret_cast<const LaneFloat4*>(resource_->GetBuilt().vertexBytes.data() + 4 * kLanePositionBytes);
    // From the same v = 1, sub key 9 ends at 0.2 and sub key 10 at about 0.9, so the two stripes
    // do not share a band.
    EXPECT_FLOAT_EQ(textures[0].v, subKey == 9 ? 0.2f : 0.8f + 0.09999996f) << "sub key " << subKey;
  }
}

TEST_F(BuilderFixture, TheStyleTestReadsTheScenesEntriesAndTheGrade) {
  // The scene's grade byte is 2 by default.
  auto entry = [](uint32_t mainKey, uint32_t subKey, int32_t level, uint8_t grade) {
    LaneStyleEntry e;
    e.mainKey = mainKey;
    e.subKey = subKey;
    // Only the level passed in is marked present. Each entry made here therefore has exactly one
    // level, which lets the lookups below tell the levels apart.
    e.level(level).present = true;
    e.level(level).grade = grade;
    e.level(level).values[0] = 0.5f;
    return e;
  };
  // Set before the build, because the style test looks entries up in the scene while a creator
  // runs.
  scene_->SetStyleEntries({entry(71012, 1, 18, 2), entry(71014, 3, 17, 1), entry(71012, 5, 20, 3)});
  struct Case {
    uint32_t mainKey;
    uint32_t subKey;
    bool drawn;
  };
  // Grade 2 equals the scene's grade and grade 3 is above it, so both are drawn; grade 1 is not.
  // Main keys 71013 and 71015 have no entry of their own: 71013 is read as 71012, and 71015 with
  // sub key 3 is not drawn.
  const Case cases[] = {
      {71012, 1, true},                                        // grade 2 at level 18
      {71013, 1, true},                                        // read as 71012
      {71014, 3, false},                                       // its only grade is below the grade switch
      {71015, 3, false}, {71012, 5, true}, {71012, 2, false},  // no entry
  };
  ASSERT_TRUE(BuildWith([&cases](LRHDCreator& b) {
    for (const Case& c : cases)
      EXPECT_EQ(b.IsStyleDrawn(c.mainKey, c.subKey, false), c.drawn) << c.mainKey << "/" << c.subKey;
    float first = 0.0f;
    // StyleValues reads the level-17 record and pays no heed to the grade: this entry yields its
    // value although it is not drawn. The last output pointer may be null.
    EXPECT_TRUE(b.StyleValues(71014, 3, &first, nullptr));
    EXPECT_FLOAT_EQ(first, 0.5f);
    EXPECT_FALSE(b.StyleValues(71012, 1, &first, nullptr));  // no level-17 record
    // FindStyleEntry looks for a level-20 record, which only sub key 5 has.
    EXPECT_NE(b.FindStyleEntry(71012, 5), nullptr);
    EXPECT_EQ(b.FindStyleEntry(71012, 1), nullptr);  // no level-20 record
  }));

  // Without a lane scene nothing is drawn.
  auto bare = MakeSmart<BuilderSource>();
  // Made by hand instead of through MakeResource, since this grid's source must have no lane
  // scene.
  auto grid = MakeSmart<CZvLaneRenderGrid>(bare.Get(), kLaneRenderModeFull);
  grid->SetGuid(key_);
  grid->Touch();
  auto* resource = dynamic_cast<CZvLRBaseResource*>(grid->GetCurrentResource());
  LndsTile tile;
  // Without a lane group the surface creator would not run and the style test would never be
  // asked.
  tile.laneGroups.emplace_back();
  LaneCreatorTable table{};
  // Starts as true, so the check at the end also fails if the creator never ran.
  bool drawn = true;
  table[static_cast<size_t>(Kind::kLaneSurface)] = [&drawn](LRHDCreator& b, LndsTile&) {
    drawn = b.IsStyleDrawn(71012, 1, false);
  };
  ASSERT_TRUE(Build(tile, resource, table, 15));
  EXPECT_FALSE(drawn);
}

TEST_F(BuilderFixture, ThePreparationFillsTheCreatorsTables) {
  CZvLRBaseResource* resource = MakeResource(kLaneRenderModeFull);
  LndsTile tile;
  auto group = [](uint64_t link, uint32_t mainKey, uint8_t subKey) {
    veld::lnds::LaneGroup g{};
    g.linkId = link;
    g.mainkey = mainKey;
    g.subkey = subKey;
    return g;
  };
  // The second and third group share link 12 once the direction bit is taken off; link 11 occurs
  // once. That makes 12 the only repeated link.
  tile.laneGroups = {group(11, 71017, 151), group(12 | kLaneLinkDirectionBit, 71012, 1), group(12, 71012, 2)};
  veld::lnds::LaneRoadArea area{};
  area.id = 70;
  area.mainkey = 71017;
  area.subkey = 28;
  tile.roadAreas.push_back(area);
  veld::lnds::LaneLowLevelRoad road;
  // Given with the direction bit, yet the width table and the road register are both read with
  // plain 90, so the bit is dropped from their keys.
  road.roadId = 90 | kLaneLinkDirectionBit;
  road.level = 2;
  road.width = 3.25f;
  road.attrA = 17;
  tile.lowLevelRoads.push_back(road);
  // List 500 holds a road area's id, 70, and a plain member, 71. A list is left out for its own
  // id, not for its members, so 500 still makes a node.
  uint64_t members[] = {70, 71};
  // Lists 70 (a road area's id) and 510 (a curb line of kind 'F') make no
  // link node.
  veld::lnds::LaneIdList lists[3] = {{500, 2, members}, {70, 1, members}, {510, 1, members}};
  // The group id carries the direction bit. AreaGroupOf returns it without the bit, as 600, while
  // the link node keeps it.
  veld::lnds::LaneIdGroup idGroup{600 | kLaneLinkDirectionBit, 0, 3, lists};
  tile.idGroups.push_back(idGroup);
  veld::lnds::LaneCurbLine curb{};
  curb.id = 510;
  curb.kind = kLaneCurbKindNoLink;
  tile.curbLines.push_back(curb);

  LaneCreatorTable table{};
  // The builder's own tables are checked from inside a creator, when the preparation is done and
  // the builder still exists. The surface creator runs because the tile has lane groups.
  table[static_cast<size_t>(Kind::kLaneSurface)] = [](LRHDCreator& b, LndsTile&) {
    LaneBuildTables& t = b.Tables();
    EXPECT_EQ(t.specialLaneGroups.count(11), 1u);
    // (71017, 12) has no style entry, so it is not drawn: the special
    // groups are suppressed and the (71017, 28) areas excluded.
    EXPECT_EQ(t.suppressedLaneGroups.count(11), 1u);
    EXPECT_EQ(t.excludedAreas.count(70), 1u);
    // The same area goes into both exclusion tables, so each has to be checked.
    EXPECT_EQ(t.secondExcludedAreas.count(70), 1u);
    EXPECT_EQ(b.AreaGroupOf(71), 600u);
    // A member that is in no list gives 0, so 0 cannot serve as a real group id.
    EXPECT_EQ(b.AreaGroupOf(72), 0u);
    EXPECT_FLOAT_EQ(t.laneWidths.at(90), 3.25f);
  };
  ASSERT_TRUE(Build(tile, resource, table, 15));
  const LaneResourceTables& tables = resource->GetTables();
  // Link 12 occurs twice (once with the direction bit), and is flagged.
  EXPECT_EQ(tables.links.repeated.count(12), 1u);
  // Flagging follows from the repeat: link 11, seen once, is left unflagged.
  EXPECT_TRUE(tables.links.IsFlaggedLink(12));
  EXPECT_FALSE(tables.links.IsFlaggedLink(11));
  // The register maps the road to its `attrA`, here 17.
  EXPECT_EQ(tables.roadRegister.at(90), 17u);
  // Link nodes: list 500 names no road area or 'F' curb line.
  ASSERT_EQ(tables.links.nodes.count(500), 1u);
  EXPECT_EQ(tables.links.nodes.at(500).groupId, 600u | kLaneLinkDirectionBit);
  EXPECT_EQ(tables.links.nodes.at(500).members.count(71), 1u);
  // The exact size shows that lists 70 and 510 were left out, which the lookups of 500 alone would
  // not.
  EXPECT_EQ(tables.links.nodes.size(), 1u);

  // The low-level mode registers no roads.
  CZvLRBaseResource* low = MakeResource(kLaneRenderModeLowLevel);
  ASSERT_TRUE(Build(tile, low, LaneCreatorTable{}, 31));
  EXPECT_TRUE(low->GetTables().roadRegister.empty());
}

TEST_F(BuilderFixture, TheBuiltInWallProfilesHaveSixPoints) {
  ASSERT_TRUE(BuildWith([](LRHDCreator& b) {
    // Both walls share one profile id and one layout, so the same checks run for each.
    for (size_t number : {6u, 7u}) {
      const LaneProfile& wall = b.ProfileAt(number);
      EXPECT_EQ(wall.profileId, kLaneWallProfileId);
      ASSERT_EQ(wall.stripes.size(), 1u);
      ASSERT_EQ(wall.stripes[0].points.size(), 6u);
      EXPECT_FLOAT_EQ(wall.stripes[0].textureLength, 5.0f);
      // One v value per profile point. The two lists are read side by side, so their lengths must
      // agree.
      ASSERT_EQ(wall.stripes[0].vValues.size(), 6u);
    }
    // Wall A: 0.35 up, 2.0 across, 0.35 down.
    EXPECT_NEAR(b.ProfileAt(6).stripes[0].vValues.back(), 2.7f, 1e-5);
    // A number with no profile and one past the table both give an empty profile instead of
    // failing. Callers can test `stripes` for emptiness.
    EXPECT_TRUE(b.ProfileAt(1).stripes.empty());
    EXPECT_TRUE(b.ProfileAt(99).stripes.empty());
  }));
}

}  // namespace
}  // namespace lane

namespace lane {
namespace {

using builder_test::BuilderFixture;
using builder_test::Kind;
using builder_test::Quad;
using veld::lnds::LndsTile;

// A resource expanded again (its tile was given back and asked for anew)
// holds only the second build's elements, not stale indexes of the first.
TEST_F(BuilderFixture, ARebuildReplacesTheElementsOfTheLastBuild) {
  // Created once outside the loop, since the point is to build twice into the same resource.
  CZvLRBaseResource* resource = MakeResource(kLaneRenderModeFull);
  // The larger build comes first: after 3 elements a build of 1 would still show leftovers, while
  // growing from 1 to 3 could hide them.
  for (int elements : {3, 1}) {
    LndsTile tile;
    tile.laneGroups.emplace_back();
    LaneCreatorTable table{};
    table[static_cast<size_t>(Kind::kLaneSurface)] = [elements](LRHDCreator& b, LndsTile&) {
      for (int i = 0; i < elements; ++i) {
        Quad q;
        uint32_t mainKey = 71012;
        // Sub keys 0, 1 and 2 keep the elements distinct, yet they are still expected to share one
        // batch.
        uint32_t subKey = static_cast<uint32_t>(i);
        ASSERT_NE(b.SubmitPlainElement(q.positions.data(), q.textures.data(), 4, q.indexes.data(), 6, mainKey, subKey,
                                       3, false, false, 1, nullptr),
                  nullptr);
      }
    };
    ASSERT_TRUE(Build(tile, resource, table, 15));
    EXPECT_EQ(resource->GetElements().size(), static_cast<size_t>(elements));
    // Four vertices per quad: 12 after the first build and 4 after the second, not 16.
    EXPECT_EQ(resource->GetVertexTotal(), 4u * static_cast<uint64_t>(elements));
    EXPECT_EQ(resource->GetBuilt().records.size(), static_cast<size_t>(elements));
    ASSERT_EQ(resource->GetBatches().size(), 1u);
    // The batch must list only the elements of this build; an index left from the first would
    // point past the single record.
    EXPECT_EQ(resource->GetBatches()[0]->elements.size(), static_cast<size_t>(elements));
  }
}

}  // namespace
}  // namespace lane

namespace lane {
namespace {

using builder_test::BuilderFixture;
using builder_test::Kind;
using veld::lnds::LndsTile;

// The creators find every point list in builder metres around the tile's
// origin, with decoded heights (flat for a curb line of code 39).
TEST_F(BuilderFixture, EveryPointListReachesTheCreatorsInBuilderMetres) {
  CZvLRBaseResource* resource = MakeResource(kLaneRenderModeFull);
  // Longitude and latitude in degrees with an encoded height, the form in which points enter the
  // build.
  const veld::lnds::LaneVec3d here{116.4, 39.9, 12345.0};
  // Each record gets a vector of its own. The tile keeps only pointers, so the vectors must
  // outlive the build, and a shared list could be converted more than once.
  std::vector<veld::lnds::LaneVec3d> boundaryPoints(2, here);
  std::vector<veld::lnds::LaneVec3d> areaPoints(3, here);
  std::vector<veld::lnds::LaneVec3d> partPoints(1, here);
  std::vector<veld::lnds::LaneVec3d> outlinePoints(1, here);
  std::vector<veld::lnds::LaneVec3d> curbPoints(2, here);
  LndsTile tile;
  veld::lnds::LaneBoundary boundary{};
  boundary.geometry = {2, boundaryPoints.data()};
  veld::lnds::LaneBoundaryGroup boundaries{0, 1, &boundary};
  veld::lnds::LaneGroup group{};
  group.boundaryGroupCount = 1;
  group.boundaryGroups = &boundaries;
  tile.laneGroups.push_back(group);
  veld::lnds::LaneRoadArea area{};
  area.geometry = {3, areaPoints.data()};
  tile.roadAreas.push_back(area);
  veld::lnds::LaneMarkingGroupPart part{};
  part.geometry = {1, partPoints.data()};
  veld::lnds::LaneMarkingGroupOutline outline{};
  outline.geometry = {1, outlinePoints.data()};
  veld::lnds::LaneMarkingGroup marking{};
  marking.partCount = 1;
  marking.parts = &part;
  marking.outlineCount = 1;
  marking.outlines = &outline;
  tile.markingGroups.push_back(marking);
  // The code that makes a curb line flat: its points are expected at height 0, whatever height
  // they came with.
  uint8_t flat[] = {39};
  veld::lnds::LaneCurbLine curb{};
  curb.codeCount = 1;
  curb.codes = flat;
  curb.geometry = {2, curbPoints.data()};
  tile.curbLines.push_back(curb);

  LaneCreatorTable table{};
  table[static_cast<size_t>(Kind::kLaneSurface)] = [&](LRHDCreator&, LndsTile& t) {
    struct List {
      const char* what;
      // A reference to the geometry in the tile, so the loop sees the points just as a creator
      // would.
      const veld::lnds::LaneGeometry& geometry;
      double z;
    };
    // Uses the same decoder as the build, so the test checks that each list was decoded once, not
    // the decoding formula.
    const double decoded = LaneTool::DecodeHeight(12345.0);
    const List lists[] = {
        {"lane boundary", t.laneGroups[0].boundaryGroups[0].boundaries[0].geometry, decoded},
        {"road area", t.roadAreas[0].geometry, decoded},
        {"marking part", t.markingGroups[0].parts[0].geometry, decoded},
        {"marking outline", t.markingGroups[0].outlines[0].geometry, decoded},
        {"flat curb line", t.curbLines[0].geometry, 0.0},
    };
    for (const List& l : lists) {
      // Stops before points[0] is read from an empty list.
      ASSERT_GT(l.geometry.pointsCnt, 0u) << l.what;
      EXPECT_LT(fabs(l.geometry.points[0].x), 2000.0) << l.what;
      EXPECT_LT(fabs(l.geometry.points[0].y), 2000.0) << l.what;
      // The tolerance is tight because the expected height comes from the same calculation; a
      // height decoded twice or not at all would stand out.
      EXPECT_NEAR(l.geometry.points[0].z, l.z, 1e-9) << l.what;
    }
  };
  ASSERT_TRUE(Build(tile, resource, table, 15));
}

TEST_F(BuilderFixture, InFullModeElementEndsMeetingBandEndsFillTheLinkSlots) {
  // An element state whose start lies on a band's end takes that band's
  // element into its first slot; its end, 0.25 from a band's start (by the
  // sum of the differences), takes nothing.
  struct Case {
    int32_t mode;
    uint32_t startSlot;
  };
  // The same data in both modes: the start takes element 7 in full mode, and in the low-level mode
  // the slot stays 0.
  for (const Case& c : {Case{kLaneRenderModeFull, 7}, Case{kLaneRenderModeLowLevel, 0}}) {
    ASSERT_TRUE(BuildWith(
        [](LRHDCreator& b) {
          b.Tables().bandEnds.push_back(LaneKdItem{1.0f, 2.0f, 3.0f, 7});
          // A second band end 4 units away in x, so taking just any band end would show up as
          // element 8.
          b.Tables().bandEnds.push_back(LaneKdItem{5.0f, 2.0f, 3.0f, 8});
          b.Tables().bandStarts.push_back(LaneKdItem{10.0f, 0.0f, 0.0f, 9});
          LaneElementStateEntry entry;
          // Off by 0.05 on each axis from the first band end, a sum of about 0.15, which still
          // counts as meeting.
          const float start[3] = {1.05f, 2.05f, 3.05f};
          // Off by 0.1, 0.1 and 0.05, a sum of 0.25. The straight-line distance would be only
          // 0.15, so the way of measuring matters here.
          const float end[3] = {10.1f, 0.1f, 0.05f};
          std::copy(start, start + 3, entry.start);
          std::copy(end, end + 3, entry.end);
          b.Resource()->SetElementState(0, entry);
        },
        c.mode));
    // Read after the build is over, since the band ends and the state are only put in while the
    // creator runs.
    const LaneElementStateEntry& state = resource_->GetElementStates().at(0);
    EXPECT_EQ(state.linkSlots[0], c.startSlot) << c.mode;
    // Zero stands for no linked element, and the end must keep it in both modes.
    EXPECT_EQ(state.linkSlots[1], 0u) << c.mode;
  }
}

}  // namespace
}  // namespace lane
