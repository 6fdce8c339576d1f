// The dynamic scene of a map view: the fixture city's smart-map scene is
// loaded into a data source's grid as the scene loader does, the grid's
// items' components are registered with the scene component manager of the
// view's dynamic scene, and the view's frames cull them; loaded again, the
// scene reads the items the view already holds.
#include <gtest/gtest.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "devkit/fixture/fixture_smartmap.h"
#include "map_modules/framework/view_framework/city/tests/city_view_support.h"
#include "smartmap/dynamic_scene.h"
#include "smartmap/scene/kml_engine.h"

// A namespace of its own: the view tests build as one unity source.
namespace city_dynamic_scene {
namespace {

using cityview::CityView;

constexpr int32_t kSide = 256;
constexpr float kZoom = 16.0f;
// The scene id of the "dynamic" scene in the view's configuration.
constexpr int32_t kDynamicSceneId = 34;

// A component that is in view at every zoom of its item's range.
class ItemComponent : public veld::MapComponent {
 public:
  explicit ItemComponent(const veld::MapDataPtr& data) : veld::MapComponent(data) {}
  void layout(vitrel::LayoutParameter*) override {}
  void clearData() override {}
  bool isInView(float zoom) const override {
    return zoom >= static_cast<float>(getData()->getMinZoom()) && zoom <= static_cast<float>(getData()->getMaxZoom());
  }
};

TEST(CityDynamicSceneTest, TheFixtureScenesItemsReachTheViewsSceneComponentManager) {
  CityView view;
  ASSERT_TRUE(view.Open(kSide, kSide, 2)) << view.error();
  auto* scene =
      dynamic_cast<smartmap::DynamicScene*>(view.render()->GetSceneManager()->FindScene(kDynamicSceneId).Get());
  ASSERT_NE(nullptr, scene) << "the view's dynamic scene is the smart map's";
  EXPECT_TRUE(scene->isInitialised());

  std::string bytes;
  ASSERT_TRUE(bmd::MakeFixtureSmartMapScene(1, &bytes));
  smartmap::KmlLoadRequest request;
  request.sceneKey = "fixture_city";
  request.dataSourceName = "fixture_city";
  request.data = reinterpret_cast<const uint8_t*>(bytes.data());
  request.length = static_cast<int32_t>(bytes.size());
  request.framework = view.render();
  vitrel::SmartPtr<smartmap::SmartGrid> grid;
  ASSERT_TRUE(smartmap::KmlEngine::ParserKmz(request, nullptr, grid));
  ASSERT_FALSE(grid->m_items.empty());
  size_t inRange = 0;
  for (const veld::MapDataPtr& item : grid->m_items) {
    const int32_t id = static_cast<int32_t>(item->getObjectId());
    EXPECT_EQ(id, scene->api()->RegisterComponent(id, std::make_shared<ItemComponent>(item)));
    if (kZoom >= item->getMinZoom() && kZoom <= item->getMaxZoom()) ++inRange;
  }

  view.Look(view.anchor().lon, view.anchor().lat, kZoom);
  size_t visible = 0;
  int64_t idSum = 0;
  ASSERT_TRUE(cityview::RunFramesUntil(view,
                                       [&] {
                                         scene->api()->GetVisibleStats(visible, idSum);
                                         return visible == inRange;
                                       }))
      << visible << " of " << inRange << " items culled in";
  EXPECT_GT(idSum, 0);

  // The view's scene item registry: the scene loaded again reads the items
  // the view already shows.
  vitrel::SmartPtr<smartmap::SmartGrid> again;
  ASSERT_TRUE(smartmap::KmlEngine::ParserKmz(request, nullptr, again));
  ASSERT_EQ(grid->m_items.size(), again->m_items.size());
  for (size_t i = 0; i < grid->m_items.size(); ++i) {
    EXPECT_EQ(grid->m_items[i].Get(), again->m_items[i].Get()) << i;
  }
  view.Close();
}

}  // namespace
}  // namespace city_dynamic_scene
