// A style switch in the frames of two maps, in this process through the
// demo host's library as mapdemo drives its maps: the fixture city served on
// loopback, two maps of the flat view created through engine handles and
// rendered on this thread, each frame read back inside the frame.
//
// - Switching one map from day to night blends: the frames after the call
//   show the block ground between the day and the night colour, moving
//   towards the night colour frame by frame, and end at the night ground;
//   the river keeps showing water (the day water, the night water or a blend
//   of the two, never the ground) in every frame, and the switched map ends
//   on the frame of a map switched at once; the change is over then; the
//   other map stays by day throughout.
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "demo/host/business/tests/demo_frame_shots.h"
#include "demo/host/business/tests/demo_process_host.h"
#include "demo/host/demo_host.h"
#include "demo/host/tests/demo_end_to_end_support.h"
#include "devkit/egl/png_writer.h"
#include "engine/map_view_entry.h"
#include "map_modules/framework/view/map_view.h"
#include "platform/log.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

// Named: the module's test files are built as one unit.
namespace demo_style_fade_test {

using namespace demo_host;  // NOLINT: the test is the library's host
using demo_frame_shots::Apart;
using demo_frame_shots::Channel;
using demo_frame_shots::RenderAndShoot;
using demo_frame_shots::Shot;
using demo_frame_shots::WriteShot;

constexpr int kSide = 384;
constexpr int kMaps = 2;
// The map that switches, and the mode and time it switches to (standard
// mode by night).
constexpr int kSwitchingMap = 1;
constexpr int32_t kModeStandard = 0;
constexpr int32_t kTimeNight = 1;
// The host's setting of the gradual style change and its shortest
// duration (ms). The change runs on the engine's clock while the frames come
// as fast as the machine renders them: the duration is stretched to hold at
// least kFramesInFade of the slowest frame pair seen before the switch, so
// that a loaded machine still shows the blend in several frames.
constexpr int32_t kGradualSetting = 89;
constexpr int32_t kFadeMillis = 1500;
constexpr int kFramesInFade = 12;
constexpr int kTimedFrames = 3;
// The night style's ground, the day and the night style's water (0xRRGGBB).
constexpr uint32_t kNightGround = 0x1B2333;
constexpr uint32_t kDayWater = 0xA8D4F5;
constexpr uint32_t kNightWater = 0x1E4A78;
// A river pixel shows water when it lies this close (largest channel
// difference) to the line from the day to the night water; the day frame
// shows the river on at least this share of the frame.
constexpr int kWaterTolerance = 12;
constexpr double kMinRiverShare = 0.02;
// The share of the river's pixels that must show water in every frame.
constexpr double kRiverWaterShare = 0.98;
// The faded map's last frame and the frame of a map switched at once may
// differ on this share of their pixels (a channel off by more than 8).
constexpr double kMaxEndDifference = 0.01;
constexpr int kEndChannelTolerance = 8;
// Bounds against a hang, far above what a loaded machine takes.
constexpr auto kReadyBound = std::chrono::minutes(4);
constexpr auto kFadeBound = std::chrono::minutes(2);
// A pixel shows a colour when every channel is within this of it.
constexpr int kSameTolerance = 8;
// The day ground covers at least this share of the frame.
constexpr double kMinGroundShare = 0.05;
// A frame is in between when its progress lies inside these bounds, and a
// later frame may fall this far behind an earlier one (read-back rounding).
constexpr double kBetweenLow = 0.05;
constexpr double kBetweenHigh = 0.95;
constexpr double kProgressSlack = 0.02;
// The frames after the switch stop once this many show the night ground.
constexpr int kSettledFrames = 3;

// The commonest colour of a frame (the ground of the flat view).
uint32_t CommonestColour(const Shot& shot) {
  std::map<uint32_t, size_t> counts;
  for (int y = 0; y < shot.height; ++y) {
    for (int x = 0; x < shot.width; ++x) ++counts[shot.Pixel(x, y)];
  }
  uint32_t best = 0;
  size_t most = 0;
  for (const auto& entry : counts) {
    if (entry.second > most) {
      most = entry.second;
      best = entry.first;
    }
  }
  return best;
}

// How far `c` lies from the nearest blend of `from` and `to` (largest
// channel difference).
int BlendDistance(uint32_t c, uint32_t from, uint32_t to) {
  double along = 0.0, length = 0.0;
  for (int shift : {16, 8, 0}) {
    const double d = Channel(to, shift) - Channel(from, shift);
    along += (Channel(c, shift) - Channel(from, shift)) * d;
    length += d * d;
  }
  const double t = length > 0.0 ? std::min(1.0, std::max(0.0, along / length)) : 0.0;
  int most = 0;
  for (int shift : {16, 8, 0}) {
    const double blend = Channel(from, shift) + t * (Channel(to, shift) - Channel(from, shift));
    most = std::max(most, static_cast<int>(lround(fabs(Channel(c, shift) - blend))));
  }
  return most;
}

// The pixels of two frames of one size with a channel off by more than
// `tolerance`.
size_t DifferingPixels(const Shot& a, const Shot& b, int tolerance) {
  size_t differing = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (Apart(a.Pixel(x, y), b.Pixel(x, y)) > tolerance) ++differing;
    }
  }
  return differing;
}

// The view's engine states, or null.
vitrel::StateMachine* ViewStates(DemoMap* map) {
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  veld::CMapView* view = entry != nullptr ? entry->getView() : nullptr;
  vitrel::Framework* framework = view != nullptr ? view->GetMapEnv() : nullptr;
  return framework != nullptr ? framework->GetStateMachine() : nullptr;
}

struct Probe {
  std::vector<std::pair<int, int>> points;
  // The mean colour of the points, per channel (r, g, b).
  void Mean(const Shot& shot, double out[3]) const {
    out[0] = out[1] = out[2] = 0.0;
    for (const auto& p : points) {
      const uint32_t c = shot.Pixel(p.first, p.second);
      out[0] += Channel(c, 16);
      out[1] += Channel(c, 8);
      out[2] += Channel(c, 0);
    }
    for (int i = 0; i < 3; ++i) out[i] /= static_cast<double>(points.size());
  }
  // How far the points went from `from` towards `to`: the mean colour
  // projected on the line between them (0 at `from`, 1 at `to`).
  double Progress(const Shot& shot, uint32_t from, uint32_t to) const {
    double mean[3];
    Mean(shot, mean);
    double along = 0.0, length = 0.0;
    int c = 0;
    for (int shift : {16, 8, 0}) {
      const double d = Channel(to, shift) - Channel(from, shift);
      along += (mean[c++] - Channel(from, shift)) * d;
      length += d * d;
    }
    return length > 0.0 ? along / length : 0.0;
  }
  // The share of the points whose colour lies within `tolerance` of the
  // line from `from` to `to` (a blend of the two colours).
  double ShareBetween(const Shot& shot, uint32_t from, uint32_t to, int tolerance) const {
    size_t near = 0;
    for (const auto& p : points) {
      if (BlendDistance(shot.Pixel(p.first, p.second), from, to) <= tolerance) ++near;
    }
    return points.empty() ? 0.0 : static_cast<double>(near) / points.size();
  }
  // The share of the points that show `colour` in `shot`.
  double ShareOf(const Shot& shot, uint32_t colour) const {
    size_t same = 0;
    for (const auto& p : points) {
      if (Apart(shot.Pixel(p.first, p.second), colour) <= kSameTolerance) ++same;
    }
    return points.empty() ? 0.0 : static_cast<double>(same) / points.size();
  }
};

class DemoStyleFadeTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    DemoInstallEngineLogger(platform::kLogWarn);
    set_up_ = demo_process_host::SharedHost().ok;
  }

  void SetUp() override {
    ASSERT_TRUE(set_up_) << "the network, the display or the engine did not start";
    size_.width = kSide;
    size_.height = kSide;
    size_.density = 1.0f;
  }

  void TearDown() override { DemoDestroyMaps(&maps_); }

  // Two maps of the flat view without labels or overlays, rendered until
  // their tiles are on the GPU and their day lighting is on.
  void MakeMaps() {
    const e2e::LonLat centre =
        e2e::LonLatOf(e2e::CityPointOfCell(e2e::kFlatView.centreCellX, e2e::kFlatView.centreCellY));
    const DemoCamera camera{centre.lon, centre.lat, 15.5f, 0.0f, 0.0f};
    for (int m = 0; m < kMaps; ++m) {
      maps_.push_back(std::make_unique<DemoMap>());
      maps_.back()->index = m;
      maps_.back()->labels = false;
      maps_.back()->overlays = false;
      ASSERT_TRUE(DemoCreateMap(maps_.back().get(), size_));
      ASSERT_NE(maps_.back()->deviceId, -1);
    }
    // The camera and the sky's sources before the first frame: the view
    // picks its first sky from them, and set a frame later the sky would
    // switch and cross-fade for the whole mix before the maps are ready.
    for (auto& map : maps_) {
      ASSERT_TRUE(DemoSetCamera(map.get(), camera));
      DemoInstallSkySources(map.get());
    }
    std::vector<bool> lit(maps_.size(), false);
    bool ready = false;
    const auto by = std::chrono::steady_clock::now() + kReadyBound;
    while (!ready && std::chrono::steady_clock::now() < by) {
      ready = true;
      for (size_t m = 0; m < maps_.size(); ++m) {
        DemoRenderFrame(maps_[m].get());
        lit[m] = lit[m] || DemoStartDayLighting(maps_[m].get());
        const DemoVisible seen = DemoCountVisible(maps_[m].get());
        ready = ready && lit[m] && seen.visible != 0 && seen.ready >= seen.visible && seen.skyShown;
      }
    }
    ASSERT_TRUE(ready) << "the maps did not get their tiles and lighting";
  }

  static bool set_up_;
  DemoSurfaceSize size_;
  std::vector<std::unique_ptr<DemoMap>> maps_;
};

bool DemoStyleFadeTest::set_up_ = false;

TEST_F(DemoStyleFadeTest, ADayToNightSwitchBlendsOnTheMapThatSwitched) {
  ASSERT_NO_FATAL_FAILURE(MakeMaps());
  Shot day, other;
  ASSERT_TRUE(RenderAndShoot(maps_[0].get(), size_, &other));
  ASSERT_TRUE(RenderAndShoot(maps_[1].get(), size_, &day));

  // The probes: the day ground (the commonest colour of the day frame) and
  // the river (the day water).
  const uint32_t dayGround = CommonestColour(day);
  Probe ground, river;
  for (int y = 0; y < day.height; ++y) {
    for (int x = 0; x < day.width; ++x) {
      const uint32_t c = day.Pixel(x, y);
      if (c == dayGround) ground.points.emplace_back(x, y);
      if (Apart(c, kDayWater) <= kWaterTolerance) river.points.emplace_back(x, y);
    }
  }
  ASSERT_GE(ground.points.size(), kMinGroundShare * day.width * day.height) << "the day frame shows its ground";
  ASSERT_GE(river.points.size(), kMinRiverShare * day.width * day.height) << "the day frame shows the river";
  ASSERT_GT(Apart(dayGround, kNightGround), 4 * kSameTolerance) << "day and night grounds differ";
  ASSERT_GT(BlendDistance(kNightGround, kDayWater, kNightWater), 2 * kWaterTolerance)
      << "the night ground is no blend of the waters";
  ASSERT_GE(ground.ShareOf(other, dayGround), 0.99) << "both maps draw the day frame";

  DemoMap* switching = maps_[kSwitchingMap].get();
  vitrel::StateMachine* states = ViewStates(switching);
  ASSERT_NE(nullptr, states);
  // The slowest frame pair of the loop below (both maps rendered, read back
  // and measured), before the switch.
  Shot frame, stayed;
  double slowestPairMillis = 0.0;
  for (int i = 0; i < kTimedFrames; ++i) {
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RenderAndShoot(maps_[0].get(), size_, &stayed));
    ASSERT_TRUE(RenderAndShoot(switching, size_, &frame));
    (void)ground.Progress(frame, dayGround, kNightGround);
    (void)river.ShareBetween(frame, kDayWater, kNightWater, kWaterTolerance);
    slowestPairMillis = std::max(slowestPairMillis, DemoMillisSince(start));
  }
  const int32_t fadeMillis = std::max(kFadeMillis, static_cast<int32_t>(ceil(kFramesInFade * slowestPairMillis)));
  printf("slowest frame pair %.0f ms, fade %d ms\n", slowestPairMillis, fadeMillis);
  switching->handle->setParameter(switching->engineId, kGradualSetting, 1, fadeMillis, 0, 0);
  ASSERT_TRUE(switching->handle->setMapModeAndStyle(switching->engineId, kModeStandard, kTimeNight));

  std::vector<double> progress;
  std::vector<double> riverWater;
  int settled = 0;
  bool otherStayedDay = true;
  const auto by = std::chrono::steady_clock::now() + kFadeBound + std::chrono::milliseconds(fadeMillis);
  while (settled < kSettledFrames && std::chrono::steady_clock::now() < by) {
    ASSERT_TRUE(RenderAndShoot(maps_[0].get(), size_, &stayed));
    ASSERT_TRUE(RenderAndShoot(switching, size_, &frame));
    otherStayedDay = otherStayedDay && ground.ShareOf(stayed, dayGround) >= 0.99;
    progress.push_back(ground.Progress(frame, dayGround, kNightGround));
    riverWater.push_back(river.ShareBetween(frame, kDayWater, kNightWater, kWaterTolerance));
    settled = ground.ShareOf(frame, kNightGround) >= 0.95 ? settled + 1 : 0;
  }
  std::string trace, riverTrace;
  for (double p : progress) trace += " " + std::to_string(p);
  for (double w : riverWater) riverTrace += " " + std::to_string(w);
  printf("ground progress per frame:%s\nriver water share per frame:%s\n", trace.c_str(), riverTrace.c_str());

  EXPECT_EQ(settled, kSettledFrames) << "the switched map did not end at the night ground:" << trace;
  const long between =
      std::count_if(progress.begin(), progress.end(), [](double p) { return p > kBetweenLow && p < kBetweenHigh; });
  EXPECT_GE(between, 2) << "too few frames between day and night:" << trace;
  ASSERT_FALSE(progress.empty());
  EXPECT_LT(progress.front(), kBetweenHigh) << "the first frame after the switch is already night:" << trace;
  for (size_t i = 1; i < progress.size(); ++i) {
    EXPECT_GE(progress[i], progress[i - 1] - kProgressSlack) << "the blend went back at frame " << i << ":" << trace;
  }
  for (size_t i = 0; i < riverWater.size(); ++i) {
    EXPECT_GE(riverWater[i], kRiverWaterShare) << "the river left the water at frame " << i << ":" << riverTrace;
  }
  EXPECT_GE(river.ShareOf(frame, kNightWater), 0.95) << "the river did not end at the night water";
  EXPECT_TRUE(otherStayedDay) << "the map that did not switch left its day ground";
  // The change ends: its flag goes off (at the latest in the logic step
  // after the one that completed the progress) and its progress stays 1.
  const auto overBy = std::chrono::steady_clock::now() + kFadeBound;
  while (states->GetBool(vitrel::kBoolStateTransitionRuns) && std::chrono::steady_clock::now() < overBy) {
    ASSERT_TRUE(RenderAndShoot(switching, size_, &frame));
    EXPECT_GE(river.ShareBetween(frame, kDayWater, kNightWater, kWaterTolerance), kRiverWaterShare);
  }
  EXPECT_FALSE(states->GetBool(vitrel::kBoolStateTransitionRuns)) << "the style change did not end";
  EXPECT_EQ(1.0f, states->GetFloat(vitrel::kFloatStateTransition));

  // The other map switches at once; the faded map ended on its frame.
  DemoMap* still = maps_[0].get();
  still->handle->setParameter(still->engineId, kGradualSetting, 0, 0, 0, 0);
  ASSERT_TRUE(still->handle->setMapModeAndStyle(still->engineId, kModeStandard, kTimeNight));
  Shot atOnce;
  size_t differing = 0;
  const size_t allowed = static_cast<size_t>(kMaxEndDifference * frame.width * frame.height);
  const auto endBy = std::chrono::steady_clock::now() + kFadeBound;
  do {
    ASSERT_TRUE(RenderAndShoot(still, size_, &atOnce));
    ASSERT_TRUE(RenderAndShoot(switching, size_, &frame));
    differing = DifferingPixels(frame, atOnce, kEndChannelTolerance);
  } while (differing > allowed && std::chrono::steady_clock::now() < endBy);
  EXPECT_LE(differing, allowed) << "the faded map's night differs from a night switched at once";
  if (HasFailure()) {
    WriteShot(day, "style_fade_day");
    WriteShot(frame, "style_fade_last");
    WriteShot(stayed, "style_fade_other");
    WriteShot(atOnce, "style_fade_at_once");
  }
}

}  // namespace demo_style_fade_test
