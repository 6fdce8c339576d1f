#include "demo/host/demo_style_line_scene.h"

#include <stdio.h>

#include <functional>
#include <vector>

#include "demo/host/demo_navi_scene.h"
#include "map_base/core/style/style_kinds.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/line/map_polyline_style_overlay.h"
#include "overlay/line/map_polyline_style_overlay_item.h"

namespace demo_host {
namespace style_line_scene {

// The style keys' high half (the style id) and the looks' sub-ids.
constexpr int32_t kStyleId = 7301;
constexpr int32_t kPlainSubId = 1;
constexpr int32_t kRoadSubId = 2;
constexpr int32_t kWideSubId = 3;
// Geometry kinds of the looks: a plain line and a road-like line.
constexpr int32_t kPlainKind = 2;
constexpr int32_t kRoadKind = 4;
// The overlay's id and render layer (drawn after the labels).
constexpr int32_t kOverlayGuid = 7302;
constexpr int32_t kOverlayLayer = 140;

veld::LineStyle Look(int32_t kind, float width, uint32_t colour, float border, uint32_t borderColour) {
  veld::LineStyle s;
  s.geometryKind = kind;
  s.width = width;
  s.colour = colour;
  s.secondWidth = border;
  s.secondColour = borderColour;
  return s;
}

// The host's line styles by style key, at every zoom and in every state.
bool FindLook(uint64_t key, int32_t /*state*/, int32_t /*zoom*/, veld::LineStyle* out) {
  if (static_cast<int32_t>(key >> 32) != kStyleId) return false;
  switch (static_cast<int32_t>(key & 0xFFFFFFFFu)) {
    case kPlainSubId:
      *out = Look(kPlainKind, kDemoStyleLinePlainWidth, kDemoStyleLinePlainColor, 0.0f, 0);
      return true;
    case kRoadSubId:
      *out = Look(kPlainKind, kDemoStyleLineRoadWidth, kDemoStyleLineRoadColor, kDemoStyleLineRoadBorderWidth,
                  kDemoStyleLineRoadBorderColor);
      return true;
    case kWideSubId:
      *out = Look(kRoadKind, kDemoStyleLineWideWidth, kDemoStyleLineWideColor, kDemoStyleLineWideBorderWidth,
                  kDemoStyleLineWideBorderColor);
      return true;
    default:
      return false;
  }
}

}  // namespace style_line_scene

using namespace style_line_scene;

bool DemoSetUpStyleLineScene(DemoMap* map, double longitude, double latitude) {
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> overlays;
  vitrel::SmartPtr<veld::OverlayTextureHandler> textures;
  veld::CMapView* view = DemoFindOverlayFacets(map, "scene-lines", &overlays, &textures);
  if (view == nullptr) return false;
  veld::MapOverlayWrap overlay = overlays->createOverlay(veld::kMapOverlayTypePolylineStyle, true);
  auto* lines = overlay ? dynamic_cast<veld::MapPolylineStyleOverlay*>(overlay->getImpl()) : nullptr;
  if (lines == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no polyline style overlay\n", map->index);
    return false;
  }
  overlay->setGuid(kOverlayGuid);
  overlay->setOverlayPriority(kOverlayLayer, 0);
  // The fixture city's style carries no line records of these keys: the
  // host gives the overlay its own.
  lines->setLineStyleSource(&FindLook);
  const int32_t subIds[] = {kPlainSubId, kRoadSubId, kWideSubId};
  int32_t guid = 1;
  for (size_t row = 0; row < sizeof(subIds) / sizeof(subIds[0]); ++row) {
    veld::MapOverlayItemWrap item = overlays->createOverlayItem(veld::kMapOverlayItemTypePolylineStyle, 0, true);
    auto* line = item ? dynamic_cast<veld::MapPolylineStyleOverlayItem*>(item->getImpl()) : nullptr;
    if (line == nullptr) {
      fprintf(stderr, "mapdemo: map %d: no polyline style item\n", map->index);
      return false;
    }
    const double lat = latitude + kDemoStyleLineRowStep * (1.0 - static_cast<double>(row));
    veld::PolylineStyleItemOptions options;
    options.guid.set(guid++);
    // A bend in the middle: the joins show.
    options.geometry.set({{longitude - kDemoStyleLineHalfLength, lat, 0.0},
                          {longitude, lat + kDemoStyleLineRowStep * 0.3, 0.0},
                          {longitude + kDemoStyleLineHalfLength, lat, 0.0}});
    options.styleKey.set(veld::StyleKeyParts{kStyleId, subIds[row]});
    line->setOptions(options);
    overlay->addItem(item);
  }
  overlays->addOverlay(overlay);
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [overlays, overlay, before]() {
    if (before) before();
    overlays->removeOverlay(overlay);
  };
  return true;
}

}  // namespace demo_host
