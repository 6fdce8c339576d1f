// Polylines over a map of the demo host. A plain polyline, as an app that
// draws its own line (a track, a drawn path) sets one up: a polyline overlay with
// one line item along the given points, and the line's collision layer
// defined through the business-data facet, so that the map's labels give
// way to the line where it passes over them.
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "demo/host/demo_host.h"
#include "demo/host/demo_navi_scene.h"
#include "devkit/fixture/fixture_city_lines.h"

namespace demo_host {

struct DemoPolylineScene {
  // The line's points (two or more).
  std::vector<DemoLonLat> points;
};

// The line's colours (0xAARRGGBB) and widths (pixels), which the tests look
// for in the frame.
constexpr uint32_t kDemoPolylineColor = 0xffe01ec8u;
constexpr uint32_t kDemoPolylineBorderColor = 0xff6a0a5eu;
constexpr int32_t kDemoPolylineWidth = 12;
constexpr int32_t kDemoPolylineBorderWidth = 16;
// The overlay's id, which is also its collision layer's id, the collision
// group the layer is defined in, and the overlay's render layer (drawn
// after the labels; a render layer the overlay scene has no queue for
// draws nothing). A line's collision layer is placed before the labels
// whatever its render layer.
constexpr int32_t kDemoPolylineGuid = 7201;
constexpr int32_t kDemoPolylineCollisionGroup = 72;
constexpr int32_t kDemoPolylinePriorityLayer = 140;

// Sets the line up on the map's view; false (reported on stderr) when the
// view, the overlay or the collision definition is refused. The overlay
// lives with the view.
bool DemoSetUpPolylineScene(DemoMap* map, const DemoPolylineScene& scene);

// Style lines over a map of the demo host: a polyline style overlay with
// one style item per look, each item only its points and a style key, its
// look resolved from the overlay's line styles (the fixture city's, read
// as a map style) by the item's line component: a plain line, a road drawn
// in two passes (its border under its fill), a road-like line with a
// border of its own colour and a textured road, each along a stretch of
// the city's main roads from the crossing at the city's centre (row and
// column 8 of its grid): the plain line to the west, the road to the east,
// the wide line to the north and the textured road to the south. Beyond
// the plain line, farther west on the same road, a route coloured per
// point: a line item of the view's dynamic scene whose points carry their
// statuses, drawn by its line component in the fixture's route record over
// its border, each point's status picking its colour from the line
// palette.
//
// The looks are the fixture city's line styles (fixture_city_lines.h), read
// as a map style is. Their colours (0xAARRGGBB) and widths (pixels, a
// border's across both sides), which the tests look for in the frame:
constexpr uint32_t kDemoStyleLinePlainColor = bmd::kFixtureLinePlain.fill;
constexpr float kDemoStyleLinePlainWidth = bmd::kFixtureLinePlain.width;
constexpr uint32_t kDemoStyleLineRoadColor = bmd::kFixtureLineRoad.fill;
constexpr uint32_t kDemoStyleLineRoadBorderColor = bmd::kFixtureLineRoad.stroke;
constexpr float kDemoStyleLineRoadWidth = bmd::kFixtureLineRoad.width;
constexpr float kDemoStyleLineRoadBorderWidth = bmd::kFixtureLineRoad.width + 2.0f * bmd::kFixtureLineRoad.strokeWidth;
constexpr uint32_t kDemoStyleLineWideColor = bmd::kFixtureLineWide.fill;
constexpr uint32_t kDemoStyleLineWideBorderColor = bmd::kFixtureLineWide.stroke;
constexpr float kDemoStyleLineWideWidth = bmd::kFixtureLineWide.width;
constexpr float kDemoStyleLineWideBorderWidth = bmd::kFixtureLineWide.width + 2.0f * bmd::kFixtureLineWide.strokeWidth;
// The textured road's texture's mean colour: the texture is mipmapped and
// repeats within a few pixels along the road, so the frame samples its
// coarsest level.
constexpr uint32_t kDemoStyleLineTextureMean = bmd::kFixtureLineTextureMean;
// The route's points' statuses, from its east end (palette indexes, 0 to
// 5), and its border's colour.
constexpr uint32_t kDemoStyleRouteStatuses[] = {2u, 2u, 2u, 3u, 3u, 3u, 4u, 4u, 4u};
constexpr uint32_t kDemoStyleRouteBorderColor = bmd::kFixtureLineRoute.stroke;

// Sets the lines up on the view (map `index` in the messages); `remove`
// takes them off again. The lines lie on the city's roads wherever the
// camera is: (longitude, latitude) is not used. False (reported on stderr)
// when the view or the overlay is refused. The Java host's scene-lines
// scene is this one, through its demo natives.
bool DemoSetUpStyleLineSceneOnView(veld::CMapView* view, int index, double longitude, double latitude,
                                   std::function<void()>* remove);
// The same on a map of the C++ host; the overlay lives with the view, and
// the map's scene counts as settled once every line draws its look (the
// textured road and the route with their textures).
bool DemoSetUpStyleLineScene(DemoMap* map);

}  // namespace demo_host
