// The render controller's completeness check in a real view: the fixture
// city's tiles come from the loopback tile server and are drawn on Mesa;
// the controller's frame steps run around each logic frame as the map
// view runs them. The first-frame event (binder event 9, host code 15)
// comes once, and only in a frame in which every visible standard tile is
// drawable; a render-complete request (boolean 24, which a view's default
// profile sets) is answered once with event 8 (host code 13) in a complete
// frame and then cleared.
#include <gtest/gtest.h>
#include <stdint.h>

#include <chrono>
#include <thread>
#include <vector>

#include "map_modules/framework/view_framework/binders/orvo_observer_binder.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "map_modules/framework/view_framework/controllers/zv_render_controler.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace {

using cityview::CityView;

constexpr int32_t kRcSide = 128;
constexpr auto kRcBound = std::chrono::seconds(240);
constexpr auto kRcPause = std::chrono::milliseconds(1);
// Frames run after the first complete one: no further first-frame event.
constexpr int32_t kRcFramesAfter = 5;
// The host codes of binder events 8 and 9.
constexpr int32_t kRcCodeRenderComplete = kMapEventRenderCodes[kRenderEventRenderComplete];
constexpr int32_t kRcCodeFirstFrame = kMapEventRenderCodes[kRenderEventFirstFrame];

// The host side of the observer binder: the render codes it was given.
class RcEventSink : public veld::IMapCoreEventSink {
 public:
  void onMapRender(int32_t /*engineId*/, int32_t renderType) override { codes.push_back(renderType); }
  void onMapValue(int32_t, int32_t) override {}
  void onBusinessEvent(int32_t, const veld::MapBusinessEvent&) override {}
  void onVisibleIndoorBuildings(int32_t, const std::vector<veld::MapIndoorRecord>&) override {}
  int32_t Count(int32_t code) const {
    int32_t n = 0;
    for (int32_t c : codes) n += c == code ? 1 : 0;
    return n;
  }
  std::vector<int32_t> codes;
};

class CityRenderCompleteTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(view_.Open(kRcSide, kRcSide, 2, true)) << view_.error(); }
  void TearDown() override {
    if (binder_ != nullptr) binder_->SetObserver(nullptr);
    view_.Close();
  }
  // One frame as the map view runs it: the controller's frame begin, the
  // logic frame with its culls, the controller's post-render step, the
  // draw.
  void RunFrame(bool moved) {
    controler_->OnFrameBegin();
    view_.Frame(moved);
    controler_->PostRenderMap();
    view_.DrawFrame();
  }
  bool StandardTilesReady() {
    vitrel::SmartPtr<maco::TileGroup> group(view_.Source() != nullptr ? view_.Source()->GetVisibleGrids() : nullptr);
    size_t count = 0;
    if (group) group->WithLock([&count](maco::TileGroup::Grids& grids) { count = grids.size(); });
    return count > 0 && CZvRenderControler::AreGroupTilesReady(group.Get(), 0, nullptr);
  }

  CityView view_;
  CZvRenderControler* controler_ = nullptr;
  OrvoObserverBinder* binder_ = nullptr;
  RcEventSink sink_;
};

TEST_F(CityRenderCompleteTest, TheFirstFrameEventComesOnceWhenTheViewIsDrawnAndARequestIsAnsweredOnce) {
  controler_ = view_.view()->GetViewControlers()->GetRenderControler();
  binder_ = view_.view()->GetBinders()->GetObserverBinder();
  ASSERT_NE(nullptr, controler_);
  ASSERT_NE(nullptr, binder_);
  binder_->SetObserver(&sink_);
  controler_->SetCompletionCheck(true);
  const bmd::FixtureCity city(cityview::kCitySeed);
  ASSERT_TRUE(cityview::LookAtParkAndRiver(view_, city));
  view_.states()->SetBool(vitrel::kBoolStateRenderCompleteRequested, true);

  const auto end = std::chrono::steady_clock::now() + kRcBound;
  bool moved = true;
  while (sink_.Count(kRcCodeFirstFrame) == 0 && std::chrono::steady_clock::now() < end) {
    RunFrame(moved);
    moved = false;
    std::this_thread::sleep_for(kRcPause);
  }
  ASSERT_EQ(1, sink_.Count(kRcCodeFirstFrame)) << "no first-frame event within the bound";
  EXPECT_TRUE(StandardTilesReady()) << "the first frame came before the view's tiles were drawable";
  EXPECT_FALSE(controler_->IsFirstFrames());
  EXPECT_TRUE(view_.states()->GetBool(vitrel::kBoolStateStartFinished));
  EXPECT_EQ(1, sink_.Count(kRcCodeRenderComplete)) << "the request is answered with the first complete frame";
  EXPECT_FALSE(view_.states()->GetBool(vitrel::kBoolStateRenderCompleteRequested));

  // Without a request nothing more comes; a new request is answered once.
  for (int32_t i = 0; i < kRcFramesAfter; ++i) RunFrame(false);
  EXPECT_EQ(1, sink_.Count(kRcCodeRenderComplete));
  view_.states()->SetBool(vitrel::kBoolStateRenderCompleteRequested, true);
  for (int32_t i = 0; i < kRcFramesAfter; ++i) RunFrame(false);
  EXPECT_EQ(2, sink_.Count(kRcCodeRenderComplete)) << ::testing::PrintToString(sink_.codes);
  EXPECT_FALSE(view_.states()->GetBool(vitrel::kBoolStateRenderCompleteRequested));
  EXPECT_EQ(1, sink_.Count(kRcCodeFirstFrame)) << "the first-frame event came again";
}

}  // namespace
