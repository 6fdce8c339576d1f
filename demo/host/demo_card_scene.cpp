#include "demo/host/demo_card_scene.h"

#include <stdio.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "demo/host/demo_navi_scene.h"
#include "devkit/fixture/fixture_icons.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/components/map_card_component.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/map_deepinfo_marker.h"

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

// The fixture icon of `code` as the overlay texture `id`.
bool AddIconTexture(veld::OverlayTextureHandler& textures, int32_t id, uint16_t code) {
  std::string png;
  if (!bmd::MakeFixtureIconPng(code, &png)) return false;
  veld::OverlayTextureParam param;
  param.resID = id;
  param.iconType = veld::kOverlayIconPNG;
  param.dataBuffer = reinterpret_cast<const uint8_t*>(png.data());
  param.dataSize = static_cast<int32_t>(png.size());
  param.anchorType = veld::kMapOverlayIconAnchorCenter;
  return textures.createTexture(id, param) >= 0;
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

}  // namespace card_scene

bool DemoSetUpCardScene(DemoMap* map, double longitude, double latitude) {
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> overlays;
  vitrel::SmartPtr<veld::OverlayTextureHandler> textures;
  if (DemoFindOverlayFacets(map, "cards", &overlays, &textures) == nullptr) return false;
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
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [overlays, overlay, before]() {
    if (before) before();
    overlays->removeOverlay(overlay);
  };
  return true;
}

}  // namespace demo_host
