// The element submission of the geometry builder: repairs, the refused
// submissions (too few vertices, non-finite positions, indexes beyond the
// vertices) that leave every block as it was, the per-vertex values and
// their buffer, the lit form, and the flags from the builder's tables.
#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <functional>
#include <limits>
#include <vector>

#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_tool_values.h"
#include "map_lane/render/tests/lane_builder_fixture.h"
#include "render/base/memory.h"

namespace lane {
namespace {

using builder_test::BuilderFixture;
using builder_test::Quad;

// A snapshot of what an accepted submission can grow: the element records, the resource's geometry
// and elements, and the attached per-vertex values.
struct BlockSizes {
  size_t records, geometry, elements, values;
};

BlockSizes SizesOf(LRHDCreator& b) {
  return BlockSizes{b.Records().size(), b.Resource()->GetGeometryCount(), b.Resource()->GetElements().size(),
                    b.Values().Block().used()};
}

TEST_F(BuilderFixture, RefusedSubmissionsLeaveEveryBlockAsItWas) {
  const float kNaN = std::numeric_limits<float>::quiet_NaN();
  const float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    const char* what;
    int32_t vertices;
    float badX;         // written into vertex 1 (0: none)
    uint32_t badIndex;  // written as the last index (0: none)
    bool lit;
  };
  // Zero stands for "leave the quad as it is" in badX and badIndex. NaN compares unequal to 0, so
  // the test for badX still writes it. Index 4 is the first one beyond a quad's vertices 0 to 3.
  const Case cases[] = {
      {"two vertices", 2, 0.0f, 0, false},
      {"two vertices lit", 2, 0.0f, 0, true},
      {"a NaN position", 4, kNaN, 0, false},
      {"an infinite position, lit", 4, kInf, 0, true},
      {"an index beyond the vertices", 4, 0.0f, 4, false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(BuildWith(
        [&c](LRHDCreator& b) {
          Quad q;
          if (c.badX != 0.0f) q.positions[1].x = c.badX;
          if (c.badIndex != 0) q.indexes.back() = c.badIndex;
          // The values match the element's vertex count, so the refusal is the only reason for
          // them not to attach. They are filled before the snapshot, which keeps the fill itself
          // out of the comparison.
          b.Values().Fill(c.vertices, 0.5f);
          const BlockSizes before = SizesOf(b);
          // An accepted element enters its link in the level map, so a refused one must not leave
          // link 77 there.
          const size_t levels = b.Tables().levelMap.size();
          uint32_t mainKey = 71012;
          uint32_t subKey = 1;
          LaneElementRecord* record =
              b.SubmitElement(q.positions.data(), q.textures.data(), q.normals.data(), c.vertices, q.indexes.data(), 6,
                              mainKey, subKey, 3, false, false, 77, nullptr, nullptr, 0, c.lit);
          EXPECT_EQ(record, nullptr) << c.what;
          const BlockSizes after = SizesOf(b);
          EXPECT_EQ(after.records, before.records) << c.what;
          EXPECT_EQ(after.geometry, before.geometry) << c.what;
          EXPECT_EQ(after.elements, before.elements) << c.what;
          EXPECT_EQ(after.values, before.values) << c.what;
          EXPECT_EQ(b.Tables().levelMap.size(), levels) << c.what;
          // A finite position stays the caller's metres.
          if (c.badX == 0.0f) EXPECT_FLOAT_EQ(q.positions[1].x, 2.0f) << c.what;
          // The refused element's values do not attach to the next one.
          EXPECT_TRUE(b.Values().Pending().empty()) << c.what;
          // An intact quad follows at once with the same keys. In the four-vertex cases, values
          // left over from the refused element would match its count and set the vertex value
          // flag.
          Quad next;
          LaneElementRecord* taken =
              b.SubmitElement(next.positions.data(), next.textures.data(), next.normals.data(), 4, next.indexes.data(),
                              6, mainKey, subKey, 3, false, false, 78, nullptr, nullptr, 0, c.lit);
          ASSERT_NE(taken, nullptr) << c.what;
          EXPECT_EQ(taken->flags & kLaneElemVertexValues, 0u) << c.what;
        },
        kLaneRenderModeFull, c.lit));
    // Of the two submissions in each build only the second one reaches the built tile.
    EXPECT_EQ(resource_->GetBuilt().records.size(), 1u) << c.what;
  }
}

// Repairs are written into the caller's own arrays, which is why the checks read the quad after
// the call.
TEST_F(BuilderFixture, RepairsTouchOnlyWhatIsBroken) {
  ASSERT_TRUE(BuildWith(
      [](LRHDCreator& b) {
        const float kNaN = std::numeric_limits<float>::quiet_NaN();
        // No vertices of the ground type: no texture coordinate changes.
        Quad empty;
        uint32_t mainKey = 71012;
        uint32_t subKey = 1;
        EXPECT_EQ(b.SubmitPlainElement(empty.positions.data(), empty.textures.data(), 0, empty.indexes.data(), 0,
                                       mainKey, subKey, kLaneElementTypeGround, false, false, 1, nullptr),
                  nullptr);
        EXPECT_FLOAT_EQ(empty.textures[0].u, 0.25f);
        EXPECT_FLOAT_EQ(empty.textures[0].v, 0.75f);

        // NaN texture coordinates become 0.5; a NaN normal becomes up
        // (and the append flips its y).
        Quad q;
        // Vertex 2 has only a broken u and vertex 3 only a broken v, to show that each component
        // is repaired alone: vertex 2 keeps its v of 0.75.
        q.textures[2].u = kNaN;
        q.textures[3].v = kNaN;
        q.normals[1].z = kNaN;
        LaneElementRecord* record =
            b.SubmitLitElement(q.positions.data(), q.textures.data(), q.normals.data(), 4, q.indexes.data(), 6, mainKey,
                               subKey, 3, false, false, 1, nullptr, nullptr, 0);
        ASSERT_NE(record, nullptr);
        EXPECT_FLOAT_EQ(q.textures[2].u, 0.5f);
        EXPECT_FLOAT_EQ(q.textures[2].v, 0.75f);
        EXPECT_FLOAT_EQ(q.textures[3].v, 0.5f);
        // One NaN component replaces the whole normal by (0, 0, 1), unlike the texture
        // coordinates. Its y is 0, so the later flip does not show there, while the intact normal
        // 0 ends with y = -1.
        EXPECT_FLOAT_EQ(q.normals[1].x, 0.0f);
        EXPECT_FLOAT_EQ(q.normals[1].z, 1.0f);
        EXPECT_FLOAT_EQ(q.normals[0].y, -1.0f);
      },
      kLaneRenderModeFull, true));
}

// The lit vertex data is stored block after block, not interleaved: positions, normals, texture
// coordinates, then the extra vectors, each block holding one entry per vertex.
TEST_F(BuilderFixture, TheLitFormLaysOutNormalsAndTheExtraBlock) {
  uint32_t extraOffset = 0;
  ASSERT_TRUE(BuildWith(
      [&extraOffset](LRHDCreator& b) {
        Quad q;
        std::vector<LaneFloat3> extra(4, LaneFloat3{1.0f, 2.0f, 3.0f});
        uint32_t mainKey = 71012;
        uint32_t subKey = 1;
        // With force set, the record carries the state's 0.25 although four per-vertex values
        // attach as well. Without it, an element with attached values gets -1 as its uniform
        // value.
        b.CurrentElement().force = 1;
        b.CurrentElement().value = 0.25f;
        b.Values().Fill(4, 0.75f);
        LaneElementRecord* record =
            b.SubmitElement(q.positions.data(), q.textures.data(), q.normals.data(), 4, q.indexes.data(), 6, mainKey,
                            subKey, 3, false, false, 1, nullptr, extra.data(), 4, true);
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->form, kLaneElementFormLit);
        EXPECT_EQ(record->flags & (kLaneElemLit | kLaneElemAppended | kLaneElemExtraBlock),
                  kLaneElemLit | kLaneElemAppended | kLaneElemExtraBlock);
        // The force switch keeps the state's value beside the vertex values.
        EXPECT_NE(record->flags & kLaneElemVertexValues, 0u);
        EXPECT_FLOAT_EQ(record->uniformValue, 0.25f);
        // The offset is carried out of the callback because the vertex bytes are examined on the
        // finished tile, after the build has returned.
        extraOffset = record->extraOffset;
        // Extra vectors must come one per vertex.
        Quad again;
        // Three extra vectors for four vertices refuse the whole element, not just the extra
        // block.
        EXPECT_EQ(
            b.SubmitLitElement(again.positions.data(), again.textures.data(), again.normals.data(), 4,
                               again.indexes.data(), 6, mainKey, subKey, 3, false, false, 1, nullptr, extra.data(), 3),
            nullptr);
      },
      kLaneRenderModeFull, true));
  // For four vertices the extra block starts at 4 * (12 + 12 + 16) = 160 bytes.
  EXPECT_EQ(extraOffset, 4 * (kLanePositionBytes + kLaneNormalBytes + kLaneTextureBytes));
  const LaneBuiltTile& built = resource_->GetBuilt();
  // The total is 208 bytes, exactly one element, so the second, refused submission left no bytes
  // behind.
  ASSERT_EQ(built.vertexBytes.used(), 4 * (12 + 12 + 16 + 12u));
  const auto* extra = reinterpret_cast<const LaneFloat3*>(built.vertexBytes.data() + extraOffset);
  EXPECT_FLOAT_EQ(extra[3].z, 3.0f);
  // The normals follow the positions directly, at byte 48 for four vertices. Their y is stored
  // with its sign flipped.
  const auto* normals = reinterpret_cast<const LaneFloat3*>(built.vertexBytes.data() + 4 * kLanePositionBytes);
  EXPECT_FLOAT_EQ(normals[2].y, -1.0f);
}

TEST_F(BuilderFixture, PendingValuesAttachOnlyToAnElementOfTheirCount) {
  ASSERT_TRUE(BuildWith([](LRHDCreator& b) {
    uint32_t mainKey = 71012;
    uint32_t subKey = 1;
    // 10 pending values, a 12-vertex element: nothing attached, the
    // uniform value from the state, the pending list emptied.
    std::vector<LaneFloat3> positions(12, LaneFloat3{0.0f, 0.0f, 0.0f});
    for (size_t i = 0; i < positions.size(); ++i) positions[i].x = static_cast<float>(i);
    std::vector<LaneFloat4> textures(12, LaneFloat4{0.0f, 0.0f, 0.0f, 0.0f});
    // One triangle is enough for twelve vertices: an element may hold vertices that no index uses.
    std::vector<uint32_t> indexes{0, 1, 2};
    // hasValue lets the element take the uniform value of the current state when no per-vertex
    // values attach. areaId comes back as the record's stateId.
    b.CurrentElement().hasValue = 1;
    b.CurrentElement().value = 0.7f;
    b.CurrentElement().areaId = 33;
    b.Values().Fill(10, 0.5f);
    LaneElementRecord* record = b.SubmitPlainElement(positions.data(), textures.data(), 12, indexes.data(), 3, mainKey,
                                                     subKey, 3, false, false, 1, nullptr);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->flags & kLaneElemVertexValues, 0u);
    EXPECT_FLOAT_EQ(record->uniformValue, 0.7f);
    EXPECT_EQ(record->stateId, 33u);
    // A count that does not match drops the pending values at once. If they were kept, they could
    // attach to some later element that happens to have ten vertices.
    EXPECT_TRUE(b.Values().Pending().empty());
    EXPECT_EQ(b.Values().Block().used(), 0u);

    // 4 values on a 4-vertex element: attached after what is there.
    for (int round = 0; round < 2; ++round) {
      Quad q;
      // Round 0 fills 0.25 and round 1 fills 1.25, so the two elements can be told apart in the
      // shared value block.
      b.Values().Fill(4, 0.25f + static_cast<float>(round));
      record = b.SubmitPlainElement(q.positions.data(), q.textures.data(), 4, q.indexes.data(), 6, mainKey, subKey, 3,
                                    false, false, 1, nullptr);
      ASSERT_NE(record, nullptr);
      EXPECT_NE(record->flags & kLaneElemVertexValues, 0u);
      // The state still holds 0.7 with hasValue set, but attached values take precedence and the
      // uniform value becomes -1.
      EXPECT_FLOAT_EQ(record->uniformValue, -1.0f);
      // valueStart counts floats, not bytes or elements: the second element starts at 4, behind
      // the four values of the first.
      EXPECT_EQ(record->valueStart, 4u * static_cast<uint32_t>(round));
    }
    // Float 5 is the second value of round 1, which shows that the later values were appended and
    // did not overwrite the earlier ones.
    EXPECT_FLOAT_EQ(b.Values().Block().as<float>()[5], 1.25f);
  }));
}

TEST_F(BuilderFixture, TheValueBufferReservesPowersOfTwoUpToItsCap) {
  struct Case {
    size_t first;
    bool ok;
    size_t capacity;
  };
  // Each case uses a builder of its own. A request for 64 gives 128, so a power of two is not kept
  // as it is, while 0 still gives 64. For 600000 the next power of two is 1048576, which is over
  // the cap of 1,000,000, so the call fails with nothing allocated.
  for (const Case& c : {Case{64, true, 128}, Case{0, true, 64}, Case{600000, false, 0}, Case{1000, true, 1024}}) {
    ASSERT_TRUE(BuildWith([&c](LRHDCreator& b) {
      EXPECT_EQ(b.Values().Reserve(c.first), c.ok) << c.first;
      EXPECT_EQ(b.Values().Block().capacity() / sizeof(float), c.capacity) << c.first;
    }));
  }
  // Growth doubles; beyond 1,000,000 values it fails and keeps the buffer.
  ASSERT_TRUE(BuildWith([](LRHDCreator& b) {
    ASSERT_TRUE(b.Values().Reserve(100));
    // 200 no longer fits in the 128 reserved for the first 100, so the buffer grows to 256.
    EXPECT_TRUE(b.Values().Reserve(200));
    EXPECT_EQ(b.Values().Block().capacity() / sizeof(float), 256u);
    // A refused growth must leave the old buffer in place, since values already attached to
    // elements lie in it.
    EXPECT_FALSE(b.Values().Reserve(2000000));
    EXPECT_EQ(b.Values().Block().capacity() / sizeof(float), 256u);
  }));
}

TEST_F(BuilderFixture, TablesOfTheBuilderSetTheElementFlags) {
  ASSERT_TRUE(BuildWith([](LRHDCreator& b) {
    // The set holds plain link ids. Ids 40 and 40 with the direction bit must both match, so the
    // lookup disregards the direction; 41 stays unmarked.
    b.Tables().specialLaneGroups.insert(40);
    uint32_t mainKey = 71017;
    uint32_t subKey = 1;
    struct Case {
      uint64_t id;
      bool special;
    };
    for (const Case& c : {Case{40 | kLaneLinkDirectionBit, true}, Case{40, true}, Case{41, false}}) {
      Quad q;
      LaneElementRecord* record =
          b.SubmitPlainElement(q.positions.data(), q.textures.data(), 4, q.indexes.data(), 6, mainKey, subKey,
                               kLaneElementTypeGround, false, false, c.id, nullptr);
      ASSERT_NE(record, nullptr);
      EXPECT_EQ((record->flags & kLaneElemSpecialGroup) != 0, c.special) << c.id;
      // Ground elements of 71017 are no plain surfaces.
      EXPECT_EQ(record->flags & kLaneElemPlainSurface, 0u);
    }
    // A link without a level code is entered with 0.
    EXPECT_EQ(b.Tables().levelMap.count(41), 1u);
    EXPECT_EQ(b.Tables().levelMap.at(41), 0);

    // The marked switch and the state's flag byte.
    b.SetMarked(true);
    b.CurrentElement().flagByte = 1;
    Quad q;
    LaneElementStateEntry state;
    state.state = 2;
    LaneElementRecord* record = b.SubmitPlainElement(q.positions.data(), q.textures.data(), 4, q.indexes.data(), 6,
                                                     mainKey, subKey, 3, false, true, 9, &state);
    ASSERT_NE(record, nullptr);
    EXPECT_NE(record->flags & kLaneElemMarked, 0u);
    EXPECT_NE(record->flags & kLaneElemStateFlag, 0u);
    // Element states are stored under the index of their record. The element was just appended, so
    // its index is the record count minus one.
    EXPECT_EQ(b.Resource()->GetElementStates().count(static_cast<uint32_t>(b.Records().size() - 1)), 1u);
    // With flag 2 u and v are scaled by the converted x and y.
    EXPECT_FLOAT_EQ(q.textures[1].u, 0.25f * q.positions[1].x);
  }));
}

TEST(LaneElementSubmission, SmallHelpersKeepTheirContracts) {
  std::vector<LaneFloat3> normals{{0, 1, 0}, {0, -2, 0}};
  // Fewer than three normals cannot belong to a triangle: the call returns false and changes
  // nothing.
  EXPECT_FALSE(LRHDCreator::FlipNormalY(normals.data(), 2));
  EXPECT_FLOAT_EQ(normals[0].y, 1.0f);
  normals.push_back({0, 3, 0});
  // data() is fetched again because push_back may have moved the vector's storage.
  EXPECT_TRUE(LRHDCreator::FlipNormalY(normals.data(), 3));
  EXPECT_FLOAT_EQ(normals[1].y, 2.0f);

  const uint8_t codes[] = {3, 0, 4};
  EXPECT_TRUE(LRHDCreator::HasZeroCode(codes, 3));
  // Only the first code is examined here, and it is 3; the zero behind it lies outside the given
  // count.
  EXPECT_FALSE(LRHDCreator::HasZeroCode(codes, 1));

  void* block = vitrel::MemAlloc(8);
  memset(block, 7, 8);
  // A block that is already large enough comes back as the same pointer, with no new allocation.
  EXPECT_EQ(LRHDCreator::GrowBlock(block, 8, 8, true), block);
  void* grown = LRHDCreator::GrowBlock(block, 8, 32, true);
  ASSERT_NE(grown, nullptr);
  // Byte 7 is the last one carried over from the old block and byte 31 the last one added, so the
  // old content is kept and the new tail is zero.
  EXPECT_EQ(static_cast<uint8_t*>(grown)[7], 7);
  EXPECT_EQ(static_cast<uint8_t*>(grown)[31], 0);
  vitrel::MemFree(grown);
}

TEST_F(BuilderFixture, GeoToLocalGivesMetresFromTheOrigin) {
  ASSERT_TRUE(BuildWith([](LRHDCreator& b) {
    EXPECT_FALSE(b.GeoToLocal(nullptr, 1, true));
    // A point 0.001 degrees east of another is 111.3 m further in Mercator
    // metres; heights: decoded or by 0.0001.
    veld::lnds::LaneVec3d points[2] = {{116.4, 39.9, 12345.0}, {116.401, 39.9, 12345.0}};
    // The conversion overwrites degrees with metres in the same array. Calling it twice on the
    // same points would treat metres as degrees.
    ASSERT_TRUE(b.GeoToLocal(points, 2, true));
    EXPECT_NEAR(points[1].x - points[0].x, 111.319, 0.01);
    EXPECT_NEAR(points[1].y - points[0].y, 0.0, 1e-6);
    EXPECT_NEAR(points[0].z, LaneTool::DecodeHeight(12345.0), 1e-9);
    veld::lnds::LaneVec3d plain = {116.4, 39.9, 12345.0};
    // With the last argument false the height is only scaled: 12345 * 0.0001 = 1.2345.
    ASSERT_TRUE(b.GeoToLocal(&plain, 1, false));
    EXPECT_NEAR(plain.z, 1.2345, 1e-9);
    // The origin is the grid's centre: its own points are near 0.
    EXPECT_LT(fabs(points[0].x), 2000.0);
    EXPECT_LT(fabs(points[0].y), 2000.0);
  }));
}

}  // namespace
}  // namespace lane

namespace lane {
namespace {

using builder_test::BuilderFixture;
using veld::lnds::LndsTile;

// A lane group of link 21 over a low-level road of the same link running
// 0.001 degrees east: its height profile runs from 0 at the west end to 1
// at the east end.
class ProfileFixture : public BuilderFixture {
 protected:
  // Builds a tile that has one height profile and calls the body from the lane surface slot of the
  // creator table, where the builder's tables are already filled.
  void BuildProfiled(const std::function<void(LRHDCreator&, const LaneBuildTables::HeightProfile&)>& body) {
    resource_ = MakeResource(kLaneRenderModeFull);
    LndsTile tile;
    veld::lnds::LaneGroup group{};
    group.linkId = 21;
    tile.laneGroups.push_back(group);
    // The road points are members because the road's geometry refers to them by pointer. The id
    // lists below are locals, which is enough since the build finishes inside this function.
    road_[0] = {116.400, 39.9, 0.0};
    road_[1] = {116.401, 39.9, 0.0};
    veld::lnds::LaneLowLevelRoad road;
    road.roadId = 21;
    road.geometry = {2, road_};
    tile.lowLevelRoads.push_back(road);
    // The id group ties area 70 to link 21 through list 500. Looking up a road area by its own id
    // relies on this chain.
    uint64_t members[] = {70};
    veld::lnds::LaneIdList list{500, 1, members};
    veld::lnds::LaneIdGroup idGroup{21, 0, 1, &list};
    tile.idGroups.push_back(idGroup);
    LaneCreatorTable table{};
    table[static_cast<size_t>(builder_test::Kind::kLaneSurface)] = [&body](LRHDCreator& b, LndsTile&) {
      // The lookup carries the direction bit while the group and the road use the plain id 21, so
      // a profile is found from either direction.
      const LaneBuildTables::HeightProfile* profile = b.Tables().FindProfile(21 | kLaneLinkDirectionBit);
      // ASSERT returns from the callback only. The body is then not run, but the build itself goes
      // on.
      ASSERT_NE(profile, nullptr);
      body(b, *profile);
    };
    ASSERT_TRUE(Build(tile, resource_, table, 15));
  }
  veld::lnds::LaneVec3d road_[2];
};

TEST_F(ProfileFixture, PointsNearTheProfileStartAreToldApartFromTheEnd) {
  BuildProfiled([](LRHDCreator& b, const LaneBuildTables::HeightProfile& p) {
    // Gives a point at a fraction of the way from the profile's start to its end in x, shifted
    // sideways by dy metres, in the builder's local coordinates.
    auto near = [&p](double fraction, double dy) {
      return veld::lnds::LaneVec3d{p.start[0] + (p.end[0] - p.start[0]) * fraction, p.start[1] + dy, 0.0};
    };
    // Fractions 0.1 to 0.3 lie in the start half and 0.7 to 0.9 in the end half. The sideways
    // shifts of one metre must not change the answer.
    veld::lnds::LaneVec3d west[3] = {near(0.1, 1.0), near(0.2, -1.0), near(0.3, 0.0)};
    veld::lnds::LaneVec3d east[3] = {near(0.9, 1.0), near(0.8, -1.0), near(0.7, 0.0)};
    veld::lnds::LaneMarkingArrow arrow{};
    arrow.id = 21 | kLaneLinkDirectionBit;  // its twin has the profile
    arrow.geometry = {3, west};
    EXPECT_TRUE(b.IsNearProfileStart(arrow));
    arrow.geometry = {3, east};
    EXPECT_FALSE(b.IsNearProfileStart(arrow));
    // These are points that passed a moment ago, so the count alone turns the answer to false.
    arrow.geometry = {2, west};
    EXPECT_FALSE(b.IsNearProfileStart(arrow)) << "fewer than 3 points";
    arrow.id = 22;
    arrow.geometry = {3, west};
    EXPECT_FALSE(b.IsNearProfileStart(arrow)) << "no profile";
    // A road area reaches the link through its id group.
    veld::lnds::LaneRoadArea area{};
    area.id = 70;
    area.geometry = {3, west};
    EXPECT_TRUE(b.IsNearProfileStart(area));
    // This overload takes a link and a single position, without the minimum of three points.
    EXPECT_TRUE(b.IsNearProfileStart(21, west[0].x, west[0].y));
    EXPECT_FALSE(b.IsNearProfileStart(21, east[0].x, east[0].y));
  });
}

TEST_F(ProfileFixture, ProfiledElementsTakeTheirValuesAlongTheProfile) {
  BuildProfiled([](LRHDCreator& b, const LaneBuildTables::HeightProfile& p) {
    const float x0 = static_cast<float>(p.start[0]);
    const float x1 = static_cast<float>(p.end[0]);
    const float y = static_cast<float>(p.start[1]);
    // Start, middle and end of the profile, then a point 50 m past the end. The first two lie a
    // metre to the side, which does not affect their values.
    std::vector<LaneFloat3> positions{
        {x0, y + 1.0f, 0.0f}, {(x0 + x1) / 2, y - 1.0f, 0.0f}, {x1, y, 0.0f}, {x1 + 50.0f, y, 0.0f}};
    std::vector<LaneFloat4> textures(4, LaneFloat4{0.0f, 0.0f, 0.0f, 0.0f});
    std::vector<uint32_t> indexes{0, 1, 2, 1, 2, 3};
    // The values at the first and last point; {3, 0, 1} without a profile.
    const LaneProfileRange range = b.ProfileValueRange(positions.data(), 3, 21);
    EXPECT_EQ(range.kind, kLaneProfileRangeKind);
    EXPECT_NEAR(range.first, 0.0f, 1e-4);
    EXPECT_NEAR(range.last, 1.0f, 1e-4);
    // Link 99 has no profile, so the range falls back to the full span from 0 to 1.
    const LaneProfileRange none = b.ProfileValueRange(positions.data(), 3, 99);
    EXPECT_EQ(none.first, 0.0f);
    EXPECT_EQ(none.last, 1.0f);
    b.CurrentElement().linkId = 21;
    b.CurrentElement().hasValue = 1;
    // 0.9 differs from every expected value, so a result taken from the state instead of the
    // profile would be noticed.
    b.CurrentElement().value = 0.9f;
    uint32_t mainKey = 71012;
    uint32_t subKey = 1;
    LaneElementRecord* record =
        b.SubmitProfiledElement(positions.data(), textures.data(), 4, indexes.data(), 6, mainKey, subKey,
                                kLaneElementTypeProfiled, false, false, 21, nullptr);
    ASSERT_NE(record, nullptr);
    ASSERT_NE(record->flags & kLaneElemVertexValues, 0u);
    // valueStart is an offset in floats into the block shared by the elements. Later submissions
    // may grow that block, so the pointer is used only before the next one.
    const float* values = b.Values().Block().as<float>() + record->valueStart;
    EXPECT_NEAR(values[0], 0.0f, 1e-4);
    EXPECT_NEAR(values[1], 0.5f, 1e-4);
    EXPECT_NEAR(values[2], 1.0f, 1e-4);
    // Past the end the value falls to 0; it is not held at the end's 1.
    EXPECT_EQ(values[3], 0.0f) << "beyond the profile";
    // The state is restored after the values were computed.
    EXPECT_EQ(b.CurrentElement().hasValue, 1);

    // A refused element (an index beyond its vertices) leaves no values
    // behind for the next element to take.
    const size_t before = b.Records().size();
    // The values are computed before the submission is checked. Index 4 is beyond four vertices,
    // so the refusal comes when values are already pending, and they have to be cleared.
    std::vector<uint32_t> beyond{0, 1, 4};
    EXPECT_EQ(b.SubmitProfiledElement(positions.data(), textures.data(), 4, beyond.data(), 3, mainKey, subKey,
                                      kLaneElementTypeProfiled, false, false, 21, nullptr),
              nullptr);
    EXPECT_TRUE(b.Values().Pending().empty());
    EXPECT_EQ(b.Records().size(), before);
  });
}

}  // namespace
}  // namespace lane
