/*
 * Runs ClickManager and its two highlighters against a real PickControler, with fakes only at the
 * edges: a render target that answers fixed pixels and view services that record what is sent to
 * them. A click or position becomes a pick request in OnFrame, PickPass plays the layout and
 * render threads on the test thread, and Execute runs the request's callback, which ends in a
 * recorded highlight call. A request must therefore be pending before PickPass has anything to do.
 * Tests that only care about the answer skip that path and call OnPicked with a hand-made
 * PickInfo.
 */
#include "map_base/pick/click_manager.h"

#include <memory>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "map_base/core/keys/grid_key.h"
#include "map_base/core/node/render_target_base.h"
#include "render/base/state_machine.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"

namespace maco {
namespace {

using vitrel::SmartPtr;

// A pick target whose read answers black pixels: the first id of the pass.
class ClickBlackTarget : public RenderTargetBase {
 public:
  bool Read(vitrel::RenderSystem*, vitrel::ReadPixelResult& result, int32_t x, int32_t y, int32_t width,
            int32_t height) override {
    // The requested rectangle is echoed back, so the decoder sees a read that covers just what it
    // asked for.
    result.x = x;
    result.y = y;
    result.width = width;
    result.height = height;
    result.stride = width * 4;
    result.pixels.assign(static_cast<size_t>(width) * height * 4, 0);
    // Only the alpha byte is set: bytes 0, 0, 0, 255 give 0xFF000000, which is kFirstPickId, so
    // every request point hits the first item registered in the pass. All bytes at 255 would be
    // kPickClearId, which no feature holds.
    for (size_t i = 3; i < result.pixels.size(); i += 4) result.pixels[i] = 255;
    result.ok = true;
    return true;
  }
};

// One record serves both highlight calls. by_tile tells which call made it, and the containers
// that belong to the other call stay empty.
struct ClickSent {
  bool on = false;
  EntityIdSet entities;
  TileKeySet tiles;
  TileGuidMap tile_guids;
  GuidSet guids;
  int32_t bits = -1;
  bool by_tile = false;
};

// Stands in for the click target as well as the position target. Calls are kept in order, so a
// test can check that a switch-off came before the switch-on.
class ClickRecordingTarget : public PositionHighlightTarget {
 public:
  void SetHighlight(bool on, const EntityIdSet& entity_ids, const TileKeySet& tile_keys, int32_t type_bits) override {
    ClickSent s;
    s.on = on;
    s.entities = entity_ids;
    s.tiles = tile_keys;
    s.bits = type_bits;
    sent.push_back(std::move(s));
  }
  void SetHighlightByTile(bool on, const TileGuidMap& tiles, const GuidSet& guids, int32_t type_bits) override {
    ClickSent s;
    s.on = on;
    s.tile_guids = tiles;
    s.guids = guids;
    s.bits = type_bits;
    s.by_tile = true;
    sent.push_back(std::move(s));
  }
  std::vector<ClickSent> sent;
};

class ClickTestServices : public HighlightViewServices {
 public:
  ClickHighlightTarget* FindClickTarget() override { return has_targets ? &click : nullptr; }
  PositionHighlightTarget* FindPositionTarget() override { return has_targets ? &position : nullptr; }
  bool IsFirstContentReady() override { return ready; }
  bool IsSecondContentReady() override { return true; }
  // A one-degree square, longitude 10 to 11 and latitude 20 to 21; the position test places its
  // points relative to these edges.
  bool GetVisibleRect(double* west, double* south, double* east, double* north) override {
    *west = 10.0;
    *south = 20.0;
    *east = 11.0;
    *north = 21.0;
    return true;
  }
  // One screen pixel per 0.01 degree from the rectangle's north-west corner.
  bool ProjectToScreen(double longitude, double latitude, float* x, float* y) override {
    *x = static_cast<float>((longitude - 10.0) * 100.0);
    *y = static_cast<float>((21.0 - latitude) * 100.0);
    return true;
  }
  // False makes both lookups return null, as in a view without highlight targets.
  bool has_targets = true;
  bool ready = true;
  ClickRecordingTarget click;
  ClickRecordingTarget position;
};

// Leaves style_id at -1 and the style null, so a pass that picks the item records no light-shadow
// style for it.
PickItem ClickItem(int32_t kind, int64_t guid, int64_t entity, std::vector<uint64_t> set_a,
                   std::vector<uint64_t> set_b) {
  PickItem item;
  item.kind = kind;
  item.guid = guid;
  item.entity_id = entity;
  item.tile_keys_a.insert(set_a.begin(), set_a.end());
  item.tile_keys_b.insert(set_b.begin(), set_b.end());
  return item;
}

PickInfo ClickAnswer(std::vector<PickItem> items) {
  PickInfo info;
  info.items = std::move(items);
  return info;
}

// The framework and the services are declared before the picker and the manager, which get raw
// pointers to them; members are destroyed in reverse order, so both outlive their users.
class ClickManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(fw_.Init());
    fw_.GetStateMachine()->SetupEntries();
    // The clock stands still at 0, so no idle time passes and the idle release of the pick target
    // stays out of these tests.
    picker_ = vitrel::MakeSmart<PickControler>(&fw_, [] { return int64_t{0}; });
    // The manager is handed only the framework and the services, so this table entry is its way to
    // the picker.
    ASSERT_TRUE(vitrel::ServiceTable(&fw_).Add(kPickControlerService, picker_.Get()));
    manager_ = vitrel::MakeSmart<ClickManager>(&fw_, &services_);
    ASSERT_TRUE(manager_->Init());
    click_ = manager_->GetClickHighlighter();
    ASSERT_NE(click_, nullptr);
    click_->SetHostCallback([this](const ClickState& state) { host_states_.push_back(state); });
  }

  // Runs the pick passes of the pending requests: `item` is the only
  // feature of each pass and covers the whole target; then the logic frame
  // answers.
  void PickPass(const PickItem* item) {
    vitrel::LayoutParameter lp;
    auto target = vitrel::MakeSmart<ClickBlackTarget>();
    for (int32_t mode : {kPickModeNormal, kPickModeNoHeight}) {
      // A mode without requests gets no pass, which lets passes_ show which mode a request was
      // filed under.
      if (!picker_->HasPendingPick(mode)) continue;
      ++passes_[mode];
      vitrel::RefQueue<vitrel::Renderer> queue;
      // Both queue slots point to one queue, so the read-back is found whichever slot the pass
      // adds it to.
      lp.SetQueues(&queue, &queue);
      picker_->LayoutBeginNode(mode, &lp);
      // Registers the item in the open pass, so it has to come between begin and end. As the first
      // call it gets the first id, the one the black pixels decode to.
      if (item != nullptr) picker_->GetPickColor(*item);
      picker_->LayoutEndNode(mode, &lp);
      // The queue dies with this loop turn while the layout parameter lives on, so the pointers
      // are taken back.
      lp.SetQueues(nullptr, nullptr);
      for (size_t i = 0; i < queue.Size(); ++i) {
        // The pass may queue other commands too, such as its viewport; only the read-back is run
        // here.
        if (auto* read = dynamic_cast<PickReadNode*>(queue.GetAt(i))) {
          read->SetTarget(target.Get());
          read->Render(nullptr);
        }
      }
    }
    // The finished passes wait in the event queue until now; the request callbacks run inside this
    // call.
    picker_->Execute(0);
  }

  vitrel::Framework fw_;
  ClickTestServices services_;
  SmartPtr<PickControler> picker_;
  SmartPtr<ClickManager> manager_;
  ClickHighlighter* click_ = nullptr;
  std::vector<ClickState> host_states_;
  // Indexed by pick mode.
  int passes_[2] = {0, 0};
};

TEST_F(ClickManagerTest, HighlightTileKeysAreLevel15DataType19OfTheSameTile) {
  // The three keys cover the same ground at different levels: 107900 >> 2 is 26975 and 49665 >> 2
  // is 12416, while 26975 >> 3 is 3371 and 12416 >> 3 is 1552. Their data types and the style
  // level 3 of the second key must not survive the conversion.
  const GridKey keys[] = {MakeGridKeyEx(15, 26975, 12416, 19, 0), MakeGridKeyEx(17, 107900, 49665, 2, 3),
                          MakeGridKeyEx(12, 3371, 1552, 1, 0)};
  for (GridKey key : keys) {
    const uint64_t tile_key = HighlightTileKey(HighlightTileId(key));
    EXPECT_EQ(GridKeyLevel(tile_key), 15);
    EXPECT_EQ(GridKeyDataType(tile_key), 19u);
    EXPECT_EQ(GridKeyStyleLevel(tile_key), 0);
    EXPECT_EQ(tile_key & kHighlightTileKeyKeepMask & ~0x03E0000000000000ull,
              static_cast<uint64_t>(MortonIdToGridKey(HighlightTileId(key))) & 0x0000FFFFFFFFFFFFull);
  }
  // A level-15 building tile comes back as itself.
  EXPECT_EQ(HighlightTileKey(HighlightTileId(keys[0])), static_cast<uint64_t>(keys[0]));
}

TEST_F(ClickManagerTest, ClickOnABuildingIsPickedOnceAndHighlightedWithItsSetBTiles) {
  const GridKey tile_b1 = MakeGridKeyEx(15, 26975, 12416, 19, 0);
  const GridKey tile_b2 = MakeGridKeyEx(15, 26976, 12416, 19, 0);
  // Goes into set A only. A building is highlighted with set B, so this key must not show up in
  // what is sent.
  const GridKey tile_a = MakeGridKeyEx(15, 100, 100, 19, 0);
  PickItem building = ClickItem(kPickKindBuilding, 7, 70, {tile_a}, {tile_b1, tile_b2});
  // The host must receive the text given to SetClick, not this one.
  building.info = "ignored";

  // Nothing until a click is set and the highlighter enabled.
  manager_->OnFrame();
  EXPECT_FALSE(picker_->HasPendingPick(kPickModeNormal));
  click_->SetEnabled(true);
  click_->SetClick(12, 34, "tower");
  fw_.CommitFrame(0);  // the manager's per-frame hook
  EXPECT_TRUE(picker_->HasPendingPick(kPickModeNormal));
  EXPECT_FALSE(click_->IsPending());
  manager_->OnFrame();  // served once
  PickPass(&building);
  EXPECT_EQ(passes_[kPickModeNormal], 1);
  EXPECT_EQ(passes_[kPickModeNoHeight], 0);

  // One pass takes all pending requests of its mode, so the pass count alone would not reveal a
  // click filed twice. A second request would bring a second answer and a second entry here.
  ASSERT_EQ(services_.click.sent.size(), 1u);
  const ClickSent& sent = services_.click.sent[0];
  EXPECT_TRUE(sent.on);
  EXPECT_EQ(sent.bits, kHighlightBuilding);
  EXPECT_EQ(sent.entities, (EntityIdSet{70}));
  EXPECT_EQ(sent.tiles, (TileKeySet{tile_b1, tile_b2}));
  ASSERT_EQ(host_states_.size(), 1u);
  EXPECT_EQ(host_states_[0].x, 12);
  EXPECT_EQ(host_states_[0].y, 34);
  EXPECT_EQ(host_states_[0].info, "tower");
  EXPECT_EQ(host_states_[0].current.type, kHighlightBuilding);
  EXPECT_EQ(host_states_[0].current.guid, 7);
  EXPECT_EQ(host_states_[0].current.entity_id, 70);
  ASSERT_EQ(click_->GetHighlights().size(), 1u);
}

TEST_F(ClickManagerTest, EveryClickAnswerReplacesTheHighlight) {
  const GridKey t1 = MakeGridKeyEx(15, 1, 1, 19, 0);
  const GridKey t2 = MakeGridKeyEx(15, 2, 2, 19, 0);
  struct Step {
    std::vector<PickItem> items;
    int32_t bits;
    EntityIdSet entities;
    TileKeySet tiles;
    size_t highlights;
  };
  // The steps share one manager, so anything left over from an earlier answer would show up in the
  // next one.
  const std::vector<Step> steps = {
      {{ClickItem(kPickKindBuilding, 1, 10, {}, {t1})}, kHighlightBuilding, {10}, {t1}, 1},
      // A model takes its set A; the first click's tile is gone.
      {{ClickItem(kPickKindModel, 2, 20, {t2}, {t1})}, kHighlightModel, {20}, {t2}, 1},
      // Nothing picked, or an item without entity id: an empty highlight.
      {{}, 0, {}, {}, 0},
      {{ClickItem(kPickKindBuilding, 3, 0, {}, {t1})}, 0, {}, {}, 0},
  };
  for (size_t i = 0; i < steps.size(); ++i) {
    manager_->OnPicked(ClickAnswer(steps[i].items), nullptr);
    // Exactly one call per answer: the new sets replace the old ones without a switch-off in
    // between.
    ASSERT_EQ(services_.click.sent.size(), i + 1);
    const ClickSent& sent = services_.click.sent.back();
    // Even an empty answer is sent as "on"; it is the empty sets that remove the previous
    // highlight.
    EXPECT_TRUE(sent.on) << i;
    EXPECT_EQ(sent.bits, steps[i].bits) << i;
    EXPECT_EQ(sent.entities, steps[i].entities) << i;
    EXPECT_EQ(sent.tiles, steps[i].tiles) << i;
    EXPECT_EQ(click_->GetHighlights().size(), steps[i].highlights) << i;
  }
  // The host hears of every answer, also the empty ones.
  EXPECT_EQ(host_states_.size(), steps.size());

  // Without target A nothing is sent; the host is still told.
  services_.has_targets = false;
  manager_->OnPicked(ClickAnswer({ClickItem(kPickKindBuilding, 4, 40, {}, {t1})}), nullptr);
  EXPECT_EQ(services_.click.sent.size(), steps.size());
  EXPECT_EQ(host_states_.size(), steps.size() + 1);
}

TEST_F(ClickManagerTest, IndexModelSwitchResendsTheHighlightWithAllTypes) {
  const GridKey t1 = MakeGridKeyEx(15, 1, 1, 19, 0);
  manager_->OnPicked(ClickAnswer({ClickItem(kPickKindBuilding, 1, 10, {}, {t1})}), nullptr);
  services_.click.sent.clear();
  fw_.GetStateMachine()->SetBool(kBoolStateHighlightIndexModel, true);
  // Both calls are there right after SetBool, without a frame in between: first off, then the kept
  // highlight again.
  ASSERT_EQ(services_.click.sent.size(), 2u);
  EXPECT_FALSE(services_.click.sent[0].on);
  EXPECT_TRUE(services_.click.sent[0].entities.empty());
  EXPECT_TRUE(services_.click.sent[1].on);
  // The only highlighted item is a building, yet with the index-model state on the resend carries
  // all type bits.
  EXPECT_EQ(services_.click.sent[1].bits, kHighlightAll);
  EXPECT_EQ(services_.click.sent[1].entities, (EntityIdSet{10}));
  EXPECT_EQ(services_.click.sent[1].tiles, (TileKeySet{t1}));

  // With nothing highlighted only the switch-off is sent.
  manager_->OnPicked(ClickAnswer({}), nullptr);
  // Drops the record of the empty answer, so the count below covers the state change alone.
  services_.click.sent.clear();
  fw_.GetStateMachine()->SetBool(kBoolStateHighlightIndexModel, false);
  ASSERT_EQ(services_.click.sent.size(), 1u);
  EXPECT_FALSE(services_.click.sent[0].on);
}

TEST_F(ClickManagerTest, PositionsAreHighlightedOnceVisible) {
  PositionHighlighter* positions = manager_->EnsurePositionHighlighter();
  positions->SetEnabled(true);
  // Inside, inside by the tolerance, outside.
  positions->AddPositions({{10.5, 20.5}, {11.0 + 0.5e-7, 20.5}, {12.0, 20.5}});
  services_.ready = false;
  manager_->OnFrame();
  EXPECT_FALSE(picker_->HasPendingPick(kPickModeNoHeight));
  services_.ready = true;
  manager_->OnFrame();
  EXPECT_TRUE(picker_->HasPendingPick(kPickModeNoHeight));
  EXPECT_FALSE(picker_->HasPendingPick(kPickModeNormal));
  // The two visible positions left the list when their request was filed; the third keeps waiting
  // for a frame in which it is visible.
  ASSERT_EQ(positions->GetPending().size(), 1u);
  EXPECT_DOUBLE_EQ(positions->GetPending()[0].first, 12.0);

  const GridKey t1 = MakeGridKeyEx(15, 1, 1, 19, 0);
  const PickItem building = ClickItem(kPickKindBuilding, 5, 50, {}, {t1});
  PickPass(&building);
  // Both points, at pixels (50, 50) and about (100, 50), hit the same building, and the answer
  // arrives as one call with entity 50 in it once.
  ASSERT_EQ(services_.position.sent.size(), 1u);
  EXPECT_FALSE(services_.position.sent[0].by_tile);
  EXPECT_EQ(services_.position.sent[0].entities, (EntityIdSet{50}));
  EXPECT_EQ(services_.position.sent[0].tiles, (TileKeySet{t1}));
  EXPECT_EQ(services_.position.sent[0].bits, kHighlightBuilding);
}

TEST_F(ClickManagerTest, PositionAnswersByTileSplitBuildingsAndModels) {
  fw_.GetStateMachine()->SetBool(kBoolStateHighlightByTile, true);
  PositionHighlighter* positions = manager_->EnsurePositionHighlighter();
  const GridKey t1 = MakeGridKeyEx(15, 1, 1, 19, 0);
  const GridKey t2 = MakeGridKeyEx(15, 2, 2, 19, 0);
  // In by-tile mode a building is sent by its guid alone; neither t1 nor t2 appears in the call.
  positions->OnPicked(ClickAnswer({ClickItem(kPickKindBuilding, 5, 50, {t2}, {t1})}));
  ASSERT_EQ(services_.position.sent.size(), 1u);
  EXPECT_TRUE(services_.position.sent[0].by_tile);
  EXPECT_EQ(services_.position.sent[0].guids, (GuidSet{5}));
  EXPECT_TRUE(services_.position.sent[0].tile_guids.empty());
  EXPECT_EQ(services_.position.sent[0].bits, kHighlightBuilding);

  // The list grows across answers: the model joins the tile map only.
  positions->OnPicked(ClickAnswer({ClickItem(kPickKindModel, 6, 60, {t2}, {t1})}));
  ASSERT_EQ(services_.position.sent.size(), 2u);
  EXPECT_EQ(services_.position.sent[1].guids, (GuidSet{5}));
  // The model's guid 6 is filed under t2, its set A tile; t1 from set B is not used.
  EXPECT_EQ(services_.position.sent[1].tile_guids, (TileGuidMap{{t2, GuidSet{6}}}));
  // The bits describe the whole list, building and model, not just the newest answer.
  EXPECT_EQ(services_.position.sent[1].bits, kHighlightAll);
  EXPECT_EQ(positions->GetHighlights().size(), 2u);
}

}  // namespace
}  // namespace maco
