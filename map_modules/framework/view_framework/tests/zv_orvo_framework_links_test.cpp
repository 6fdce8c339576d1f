// What a per-view framework's controllers reach through their links: the
// map-core controller's start, the engine object table with the view's
// component table, the engine's traffic service in the global service
// registry, the card callback holders, and each of the view's objects the
// render controller tells or reads (render status listener, camera-mode
// switch, raindrop parameters, enabled keys, first-frame records). Two
// maps, as users run them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/grid_state_ids.h"
#include "map_base/core/param/core_point_lights.h"
#include "map_modules/business/event_track_manager.h"
#include "map_modules/config/zv_map_core_startup.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler_view_links.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"
#include "render/base/engine_tables.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"
#include "render/pipeline/render_pipeline.h"

namespace {

// One map of a two-map test: its own render framework and view framework.
struct FwLinksMap {
  explicit FwLinksMap(int32_t engineId) {
    render.reset(new vitrel::Framework());
    render->GetStateMachine()->SetupEntries();
    CZvFrameworkStartParam start;
    start.engineId = engineId;
    start.taskThreadCount = 1;
    framework.reset(new CZvOrvoFramework(start, "", render.get(), nullptr));
  }
  ~FwLinksMap() {
    framework.reset();
    render.reset();
  }
  void Start() {
    framework->Create();
    framework->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  }
  vitrel::StateMachine* states() { return render->GetStateMachine(); }
  CZvViewControlerLinks* links() { return framework->GetViewControlers()->GetControlerLinks(); }

  std::unique_ptr<vitrel::Framework> render;
  std::unique_ptr<CZvOrvoFramework> framework;
};

class OrvoFrameworkLinksTest : public ::testing::Test {
 protected:
  FwLinksMap first_{61};
  FwLinksMap second_{62};
};

}  // namespace

// The map core works only once the map-core start started its controller:
// before it no view is published for the culls (no scene asks for a tile).
TEST_F(OrvoFrameworkLinksTest, TheMapCoreWorksOnlyAfterItsControllerStarted) {
  for (FwLinksMap* map : {&first_, &second_}) {
    auto* controler = map->framework->GetControlerRegistry()->FindAs<maco::MapCoreControler>(kControlerMapCoreInit);
    ASSERT_NE(nullptr, controler);
    EXPECT_TRUE(controler->IsInitialised());
    EXPECT_FALSE(controler->IsStarted());
    // A render framework that does not run yet cannot be started.
    EXPECT_FALSE(controler->Start());
    map->framework->Create();
    map->states()->SetInt(maco::kIntStateCurrentZoom, -7);
    map->framework->PublishCullView();
    EXPECT_EQ(-7, map->states()->GetInt(maco::kIntStateCurrentZoom));
    EXPECT_FALSE(map->framework->IsMapCoreStarted());
  }
  first_.framework->InitMapCore(CZvViewHostSettings::GetBuiltinMapConfig());
  first_.framework->PublishCullView();
  second_.framework->PublishCullView();
  EXPECT_TRUE(first_.framework->IsMapCoreStarted());
  EXPECT_NE(-7, first_.states()->GetInt(maco::kIntStateCurrentZoom));
  // The second map has not started: it still publishes nothing.
  EXPECT_EQ(-7, second_.states()->GetInt(maco::kIntStateCurrentZoom));
  first_.framework->Destroy();
  EXPECT_FALSE(first_.framework->IsMapCoreStarted());
}

// The engine object table holds each view's component table: the view and
// the map-core user parameters read the one entry, which leaves with the
// view. Each engine has its own traffic service in the global registry.
TEST_F(OrvoFrameworkLinksTest, EngineTablesHoldEachViewsComponentTableAndTrafficService) {
  first_.Start();
  second_.Start();
  for (auto* map : {&first_, &second_}) {
    const int32_t engine = map->framework->GetEngineId();
    const int32_t slot = map->framework->GetUserParameter()->GetPointLights().GetComponentTableSlot();
    EXPECT_GE(slot, vitrel::kEngineObjectFirstViewSlot);
    vitrel::SmartPtr<vitrel::RefCounted> table = vitrel::EngineObjectTable::Find(engine, slot);
    ASSERT_TRUE(table);
    EXPECT_EQ(table.Get(), map->framework->GetMapCoreRegistrations()->GetComponentTable());
    EXPECT_EQ(table.Get(), map->framework->GetUserParameter()->GetPointLights().GetComponentTable());
    EXPECT_EQ(engine, map->framework->GetUserParameter()->GetPointLights().GetComponentTableId());
    EXPECT_TRUE(vitrel::GlobalServiceRegistry::FindTraffic(engine));
  }
  EXPECT_NE(vitrel::GlobalServiceRegistry::FindTraffic(61).Get(), vitrel::GlobalServiceRegistry::FindTraffic(62).Get());
  const int32_t firstSlot = first_.framework->GetUserParameter()->GetPointLights().GetComponentTableSlot();
  const int32_t secondSlot = second_.framework->GetUserParameter()->GetPointLights().GetComponentTableSlot();
  EXPECT_NE(firstSlot, secondSlot);
  first_.framework->Destroy();
  EXPECT_FALSE(vitrel::EngineObjectTable::Find(61, firstSlot));
  EXPECT_FALSE(vitrel::GlobalServiceRegistry::FindTraffic(61));
  EXPECT_EQ(nullptr, first_.framework->GetMapCoreRegistrations()->GetComponentTable());
  // The other view keeps its own.
  EXPECT_TRUE(vitrel::EngineObjectTable::Find(62, secondSlot));
  EXPECT_TRUE(vitrel::GlobalServiceRegistry::FindTraffic(62));
  second_.framework.reset();
  EXPECT_FALSE(vitrel::EngineObjectTable::Find(62, secondSlot));
  EXPECT_FALSE(vitrel::GlobalServiceRegistry::FindTraffic(62));
}

// The three card callback holders are in the object registry of each view
// and run the callbacks set in them until the view lets them go.
TEST_F(OrvoFrameworkLinksTest, CardCallbackHoldersRunTheirCallbacks) {
  std::vector<int> calls;
  for (int32_t i = 0; i < kCardCallbackHolders; ++i) {
    vitrel::SmartPtr<vitrel::RegistryObject> found =
        vitrel::ServiceTable(first_.render.get()).Find(kCardCallbackServices.At(i));
    auto* holder = dynamic_cast<CZvCardCallbackHolder*>(found.Get());
    ASSERT_NE(nullptr, holder) << i;
    EXPECT_NE(holder, dynamic_cast<CZvCardCallbackHolder*>(
                          vitrel::ServiceTable(second_.render.get()).Find(kCardCallbackServices.At(i)).Get()));
    int value = 10 * (i + 1);
    holder->SetCallback(7, [&calls](void* argument) { calls.push_back(*static_cast<int*>(argument)); });
    EXPECT_TRUE(holder->Invoke(7, &value));
    EXPECT_FALSE(holder->Invoke(8, &value));
    // An empty callback removes the entry.
    holder->SetCallback(8, [](void*) {});
    holder->SetCallback(8, nullptr);
    EXPECT_EQ(1u, holder->Count());
  }
  EXPECT_EQ((std::vector<int>{10, 20, 30}), calls);
  first_.framework->Destroy();
  EXPECT_FALSE(vitrel::ServiceTable(first_.render.get()).Find(kCardCallbackServices.At(0)));
}

// Each answer the render controller's links gave as "missing" is the view's
// object now.
TEST_F(OrvoFrameworkLinksTest, EachLinkReachesTheViewsObject) {
  first_.Start();
  second_.Start();
  CZvViewControlerLinks* links = first_.links();
  ASSERT_NE(nullptr, links);
  CZvViewRenderLinks& renderLinks = first_.framework->GetUserParameter()->GetServiceLinks().GetRenderLinks();

  // Render status listener: told the engine id and the status, by the
  // render controller at each frame's begin.
  std::vector<std::pair<int32_t, int64_t>> statuses;
  renderLinks.SetRenderStatusListener(
      [&statuses](int32_t engine, int64_t status) { statuses.emplace_back(engine, status); });
  first_.framework->GetViewControlers()->GetRenderControler()->OnFrameBegin();
  ASSERT_EQ(1u, statuses.size());
  EXPECT_EQ(61, statuses[0].first);
  EXPECT_EQ(kRenderStatusFrameBegin, statuses[0].second);
  // The other map's listener is its own.
  EXPECT_FALSE(second_.framework->GetUserParameter()->GetServiceLinks().GetRenderLinks().HasRenderStatusListener());

  // Camera-mode switch flag.
  links->SetCameraModeSwitch(true);
  EXPECT_TRUE(renderLinks.IsCameraModeSwitched());
  links->SetCameraModeSwitch(false);
  EXPECT_FALSE(renderLinks.IsCameraModeSwitched());

  // Raindrop parameters of the current render pipeline.
  auto* pipeline = dynamic_cast<vitrel::RenderPipeline*>(first_.render->GetRenderQueueSet());
  ASSERT_NE(nullptr, pipeline);
  const float values[6] = {0.5f, 2.0f, 0.25f, 3.0f, 0.75f, 4.0f};
  links->SetLightStyle(values);
  const vitrel::RaindropSettings* raindrop = pipeline->GetSettings().post_effects.Raindrop();
  ASSERT_NE(nullptr, raindrop);
  for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(values[i], raindrop->values[i]) << i;

  // Enabled keys.
  EXPECT_FALSE(links->IsKeyEnabled(0x010003));
  renderLinks.EnableKey(0x010003, true);
  EXPECT_TRUE(links->IsKeyEnabled(0x010003));
  EXPECT_FALSE(second_.links()->IsKeyEnabled(0x010003));

  // First-frame records go to the event track manager's statistics
  // messages; without texts nothing is sent (and nothing breaks).
  links->SendFirstFrameRecords("text:12", "ES3:TRUE,2");
  links->SendFirstFrameRecords(nullptr, nullptr);
}
