// The controller's styles facet: made with the controller and reached
// through it, its calls by engine id land on the views of the devices.
#include <gtest/gtest.h>

#include <string>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "map_modules/business/facets/map_styles_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_object.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/framework/controller/map_controller.h"
#include "map_modules/framework/controller/map_controller_states.h"
#include "map_modules/framework/device/render_device.h"
#include "map_modules/framework/device/render_device_views.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/style/map_style.h"
#include "map_modules/framework/view/style/map_view_styling.h"
#include "map_modules/framework/view/style/map_view_themes.h"
#include "qtk/clock.h"

namespace veld {
namespace {

// Drives a full controller with devices and views and checks what a call by engine id leaves
// behind in the view. Each kind of call is observed differently: a theme finishes on another
// thread, so its closing log line is polled for; a mode state is read back from the view's message
// manager; traffic switches show in the style as soon as the notification returns. Calls need an
// initialized controller, then a device, then a view with a known engine id, in that order.
constexpr int64_t kCtrlStylesWaitMs = 20000;

// Width, height, screen size and table name must all be filled in, because createMapView refuses a
// zero size or an empty table name.
MapViewCreateParam CtrlStylesViewParam(uint32_t engineId) {
  MapViewCreateParam param;
  param.engineId = engineId;
  param.width = 32;
  param.height = 24;
  param.screenWidth = 32;
  param.screenHeight = 24;
  param.configTableName = "config_1";
  return param;
}

// The pointer is null on both sides of the initialized span, so callers must fetch it again after
// a restart rather than keep it.
TEST(MapControllerStylesTest, TheFacetLivesFromInitializeToUnInitialize) {
  CZvOrvoController controller;
  EXPECT_EQ(nullptr, controller.getStylesOperator());
  ASSERT_TRUE(controller.initialize(MapEnv()));
  EXPECT_NE(nullptr, controller.getStylesOperator());
  controller.unInitialize();
  EXPECT_EQ(nullptr, controller.getStylesOperator());
}

TEST(MapControllerStylesTest, ThemeAndModeCallsReachTheViewOfTheirEngineOnAnyDevice) {
  // Declared before the controller so that it is destroyed after it: device threads may log until
  // the controller stops them.
  maptest::MapLogCapture log;
  CZvOrvoController controller;
  ASSERT_TRUE(controller.initialize(MapEnv()));
  // The view sits on the third device slot: the facet searches them all.
  DeviceCreateParam device;
  ASSERT_EQ(0, controller.createDevice(device));
  ASSERT_EQ(1, controller.createDevice(device));
  ASSERT_EQ(2, controller.createDevice(device));
  ASSERT_EQ(6u, controller.createMapView(nullptr, nullptr, 2, CtrlStylesViewParam(6), nullptr));
  CMapStylesOperatorImpl* styles = controller.getStylesOperator();
  ASSERT_NE(nullptr, styles);
  vitrel::SmartPtr<CMapView> view = controller.getDevicesManager().GetDevice(2)->views().findMapView(6);
  ASSERT_NE(nullptr, view.Get());
  // The facet must return the very object held by device 2, not merely some view with the same id.
  EXPECT_EQ(static_cast<IMapView*>(view.Get()), styles->findView(6).Get());

  // Unknown engines and empty themes are refused.
  MapThemeParameter theme;
  theme.themeId = "night";
  SetMapModeState mode;
  mode.state.mapMode = 1;
  mode.state.mapTime = 1;
  mode.state.mapState = 4;
  EXPECT_FALSE(styles->setMapTheme(7, theme));
  EXPECT_FALSE(styles->setStyleByMapMode(7, mode));
  EXPECT_FALSE(styles->setMapTheme(6, MapThemeParameter()));

  // The theme runs on the view's logic thread.
  ASSERT_TRUE(styles->setMapTheme(6, theme));
  // A true result means only that the theme was accepted. The loop looks every 5 ms and gives up
  // after 20 seconds, and the check after it tells success from a timeout.
  const int64_t deadline = qtk::MonotonicMillis() + kCtrlStylesWaitMs;
  while (!log.Contains("set theme engineid = 6, themeid = night end!") && qtk::MonotonicMillis() < deadline) {
    qtk::SleepMillis(5);
  }
  EXPECT_TRUE(log.Contains("set theme engineid = 6, themeid = night end!")) << "the theme never reached the view";

  // The mode state waits as the view's pending business object.
  ASSERT_TRUE(styles->setStyleByMapMode(6, mode));
  vitrel::SmartPtr<CMapMessageManager> messages = GetMapMessageManager(view.Get());
  ASSERT_NE(nullptr, messages.Get());
  // The cast is unchecked, so the business id must be the one under which this type is stored.
  auto* pending = static_cast<Business_SetMapModeState*>(messages->getBusinessObject(kBusinessMapModeState));
  ASSERT_NE(nullptr, pending);
  SetMapModeState taken;
  IMapBusinessDataObserver* listener = nullptr;
  ASSERT_TRUE(pending->take(&taken, &listener));
  EXPECT_EQ(1, taken.state.mapMode);
  EXPECT_EQ(1, taken.state.mapTime);
  EXPECT_EQ(4, taken.state.mapState);

  // The traffic switches of the controller's messages land on the view's
  // style through the facet; other kinds change nothing.
  CMapStyle* style = view->parts().styling.getMapStyle();
  ASSERT_NE(nullptr, style);
  ControllerMessageLink link;
  link.bind(&controller);
  const bool variant = style->getTrafficVariant();
  const bool blind = style->getTrafficBlind();
  // Each value is the opposite of the current flag, so an accepted switch must show whatever the
  // style started with: a true variant sends 0, a false one sends 1.
  const int32_t flipVariant = variant ? 0 : 1;
  const int32_t flipBlind = blind ? 0 : 1;
  // Three calls that must be ignored: kinds 3 and 0 for the right engine, then a valid kind for
  // engine 7, which has no view.
  link.notify(6, 3, &flipVariant);
  link.notify(6, 0, &flipVariant);
  link.notify(7, kModeStyleSwitchTrafficFirst, &flipVariant);
  EXPECT_EQ(variant, style->getTrafficVariant());
  EXPECT_EQ(blind, style->getTrafficBlind());
  link.notify(6, kModeStyleSwitchTrafficFirst, &flipVariant);
  EXPECT_NE(variant, style->getTrafficVariant());
  link.notify(6, kModeStyleSwitchTrafficSecond, &flipBlind);
  EXPECT_NE(blind, style->getTrafficBlind());
  link.bind(nullptr);

  // The test lets go of its view before the controller takes the devices and views down.
  view = nullptr;
  controller.unInitialize();
}

// A new view is handed its feature profile name: the parameters' own, else
// mapfeatureprofile_1 for the main map and none for another view.
TEST(MapControllerStylesTest, ANewViewIsHandedItsFeatureProfileName) {
  CZvOrvoController controller;
  ASSERT_TRUE(controller.initialize(MapEnv()));
  DeviceCreateParam device;
  ASSERT_EQ(0, controller.createDevice(device));
  struct Case {
    uint32_t engineId;
    const char* name;
    bool mainView;
    const char* handed;
  };
  // Engine ids differ because all three views stay on device 0 until the controller ends; a
  // repeated id would be refused as in use.
  const Case cases[] = {
      {11, "city", false, "city"},
      {12, "", false, ""},
      {13, "", true, "mapfeatureprofile_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engineId);
    MapViewCreateParam param = CtrlStylesViewParam(c.engineId);
    param.featureProfileName = c.name;
    param.mainView = c.mainView;
    ASSERT_EQ(c.engineId, controller.createMapView(nullptr, nullptr, 0, param, nullptr));
    vitrel::SmartPtr<CMapView> view = controller.getDevicesManager().GetDevice(0)->views().findMapView(c.engineId);
    ASSERT_NE(nullptr, view.Get());
    ASSERT_NE(nullptr, view->parts().styling.getThemes());
    EXPECT_EQ(c.handed, view->parts().styling.getThemes()->featureProfileName());
  }
  controller.unInitialize();
}

}  // namespace
}  // namespace veld
