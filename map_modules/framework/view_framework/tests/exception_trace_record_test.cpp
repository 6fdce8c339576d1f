// The blank-map watchdog over the fixture city's real scenes: when it
// starts (first render, back to the foreground, after a minute), what it
// reports once both scenes are examined (blank scenes, layers off, nothing
// for a healthy map), the display-level end of a check, and the ten-report
// limit after which it is gone.
#include "map_modules/framework/view_framework/exception_trace_record.h"

#include <gtest/gtest.h>
#include <stdint.h>
#include <stdio.h>

#include <chrono>
#include <string>
#include <thread>

#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/param/core_user_parameter_ids.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "qtk/tests/host_log_capture.h"
#include "render/base/state_machine.h"
#include "render/framework/scenes/scene_manager.h"
#include "render/gles/tests/egl_test_support.h"

namespace {

using cityview::CityView;
using veld::ExceptionTraceRecord;

constexpr auto kTraceTestBound = std::chrono::seconds(120);
constexpr auto kTraceTestPause = std::chrono::milliseconds(1);
constexpr int32_t kTraceTestSide = 64;

class ExceptionTraceRecordTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(view_.Open(kTraceTestSide, kTraceTestSide, 2, true)) << view_.error();
    // The framework's own watchdog stays out of the way.
    if (ExceptionTraceRecord* own = view_.view()->GetExceptionTrace()) own->Stop();
    trace_ = std::make_unique<ExceptionTraceRecord>(view_.render(), view_.view()->GetUserParameter(), 23, 4,
                                                    [this] { return now_; });
    char self[32];
    snprintf(self, sizeof self, "[this=%p]", static_cast<void*>(trace_.get()));
    self_ = self;
  }
  void TearDown() override {
    trace_.reset();
    view_.Close();
  }

  // One logic frame and its drawing.
  void Frame() {
    view_.Frame(false);
    view_.DrawFrame();
  }
  // Runs frames until the standard tiles of the view's level and the road
  // tiles are all finished.
  bool Settle() {
    const auto end = std::chrono::steady_clock::now() + kTraceTestBound;
    while (std::chrono::steady_clock::now() < end) {
      Frame();
      size_t complete = 0;
      const size_t count = view_.CountAtViewLevel(&complete);
      if (count > 0 && complete == count && view_.RoadTilesLaidOut()) return true;
      std::this_thread::sleep_for(kTraceTestPause);
    }
    return false;
  }
  void LookAtCity() {
    const cityview::Anchor& anchor = view_.anchor();
    view_.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
    view_.Frame(true);
  }
  // The first complete render (the state may be set already by the view's
  // own start).
  void FirstRender() {
    view_.states()->SetBool(veld::kTraceBoolFirstRender, false);
    view_.states()->SetBool(veld::kTraceBoolFirstRender, true);
  }
  void Foreground() {
    view_.states()->SetInt(veld::kTraceIntPauseState, 1);
    view_.states()->SetInt(veld::kTraceIntPauseState, veld::kTracePauseForeground);
  }
  // The show options of roads and of the region's base map, from which the
  // layer states follow in the next frame.
  void SetLayers(bool on) {
    view_.states()->SetBool(maco::kBoolStateShowRoad, on);
    view_.states()->SetBool(maco::kBoolStateShowRegion, on);
    Frame();
  }
  void SetDataLevels(int32_t sceneId, const char* levels) {
    auto* scene = dynamic_cast<maco::MapCoreScene*>(view_.render()->GetSceneManager()->FindScene(sceneId).Get());
    ASSERT_NE(scene, nullptr);
    ASSERT_NE(scene->GetSource(), nullptr);
    ASSERT_TRUE(scene->GetSource()->SetDataLevels(levels));
  }
  // Report lines of this watchdog at error level in the engine log.
  int Reports(const char* type) {
    int count = 0;
    for (const egl_test::LogCollector::Line& line : engineLog_.Lines()) {
      if (line.tag == "ExceptionTrace" && line.level == 64 && line.text.find(self_) == 0 &&
          line.text.find(type) != std::string::npos) {
        ++count;
      }
    }
    return count;
  }
  bool Logged(const std::string& part) {
    for (const egl_test::LogCollector::Line& line : engineLog_.Lines()) {
      if (line.text.find(self_) == 0 && line.text.find(part) != std::string::npos) return true;
    }
    return false;
  }

  qtk_test::HostLogCapture log_;
  egl_test::LogCollector engineLog_;
  CityView view_;
  std::unique_ptr<ExceptionTraceRecord> trace_;
  std::string self_;
  double now_ = 1000.0;
};

// Nothing before the first render; after it a check runs frame by frame
// until both scenes are finished: a healthy map gives no report, with both
// layers off it gives type 1 (engine log at error level and the host's
// sink), with both scenes out of their display levels the check ends with
// the display-level line.
TEST_F(ExceptionTraceRecordTest, AfterTheFirstRenderTheSettledScenesAreExamined) {
  LookAtCity();
  Frame();
  EXPECT_FALSE(trace_->IsChecking());
  FirstRender();
  EXPECT_TRUE(Logged("MapFirstRenderFinish, Start Check"));
  EXPECT_TRUE(trace_->IsChecking());
  ASSERT_TRUE(Settle());
  // Healthy: the layers are on and the tiles have content.
  Frame();
  EXPECT_FALSE(trace_->IsChecking());
  EXPECT_TRUE(trace_->GetRoadTrace().checked);
  EXPECT_FALSE(trace_->GetStandardTrace().empty);
  EXPECT_EQ(Reports("ExceptionType="), 0);

  // Both layers off.
  SetLayers(false);
  Foreground();
  EXPECT_TRUE(Logged("From background to foreground"));
  Frame();
  EXPECT_EQ(Reports("ExceptionType=1, engineId=23, engineType=4, mapMode={0,0,0}"), 1);
  EXPECT_TRUE(log_.sinkHas("ExceptionType=1"));
  EXPECT_EQ(trace_->GetReportCount(), 1);
  EXPECT_FALSE(trace_->IsChecking());

  // Out of both display levels: the check ends without a report.
  SetDataLevels(veld::kTraceRoadScene, "19");
  SetDataLevels(veld::kTraceStandardScene, "19");
  Foreground();
  Frame();
  EXPECT_TRUE(Logged("Not within the disLevel of Standard and Road"));
  EXPECT_TRUE(Logged("dataType=2,don't within displaylevel"));
  EXPECT_FALSE(trace_->IsChecking());
  EXPECT_EQ(trace_->GetReportCount(), 1);
}

// The pause state: 1 starts nothing, 2 starts a check; idle for under a
// minute nothing runs, after a minute a check starts by itself.
TEST_F(ExceptionTraceRecordTest, ForegroundAndTheMinuteStartChecks) {
  LookAtCity();
  FirstRender();
  ASSERT_TRUE(Settle());
  Frame();
  ASSERT_FALSE(trace_->IsChecking());
  SetLayers(false);

  view_.states()->SetInt(veld::kTraceIntPauseState, 1);
  Frame();
  EXPECT_EQ(trace_->GetReportCount(), 0);
  view_.states()->SetInt(veld::kTraceIntPauseState, veld::kTracePauseForeground);
  EXPECT_TRUE(trace_->IsChecking());
  Frame();
  EXPECT_EQ(trace_->GetReportCount(), 1);

  now_ += veld::kTraceWaitSeconds - 1;
  Frame();
  EXPECT_FALSE(trace_->IsChecking());
  EXPECT_EQ(trace_->GetReportCount(), 1);
  now_ += 2;
  Frame();
  EXPECT_TRUE(Logged("Waiting time reached 60S"));
  EXPECT_EQ(trace_->GetReportCount(), 2);
}

// The road scene out of its level counts as checked and empty; the standard
// scene showing only tiles without data (the view looks where the server has
// none) is empty too: type 0.
TEST_F(ExceptionTraceRecordTest, ScenesWithoutDataGiveABlankMapReport) {
  const cityview::Anchor& anchor = view_.anchor();
  view_.Look(anchor.lon + 20.0, anchor.lat, cityview::kViewZoom);
  view_.Frame(true);
  SetDataLevels(veld::kTraceRoadScene, "19");
  FirstRender();
  const auto end = std::chrono::steady_clock::now() + kTraceTestBound;
  while (trace_->IsChecking() && std::chrono::steady_clock::now() < end) {
    Frame();
    std::this_thread::sleep_for(kTraceTestPause);
  }
  EXPECT_EQ(Reports("ExceptionType=0"), 1);
  EXPECT_TRUE(trace_->GetStandardTrace().checked);
  EXPECT_TRUE(trace_->GetStandardTrace().empty);
  EXPECT_FALSE(trace_->GetRoadTrace().inDisplayLevel);
}

// Ten reports, then the "maximum number" line; the watchdog has left the
// state machine and the layout list: nothing runs any more.
TEST_F(ExceptionTraceRecordTest, TheTenthReportEndsTheWatchdog) {
  LookAtCity();
  FirstRender();
  ASSERT_TRUE(Settle());
  SetLayers(false);
  for (int i = 0; i < veld::kTraceMaxCount + 3; ++i) {
    Foreground();
    Frame();
  }
  EXPECT_EQ(trace_->GetReportCount(), veld::kTraceMaxCount);
  EXPECT_EQ(Reports("ExceptionType=1"), veld::kTraceMaxCount);
  EXPECT_TRUE(
      Logged("The maximum number of statistics has been reached，Don't Check，m_currentLogCount=10，MAX_COUNT=10"));
  EXPECT_TRUE(trace_->IsStopped());
  now_ += 10 * veld::kTraceWaitSeconds;
  Foreground();
  Frame();
  EXPECT_FALSE(trace_->IsChecking());
  EXPECT_EQ(Reports("ExceptionType=1"), veld::kTraceMaxCount);
}

}  // namespace
