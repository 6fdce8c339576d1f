/*
 * Tests how EnvScene picks a sky type from the map time, the sun times and the settings, and how
 * it fades from one type to the next; the last test covers the plugin that makes the scene, its
 * layers and its component. The fixture feeds the scene a hand-set clock, a view and a sun
 * provider, so a test changes those and calls an update to see the next state. MakeScene replaces
 * only the scene: clock, view, provider and framework carry over, so a case must set again what an
 * earlier one changed.
 */
#include "map_base/sky/env_scene.h"

#include <gtest/gtest.h>
#include <time.h>

#include "map_base/sky/env_scene_plugin.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace {

using maco::EnvScene;
using maco::MapModeState;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr int64_t kMsPerHour = 3600000;
constexpr int64_t kMsPerMinute = 60000;
// Midnight of an arbitrary day, wall-clock ms.
constexpr int64_t kMidnight = 1767225600000;
// Map units per metre, used to turn the distances of the cases into moves of the centre: 10 km is
// 66983.24 units.
constexpr double kUnitsPerMetre = 6.698324;

// Sunrise 06:00 and sunset 19:00 of the day the clock is on; counts calls.
class FixedSunshine : public maco::ISunshineProvider {
 public:
  // Integer division cuts the time down to its midnight, so sunrise and sunset move along with the
  // clock's day. This holds for times from kMidnight on, since the division rounds toward zero.
  void GetSunshine(int64_t nowMs, maco::SunshineInfo* info, double, double) override {
    // Counted before the early return, so a test can tell a provider that gave no times from one
    // that was not asked.
    ++calls;
    if (leaveUnset) return;
    const int64_t day = kMidnight + (nowMs - kMidnight) / (24 * kMsPerHour) * (24 * kMsPerHour);
    info->sunrise = static_cast<double>(day + 6 * kMsPerHour);
    info->sunset = static_cast<double>(day) + sunsetHour * kMsPerHour;
  }
  // Takes fractions of an hour: 12.5 is a sunset at 12:30.
  double sunsetHour = 19.0;
  int calls = 0;
  bool leaveUnset = false;
};

class TestSkyView : public maco::EnvSceneView {
 public:
  bool GetMapCenter(double c[3]) override {
    if (!hasCamera) return false;
    for (int i = 0; i < 3; ++i) c[i] = center[i];
    return true;
  }
  // Answers one fixed place for every centre, so moving the centre changes the distance travelled
  // but not the coordinates handed on.
  void WorldToLonLat(const double[3], double* lon, double* lat) override {
    *lon = 116.4;
    *lat = 39.9;
  }
  MapModeState GetMapModeState() override { return state; }
  maco::ScrollSkyConfig GetScrollSkyConfig() override { return config; }
  maco::TransparentSkyConfig GetTransparentSkyConfig() override { return {}; }

  bool hasCamera = true;
  double center[3] = {221000000.0, 101000000.0, 0.0};
  MapModeState state;
  // The values a view starts from: the day ends an hour before sunset.
  maco::ScrollSkyConfig config = maco::DefaultCloudScrollSkyConfig();
};

class EnvSceneTest : public ::testing::Test {
 protected:
  EnvSceneTest() {
    framework_.Init();
    framework_.GetStateMachine()->SetupEntries();
    // A fade needs both this parameter and the enableMix setting, so the parameter is on unless a
    // test turns it off.
    framework_.GetStateMachine()->SetBool(vitrel::kBoolStateSkyMix, true);
  }
  ~EnvSceneTest() override {
    // The scene was initialized with this framework, and members are destroyed only after this
    // body, so it is released by hand before Uninit.
    scene_ = nullptr;
    framework_.Uninit();
  }

  void MakeScene(bool withProvider = true) {
    scene_ = MakeSmart<EnvScene>();
    // The lambda reads now_ms_ at each call, so moving the clock needs no new scene. The factor
    // turns milliseconds into the microseconds this clock delivers.
    scene_->SetMicrosClock([this]() { return now_ms_ * 1000; });
    scene_->SetView(&view_);
    if (withProvider) scene_->SetSunshineProvider(&sun_);
    scene_->Initialize(&framework_);
  }
  void At(int hour, int minute = 0) { now_ms_ = kMidnight + hour * kMsPerHour + minute * kMsPerMinute; }

  vitrel::Framework framework_;
  TestSkyView view_;
  FixedSunshine sun_;
  SmartPtr<EnvScene> scene_;
  int64_t now_ms_ = kMidnight;
};

// The cases sit on both sides of each limit. With sunrise at 06:00 and sunset at 19:00, dawn holds
// from 06:00 through 09:00 and day from 09:01; dusk starts at 18:00 for an offset of one hour and
// at 17:00 for two, and still holds at 05:59. Map time 1 gives night and 2 gives day whatever the
// hour.
TEST_F(EnvSceneTest, SkyTypeFollowsTheTimeOfDayAndTheMapTime) {
  struct Case {
    int hour;
    int minute;
    int32_t mapTime;
    double duskOffset;
    int32_t type;
  };
  const Case cases[] = {
      {7, 0, 0, 1.0, maco::kSkyDawn},  {12, 0, 0, 1.0, maco::kSkyDay},  {18, 0, 0, 1.0, maco::kSkyDusk},
      {17, 59, 0, 1.0, maco::kSkyDay}, {6, 0, 0, 1.0, maco::kSkyDawn},  {9, 0, 0, 1.0, maco::kSkyDawn},
      {9, 1, 0, 1.0, maco::kSkyDay},   {5, 59, 0, 1.0, maco::kSkyDusk}, {23, 0, 0, 1.0, maco::kSkyDusk},
      {17, 0, 0, 2.0, maco::kSkyDusk}, {16, 59, 0, 2.0, maco::kSkyDay}, {12, 0, 1, 1.0, maco::kSkyNight},
      {3, 0, 1, 1.0, maco::kSkyNight}, {12, 0, 2, 1.0, maco::kSkyDay},  {23, 0, 2, 1.0, maco::kSkyDay},
  };
  for (const Case& c : cases) {
    view_.config.duskOffsetSunset = c.duskOffset;
    MakeScene();
    At(c.hour, c.minute);
    MapModeState state;
    state.mapTime = c.mapTime;
    EXPECT_EQ(scene_->GetSkySubTypeByState(state), c.type)
        << c.hour << ":" << c.minute << " map time " << c.mapTime << " dusk offset " << c.duskOffset;
  }
}

// Each block takes away one thing the clock rule needs and expects the map time to decide. The
// call count tells the paths apart: without a camera or with automatic switching off the provider
// is not asked, while one that leaves its times unset is asked and its answer refused.
TEST_F(EnvSceneTest, WithoutProviderOrCameraOrTimesTheMapTimeDecides) {
  MapModeState day;
  MapModeState night;
  night.mapTime = 1;
  At(18);  // dusk by the clock

  MakeScene(/*withProvider=*/false);
  EXPECT_EQ(scene_->GetSkySubTypeByState(day), maco::kSkyDay);
  EXPECT_EQ(scene_->GetSkySubTypeByState(night), maco::kSkyNight);

  view_.hasCamera = false;
  MakeScene();
  maco::SunshineInfo info;
  EXPECT_FALSE(scene_->GetSunshineInfo(&info));
  EXPECT_EQ(scene_->GetSkySubTypeByState(day), maco::kSkyDay);
  EXPECT_EQ(sun_.calls, 0);

  // A provider that leaves the times at -1 must not make it dusk all day.
  view_.hasCamera = true;
  sun_.leaveUnset = true;
  MakeScene();
  At(12);
  EXPECT_FALSE(scene_->GetSunshineInfo(&info));
  EXPECT_EQ(scene_->GetSkySubTypeByState(day), maco::kSkyDay);
  EXPECT_GT(sun_.calls, 0);

  // Automatic switching off: the clock is not asked.
  sun_.leaveUnset = false;
  // The block before has raised the count, and the check below needs it to start from zero.
  sun_.calls = 0;
  view_.config.enableAutoSwitch = 0;
  MakeScene();
  At(18);
  EXPECT_EQ(scene_->GetSkySubTypeByState(day), maco::kSkyDay);
  EXPECT_EQ(sun_.calls, 0);
}

// The fade lasts 2000 ms with the view's settings, so 1000 ms after the start the progress is 0.5.
TEST_F(EnvSceneTest, DayToDuskCrossFadesOverTheMixDuration) {
  MakeScene();
  At(12);
  scene_->UpdateMapModeStateWithTimer();
  ASSERT_EQ(scene_->GetCurrentSkyType(), maco::kSkyDay);
  // From no sky to the first one nothing fades.
  EXPECT_EQ(scene_->GetPreviousSkyType(), maco::kSkyNone);
  EXPECT_FLOAT_EQ(scene_->GetMixProgress(), 1.0f);
  EXPECT_FALSE(scene_->IsMixRunning());

  At(18);
  const int64_t begin = now_ms_;
  scene_->UpdateMapModeState(MapModeState{});
  EXPECT_EQ(scene_->GetPreviousSkyType(), maco::kSkyDay);
  EXPECT_EQ(scene_->GetCurrentSkyType(), maco::kSkyDusk);
  EXPECT_FLOAT_EQ(scene_->GetMixProgress(), 0.0f);
  EXPECT_EQ(scene_->GetMixStartTime(), begin);

  now_ms_ = begin + 1000;
  scene_->SyncMixState();
  EXPECT_FLOAT_EQ(scene_->GetMixProgress(), 0.5f);
  now_ms_ = begin + 2000;
  scene_->SyncMixState();
  EXPECT_FLOAT_EQ(scene_->GetMixProgress(), 1.0f);
  EXPECT_TRUE(scene_->IsMixRunning());
  // The fade ends one call after full progress.
  now_ms_ = begin + 2016;
  scene_->SyncMixState();
  EXPECT_FALSE(scene_->IsMixRunning());
  EXPECT_FLOAT_EQ(scene_->GetMixProgress(), 1.0f);
}

// A late call jumps from 500 / 2000 = 0.25 to 1.0 but leaves the fade running, so full progress
// can be seen once before the end. The next call ends it even though the clock has not moved.
TEST_F(EnvSceneTest, ACallPastTheDurationFinishesTheProgressBeforeEnding) {
  MakeScene();
  At(12);
  scene_->UpdateMapModeStateWithTimer();
  At(18);
  const int64_t begin = now_ms_;
  scene_->UpdateMapModeState(MapModeState{});
  now_ms_ = begin + 500;
  scene_->SyncMixState();
  EXPECT_FLOAT_EQ(scene_->GetMixProgress(), 0.25f);
  now_ms_ = begin + 5000;
  scene_->SyncMixState();
  EXPECT_FLOAT_EQ(scene_->GetMixProgress(), 1.0f);
  EXPECT_TRUE(scene_->IsMixRunning());
  scene_->SyncMixState();
  EXPECT_FALSE(scene_->IsMixRunning());
}

// Either switch alone prevents the fade: the type still changes at once, and the progress stays at
// 1.
TEST_F(EnvSceneTest, NoCrossFadeWhenMixingIsOff) {
  struct Case {
    const char* name;
    bool mixAllowed;
    uint8_t enableMix;
  };
  const Case cases[] = {{"engine parameter off", false, 1}, {"setting off", true, 0}};
  for (const Case& c : cases) {
    // Both switches are set in every case, because the framework and the view keep the values of
    // the case before.
    framework_.GetStateMachine()->SetBool(vitrel::kBoolStateSkyMix, c.mixAllowed);
    view_.config.enableMix = c.enableMix;
    MakeScene();
    At(12);
    scene_->UpdateMapModeStateWithTimer();
    At(18);
    scene_->UpdateMapModeState(MapModeState{});
    EXPECT_EQ(scene_->GetCurrentSkyType(), maco::kSkyDusk) << c.name;
    EXPECT_FLOAT_EQ(scene_->GetMixProgress(), 1.0f) << c.name;
    EXPECT_FALSE(scene_->IsMixRunning()) << c.name;
  }
}

// The 9990 m and 10010 m cases enclose the distance limit; those at 59000 ms and 60000 ms enclose
// the period, which is already over at exactly 60000 ms.
TEST_F(EnvSceneTest, MovingFarReevaluatesWithinTheSyncPeriod) {
  struct Case {
    double metres;
    int64_t laterMs;
    int32_t type;
  };
  // At 12:00 it is day. The provider then answers a sunset at 12:30 (another
  // place), so a new look gives dusk; within the 60 s sync period only a move
  // farther than 10 km looks again.
  const Case cases[] = {
      {50000.0, 1000, maco::kSkyDusk}, {5000.0, 1000, maco::kSkyDay}, {9990.0, 59000, maco::kSkyDay},
      {10010.0, 1000, maco::kSkyDusk}, {0.0, 60000, maco::kSkyDusk},
  };
  for (const Case& c : cases) {
    // The case before left the sunset at 12:30, which would make the first look at 12:00 dusk
    // instead of day.
    sun_.sunsetHour = 19.0;
    MakeScene();
    At(12);
    view_.center[0] = 221000000.0;
    scene_->UpdateMapModeStateWithTimer();
    ASSERT_EQ(scene_->GetCurrentSkyType(), maco::kSkyDay);
    // With dusk one hour before sunset it now begins at 11:30, so a new look after 12:00 gives
    // dusk, and day means that no new look was taken.
    sun_.sunsetHour = 12.5;
    now_ms_ += c.laterMs;
    view_.center[0] += c.metres * kUnitsPerMetre;
    scene_->UpdateMapModeStateWithTimer();
    EXPECT_EQ(scene_->GetCurrentSkyType(), c.type) << c.metres << " m after " << c.laterMs << " ms";
  }
}

// The view's own state is left alone, so night can only come from the integer parameter set before
// the call. Going back to day also shows that a change of map time starts a fade, not just a
// change of hour.
TEST_F(EnvSceneTest, MapModeStateChangeReadsTheEngineParameters) {
  MakeScene();
  At(12);
  framework_.GetStateMachine()->SetInt(vitrel::kIntStateMapTime, 1);
  scene_->UpdateState(maco::kSceneOpMapModeStateChanged, nullptr);
  EXPECT_EQ(scene_->GetCurrentSkyType(), maco::kSkyNight);
  framework_.GetStateMachine()->SetInt(vitrel::kIntStateMapTime, 0);
  scene_->UpdateState(maco::kSceneOpMapModeStateChanged, nullptr);
  EXPECT_EQ(scene_->GetPreviousSkyType(), maco::kSkyNight);
  EXPECT_EQ(scene_->GetCurrentSkyType(), maco::kSkyDay);
  EXPECT_TRUE(scene_->IsMixRunning());
}

TEST(EnvScenePluginTest, MakesTheSceneTheSkyLayersAndTheInterface) {
  SmartPtr<maco::EnvScenePlugin> owner = MakeSmart<maco::EnvScenePlugin>();
  maco::EnvScenePlugin& plugin = *owner;
  EXPECT_EQ(plugin.CreateScene("common"), nullptr);
  EXPECT_EQ(plugin.CreateScene(nullptr), nullptr);
  SmartPtr<maco::MapCoreScene> scene;
  // Adopt wraps each raw pointer from the Create calls at once, so an assertion or a continue that
  // leaves early needs no release by hand.
  scene = SmartPtr<maco::MapCoreScene>::Adopt(plugin.CreateScene("env"));
  auto* env = dynamic_cast<EnvScene*>(scene.Get());
  ASSERT_NE(env, nullptr);

  struct Case {
    const char* name;
    int32_t code;
  };
  // A code of -1 marks a name that must give no layer.
  const Case cases[] = {{"MapSkyLayer", 109},    {"MapTransparentSkyLayer", 110},
                        {"MapSkyFogLayer", 111}, {"MapSkyBuildPlaneLayer", 112},
                        {"MapSkyLayout", -1},    {"sky", -1}};
  for (const Case& c : cases) {
    SmartPtr<maco::MapCoreLayerBase> layer;
    layer = SmartPtr<maco::MapCoreLayerBase>::Adopt(plugin.CreateLayer(c.name, nullptr, "3", scene.Get()));
    if (c.code < 0) {
      EXPECT_EQ(layer.Get(), nullptr) << c.name;
      continue;
    }
    ASSERT_NE(layer.Get(), nullptr) << c.name;
    EXPECT_EQ(layer->GetValue(), c.code) << c.name;
  }

  int32_t id = -1;
  SmartPtr<vitrel::ComponentHost> host = SmartPtr<vitrel::ComponentHost>::Adopt(plugin.CreateComponent("env", &id));
  EXPECT_EQ(id, maco::GetEnvComponentId());
  ASSERT_NE(host.Get(), nullptr);
  // The scene is attached before the interface is queried; a provider set through the interface
  // must then turn up in this same scene.
  host->AttachScene(env);
  SmartPtr<maco::EnvSceneInterface> face =
      vitrel::QueryComponentAs<maco::EnvSceneInterface>(host.Get(), maco::EnvSceneInterface::kKey);
  maco::EnvSceneInterface* envFace = face.Get();
  ASSERT_NE(envFace, nullptr);
  FixedSunshine sun;
  envFace->SetSunshineProvider(&sun);
  EXPECT_EQ(env->GetSunshineProvider(), &sun);
}

}  // namespace
