#include "demo/host/demo_card_scene.h"

#include <stdio.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "demo/host/demo_navi_scene.h"
#include "demo/host/demo_smart_scene.h"
#include "devkit/fixture/fixture_icons.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/components/map_card_component.h"
#include "map_modules/components/map_standard_card_component.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/map_deepinfo_marker.h"
#include "overlay/point/map_point_style_overlay.h"
#include "overlay/point/map_point_style_overlay_item.h"

namespace demo_host {
namespace card_scene {

constexpr int32_t kSceneState = 0;
constexpr int32_t kSceneMarker = 0;
constexpr float kSceneDensity = 2.0f;
// The POI card's layouts: left, then right; the right one is shown.
constexpr int32_t kScenePoiShown = 1;
// The row card's distance label and the distance it shows.
constexpr char kRowDistanceView[] = "distance";
constexpr char kRowDistanceMetres[] = "1250";
// The name-and-icon card left of and below the centre (in card spacings):
// a POI's name and its icon
// (the fixture icon of a cafe, an overlay texture the card's icon slot
// shows).
constexpr double kNameCardWest = 3.2;
constexpr double kNameCardSouth = 0.55;
constexpr char kNameCardName[] = "Corner Cafe";
constexpr char kNameCardIconUri[] = "asset://icons/poi_2.png";
constexpr int32_t kNameCardTexture = 4701;
constexpr uint16_t kNameCardIconCode = 2;
constexpr int32_t kNameCardIconSlot = 0;
// The POI whose card comes from the style file, right of the centre (in
// card spacings): a point style item (a POI of the POIs' class, 7000) whose
// data names it, gives its tips by zoom and rates it. The fixture style's
// card rules choose its card for the POI name and a rating pendant for the
// rating; the tip of the map's zoom shows under the name.
constexpr double kStyleCardEast = 1.0;
constexpr double kStyleCardNorth = -1.95;
constexpr char kStyleCardName[] = "Harbour Cafe";
constexpr int32_t kStyleCardWidth = 0;
constexpr int32_t kStyleCardHeight = 0;
// The style card's overlay takes part in the view's collision, as a host
// defines it (the collision pass asks the card for its label's boxes,
// which builds the label's card).
constexpr int64_t kStyleCardOverlayGuid = 7402;
constexpr int32_t kStyleCardCollisionGroup = 75;
constexpr uint32_t kStyleCardCollisionSets = 0x12u;

// The fixture icon of `code` as the overlay texture `id`.
bool AddIconTexture(veld::OverlayTextureHandler& textures, int32_t id, uint16_t code) {
  std::string png;
  return bmd::MakeFixtureIconPng(code, &png) && DemoAddPngTexture(&textures, id, png);
}

bool ReadFixture(const char* name, std::string* out) {
  std::ifstream in(std::string(DEMO_CARD_FIXTURES) + "/" + name, std::ios::binary);
  if (!in) return false;
  std::stringstream text;
  text << in.rdbuf();
  *out = text.str();
  return !out->empty();
}

// A point item at (longitude, latitude) with one card from `info`; null
// when the overlays refuse one.
veld::MapOverlayItemWrap AddCardItem(veld::CMapOverlaysOperatorImpl& overlays, double longitude, double latitude,
                                     const veld::CardMarkerInfo& info, veld::MapDeepInfoMarker** marker) {
  veld::MapOverlayItemWrap item = overlays.createOverlayItem(veld::kMapOverlayItemTypePoint, 0, true);
  auto* point = item ? dynamic_cast<veld::MapPointOverlayItem*>(item->getImpl()) : nullptr;
  if (point == nullptr) return veld::MapOverlayItemWrap();
  point->setPosition({longitude, latitude, 0.0}, veld::kOverlayCoordLonLat, false);
  point->cardMarkers().setCardMarkerInfos(std::vector<veld::CardMarkerInfo>{info}, kSceneDensity, kSceneState);
  veld::PointCardMarkerWrap card = point->cardMarkers().getOrCreateCardMarker(kSceneState, kSceneMarker);
  *marker = dynamic_cast<veld::MapDeepInfoMarker*>(card.Get());
  return *marker != nullptr ? item : veld::MapOverlayItemWrap();
}

// A point style item at (longitude, latitude) whose standard card's label
// shows the card the style chooses for the POI's data.
veld::MapOverlayItemWrap AddStyleCardItem(veld::CMapOverlaysOperatorImpl& overlays, double longitude, double latitude) {
  veld::MapOverlayItemWrap item = overlays.createOverlayItem(veld::kMapOverlayItemTypePointStyle, 0, true);
  auto* style = item ? dynamic_cast<veld::MapPointStyleOverlayItem*>(item->getImpl()) : nullptr;
  if (style == nullptr) return veld::MapOverlayItemWrap();
  veld::PointStyleRecord record;
  record.width = kStyleCardWidth;
  record.height = kStyleCardHeight;
  record.text = kStyleCardName;
  record.lon = longitude;
  record.lat = latitude;
  record.params = {{"${poiName}", kStyleCardName},
                   {"${tip$3_12}", "Coffee"},
                   {"${tip$13_22}", "Espresso bar"},
                   {"${rating}", "4.6"}};
  style->setStyleData(record);
  return item;
}

// What the scene keeps while the map lives: the style card's item.
struct SceneState {
  veld::MapOverlayItemWrap styleItem;
};

// Whether the style card's standard card was built and its label's card
// took a collision result (on the view's logic thread).
bool StyleCardBuilt(veld::CMapView* view, const std::shared_ptr<SceneState>& state) {
  auto built = std::make_shared<bool>(false);
  DemoRunOnLogic(view, [state, built]() {
    const veld::MapOverlayItemWrap& item = state->styleItem;
    auto* style = item ? dynamic_cast<veld::MapPointStyleOverlayItem*>(item->getImpl()) : nullptr;
    const veld::MapStandardCardComponent* card = style != nullptr ? style->getCardComponent() : nullptr;
    *built = card != nullptr && card->getBuildCount() > 0 && card->hasCard() && card->getCardData()->hasCollisionResult;
  });
  return *built;
}

// Defines the style card overlay's collision layer in a group switched on;
// false when the view refuses it.
bool DefineStyleCardCollision(veld::CMapView* view) {
  return DemoDefineOverlayCollision(view, kStyleCardCollisionGroup, static_cast<uint32_t>(kStyleCardOverlayGuid),
                                    kStyleCardCollisionSets);
}

}  // namespace card_scene

bool DemoSetUpCardScene(DemoMap* map, double longitude, double latitude) {
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> overlays;
  vitrel::SmartPtr<veld::OverlayTextureHandler> textures;
  veld::CMapView* view = DemoFindOverlayFacets(map, "cards", &overlays, &textures);
  if (view == nullptr) return false;
  std::string deepInfo, poiLeft, poiRight, row;
  if (!card_scene::ReadFixture("deep_info.card.xml", &deepInfo) ||
      !card_scene::ReadFixture("poi_left.card.xml", &poiLeft) ||
      !card_scene::ReadFixture("poi_right.card.xml", &poiRight) || !card_scene::ReadFixture("row.card.xml", &row)) {
    fprintf(stderr, "mapdemo: map %d: no fixture card layouts in %s\n", map->index, DEMO_CARD_FIXTURES);
    return false;
  }
  veld::MapOverlayWrap overlay = overlays->createOverlay(veld::kMapOverlayTypePoint, true);
  if (!overlay) {
    fprintf(stderr, "mapdemo: map %d: no point overlay for the cards\n", map->index);
    return false;
  }
  std::vector<veld::MapOverlayItemWrap> items;
  veld::MapDeepInfoMarker* marker = nullptr;

  // The deep-info card above the centre. The demo serves no images: the
  // icon and the frame's bitmap stay unset, so their views draw nothing.
  veld::CardMarkerInfo info;
  info.xml = deepInfo;
  info.anchorX = 0.5f;
  info.anchorY = 1.0f;
  info.params = {{"${title}", "Harbour Museum"}, {"${detail}", "Open until 18:00"}, {"${icon}", ""}, {"${frame}", ""}};
  items.push_back(card_scene::AddCardItem(*overlays, longitude, latitude + kDemoCardSpacing, info, &marker));

  // The two-sided POI card left of the centre: both layouts behind one
  // marker.
  veld::CardMarkerInfo poi;
  poi.xml = poiLeft;
  poi.anchorX = 1.0f;
  poi.anchorY = 0.5f;
  veld::MapOverlayItemWrap poiItem =
      card_scene::AddCardItem(*overlays, longitude - kDemoCardSpacing, latitude, poi, &marker);
  if (marker != nullptr) {
    veld::CardMarkerLayout layout;
    layout.xmls = {poiLeft, poiRight};
    layout.anchors = {{1.0f, 0.5f}, {0.0f, 0.5f}};
    layout.paramsJson = R"({"name":"Cafe Lumen"})";
    layout.density = card_scene::kSceneDensity;
    marker->implementation()->setCardMarkerLayouts(layout, false);
    veld::DeepInfoCardEntry* entry = marker->implementation()->findEntry(card_scene::kSceneState, 0);
    if (entry == nullptr || !entry->card || !entry->card->selectLayout(card_scene::kScenePoiShown))
      poiItem = veld::MapOverlayItemWrap();
  }
  items.push_back(poiItem);

  // The row card below the centre, drawn once into its frame buffer.
  veld::CardMarkerInfo framed;
  framed.xml = row;
  framed.anchorX = 0.5f;
  framed.anchorY = 0.0f;
  framed.frameLayer = true;
  framed.params = {{"${w}", "60px"}};
  veld::MapOverlayItemWrap rowItem =
      card_scene::AddCardItem(*overlays, longitude, latitude - kDemoCardSpacing, framed, &marker);
  if (marker != nullptr) {
    // The distance arrives as a value in metres, shown through the label's
    // text format.
    veld::DeepInfoCardEntry* entry = marker->implementation()->findEntry(card_scene::kSceneState, 0);
    if (entry == nullptr || !entry->card) {
      rowItem = veld::MapOverlayItemWrap();
    } else {
      entry->card->updateContent(card_scene::kRowDistanceView, "text", card_scene::kRowDistanceMetres);
    }
  }
  items.push_back(rowItem);

  // The name-and-icon card left of and below the centre: the card of a
  // point given only a name and an icon, the built-in layout the engine
  // lays out.
  veld::CardMarkerInfo named;
  named.xml = veld::CardNameIconLayout(true, true);
  named.params = {{veld::kCardNameParam, card_scene::kNameCardName},
                  {veld::kCardIconParam, card_scene::kNameCardIconUri}};
  named.anchorX = 0.0f;
  named.anchorY = 0.5f;
  veld::MapOverlayItemWrap nameItem =
      card_scene::AddCardItem(*overlays, longitude - card_scene::kNameCardWest * kDemoCardSpacing,
                              latitude - card_scene::kNameCardSouth * kDemoCardSpacing, named, &marker);
  if (marker == nullptr || !textures ||
      !card_scene::AddIconTexture(*textures, card_scene::kNameCardTexture, card_scene::kNameCardIconCode)) {
    nameItem = veld::MapOverlayItemWrap();
  } else {
    marker->implementation()->setCardMarkerIds(card_scene::kSceneState, 0,
                                               {{card_scene::kNameCardIconSlot, card_scene::kNameCardTexture}});
  }
  items.push_back(nameItem);

  for (const veld::MapOverlayItemWrap& item : items) {
    if (!item) {
      fprintf(stderr, "mapdemo: map %d: a card item was refused\n", map->index);
      return false;
    }
  }
  overlay->addItem(items);
  overlays->addOverlay(overlay);

  // The POI whose card the style file gives.
  auto state = std::make_shared<card_scene::SceneState>();
  veld::MapOverlayWrap styled = overlays->createOverlay(veld::kMapOverlayTypePointStyle, true);
  if (styled) {
    state->styleItem =
        card_scene::AddStyleCardItem(*overlays, longitude + card_scene::kStyleCardEast * kDemoCardSpacing,
                                     latitude + card_scene::kStyleCardNorth * kDemoCardSpacing);
  }
  if (!state->styleItem) {
    overlays->removeOverlay(overlay);
    fprintf(stderr, "mapdemo: map %d: no point style item for the style's card\n", map->index);
    return false;
  }
  styled->addItem(std::vector<veld::MapOverlayItemWrap>{state->styleItem});
  styled->setGuid(card_scene::kStyleCardOverlayGuid);
  overlays->addOverlay(styled);
  if (!card_scene::DefineStyleCardCollision(view)) {
    overlays->removeOverlay(styled);
    overlays->removeOverlay(overlay);
    fprintf(stderr, "mapdemo: map %d: the style card's collision layer was refused\n", map->index);
    return false;
  }

  const int index = map->index;
  std::function<bool()> settledBefore = map->sceneSettled;
  map->sceneSettled = [settledBefore, view, state]() {
    if (settledBefore && !settledBefore()) return false;
    return card_scene::StyleCardBuilt(view, state);
  };
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [overlays, overlay, styled, state, view, index, before]() {
    printf("mapdemo: map %d: cards: the style's card %s\n", index,
           card_scene::StyleCardBuilt(view, state) ? "built" : "not built");
    if (before) before();
    overlays->removeOverlay(styled);
    overlays->removeOverlay(overlay);
    // The item (its card) goes on the logic thread while the view lives.
    DemoRunOnLogic(view, [state]() { state->styleItem = veld::MapOverlayItemWrap(); });
  };
  return true;
}

}  // namespace demo_host
