// The scenes' coordinate converters: the strategy that picks one, the
// world converter against the map's level-20 coordinates, the local
// east-north-up frame at its origin (also at a pole, where the frame's
// first axis falls back), the way back, and a scene's parses placing
// placemarks through its converter.
#include "smartmap/scene/smart_coordinate_converter.h"

#include <gtest/gtest.h>
#include <math.h>

#include "map_base/core/load/tests/load_test_support.h"
#include "qtk/geo_converter.h"
#include "smartmap/scene/smart_kml_scene.h"
#include "smartmap/tests/smart_loader_test_support.h"

namespace smartmap {
namespace converter_tests {

TEST(SmartCoordinateConverterTest, TheStrategyPicksWorldLocalOrNone) {
  struct Case {
    int32_t strategy;
    bool made;
    bool local;
  };
  const Case cases[] = {{0, true, false}, {1, true, true}, {-1, false, false}, {2, false, false}};
  for (const Case& c : cases) {
    std::shared_ptr<SmartCoordinateConverter> converter = MakeCoordinateConverter(c.strategy);
    ASSERT_EQ(c.made, converter != nullptr) << c.strategy;
    if (converter) EXPECT_EQ(c.local, converter->isLocalFrame()) << c.strategy;
  }
}

TEST(SmartCoordinateConverterTest, TheWorldConverterUsesLevelTwentyWorldUnits) {
  SmartWorldConverter world;
  double x = 0.0, y = 0.0;
  float z = 0.0f;
  world.geographicToLocal(116.4, 39.9, 10.0, x, y, z);
  double ex = 0.0, ey = 0.0, ez = 0.0;
  veld::LonLatToP20(116.4, 39.9, 10.0, 20, ex, ey, ez);
  EXPECT_EQ(ex, x);
  EXPECT_EQ(ey, y);
  EXPECT_EQ(static_cast<float>(ez), z);
  double lon = 0.0, lat = 0.0, height = 0.0;
  world.localToGeographic(x, y, 0.0, lon, lat, height);
  EXPECT_NEAR(116.4, lon, 1e-5);
  EXPECT_NEAR(39.9, lat, 1e-5);
  EXPECT_NEAR(6.698324, world.metresToLocal(1.0), 1e-9);
}

TEST(SmartCoordinateConverterTest, TheLocalFrameIsCentredOnItsOriginAndGoesBack) {
  struct Case {
    double lon;
    double lat;
    double height;
  };
  // A city, the equator at the prime meridian and the north pole (the
  // first axis falls back to the y axis there).
  const Case origins[] = {{116.4, 39.9, 30.0}, {0.0, 0.0, 0.0}, {0.0, 90.0, 0.0}};
  for (const Case& o : origins) {
    SmartEnuConverter local;
    local.setOrigin(o.lon, o.lat, o.height);
    double x = 1.0, y = 1.0;
    float z = 1.0f;
    local.geographicToLocal(o.lon, o.lat, o.height, x, y, z);
    EXPECT_NEAR(0.0, x, 1e-6) << o.lat;
    EXPECT_NEAR(0.0, y, 1e-6) << o.lat;
    EXPECT_NEAR(0.0, z, 1e-6) << o.lat;
    // Straight up is the third axis only.
    local.geographicToLocal(o.lon, o.lat, o.height + 25.0, x, y, z);
    EXPECT_NEAR(0.0, x, 1e-6) << o.lat;
    EXPECT_NEAR(0.0, y, 1e-6) << o.lat;
    EXPECT_NEAR(25.0, z, 1e-4) << o.lat;
    // A local point and back.
    double lon = 0.0, lat = 0.0, height = 0.0;
    local.localToGeographic(120.0, -80.0, 5.0, lon, lat, height);
    ASSERT_TRUE(std::isfinite(lon) && std::isfinite(lat) && std::isfinite(height)) << o.lat;
    local.geographicToLocal(lon, lat, height, x, y, z);
    EXPECT_NEAR(120.0, x, 1e-4) << o.lat;
    EXPECT_NEAR(-80.0, y, 1e-4) << o.lat;
    EXPECT_NEAR(5.0, z, 1e-3) << o.lat;
    EXPECT_EQ(7.5, local.metresToLocal(7.5));
  }
  // North of the origin lies along the second axis, at its distance on the
  // sphere.
  SmartEnuConverter local;
  local.setOrigin(116.4, 39.9, 0.0);
  double x = 0.0, y = 0.0;
  float z = 0.0f;
  local.geographicToLocal(116.4, 39.901, 0.0, x, y, z);
  EXPECT_NEAR(0.0, x, 1e-6);
  EXPECT_NEAR(kLocalEarthRadius * 0.001 * 0.017453292519943, y, 0.01);
}

// A scene with a converter gives it to its loader's parses; one without
// gives none.
TEST(SmartCoordinateConverterTest, AScenesConverterGoesToItsLoadersParses) {
  loadtest::LoadView view;
  loadertest::FakeLoaderHost loaderHost;
  SceneConfig config;
  config.sceneKey = "k";
  config.sceneIdText = "5";
  config.sceneId = 5;
  config.coordinateStrategy = kCoordinateStrategyLocal;
  CZvSmartKMLScene scene(config, &loaderHost, nullptr);
  const std::shared_ptr<SmartCoordinateConverter> converter = SceneCoordinateConverter(scene);
  ASSERT_TRUE(converter);
  EXPECT_TRUE(converter->isLocalFrame());
  scene.bindFramework(view.Framework());
  EXPECT_EQ(converter, SceneCoordinateConverter(scene)) << "chosen once";

  config.coordinateStrategy = -1;
  CZvSmartKMLScene plain(config, &loaderHost, nullptr);
  plain.bindFramework(view.Framework());
  EXPECT_FALSE(SceneCoordinateConverter(plain));
  EXPECT_FALSE(plain.loader()->context().service);
}

}  // namespace converter_tests
}  // namespace smartmap
