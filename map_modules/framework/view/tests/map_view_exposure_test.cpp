// A map view's exposure part: attached to the view by its label controller,
// collecting only while exposure is enabled, and the texts the view gives
// its behaviour records (skin style, falling back to the view's theme).
#include <gtest/gtest.h>

#include <string>

#include "map_modules/business/event_track_manager.h"
#include "map_modules/business/exposure_manager.h"
#include "map_modules/config/zv_map_user_parameter.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "map_modules/framework/view_framework/zv_orvo_framework.h"

namespace veld {
namespace {

constexpr int32_t kExposureViewEngineId = 47;

class MapViewExposureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view_ = maptest::MakeTestView(maptest::SameThreadViewInit(kExposureViewEngineId, 0, 32, 32), &resources_);
    ASSERT_TRUE(view_->isUsable());
  }
  CMapView& map() { return view_->getMapView(); }
  CZvMapUserParameter* user() { return map().getFramework()->GetUserParameter(); }

  MapViewResourceManager resources_;
  vitrel::SmartPtr<MapBaseViewImpl> view_;
};

TEST_F(MapViewExposureTest, TheViewsManagerHasItsCollectorsOnlyWhileExposureIsEnabled) {
  CZvMapExposure& exposure = user()->GetExposure();
  ASSERT_TRUE(exposure.IsAttached());
  ASSERT_NE(exposure.GetManager(), nullptr);
  EXPECT_EQ(exposure.GetManager()->view(), static_cast<IMapView*>(&map()));
  // Off by default: no collector, nothing to feed.
  EXPECT_FALSE(exposure.IsCollecting());
  EXPECT_EQ(exposure.GetManager()->findCollector(kExposureCollectorPoi), nullptr);

  ExposureConfig config;
  config.enabled = true;
  config.timeLimit = 500;
  exposure.SetConfig(config);
  EXPECT_TRUE(exposure.IsCollecting());
  ExposureCollector* poi = exposure.GetManager()->findCollector(kExposureCollectorPoi);
  ASSERT_NE(poi, nullptr);
  EXPECT_EQ(poi->eventName(), kExposureDefaultPoiEvent);
  EXPECT_EQ(ExposurePageSwitches().timeLimitCurrent, 500);

  config.enabled = false;
  exposure.SetConfig(config);
  EXPECT_FALSE(exposure.IsCollecting());
  EXPECT_EQ(exposure.GetManager()->findCollector(kExposureCollectorPoi), nullptr);
}

TEST_F(MapViewExposureTest, RecordsCarryTheSkinStyleElseTheViewsTheme) {
  struct Case {
    const char* skin;
    const char* theme;
    const char* expected;
  };
  const Case cases[] = {{"night", "theme_a", "night"}, {"", "theme_b", "theme_b"}, {"", "", ""}};
  for (const Case& c : cases) {
    user()->SetSkinStyle(c.skin);
    map().setCurrentTheme(c.theme, 0);
    TrackRecord record;
    EventTrackManager::AddCommonValues(&map(), &record);
    EXPECT_EQ(record["skinStyle"], c.expected) << c.skin << "/" << c.theme;
    // No style is loaded in this view: its version is empty.
    EXPECT_EQ(record["styleversion"], "");
  }
}

}  // namespace
}  // namespace veld
