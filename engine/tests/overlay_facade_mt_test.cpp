// Overlays shared between the host's threads and the engine's logic thread:
// priority changes and re-sorts race adding, removing, clearing and
// the facet going away; junction-view notices race the wrapper's end; a
// host holding the overlays lock changes an overlay while another host's
// command waits for that lock; the junction relay's read-backs race the
// wrapper's end.
#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/overlay_facade.h"
#include "gtest/gtest.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "platform/tests/wait_until.h"

namespace {

TEST(OverlayFacadeMtTest, HostCallsRaceTheViewsOverlayChanges) {
  for (int round = 0; round < 20; ++round) {
    auto facet = vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl>::Adopt(new veld::CMapOverlaysOperatorImpl(nullptr));
    auto facade = std::make_unique<orvo_app::OverlayFacade>(facet.Get());
    std::vector<std::unique_ptr<orvo_app::OverlayWrapper>> wrappers;
    for (int kind : {orvo_app::kOverlayKindPolyline, orvo_app::kOverlayKindTurnArrow, orvo_app::kOverlayKindRoute})
      wrappers.push_back(facade->createOverlay(kind, 0));

    std::atomic<bool> stop{false};
    std::thread host([&] {
      int i = 0;
      while (!stop.load()) {
        for (auto& w : wrappers) {
          w->setOverlayOnTop(true);
          w->setOverlayPriority(i % 7);
          w->setVisible(i % 2 == 0);
          (void)w->getOverlayPriority();
          (void)w->getCount();
        }
        ++i;
      }
    });
    for (int i = 0; i < 50; ++i) {
      for (auto& w : wrappers) facade->addGLOverlay(w.get());
      facade->removeGLOverlay(wrappers[static_cast<size_t>(i) % wrappers.size()].get());
      facade->sortAllGLOverlay();
      if (i % 10 == 9) facade->clearAllGLOverlay(0);
    }
    for (auto& w : wrappers) facade->addGLOverlay(w.get());
    // The view lets go of its facet while the host still calls.
    facade.reset();
    facet.Reset();
    std::this_thread::yield();
    stop.store(true);
    host.join();
    // The overlays outlive the facet through their handles.
    EXPECT_EQ(wrappers[0]->getType(), 1);
    EXPECT_EQ(wrappers[1]->getType(), 4);
    EXPECT_EQ(wrappers[2]->getType(), 16);
    wrappers[0]->setOverlayOnTop(true);
    EXPECT_EQ(wrappers[0]->getOverlayPriority(), 21);
  }
}

TEST(OverlayFacadeMtTest, PrioritiesOfUnlockedOverlaysRaceTheViewsSorts) {
  // Overlays made without their own lock: the host sets a priority while
  // the view adds and sorts by it.
  auto facet = vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl>::Adopt(new veld::CMapOverlaysOperatorImpl(nullptr));
  orvo_app::OverlayFacade facade(facet.Get());
  std::vector<std::unique_ptr<orvo_app::OverlayWrapper>> wrappers;
  wrappers.push_back(facade.createArrowOverlay(false));
  wrappers.push_back(facade.createPolylineOverlay(false));
  std::atomic<bool> started{false};
  std::thread host([&] {
    started.store(true);
    for (int i = 0; i < 500; ++i) {
      for (auto& w : wrappers) w->setOverlayPriority(i % 7);
    }
  });
  engine_test::WaitUntil([&] { return started.load(); });
  for (int i = 0; i < 200; ++i) {
    for (auto& w : wrappers) facade.addGLOverlay(w.get());
    facade.sortAllGLOverlay();
    facade.removeGLOverlay(wrappers[static_cast<size_t>(i) % wrappers.size()].get());
  }
  host.join();
  wrappers[0]->setOverlayPriority(3);
  EXPECT_EQ(3, wrappers[0]->getOverlayPriority());
}

TEST(OverlayFacadeMtTest, JunctionNoticesRaceTheWrappersEnd) {
  auto facet = vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl>::Adopt(new veld::CMapOverlaysOperatorImpl(nullptr));
  orvo_app::OverlayFacade facade(facet.Get());
  for (int round = 0; round < 50; ++round) {
    auto wrapper = facade.createVectorOverlay(false);
    vitrel::SmartPtr<veld::MapVectorOverlay> overlay(
        static_cast<veld::MapVectorOverlay*>(wrapper->handle()->overlay()));
    wrapper->installListener();
    std::atomic<bool> started{false};
    std::thread render([&] {
      started.store(true);
      for (int i = 0; i < 200; ++i) overlay->notifyListener(1);
    });
    engine_test::WaitUntil([&] { return started.load(); });
    wrapper.reset();  // removes its listener, waiting for a notice in progress
    render.join();
    EXPECT_EQ(overlay->getListener(), nullptr);
  }
}

// The relay's read-backs complete on the render thread, here racing the
// wrapper's end: a read-back either reaches the wrapper's callback or,
// after the wrapper went, frees its copy (the sanitizer builds see a use
// after free or a leak).
class KeptReadBackOverlay : public veld::MapVectorOverlay {
 public:
  KeptReadBackOverlay() : veld::MapVectorOverlay(false) {}
  void getImageArea(int32_t& width, int32_t& height) const override {
    width = 2;
    height = 2;
  }
  int32_t captureScreenshot(int32_t, int32_t, int32_t, int32_t, veld::VectorScreenshotListener l, void* c) override {
    listener = l;
    context = c;
    return 3;
  }
  veld::VectorScreenshotListener listener = nullptr;
  void* context = nullptr;
};

class KeptReadBackFacet : public veld::CMapOverlaysOperatorImpl {
 public:
  KeptReadBackFacet() : veld::CMapOverlaysOperatorImpl(nullptr) {}
  veld::MapOverlayWrap createOverlay(int32_t type, bool flag) override {
    if (type != veld::kMapOverlayTypeVectorJunction) return veld::CMapOverlaysOperatorImpl::createOverlay(type, flag);
    last = new KeptReadBackOverlay();  // a counted object: the proxy adopts it
    return vitrel::MakeSmart<veld::MapOverlayProxy>(last);
  }
  KeptReadBackOverlay* last = nullptr;
};

class CountingImages : public orvo_app::OverlayTextureCallback {
 public:
  void onTexture(const void*, int32_t, int32_t) override {}
  void onImage(uint32_t* pixels, int32_t, int32_t) override {
    images.fetch_add(1);
    free(pixels);
  }
  std::atomic<int32_t> images{0};
};

TEST(OverlayFacadeMtTest, RelayReadBacksRaceTheWrappersEnd) {
  auto facet = vitrel::SmartPtr<KeptReadBackFacet>::Adopt(new KeptReadBackFacet());
  orvo_app::OverlayFacade facade(facet.Get());
  auto callback = vitrel::SmartPtr<CountingImages>::Adopt(new CountingImages());
  uint8_t rgba[16] = {};
  for (int round = 0; round < 50; ++round) {
    auto wrapper = facade.createVectorOverlay(false);
    vitrel::SmartPtr<veld::MapBaseOverlay> keep(facet->last);
    KeptReadBackOverlay* overlay = facet->last;
    wrapper->setTextureCallback(callback.Get());
    wrapper->installListener();
    wrapper->bindTextureRelay();
    overlay->setDisplayMode(1);
    overlay->notifyListener(1);
    ASSERT_NE(overlay->listener, nullptr);
    // While the wrapper lives a read-back reaches its callback.
    const int32_t before = callback->images.load();
    overlay->listener(rgba, 2, 2, overlay->context);
    EXPECT_EQ(callback->images.load(), before + 1);
    std::atomic<bool> started{false};
    std::thread render([&] {
      started.store(true);
      for (int i = 0; i < 20; ++i) overlay->listener(rgba, 2, 2, overlay->context);
    });
    engine_test::WaitUntil([&] { return started.load(); });
    wrapper.reset();
    render.join();
  }
  EXPECT_GE(callback->images.load(), 50);
  EXPECT_LE(callback->images.load(), 50 * 21);
}

// Before any frame drives a view's queue, a host's change applies on its
// own thread under the queue's lock, which comes before the overlays mutex.
// A host holding the overlays lock (lockOverlays) whose change or query
// reaches the overlay meanwhile runs it at once under the mutex it holds:
// it would otherwise wait for the queue's lock, held by another host whose
// inline command waits for the overlays mutex (a deadlock). Both calls.
TEST(OverlayFacadeMtTest, AHostHoldingTheOverlaysLockChangesWhileAnotherHostsCommandWaitsForTheLock) {
  const struct {
    const char* call;
    bool ask;
  } cases[] = {{"PostOverlayChange", false}, {"AskOverlay", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    auto view = vitrel::MakeSmart<veld::CMapView>(311);
    view->createFacets();
    vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> facet = veld::GetMapOverlaysOperator(view.Get());
    ASSERT_TRUE(facet);
    veld::MapOverlayWrap overlay = facet->createOverlay(veld::kMapOverlayTypeDefault, true);
    facet->addOverlay(overlay);
    ASSERT_EQ(1, facet->getOverlayCount());

    bool ran = false;
    veld::overlay_test::WriteWhileAnotherHostsCommandWaitsForTheOverlaysLock(facet.Get(), c.call, [&] {
      auto body = [&](veld::MapBaseOverlay*) { ran = true; };
      if (c.ask) orvo_app::AskOverlay(overlay, body);
      else orvo_app::PostOverlayChange(overlay, body);
    });
    EXPECT_TRUE(ran);
    facet->removeOverlay(overlay);
  }
}

}  // namespace
