#include <stdio.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "demo/host/demo_card_scene.h"
#include "demo/host/demo_navi_scene.h"
#include "demo/host/demo_scene_components.h"
#include "demo/host/demo_smart_scene.h"
#include "devkit/model_fixture/model_packs.h"
#include "devkit/model_fixture/skeleton_model.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/components/card_content/map_placeholder_marker.h"
#include "map_modules/components/card_places/map_card_places.h"
#include "map_modules/components/lottie/map_lottie_component.h"
#include "map_modules/components/map_skeleton_component.h"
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
// Their names: the text their labels' cards show. The cards stand this
// many card spacings left and right of the centre, clear of each other.
constexpr double kStandardCardSpread = 2.2;
constexpr const char* kStandardCardNames[] = {"West card", "East card"};
// The standard cards' overlay takes part in the view's collision, as a host
// defines it: its collision layer (the overlay's id) in a group switched on.
// The collision pass asks the cards for their boxes, which builds them.
constexpr int64_t kStandardOverlayGuid = 7401;
constexpr int32_t kStandardCollisionGroup = 74;
constexpr uint32_t kStandardCollisionSets = 0x12u;
// The skeleton's clip ("bend", once) lasts a second from the model's
// first layout; the picture is taken this long after both places drew.
constexpr std::chrono::milliseconds kPlaceHold{1500};
// The Lottie place holds the animation's frame 30 (no passes); the
// skeleton place stands the bar (y up) upright, plays its clip once and
// needs no lighting pack.
constexpr char kLottiePlaceQuery[] = "&loop_times=0&stop_frames=30";
// JSON cannot stand in a URI: the skeleton place's URI names its
// configuration and the card hands the text over as the place's parameter.
constexpr char kSkeletonPlaceQuery[] = "&config=card";
constexpr char kSkeletonPlaceConfig[] =
    R"({"renderMode":1,"posture":{"pitch":90},"actions":[{"actionName":"bend","repeatTimes":1}]})";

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

// What the scene keeps while the map lives.
struct SceneState {
  std::vector<veld::MapOverlayItemWrap> placeItems;
  std::vector<veld::MapOverlayItemWrap> standardItems;
  // When both places first drew (logic thread); the picture waits a while
  // longer, for the model's clip to end.
  std::chrono::steady_clock::time_point drawnAt;
  bool drawn = false;
};

// A point item at (longitude, latitude) with one card from `xml`, laid
// out again with the scene's place factory; null when the overlays refuse
// one.
veld::MapOverlayItemWrap AddPlaceCard(veld::CMapOverlaysOperatorImpl& overlays, double longitude, double latitude,
                                      const std::string& xml, float anchorY) {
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
  veld::CardMarkerLayout layout;
  layout.xmls = {xml};
  layout.anchors = {{0.5f, anchorY}};
  layout.density = kSceneDensity;
  marker->implementation()->setCardMarkerLayouts(layout, false);
  return item;
}

// A point style item whose standard card stands at (longitude, latitude).
veld::MapOverlayItemWrap AddStandardCard(veld::CMapOverlaysOperatorImpl& overlays, double longitude, double latitude,
                                         const char* templateText, const char* name) {
  veld::MapOverlayItemWrap item = overlays.createOverlayItem(veld::kMapOverlayItemTypePointStyle, 0, true);
  auto* style = item ? dynamic_cast<veld::MapPointStyleOverlayItem*>(item->getImpl()) : nullptr;
  if (style == nullptr) return veld::MapOverlayItemWrap();
  veld::PointStyleRecord record;
  record.width = kStandardCardWidth;
  record.height = kStandardCardHeight;
  record.templateText = templateText;
  record.text = name;
  record.lon = longitude;
  record.lat = latitude;
  record.params = {{"${name}", templateText}};
  style->setStyleData(record);
  return item;
}

// The placeholder node of the card of a place item (on the view's logic
// thread).
veld::MapPlaceholderMarker* PlaceNodeOf(const veld::MapOverlayItemWrap& item) {
  auto* point = item ? dynamic_cast<veld::MapPointOverlayItem*>(item->getImpl()) : nullptr;
  if (point == nullptr) return nullptr;
  veld::PointCardMarkerWrap card = point->cardMarkers().getOrCreateCardMarker(kSceneState, kSceneMarker);
  auto* marker = dynamic_cast<veld::MapDeepInfoMarker*>(card.Get());
  veld::DeepInfoCardEntry* entry = marker != nullptr ? marker->implementation()->findEntry(kSceneState, 0) : nullptr;
  if (entry == nullptr || !entry->card) return nullptr;
  for (const auto& node : entry->card->layouts().root().children()) {
    if (node->getType() != veld::kCardElementPlaceholder) continue;
    auto* place = static_cast<veld::MapPlaceholderMarker*>(node.get());
    if (place->place() != nullptr) return place;
  }
  return nullptr;
}

// Whether the Lottie place laid its animation out and the skeleton place
// its model (on the view's logic thread).
bool PlacesDrawn(const SceneState& state) {
  bool lottie = false;
  bool skeleton = false;
  for (const veld::MapOverlayItemWrap& item : state.placeItems) {
    veld::MapPlaceholderMarker* node = PlaceNodeOf(item);
    veld::MapCardPlaceBase* place = node != nullptr ? node->place() : nullptr;
    // The card's content gives the skeleton place its configuration.
    if (place != nullptr && place->params().count("config") != 0 &&
        place->params().at("config") != kSkeletonPlaceConfig) {
      node->setPlaceParam("config", kSkeletonPlaceConfig);
    }
    if (auto* l = dynamic_cast<veld::MapLottieCardPlace*>(place)) {
      lottie = l->component() != nullptr && l->component()->getLayoutCount() > 0;
    } else if (auto* k = dynamic_cast<veld::MapSkeletonCardPlace*>(place)) {
      skeleton = k->component() && k->component()->getLayoutCount() > 0 &&
                 k->component()->statusCode == veld::kSkeletonStatusLaidOut;
    }
  }
  return lottie && skeleton;
}

// Whether both places drew at least `kPlaceHold` ago (on the view's logic
// thread through DemoRunOnLogic).
bool PlacesSettled(veld::CMapView* view, const std::shared_ptr<SceneState>& state) {
  auto settled = std::make_shared<bool>(false);
  DemoRunOnLogic(view, [state, settled]() {
    const auto now = std::chrono::steady_clock::now();
    if (!state->drawn && PlacesDrawn(*state)) {
      state->drawn = true;
      state->drawnAt = now;
    }
    *settled = state->drawn && now - state->drawnAt >= kPlaceHold;
  });
  return *settled;
}

// Whether every standard card was built by its item's layout and its
// label's card took a collision result (the collision pass asked the card
// for its label's boxes, which built the label's card; on the view's
// logic thread).
bool StandardCardsBuilt(veld::CMapView* view, const std::shared_ptr<SceneState>& state) {
  auto built = std::make_shared<bool>(false);
  DemoRunOnLogic(view, [state, built]() {
    bool all = true;
    for (const veld::MapOverlayItemWrap& item : state->standardItems) {
      auto* style = dynamic_cast<veld::MapPointStyleOverlayItem*>(item->getImpl());
      const veld::MapStandardCardComponent* card = style != nullptr ? style->getCardComponent() : nullptr;
      if (card == nullptr || card->getBuildCount() == 0 || !card->hasCard() ||
          !card->getCardData()->hasCollisionResult) {
        all = false;
      }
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
  // The host's resources: the Lottie document and the skeleton model, each
  // zipped, filed in the view's resource cache under the places' URIs.
  std::string document;
  {
    std::ifstream in(DEMO_LOTTIE_DOCUMENT, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    document = text.str();
  }
  const std::vector<uint8_t> model = model_fixture::MakeSkeletonFixtureFile();
  const std::vector<uint8_t> lottieZip = model_fixture::WriteZip({{"data.json", document}});
  const std::vector<uint8_t> skeletonZip =
      model_fixture::WriteZip({{"walker.ske", std::string(model.begin(), model.end())}});
  if (document.empty() || lottieZip.empty() || skeletonZip.empty()) {
    fprintf(stderr, "mapdemo: map %d: no Lottie document or skeleton model for the card components\n", map->index);
    return false;
  }
  auto filed = std::make_shared<bool>(false);
  DemoRunOnLogic(view, [view, filed, lottieZip, skeletonZip]() {
    zrc::IMapResourceCache* cache = view->getMapResourceCache();
    if (cache == nullptr || view->getCardPlaceFactory() == nullptr) return;
    FileSceneData(cache, kDemoCardLottieUri, lottieZip);
    FileSceneData(cache, kDemoCardSkeletonUri, skeletonZip);
    *filed = true;
  });
  if (!*filed) {
    fprintf(stderr, "mapdemo: map %d: the view has no resource cache or card place factory\n", map->index);
    return false;
  }

  veld::MapOverlayWrap cards = overlays->createOverlay(veld::kMapOverlayTypePoint, true);
  veld::MapOverlayWrap standard = overlays->createOverlay(veld::kMapOverlayTypePointStyle, true);
  if (!cards || !standard) {
    fprintf(stderr, "mapdemo: map %d: no point or point style overlay for the card components\n", map->index);
    return false;
  }
  std::vector<veld::MapOverlayItemWrap>& placeItems = state->placeItems;
  placeItems.push_back(scene::AddPlaceCard(
      *overlays, longitude, latitude + kDemoCardComponentSpacing,
      scene::PlaceCardXml("lottie-card", "Lottie",
                          std::string("render://lottie?resource=") + kDemoCardLottieUri + scene::kLottiePlaceQuery),
      1.0f));
  placeItems.push_back(scene::AddPlaceCard(*overlays, longitude, latitude - kDemoCardComponentSpacing,
                                           scene::PlaceCardXml("skeleton-card", "Skeleton",
                                                               std::string("render://skeleton?resource=") +
                                                                   kDemoCardSkeletonUri + scene::kSkeletonPlaceQuery),
                                           0.0f));
  state->standardItems.push_back(
      scene::AddStandardCard(*overlays, longitude - scene::kStandardCardSpread * kDemoCardComponentSpacing, latitude,
                             scene::kStandardCardTemplates[0], scene::kStandardCardNames[0]));
  state->standardItems.push_back(
      scene::AddStandardCard(*overlays, longitude + scene::kStandardCardSpread * kDemoCardComponentSpacing, latitude,
                             scene::kStandardCardTemplates[1], scene::kStandardCardNames[1]));
  for (const std::vector<veld::MapOverlayItemWrap>* items : {&placeItems, &state->standardItems}) {
    for (const veld::MapOverlayItemWrap& item : *items) {
      if (!item) {
        fprintf(stderr, "mapdemo: map %d: a card component item was refused\n", map->index);
        return false;
      }
    }
  }
  cards->addItem(placeItems);
  standard->addItem(state->standardItems);
  standard->setGuid(scene::kStandardOverlayGuid);
  overlays->addOverlay(cards);
  overlays->addOverlay(standard);
  if (!DemoDefineOverlayCollision(view, scene::kStandardCollisionGroup,
                                  static_cast<uint32_t>(scene::kStandardOverlayGuid), scene::kStandardCollisionSets)) {
    overlays->removeOverlay(standard);
    overlays->removeOverlay(cards);
    fprintf(stderr, "mapdemo: map %d: the standard cards' collision layer was refused\n", map->index);
    return false;
  }

  const int index = map->index;
  std::function<bool()> settledBefore = map->sceneSettled;
  map->sceneSettled = [settledBefore, view, state]() {
    if (settledBefore && !settledBefore()) return false;
    return scene::PlacesSettled(view, state) && scene::StandardCardsBuilt(view, state);
  };
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [overlays, cards, standard, state, view, index, before]() {
    auto drawn = std::make_shared<bool>(false);
    DemoRunOnLogic(view, [state, drawn]() { *drawn = scene::PlacesDrawn(*state); });
    const bool built = scene::StandardCardsBuilt(view, state);
    printf("mapdemo: map %d: card components: card places %s, standard cards %s\n", index,
           *drawn ? "drawn" : "not drawn", built ? "built" : "not built");
    if (before) before();
    overlays->removeOverlay(standard);
    overlays->removeOverlay(cards);
    // The items (their cards and places) go on the logic thread while the
    // view lives.
    DemoRunOnLogic(view, [state]() {
      state->placeItems.clear();
      state->standardItems.clear();
    });
  };
  return true;
}

}  // namespace demo_host
