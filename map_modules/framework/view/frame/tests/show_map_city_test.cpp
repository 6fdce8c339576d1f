// The show-map statistics over a real view's tiles: the fixture city's
// standard tiles come from the loopback tile server through the view's
// culls, and the statistics started by a reset see them become ready and
// complete the screen, with the tiles' loading times counted once.
#include <gtest/gtest.h>
#include <stdint.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "map_modules/business/map_engine_dumps.h"
#include "map_modules/framework/view/frame/show_map_statistics.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"

namespace {

using cityview::CityView;

constexpr int32_t kShowMapCitySide = 128;
constexpr auto kShowMapCityBound = std::chrono::seconds(240);
constexpr auto kShowMapCityPause = std::chrono::milliseconds(1);

// A map view over the city view's render framework and user parameters.
class ShowMapCityMapView : public veld::CMapView {
 public:
  ShowMapCityMapView(vitrel::Framework* env, CZvMapUserParameter* parameters)
      : CMapView(0), m_env(env), m_parameters(parameters) {}
  vitrel::Framework* GetMapEnv() const override { return m_env; }
  veld::IMapUserParameter* getUserParameter() const override { return m_parameters; }
  void RequireMapRender(int32_t) override {}

 private:
  vitrel::Framework* m_env;
  CZvMapUserParameter* m_parameters;
};

TEST(ShowMapCityTest, AResetCompletesOnceTheViewsTilesAreReady) {
  CityView city;
  ASSERT_TRUE(city.Open(kShowMapCitySide, kShowMapCitySide, 2, false)) << city.error();
  const cityview::Anchor& anchor = city.anchor();
  city.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
  ShowMapCityMapView view(city.render(), city.view()->GetUserParameter());

  // A clock the test advances, so that every frame takes time.
  int64_t nowMs = 1000;
  veld::ShowMapStatistics stats(7, [&nowMs]() { return nowMs; });
  int32_t resetState = 1;  // integer state 9: the reset request of the first frame
  stats.bind([&resetState](int32_t id) { return id == veld::kShowMapIntReset ? resetState : 0; },
             []() { return veld::MapModeState(); }, veld::ViewShowMapTiles(&view));
  stats.setScreenSwitch(true);
  stats.setTileSwitch(true);
  std::vector<std::string> sent;
  stats.setSender([&sent](int32_t, const std::string& text) { sent.push_back(text); });

  city.Frame(true);
  stats.Process();
  resetState = 0;
  ASSERT_EQ(veld::kShowMapMeasuring, stats.state());
  const auto end = std::chrono::steady_clock::now() + kShowMapCityBound;
  while (stats.state() == veld::kShowMapMeasuring && std::chrono::steady_clock::now() < end) {
    nowMs += 16;
    city.Frame(false);
    city.RenderFrame();
    stats.Process();
    std::this_thread::sleep_for(kShowMapCityPause);
  }
  ASSERT_EQ(veld::kShowMapCompleted, stats.state());
  // The standard and road sources completed at a real time after the reset
  // (satellite is not measured in mode 0), the lower-detail cover first.
  size_t complete = 0;
  const size_t count = city.CountAtViewLevel(&complete);
  EXPECT_GT(count, 0u);
  const veld::DataSourceConfig& standard = stats.source(0);
  EXPECT_TRUE(standard.screenComplete);
  EXPECT_TRUE(standard.lodComplete);
  EXPECT_EQ(1u, standard.completeScreen.count);
  EXPECT_GT(standard.completeScreen.sum, 0u);
  EXPECT_EQ(1u, standard.lod.count);
  EXPECT_LE(standard.lod.sum, standard.completeScreen.sum);
  const veld::DataSourceConfig& road = stats.source(1);
  EXPECT_TRUE(road.screenComplete);
  EXPECT_EQ(1u, road.completeScreen.count);
  EXPECT_GT(road.completeScreen.sum, 0u);

  // The text carries the standard source's load times, and the tiles'
  // state tables were cleared when they were counted: a second reset
  // counts no tile again.
  std::string text;
  stats.GetShowMapStr(&text);
  EXPECT_NE(std::string::npos, text.find("stdtl:")) << text;
  EXPECT_EQ(std::string::npos, text.find("stdtsum:0&")) << text;
  resetState = 1;
  nowMs += 16;
  city.Frame(false);
  stats.Process();
  resetState = 0;
  for (int i = 0; i < 3 && stats.state() == veld::kShowMapMeasuring; ++i) {
    nowMs += 16;
    city.Frame(false);
    stats.Process();
  }
  std::string again;
  stats.GetShowMapStr(&again);
  EXPECT_EQ(text.substr(text.find("stdtdl")), again.substr(again.find("stdtdl")));

  // The render statistics of the same view read its tile layers' caches,
  // its label manager and its pipeline.
  std::vector<veld::MapViewCacheFigures> caches;
  view.parts().diagnostics.getCacheFigures(&caches);
  std::vector<std::string> names;
  for (const veld::MapViewCacheFigures& figures : caches) {
    names.push_back(figures.name);
    if (names.back() == "Standard" || names.back() == "Road") {
      EXPECT_GT(figures.tileCount, 0) << figures.name;
      EXPECT_GT(figures.level1Count, 0) << figures.name;
    }
  }
  EXPECT_EQ(std::vector<std::string>({"Road", "Road-Tmc", "Subway", "Standard", "Poi"}), names);
  int32_t labels = -1;
  EXPECT_TRUE(view.parts().diagnostics.getLabelCount(&labels));
  EXPECT_GE(labels, 0);
  veld::MapViewEffectFigures effects;
  EXPECT_TRUE(view.parts().diagnostics.getEffectFigures(&effects));
  EXPECT_NE(0u, effects.effect);
  city.Close();
}

}  // namespace
