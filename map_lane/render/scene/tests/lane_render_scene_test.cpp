// The lane render scene headless: created by its class name, initialised on
// a framework, answering the scene operations on its grid cache, following
// the cloud style state; its controller's show decisions and network
// states, and the performance controller's defaults.
#include "map_lane/render/scene/lane_render_scene.h"

#include <gtest/gtest.h>
#include <stdarg.h>
#include <stdio.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_base/common/common_constants.h"
#include "map_base/core/grid/common_grid.h"
#include "map_base/core/grid/grid_resource.h"
#include "map_base/core/grid/grid_table.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/keys/frame_context.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/framework_resources.h"
#include "map_base/core/style/style_kinds.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_lane/render/draw/lane_layout_node.h"
#include "map_lane/render/grid/lane_framework_service.h"
#include "map_lane/render/scene/lane_builtin_styles.h"
#include "map_lane/render/scene/lane_scene_constants.h"
#include "map_lane/service/lane_event_bus.h"
#include "map_lane/service/lane_service_adapter.h"
#include "map_lane/service/tests/lane_log_capture.h"
#include "qtk/grid_key.h"
#include "qtk/host_hooks.h"
#include "render/base/class_registry.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/visitor.h"
#include "render/framework/resource_state.h"
#include "render/resources/texture_resource.h"
#include "render/system/tests/render_geometry_fakes.h"

namespace lane {
namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

// A source with one grid table for every data type.
class TestLaneSource : public maco::TileSource {
 public:
  bool Initialize(vitrel::Scene* scene) override {
    SetScene(scene);
    SetGridTable(MakeGridTable());
    return true;
  }
};

// A grid that makes plain map-core resources.
class TestLaneGrid : public CZvCommonGrid {
 public:
  explicit TestLaneGrid(maco::TileSource* source) : CZvCommonGrid(source) {}

 protected:
  SmartPtr<CZvCommonGridResource> CreateGridResource() override { return MakeSmart<CZvCommonGridResource>(); }
};

// A grid that keeps the change flag of every style update it is given.
class StyleRecordingGrid : public TestLaneGrid {
 public:
  explicit StyleRecordingGrid(maco::TileSource* source) : TestLaneGrid(source) {}
  bool UpdateStyleData(maco::MapStyleParameter& style) override {
    changes.push_back(style.style_changed);
    return TestLaneGrid::UpdateStyleData(style);
  }
  std::vector<bool> changes;
};

// Keeps the events of one id.
class EventRecorder : public LaneEventListener {
 public:
  explicit EventRecorder(int32_t id) : id_(id) { LaneEventBus::instance().subscribe(id_, this); }
  ~EventRecorder() override { LaneEventBus::instance().unsubscribe(id_, this); }
  void onLaneEvent(int32_t, const void* argument) override { values.push_back(*static_cast<const bool*>(argument)); }
  std::vector<bool> values;

 private:
  int32_t id_;
};

using lane_test::LogCapture;

uint64_t LaneKey(uint64_t dataType, uint64_t styleLevel, uint64_t x) {
  return (dataType << qtk::kGridKeyDataTypeShift) | (styleLevel << qtk::kGridKeyStyleLevelShift) | x;
}

// A lane render record table of one key: levels `from` to `to` filled in
// `fill` (and stroked in `stroke` unless 0), the texture named `texture`
// unless null.
LaneStyleRecordTableRef LaneFillRecord(uint32_t mainKey, uint32_t subKey, int16_t from, int16_t to, uint32_t fill,
                                       const char* texture = nullptr, uint32_t stroke = 0) {
  SmartPtr<maco::CMapLaneRenderStyle> style = MakeSmart<maco::CMapLaneRenderStyle>();
  style->SetLevels(from, to);
  style->fillColor = fill;
  if (stroke != 0) style->strokeColor = stroke;
  if (texture != nullptr) style->texture.name = texture;
  SmartPtr<maco::StyleFileRecord> table = MakeSmart<maco::StyleFileRecord>();
  table->MergeRecordForMode(style.Get(), 0, 0);
  LaneStyleRecordTableRef ref;
  ref.type = maco::kStyleKindLaneRender;
  ref.mainKey = static_cast<int32_t>(mainKey);
  ref.subKey = static_cast<int32_t>(subKey);
  ref.table = SmartPtr<maco::StyleRecordTable>(table.Get());
  return ref;
}

// The same, levels `from`-20, filled and stroked in `argb`.
LaneStyleRecordTableRef LaneRecord(uint32_t mainKey, uint32_t subKey, int16_t from, uint32_t argb,
                                   const char* texture = nullptr) {
  return LaneFillRecord(mainKey, subKey, from, 20, argb, texture, argb);
}

class LaneRenderSceneTest : public ::testing::Test {
 protected:
  void SetUp() override {
    framework_ = std::make_unique<vitrel::Framework>();
    framework_->Init();
    framework_->GetStateMachine()->SetupEntries();
    RegisterLaneRenderClasses();
    SmartPtr<vitrel::RefCounted> made = vitrel::ClassRegistry::Get()->Create(kLaneSceneClassName);
    scene_ = SmartPtr<CZvLaneRenderScene>(dynamic_cast<CZvLaneRenderScene*>(made.Get()));
    ASSERT_NE(scene_, nullptr);
    source_ = MakeSmart<TestLaneSource>();
    scene_->SetSource(source_.Get());
    source_->Initialize(scene_.Get());
  }
  void TearDown() override {
    scene_ = nullptr;
    source_ = nullptr;
    framework_.reset();
  }
  vitrel::StateMachine* states() { return framework_->GetStateMachine(); }

  // A grid of `key` in the lane grid cache whose resource is in `state`
  // (none for -1).
  SmartPtr<TestLaneGrid> AddGrid(uint64_t key, int32_t state) {
    auto grid = MakeSmart<TestLaneGrid>(source_.Get());
    grid->SetGuid(key);
    if (state >= 0) {
      grid->Touch();
      grid->GetCurrentResource()->SetState(state);
    }
    scene_->GridCache(kLaneDataTypeMain)->Add(grid.Get());
    return grid;
  }
  size_t CacheCount() { return scene_->GridCache(kLaneDataTypeMain)->Count(); }

  std::unique_ptr<vitrel::Framework> framework_;
  SmartPtr<CZvLaneRenderScene> scene_;
  SmartPtr<TestLaneSource> source_;
};

TEST_F(LaneRenderSceneTest, InitializesOnceWithItsStateAndNeedsAFramework) {
  EXPECT_EQ(scene_->GetId(), kLaneSceneIdMain);
  EXPECT_TRUE(scene_->IsRetain());
  EXPECT_TRUE(scene_->IsLowWalls());
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  CZvLaneRenderSceneState* state = scene_->GetSceneState();
  CZvLaneRenderControler* controler = scene_->GetControler();
  ASSERT_NE(state, nullptr);
  ASSERT_NE(controler, nullptr);
  EXPECT_FALSE(state->m_bShow);
  EXPECT_NE(states()->GetInt(vitrel::kIntStateContentMask) & kContentMaskLane, 0);

  // A second Initialize creates nothing.
  EXPECT_TRUE(scene_->Initialize(framework_.get()));
  EXPECT_EQ(scene_->GetSceneState(), state);
  EXPECT_EQ(scene_->GetControler(), controler);

  // A framework without a scene manager (never initialised) refuses it.
  LogCapture capture;
  vitrel::Framework bare;
  auto other = MakeSmart<CZvLaneRenderScene>();
  EXPECT_FALSE(other->Initialize(&bare));
  EXPECT_EQ(other->GetControler(), nullptr);
  EXPECT_EQ(capture.logger.count("LaneRenderScene: laneRenderScene create: show:false"), 1u);
}

// Operation 8 drops the grid of the key's tile only while its tile is under
// way or empty (resource state 2 to 8, or above 9).
TEST_F(LaneRenderSceneTest, DataUpdateDropsOnlyGridsUnderWayOfTheSameTile) {
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  struct Case {
    int32_t state;
    bool dropped;
  };
  const Case cases[] = {{0, false}, {1, false}, {2, true},  {4, true},  {7, true},
                        {8, true},  {9, false}, {10, true}, {-1, false}};
  for (const Case& c : cases) {
    const uint64_t key = LaneKey(kLaneDataTypeMain, 16, 77);
    AddGrid(key, c.state);
    AddGrid(LaneKey(kLaneDataTypeMain, 16, 78), vitrel::kTileRequested);  // another tile stays
    uint64_t withStyleBits = key;
    scene_->UpdateState(kLaneOpDataUpdate, &withStyleBits);
    EXPECT_EQ(CacheCount(), 2u) << "a key with style-level bits removes nothing (state " << c.state << ")";
    uint64_t plain = LaneKey(kLaneDataTypeMain, 0, 77);
    scene_->UpdateState(kLaneOpDataUpdate, &plain);
    EXPECT_EQ(CacheCount(), c.dropped ? 1u : 2u) << "state " << c.state;
    scene_->GridCache(kLaneDataTypeMain)->Clear();
  }
}

TEST_F(LaneRenderSceneTest, CacheOperationsClearByStatusAllOrKeepTheVisibleList) {
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  for (int32_t state : {-1, 2, 3, 4, 7}) AddGrid(LaneKey(kLaneDataTypeMain, 16, 100 + state), state);
  int32_t status = 3;
  scene_->UpdateState(kLaneOpClearGpuCacheByStatus, &status);
  EXPECT_EQ(CacheCount(), 3u) << "states 4 and 7 go; no resource, 2 and 3 stay";

  SmartPtr<TestLaneGrid> visible = AddGrid(LaneKey(kLaneDataTypeMain, 16, 200), 7);
  source_->GetVisibleGrids()->Append(visible.Get());
  LogCapture capture;
  scene_->UpdateState(kLaneOpResetVisibleGrid, nullptr);
  EXPECT_EQ(source_->GetVisibleGrids()->Count(), 1u);
  EXPECT_EQ(capture.logger.count("SOP_OPERATE_RESET_VISIBLE_GRID guid 15, isRetain 1"), 1u);

  int32_t factor = 40;
  scene_->UpdateState(kLaneOpSetCacheCountFactor, &factor);
  EXPECT_EQ(scene_->GridCache(kLaneDataTypeMain)->GetCapacity(), 40u);

  scene_->UpdateState(kLaneOpResetAll, nullptr);
  EXPECT_EQ(source_->GetVisibleGrids()->Count(), 0u);
  EXPECT_EQ(CacheCount(), 0u);
  AddGrid(LaneKey(kLaneDataTypeMain, 16, 300), 7);
  scene_->UpdateState(kLaneOpClearGpuCache, nullptr);
  EXPECT_EQ(CacheCount(), 0u);
}

TEST_F(LaneRenderSceneTest, ShowStateMemoryWarningAndNetworkOperations) {
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  scene_->GetControler()->m_bShowLaneRenderLast = true;
  bool show = true;
  scene_->UpdateState(kLaneOpShowState, &show);
  EXPECT_TRUE(scene_->GetSceneState()->m_bShow);
  EXPECT_TRUE(scene_->GetControler()->m_bShowLaneRenderLast);
  show = false;
  scene_->UpdateState(kLaneOpShowState, &show);
  EXPECT_FALSE(scene_->GetSceneState()->m_bShow);
  EXPECT_FALSE(scene_->GetControler()->m_bShowLaneRenderLast);

  EXPECT_FALSE(scene_->IsMemoryWarning());
  scene_->UpdateState(kLaneOpMemoryWarning, nullptr);
  EXPECT_TRUE(scene_->IsMemoryWarning());

  EXPECT_FALSE(scene_->IsStateSignSet(kLaneSignAllowed));
  bool usable = true;
  scene_->UpdateState(kLaneOpNetworkState, &usable);
  EXPECT_TRUE(scene_->IsStateSignSet(kLaneSignAllowed));
  EXPECT_EQ(states()->GetInt(vitrel::kIntStateLaneRenderState), kLaneRenderNetworkUsable);
  scene_->UpdateState(12345, nullptr);  // unknown: ignored
}

// Boolean state 215 turning true while the main scene lives sends one
// event 6; the low-level scene sends none.
TEST_F(LaneRenderSceneTest, CloudStyleReadinessIsPublishedOnceByTheMainScene) {
  EventRecorder events(kLaneEventCloudStyleReady);
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  auto low = MakeSmart<CZvLaneRenderScene>();
  low->SetId(kLaneSceneIdLowLevel);
  ASSERT_TRUE(low->Initialize(framework_.get()));
  EXPECT_TRUE(events.values.empty());

  states()->SetBool(vitrel::kBoolStateCloudStyleReady, true);
  states()->SetBool(vitrel::kBoolStateCloudStyleReady, true);
  EXPECT_EQ(events.values, std::vector<bool>{true});
  EXPECT_TRUE(scene_->IsCloudStyleReady());
  EXPECT_TRUE(low->IsCloudStyleReady());
  states()->SetBool(vitrel::kBoolStateCloudStyleReady, false);
  EXPECT_EQ(events.values, (std::vector<bool>{true, false}));

  // A scene gone stops observing.
  scene_ = nullptr;
  low = nullptr;
  states()->SetBool(vitrel::kBoolStateCloudStyleReady, true);
  EXPECT_EQ(events.values.size(), 2u);
}

TEST_F(LaneRenderSceneTest, TheLowLevelSceneRequestsNoStyle) {
  EventRecorder styles(kLaneEventStyleAvailable);
  auto low = MakeSmart<CZvLaneRenderScene>();
  low->SetId(kLaneSceneIdLowLevel);
  ASSERT_TRUE(low->Initialize(framework_.get()));
  EXPECT_TRUE(low->requireStyle());
  EXPECT_TRUE(styles.values.empty());
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  scene_->UpdateState(kLaneOpStyleChanged, nullptr);
  EXPECT_EQ(styles.values.size(), 1u) << "the main scene announces its style";
}

// The main scene announces the view's lane style flag (its map-core user
// parameters') once per style change: off without user parameters.
TEST_F(LaneRenderSceneTest, TheLaneStyleFlagIsAnnouncedOncePerStyleChange) {
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  EventRecorder styles(kLaneEventStyleAvailable);
  scene_->UpdateState(kLaneOpStyleChanged, nullptr);
  EXPECT_EQ(styles.values, std::vector<bool>{false}) << "no user parameters";
  CoreUserParameter user;
  framework_->GetUserSlots()[maco::kCoreUserParameterUserSlot] = &user;
  for (bool flag : {true, true, false}) {
    styles.values.clear();
    user.GetViewTables().SetLaneStyleFlag(flag);
    scene_->UpdateState(kLaneOpStyleChanged, nullptr);
    EXPECT_EQ(styles.values, std::vector<bool>{flag});
  }
  framework_->GetUserSlots()[maco::kCoreUserParameterUserSlot] = nullptr;
}

// The lane style request of the main scene, once lanes are allowed: the
// view's style answers through its lane style consumer (true when it holds
// lane records); before any answer there is no style service to ask. The
// request goes out once per style, however often it is asked.
TEST_F(LaneRenderSceneTest, TheLaneStyleRequestIsAnsweredByTheViewsStyleOncePerStyle) {
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  EXPECT_TRUE(scene_->requireStyle()) << "lanes not allowed yet: nothing to ask";
  bool usable = true;
  scene_->UpdateState(kLaneOpNetworkState, &usable);
  ASSERT_TRUE(scene_->IsStateSignSet(kLaneSignAllowed));
  EXPECT_FALSE(scene_->requireStyle()) << "no style has answered";
  EXPECT_EQ(scene_->GetStyleRequestCount(), 0u);

  SmartPtr<maco::StyleRecordTable> lane = LaneRecord(71012, 1, 17, 0xFF203040u).table;
  lane->SetType(maco::kStyleKindLaneRender);
  lane->SetId((uint64_t{71012} << 32) | 1u);
  const std::vector<SmartPtr<maco::StyleRecord>> withLanes{SmartPtr<maco::StyleRecord>(lane.Get())};
  struct Case {
    const char* what;
    std::vector<SmartPtr<maco::StyleRecord>> records;
    bool answer;
  };
  const Case cases[] = {{"a style without lane records", {}, false}, {"a style with lane records", withLanes, true}};
  uint32_t requests = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(ApplyLaneStyleRecords(scene_.Get(), c.records));
    for (int frame = 0; frame < 3; ++frame) EXPECT_EQ(scene_->requireStyle(), c.answer);
    EXPECT_EQ(scene_->GetStyleRequestCount(), ++requests) << "one request per style";
  }
  auto low = MakeSmart<CZvLaneRenderScene>();
  low->SetId(kLaneSceneIdLowLevel);
  ASSERT_TRUE(low->Initialize(framework_.get()));
  EXPECT_TRUE(low->requireStyle());
  EXPECT_EQ(low->GetStyleRequestCount(), 0u);
}

// A frame's culling steps: the controller decides, the visible list is
// emptied for the source to fill again, and the source learns the scene id
// it looks its scene up by.
TEST_F(LaneRenderSceneTest, CullingStepsDecideAndHandTheSourceItsScene) {
  auto low = MakeSmart<CZvLaneRenderScene>();
  low->SetId(kLaneSceneIdLowLevel);
  auto lowSource = MakeSmart<TestLaneSource>();
  low->SetSource(lowSource.Get());
  lowSource->Initialize(low.Get());
  ASSERT_TRUE(low->Initialize(framework_.get()));
  low->GetControler()->SetZoomReader([] { return 18.0f; });
  low->GetControler()->UpdateNetWorkState(true);
  states()->SetBool(vitrel::kBoolStateCloudStyleReady, true);

  SmartPtr<TestLaneGrid> grid = MakeSmart<TestLaneGrid>(lowSource.Get());
  lowSource->GetVisibleGrids()->Append(grid.Get());
  vitrel::VisitorParameter param;
  low->OnPrepareCulling(&param);
  EXPECT_TRUE(low->IsShowNow());
  EXPECT_EQ(states()->GetInt(vitrel::kIntStateLaneGridShow), kLaneGridShowShown);
  EXPECT_EQ(lowSource->GetVisibleGrids()->Count(), 0u);
  low->OnCulling(&param);
  EXPECT_EQ(lowSource->GetId(), kLaneSceneIdLowLevel);
  low->OnStage1(&param);

  // The low-level scene follows the framework's network state.
  states()->SetInt(vitrel::kIntStateNetworkType, kNetworkTypeNone);
  low->GetControler()->SetOfflineDataProbe([] { return true; });
  low->OnPrepareCulling(&param);
  EXPECT_FALSE(low->IsShowNow());
  EXPECT_EQ(states()->GetInt(vitrel::kIntStateLaneRenderState), kLaneRenderDisabledByOfflineData);
  EXPECT_EQ(states()->GetInt(vitrel::kIntStateLaneGridShow), kLaneGridShowOverridden);
  EXPECT_EQ(low->GetSceneState()->GetSign(kLaneSignGridShow), kLaneGridForcedHidden);
}

TEST_F(LaneRenderSceneTest, StartAndShutBracketTheOwnersAttachment) {
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  scene_->SetOwnerId(9051);
  EXPECT_FALSE(LaneAttachedScenes::contains(9051));
  scene_->OnStart();
  scene_->OnStart();
  EXPECT_TRUE(LaneAttachedScenes::contains(9051));
  scene_->OnShut();
  EXPECT_FALSE(LaneAttachedScenes::contains(9051));
}

// The controller's show decision by zoom and cloud style readiness.
TEST_F(LaneRenderSceneTest, ControllerLevelsFollowZoomAndCloudStyle) {
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  CZvLaneRenderControler* controler = scene_->GetControler();
  struct Case {
    float zoom;
    bool cloud;
    int32_t level;
    bool shown;
  };
  const Case cases[] = {
      {16.9f, true, kLaneGridReduced, false},  {17.0f, true, kLaneGridFull, true},
      {17.0f, false, kLaneGridReduced, false}, {15.99f, true, kLaneGridHidden, false},
      {19.5f, true, kLaneGridFull, true},
  };
  bool usable = true;
  scene_->UpdateState(kLaneOpNetworkState, &usable);
  for (const Case& c : cases) {
    controler->SetZoomReader([&c] { return c.zoom; });
    states()->SetBool(vitrel::kBoolStateCloudStyleReady, c.cloud);
    EXPECT_EQ(controler->CheckFunc(), c.shown) << "zoom " << c.zoom << " cloud " << c.cloud;
    EXPECT_EQ(scene_->GetSceneState()->GetSign(kLaneSignGridShow), c.level) << "zoom " << c.zoom;
  }
}

// A view's lane data service as object 3, answering as told.
class FixedLaneDataQuery : public CZvLaneDataQuery {
 public:
  bool QueryValue(uint64_t key, float zoom, LaneQueryValue* out) override {
    asked = key;
    askedZoom = zoom;
    if (!answers) return false;
    *out = value;
    return true;
  }
  bool answers = true;
  LaneQueryValue value;
  uint64_t asked = 0;
  float askedZoom = 0.0f;
};

// The low-level scene gives way where object 3 says full lane-level tiles
// draw (a value of kind 5 above 0); any other answer, or none, leaves it
// shown.
TEST_F(LaneRenderSceneTest, TheLowLevelSceneGivesWayWhereObjectThreeSaysFullLanesDraw) {
  auto low = MakeSmart<CZvLaneRenderScene>();
  low->SetId(kLaneSceneIdLowLevel);
  ASSERT_TRUE(low->Initialize(framework_.get()));
  CZvLaneRenderControler* controler = low->GetControler();
  controler->UpdateNetWorkState(true);
  ASSERT_TRUE(low->GetSceneState()->IsSign(kLaneSignAllowed));
  controler->SetZoomReader([] { return 17.5f; });
  states()->SetBool(vitrel::kBoolStateCloudStyleReady, true);
  EXPECT_TRUE(controler->CheckFunc()) << "no object 3";

  auto query = MakeSmart<FixedLaneDataQuery>();
  ASSERT_TRUE(framework_->GetObjectRegistry()->Add(kLaneObjectDataService, query.Get()));
  struct Case {
    const char* what;
    bool answers;
    uint32_t kind;
    int32_t value;
    bool shown;
  };
  const Case cases[] = {{"full lanes draw", true, kLaneQueryKindTileExists, 1, false},
                        {"none draw", true, kLaneQueryKindTileExists, 0, true},
                        {"another kind", true, 4, 1, true},
                        {"no answer", false, kLaneQueryKindTileExists, 1, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    query->answers = c.answers;
    query->value.type = c.kind << kLaneQueryKindShift;
    query->value.value = c.value;
    EXPECT_EQ(controler->CheckFunc(), c.shown);
    EXPECT_EQ(states()->GetInt(vitrel::kIntStateLaneGridShow), c.shown ? kLaneGridShowShown : kLaneGridShowOverridden);
    EXPECT_EQ(query->asked, kLaneObjectQueryKey);
    EXPECT_FLOAT_EQ(query->askedZoom, 17.5f);
  }
  ASSERT_TRUE(framework_->GetObjectRegistry()->Remove(kLaneObjectDataService));
  EXPECT_TRUE(controler->CheckFunc()) << "object 3 gone";
}

TEST_F(LaneRenderSceneTest, ControllerFadesAndStampsTheFullLevel) {
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  CZvLaneRenderControler* controler = scene_->GetControler();
  float zoom = 18.0f;
  controler->SetZoomReader([&zoom] { return zoom; });
  controler->SetMicrosClock([] { return int64_t{4242}; });
  states()->SetBool(vitrel::kBoolStateCloudStyleReady, true);

  // Not allowed (sign 4 clear): hidden, every frame logged.
  LogCapture capture;
  EXPECT_FALSE(controler->CheckFunc());
  EXPECT_FALSE(controler->CheckFunc());
  EXPECT_EQ(capture.logger.count("INT_LANERENDER_GRID_SHOW:0"), 2u);
  EXPECT_EQ(scene_->GetFrameStamp(), 0);

  bool usable = true;
  scene_->UpdateState(kLaneOpNetworkState, &usable);
  EXPECT_TRUE(controler->CheckFunc());
  EXPECT_EQ(scene_->GetFrameStamp(), 4242);
  EXPECT_TRUE(scene_->IsStateSignSet(kLaneSignFadeIn));
  EXPECT_TRUE(states()->GetBool(vitrel::kBoolStateLaneFadeIn));

  // Zooming out: the fade out starts, and with no lane grid left to show it
  // ends at once.
  zoom = 16.5f;
  EXPECT_FALSE(controler->CheckFunc());
  EXPECT_FALSE(controler->m_bShowLaneRenderLast);
  EXPECT_TRUE(scene_->IsStateSignSet(kLaneSignFadeOut) || scene_->IsStateSignSet(kLaneSignFadeIn));
}

TEST_F(LaneRenderSceneTest, NetworkLossWithOfflineLaneDataDisablesLanes) {
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  CZvLaneRenderControler* controler = scene_->GetControler();
  CZvLaneRenderSceneState* state = scene_->GetSceneState();
  controler->UpdateNetWorkState(true);
  ASSERT_TRUE(state->IsSign(kLaneSignAllowed));

  // No offline data: no network changes nothing further.
  controler->SetOfflineDataProbe([] { return false; });
  controler->UpdateNetWorkState(false);
  EXPECT_EQ(states()->GetInt(vitrel::kIntStateLaneRenderState), kLaneRenderNoNetwork);
  EXPECT_TRUE(state->IsSign(kLaneSignAllowed));

  // Offline lane map data: disabled.
  state->setStates(kLaneSignGridShow, kLaneGridFull);
  states()->SetInt(vitrel::kIntStateLaneGridShow, kLaneGridShowShown);
  controler->m_bShowLaneRenderLast = true;
  controler->SetOfflineDataProbe([] { return true; });
  controler->UpdateNetWorkState(false);
  EXPECT_EQ(states()->GetInt(vitrel::kIntStateLaneRenderState), kLaneRenderDisabledByOfflineData);
  EXPECT_EQ(states()->GetInt(vitrel::kIntStateLaneGridShow), kLaneGridShowHidden);
  EXPECT_FALSE(state->IsSign(kLaneSignAllowed));
  EXPECT_FALSE(state->IsSign(kLaneSignGridShow));
  EXPECT_FALSE(controler->m_bShowLaneRenderLast);

  // Without a probe the road scene is searched: this framework has none.
  CZvLaneRenderControler plain(framework_.get(), scene_.Get());
  plain.UpdateNetWorkState(false);
  EXPECT_EQ(states()->GetInt(vitrel::kIntStateLaneRenderState), kLaneRenderNoNetwork);
}

TEST(LaneRenderSceneState, SignsAndTheirReadings) {
  LogCapture capture;
  auto state = MakeSmart<CZvLaneRenderSceneState>();
  state->setStates(5, 1);
  state->setStates(-1, 1);
  EXPECT_TRUE(capture.logger.lines.empty()) << "signs outside 0..4 are ignored without a line";
  EXPECT_FALSE(state->IsSign(5));
  EXPECT_EQ(state->m_styleName26, "style_26_2_s");
  EXPECT_EQ(state->m_styleName27, "style_27_2_s");

  struct Case {
    int32_t level;
    bool full;
  };
  for (const Case& c : {Case{kLaneGridHidden, false}, Case{kLaneGridReduced, false}, Case{kLaneGridForcedHidden, false},
                        Case{kLaneGridFull, true}}) {
    state->setStates(kLaneSignGridShow, c.level);
    EXPECT_EQ(state->IsGridFullShow(), c.full) << c.level;
    EXPECT_EQ(state->IsAnyShow(), c.full) << c.level;
  }
  state->setStates(kLaneSignGridShow, 0);
  state->setStates(kLaneSignFadeOut, 1);
  EXPECT_TRUE(state->IsAnyShow());
  EXPECT_EQ(capture.logger.count("LaneRenderStatus: sign: 2, state:1"), 1u);
}

TEST(LRHDPerformanceControler, DefaultsAndTheirLogLine) {
  LogCapture capture;
  auto perf = MakeSmart<LRHDPerformanceControler>();
  EXPECT_EQ(perf->switches().grade(), 2);
  EXPECT_EQ(perf->switches().firstBuilderSwitch(), 0);
  EXPECT_EQ(perf->switches().secondBuilderSwitch(), 0);
  EXPECT_EQ(
      capture.logger.count("init: m_enable:1,m_lod1:0.300000,m_lod2:0.150000,m_minpitch:65.000000,m_minlevel:17.000000,"
                           "m_maxlevel:19.400000"),
      1u);
  // The scene reads the same bytes under its lock.
  auto scene = MakeSmart<CZvLaneRenderScene>();
  EXPECT_EQ(scene->GetPerfGrade(), 2);
  EXPECT_EQ(scene->GetPerfSwitches().grade(), 2);
}

// A style change (new style record tables) rebuilds the scene's painter
// once, at the next post-culling step, and gives the marking level.
TEST_F(LaneRenderSceneTest, AStyleChangeRebuildsThePainterOnce) {
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  // A lane grid shown: the lane layers read the painter.
  source_->GetVisibleGrids()->Append(AddGrid(LaneKey(kLaneDataTypeMain, 16, 7), vitrel::kTileRequested).Get());
  vitrel::VisitorParameter param;
  scene_->OnStage1(&param);  // the first style pass: the built-in tables
  EXPECT_FALSE(scene_->IsStyleDirty());
  EXPECT_EQ(scene_->GetMinMarkingLevel(), static_cast<float>(kLaneStyleFirstLevel));
  const size_t builtInColors = scene_->GetPainter()->GetStyleBlock().fillColors.size();
  EXPECT_GT(builtInColors, 0u);

  const LaneStyleRecordTableRef ref =
      LaneFillRecord(kLaneStyleMarkingMainKey, kLaneStyleMarkingSubKey, 18, 20, 0xFF112233u);
  scene_->SetStyleRecordTables({ref});
  EXPECT_TRUE(scene_->IsStyleDirty());
  EXPECT_EQ(scene_->GetPainter()->GetStyleBlock().fillColors.size(), builtInColors);
  scene_->OnStage1(&param);
  EXPECT_FALSE(scene_->IsStyleDirty());
  EXPECT_EQ(scene_->GetMinMarkingLevel(), 18.0f);
  EXPECT_EQ(scene_->GetPainter()->GetStyleBlock().fillColors.size(), 3u);  // levels 18-20

  // Without a change the tables are not rebuilt.
  scene_->GetPainter()->EditStyleBlock([](LRStyleBlock& block) { block.fillColors.clear(); });
  scene_->OnStage1(&param);
  EXPECT_TRUE(scene_->GetPainter()->GetStyleBlock().fillColors.empty());
}

// An overlay of the lane overlay registry that counts the lane styles it
// is handed.
class StyleCountingOverlay : public ILaneOverlay {
 public:
  explicit StyleCountingOverlay(int32_t code) : code_(code) {}
  int32_t laneOverlayCode() const override { return code_; }
  const void* laneRenderParameter(int32_t) const override { return nullptr; }
  void drawLaneOverlay(void*, const void*) override {}
  void applyLaneStyle(vitrel::Texture* first, vitrel::Texture* second, const LaneOverlayColor& color) override {
    ++applied;
    textures = (first != nullptr ? 1 : 0) + (second != nullptr ? 1 : 0);
    alpha = color.a;
  }
  bool laneStyleApplied() const override { return applied > 0 && !stillWanting; }
  int32_t code_;
  int applied = 0;
  int textures = -1;
  float alpha = 0.0f;
  bool stillWanting = false;
};

TEST_F(LaneRenderSceneTest, TheBusOverlayGetsItsLaneStyleOnRebuildsAndWhileItHasNone) {
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  auto registry = std::make_shared<LaneOverlayRegistry>();
  auto bus = std::make_shared<StyleCountingOverlay>(kLanePathBusOverlayCode);
  auto other = std::make_shared<StyleCountingOverlay>(kLaneOverlayCodes[0]);
  registry->AddOverlay(bus);
  registry->AddOverlay(other);
  vitrel::VisitorParameter param;
  // Without a registry nothing is asked.
  scene_->OnStage1(&param);
  EXPECT_EQ(bus->applied, 0);
  scene_->SetLaneOverlayRegistry(registry);
  // The overlay has no style yet: it gets one without a rebuild. Without
  // style textures in the view both textures are null; without user
  // parameters the colour is white.
  scene_->OnStage1(&param);
  EXPECT_EQ(bus->applied, 1);
  EXPECT_EQ(bus->textures, 0);
  EXPECT_EQ(bus->alpha, 1.0f);
  scene_->OnStage1(&param);
  EXPECT_EQ(bus->applied, 1);
  // A style change hands it the style again; so does each frame while the
  // overlay still wants one.
  scene_->SetStyleRecordTables(scene_->GetStyleRecordTables());
  ASSERT_TRUE(scene_->IsStyleDirty());
  scene_->OnStage1(&param);
  EXPECT_EQ(bus->applied, 2);
  bus->stillWanting = true;
  scene_->OnStage1(&param);
  scene_->OnStage1(&param);
  EXPECT_EQ(bus->applied, 4);
  EXPECT_EQ(other->applied, 0);
  scene_->SetLaneOverlayRegistry(nullptr);
}

// The view's resource service of the bus style test: the texture wrappers
// it holds by name.
class NamedTextureResources : public vitrel::RegistryObject, public maco::FrameworkResources {
 public:
  SmartPtr<vitrel::GraphicsResource> FindResource(int32_t, const maco::StyleTextureKey& key) override {
    ++lookups;
    const auto found = textures.find(key.name);
    return found != textures.end() ? SmartPtr<vitrel::GraphicsResource>(found->second.Get()) : nullptr;
  }
  // A wrapper with its image; its GPU texture comes later (SetTexture).
  SmartPtr<vitrel::TextureResource> Add(const std::string& name) {
    SmartPtr<vitrel::TextureResource> texture = MakeSmart<vitrel::TextureResource>();
    vitrel::ImageData image;
    image.width = 1;
    image.height = 1;
    image.format = vitrel::kPixelFormatRGBA8;
    uint32_t texel = 0xFFFFFFFFu;
    image.data.Attach(&texel, sizeof texel);  // copied
    EXPECT_TRUE(texture->Initialize(nullptr, image, false, 0));
    textures[name] = texture;
    return texture;
  }
  std::map<std::string, SmartPtr<vitrel::TextureResource>> textures;
  int lookups = 0;
};

// The bus overlay's style textures may reach the GPU after the style was
// handed: while one the style names is missing, the scene watches it and
// hands the style again when it comes, once per arrival; a wrapper found
// is not looked up again.
TEST_F(LaneRenderSceneTest, TheBusOverlayGetsItsStyleTexturesWhenTheyReachTheGpu) {
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  CoreUserParameter user;
  maco::FrameContext context;
  context.area.styleZoom = 18.0f;
  user.PublishFrameContext(context);
  framework_->GetUserSlots()[maco::kCoreUserParameterUserSlot] = &user;
  SmartPtr<NamedTextureResources> resources = MakeSmart<NamedTextureResources>();
  ASSERT_TRUE(vitrel::ServiceTable(framework_.get()).Add(maco::kFrameworkResourcesSlot, resources.Get()));
  auto textured = [](uint32_t mainKey, uint32_t subKey, const char* texture) {
    return LaneFillRecord(mainKey, subKey, 17, 20, 0xFFFF0000u, texture);
  };
  scene_->SetStyleRecordTables({textured(kLaneBusStyleMainKey, kLaneBusStyleSubKey, "bus_a"),
                                textured(kLaneBusSecondMainKey, kLaneBusSecondSubKey, "bus_b")});
  auto registry = std::make_shared<LaneOverlayRegistry>();
  auto bus = std::make_shared<StyleCountingOverlay>(kLanePathBusOverlayCode);
  registry->AddOverlay(bus);
  scene_->SetLaneOverlayRegistry(registry);
  SmartPtr<vitrel::TextureResource> first = resources->Add("bus_a");  // no GPU texture yet; "bus_b" unknown
  vitrel::VisitorParameter param;

  struct Step {
    const char* what;
    int gpuTextures;  // how many wrappers have their GPU texture before the frame
    int applied;      // handings so far
    int textures;     // textures in the last handing
  };
  const Step steps[] = {
      {"the rebuild hands the style without textures", 0, 1, 0},
      {"nothing came: nothing handed", 0, 1, 0},
      {"the first texture reached the GPU", 1, 2, 1},
      {"still waiting for the second", 1, 2, 1},
      {"the second came too", 2, 3, 2},
      {"all there: no more handings", 2, 3, 2},
  };
  SmartPtr<vitrel::TextureResource> second;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.gpuTextures >= 1 && !first->GetTexture()) {
      ASSERT_TRUE(first->SetTexture(MakeSmart<vitrel::geometry_fakes::FakeTexture>().Get(), 0));
      first->SetState(vitrel::kResourceCreated);  // as the resource queue marks it
    }
    if (step.gpuTextures >= 2 && !second) {
      second = resources->Add("bus_b");
      ASSERT_TRUE(second->SetTexture(MakeSmart<vitrel::geometry_fakes::FakeTexture>().Get(), 0));
      second->SetState(vitrel::kResourceCreated);
    }
    scene_->OnStage1(&param);
    EXPECT_EQ(bus->applied, step.applied);
    EXPECT_EQ(bus->textures, step.textures);
  }
  // The style's colour (its alpha at the lane colours' 0.00392 per step).
  EXPECT_FLOAT_EQ(bus->alpha, 255 * 0.00392f);
  // "bus_a" was found once; "bus_b" was asked each frame until it existed.
  EXPECT_EQ(resources->lookups, 1 + 5);
  scene_->SetLaneOverlayRegistry(nullptr);
  vitrel::ServiceTable(framework_.get()).Remove(maco::kFrameworkResourcesSlot);
  framework_->GetUserSlots()[maco::kCoreUserParameterUserSlot] = nullptr;
}

// The built-in lane style is built once per process: the lane scenes of two
// views start with the one table set and, after their style rebuild, the
// one entry set; a scene given a style of its own leaves the other's alone.
TEST_F(LaneRenderSceneTest, TheScenesOfTwoViewsShareOneBuiltInStyle) {
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  vitrel::Framework otherView;
  otherView.Init();
  otherView.GetStateMachine()->SetupEntries();
  SmartPtr<vitrel::RefCounted> made = vitrel::ClassRegistry::Get()->Create(kLaneSceneClassName);
  SmartPtr<CZvLaneRenderScene> other(dynamic_cast<CZvLaneRenderScene*>(made.Get()));
  ASSERT_NE(other, nullptr);
  other->SetId(kLaneSceneIdLowLevel);
  ASSERT_TRUE(other->Initialize(&otherView));

  const std::shared_ptr<const LaneStyleRecordTables> tables = scene_->GetStyleRecordTableSet();
  ASSERT_NE(tables, nullptr);
  EXPECT_EQ(tables->size(), static_cast<size_t>(kLaneBuiltInMainKeyLast - kLaneBuiltInMainKeyFirst + 1) *
                                static_cast<size_t>(kLaneBuiltInSubKeyCount));
  EXPECT_EQ(other->GetStyleRecordTableSet(), tables);
  EXPECT_EQ(tables, BuiltInLaneStyleTables());

  vitrel::VisitorParameter param;
  scene_->OnStage1(&param);
  other->OnStage1(&param);
  const std::shared_ptr<const std::vector<LaneStyleEntry>> entries = scene_->GetStyleEntrySet();
  ASSERT_NE(entries, nullptr);
  EXPECT_EQ(entries->size(), tables->size());
  EXPECT_EQ(other->GetStyleEntrySet(), entries);

  scene_->SetStyleRecordTables({});
  scene_->OnStage1(&param);
  EXPECT_EQ(other->GetStyleRecordTableSet(), tables);
  EXPECT_EQ(other->GetStyleEntrySet(), entries);
  EXPECT_EQ(BuiltInLaneStyleTables()->size(), tables->size());
  other = nullptr;
  otherView.Uninit();
}

TEST_F(LaneRenderSceneTest, AStyleChangeGivesTheBuilderItsStyleEntries) {
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  auto record = [](int16_t from, int16_t to, uint8_t grade) {
    SmartPtr<maco::CMapLaneRenderStyle> style = MakeSmart<maco::CMapLaneRenderStyle>();
    style->SetLevels(from, to);
    style->grade = grade;
    return style;
  };
  auto ref = [](int32_t type, int32_t mainKey, int32_t subKey,
                std::vector<SmartPtr<maco::CMapLaneRenderStyle>> styles) {
    SmartPtr<maco::StyleFileRecord> table = MakeSmart<maco::StyleFileRecord>();
    for (auto& style : styles) table->MergeRecordForMode(style.Get(), 0, 0);
    LaneStyleRecordTableRef r;
    r.type = type;
    r.mainKey = mainKey;
    r.subKey = subKey;
    r.table = SmartPtr<maco::StyleRecordTable>(table.Get());
    return r;
  };
  scene_->SetStyleEntries({});
  scene_->SetStyleRecordTables({
      ref(maco::kStyleKindLaneRender, 71012, 1, {record(17, 18, 1), record(19, 20, 2)}),
      ref(maco::kStyleKindLaneRender, 71017, 40, {record(15, 17, 3)}),     // only level 17 is kept
      ref(maco::kStyleKindLaneRender + 1, 71014, 3, {record(17, 20, 2)}),  // not a lane record
  });
  vitrel::VisitorParameter param;
  scene_->OnStage1(&param);
  std::vector<LaneStyleEntry> entries;
  scene_->CopyStyleEntries(&entries);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].mainKey, 71012u);
  EXPECT_EQ(entries[0].subKey, 1u);
  const uint8_t grades[] = {1, 1, 2, 2};
  for (int32_t level = 17; level <= 20; ++level) {
    EXPECT_TRUE(entries[0].level(level).present) << level;
    EXPECT_EQ(entries[0].level(level).grade, grades[level - 17]) << level;
  }
  EXPECT_EQ(entries[1].mainKey, 71017u);
  EXPECT_TRUE(entries[1].level(17).present);
  EXPECT_EQ(entries[1].level(17).grade, 3);
  EXPECT_FALSE(entries[1].level(18).present);

  // A scene without records keeps the entries it was given.
  scene_->SetStyleRecordTables({});
  scene_->OnStage1(&param);
  scene_->CopyStyleEntries(&entries);
  EXPECT_EQ(entries.size(), 2u);
}

}  // namespace
}  // namespace lane

namespace lane {
namespace {

// A rebuild hands the first lane layer the painter's new block (and no
// other layer), and restyles every cached grid once, visible or not, even
// though the lane data types share one grid table; frames without a style
// change restyle nothing beyond the base's pass over the visible grids.
TEST_F(LaneRenderSceneTest, AStyleRebuildCopiesTheBlockIntoTheFirstLayerAndRestylesEveryCachedGrid) {
  ASSERT_TRUE(scene_->Initialize(framework_.get()));
  auto first = MakeSmart<CZvLaneLayer>(framework_.get(), scene_.Get());
  first->SetId(kLaneLayerFirstPass);
  auto second = MakeSmart<CZvLaneLayer>(framework_.get(), scene_.Get());
  second->SetId(kLaneLayerSecondPass);
  scene_->AddLayer(second.Get());
  scene_->AddLayer(first.Get());

  std::vector<SmartPtr<StyleRecordingGrid>> grids;
  for (uint64_t x : {400u, 401u, 402u}) {
    auto grid = MakeSmart<StyleRecordingGrid>(source_.Get());
    grid->SetGuid(LaneKey(kLaneDataTypeMain, 16, x));
    grid->Touch();
    grid->GetCurrentResource()->SetState(vitrel::kTileRequested);
    scene_->GridCache(kLaneDataTypeMain)->Add(grid.Get());
    grids.push_back(grid);
  }
  source_->GetVisibleGrids()->Append(grids[0].Get());

  vitrel::VisitorParameter param;
  scene_->OnStage1(&param);
  const std::shared_ptr<const LRStyleBlock> built = first->GetStyleBlock();
  ASSERT_NE(built, nullptr);
  EXPECT_EQ(built, scene_->GetPainter()->StyleSnapshot());
  EXPECT_EQ(built->fillColors.size(), scene_->GetPainter()->GetStyleBlock().fillColors.size());
  EXPECT_EQ(second->GetStyleBlock(), nullptr) << "only the first lane layer takes the block";
  for (size_t i = 0; i < grids.size(); ++i) {
    EXPECT_EQ(grids[i]->changes, std::vector<bool>{true}) << "grid " << i;
    grids[i]->changes.clear();
  }

  scene_->OnStage1(&param);
  EXPECT_EQ(first->GetStyleBlock(), built) << "no rebuild, no new block";
  for (const auto& grid : grids) EXPECT_TRUE(grid->changes.empty());

  const LaneStyleRecordTableRef ref =
      LaneFillRecord(kLaneStyleMarkingMainKey, kLaneStyleMarkingSubKey, 19, 20, 0xFF445566u);
  const size_t builtColours = built->fillColors.size();
  scene_->SetStyleRecordTables({ref});
  scene_->OnStage1(&param);
  const std::shared_ptr<const LRStyleBlock> rebuilt = first->GetStyleBlock();
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_NE(rebuilt, built);
  EXPECT_EQ(rebuilt->fillColors.size(), 2u) << "levels 19 and 20";
  EXPECT_EQ(built->fillColors.size(), builtColours) << "a block handed out is never changed";
  for (const auto& grid : grids) EXPECT_EQ(grid->changes, std::vector<bool>{true});

  // A grid that left the cache is not restyled.
  scene_->GridCache(kLaneDataTypeMain)->Remove(grids[2]->GetGuid());
  grids[2]->changes.clear();
  scene_->SetStyleRecordTables({ref});
  scene_->OnStage1(&param);
  EXPECT_TRUE(grids[2]->changes.empty());
  EXPECT_EQ(grids[1]->changes.size(), 2u);
}

// The painter's tables are several MiB a view: a scene builds them once it
// has something that reads them (a lane grid its source shows, or the bus
// lane path overlay), from the style it has then, and from then on at each
// style change; the style entries the builder reads follow every change at
// once.
TEST_F(LaneRenderSceneTest, ThePainterIsBuiltOnceSomethingReadsIt) {
  struct Case {
    const char* name;
    bool grid;  // else the bus overlay
  };
  const Case cases[] = {{"a lane grid", true}, {"the bus overlay", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) {
      // A fresh scene on a fresh view.
      TearDown();
      SetUp();
    }
    ASSERT_TRUE(scene_->Initialize(framework_.get()));
    auto first = MakeSmart<CZvLaneLayer>(framework_.get(), scene_.Get());
    first->SetId(kLaneLayerFirstPass);
    scene_->AddLayer(first.Get());
    vitrel::VisitorParameter param;
    for (int frame = 0; frame < 2; ++frame) scene_->OnStage1(&param);
    EXPECT_TRUE(scene_->GetPainter()->GetStyleBlock().fillColors.empty()) << "nothing reads it yet";
    EXPECT_EQ(first->GetStyleBlock(), nullptr);
    EXPECT_EQ(scene_->GetStyleEntrySet(), BuiltInLaneStyleEntries()) << "the entries do not wait";

    // A style change meanwhile: the tables are built from it when needed.
    const LaneStyleRecordTableRef ref =
        LaneFillRecord(kLaneStyleMarkingMainKey, kLaneStyleMarkingSubKey, 18, 20, 0xFF112233u);
    scene_->SetStyleRecordTables({ref});
    scene_->OnStage1(&param);
    EXPECT_FALSE(scene_->IsStyleDirty());
    EXPECT_TRUE(scene_->GetPainter()->GetStyleBlock().fillColors.empty());
    EXPECT_EQ(scene_->GetStyleEntrySet()->size(), 1u);

    std::shared_ptr<StyleCountingOverlay> bus;
    auto registry = std::make_shared<LaneOverlayRegistry>();
    scene_->SetLaneOverlayRegistry(registry);
    SmartPtr<StyleRecordingGrid> grid = MakeSmart<StyleRecordingGrid>(source_.Get());
    if (c.grid) {
      grid->SetGuid(LaneKey(kLaneDataTypeMain, 16, 7));
      grid->Touch();
      grid->GetCurrentResource()->SetState(vitrel::kTileRequested);
      scene_->GridCache(kLaneDataTypeMain)->Add(grid.Get());
      source_->GetVisibleGrids()->Append(grid.Get());
    } else {
      bus = std::make_shared<StyleCountingOverlay>(kLanePathBusOverlayCode);
      registry->AddOverlay(bus);
    }
    scene_->OnStage1(&param);
    EXPECT_EQ(scene_->GetPainter()->GetStyleBlock().fillColors.size(), 3u) << "levels 18-20 of the style";
    EXPECT_EQ(scene_->GetMinMarkingLevel(), 18.0f);
    ASSERT_NE(first->GetStyleBlock(), nullptr);
    EXPECT_EQ(first->GetStyleBlock(), scene_->GetPainter()->StyleSnapshot());
    if (c.grid) EXPECT_EQ(grid->changes, std::vector<bool>{true}) << "the cached grid restyled";
    if (!c.grid) EXPECT_EQ(bus->applied, 1);

    // Built once; the next change rebuilds at once.
    const std::shared_ptr<const LRStyleBlock> built = first->GetStyleBlock();
    scene_->OnStage1(&param);
    EXPECT_EQ(first->GetStyleBlock(), built);
    scene_->ShareStyleRecordTables(BuiltInLaneStyleTables());
    scene_->OnStage1(&param);
    EXPECT_NE(first->GetStyleBlock(), built);
    EXPECT_GT(scene_->GetPainter()->GetStyleBlock().fillColors.size(), 3u);
  }
}

// A view's first lane grid may come from the source's cache (put there by
// another step, as the detailed lane grids are) rather than being made by
// the source's culling: at the post-culling step of the frame that
// first shows it, before its layout, the painter answers for every key of
// the style what a painter built at the view's first step answers (colour
// and texture key at the camera's level, the lowest marking level), the
// first lane layer has its block, and a texture the style names is asked
// of the view by that name. Frames before show no lane grid and build
// nothing.
TEST_F(LaneRenderSceneTest, TheFirstLaneGridShownDrawsAsWithTablesBuiltAtTheFirstStep) {
  constexpr char kAtlas[] = "marking_atlas";
  struct Case {
    const char* name;
    bool atlasStyle;  // else the built-in style
  };
  const Case cases[] = {{"the built-in style", false}, {"arrows drawn from a marking atlas", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    ASSERT_TRUE(scene_->Initialize(framework_.get()));
    CoreUserParameter user;
    maco::FrameContext context;
    context.area.styleZoom = 18.0f;
    user.PublishFrameContext(context);
    framework_->GetUserSlots()[maco::kCoreUserParameterUserSlot] = &user;
    SmartPtr<NamedTextureResources> resources = MakeSmart<NamedTextureResources>();
    ASSERT_TRUE(vitrel::ServiceTable(framework_.get()).Add(maco::kFrameworkResourcesSlot, resources.Get()));
    resources->Add(kAtlas);
    auto first = MakeSmart<CZvLaneLayer>(framework_.get(), scene_.Get());
    first->SetId(kLaneLayerFirstPass);
    scene_->AddLayer(first.Get());
    if (c.atlasStyle) {
      scene_->SetStyleRecordTables({LaneRecord(71014, 1, 17, 0xFFFF0000u, kAtlas),
                                    LaneRecord(kLaneStyleMarkingMainKey, kLaneStyleMarkingSubKey, 19, 0xFFFFFFFFu),
                                    LaneRecord(71012, 1, 17, 0xFF203040u)});
    }

    // The grid is in the cache; the culling of a frame shows it or not.
    SmartPtr<TestLaneGrid> grid = AddGrid(LaneKey(kLaneDataTypeMain, 16, 7), vitrel::kTileComplete);
    vitrel::VisitorParameter param;
    auto frame = [&](bool shown) {
      scene_->OnPrepareCulling(&param);
      if (shown) source_->GetVisibleGrids()->Append(grid.Get());
      scene_->OnStage1(&param);
    };
    frame(false);
    frame(false);
    EXPECT_TRUE(scene_->GetPainter()->GetStyleBlock().fillColors.empty()) << "no lane grid shown yet";
    frame(true);

    // What a painter built at the first step from the same style answers.
    SmartPtr<CZvLRResourcePainter> eager = MakeSmart<CZvLRResourcePainter>(scene_.Get());
    float eagerLevel = -1.0f;
    eager->InitStyleColorAndFlag(&user, eagerLevel);
    ASSERT_FALSE(eager->GetStyleBlock().fillColors.empty());
    CZvLRResourcePainter* painter = scene_->GetPainter();
    EXPECT_EQ(scene_->GetMinMarkingLevel(), eagerLevel);
    size_t textured = 0;
    for (const LaneStyleRecordTableRef& ref : scene_->GetStyleRecordTables()) {
      const uint32_t mainKey = static_cast<uint32_t>(ref.mainKey);
      const uint32_t subKey = static_cast<uint32_t>(ref.subKey);
      SCOPED_TRACE(testing::Message() << mainKey << "/" << subKey);
      const LRColor4 want = eager->GetStyleColor(mainKey, subKey, &user);
      const LRColor4 got = painter->GetStyleColor(mainKey, subKey, &user);
      EXPECT_EQ(got.r, want.r);
      EXPECT_EQ(got.g, want.g);
      EXPECT_EQ(got.b, want.b);
      EXPECT_EQ(got.a, want.a);
      const maco::StyleTextureKey* wantTexture = eager->GetStyleTextureKey(mainKey, subKey, &user);
      const maco::StyleTextureKey* gotTexture = painter->GetStyleTextureKey(mainKey, subKey, &user);
      ASSERT_EQ(gotTexture != nullptr, wantTexture != nullptr);
      if (wantTexture == nullptr) continue;
      ++textured;
      EXPECT_EQ(gotTexture->name, wantTexture->name);
    }
    EXPECT_EQ(first->GetStyleBlock(), painter->StyleSnapshot());
    if (c.atlasStyle) {
      EXPECT_EQ(textured, 1u);
      EXPECT_EQ(scene_->GetMinMarkingLevel(), 19.0f);
      const int lookups = resources->lookups;
      EXPECT_EQ(painter->GetStyleTexture(71014, 1, framework_.get()).Get(), resources->textures[kAtlas].Get());
      EXPECT_EQ(resources->lookups, lookups + 1) << "the view is asked for the atlas";
    }
    vitrel::ServiceTable(framework_.get()).Remove(maco::kFrameworkResourcesSlot);
    framework_->GetUserSlots()[maco::kCoreUserParameterUserSlot] = nullptr;
  }
}

// A view's lane scenes share its overlay registry. When the bus lane path
// overlay appears, a scene that builds its painter only then (nothing read
// it before) hands the overlay its style as a scene that built it at its
// first step does: only while the overlay has none, so the style the scene
// before it handed stays. A style change after that is handed by both.
TEST_F(LaneRenderSceneTest, ABusOverlayThatAppearsIsHandedTheStyleAsWithTablesBuiltAtTheFirstStep) {
  struct Case {
    const char* name;
    bool lowShowedAGrid;  // the second scene read its painter from its first step
  };
  const Case cases[] = {{"the second scene built its painter at its first step", true},
                        {"the second scene never had a reader", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (&c != cases) {
      TearDown();
      SetUp();
    }
    ASSERT_TRUE(scene_->Initialize(framework_.get()));
    auto low = MakeSmart<CZvLaneRenderScene>();
    low->SetId(kLaneSceneIdLowLevel);
    auto lowSource = MakeSmart<TestLaneSource>();
    low->SetSource(lowSource.Get());
    lowSource->Initialize(low.Get());
    ASSERT_TRUE(low->Initialize(framework_.get()));
    CoreUserParameter user;
    maco::FrameContext context;
    context.area.styleZoom = 18.0f;
    user.PublishFrameContext(context);
    framework_->GetUserSlots()[maco::kCoreUserParameterUserSlot] = &user;
    scene_->SetStyleRecordTables({LaneRecord(kLaneBusStyleMainKey, kLaneBusStyleSubKey, 17, 0xFF00FF00u)});
    low->SetStyleRecordTables({LaneRecord(kLaneBusStyleMainKey, kLaneBusStyleSubKey, 17, 0x8000FF00u)});
    auto registry = std::make_shared<LaneOverlayRegistry>();
    scene_->SetLaneOverlayRegistry(registry);
    low->SetLaneOverlayRegistry(registry);
    SmartPtr<TestLaneGrid> grid = AddGrid(LaneKey(kLaneDataTypeMain, 16, 7), vitrel::kTileRequested);
    source_->GetVisibleGrids()->Append(grid.Get());
    SmartPtr<TestLaneGrid> lowGrid = MakeSmart<TestLaneGrid>(lowSource.Get());
    if (c.lowShowedAGrid) lowSource->GetVisibleGrids()->Append(lowGrid.Get());
    vitrel::VisitorParameter param;
    auto frame = [&] {
      scene_->OnStage1(&param);
      low->OnStage1(&param);
      lowSource->GetVisibleGrids()->Clear();
    };
    frame();
    frame();
    EXPECT_EQ(low->GetPainter()->GetStyleBlock().fillColors.empty(), !c.lowShowedAGrid);

    auto bus = std::make_shared<StyleCountingOverlay>(kLanePathBusOverlayCode);
    registry->AddOverlay(bus);
    frame();
    frame();
    EXPECT_FALSE(low->GetPainter()->GetStyleBlock().fillColors.empty());
    EXPECT_EQ(bus->applied, 1);
    EXPECT_FLOAT_EQ(bus->alpha, 255 * 0.00392f) << "the first scene's style";

    low->SetStyleRecordTables(low->GetStyleRecordTables());
    frame();
    EXPECT_EQ(bus->applied, 2);
    EXPECT_FLOAT_EQ(bus->alpha, 128 * 0.00392f);
    scene_->SetLaneOverlayRegistry(nullptr);
    low->SetLaneOverlayRegistry(nullptr);
    framework_->GetUserSlots()[maco::kCoreUserParameterUserSlot] = nullptr;
  }
}

}  // namespace
}  // namespace lane
