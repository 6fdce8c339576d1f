// Overlays shared between the host's threads and the engine's logic thread:
// priority changes and re-sorts race adding, removing, clearing and
// the facet going away; junction-view notices race the wrapper's end.
#include <stdint.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "engine/overlay_facade.h"
#include "gtest/gtest.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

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
  while (!started.load()) std::this_thread::yield();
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
    while (!started.load()) std::this_thread::yield();
    wrapper.reset();  // removes its listener, waiting for a notice in progress
    render.join();
    EXPECT_EQ(overlay->getListener(), nullptr);
  }
}

}  // namespace
