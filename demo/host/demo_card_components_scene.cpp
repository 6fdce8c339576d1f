#include <stdio.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "demo/host/demo_card_scene.h"
#include "demo/host/demo_navi_scene.h"
#include "demo/host/demo_smart_scene.h"
#include "map_modules/components/card_places/map_card_places.h"
#include "map_modules/components/map_skeleton_component_cache.h"
#include "map_modules/components/map_standard_card_component.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/map_deepinfo_marker.h"
#include "overlay/point/map_point_style_overlay.h"
#include "overlay/point/map_point_style_overlay_item.h"
#include "render/framework/framework_service_keys.h"

namespace demo_host {
namespace card_components_scene {

constexpr int32_t kSceneState = 0;
constexpr int32_t kSceneMarker = 0;
constexpr float kSceneDensity = 2.0f;
// The standard cards' size (pixels) and their style records' templates.
constexpr int32_t kStandardCardWidth = 96;
constexpr int32_t kStandardCardHeight = 40;
constexpr const char* kStandardCardTemplates[] = {"standard-card-west", "standard-card-east"};

// A card with a title over a place of `placeUri`.
std::string PlaceCardXml(const char* id, const char* title, const std::string& placeUri) {
  return std::string("<div id=\"") + id +
         "\" style=\"flex-direction:column;align-items:center;padding:6px;background-color:#FFFFFFFF;"
         "border-radius:10px;border:2px solid #FF3366CC\">"
         "<label id=\"title\" style=\"font-size:14px;color:#FF1A1A1A;font-weight:bold\">" +
         title +
         "</label>"
         "<external id=\"place\" data=\"" +
         placeUri +
         "\" style=\"width:64px;height:64px;margin-top:4px\"/>"
         "</div>";
}

// The engine's card place factory, counting the places it made.
class CountingPlaceFactory : public veld::IMapCardPlaceFactory {
 public:
  explicit CountingPlaceFactory(veld::MapSkeletonComponentCache* cache) : m_factory(cache) {}

  std::unique_ptr<veld::MapCardPlaceBase> createPlace(const zrc::Uri& uri) override {
    std::unique_ptr<veld::MapCardPlaceBase> place = m_factory.createPlace(uri);
    if (place != nullptr) m_made.fetch_add(1, std::memory_order_relaxed);
    return place;
  }
  int made() const { return m_made.load(std::memory_order_relaxed); }

 private:
  veld::MapCardPlaceFactory m_factory;
  std::atomic<int> m_made{0};
};

// What the scene keeps while the map lives.
struct SceneState {
  vitrel::SmartPtr<veld::MapSkeletonComponentCache> skeletons;
  std::unique_ptr<CountingPlaceFactory> places;
  std::vector<veld::MapOverlayItemWrap> standardItems;
};

// A point item at (longitude, latitude) with one card from `xml`, laid
// out again with the scene's place factory; null when the overlays refuse
// one.
veld::MapOverlayItemWrap AddPlaceCard(veld::CMapOverlaysOperatorImpl& overlays, double longitude, double latitude,
                                      const std::string& xml, float anchorY, veld::IMapCardPlaceFactory* factory) {
  veld::MapOverlayItemWrap item = overlays.createOverlayItem(veld::kMapOverlayItemTypePoint, 0, true);
  auto* point = item ? dynamic_cast<veld::MapPointOverlayItem*>(item->getImpl()) : nullptr;
  if (point == nullptr) return veld::MapOverlayItemWrap();
  point->setPosition({longitude, latitude, 0.0}, veld::kOverlayCoordLonLat, false);
  veld::CardMarkerInfo info;
  info.xml = xml;
  info.anchorX = 0.5f;
  info.anchorY = anchorY;
  point->cardMarkers().setCardMarkerInfos(std::vector<veld::CardMarkerInfo>{info}, kSceneDensity, kSceneState);
  veld::PointCardMarkerWrap card = point->cardMarkers().getOrCreateCardMarker(kSceneState, kSceneMarker);
  auto* marker = dynamic_cast<veld::MapDeepInfoMarker*>(card.Get());
  if (marker == nullptr) return veld::MapOverlayItemWrap();
  veld::DeepInfoCardEntry* entry = marker->implementation()->findEntry(kSceneState, 0);
  if (entry == nullptr || !entry->card) return veld::MapOverlayItemWrap();
  // The card's external views take their places when it is laid out.
  entry->card->links().setPlaceFactory(factory);
  veld::CardMarkerLayout layout;
  layout.xmls = {xml};
  layout.anchors = {{0.5f, anchorY}};
  layout.density = kSceneDensity;
  marker->implementation()->setCardMarkerLayouts(layout, false);
  return item;
}

// A point style item whose standard card stands at (longitude, latitude).
veld::MapOverlayItemWrap AddStandardCard(veld::CMapOverlaysOperatorImpl& overlays, double longitude, double latitude,
                                         const char* templateText) {
  veld::MapOverlayItemWrap item = overlays.createOverlayItem(veld::kMapOverlayItemTypePointStyle, 0, true);
  auto* style = item ? dynamic_cast<veld::MapPointStyleOverlayItem*>(item->getImpl()) : nullptr;
  if (style == nullptr) return veld::MapOverlayItemWrap();
  veld::PointStyleRecord record;
  record.width = kStandardCardWidth;
  record.height = kStandardCardHeight;
  record.templateText = templateText;
  record.lon = longitude;
  record.lat = latitude;
  record.params = {{"${name}", templateText}};
  style->setStyleData(record);
  return item;
}

// Whether every standard card was built by its item's layout (on the
// view's logic thread).
bool StandardCardsBuilt(veld::CMapView* view, const std::shared_ptr<SceneState>& state) {
  auto built = std::make_shared<bool>(false);
  DemoRunOnLogic(view, [state, built]() {
    bool all = true;
    for (const veld::MapOverlayItemWrap& item : state->standardItems) {
      auto* style = dynamic_cast<veld::MapPointStyleOverlayItem*>(item->getImpl());
      const veld::MapStandardCardComponent* card = style != nullptr ? style->getCardComponent() : nullptr;
      if (card == nullptr || card->getBuildCount() == 0 || !card->hasCard()) all = false;
    }
    *built = all;
  });
  return *built;
}

}  // namespace card_components_scene

bool DemoSetUpCardComponentsScene(DemoMap* map, double longitude, double latitude) {
  namespace scene = card_components_scene;
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> overlays;
  vitrel::SmartPtr<veld::OverlayTextureHandler> textures;
  veld::CMapView* view = DemoFindOverlayFacets(map, "card-components", &overlays, &textures);
  if (view == nullptr) return false;
  auto state = std::make_shared<scene::SceneState>();
  // The view's skeleton component cache lives in its framework's services.
  DemoRunOnLogic(view, [view, state]() {
    state->skeletons = vitrel::ServiceTable(view->GetMapEnv()).Find(veld::kSkeletonComponentCacheService);
  });
  if (!state->skeletons) {
    fprintf(stderr, "mapdemo: map %d: the view has no skeleton component cache\n", map->index);
    return false;
  }
  state->places = std::make_unique<scene::CountingPlaceFactory>(state->skeletons.Get());

  veld::MapOverlayWrap cards = overlays->createOverlay(veld::kMapOverlayTypePoint, true);
  veld::MapOverlayWrap standard = overlays->createOverlay(veld::kMapOverlayTypePointStyle, true);
  if (!cards || !standard) {
    fprintf(stderr, "mapdemo: map %d: no point or point style overlay for the card components\n", map->index);
    return false;
  }
  std::vector<veld::MapOverlayItemWrap> placeItems;
  placeItems.push_back(scene::AddPlaceCard(
      *overlays, longitude, latitude + kDemoCardComponentSpacing,
      scene::PlaceCardXml("lottie-card", "Lottie", std::string("render://lottie?resource=") + kDemoCardLottieUri), 1.0f,
      state->places.get()));
  placeItems.push_back(
      scene::AddPlaceCard(*overlays, longitude, latitude - kDemoCardComponentSpacing,
                          scene::PlaceCardXml("skeleton-card", "Skeleton",
                                              std::string("render://skeleton?resource=") + kDemoCardSkeletonUri),
                          0.0f, state->places.get()));
  state->standardItems.push_back(scene::AddStandardCard(*overlays, longitude - kDemoCardComponentSpacing, latitude,
                                                        scene::kStandardCardTemplates[0]));
  state->standardItems.push_back(scene::AddStandardCard(*overlays, longitude + kDemoCardComponentSpacing, latitude,
                                                        scene::kStandardCardTemplates[1]));
  for (const std::vector<veld::MapOverlayItemWrap>* items : {&placeItems, &state->standardItems}) {
    for (const veld::MapOverlayItemWrap& item : *items) {
      if (!item) {
        fprintf(stderr, "mapdemo: map %d: a card component item was refused\n", map->index);
        return false;
      }
    }
  }
  const size_t placeCount = placeItems.size();
  cards->addItem(placeItems);
  standard->addItem(state->standardItems);
  overlays->addOverlay(cards);
  overlays->addOverlay(standard);

  const int index = map->index;
  std::function<bool()> settledBefore = map->sceneSettled;
  map->sceneSettled = [settledBefore, view, state, placeCount]() {
    if (settledBefore && !settledBefore()) return false;
    return state->places->made() >= static_cast<int>(placeCount) && scene::StandardCardsBuilt(view, state);
  };
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [overlays, cards, standard, state, view, index, before]() {
    const bool built = scene::StandardCardsBuilt(view, state);
    printf("mapdemo: map %d: card components: %d card places made, standard cards %s\n", index, state->places->made(),
           built ? "built" : "not built");
    if (before) before();
    overlays->removeOverlay(standard);
    overlays->removeOverlay(cards);
  };
  return true;
}

}  // namespace demo_host
