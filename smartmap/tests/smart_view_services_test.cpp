// Filter evaluation over a view's framework and its frequency cache: a
// count rule that stops acting once the feature was shown often enough,
// the frame clock, and the label refresh callback.
#include "smartmap/filters/smart_view_services.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "map_base/core/load/tests/load_test_support.h"
#include "map_data/loader/map_data_config_manager.h"
#include "map_data/loader/tests/loader_test_support.h"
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

}  // namespace view_services_tests
}  // namespace expression
}  // namespace smartmap
