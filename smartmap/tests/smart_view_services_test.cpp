// Filter evaluation over a view's framework and its frequency cache: a
// count rule that stops acting once the feature was shown often enough,
// the frame clock, and the label refresh callback.
#include "smartmap/filters/smart_view_services.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/load/tests/load_test_support.h"
#include "map_data/loader/map_data_config_manager.h"
#include "map_data/loader/tests/loader_test_support.h"
#include "qtk/geo_converter.h"
#include "render/framework/framework.h"
#include "render/framework/render_view.h"
#include "smartmap/dynamic_scene.h"
#include "smartmap/filters/smart_filters.h"
#include "smartmap/map_frequency_cache.h"

namespace smartmap {
namespace expression {
namespace view_services_tests {

TEST(FrameworkEvaluateServicesTest, ACountRuleReadsTheViewsFrequencyCache) {
  loadtest::LoadView view;
  fsdata_test::ScratchProvider scratch;
  fsdata::MapDataConfigManager store{veld::kFrequencyStoreKind, &scratch.manager()};
  int64_t cacheNow = 1000;
  veld::MapFrequencyCache frequencies(&store, [&cacheNow] { return cacheNow; });
  int refreshes = 0;
  FrameworkEvaluateServices services(view.Framework(), &frequencies, nullptr, [&refreshes] { ++refreshes; });

  auto item = vitrel::MakeSmart<veld::PointData>();
  item->featureCode = "F1";
  SceneComponentManager manager;
  DynamicSceneApi api(&manager);
  FilterRegistry registry;
  auto data = vitrel::MakeSmart<CZvSmartMapFilterData>();
  data->m_nFilterId = 1;
  data->m_nScope = kScopeCull;
  auto rule = std::make_unique<CZvSmartMapFilterRule>();
  rule->m_expression = CZvSmartMapExprDataParser().parser("[and,[in,$featurecode,F1],[smaller,$count,2]]");
  rule->m_action = CZvSmartMapExprDataParser().parser("[set,$visible,false]");
  data->m_rules.push_back(std::move(rule));
  registry.addFilters({data});

  registry.evaluate(&services, &api, {}, {item});
  EXPECT_FALSE(item->show);
  const uint64_t key = FeatureCodeFrequencyKey("F1");
  EXPECT_TRUE(frequencies.contains(key));
  EXPECT_TRUE(frequencies.recordDisplay(key));
  cacheNow = 1100;
  EXPECT_TRUE(frequencies.recordDisplay(key));
  item->SetShow(true);
  registry.evaluate(&services, &api, {}, {item});
  EXPECT_TRUE(item->show);

  view.SetClock(4242);
  EXPECT_EQ(4242, services.frameTimeMs());
  EXPECT_FALSE(services.isLowDeviceMode());
  services.refreshLabels();
  services.requireRender(kDissipateRenderReason);
  EXPECT_EQ(1, refreshes);
  // Without a view nothing is read.
  FrameworkEvaluateServices none(nullptr, nullptr, nullptr, nullptr);
  FrequencyRecord record;
  EXPECT_FALSE(none.lookupFrequency(key, record));
  EXPECT_EQ(0.0f, none.zoomLevel());
  none.refreshLabels();
}

// "$camera_near" measures from the view camera's eye: straight above the
// target at the orbit's distance, to points beside it and to one across
// the antimeridian from it (the nearer way round).
TEST(FrameworkEvaluateServicesTest, TheCameraDistanceIsMeasuredFromTheViewsEye) {
  loadtest::LoadView view;
  FrameworkEvaluateServices services(view.Framework(), nullptr, nullptr, nullptr);
  constexpr double kEyeDistance = 1000.0;
  struct Case {
    const char* name;
    double targetX;  // level-20 world units; the target's y is kY
    double pointX;
    double pointY;
    double expected;
  };
  constexpr double kY = 100000000.0;
  const Case cases[] = {
      {"below the eye", 200000000.0, 200000000.0, kY, kEyeDistance},
      {"3000 east", 200000000.0, 200003000.0, kY, std::sqrt(1000.0 * 1000.0 + 3000.0 * 3000.0)},
      {"4000 north", 200000000.0, 200000000.0, kY - 4000.0, std::sqrt(1000.0 * 1000.0 + 4000.0 * 4000.0)},
      {"across the antimeridian", maco::kWorldWidthUnits - 1000.0, 1000.0, kY,
       std::sqrt(1000.0 * 1000.0 + 2000.0 * 2000.0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto camera = vitrel::MakeSmart<maco::MapCoreCamera>();
    camera->SetTargetPoint(vitrel::Vector3d(c.targetX, kY, 0.0));
    camera->SetOrbit(0.0f, 0.0f, 0.0f, static_cast<float>(kEyeDistance));
    camera->ApplyPoseToView();
    view.Framework()->GetRenderView()->SetCamera(camera.Get(), nullptr);
    double lon = 0.0;
    double lat = 0.0;
    veld::PixelToLonLat(20, c.pointX, c.pointY, lon, lat);
    double distance = -1.0;
    ASSERT_TRUE(services.cameraDistance(lon, lat, 0.0, distance));
    // The point goes through degrees and back: a unit either way.
    EXPECT_NEAR(c.expected, distance, 2.0);
    view.Framework()->GetRenderView()->SetCamera(nullptr, nullptr);
  }
  double distance = -1.0;
  FrameworkEvaluateServices none(nullptr, nullptr, nullptr, nullptr);
  EXPECT_FALSE(none.cameraDistance(116.4, 39.9, 0.0, distance));
}

}  // namespace view_services_tests
}  // namespace expression
}  // namespace smartmap
