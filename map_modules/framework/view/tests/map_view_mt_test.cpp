// A map view read from a foreign thread while the GL thread destroys its
// resources: the alive flag and the facet table stay consistent; the host's
// setters of its user parameters against its logic frames.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/map_view_selector.h"
#include "platform/tests/wait_until.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/pipeline/base_view.h"

namespace {

// Each test builds a render base and a map view on its own thread, then sets a second thread
// against them: a reader during destruction, or a setter during logic frames. Atomic counters pace
// the two sides, so that they overlap without depending on sleeps. Wrong results are merely
// counted while the threads run and are checked once the threads are joined. Both end in the same
// order: onDestroyBegin, destroyResource, the view's Release, and last the base's Shutdown.
TEST(MapViewMtTest, ForeignThreadSeesAliveAndFacetsWhileTheGLThreadDestroys) {
  vitrel::SmartPtr<vitrel::BaseView> base = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
  base->GetFramework()->GetStateMachine()->SetupEntries();
  ASSERT_TRUE(base->Init());
  veld::MapViewInitParam param;
  param.engineId = 5;
  veld::DeviceAttr attr;
  veld::MapViewResourceManager resources;
  veld::CMapView* view = new veld::CMapView(base.Get(), nullptr, &attr, &param, &resources, nullptr, nullptr, nullptr);
  std::string builtinDocument;
  view->parts().setup.InitMapStateAndRes(builtinDocument);

  std::atomic<bool> stop{false};
  std::atomic<int> readsWhileAlive{0};
  std::atomic<int> readsAfterDeath{0};
  std::atomic<int> wrongFacets{0};
  std::thread reader([&] {
    bool sawDeath = false;
    while (!stop.load(std::memory_order_acquire)) {
      bool alive = view->isAlive();
      if (sawDeath && alive) wrongFacets.fetch_add(1);  // never alive again
      sawDeath = sawDeath || !alive;
      veld::IInterfaceBase* facet = view->getInterfaceInner(veld::kFacetMessageManager);
      // Null is an accepted answer here, as the facet may already be gone. A facet that does come
      // back must name the right id, and the reader gives its reference back with Release.
      if (facet != nullptr) {
        if (facet->getInterfaceId() != veld::kFacetMessageManager) wrongFacets.fetch_add(1);
        facet->Release();
      }
      (alive ? readsWhileAlive : readsAfterDeath).fetch_add(1, std::memory_order_relaxed);
    }
  });

  // Destruction waits for 200 reads of a living view, so it starts while the reader is in the
  // middle of its loop.
  engine_test::WaitUntil([&] { return readsWhileAlive.load() >= 200; });
  std::thread gl([&] {
    view->parts().deviceHooks.onDestroyBegin();
    view->destroyResource();
  });
  gl.join();
  // Counting restarts once the GL thread has finished: with 37 dead reads so far, the wait below
  // ends at 237.
  const int deathReads = readsAfterDeath.load();
  engine_test::WaitUntil([&] { return readsAfterDeath.load() >= deathReads + 200; });
  stop.store(true, std::memory_order_release);
  // The reader uses the raw view pointer, so it has to be joined before the view is released.
  reader.join();

  EXPECT_EQ(0, wrongFacets.load());
  EXPECT_FALSE(view->isAlive());
  EXPECT_EQ(nullptr, view->getInterfaceInner(veld::kFacetMessageManager));
  view->Release();
  base->Shutdown();
}

// The host's setters of a view's user parameters (log switch, camera mode,
// business events posted from a worker, the style's traffic name) against
// the logic frames that read them.
TEST(MapViewMtTest, HostSettersOfTheUserParametersRaceNoLogicFrame) {
  vitrel::SmartPtr<vitrel::BaseView> base = vitrel::SmartPtr<vitrel::BaseView>::Adopt(new vitrel::BaseView());
  base->GetFramework()->GetStateMachine()->SetupEntries();
  ASSERT_TRUE(base->Init());
  veld::MapViewInitParam param;
  param.engineId = 6;
  veld::DeviceAttr attr;
  veld::MapViewResourceManager resources;
  veld::CMapView* view = new veld::CMapView(base.Get(), nullptr, &attr, &param, &resources, nullptr, nullptr, nullptr);
  std::string builtinDocument;
  view->parts().setup.InitMapStateAndRes(builtinDocument);
  CZvMapUserParameter* params = view->getFramework()->GetUserParameter();
  vitrel::Framework* framework = view->GetMapEnv();

  constexpr int kRounds = 300;
  std::atomic<int> hostRounds{0};
  std::atomic<int> frames{0};
  std::thread host([&] {
    // Each side runs at least 300 rounds and goes on until the other has done so too. If the host
    // reaches 300 while the frames stand at 120, it keeps setting values.
    for (int i = 0; i < kRounds || frames.load(std::memory_order_acquire) < kRounds; ++i) {
      view->setViewLogFlag((i & 1) != 0);
      params->GetServiceLinks().SetCameraMode(i % 5);
      params->GetServiceLinks().SetTrafficStyleName((i & 1) != 0 ? "tmc_a.data" : "tmc_b.data");
      // No message proxy: the view's observer takes nothing.
      params->PostToBusinessObserver(1, [] {});
      hostRounds.fetch_add(1, std::memory_order_release);
    }
  });
  int wrong = 0;
  int logOn = 0;
  while (frames.load() < kRounds || hostRounds.load(std::memory_order_acquire) < kRounds) {
    framework->UpdateLogic(16);
    const int32_t mode = view->parts().selector->cameraMode();
    const std::string name = params->GetServiceLinks().GetTrafficStyleName();
    // The host writes modes 0 to 4 through i % 5 and two names in turn. An empty name is allowed
    // because a frame may run before the first set; anything else would be a torn or foreign
    // value.
    if (mode < 0 || mode > 4 || !(name.empty() || name == "tmc_a.data" || name == "tmc_b.data")) ++wrong;
    logOn += params->GetServiceLinks().IsViewLogOn() ? 1 : 0;
    frames.fetch_add(1, std::memory_order_release);
  }
  host.join();
  EXPECT_EQ(0, wrong);
  // How often the log was seen on depends on timing. Each frame adds 0 or 1, so the frame count is
  // its upper bound.
  EXPECT_LE(logOn, frames.load());
  view->parts().deviceHooks.onDestroyBegin();
  view->destroyResource();
  view->Release();
  base->Shutdown();
}

}  // namespace
