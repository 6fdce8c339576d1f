/*
 * Splits a route at its flagged key points and draws it as one line item and one arrow item with
 * separate looks for the middle stretch and the ends. parseRouteSegment collects the key points,
 * derives the extra looks from the route's first usable status look, and turns the key points into
 * segments. Each segment then goes through the cutter's buildRun, and the item it returns is
 * passed on as the current item of the next segment. Finished items get their colours before being
 * handed to the overlay.
 */
#include "overlay/route/cut/map_route_highlight_scene.h"

#include "overlay/core/map_base_overlay.h"
#include "overlay/route/items/map_route_overlay_item.h"
#include "overlay/route/map_route_overlay_parser.h"
#include "overlay/route/route_data_constants.h"
#include "overlay/route/route_parser_support.h"
#include "render/math/color.h"

namespace veld {

using namespace route_cut;

namespace {

// Null both for an empty wrap and for an item of another type; the caller then skips finishing and
// adding it.
MapRouteOverlayItem* HighlightItemOf(const MapOverlayItemWrap& wrap) {
  return wrap ? dynamic_cast<MapRouteOverlayItem*>(wrap->getImpl()) : nullptr;
}

uint32_t Passed(const uint32_t* passed, int32_t i) { return passed != nullptr ? passed[i] : 0u; }

// The look of the first status record whose key (filtered and keyed for
// the scene) lies in 1..39 and has a look; its key in `key`.
const RouteOverlayParam* BaseLook(const CMapRouteOverLayParser& parser, int32_t scene,
                                  const MapRouteColorPalette& palette, int32_t& key) {
  // Only the first matching record counts, so one look serves as the base for the whole route even
  // when later records carry other statuses. `key` is written only on success.
  const int32_t lines = parser.GetLineStateNum();
  const int32_t* records = parser.GetLineStates();
  if (records == nullptr) return nullptr;
  // Records are wider when the parser has a 3D index, so the stride must match or the flags would
  // be read from the middle of a record.
  const int32_t width = parser.Has3DIndex() ? kRecordInts3D : kRecordInts;
  for (int32_t i = 0; i < lines; ++i) {
    const int32_t k = RouteStatusKey(scene, RouteSceneStatus(scene, records[static_cast<ptrdiff_t>(i) * width]));
    if (k < 1 || k >= kLookKeys) continue;
    if (const RouteOverlayParam* look = palette.look(k)) {
      key = k;
      return look;
    }
  }
  return nullptr;
}

}  // namespace

std::vector<RouteHighlightSegment> RouteHighlightSegments(const std::vector<int32_t>& keys, int32_t first,
                                                          int32_t last) {
  std::vector<RouteHighlightSegment> out;
  for (size_t i = 1; i < keys.size(); ++i) {
    const int32_t p = keys[i - 1];
    const int32_t q = keys[i];
    if (!(p < q)) continue;
    const bool inside = p >= first && q <= last;
    // The count takes in both end points, so neighbouring segments share their key point and the
    // drawn line has no gap there.
    out.push_back({p, q - p + 1, q, inside ? kHighlightInsideKey : kHighlightOutsideKey,
                   inside ? kArrowKey : kHighlightOutsideArrowKey});
  }
  return out;
}

// Each false return comes before `highlight` is written and before the first buildRun, so the
// caller can go on to the traffic route with nothing to undo.
bool parseRouteSegment(MapRouteCutter& cutter, RouteHighlightState& highlight, MapRouteScene scene,
                       const RouteOverlayParam* params, int32_t paramNum, int32_t select, const uint32_t* nPassedColor,
                       const CMapRouteOverLayParser* parser) {
  const void* owner = cutter.logOwner();
  if (params == nullptr || paramNum < 1 || parser == nullptr) {
    ROUTE_LOGW("[this=%p]parseRouteSegment Param Invalid.", owner);
    return false;
  }
  if (cutter.overlay().getMapView() == nullptr) return false;

  // Key points in point order.
  const int32_t n = parser->GetPt2DNum();
  const uint8_t* flags = parser->GetPt2DFlags();
  // The scan stops at the shorter of the flag and point arrays, so no key index lies past the last
  // 2D point.
  const int32_t flagged = flags != nullptr && parser->GetPt2DFlagNum() < n ? parser->GetPt2DFlagNum() : n;
  std::vector<int32_t> keys;
  if (flags != nullptr) {
    for (int32_t i = 0; i < flagged; ++i) {
      if ((flags[i] & kPointFlagKeyPoint) != 0) keys.push_back(i);
    }
  }
  if (static_cast<int32_t>(keys.size()) < kHighlightMinKeyPoints) {
    ROUTE_LOGW("[this=%p]The Scene is HightLight, Route keyPoints is %d(>=4)", owner,
               static_cast<int32_t>(keys.size()));
    return false;
  }

  MapRouteColorPalette palette(kHighlightLookKeys);
  palette.initlizeWithParam(params, paramNum);
  int32_t baseKey = 0;
  const RouteOverlayParam* base = BaseLook(*parser, scene, palette, baseKey);
  if (base == nullptr) {
    ROUTE_LOGW("[this=%p]Route Status Param Invalid.", owner);
    return false;
  }

  float colors[kHighlightColors][4];
  for (int32_t i = 0; i < kHighlightColors; ++i) ColorARGBToVector4f(highlight.colors[i], colors[i]);
  // The highlight looks are copies of the base look under their own key. The select colours come
  // from the highlight state, while the unselected colours stay those of the base status.
  RouteOverlayParam inside = *base;
  inside.routeTexture = kHighlightInsideKey;
  palette.setLook(kHighlightInsideKey, &inside, colors[0], colors[1], palette.unselectFill(baseKey),
                  palette.unselectBorder(baseKey));
  RouteOverlayParam outside = *base;
  outside.routeTexture = kHighlightOutsideKey;
  palette.setLook(kHighlightOutsideKey, &outside, colors[2], colors[3], palette.unselectFill(baseKey),
                  palette.unselectBorder(baseKey));
  // Declared outside the if so that it lives as long as the palette is used by the segment loop.
  // It is filled only when the params supply an arrow look.
  RouteOverlayParam outsideArrow;
  if (const RouteOverlayParam* arrowLook = palette.look(kArrowKey)) {
    outsideArrow = *arrowLook;
    outsideArrow.routeTexture = kHighlightOutsideArrowKey;
    palette.setLook(kHighlightOutsideArrowKey, &outsideArrow, colors[4], palette.selectBorder(kArrowKey),
                    palette.unselectFill(kArrowKey), palette.unselectBorder(kArrowKey));
  }

  // The minimum key count checked above keeps both indices valid; with keys {0, 10, 25, 40} the
  // range becomes 10..25.
  highlight.firstKeyPoint = keys[1];
  highlight.lastKeyPoint = keys[keys.size() - 2];
  const std::vector<RouteHighlightSegment> segments =
      RouteHighlightSegments(keys, highlight.firstKeyPoint, highlight.lastKeyPoint);

  const bool append = parser->GetUpdateType() == kUpdateAppend;
  // On an append the flags start false, which lets the cutter extend the registry's items instead
  // of starting new ones.
  bool lineNew = !append;
  bool arrowNew = !append;
  const bool occlusion = params[0].isOcclusionTransparent != 0;
  MapOverlayItemWrap route;
  MapOverlayItemWrap arrow;
  for (const RouteHighlightSegment& segment : segments) {
    const RouteOverlayParam* look = palette.look(segment.lineKey);
    if (look == nullptr) continue;
    RouteRunBuild build;
    build.current = route;
    build.run = RouteRunOf(*parser, segment.first, segment.count);
    build.look = look;
    build.occlusionTransparent = occlusion;
    build.itemPointCount = segment.count;
    build.itemJoinCount = 0;
    build.selected = select != 0;
    build.isNew = lineNew;
    build.key = kRegistryRouteLine;
    route = cutter.buildRun(build);
    // buildRun may change isNew, so the flag is carried to the next segment and finally to
    // addItem, which uses it to tell a new item from the registry's own.
    lineNew = build.isNew;
    const RouteOverlayParam* arrowLook = palette.look(segment.arrowKey);
    // Arrows need a line built for this segment, an arrow look for its key and a line look that
    // asks for them.
    if (route && arrowLook != nullptr && look->showArrow != 0) {
      RouteRunBuild a;
      a.current = arrow;
      a.run = build.run;
      a.look = arrowLook;
      a.occlusionTransparent = occlusion;
      a.itemPointCount = segment.count;
      a.selected = select != 0;
      a.isNew = arrowNew;
      a.arrow = true;
      a.key = kRegistryArrow;
      arrow = cutter.buildRun(a);
      arrowNew = a.isNew;
    }
  }
  if (MapRouteOverlayItem* item = HighlightItemOf(route)) {
    ROUTE_LOGI("[this=%p]The HightLight Scene, Add RouteItem.\n", owner);
    // The colours must be set before addItem, because that call clears the wrap.
    cutter.finishItem(*item, Passed(nPassedColor, 0), Passed(nPassedColor, 1), palette);
    cutter.addItem(kRegistryRouteLine, route, lineNew);
  }
  if (MapRouteOverlayItem* item = HighlightItemOf(arrow)) {
    ROUTE_LOGI("[this=%p]The HightLight Scene, Add ArrowItem.\n", owner);
    cutter.finishItem(*item, Passed(nPassedColor, 2), 0u, palette);
    item->Avoidance().setAvoidanceDisabled(true);
    cutter.addItem(kRegistryArrow, arrow, arrowNew);
  }
  return true;
}

}  // namespace veld
