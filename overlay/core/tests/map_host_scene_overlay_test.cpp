// The host's drawing inside the map's 3D scene: the slot (a drawing may
// change its own slot; the clear from another thread is in the _mt test),
// the render step's handling of the render system's GL
// state, and the overlay's place (the end of the buildings) and layout
// (its renderer queued while a drawing is set and the overlay may lay out).
#include "overlay/core/render/map_host_scene_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/gles/tests/egl_test_support.h"

namespace veld {
namespace {

TEST(HostSceneDrawTest, ADrawingRunsUntilClearedAndMayChangeItsOwnSlot) {
  HostSceneDraw slot;
  EXPECT_FALSE(slot.isSet());
  EXPECT_FALSE(slot.run());
  int runs = 0;
  slot.set([&runs] { ++runs; });
  EXPECT_TRUE(slot.isSet());
  EXPECT_TRUE(slot.run());
  EXPECT_TRUE(slot.run());
  EXPECT_EQ(runs, 2);
  EXPECT_EQ(slot.runCount(), 2);
  // A drawing that clears its slot (a host call made inside it) does not
  // wait for itself: the clear holds once it returns.
  slot.set([&slot, &runs] {
    ++runs;
    slot.set(nullptr);
    EXPECT_TRUE(slot.isSet());
    EXPECT_FALSE(slot.run());
  });
  EXPECT_TRUE(slot.run());
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(slot.isSet());
  EXPECT_FALSE(slot.run());
}

// The calls the render step makes of the render system, in order.
class StateLog : public egl_test::FakeRenderSystem {
 public:
  StateLog() : FakeRenderSystem(vitrel::kRenderSystemGLES3) {}
  bool PushState(uint32_t flags) override {
    calls.push_back("push " + std::to_string(flags));
    return true;
  }
  bool PopState() override {
    calls.push_back("pop");
    return true;
  }
  void ResetState() override { calls.push_back("reset"); }
  void ResetChangedState() override { calls.push_back("reset changed"); }
  std::vector<std::string> calls;
};

TEST(HostSceneRendererTest, TheHostDrawsInTheResetStateWithThePassTargetKeptAndTheStateForgottenAfter) {
  auto slot = std::make_shared<HostSceneDraw>();
  StateLog system;
  vitrel::RenderDrawParameter parameter;
  parameter.render_system = &system;
  vitrel::SmartPtr<HostSceneRenderer> renderer = vitrel::MakeSmart<HostSceneRenderer>(slot);
  renderer->Render(&parameter);
  EXPECT_TRUE(system.calls.empty()) << "nothing without a drawing";
  slot->set([&system] { system.calls.push_back("host draws"); });
  renderer->Render(&parameter);
  const std::string pushed = "push " + std::to_string(vitrel::kPushViewport | vitrel::kPushFramebuffer);
  EXPECT_EQ(system.calls, (std::vector<std::string>{"reset changed", pushed, "host draws", "reset", "pop"}));
  system.calls.clear();
  renderer->Render(nullptr);
  EXPECT_TRUE(system.calls.empty());
  // The main scene pass alone draws it: no shadow, pre-pass or
  // reflection flag.
  EXPECT_EQ(renderer->GetFlagWord(), vitrel::RenderObj::kDefaultFlagWord);
}

class HostSceneOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = vitrel::MakeSmart<CountingMapView>(3);
    view_->createFacets();
  }
  vitrel::SmartPtr<CountingMapView> view_;
};

TEST_F(HostSceneOverlayTest, ItLaysOutAtTheEndOfTheBuildingsWhileADrawingIsSet) {
  auto slot = std::make_shared<HostSceneDraw>();
  MapOverlayWrap overlay = MakeHostSceneOverlay(slot);
  ASSERT_TRUE(overlay);
  auto* impl = static_cast<MapHostSceneOverlay*>(overlay->getImpl());
  std::vector<int32_t> layers;
  impl->getRenderLayers(layers);
  EXPECT_EQ(layers, (std::vector<int32_t>{kHostSceneLayer}));
  overlay->setMapView(view_.Get());

  auto queue = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
  auto blended = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
  vitrel::LayoutParameter layout;
  layout.SetQueues(queue.Get(), blended.Get());
  auto layOut = [&] {
    queue->Clear();
    impl->lock();
    impl->Layout(&layout);
    impl->unlock();
    return queue->Size();
  };
  EXPECT_EQ(layOut(), 0u) << "no drawing";
  slot->set([] {});
  ASSERT_EQ(layOut(), 1u);
  EXPECT_EQ(queue->GetAt(0), impl->renderer());
  overlay->setVisible(false);
  EXPECT_EQ(layOut(), 0u) << "hidden";
  overlay->setVisible(true);
  EXPECT_EQ(layOut(), 1u);
  slot->set(nullptr);
  EXPECT_EQ(layOut(), 0u) << "cleared";
  impl->lock();
  impl->Layout(nullptr);
  impl->unlock();
}

}  // namespace
}  // namespace veld
