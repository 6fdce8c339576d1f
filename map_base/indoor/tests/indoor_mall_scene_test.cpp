// The fixture mall through the detailed indoor plugin, frame by frame: its
// tile becomes a group, the parsed building opens at its default floor,
// the host hears of it, the base-map buildings under it give way, and a
// floor switch plays through the layout nodes and settles on the new
// floor.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <utility>
#include <vector>

#include "map_base/indoor/tests/indoor_mall_scene_support.h"

namespace {

// Uses per (tile, id), under the indoor mask.
class MallCollisions : public maco::IndoorCollisionService {
 public:
  void Prepare() override {}
  void AddBuildingIdList(uint64_t tile, const std::vector<uint64_t>& ids, uint32_t mask, int32_t) override {
    for (uint64_t id : ids) uses[{tile, id}] += mask == maco::kIndoorCollisionMask ? 1 : 100;
  }
  void RemoveBuildingIdList(uint64_t tile, const std::vector<uint64_t>& ids, uint32_t, int32_t) override {
    for (uint64_t id : ids) {
      if (--uses[{tile, id}] == 0) uses.erase({tile, id});
    }
  }
  std::map<std::pair<uint64_t, uint64_t>, int> uses;
};

std::set<int16_t> ActiveFloors(const maco::IndoorLayoutNode& node) {
  std::set<int16_t> out;
  for (const maco::IndoorLayoutDraw& draw : node.Draws()) {
    if (draw.is_active) out.insert(draw.floor);
  }
  return out;
}

TEST(IndoorMallSceneTest, OpensAtItsDefaultFloorAndTheBuildingsUnderItGiveWay) {
  indoor_mall::MallScene mall;
  MallCollisions collisions;
  mall.view.collisions = &collisions;

  mall.Frame();
  ASSERT_EQ(1u, mall.Source()->GetCullResult()->groups->Count()) << "the index leaf became a group";
  EXPECT_FALSE(mall.Source()->GetCullResult()->all_groups_ready);
  ASSERT_TRUE(mall.Load());
  // The mall covers two base-map buildings of one tile.
  mall.building->ref_buildings = {{0x55, {901, 902}}};
  mall.building->floor_ref_buildings.clear();

  mall.Frame();
  const auto& result = *mall.Source()->GetCullResult();
  EXPECT_TRUE(result.all_groups_ready);
  ASSERT_EQ(1u, result.visible_buildings.size());
  EXPECT_EQ(bmd::kFixtureMallId, result.visible_buildings[0]->info.building_id);
  // Default floor 2: floors 1 and 2 stack.
  std::vector<int16_t> drawn;
  for (size_t i = 0; i < mall.Scene()->FloorGrids()->Count(); ++i)
    drawn.push_back(
        dynamic_cast<maco::SeniorIndoorFloorGrid*>(mall.Scene()->FloorGrids()->GetAt(i).Get())->floor_index);
  EXPECT_EQ(std::vector<int16_t>({1, 2}), drawn);

  // One of the floors is open; the host hears of the building at the next
  // frame's show step.
  ASSERT_NE(nullptr, mall.Manager()->ActiveGrid());
  mall.Frame();
  ASSERT_EQ(1u, mall.view.observer.activities.size());
  // Its areas, walls and shops are laid out.
  for (int32_t kind : {maco::kIndoorContentAreas, maco::kIndoorContentShops, maco::kIndoorContentSides}) {
    EXPECT_FALSE(mall.nodes[kind]->Draws().empty()) << kind;
  }
  const std::map<std::pair<uint64_t, uint64_t>, int> covered = {{{0x55, 901}, 1}, {{0x55, 902}, 1}};
  EXPECT_EQ(covered, collisions.uses);

  // Hidden: the buildings come back.
  bool shown = false;
  mall.Scene()->UpdateState(maco::kIndoorOpShowState, &shown);
  EXPECT_TRUE(collisions.uses.empty());
}

TEST(IndoorMallSceneTest, FloorSwitchPlaysAndSettlesOnTheNewFloor) {
  indoor_mall::MallScene mall;
  mall.Frame();
  ASSERT_TRUE(mall.Load());
  mall.Frame();
  mall.Frame();
  ASSERT_NE(nullptr, mall.Manager()->ActiveGrid());
  const int16_t opened = mall.Manager()->ActiveGrid()->floor_index;

  // The host opens the floor below.
  const int16_t target = opened == 2 ? 1 : 2;
  maco::IndoorBuilding request = indoor_test::Activation(bmd::kFixtureMallId, target);
  mall.Scene()->UpdateState(maco::kIndoorOpActivate, &request);
  const uint8_t direction = mall.Manager()->animation.direction;
  EXPECT_EQ(target < opened ? maco::kIndoorSwitchStartDown : maco::kIndoorSwitchStartUp, direction);

  int frames = 0;
  bool slid = false;
  while (frames < 60 && mall.Manager()->animation.direction != maco::kIndoorSwitchFinished) {
    mall.Frame();
    slid = slid || mall.Manager()->animation.offset != 0;
    ++frames;
  }
  EXPECT_EQ(maco::kIndoorSwitchFinished, mall.Manager()->animation.direction);
  EXPECT_TRUE(slid) << "the floors slid while the switch played";
  EXPECT_GT(frames, 2);
  EXPECT_FALSE(mall.view.frame_requests.empty());
  mall.Frame();
  EXPECT_EQ(target, mall.Manager()->CurrentFloor());
  ASSERT_NE(nullptr, mall.Manager()->ActiveGrid());
  EXPECT_EQ(std::set<int16_t>({target}), ActiveFloors(*mall.nodes[maco::kIndoorContentAreas]));
}

// The building interface's queries of the open mall: its shown floor data,
// the source's groups and cull result, the floor-grid callback, the active
// building's bound and outline.
TEST(IndoorMallSceneTest, BuildingInterfaceAnswersFromTheOpenFloor) {
  indoor_mall::MallScene mall;
  mall.Frame();
  ASSERT_TRUE(mall.Load());
  mall.Frame();
  mall.Frame();
  maco::SeniorIndoorFloorGrid* active = mall.Manager()->ActiveGrid();
  ASSERT_NE(nullptr, active);
  auto face =
      vitrel::QueryComponentAs<maco::IndoorBuildingInterface>(mall.Host(), maco::GetIndoorBuildingInterfaceKey());
  ASSERT_TRUE(face);

  // The open building first, then the shops of its open floor, each once;
  // its other floor (a candidate of the same building) adds nothing.
  std::vector<uint64_t> shown;
  face->CollectShownFloorData(&shown);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(mall.building->info.building_id_hash, shown[0]);
  EXPECT_NE(0u, shown[0]);
  std::set<uint64_t> expected_shops;
  auto* resource = dynamic_cast<maco::SeniorIndoorFloorResource*>(active->GetCurrentResource());
  ASSERT_NE(nullptr, resource);
  for (const auto& floor : resource->Floors()) {
    for (const auto& sub : floor->ShopBatches()) {
      for (const auto& record : static_cast<maco::IndoorShopBatchSubResource*>(sub.Get())->BatchIfMade()->Records())
        expected_shops.insert(record.shop_id);
    }
  }
  ASSERT_FALSE(expected_shops.empty());
  EXPECT_EQ(expected_shops, std::set<uint64_t>(shown.begin() + 1, shown.end()));
  EXPECT_EQ(shown.size(), std::set<uint64_t>(shown.begin(), shown.end()).size()) << "each value once";
  // The active building's bound and outline are the manager's.
  EXPECT_EQ(mall.Manager()->GetActiveIndoorBound(), face->GetActiveIndoorBound());
  EXPECT_NE(nullptr, face->GetActiveIndoorBound());
  const std::vector<int32_t>* outline = face->GetActiveBuildingOutline();
  ASSERT_NE(nullptr, outline);
  EXPECT_EQ(mall.Manager()->GetActiveBuildingOutline(), outline);
  EXPECT_FALSE(outline->empty());

  bool hidden = false;
  mall.Scene()->UpdateState(maco::kIndoorOpShowState, &hidden);
  std::vector<uint64_t> none;
  face->CollectShownFloorData(&none);
  EXPECT_TRUE(none.empty()) << "a hidden scene collects nothing";
  bool visible = true;
  mall.Scene()->UpdateState(maco::kIndoorOpShowState, &visible);

  // The source's groups and its cull result, as the source holds them.
  for (int32_t type : {maco::kIndoorDetailDataType, maco::kIndoorParkingPreloadType}) {
    int32_t value = -1;
    int32_t second = -1;
    face->GetTileGroupCount(type, &value, &second);
    maco::TileGroup* group = mall.Source()->TileGroupFor(type);
    EXPECT_EQ(group != nullptr ? static_cast<int32_t>(group->Count()) : 0, value) << type;
    EXPECT_EQ(0, second);
  }
  EXPECT_EQ(static_cast<int32_t>(mall.Source()->GetVisibleGrids()->Count()), face->GetVisibleGroupCount());
  EXPECT_EQ(mall.Source()->GetCullResult().Get(), face->GetCullResult().Get());

  // The callback decides whether the floor grids update, and sees them.
  std::vector<maco::TileGroup*> asked;
  face->SetFloorGridCallback([&asked](maco::TileGroup* grids) {
    asked.push_back(grids);
    return false;
  });
  mall.Scene()->UpdateFloorGrids();
  EXPECT_EQ(std::vector<maco::TileGroup*>({mall.Scene()->FloorGrids()}), asked);
  face->SetFloorGridCallback(nullptr);
}

}  // namespace
