// The light component: its light data setters (idle without light data),
// its position in both coordinate forms and the started state's time stamp;
// over a view with a recording light factory: when a light is shown, which
// checks hide it, shared lights through the cache, and the sparkling.
#include "scene/light/map_light_component.h"

#include <gtest/gtest.h>

#include <vector>

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/param/view_services.h"
#include "qtk/geo_converter.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/scenes/component_table.h"

namespace veld {
namespace {

// A clock that stands still, so that the stamped start time can be compared for equality.
int64_t FixedClock() { return 123456; }

TEST(LightComponentTest, SettersWriteTheLightDataAndDoNothingWithout) {
  CMapLightComponent light;
  ASSERT_TRUE(light.getLightData());
  light.setHeight(40);
  light.setMinZoom(5);
  light.setMaxZoom(18);
  light.setVisibleIn2DModel(false);
  light.setVisibleIn3DModel(false);
  const LightComponentData& d = *light.getLightData();
  EXPECT_EQ(d.height, 40);
  EXPECT_EQ(d.minZoom, 5);
  EXPECT_EQ(d.maxZoom, 18);
  EXPECT_FALSE(d.visibleIn2DModel);
  EXPECT_FALSE(d.visibleIn3DModel);

  // Without light data the setters have nothing to write to: the calls below must return without
  // touching the null pointer, and none of them may make new light data on its own.
  light.setLightData(nullptr);
  light.setHeight(1);
  light.setPosition(1, 2, 3, true);
  EXPECT_FALSE(light.getLightData());
}

TEST(LightComponentTest, PositionCopiedOrConvertedBack) {
  CMapLightComponent light;
  light.setPosition(116.4, 39.9, 8.0, true);
  EXPECT_EQ(light.getLightData()->position[0], 116.4);
  EXPECT_EQ(light.getLightData()->position[1], 39.9);
  double x = 0, y = 0;
  // The pixel pair is the forward conversion of the same longitude and latitude, so the setter has
  // to invert it. The round trip is not bit exact, hence the tolerance here, while the copied form
  // above is compared exactly. The height is passed through unconverted in both forms.
  LonLatToPixel20(116.4, 39.9, x, y);
  light.setPosition(x, y, 9.0, false);
  EXPECT_NEAR(light.getLightData()->position[0], 116.4, 1e-6);
  EXPECT_NEAR(light.getLightData()->position[1], 39.9, 1e-6);
  EXPECT_EQ(light.getLightData()->position[2], 9.0);
}

TEST(LightComponentTest, StartedStateStampsItsStartTime) {
  CMapLightComponent light;
  light.setClock(&FixedClock);
  // A state other than the started one must not read the clock, so the start time keeps its unset
  // value of -1.
  light.setState(1);
  EXPECT_EQ(light.getStartTimeMs(), -1);
  light.setState(particle::kLightStateStarted);
  EXPECT_EQ(light.getStartTimeMs(), 123456);
  EXPECT_EQ(light.getState(), particle::kLightStateStarted);
  // Starting a light does not show it; visibility is a switch of its own.
  EXPECT_FALSE(light.isVisible());
  light.SetVisible(true);
  EXPECT_TRUE(light.isVisible());
}

TEST(LightComponentTest, StyleRecordStartsZeroAndKeepsThePointer) {
  LightStyleRecord record;
  // The record is dirtied first, so that the checks below prove the fields are written and not
  // just left at their defaults.
  record.energy = 4.0f;
  record.sparkling = std::make_unique<SparklingConfig>();
  CMapLightComponent::InitStyleRecord(&record);
  EXPECT_EQ(record.energy, 0.0f);
  EXPECT_FALSE(record.sparkling);
  SparklingConfig sparkling;
  EXPECT_EQ(sparkling.sparklingTime, particle::kSparklingForever);
  CMapLightComponent light;
  // The component keeps the address and no copy, so the record has to outlive it. Here the
  // component is declared after the record and is therefore destroyed first.
  light.setLightStyle(&record);
  EXPECT_EQ(light.getLightStyle(), &record);
}

// Counts the factory calls by light type and keeps the last settings of each. The type is used
// directly as an index into arrays of two, so only the types 0 and 1 may reach it.
class RecordingFactory : public maco::LightFactory {
 public:
  void* CreateLight(int32_t type) override {
    ++created[type];
    // A handle is just the address of one of eight bytes. The ninth light would get the first
    // handle again, so a test that tells lights apart by handle can make at most eight.
    return &slots[made++ % 8];
  }
  void ReleaseLight(int32_t type, void*) override { ++released[type]; }
  void SetLight(int32_t type, void* handle, const maco::PointLightSettings& s) override {
    last[type] = s;
    lastHandle[type] = handle;
  }
  void Commit(int32_t type, void*) override { ++shown[type]; }
  void SwitchOff(int32_t type, void*) override { ++off[type]; }

  char slots[8] = {};
  int made = 0;
  int created[2] = {0, 0}, released[2] = {0, 0}, shown[2] = {0, 0}, off[2] = {0, 0};
  maco::PointLightSettings last[2];
  void* lastHandle[2] = {nullptr, nullptr};
};

// The services a light needs for a layout: a framework with its states, and the recording factory
// registered under engine id 1.
class LightViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(framework_.Init());
    // The state entries are set up before View writes the zoom and the pitch into them.
    framework_.GetStateMachine()->SetupEntries();
    table_ = vitrel::MakeSmart<vitrel::ComponentTable>(false);
    factory_ = vitrel::MakeSmart<RecordingFactory>();
    ASSERT_TRUE(table_->Add(maco::LightFactoryComponentKey(), factory_.Get()));
    core_ = vitrel::MakeSmart<CoreUserParameter>(&framework_);
    core_->GetPointLights().SetComponentTable(1, table_.Get());
    ASSERT_TRUE(maco::SetCullServices(&framework_, core_.Get()));
    View(15.0f, 0.0f);
    style_.type = "point";
    style_.color = 0xFFFF8000u;
    style_.energy = 3.0f;
    style_.radius = 40.0f;
    style_.att = 0.5f;
  }
  // The services are withdrawn while the framework is still up. Lights are locals of the test
  // bodies, so they have already released their engine lights by now.
  void TearDown() override {
    maco::SetCullServices(&framework_, nullptr);
    table_ = nullptr;
    framework_.Uninit();
  }
  void View(float zoom, float pitch) {
    framework_.GetStateMachine()->SetFloat(vitrel::kFloatStateZoom, zoom);
    framework_.GetStateMachine()->SetFloat(vitrel::kFloatStateCameraPitch, pitch);
  }
  // A visible light without a cache. It borrows the fixture's style record, and no engine light is
  // made before its first layout.
  std::unique_ptr<CMapLightComponent> Light() {
    auto light = std::make_unique<CMapLightComponent>();
    light->setPosition(116.4, 39.9, 0, true);
    light->setLightStyle(&style_);
    light->SetVisible(true);
    return light;
  }

  vitrel::Framework framework_;
  vitrel::SmartPtr<vitrel::ComponentTable> table_;
  vitrel::SmartPtr<RecordingFactory> factory_;
  vitrel::SmartPtr<CoreUserParameter> core_;
  LightStyleRecord style_;
};

TEST_F(LightViewTest, ALightShowsOnlyWhereItsChecksPass) {
  std::unique_ptr<CMapLightComponent> light = Light();
  vitrel::LayoutParameter layout(&framework_);
  light->layout(&layout);
  ASSERT_NE(light->pointLight(), nullptr);
  EXPECT_EQ(factory_->created[kLightTypePoint], 1);
  EXPECT_EQ(factory_->shown[kLightTypePoint], 1);
  // A red byte of 0xFF is expected as 255 * 0.00392 = 0.9996; a division by 255 would give 1.0 and
  // miss the tolerance.
  EXPECT_NEAR(factory_->last[kLightTypePoint].red, 0.9996f, 1e-4f);
  EXPECT_FLOAT_EQ(factory_->last[kLightTypePoint].first, 3.0f);
  EXPECT_FLOAT_EQ(factory_->last[kLightTypePoint].second, 40.0f);
  EXPECT_EQ(factory_->last[kLightTypePoint].height, 0.0f) << "no height anywhere: 0";
  EXPECT_FALSE(light->is3D()) << "pitch 0 is 2D";
  // Within the same whole zoom level nothing is redone.
  View(15.8f, 0.0f);
  // 15.0 and 15.8 share the whole level 15, so the commit count stays at 1.
  light->layout(&layout);
  EXPECT_EQ(factory_->shown[kLightTypePoint], 1);
  struct Case {
    const char* what;
    float zoom, pitch;
    bool in2d, in3d, visible;
    bool shown;
  };
  // Each row has another whole zoom level than the one before it (15, then 2, 20, 15, 16, 17).
  // With an equal level the layout could be skipped as unchanged, and a row that expects no light
  // would pass without its check having run.
  const Case cases[] = {
      {"below the zoom range", 2.0f, 0.0f, true, true, true, false},
      {"at the top of the range", 20.0f, 0.0f, true, true, true, true},
      {"3D where only 2D is allowed", 15.0f, 30.0f, true, false, true, false},
      {"2D where only 3D is allowed", 16.0f, 0.0f, false, true, true, false},
      {"hidden", 17.0f, 0.0f, true, true, false, false},
  };
  for (const Case& c : cases) {
    light->setVisibleIn2DModel(c.in2d);
    light->setVisibleIn3DModel(c.in3d);
    light->SetVisible(c.visible);
    View(c.zoom, c.pitch);
    const int before = factory_->shown[kLightTypePoint];
    light->layout(&layout);
    EXPECT_EQ(factory_->shown[kLightTypePoint] - before, c.shown ? 1 : 0) << c.what;
  }
  // The engine state that hides lights switches it off at the next layout.
  light->SetVisible(true);
  // The whole zoom level is still 17 from the last row, yet the light has to go off. The layout
  // also clears the component's own flag: isVisible() is false although it was set to true just
  // before.
  framework_.GetStateMachine()->SetBool(kBoolStateHideLights, true);
  const int off = factory_->off[kLightTypePoint];
  light->layout(&layout);
  EXPECT_GT(factory_->off[kLightTypePoint], off);
  EXPECT_FALSE(light->isVisible());
  // Without a cache the component is the only holder, so destroying it releases the engine light.
  light.reset();
  EXPECT_EQ(factory_->released[kLightTypePoint], 1);
}

TEST_F(LightViewTest, LightsOfOneUuidShareOneEngineLightThroughTheCache) {
  auto cache = std::make_shared<MapLightInstanceCache>(
      [this](uint32_t id) -> maco::LightFactory* { return id == 1 ? factory_.Get() : nullptr; });
  std::unique_ptr<CMapLightComponent> a = Light();
  std::unique_ptr<CMapLightComponent> b = Light();
  a->setLightCache(cache, 42);
  b->setLightCache(cache, 42);
  vitrel::LayoutParameter layout(&framework_);
  a->layout(&layout);
  b->layout(&layout);
  EXPECT_EQ(factory_->created[kLightTypePoint], 1);
  EXPECT_EQ(a->pointLight(), b->pointLight());
  a.reset();
  EXPECT_EQ(factory_->released[kLightTypePoint], 0) << "b still shows it";
  b.reset();
  EXPECT_EQ(factory_->released[kLightTypePoint], 1);
}

// The time the test sets by hand; it must be set before the call that reads the clock.
int64_t g_now = 0;
int64_t TestClock() { return g_now; }

TEST_F(LightViewTest, TheSparklingFadesInCyclesAndFadesOut) {
  SparklingConfig sparkling;
  sparkling.delayTime = 100;
  sparkling.fadeinTime = 100;
  sparkling.sparklingTime = 400;
  sparkling.fadeoutTime = 100;
  sparkling.keyFrameFlags = particle::kKeyFrameEnergy | particle::kKeyFrameTime;
  // Energy 2 and energy 6, with 100 ms each, so a full cycle from 2 to 6 and back takes 200 ms.
  sparkling.keyFrames = {{0, 0, 2.0f, 0, 100}, {0, 0, 6.0f, 0, 100}};
  CMapLightSparklingCalc calc(sparkling, 1.0f);
  ASSERT_TRUE(calc.isPrepared());
  struct Frame {
    int64_t t;
    bool active;
    float energy;
  };
  // The delay ends at 100, the fade in at 200, the sparkling at 600 and the fade out at 700. At
  // 150 the first key's 2.0 is at half strength, 1.0. At 250 the energy is halfway from 2 to 6, at
  // 350 halfway back. At 650 the cycle stands at 4.0 again, and half the fade out leaves 2.0.
  const Frame frames[] = {
      {50, false, 0},    {150, true, 1.0f}, {200, true, 2.0f}, {250, true, 4.0f},
      {350, true, 4.0f}, {650, true, 2.0f}, {800, false, 0},
  };
  for (const Frame& f : frames) {
    const SparklingFrame got = calc.frameAt(f.t);
    EXPECT_EQ(got.active, f.active) << f.t;
    if (f.active) EXPECT_NEAR(got.energy, f.energy, 1e-4f) << f.t;
  }
  // Without key frames, or with fewer times than key frames and no
  // uniform duration, the animation is refused: its frames change nothing.
  SparklingConfig empty;
  empty.frequencies = 0;
  EXPECT_FALSE(CMapLightSparklingCalc(empty, 1.0f).isPrepared());
  SparklingConfig short_times = sparkling;
  // Without the time flag the times still present in the key frames do not count, so the same key
  // frames are refused.
  short_times.keyFrameFlags = particle::kKeyFrameEnergy;
  EXPECT_FALSE(CMapLightSparklingCalc(short_times, 1.0f).isPrepared());
  SparklingFrame idle = CMapLightSparklingCalc(short_times, 1.0f).frameAt(250);
  EXPECT_TRUE(idle.active);
  EXPECT_FALSE(idle.energyChanged);
  // Driven by the component: state 2 runs it on steady frames.
  style_.sparkling = std::make_unique<SparklingConfig>(sparkling);
  std::unique_ptr<CMapLightComponent> light = Light();
  // The clock is set before the state, because the change to the started state takes the time
  // stamp.
  light->setClock(&TestClock);
  g_now = 1000;
  light->setState(particle::kLightStateStarted);
  vitrel::LayoutParameter layout(&framework_);
  light->layout(&layout);
  EXPECT_EQ(factory_->shown[kLightTypePoint], 0) << "the animation switches it on";
  // 250 ms after the start the animation gives 4.0, as in the table above. The style's own energy
  // is 3.0, so the value can only come from the animation, and the unchanged zoom level does not
  // hold the update back.
  g_now = 1250;
  light->layout(&layout);
  EXPECT_EQ(factory_->shown[kLightTypePoint], 1);
  EXPECT_NEAR(factory_->last[kLightTypePoint].first, 4.0f, 1e-4f);
}

}  // namespace
}  // namespace veld
