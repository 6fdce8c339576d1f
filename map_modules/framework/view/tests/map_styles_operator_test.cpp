// The styles facet: finding the view of an engine id, theme posts and theme
// resource requests to the current main view.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "map_modules/business/map_styles_operator_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/tests/plain_map_view_fixture.h"

namespace {

// The services handed to the styles operator are lambdas over the fixture's own members, so the
// operator sees the view as it is at the time of each call and must not be used after the fixture
// is gone.
class MapStylesOperatorTest : public veld::maptest::PlainMapViewTest {
 protected:
  veld::CMapStylesOperatorImpl::Services Services() {
    veld::CMapStylesOperatorImpl::Services services;
    services.viewsOfDevice = [this](int32_t device) {
      std::vector<vitrel::SmartPtr<veld::IMapView>> views;
      // Only device 2 reports a view, and after ReleaseView it reports none, which the end of the
      // request test relies on.
      if (device == 2 && view_) views.push_back(vitrel::SmartPtr<veld::IMapView>(view_.Get()));
      return views;
    };
    // State 2 is the one the operator reports as available; "day" gets 1 and comes out
    // unavailable.
    services.themeResourceState = [](const std::string& themeId) { return themeId == "night" ? 2 : 1; };
    services.requestCounter = &counter_;
    return services;
  }
  // Starting at 40 keeps the first id apart from the 0 that a refused request returns.
  std::atomic<int32_t> counter_{40};
};

TEST_F(MapStylesOperatorTest, ThemeCallsNeedAThemeIdAndTheView) {
  ASSERT_TRUE(MakeView(21));
  veld::CMapStylesOperatorImpl styles(Services());
  EXPECT_EQ(view_.Get(), styles.findView(21).Get());
  EXPECT_FALSE(styles.findView(22));

  veld::MapThemeParameter theme;
  EXPECT_FALSE(styles.setMapTheme(21, theme));
  // View 21 exists, so the refusal above comes from the missing theme id, and the next one from
  // the unknown view 22.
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

  // The flag goes into the init parameters, so it is set before the view is made anew; the
  // operator stays the same one.
  param_.mainView = true;
  ASSERT_TRUE(MakeView(21));
  EXPECT_EQ(0, styles.requestMapThemeResource("", "data"));
  // The id is the counter's value before it is raised. Getting 40 here also shows that the empty
  // theme id used none up.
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
