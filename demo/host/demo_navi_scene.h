// A navigation scene on a map of the demo host, as a navigation app sets
// one up through the view's overlays facet: the car layer (car, compass
// ring with its four direction letters, end point and the end line from
// the car to it) placed by one 2D fix, and a winged turn arrow along a few
// route points. The host draws its own small textures for the car layer
// and registers them with the view's overlay textures. The turn arrows'
// texture and their link to the labels' collision are shared with the
// route scene.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "demo/host/demo_host.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "map_modules/framework/view/map_view.h"
#include "overlay/arrow/map_arrow_overlay_item.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace demo_host {

struct DemoLonLat {
  double longitude = 0.0;
  double latitude = 0.0;
};

struct DemoNaviScene {
  DemoLonLat car;
  // Degrees clockwise from north.
  float bearing = 0.0f;
  DemoLonLat end;
  // The winged arrow's route points (two or more), its tip at the last.
  std::vector<DemoLonLat> arrow;
  // A sector at this point when `sector` is set: a fan with its centre
  // marker, and around it a ring band with a marker at the band's start.
  bool sector = false;
  DemoLonLat sectorCentre;
};

// The scene's colours (0xAARRGGBB), which the tests look for in the frame.
constexpr uint32_t kDemoNaviCarColor = 0xff1e5adcu;
constexpr uint32_t kDemoNaviEndColor = 0xffdc2828u;
constexpr uint32_t kDemoNaviEndLineColor = 0xff8c28c8u;
constexpr uint32_t kDemoNaviArrowSurfaceColor = 0xff14c8b4u;
constexpr uint32_t kDemoNaviArrowWallColor = 0xff0a6e64u;
// The compass letters' colours, in the four-label set's order: east, south,
// west, north.
constexpr uint32_t kDemoNaviLetterColors[4] = {0xffdc2828u, 0xff28a03cu, 0xff283cc8u, 0xffc8a014u};
constexpr size_t kDemoNaviNorthLetter = 3;
// The fan is translucent: its centre marker lies under it (the fan is
// drawn after the marker).
constexpr uint32_t kDemoNaviSectorColor = 0x66f08c1eu;
constexpr uint32_t kDemoNaviSectorMarkerColor = 0xff6e3c14u;
constexpr uint32_t kDemoNaviArcColor = 0xffe632b4u;
constexpr uint32_t kDemoNaviArcMarkerColor = 0xff50f0f0u;
// The sector's shape. Angles are degrees clockwise from east (90 is south),
// lengths world units of zoom 20. The fan is a quarter slice filled from
// its centre, from 315 through east to 45 degrees, as a heading cone; the
// band runs from 60 to 150 degrees, `kDemoNaviArcWidth` wide inside its
// radius, its marker at the outer edge of its start.
constexpr double kDemoNaviSectorStart = 315.0;
constexpr double kDemoNaviSectorEnd = 45.0;
constexpr double kDemoNaviSectorRadius = 600.0;
constexpr double kDemoNaviArcStart = 60.0;
constexpr double kDemoNaviArcEnd = 150.0;
constexpr double kDemoNaviArcRadius = 1100.0;
constexpr double kDemoNaviArcWidth = 300.0;

// A map's view with its overlays facet and overlay texture handler, for the
// scenes the demo puts over a map; null (with a line on stderr naming
// `scene`) when the map has no view with both.
veld::CMapView* DemoFindOverlayFacets(DemoMap* map, const char* scene,
                                      vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl>* overlays,
                                      vitrel::SmartPtr<veld::OverlayTextureHandler>* textures);

// Makes the turn arrows' overlay `arrow` (added to the view) take part in
// the labels' collision: its own collision layer, linked to the map's
// labels and always shown, so that every name that would lie on an arrow
// gives way to it (another place along its road, or hidden). False when
// the view's business-data facet refuses the layer.
bool DemoLinkTurnArrowToLabels(veld::CMapView* view, const veld::MapOverlayWrap& arrow);

// Defines the overlay collision layer `layerId` (its collision sets and
// rule) in the group `groupId` and switches the group on; false when the
// view has no business-data facet or it refuses either.
bool DemoDefineOverlayCollision(veld::CMapView* view, int32_t groupId, uint32_t layerId, uint32_t collisionSets,
                                int32_t collisionRule = 0);

// The flat turn arrow's texture (RGBA, kDemoTurnArrowTextureSide square,
// rows top down): the shaft in the left half (opaque but for the edge
// texels), the head in the right half, a triangle from its base to its tip;
// white, the item's colours tint it. Its texture layout: the shaft across
// u 0 to 0.5, the head's rectangle u 0.5 to 1, repeated every
// kDemoTurnArrowTextureRepeat pixels along the shaft.
constexpr int32_t kDemoTurnArrowTextureSide = 32;
constexpr float kDemoTurnArrowTextureRepeat = 32.0f;
std::vector<uint8_t> DemoTurnArrowTexture();
// The PNG `png` as the overlay texture `id`, anchored at its centre; false
// when the handler refuses it.
bool DemoAddPngTexture(veld::OverlayTextureHandler* textures, int32_t id, const std::string& png);
// The same for a square RGBA picture `side` pixels wide, rows top down.
bool DemoAddRgbaTexture(veld::OverlayTextureHandler* textures, int32_t id, const std::vector<uint8_t>& rgba,
                        int32_t side);

// Lays `line` along `points` (longitudes and latitudes): `width` pixels
// wide with a border `borderWidth` wide, coloured `color` and
// `borderColor`, its line and border textures across u 0 to `uB` and all
// of v, repeated every `repeat` pixels along.
void DemoLayLine(veld::MapPolylineOverlayItem* line, const std::vector<veld::Coord3D<double>>& points, int32_t width,
                 int32_t borderWidth, uint32_t color, uint32_t borderColor, int32_t lineTexture, int32_t borderTexture,
                 float uB, float repeat);
// Lays a flat turn arrow `shaft` so (no border width) in that texture
// layout, its head in the texture's right half.
void DemoLayTurnArrowShaft(veld::MapArrowOverlayItem* shaft, const std::vector<veld::Coord3D<double>>& points,
                           int32_t width, uint32_t surface, uint32_t border, int32_t lineTexture,
                           int32_t borderTexture);

// Sets the scene up on the map's view (it exists from the first frame on);
// false (reported on stderr) when the view, its facets, a texture or the
// arrow is refused. The controller and the arrow live with the view.
bool DemoSetUpNaviScene(DemoMap* map, const DemoNaviScene& scene);

}  // namespace demo_host
