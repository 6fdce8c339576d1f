// The status report over a real view's tiles: the fixture city's standard,
// road and POI tiles come from the loopback tile server through the view's
// culls, and the report the view publishes after a frame tells the tile
// totals of that frame, whether the road and region layers are laid out,
// and the versions of the road data and of the style's material group.
#include <gtest/gtest.h>
#include <stdint.h>

#include <string>

#include "map_base/common/common_scene.h"
#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/grid/tile_group.h"
#include "map_base/core/grid/tile_source.h"
#include "map_base/core/param/core_user_parameter.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_material_table.h"
#include "map_base/core/style/style_provider.h"
#include "map_modules/framework/controller/map_controller_status.h"
#include "map_modules/framework/view/frame/map_view_status.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "qtk/dyobj.h"

namespace {

using cityview::CityView;

constexpr int32_t kStatusCitySide = 128;
// The scene ids of the city view's road and POI scenes.
constexpr int32_t kStatusCityRoadScene = 2;
// A style group file's version.
constexpr int64_t kStatusCityGroupVersion = 57;

// A map view over the city view's render framework and user parameters.
class StatusCityMapView : public veld::CMapView {
 public:
  StatusCityMapView(vitrel::Framework* env, CZvMapUserParameter* parameters)
      : CMapView(0), m_env(env), m_parameters(parameters) {}
  vitrel::Framework* GetMapEnv() const override { return m_env; }
  veld::IMapUserParameter* getUserParameter() const override { return m_parameters; }
  void RequireMapRender(int32_t) override {}

 private:
  vitrel::Framework* m_env;
  CZvMapUserParameter* m_parameters;
};

// The view object of the report the view gives after publishing its frame.
qtk::dyobj::Dyobj Report(StatusCityMapView* view, std::string* text) {
  view->parts().frameStep.getStatusBoard().publishLogic(*view);
  EXPECT_TRUE(veld::getMapStatus(nullptr, view, text));
  qtk::dyobj::Dyobj root(qtk::dyobj::details::SimpleAllocator::Instance());
  EXPECT_TRUE(root.ParseJson(text->c_str())) << *text;
  qtk::dyobj::Dyobj views = root.GetMember("devices").At(0).GetMember("views");
  EXPECT_EQ(1, views.Size()) << *text;
  return views.At(0);
}

int64_t Total(const qtk::dyobj::Dyobj& view, const char* layer) {
  return view.GetMember(layer).GetMember("total").getInt();
}

size_t VisibleGridsOf(CityView& city, int32_t sceneId) {
  auto* scene = dynamic_cast<maco::MapCoreScene*>(city.render()->GetSceneManager()->FindScene(sceneId).Get());
  maco::TileSource* source = scene != nullptr ? scene->GetSource() : nullptr;
  size_t count = 0;
  if (source != nullptr)
    source->GetVisibleGrids()->WithLock([&count](maco::TileGroup::Grids& grids) { count = grids.size(); });
  return count;
}

TEST(MapViewStatusCityTest, TheReportTellsTheFramesTileTotalsLayoutsAndVersions) {
  CityView city;
  ASSERT_TRUE(city.Open(kStatusCitySide, kStatusCitySide, 2, true)) << city.error();
  const cityview::Anchor& anchor = city.anchor();
  city.Look(anchor.lon, anchor.lat, cityview::kViewZoom);
  city.UseLabelFrame();  // the POI layer too
  StatusCityMapView view(city.render(), city.view()->GetUserParameter());

  // The first frame asks for the tiles: none is laid out yet.
  city.Frame(true);
  std::string text;
  qtk::dyobj::Dyobj first = Report(&view, &text);
  EXPECT_FALSE(first.GetMember("road_layout").IsTrue()) << text;
  EXPECT_FALSE(first.GetMember("region_layout").IsTrue()) << text;

  const bool settled = cityview::RunFramesUntil(city, [&city]() {
    size_t complete = 0;
    const size_t count = city.CountAtViewLevel(&complete);
    return count > 0 && complete == count && city.RoadTilesLaidOut();
  });
  ASSERT_TRUE(settled) << "the city's tiles did not settle";
  city.Frame(false);
  qtk::dyobj::Dyobj settledView = Report(&view, &text);
  EXPECT_TRUE(settledView.GetMember("road_layout").IsTrue()) << text;
  EXPECT_TRUE(settledView.GetMember("region_layout").IsTrue()) << text;
  // The totals are the grids the frame's culls gave each layer.
  EXPECT_EQ(static_cast<int64_t>(city.VisibleGrids().size()), Total(settledView, "standard_tile")) << text;
  const size_t roads = VisibleGridsOf(city, kStatusCityRoadScene);
  EXPECT_GT(roads, 0u);
  EXPECT_EQ(static_cast<int64_t>(roads), Total(settledView, "road_tile")) << text;
  EXPECT_GT(Total(settledView, "poi_tile"), 0) << text;
  EXPECT_TRUE(settledView.HasMember("road_version")) << text;
  EXPECT_EQ(0, settledView.GetMember("group_version").getInt()) << "no group file applied yet: " << text;

  // The style framework applies a group file of version 57 to the style's
  // materials: the next report carries it.
  CoreUserParameter* user = maco::GetCoreUserParameter(city.render());
  maco::StyleProvider* provider = user != nullptr ? user->GetZoomColorStore().GetStyleProvider() : nullptr;
  maco::StyleManager* style = provider != nullptr ? provider->GetCurrentStyle() : nullptr;
  ASSERT_NE(nullptr, style);
  ASSERT_NE(nullptr, style->GetMaterialTable());
  style->GetMaterialTable()->SetGroupVersion(kStatusCityGroupVersion);
  city.Frame(false);
  EXPECT_EQ(kStatusCityGroupVersion, Report(&view, &text).GetMember("group_version").getInt()) << text;
}

}  // namespace
