// The styles facet: finding the view of an engine id, theme posts and theme
// resource requests to the current main view.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "map_modules/business/facets/map_styles_operator_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/style/map_view_styles_facet.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"
#include "style/cloud/cloud_res_update_operator.h"

namespace {

class MapStylesOperatorTest : public veld::maptest::PlainMapViewTest {
 protected:
  veld::CMapStylesOperatorImpl::Services Services() {
    veld::CMapStylesOperatorImpl::Services services;
    services.viewsOfDevice = [this](int32_t device) {
      std::vector<vitrel::SmartPtr<veld::IMapView>> views;
      if (device == 2 && view_) views.push_back(vitrel::SmartPtr<veld::IMapView>(view_.Get()));
      return views;
    };
    services.themeResourceState = [](const std::string& themeId) { return themeId == "night" ? 2 : 1; };
    services.requestCounter = &counter_;
    return services;
  }
  std::atomic<int32_t> counter_{40};
};

TEST_F(MapStylesOperatorTest, ThemeCallsNeedAThemeIdAndTheView) {
  ASSERT_TRUE(MakeView(21));
  veld::CMapStylesOperatorImpl styles(Services());
  EXPECT_EQ(view_.Get(), styles.findView(21).Get());
  EXPECT_FALSE(styles.findView(22));

  veld::MapThemeParameter theme;
  EXPECT_FALSE(styles.setMapTheme(21, theme));
  theme.themeId = "night";
  EXPECT_FALSE(styles.setMapTheme(22, theme));
  EXPECT_TRUE(styles.setMapTheme(21, theme));

  EXPECT_EQ(veld::kMapThemeResUnavailable, styles.queryMapThemeResource(""));
  EXPECT_EQ(veld::kMapThemeResAvailable, styles.queryMapThemeResource("night"));
  EXPECT_EQ(veld::kMapThemeResUnavailable, styles.queryMapThemeResource("day"));

  veld::SetMapModeState mode;
  EXPECT_FALSE(styles.setStyleByMapMode(22, mode));
  EXPECT_TRUE(styles.setStyleByMapMode(21, mode));
  ReleaseView();
}

TEST_F(MapStylesOperatorTest, RequestIdsAreConsecutiveAndNeedAMainView) {
  ASSERT_TRUE(MakeView(21));
  veld::CMapStylesOperatorImpl styles(Services());
  // Not a main view: no request, the counter untouched.
  EXPECT_EQ(0, styles.requestMapThemeResource("night", "data"));
  EXPECT_EQ(40, counter_.load());
  EXPECT_EQ(0, styles.currentEngineId());
  ReleaseView();

  param_.mainView = true;
  ASSERT_TRUE(MakeView(21));
  EXPECT_EQ(0, styles.requestMapThemeResource("", "data"));
  EXPECT_EQ(40, styles.requestMapThemeResource("night", "data"));
  EXPECT_EQ(41, styles.requestMapThemeResource("night", "data"));
  EXPECT_EQ(42, counter_.load());
  EXPECT_EQ(21, styles.currentEngineId());
  ReleaseView();
  // The stored view is gone: it is searched for again and none is found.
  EXPECT_EQ(0, styles.requestMapThemeResource("night", "data"));
  EXPECT_EQ(0, styles.currentEngineId());
}

}  // namespace

namespace {

class MapViewStylesServicesTest : public veld::maptest::PlainMapViewTest {
 protected:
  veld::StylesFacetViewsOfDevice Views() {
    return [this](int32_t device) {
      std::vector<vitrel::SmartPtr<veld::IMapView>> views;
      if (device == 0 && view_) views.push_back(vitrel::SmartPtr<veld::IMapView>(view_.Get()));
      return views;
    };
  }
};

TEST_F(MapViewStylesServicesTest, TrafficSwitchesReachTheViewsStyleAndOtherTypesDoNothing) {
  ASSERT_TRUE(MakeView(23));
  vitrel::SmartPtr<CMapStyle> style = vitrel::SmartPtr<CMapStyle>::Adopt(new CMapStyle());
  view_->parts().styling.setMapStyle(style.Get());
  veld::CMapStylesOperatorImpl styles(veld::MakeMapViewStylesServices(Views(), nullptr));
  const int32_t off = 0;
  const int32_t on = 1;
  // The default switches: the traffic variant on, the blind palette off.
  styles.setModeStyleSwitch(23, veld::kModeStyleSwitchTrafficFirst, &off);
  EXPECT_FALSE(style->getTrafficVariant());
  EXPECT_EQ("tmc_allinone.data", style->getTmcResourceName());
  styles.setModeStyleSwitch(23, veld::kModeStyleSwitchTrafficFirst, &on);
  EXPECT_TRUE(style->getTrafficVariant());
  EXPECT_EQ("tmc_l_allinone.data", style->getTmcResourceName());
  styles.setModeStyleSwitch(23, veld::kModeStyleSwitchTrafficSecond, &on);
  EXPECT_TRUE(style->getTrafficBlind());
  EXPECT_EQ("tmc_blind_allinone.data", style->getTmcResourceName());
  // Type 4, no value or another engine: nothing changes.
  styles.setModeStyleSwitch(23, 4, &off);
  styles.setModeStyleSwitch(23, veld::kModeStyleSwitchTrafficSecond, nullptr);
  styles.setModeStyleSwitch(24, veld::kModeStyleSwitchTrafficSecond, &off);
  EXPECT_TRUE(style->getTrafficBlind());
  EXPECT_EQ("tmc_blind_allinone.data", style->getTmcResourceName());
  view_->parts().styling.setMapStyle(nullptr);
  ReleaseView();
}

TEST_F(MapViewStylesServicesTest, RequestIdsComeFromTheCloudResourceOperator) {
  param_.mainView = true;
  ASSERT_TRUE(MakeView(23));
  style_cloud::CZvCloudResUpdateOperator op(nullptr, nullptr);
  veld::CMapStylesOperatorImpl styles(veld::MakeMapViewStylesServices(Views(), &op));
  const int32_t first = styles.requestMapThemeResource("night", "data");
  EXPECT_NE(0, first);
  EXPECT_EQ(first + 1, styles.requestMapThemeResource("night", "data"));
  EXPECT_EQ(first + 2, op.getEngineResTable()->NextRequestId());
  EXPECT_EQ(veld::kMapThemeResUnavailable, styles.queryMapThemeResource("night"));
  ReleaseView();
}

}  // namespace
