#include "demo/host/demo_route_scene.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "demo/host/demo_navi_scene.h"
#include "devkit/egl/png_writer.h"
#include "devkit/fixture/fixture_city.h"
#include "devkit/fixture/fixture_city_lonlat.h"
#include "devkit/fixture/fixture_route.h"
#include "engine/map_view_entry.h"
#include "engine/overlay_facade.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/arrow/map_arrow_overlay_item.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "overlay/navi/map_navi_overlay_controller.h"
#include "overlay/route/items/map_route_overlay_item.h"
#include "overlay/route/map_route_overlay_binary_parser.h"
#include "overlay/route/route_data_constants.h"
#include "overlay/route/route_parser_support.h"
#include "qtk/geo_converter.h"

namespace demo_host {
namespace route_scene {

// The host's texture ids of the scene.
constexpr int32_t kRouteFillTexture = 7101;
constexpr int32_t kRouteBorderTexture = 7102;
constexpr int32_t kRouteArrowTexture = 7103;
constexpr int32_t kRouteCarTexture = 7104;
constexpr int32_t kRouteArrowBorderTexture = 7106;
// The host's id of the route overlay.
constexpr int64_t kRouteOverlayGuid = 7201;
// The route's looks: line and border widths (pixels) and the texture
// repeat length; the look keys are the statuses themselves (scene 0).
constexpr int32_t kRouteLineWidth = 14;
constexpr int32_t kRouteBorderWidth = 20;
constexpr float kRouteTextureRepeat = 32.0f;
constexpr int32_t kRouteStatuses[] = {bmd::kRouteStatusSmooth, bmd::kRouteStatusSlow, bmd::kRouteStatusJam};
constexpr int32_t kRouteLookCount = 3;
// Route scene 0 (traffic statuses), the selected route.
constexpr int32_t kRouteScene = 0;
constexpr int32_t kRouteSelected = 1;
// The turn arrow: its width, the route points it spans before and after
// the manoeuvre, and its texture (body left half, head right half).
constexpr int32_t kArrowWidth = kDemoRouteArrowWidth;
constexpr int32_t kArrowLift = 6;
constexpr int32_t kArrowDepth = 17;
constexpr int32_t kArrowPointsBefore = 3;
constexpr int32_t kArrowPointsAfter = 2;
constexpr int32_t kArrowTextureSide = kDemoTurnArrowTextureSide;
// The map mode the route overlay is made for (the standard map).
constexpr int32_t kRouteMapMode = 0;
// The car's image side (pixels).
constexpr int32_t kCarSide = 28;
constexpr double kDegreesPerRadian = 57.29577951308232;
// The view's centre lies this share of the way from the car to the turn.
constexpr double kViewAhead = 0.32;
// How far the second bubble lies beside the route (world units, level 20).
constexpr double kBubbleBeside = 10000.0;
constexpr double kBubbleBehind = 4000.0;

void PutWord(std::string* out, size_t at, uint32_t value) {
  for (int i = 0; i < 4; ++i) (*out)[at + static_cast<size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
}
uint32_t GetWord(const std::string& in, size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i)
    v |= static_cast<uint32_t>(static_cast<uint8_t>(in[at + static_cast<size_t>(i)])) << (8 * i);
  return v;
}

// The binary form with its points replaced by `geo` and sealed again, with
// the checksum that covers the header's offsets too.
bool MovedBinary(const std::string& binary, const std::vector<veld::MapRouteOverlayPoint2D>& geo, std::string* out) {
  *out = binary;
  if (binary.size() < veld::route_data::kHeaderMinBytes) return false;
  const uint32_t at = GetWord(binary, veld::route_data::kHeaderPointOffsetAt);
  if (at < veld::route_data::kChecksumBytes || at > binary.size() || binary.size() - at < 4) return false;
  const uint32_t count = GetWord(binary, at);
  if (count != geo.size() || (binary.size() - at - 4) / 8 < count) return false;
  for (uint32_t i = 0; i < count; ++i) {
    PutWord(out, at + 4 + 8 * i, static_cast<uint32_t>(geo[i].lon));
    PutWord(out, at + 8 + 8 * i, static_cast<uint32_t>(geo[i].lat));
  }
  if (at < veld::route_data::kHeaderMinBytes) return false;
  PutWord(out, veld::route_data::kHeaderChecksumTagAt, veld::route_data::kHeaderChecksumTag);
  PutWord(out, at - veld::route_data::kChecksumBytes,
          veld::CMapRouteOverLayBinaryParser::Checksum(reinterpret_cast<const uint8_t*>(out->data()),
                                                       static_cast<uint32_t>(out->size()), at));
  return true;
}

// The JSON form with its point list replaced by the moved world points.
bool MovedJson(const std::string& json, const std::vector<int32_t>& xs, const std::vector<int32_t>& ys,
               std::string* out) {
  const std::string key = "\"point2ds\":[";
  const size_t from = json.find(key);
  const size_t to = from == std::string::npos ? from : json.find(']', from);
  if (to == std::string::npos) return false;
  std::string list;
  for (size_t i = 0; i < xs.size(); ++i) {
    if (i > 0) list += ",";
    list += "\"" + std::to_string(xs[i]) + "," + std::to_string(ys[i]) + "\"";
  }
  *out = json.substr(0, from + key.size()) + list + json.substr(to);
  return true;
}

struct Rgba {
  uint8_t r, g, b, a;
};
Rgba ColorOf(uint32_t argb) {
  return {static_cast<uint8_t>(argb >> 16), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb),
          static_cast<uint8_t>(argb >> 24)};
}

// A texture of one colour.
std::vector<uint8_t> Plain(int32_t side, Rgba c) {
  std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4);
  for (size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = c.r, rgba[i + 1] = c.g, rgba[i + 2] = c.b, rgba[i + 3] = c.a;
  }
  return rgba;
}

}  // namespace route_scene

std::vector<uint8_t> DemoRouteArrowTexture(bool fill) {
  const int32_t side = kDemoTurnArrowTextureSide;
  const int32_t half = side / 2;
  const double shaftHalf = fill ? kDemoRouteArrowShaftHalf - kDemoRouteArrowOutline : kDemoRouteArrowShaftHalf;
  const double headInset = fill ? kDemoRouteArrowHeadInset + kDemoRouteArrowOutline : kDemoRouteArrowHeadInset;
  std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4, 0);
  for (int32_t y = 0; y < side; ++y) {
    for (int32_t x = 0; x < side; ++x) {
      // u across the line (0 and 1 at its edges), v along the head from
      // its base (0) to its tip (1).
      const double u = (x % half + 0.5) / half;
      const double v = (y + 0.5) / side;
      const bool inShaft = fabs(u - 0.5) < shaftHalf;
      bool on = inShaft;
      if (x >= half) {
        // The head: a triangle as wide as the line at its base; the fill
        // leaves the outline along the base beside the shaft.
        on = fabs(u - 0.5) <= 0.5 * (1.0 - v) - headInset && (!fill || inShaft || v >= kDemoRouteArrowOutline);
      }
      uint8_t* p = &rgba[(static_cast<size_t>(y) * side + x) * 4];
      p[0] = p[1] = p[2] = 255;
      p[3] = on ? 255 : 0;
    }
  }
  return rgba;
}

namespace route_scene {

// The car: an arrow pointing up (north before the bearing turns it).
std::vector<uint8_t> CarTexture() {
  std::vector<uint8_t> rgba(static_cast<size_t>(kCarSide) * kCarSide * 4, 0);
  const Rgba c = ColorOf(kDemoNaviCarColor);
  for (int32_t y = 0; y < kCarSide; ++y) {
    const int32_t half = y / 2;
    for (int32_t x = kCarSide / 2 - half; x <= kCarSide / 2 + half && x < kCarSide; ++x) {
      if (x < 0) continue;
      uint8_t* p = &rgba[(static_cast<size_t>(y) * kCarSide + x) * 4];
      p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    }
  }
  return rgba;
}

veld::RouteOverlayParam Look(int32_t status) {
  veld::RouteOverlayParam look;
  look.routeTexture = status;
  look.lineWidth = kRouteLineWidth;
  look.borderLineWidth = kRouteBorderWidth;
  look.fillMarker = -1;
  look.simple3DFillMarker = kRouteFillTexture;
  look.borderMarker = kRouteBorderTexture;
  const uint32_t color = DemoRouteStatusColor(status);
  look.fillColor = look.selectFillColor = look.unSelectFillColor = color;
  look.borderColor = look.selectBorderColor = look.unSelectBorderColor = kDemoRouteBorderColor;
  look.lineTextureInfo = {0.0f, 0.0f, 1.0f, 1.0f, kRouteTextureRepeat, false};
  look.lineSimple3DTextureInfo = look.lineTextureInfo;
  return look;
}

}  // namespace route_scene

using namespace route_scene;

uint32_t DemoRouteStatusColor(int32_t status) {
  switch (status) {
    case bmd::kRouteStatusSlow:
      return kDemoRouteSlowColor;
    case bmd::kRouteStatusJam:
      return kDemoRouteJamColor;
    default:
      return kDemoRouteSmoothColor;
  }
}

bool DemoCityPointLonLat(int64_t x, int64_t y, DemoLonLat* out) {
  double wx = 0.0;
  double wy = 0.0;
  if (out == nullptr || !DemoCityToMap(static_cast<double>(x), static_cast<double>(y), &wx, &wy)) return false;
  veld::Pixel20ToLonLat(wx, wy, false, out->longitude, out->latitude);
  return true;
}

bool DemoPlanRoute(uint64_t seed, double carShare, DemoRoutePlan* out) {
  const bmd::FixtureCity city(seed);
  const bmd::FixtureRoute route = bmd::MakeFixtureRoute(city);
  const size_t n = route.xs.size();
  if (n < 2 || route.record.point2DVector.size() != n) return false;
  DemoRoutePlan plan;
  std::vector<veld::MapRouteOverlayPoint2D> geo;
  std::vector<int32_t> worldX;
  std::vector<int32_t> worldY;
  for (size_t i = 0; i < n; ++i) {
    double wx = 0.0;
    double wy = 0.0;
    if (!DemoCityToMap(static_cast<double>(route.xs[i]), static_cast<double>(route.ys[i]), &wx, &wy)) return false;
    DemoLonLat p;
    veld::Pixel20ToLonLat(wx, wy, false, p.longitude, p.latitude);
    veld::MapRouteOverlayPoint2D g;
    g.lon = static_cast<int32_t>(llround(p.longitude * veld::route_data::kGeoUnitsPerDegree));
    g.lat = static_cast<int32_t>(llround(p.latitude * veld::route_data::kGeoUnitsPerDegree));
    // The points as every form gives them back (whole world units).
    double gx = 0.0;
    double gy = 0.0;
    veld::route_data::GeoToWorld(g.lon, g.lat, gx, gy);
    geo.push_back(g);
    worldX.push_back(veld::route_data::TruncateCoordinate(gx));
    worldY.push_back(veld::route_data::TruncateCoordinate(gy));
    plan.xs.push_back(worldX.back());
    plan.ys.push_back(worldY.back());
    plan.points.push_back(p);
    plan.distances.push_back(
        i == 0 ? 0.0 : plan.distances.back() + hypot(plan.xs[i] - plan.xs[i - 1], plan.ys[i] - plan.ys[i - 1]));
  }
  // Statuses per point from the stretches.
  plan.statuses.assign(n, 0);
  const auto& states = route.record.trafficStateVector;
  for (size_t s = 0; s < states.size(); ++s) {
    const size_t first = static_cast<size_t>(std::max(0, states[s].point2DIndex));
    const size_t last = s + 1 < states.size() ? static_cast<size_t>(states[s + 1].point2DIndex) : n;
    for (size_t i = first; i < last && i < n; ++i) plan.statuses[i] = states[s].state;
  }
  // The car: every point carries the car flag, so flagged indexes are
  // point indexes.
  const double at = carShare * plan.distances.back();
  size_t k = 0;
  while (k + 2 < n && plan.distances[k + 1] <= at) ++k;
  const double span = plan.distances[k + 1] - plan.distances[k];
  plan.carIndex = static_cast<uint32_t>(k);
  plan.carRatio = span > 0.0 ? static_cast<float>((at - plan.distances[k]) / span) : 0.0f;
  const double cx = plan.xs[k] + plan.carRatio * (plan.xs[k + 1] - plan.xs[k]);
  const double cy = plan.ys[k] + plan.carRatio * (plan.ys[k + 1] - plan.ys[k]);
  veld::Pixel20ToLonLat(cx, cy, false, plan.car.longitude, plan.car.latitude);
  // North is -y in world units; bearings turn clockwise from it.
  plan.carBearing =
      static_cast<float>(atan2(plan.xs[k + 1] - plan.xs[k], -(plan.ys[k + 1] - plan.ys[k])) * kDegreesPerRadian);
  // The next manoeuvre ahead of the car.
  plan.manoeuvre = -1;
  for (int32_t m : route.manoeuvres) {
    if (m > static_cast<int32_t>(k)) {
      plan.manoeuvre = m;
      break;
    }
  }
  if (plan.manoeuvre < kArrowPointsBefore || plan.manoeuvre + kArrowPointsAfter >= static_cast<int32_t>(n))
    return false;
  const size_t m = static_cast<size_t>(plan.manoeuvre);
  veld::Pixel20ToLonLat(cx + kViewAhead * (plan.xs[m] - cx), cy + kViewAhead * (plan.ys[m] - cy), false,
                        plan.view.longitude, plan.view.latitude);
  plan.viewRotate = plan.carBearing;
  // The bubbles: on the route halfway from the car to the turn, and
  // beside the route to the right of its heading, a little behind, so
  // that the two cards never compete for one place.
  const size_t b = (k + m) / 2;
  plan.bubbles[kDemoRouteBubbleOnRoute] = plan.points[b];
  const double bx = plan.xs[b + 1] - plan.xs[b];
  const double by = plan.ys[b + 1] - plan.ys[b];
  const double blen = hypot(bx, by);
  if (!(blen > 0.0)) return false;
  veld::Pixel20ToLonLat(plan.xs[b] - (kBubbleBeside * by + kBubbleBehind * bx) / blen,
                        plan.ys[b] + (kBubbleBeside * bx - kBubbleBehind * by) / blen, false,
                        plan.bubbles[kDemoRouteBubbleBesideRoute].longitude,
                        plan.bubbles[kDemoRouteBubbleBesideRoute].latitude);
  for (int32_t i = plan.manoeuvre - kArrowPointsBefore; i <= plan.manoeuvre + kArrowPointsAfter; ++i)
    plan.arrow.push_back(plan.points[static_cast<size_t>(i)]);
  // The forms of the moved route.
  plan.record = route.record;
  plan.record.point2DVector = geo;
  if (!MovedBinary(route.binary, geo, &plan.binary) || !MovedJson(route.json, worldX, worldY, &plan.json)) return false;
  *out = std::move(plan);
  return true;
}

bool DemoSetUpRouteScene(DemoMap* map, const DemoRoutePlan& plan, DemoRouteForm form) {
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> overlays;
  vitrel::SmartPtr<veld::OverlayTextureHandler> textures;
  veld::CMapView* view = DemoFindOverlayFacets(map, "route", &overlays, &textures);
  if (view == nullptr) return false;
  if (!DemoAddRgbaTexture(textures.Get(), kRouteFillTexture, Plain(kArrowTextureSide, {255, 255, 255, 255}),
                          kArrowTextureSide) ||
      !DemoAddRgbaTexture(textures.Get(), kRouteBorderTexture, Plain(kArrowTextureSide, {255, 255, 255, 255}),
                          kArrowTextureSide) ||
      !DemoAddRgbaTexture(textures.Get(), kRouteArrowTexture, DemoRouteArrowTexture(true), kArrowTextureSide) ||
      !DemoAddRgbaTexture(textures.Get(), kRouteArrowBorderTexture, DemoRouteArrowTexture(false), kArrowTextureSide) ||
      !DemoAddRgbaTexture(textures.Get(), kRouteCarTexture, CarTexture(), kCarSide)) {
    fprintf(stderr, "mapdemo: map %d: the route textures were refused\n", map->index);
    return false;
  }

  // The route overlay from the engine facade, as a host takes it: by its
  // kind, which gives it the route's place in the overlay order (below the
  // navigation car marker). Made bare, it would sort last and draw over the
  // car.
  auto facade = std::make_shared<orvo_app::OverlayFacade>(overlays.Get());
  std::unique_ptr<orvo_app::OverlayWrapper> made = facade->createOverlay(orvo_app::kOverlayKindRoute, kRouteMapMode);
  std::shared_ptr<orvo_app::RouteOverlayWrapper> route(dynamic_cast<orvo_app::RouteOverlayWrapper*>(made.get()) !=
                                                               nullptr
                                                           ? static_cast<orvo_app::RouteOverlayWrapper*>(made.release())
                                                           : nullptr);
  if (!route || route->route() == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no route overlay\n", map->index);
    return false;
  }
  // The route overlay's id among the view's overlays: the bubbles'
  // collision group names the route's layer by it.
  route->route()->Attributes().setGuid(kRouteOverlayGuid);
  facade->addGLOverlay(route.get());
  veld::RouteOverlayParam looks[kRouteLookCount];
  for (int32_t i = 0; i < kRouteLookCount; ++i) looks[i] = Look(kRouteStatuses[i]);
  const uint32_t passed[3] = {kDemoRoutePassedColor, kDemoRoutePassedBorderColor, kDemoRoutePassedColor};
  bool taken = false;
  switch (form) {
    case DemoRouteForm::kBinary:
      taken = route->addRouteItem(kRouteScene, looks, kRouteLookCount, kRouteSelected,
                                  reinterpret_cast<const uint8_t*>(plan.binary.data()),
                                  static_cast<uint32_t>(plan.binary.size()), passed, veld::route_data::kBufTypeBinary);
      break;
    case DemoRouteForm::kJson:
      taken = route->addRouteItem(kRouteScene, looks, kRouteLookCount, kRouteSelected,
                                  reinterpret_cast<const uint8_t*>(plan.json.data()),
                                  static_cast<uint32_t>(plan.json.size()), passed, veld::route_data::kBufTypeJson);
      break;
    case DemoRouteForm::kRecord:
      taken = route->route()->addRouteItem(kRouteScene, looks, kRouteLookCount, kRouteSelected, plan.record, passed,
                                           nullptr);
      break;
  }
  if (!taken) {
    fprintf(stderr, "mapdemo: map %d: the route overlay refused the route (the log says why)\n", map->index);
    facade->removeGLOverlay(route.get());
    return false;
  }
  if (route->getCount() < 1) {
    fprintf(stderr, "mapdemo: map %d: the route overlay made no items of the route\n", map->index);
    facade->removeGLOverlay(route.get());
    return false;
  }
  // The fill texture goes on afterwards: handed over with the route, a
  // fill texture makes the cutting mark a flat line textured, which draws
  // it as a row of icons.
  for (veld::RouteOverlayParam& look : looks) {
    look.fillMarker = kRouteFillTexture;
    route->setRouteItemParam(look);
  }
  route->setCar2DPosition(static_cast<int32_t>(plan.carIndex), plan.carRatio);
  // The road names along the route go to the label engine.
  route->addRouteName();

  // The navigation car marker at the car.
  veld::MapNaviOverlayController* controller = overlays->createNaviOverlayController(view, true);
  if (controller == nullptr) {
    facade->removeGLOverlay(route.get());
    fprintf(stderr, "mapdemo: map %d: no navigation controller\n", map->index);
    return false;
  }
  veld::NaviResourceInfo resources;
  resources.records[veld::navi::kTextureCar].resId = kRouteCarTexture;
  controller->setNaviTextures(resources);
  veld::NaviPositionInfo fix;
  fix.postion = veld::Coord3D<double>{plan.car.longitude, plan.car.latitude, 0.0};
  fix.carBearing = plan.carBearing;
  controller->setNaviPositionInfo(fix, veld::kOverlayCoordLonLat);

  // The turn arrow at the next manoeuvre: raised over the road in its solid
  // layout (top in the arrow's colour, walls and outline in its border
  // colour), a little above the road and at full size at every zoom. The
  // layout is forced: chosen by the camera's pitch, it would depend on
  // whether the pitch had reached the view when the arrow was first laid
  // out. The solid layout asks for the fill texture too; the textures draw
  // the same arrow, shaft and head, in the flat layout.
  veld::MapOverlayWrap arrow = overlays->createOverlay(veld::kMapOverlayTypeArrow, true);
  veld::MapOverlayItemWrap item =
      arrow ? overlays->createOverlayItem(veld::kMapOverlayItemTypePlainArrow, 0, true) : veld::MapOverlayItemWrap();
  auto* flat = item ? dynamic_cast<veld::MapArrowOverlayItem*>(item->getImpl()) : nullptr;
  if (flat == nullptr) {
    overlays->destroyNaviOverlayController(controller);
    facade->removeGLOverlay(route.get());
    fprintf(stderr, "mapdemo: map %d: no turn arrow\n", map->index);
    return false;
  }
  std::vector<veld::Coord3D<double>> points;
  for (const DemoLonLat& p : plan.arrow) points.push_back({p.longitude, p.latitude, 0.0});
  DemoLayTurnArrowShaft(flat, points, kArrowWidth, kDemoRouteArrowColor, kDemoRouteArrowBorderColor, kRouteArrowTexture,
                        kRouteArrowBorderTexture);
  flat->solidStyle().setSolidEnabled(true);
  flat->setForceSolid(true);
  flat->solidStyle().setZoomAttenuation(false);
  flat->solidStyle().setSolidLiftAndDepth(kArrowLift, kArrowDepth);
  flat->solidStyle().setSolidFillColors(kDemoRouteArrowColor, kDemoRouteArrowBorderColor, kDemoRouteArrowBorderColor);
  flat->solidStyle().setSolidOutlineColors(kDemoRouteArrowBorderColor, kDemoRouteArrowBorderColor,
                                           kDemoRouteArrowBorderColor);
  arrow->addItem(item);
  overlays->addOverlay(arrow);
  if (!DemoLinkTurnArrowToLabels(view, arrow)) {
    overlays->removeOverlay(arrow);
    overlays->destroyNaviOverlayController(controller);
    facade->removeGLOverlay(route.get());
    fprintf(stderr, "mapdemo: map %d: the turn arrow's collision layer was refused\n", map->index);
    return false;
  }

  // The route-aware bubbles over the route.
  if (!DemoSetUpRouteBubbles(map, route->route()->Attributes().getGuid(), plan.bubbles)) {
    overlays->removeOverlay(arrow);
    overlays->destroyNaviOverlayController(controller);
    facade->removeGLOverlay(route.get());
    return false;
  }

  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [overlays, controller, arrow, facade, route, before]() {
    if (before) before();
    overlays->removeOverlay(arrow);
    overlays->destroyNaviOverlayController(controller);
    facade->removeGLOverlay(route.get());
  };
  return true;
}

}  // namespace demo_host
