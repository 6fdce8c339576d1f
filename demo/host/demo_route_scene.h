// The navigation route scene on a map of the demo host: the fixture city's
// route handed to a route overlay taken from the engine facade, as a host
// with route data does (binary buffer, JSON document or structured
// record), with the car at a share of its length (the part behind it in
// the passed grey), the navigation car marker at the car and a turn arrow
// at the next manoeuvre: a shaft ending in a head wider than it, raised over
// the road (its solid layout, drawn with the scene's depth: buildings in
// front of it hide it).
//
// The city's tiles are served re-keyed into the longitude/latitude grid
// (devkit/fixture/fixture_city_lonlat.h), so the map shows the city away
// from its world-grid place: the plan moves the route's points to where
// the map shows the roads before the forms are made.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "demo/host/demo_host.h"
#include "demo/host/demo_navi_scene.h"
#include "demo/host/demo_route_bubble.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/route/map_route_overlay_data.h"

namespace demo_host {

enum class DemoRouteForm { kBinary, kJson, kRecord };

// The share of the route's length the car has driven.
constexpr double kDemoRouteCarShare = 0.4;

// The scene's colours (0xAARRGGBB): the traffic statuses (smooth, slow,
// jam), the passed part, the borders, the car and the turn arrow.
constexpr uint32_t kDemoRouteSmoothColor = 0xff2ba84au;
constexpr uint32_t kDemoRouteSlowColor = 0xfff5b700u;
constexpr uint32_t kDemoRouteJamColor = 0xffe0452bu;
constexpr uint32_t kDemoRoutePassedColor = 0xff9a9a9au;
constexpr uint32_t kDemoRouteBorderColor = 0xff303030u;
constexpr uint32_t kDemoRoutePassedBorderColor = 0xff505050u;
constexpr uint32_t kDemoRouteArrowColor = 0xffb428dcu;
constexpr uint32_t kDemoRouteArrowBorderColor = 0xff500a64u;

// The status colour of a traffic status (1 smooth, 2 slow, 3 jam).
uint32_t DemoRouteStatusColor(int32_t status);

// The route scene's turn arrow: a line kDemoRouteArrowWidth pixels wide
// whose textures draw a shaft of half that width (the middle of the line,
// |u - 0.5| below kDemoRouteArrowShaftHalf) and a head as wide as the line
// (the head quad is as long as the line is wide), a triangle from its base
// to its tip; the border texture draws the whole shape, the fill texture
// the shape less an outline of kDemoRouteArrowOutline (shares of the
// line's width), so that the border colour outlines the arrow. Layout as
// DemoTurnArrowTexture's.
constexpr int32_t kDemoRouteArrowWidth = 40;
constexpr double kDemoRouteArrowShaftHalf = 0.25;
constexpr double kDemoRouteArrowHeadInset = 0.02;
constexpr double kDemoRouteArrowOutline = 0.07;
std::vector<uint8_t> DemoRouteArrowTexture(bool fill);

struct DemoRoutePlan {
  // The route's points where the map shows them: world units (level 20)
  // and degrees, with their traffic status and distance along the route.
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<DemoLonLat> points;
  std::vector<int32_t> statuses;
  std::vector<double> distances;
  // The car: its flagged-point index and ratio, its point and heading.
  uint32_t carIndex = 0;
  float carRatio = 0.0f;
  DemoLonLat car;
  float carBearing = 0.0f;
  // The next manoeuvre ahead of the car (a point index) and the turn
  // arrow's points around it (its head at the last).
  int32_t manoeuvre = 0;
  std::vector<DemoLonLat> arrow;
  // A camera that shows the car and the manoeuvre ahead of it: a point
  // between them, the map turned to the car's heading.
  DemoLonLat view;
  float viewRotate = 0.0f;
  // The route-aware bubbles: one on the route line between the car and
  // the turn, one beside the route there.
  DemoLonLat bubbles[kDemoRouteBubbleCount];
  // The three forms of the moved route.
  std::string binary;
  std::string json;
  veld::MapRouteOverlayData record;
};

// The plan of the fixture city of `seed` with the car at `carShare`;
// false when the route is too short to place the car and an arrow.
bool DemoPlanRoute(uint64_t seed, double carShare, DemoRoutePlan* out);

// A point of the fixture city's world coordinates (as the fixture route
// and its main road stretches give them) where the demo's map shows it, in
// degrees; false when the city's place on the map is not known.
bool DemoCityPointLonLat(int64_t x, int64_t y, DemoLonLat* out);

// Sets the scene up on the map's view; false (reported on stderr) when the
// view, a texture, the route or the arrow is refused.
bool DemoSetUpRouteScene(DemoMap* map, const DemoRoutePlan& plan, DemoRouteForm form);

}  // namespace demo_host
