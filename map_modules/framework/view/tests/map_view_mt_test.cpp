// A map view read from a foreign thread while the GL thread destroys its
// resources: the alive flag and the facet table stay consistent.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "render/base/state_machine.h"
#include "render/pipeline/base_view.h"

namespace {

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
      if (facet != nullptr) {
        if (facet->getInterfaceId() != veld::kFacetMessageManager) wrongFacets.fetch_add(1);
        facet->Release();
      }
      (alive ? readsWhileAlive : readsAfterDeath).fetch_add(1, std::memory_order_relaxed);
    }
  });

  while (readsWhileAlive.load() < 200) std::this_thread::yield();
  std::thread gl([&] {
    view->parts().deviceHooks.onDestroyBegin();
    view->destroyResource();
  });
  gl.join();
  const int deathReads = readsAfterDeath.load();
  while (readsAfterDeath.load() < deathReads + 200) std::this_thread::yield();
  stop.store(true, std::memory_order_release);
  reader.join();

  EXPECT_EQ(0, wrongFacets.load());
  EXPECT_FALSE(view->isAlive());
  EXPECT_EQ(nullptr, view->getInterfaceInner(veld::kFacetMessageManager));
  view->Release();
  base->Shutdown();
}

}  // namespace
