// The weather controller: taking the package from a grid, asking the view
// only within the package's zoom range, selecting the first scene that
// lists the code, reporting unlisted codes at most three times, and which
// weather data is dropped.
#include "smartmap/kml_weather_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_base/core/load/tests/load_test_support.h"
#include "smartmap/smart_grid.h"

namespace smartmap {
namespace weather_tests {

// Drives a KMLWeatherController with a fake view and hand-made packages, and checks what it asks,
// selects and drops. Tests pass a package in through a grid, then call Process, which takes the
// zoom and a weather code from the host, or ShowWeather with a code directly. Results are read
// back from the package's own fields and from the host's list of removed data sources. The
// controller keeps pointing at the fixture's host, so changing its zoom, code or play flag steers
// the next Process call.
class WeatherHost : public KmlWeatherHost {
 public:
  // The space and the ampersand are deliberate: they must reach the post string percent-encoded,
  // so "a b&c" is expected there as "a%20b%26c".
  std::string categoryId() override { return "a b&c"; }
  void removeDataSource(const std::string& id) override { removed.push_back(id); }
  float zoomLevel() override { return zoom; }
  bool checkNeedPlay(int32_t& out) override {
    ++asked;
    out = code;
    return play;
  }
  float zoom = 15.0f;
  int32_t code = 0;
  bool play = true;
  int asked = 0;
  std::vector<std::string> removed;
};

// Code 2 is listed by both scenes, so only the list order decides between them; code 1 belongs to
// 601 alone and code 7 to 602 alone.
vitrel::SmartPtr<CZvSmartSceneConfigData> Package(const std::string& name) {
  auto package = vitrel::MakeSmart<CZvSmartSceneConfigData>();
  package->m_strName = name;
  package->m_nWeatherKind = 1;
  package->m_vecSceneItems = {{601, {1, 2}}, {602, {2, 7}}};
  return package;
}

class WeatherControllerTest : public ::testing::Test {
 protected:
  WeatherControllerTest() : controller(vitrel::MakeSmart<KMLWeatherController>(&host)) {}
  void Receive(const vitrel::SmartPtr<CZvSmartSceneConfigData>& package) {
    SmartGrid grid(nullptr, nullptr);
    // A blank config item goes in ahead of the real package, so the controller has to look past it
    // to find the one that lists scenes.
    grid.m_boundDataItems.push_back(vitrel::MakeSmart<CZvSmartSceneConfigData>());
    grid.m_boundDataItems.push_back(package);
    controller->handleWeatherInfo(grid);
  }
  // Declared before the controller, which gets its address: members are destroyed in reverse
  // order, so the host outlives the fixture's reference to the controller.
  WeatherHost host;
  vitrel::SmartPtr<KMLWeatherController> controller;
};

TEST_F(WeatherControllerTest, WithoutAPackageNothingIsAskedOrDropped) {
  controller->Process();
  EXPECT_EQ(0, host.asked);
  EXPECT_FALSE(controller->isDiscardedWeatherScene("601"));
  auto empty = Package("empty");
  empty->m_vecSceneItems.clear();
  Receive(empty);
  controller->Process();
  EXPECT_EQ(0, host.asked);
  EXPECT_FALSE(controller->isDiscardedWeatherScene("601"));
}

TEST_F(WeatherControllerTest, TheViewIsAskedOnlyWithinThePackagesZoomRange) {
  auto package = Package("rain");
  Receive(package);
  EXPECT_EQ(package.Get(), controller->weatherInfo());
  EXPECT_EQ(1, package->m_nPending.load());
  struct Case {
    float zoom;
    bool asked;
  };
  // Both ends of the range count as inside: 3.0 and 20.0 are asked, while 2.9 and 20.1 are not.
  for (const Case c : {Case{2.9f, false}, Case{3.0f, true}, Case{20.0f, true}, Case{20.1f, false}}) {
    host.asked = 0;
    host.zoom = c.zoom;
    controller->Process();
    EXPECT_EQ(c.asked ? 1 : 0, host.asked) << c.zoom;
  }
}

TEST_F(WeatherControllerTest, ACodeSelectsTheFirstSceneThatListsIt) {
  auto package = Package("rain");
  Receive(package);
  host.code = 2;
  controller->Process();
  // Selecting a scene removes the data sources of all listed scenes, the selected one included, in
  // list order.
  EXPECT_EQ((std::vector<std::string>{"601", "602"}), host.removed);
  EXPECT_EQ(601, package->m_nCurSceneId);
  EXPECT_EQ(0, package->m_nPending.load());
  EXPECT_EQ("type=1&category_id=a%20b%26c&scene_id=601", package->m_strPost);
  // The selected scene's data stays; another listed scene's is dropped.
  EXPECT_FALSE(controller->isDiscardedWeatherScene("601"));
  EXPECT_TRUE(controller->isDiscardedWeatherScene("602"));
  EXPECT_FALSE(controller->isDiscardedWeatherScene("999"));

  controller->ShowWeather(7);
  EXPECT_EQ(602, package->m_nCurSceneId);
  // Nothing to change: nothing happens.
  host.play = false;
  host.removed.clear();
  controller->Process();
  EXPECT_TRUE(host.removed.empty());
}

TEST_F(WeatherControllerTest, UnlistedCodesResetTheSelectionAndPositiveOnesAreReportedAtMostThreeTimes) {
  auto package = Package("rain");
  Receive(package);
  loadtest::LogCapture log;
  controller->ShowWeather(1);
  // Code 1 has just selected scene 601, so the 0 expected below proves a reset and not merely an
  // untouched field.
  controller->ShowWeather(0);
  EXPECT_EQ(0, package->m_nCurSceneId);
  controller->ShowWeather(-4);
  EXPECT_EQ(0u, log.Count("ShowWeather error!"));
  // The error counter is static and outlives a controller, so the log is compared with the
  // increase from here. Starting from 0, five calls with code 99 add three reports.
  const int32_t before = KMLWeatherController::reportedErrors();
  for (int i = 0; i < 5; ++i) controller->ShowWeather(99);
  const int32_t reported = KMLWeatherController::reportedErrors() - before;
  EXPECT_EQ(static_cast<size_t>(reported), log.Count("ShowWeather error!"));
  EXPECT_EQ(kWeatherErrorReports, KMLWeatherController::reportedErrors());
}

TEST_F(WeatherControllerTest, ALaterPackageReplacesTheFirstAndIsLogged) {
  auto first = Package("first");
  Receive(first);
  controller->ShowWeather(1);
  loadtest::LogCapture log;
  auto second = Package("second");
  Receive(second);
  EXPECT_EQ(second.Get(), controller->weatherInfo());
  EXPECT_EQ(1u, log.Count("weatherInfo repetition!"));
  EXPECT_EQ(0, second->m_nCurSceneId);
}

}  // namespace weather_tests
}  // namespace smartmap
