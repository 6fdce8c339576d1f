#include "demo/host/demo_route_bubble.h"

#include <stdio.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "collision/offset/trip_offset_constants.h"
#include "demo/host/demo_navi_scene.h"
#include "devkit/egl/png_writer.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/map_deepinfo_marker.h"

namespace demo_host {
namespace route_bubble {

// The host's ids: the card's icon texture, the bubbles' overlay, their
// collision group.
constexpr int32_t kBubbleTexture = 7105;
constexpr int32_t kBubbleTextureSide = 32;
constexpr int64_t kBubbleOverlayGuid = 7310;
constexpr int32_t kBubbleGroup = 7301;
// Bit 4 of the collision sets makes a layer take part in its group (bit
// 1 would also link it to the map's labels); the bubbles are also kept off
// the main route.
constexpr uint32_t kBubbleCollisionSets = 0x10u | veld::kTripCheckMainRoute;
// The route's layer is linked to the map's labels (bit 1 and bit 4): a
// name of the base map that would lie across the route line gives way (it
// takes another place along its road, or hides). The route's own names
// leave the main route out of their collision mask and stay on the line.
constexpr uint32_t kRouteCollisionSets = 0x12u;
// The collision rule of the route's layer: always shown.
constexpr int32_t kRouteCollisionRule = 3;
// The bubbles' collision rule: a bubble takes its best placement even when
// that keeps a problem (a leader line from a point on the route always
// crosses the route's corridor), rather than being hidden.
constexpr int32_t kBubbleCollisionRule = 1;
// Any share of a card on the main route counts against its placement.
constexpr float kBubbleMainRouteThreshold = 0.0f;
// How far a side-anchored card slides sideways from its point
// (density-independent pixels): at least past the route's border (the
// route-aware offset measures the route by a corridor a quarter of the
// line's width on either side, narrower than the drawn line and border),
// and far enough to clear the route where it is in the way.
constexpr int32_t kBubbleMinSideShift = 12;
constexpr int32_t kBubbleMaxSideShift = 60;
// Fields of a direction configuration (kDirectionConfigDefaults).
constexpr int32_t kDirectionMinHorizontalField = 2;
constexpr int32_t kDirectionMaxHorizontalField = 3;
// The trip offset's switch (any value above 0 runs it).
constexpr int32_t kTripAlgorithmOn = 1;
// The card: marker 0 of the item's normal set, at density 1; it starts
// centred above its point (direction 7; on a route, over the line) until
// the offset places it.
constexpr int32_t kCardMarker = 0;
constexpr int32_t kCardStateNormal = 0;
constexpr int32_t kCardSlot = 0;
constexpr float kCardDensity = 1.0f;
constexpr float kCardStartAnchorX = 0.5f;
constexpr float kCardStartAnchorY = 1.0f;
// The card: a framed row of the bubble's icon (the card's lowest image
// slot) and its text. The text has a width of its own, so that the card's
// size is known from its first layout, before the text has been measured:
// the route-aware offset and the labels' collision place the card by it.
constexpr int32_t kBubbleTextWidth = 60;
std::string CardXml(const char* text) {
  char xml[768];
  snprintf(xml, sizeof xml,
           "<div style='flex-direction:row;align-items:center;padding:%dpx;background-color:#%08X;"
           "border-radius:6px;border:%dpx solid #%08X'>"
           "<div style='width:%dpx;height:%dpx'><img id='icon' src='bubble' style='width:100%%;height:100%%'/></div>"
           "<label id='text' style='width:%dpx;font-size:14px;color:#%08X;font-weight:bold;margin-left:4px'>%s</label>"
           "</div>",
           kDemoRouteBubblePadding, kDemoRouteBubbleFaceColor, kDemoRouteBubbleFrameWidth, kDemoRouteBubbleFrameColor,
           kDemoRouteBubbleIconSide, kDemoRouteBubbleIconSide, kBubbleTextWidth, kDemoRouteBubbleTextColor, text);
  return xml;
}

struct Variant {
  int32_t direction;
  float anchorX;
  float anchorY;
};
// The card's layout variants, and the layer's anchors in the same order:
// the offset tries a bubble's anchors from the last, so a card stays above
// its point unless that covers the route.
constexpr Variant kVariants[] = {
    {kDemoRouteBubbleUpLeft, 1.0f, 1.0f}, {kDemoRouteBubbleUpRight, 0.0f, 1.0f}, {kDemoRouteBubbleAbove, 0.5f, 1.0f}};

bool AddBubbleTexture(veld::OverlayTextureHandler* textures) {
  const int32_t side = kBubbleTextureSide;
  std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = static_cast<uint8_t>(kDemoRouteBubbleColor >> 16);
    rgba[i + 1] = static_cast<uint8_t>(kDemoRouteBubbleColor >> 8);
    rgba[i + 2] = static_cast<uint8_t>(kDemoRouteBubbleColor);
    rgba[i + 3] = static_cast<uint8_t>(kDemoRouteBubbleColor >> 24);
  }
  return DemoAddRgbaTexture(textures, kBubbleTexture, rgba, side);
}

// The card of a bubble: its content and one layout variant per direction.
veld::CardMarkerInfo CardInfo(const char* text) {
  veld::CardMarkerInfo info;
  info.xml = CardXml(text);
  info.anchorX = kCardStartAnchorX;
  info.anchorY = kCardStartAnchorY;
  for (const Variant& v : kVariants) {
    veld::CardLayoutVariant variant;
    variant.xml = info.xml;
    variant.anchorX = v.anchorX;
    variant.anchorY = v.anchorY;
    info.variants[v.direction] = variant;
  }
  return info;
}

// The collision definitions: the bubbles' offset layer and the route's
// main-route layer in one group.
veld::MapOverlayCollisionDefinition Definitions(int64_t routeGuid) {
  veld::MapOverlayCollisionDefinition definition;
  definition.group.groupId = kBubbleGroup;
  veld::MapOverlayCollisionLayerDef bubbles;
  bubbles.layer.layerId = static_cast<uint32_t>(kBubbleOverlayGuid);
  bubbles.layer.keyWord = kCardMarker;
  bubbles.layer.laneItemType = veld::kTripItemBubble;
  bubbles.layer.collisionSets = kBubbleCollisionSets;
  bubbles.layer.kind = veld::kTripOffsetLayerKind;
  bubbles.layer.collisionRule = kBubbleCollisionRule;
  bubbles.layer.ratioTable[veld::kTripItemMainRoute] = kBubbleMainRouteThreshold;
  for (veld::OffsetDirectionSlot side : {veld::kOffsetSideUp, veld::kOffsetSideDown}) {
    bubbles.layer.offsetConfig.directions[side].values[kDirectionMinHorizontalField] = kBubbleMinSideShift;
    bubbles.layer.offsetConfig.directions[side].values[kDirectionMaxHorizontalField] = kBubbleMaxSideShift;
  }
  for (const Variant& v : kVariants) {
    veld::ItemAnchor anchor;
    anchor.direction = v.direction;
    bubbles.anchors.push_back(anchor);
  }
  definition.layers.push_back(bubbles);
  veld::MapOverlayCollisionLayerDef route;
  route.layer.layerId = static_cast<uint32_t>(routeGuid);
  route.layer.laneItemType = veld::kTripItemMainRoute;
  route.layer.collisionSets = kRouteCollisionSets;
  route.layer.collisionRule = kRouteCollisionRule;
  definition.layers.push_back(route);
  return definition;
}

}  // namespace route_bubble

using namespace route_bubble;

bool DemoSetUpRouteBubbles(DemoMap* map, int64_t routeGuid, const DemoLonLat points[kDemoRouteBubbleCount]) {
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> overlays;
  vitrel::SmartPtr<veld::OverlayTextureHandler> textures;
  veld::CMapView* view = DemoFindOverlayFacets(map, "route bubble", &overlays, &textures);
  if (view == nullptr) return false;
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> business = veld::GetMapBusinessDataOperator(view);
  veld::MapOverlayWrap overlay = overlays->createOverlay(veld::kMapOverlayTypePoint, true);
  if (!overlay || !business || !AddBubbleTexture(textures.Get())) {
    fprintf(stderr, "mapdemo: map %d: no bubble overlay\n", map->index);
    return false;
  }
  overlay->setGuid(kBubbleOverlayGuid);
  std::vector<veld::MapOverlayItemWrap> items;
  for (int32_t i = 0; i < kDemoRouteBubbleCount; ++i) {
    const veld::CardMarkerInfo info = CardInfo(kDemoRouteBubbleTexts[i]);
    veld::MapOverlayItemWrap item = overlays->createOverlayItem(veld::kMapOverlayItemTypePoint, 0, true);
    auto* point = item ? dynamic_cast<veld::MapPointOverlayItem*>(item->getImpl()) : nullptr;
    if (point == nullptr) {
      fprintf(stderr, "mapdemo: map %d: no bubble item\n", map->index);
      return false;
    }
    point->setPosition({points[i].longitude, points[i].latitude, 0.0}, veld::kOverlayCoordLonLat, false);
    point->cardMarkers().setCardMarkerInfos(std::vector<veld::CardMarkerInfo>{info}, kCardDensity, kCardStateNormal);
    // The card's icon square shows the bubble texture.
    veld::PointCardMarkerWrap card = point->cardMarkers().getOrCreateCardMarker(kCardStateNormal, kCardMarker);
    auto* deepInfo = dynamic_cast<veld::MapDeepInfoMarker*>(card.Get());
    if (deepInfo == nullptr) {
      fprintf(stderr, "mapdemo: map %d: no bubble card\n", map->index);
      return false;
    }
    deepInfo->implementation()->setCardMarkerIds(kCardStateNormal, 0, {{kCardSlot, kBubbleTexture}});
    items.push_back(item);
  }
  overlay->addItem(items);
  overlays->addOverlay(overlay);

  veld::MapOverlayCollisionDefinition definition = Definitions(routeGuid);
  veld::MapOverlayCollisionGroupActive active;
  active.groupId = kBubbleGroup;
  active.active = 1;
  int32_t algorithm = kTripAlgorithmOn;
  if (!business->set(veld::MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_DEFINITION, &definition, nullptr, nullptr) ||
      !business->set(veld::MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_GROUP_ACTIVE, &active, nullptr, nullptr) ||
      !business->set(veld::MAP_BUSINESSDATA_SET_OVERLAY_COLLISION_ALGORITHM, &algorithm, nullptr, nullptr)) {
    overlays->removeOverlay(overlay);
    fprintf(stderr, "mapdemo: map %d: the bubbles' collision layers were refused\n", map->index);
    return false;
  }

  map->routeBubblePlacement = [items](int32_t index, DemoRouteBubblePlacement* out) {
    if (index < 0 || index >= static_cast<int32_t>(items.size())) return false;
    auto* point = dynamic_cast<veld::MapPointOverlayItem*>(items[static_cast<size_t>(index)]->getImpl());
    if (point == nullptr) return false;
    veld::PointCardMarkerBox box;
    veld::CardLayoutOffset offset;
    int32_t direction = 0;
    if (!point->cardMarkers().getCardMarkerBoxAt(kCardMarker, kCardStateNormal, box) ||
        !point->cardMarkers().getCardMarkerLayoutInfo(kCardMarker, kCardStateNormal, direction, offset)) {
      return false;
    }
    out->direction = direction;
    out->offsetX = static_cast<int32_t>(offset.x);
    out->offsetY = static_cast<int32_t>(offset.y);
    out->width = box.width;
    out->height = box.height;
    out->anchorX = box.anchorX;
    out->anchorY = box.anchorY;
    return true;
  };
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [map, overlays, overlay, before]() {
    map->routeBubblePlacement = nullptr;
    overlays->removeOverlay(overlay);
    if (before) before();
  };
  return true;
}

bool DemoRouteBubblePlacementOf(DemoMap* map, int32_t index, DemoRouteBubblePlacement* out) {
  return map->routeBubblePlacement && map->routeBubblePlacement(index, out);
}

}  // namespace demo_host
