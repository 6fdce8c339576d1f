// The light component: its light data setters (idle without light data),
// its position in both coordinate forms and the started state's time stamp.
#include "particle/map_light_component.h"

#include <gtest/gtest.h>

#include "qtk/geo_converter.h"

namespace veld {
namespace {

// A clock that stands still lets the start stamp be compared with an exact value.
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

  // Without light data the setters have nothing to write to, so getting through these calls
  // without a crash is the check.
  light.setLightData(nullptr);
  light.setHeight(1);
  light.setPosition(1, 2, 3, true);
  EXPECT_FALSE(light.getLightData());
}

TEST(LightComponentTest, PositionCopiedOrConvertedBack) {
  CMapLightComponent light;
  light.setPosition(116.4, 39.9, 8.0, true);
  // With true the coordinates are stored as given, so exact equality holds; the converted form
  // below needs a tolerance.
  EXPECT_EQ(light.getLightData()->position[0], 116.4);
  EXPECT_EQ(light.getLightData()->position[1], 39.9);
  double x = 0, y = 0;
  // The forward conversion supplies the input, so the setter has to undo it to land on the same
  // longitude and latitude.
  LonLatToPixel20(116.4, 39.9, x, y);
  light.setPosition(x, y, 9.0, false);
  EXPECT_NEAR(light.getLightData()->position[0], 116.4, 1e-6);
  EXPECT_NEAR(light.getLightData()->position[1], 39.9, 1e-6);
  EXPECT_EQ(light.getLightData()->position[2], 9.0);
}

TEST(LightComponentTest, StartedStateStampsItsStartTime) {
  CMapLightComponent light;
  light.setClock(&FixedClock);
  light.setState(1);
  // State 1 is not the started state, so the stamp keeps its unset value of -1.
  EXPECT_EQ(light.getStartTimeMs(), -1);
  light.setState(particle::kLightStateStarted);
  EXPECT_EQ(light.getStartTimeMs(), 123456);
  EXPECT_EQ(light.getState(), particle::kLightStateStarted);
  // Starting leaves the light hidden; visibility is switched separately.
  EXPECT_FALSE(light.isVisible());
  light.SetVisible(true);
  EXPECT_TRUE(light.isVisible());
}

TEST(LightComponentTest, StyleRecordStartsZeroAndKeepsThePointer) {
  LightStyleRecord record;
  // Non-default values go in first, so the zeros found afterwards must come from InitStyleRecord
  // and not from construction.
  record.energy = 4.0f;
  record.sparkling = std::make_unique<SparklingConfig>();
  CMapLightComponent::InitStyleRecord(&record);
  EXPECT_EQ(record.energy, 0.0f);
  EXPECT_FALSE(record.sparkling);
  SparklingConfig sparkling;
  EXPECT_EQ(sparkling.sparklingTime, particle::kSparklingForever);
  CMapLightComponent light;
  light.setLightStyle(&record);
  // Compares addresses: the component refers to the caller's record, which is declared before it
  // here and so outlives it.
  EXPECT_EQ(light.getLightStyle(), &record);
}

}  // namespace
}  // namespace veld
