// The weather components over a framework's state machine: the zoom and
// pitch ranges that switch the effects, the states and values written, the
// configuration text, and switching off at destruction.
#include "scene/weather/map_weather_components.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "smartmap/scene_component_manager.h"

namespace veld {
namespace {

class WeatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    states_ = framework_.GetStateMachine();
    ASSERT_NE(states_, nullptr);
    states_->SetupEntries();
  }
  void View(float zoom, float pitch) {
    states_->SetFloat(vitrel::kFloatStateZoom, zoom);
    states_->SetFloat(vitrel::kFloatStateCameraPitch, pitch);
  }

  vitrel::Framework framework_;
  vitrel::StateMachine* states_ = nullptr;
};

TEST_F(WeatherTest, RipplesFollowZoomAndPitchAndKeepTheirValuesWhenOff) {
  auto data = vitrel::MakeSmart<RipplesData>();
  data->setZoomRange(10, 18);
  data->configuration = R"({"intensity": 0.5, "uvRatio": 300, "minPitchAngle": 20})";
  MapRipplesComponent ripples(data);
  EXPECT_EQ(ripples.getKind(), kComponentKindRipples);
  EXPECT_FLOAT_EQ(ripples.config().intensity, 0.5f);
  EXPECT_FLOAT_EQ(ripples.config().ratio, 1.0f) << "absent keys keep their defaults";
  vitrel::LayoutParameter layout(&framework_);
  struct Case {
    float zoom, pitch;
    bool on;
  };
  // Bounds are inclusive: pitch 90 (the default maximum) still shows.
  const Case cases[] = {{15, 45, true}, {15, 90, true},     {15, 20, true},   {15, 19.9f, false},
                        {18, 45, true}, {18.1f, 45, false}, {9.9f, 45, false}};
  for (const Case& c : cases) {
    View(c.zoom, c.pitch);
    ripples.update(&layout);
    EXPECT_EQ(states_->GetBool(smartmap::kBoolStateRipplesEffect), c.on) << c.zoom << " " << c.pitch;
  }
  View(15, 45);
  ripples.update(&layout);
  EXPECT_FLOAT_EQ(states_->GetFloat(kFloatStateRipplesFirst), 0.5f);
  EXPECT_FLOAT_EQ(states_->GetFloat(kFloatStateRipplesFirst + 2), 300.0f);
  EXPECT_FLOAT_EQ(states_->GetFloat(kFloatStateRipplesFirst + 3), 1.5f);
  // Leaving the zoom range switches off and keeps the floats.
  View(5, 45);
  ripples.update(&layout);
  EXPECT_FALSE(states_->GetBool(smartmap::kBoolStateRipplesEffect));
  EXPECT_FLOAT_EQ(states_->GetFloat(kFloatStateRipplesFirst), 0.5f);
  // Hiding switches off at once; showing waits for the next update.
  View(15, 45);
  ripples.update(&layout);
  ripples.onVisibilityChanged(false);
  EXPECT_FALSE(states_->GetBool(smartmap::kBoolStateRipplesEffect));
  ripples.onVisibilityChanged(true);
  EXPECT_FALSE(states_->GetBool(smartmap::kBoolStateRipplesEffect));
}

TEST_F(WeatherTest, RaindropsWriteTheirSixValuesAndSwitchOffWhenDestroyed) {
  auto data = vitrel::MakeSmart<RaindropData>();
  data->configuration = R"({"dropAmount": 2, "foggy": 0.25, "speed": 3, "frameRate": 0})";
  vitrel::LayoutParameter layout(&framework_);
  View(12, 30);
  {
    MapRaindropComponent drops(data);
    drops.update(&layout);
    EXPECT_TRUE(states_->GetBool(smartmap::kBoolStateRaindropEffect));
    const float want[6] = {2.0f, 1.0f, 0.25f, 1.0f, 0.0f, 3.0f};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(states_->GetFloat(kFloatStateRaindropFirst + i), want[i]) << i;
    // Text that is not usable leaves the configuration; empty text is refused.
    EXPECT_FALSE(drops.setConfigWithString(""));
    EXPECT_TRUE(drops.setConfigWithString("not json"));
    EXPECT_FLOAT_EQ(drops.config().dropAmount, 2.0f);
  }
  EXPECT_FALSE(states_->GetBool(smartmap::kBoolStateRaindropEffect));
  // Without a framework nothing is written.
  MapRaindropComponent orphan(data);
  vitrel::LayoutParameter bare;
  orphan.update(&bare);
  EXPECT_EQ(orphan.framework(), nullptr);
  MapLightningComponent lightning(vitrel::MakeSmart<LightningData>());
  EXPECT_EQ(lightning.getKind(), kComponentKindLightning);
  EXPECT_TRUE(lightning.isInScreen());
}

}  // namespace
}  // namespace veld
