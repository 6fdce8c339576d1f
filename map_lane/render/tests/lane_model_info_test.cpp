/*
 * Builds small tiles by hand, runs LaneTool::extractModelInfo over them and checks the two maps it
 * fills, one of model items and one of references to other tiles. The fixture owns the model and
 * reference arrays, and each lane group only points into them. A test adds its groups first and
 * extracts afterwards, since the extraction reads the tile as it stands. The last test stands
 * apart and checks how a longitude and latitude become world coordinates.
 */
#include "map_lane/render/lane_model_info.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_lane/render/lane_render_math.h"

namespace lane {
namespace {

using veld::lnds::LaneGroup;
using veld::lnds::LaneGroupModel;
using veld::lnds::LaneGroupModelRef;
using veld::lnds::LndsTile;

constexpr uint32_t kTile = 0x1234;

LaneGroupModel Model(uint64_t id, uint16_t variant, uint16_t type, uint16_t url, double z = 0.0) {
  LaneGroupModel m{};
  m.modelId = id;
  m.modelVariant = variant;
  m.type = type;
  m.urlIndex = url;
  m.pos = {116.4, 39.9, z};
  m.rotation = 1000;  // 1 radian, turned the other way
  m.scale = 1500;
  m.valueA = 7;
  m.codeA = 3;
  return m;
}

LaneGroupModelRef Ref(uint64_t id, int16_t code, uint32_t tile) {
  LaneGroupModelRef r{};
  r.key.keyId = id;
  r.key.keyCode = code;
  // The tile id fills the high 32 bits, so 0x1234 gives 0x0000123400000005. The cast comes first
  // because shifting a 32-bit value by 32 is undefined.
  r.refKey = (static_cast<uint64_t>(tile) << 32) | 5u;
  return r;
}

class LaneModelInfoTest : public ::testing::Test {
 protected:
  void AddGroup(uint64_t link, std::vector<LaneGroupModel> models, std::vector<LaneGroupModelRef> refs = {}) {
    models_.push_back(std::move(models));
    refs_.push_back(std::move(refs));
    LaneGroup group{};
    group.linkId = link;
    // This points at the inner vector's own buffer, which stays put when models_ grows because its
    // elements are moved. The inner vector itself must not grow afterwards.
    group.models = models_.back().data();
    group.modelCount = static_cast<uint32_t>(models_.back().size());
    group.modelRefs = refs_.back().data();
    group.modelRefCount = static_cast<uint32_t>(refs_.back().size());
    tile_.laneGroups.push_back(group);
  }
  LndsTile tile_;
  std::vector<std::vector<LaneGroupModel>> models_;
  std::vector<std::vector<LaneGroupModelRef>> refs_;
  LaneModelItems items_;
  LaneModelRefs refsOut_;

  void SetUp() override {
    models_.reserve(8);
    refs_.reserve(8);
    tile_.tileID = kTile;
    tile_.modelUrls = {"https://models.example/a.glb"};
  }
};

TEST_F(LaneModelInfoTest, AcceptedTypesBecomeItemsSharedByTheirLinks) {
  AddGroup(1, {Model(10, 0, 5003, 0), Model(11, 0, 100, 0), Model(12, 0, 5004, 0), Model(20, 2, 2001, 0, 10.0)});
  AddGroup(2, {Model(20, 2, 2001, 0, 10.0)});
  LaneTool::extractModelInfo(&tile_, &items_, &refsOut_);
  ASSERT_EQ(items_.size(), 2u);
  EXPECT_EQ(items_.count(LRModelId{10, 0}), 0u);
  EXPECT_EQ(items_.count(LRModelId{11, 0}), 0u);
  const ModelItemInfo& taken = items_.at(LRModelId{12, 0});
  EXPECT_EQ(taken.type, 5004);
  EXPECT_EQ(taken.url, "https://models.example/a.glb");
  EXPECT_EQ(taken.valueA, 7u);
  // The stored 1000 is 1 radian in thousandths; negated and turned into degrees it is -57.29578.
  // Scale likewise divides 1500 by 1000.
  EXPECT_NEAR(taken.rotation, -57.29578f, 1e-4);
  EXPECT_FLOAT_EQ(taken.scale, 1.5f);
  // The height formula checked below would give 0.8 at z 0, so this model does not go through it.
  EXPECT_DOUBLE_EQ(taken.size, 0.0);
  EXPECT_LE(taken.bounds.minimum.x, taken.bounds.maximum.x);  // the model's own position

  const ModelItemInfo& raised = items_.at(LRModelId{20, 2});
  // Both groups carry the key (20, 2), so they share one item that collects both link ids.
  EXPECT_EQ(raised.linkIds, (std::set<uint64_t>{1, 2}));
  EXPECT_NEAR(raised.size, 1.0, 1e-9);                                  // (0.02 x 10 + 0.8) metres
  EXPECT_NEAR(raised.bounds.maximum.z, kLaneWorldUnitsPerMetre, 1e-6);  // its height: the size in world units
  EXPECT_TRUE(refsOut_.empty());
}

TEST_F(LaneModelInfoTest, AnOutOfRangeAddressKeepsTheItemWithoutUrlOrBounds) {
  // The tile has a single url, so index 4 lies past the end of the list.
  AddGroup(1, {Model(30, 1, 301, 4)});
  LaneTool::extractModelInfo(&tile_, &items_, &refsOut_);
  ASSERT_EQ(items_.size(), 1u);
  const ModelItemInfo& item = items_.begin()->second;
  EXPECT_TRUE(item.url.empty());
  // The model's type is 301, yet the item keeps its default 0: only the key and the link are
  // recorded.
  EXPECT_EQ(item.type, 0);
  EXPECT_GT(item.bounds.minimum.x, item.bounds.maximum.x);  // still empty
  EXPECT_EQ(item.linkIds.size(), 1u);
}

TEST_F(LaneModelInfoTest, ReferencesToThisTileJoinItsItems) {
  AddGroup(3, {}, {Ref(40, 1, kTile), Ref(41, 2, kTile + 1)});
  items_[LRModelId{99, 0}].modelId = 99;  // entries already there stay
  LaneTool::extractModelInfo(&tile_, &items_, &refsOut_);
  // A null tile adds nothing and clears nothing, so the checks below still see the first call's
  // results.
  LaneTool::extractModelInfo(nullptr, &items_, &refsOut_);
  EXPECT_EQ(items_.count(LRModelId{99, 0}), 1u);
  ASSERT_EQ(items_.count(LRModelId{40, 1}), 1u);
  EXPECT_EQ(items_.at(LRModelId{40, 1}).linkIds, (std::set<uint64_t>{3}));
  ASSERT_EQ(refsOut_.size(), 1u);
  const RefModelInfo& ref = refsOut_.at(LRModelId{41, 2});
  EXPECT_EQ(ref.refKey >> 32, kTile + 1u);
  EXPECT_EQ(ref.linkIds, (std::set<uint64_t>{3}));
}

TEST(LaneModelWorld, TheMissingMarkerHasNoPosition) {
  // Starting from 1.0 shows that the marker makes the call write zeros, not leave the outputs
  // alone.
  double x = 1.0;
  double y = 1.0;
  LaneTool::LonLatToWorld(kLaneMissingPosition, 39.9, x, y);
  EXPECT_EQ(x, 0.0);
  EXPECT_EQ(y, 0.0);
  LaneTool::LonLatToWorld(116.4, 39.9, x, y);
  EXPECT_GT(x, 0.0);
  EXPECT_GT(y, 0.0);
}

}  // namespace
}  // namespace lane
