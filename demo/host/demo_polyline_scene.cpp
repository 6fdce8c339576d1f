#include "demo/host/demo_polyline_scene.h"

#include <stdio.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "demo/host/demo_navi_scene.h"
#include "demo/host/demo_route_scene.h"
#include "demo/host/demo_smart_scene.h"
#include "devkit/egl/png_writer.h"
#include "devkit/fixture/fixture_city_lines.h"
#include "engine/map_view_entry.h"
#include "map_base/core/style/style_manager.h"
#include "map_base/core/style/style_record_builders.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/components/component_style.h"
#include "map_modules/components/map_data_items.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/smart/map_view_smart_scenes.h"
#include "map_modules/framework/view_framework/zv_smart_component_factory.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/line/map_polyline_style_overlay.h"
#include "overlay/line/map_polyline_style_overlay_item.h"
#include "render/framework/framework.h"
#include "render/framework/scenes/scene_manager.h"
#include "scene/line_component/line_view_style.h"
#include "scene/line_component/map_line_component.h"
#include "smartmap/dynamic_scene.h"

namespace demo_host {
namespace polyline_scene {

// The line's collision layer: it collides inside its group and with the
// map's labels (bit 1 of the collision sets links a layer to the label
// group).
constexpr uint32_t kPolylineCollisionSets = 0x12u;
// The line's texture: plain white, tinted by the line's colour.
constexpr int32_t kPolylineTexture = 7202;
constexpr int32_t kPolylineTextureSide = 8;
constexpr float kPolylineTextureRepeat = 32.0f;

bool AddWhiteTexture(veld::OverlayTextureHandler* textures) {
  const int32_t side = kPolylineTextureSide;
  const std::vector<uint8_t> rgba(static_cast<size_t>(side) * side * 4, 255);
  return DemoAddRgbaTexture(textures, kPolylineTexture, rgba, side);
}

}  // namespace polyline_scene

using namespace polyline_scene;

bool DemoSetUpPolylineScene(DemoMap* map, const DemoPolylineScene& scene) {
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> overlays;
  vitrel::SmartPtr<veld::OverlayTextureHandler> textures;
  veld::CMapView* view = DemoFindOverlayFacets(map, "polyline", &overlays, &textures);
  if (view == nullptr) return false;
  vitrel::SmartPtr<veld::CMapBusinessDataOperatorImpl> business = veld::GetMapBusinessDataOperator(view);
  veld::MapOverlayWrap overlay = overlays->createOverlay(veld::kMapOverlayTypePolyline, true);
  veld::MapOverlayItemWrap item = overlay ? overlays->createOverlayItem(veld::kMapOverlayItemTypePlainPolyline, 0, true)
                                          : veld::MapOverlayItemWrap();
  auto* line = item ? dynamic_cast<veld::MapPolylineOverlayItem*>(item->getImpl()) : nullptr;
  if (line == nullptr || !business || !AddWhiteTexture(textures.Get())) {
    fprintf(stderr, "mapdemo: map %d: no polyline overlay\n", map->index);
    return false;
  }
  overlay->setGuid(kDemoPolylineGuid);
  overlay->setOverlayPriority(kDemoPolylinePriorityLayer, 0);
  std::vector<veld::Coord3D<double>> points;
  for (const DemoLonLat& p : scene.points) points.push_back({p.longitude, p.latitude, 0.0});
  DemoLayLine(line, points, kDemoPolylineWidth, kDemoPolylineBorderWidth, kDemoPolylineColor, kDemoPolylineBorderColor,
              kPolylineTexture, kPolylineTexture, 1.0f, kPolylineTextureRepeat);
  line->Options().setFillColorFlag(true);
  line->Textures().setTextured(true);
  overlay->addItem(item);
  overlays->addOverlay(overlay);

  // The line's collision layer, defined and switched on as a host does.
  if (!DemoDefineOverlayCollision(view, kDemoPolylineCollisionGroup, static_cast<uint32_t>(kDemoPolylineGuid),
                                  kPolylineCollisionSets)) {
    overlays->removeOverlay(overlay);
    fprintf(stderr, "mapdemo: map %d: the polyline's collision layer was refused\n", map->index);
    return false;
  }

  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [overlays, overlay, before]() {
    if (before) before();
    overlays->removeOverlay(overlay);
  };
  return true;
}

namespace style_line_scene {

// Geometry kinds of the looks: the map style's lines are plain lines; the
// wide look is drawn as a road-like line, the kind a road's data gives it.
constexpr int32_t kRoadKind = 4;
// The overlay's id and render layer (drawn after the labels).
constexpr int32_t kOverlayGuid = 7302;
constexpr int32_t kOverlayLayer = 140;
// The layer key of the route in the view's scene (one of the scene's
// layout nodes).
constexpr int32_t kRouteSceneLayer = 250;
// The key the fixture's line styles are kept under in the view's component
// style sources while the route is shown.
constexpr uint64_t kRouteStyleSource = 1;

// The fixture city's line styles as a map style: its style container read
// by the map core's style reader into a style of their own.
vitrel::SmartPtr<maco::StyleManager> FixtureLineStyles() {
  const std::string bytes = bmd::MakeFixtureCityLineStyles();
  std::vector<vitrel::SmartPtr<maco::StyleRecord>> records;
  if (bytes.empty() || !maco::DecodeContainerRecords(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(),
                                                     veld::kLineStyleFileKind, nullptr, &records)) {
    return vitrel::SmartPtr<maco::StyleManager>();
  }
  auto style = vitrel::MakeSmart<maco::StyleManager>(static_cast<uint64_t>(bmd::kFixtureLineStyleId), "fixture lines",
                                                     nullptr, 1);
  style->ReplaceRecords(maco::kStyleRecordSetMain, records);
  return style;
}

}  // namespace style_line_scene

using namespace style_line_scene;

namespace style_line_scene {

// The fixture's line styles as a source of line looks: the wide look is
// drawn as a road-like line.
veld::LineStyleSource FixtureLineStyleSource(const vitrel::SmartPtr<maco::StyleManager>& styles) {
  return [styles](uint64_t key, int32_t /*state*/, int32_t zoom, veld::LineStyle* out) {
    if (!veld::LineStyleOfMapStyle(styles.Get(), key, zoom, out)) return false;
    if (static_cast<int32_t>(key & 0xFFFFFFFFu) == bmd::kFixtureLineWideSubId) out->geometryKind = kRoadKind;
    return true;
  };
}

// Each look along a stretch of the city's main roads through the crossing
// at its centre (row and column 8): the plain line west of it (its first
// half cell, `points` 2), the road east, the wide line north and the
// textured road south (`points` 0: the whole stretch); the route continues
// the plain line's road to the west over the stretch's next half cell.
struct LineOnRoad {
  int32_t subId;
  bmd::FixtureRoadStretch stretch;
  size_t points;
};
constexpr int32_t kCentreRoad = 8;
constexpr int32_t kWestCell = 4;
constexpr int32_t kEastCell = 12;
constexpr bmd::FixtureRoadStretch kWestStretch = {false, kCentreRoad, kCentreRoad, kCentreRoad - 1};
// The route's half cell of the west stretch (its second and third points)
// has a point every eighth of it (where its statuses may change).
constexpr size_t kRouteFirstPoint = 1;
constexpr int32_t kRouteSubdivision = 8;
constexpr LineOnRoad kLinesOnRoads[] = {
    {bmd::kFixtureLinePlainSubId, kWestStretch, 2},
    {bmd::kFixtureLineRoadSubId, {false, kCentreRoad, kCentreRoad, kEastCell}, 0},
    {bmd::kFixtureLineWideSubId, {true, kCentreRoad, kCentreRoad, kWestCell}, 0},
    {bmd::kFixtureLineTexturedSubId, {true, kCentreRoad, kCentreRoad, kEastCell}, 0},
};

// A stretch's points in longitude and latitude; false (reported) without.
bool RoadPoints(const bmd::FixtureRoadStretch& stretch, int index, veld::StyleGeometry* out) {
  std::vector<int64_t> xs;
  std::vector<int64_t> ys;
  if (!bmd::FixtureMainRoadPoints(stretch, &xs, &ys)) {
    fprintf(stderr, "mapdemo: map %d: no main road points for a style line\n", index);
    return false;
  }
  for (size_t i = 0; i < xs.size(); ++i) {
    DemoLonLat p;
    if (!DemoCityPointLonLat(xs[i], ys[i], &p)) {
      fprintf(stderr, "mapdemo: map %d: the city's place on the map is not known\n", index);
      return false;
    }
    out->push_back({p.longitude, p.latitude, 0.0});
  }
  return true;
}

// The view's dynamic scene (on its logic thread); null without one.
smartmap::DynamicScene* DynamicSceneOf(veld::CMapView* view) {
  vitrel::Framework* framework = view->GetMapEnv();
  vitrel::SceneManager* manager = framework != nullptr ? framework->GetSceneManager() : nullptr;
  return manager != nullptr ? dynamic_cast<smartmap::DynamicScene*>(manager->FindScene(kDemoDynamicSceneId).Get())
                            : nullptr;
}

// What the route added to the view's scene, to ask and take off again:
// the view's smart-map scenes (which lay the dynamic scene's components out
// in the view's layers; no scene of their own is opened) and the route's
// component.
struct RouteInScene {
  std::unique_ptr<veld::MapViewSmartScenes> scenes;
  int32_t id = -1;
  const char* failure = "the view's logic thread did not answer";
};

// The route coloured per point: a line item of the view's dynamic scene,
// added as the scene's record readers add theirs, so that the view's own
// component factory makes its line component and its layer draws it. Its
// points carry their statuses, and its look is the fixture's route record:
// its data names the fixture's line styles, kept in the view's component
// style sources, as its style source. `settled` answers whether it draws
// with its texture; `remove` takes it and the style source off again.
bool AddRoute(veld::CMapView* view, int index, const vitrel::SmartPtr<maco::StyleManager>& styles,
              std::function<bool()>* settled, std::function<void()>* remove) {
  veld::StyleGeometry geometry;
  if (!RoadPoints(kWestStretch, index, &geometry) || geometry.size() < kRouteFirstPoint + 2) return false;
  auto route = vitrel::MakeSmart<veld::LineData>();
  veld::MapDataPoints part;
  for (size_t i = kRouteFirstPoint; i + 1 < geometry.size(); ++i) {
    const veld::Coord3D<double>& a = geometry[i];
    const veld::Coord3D<double>& b = geometry[i + 1];
    for (int32_t k = 0; k < kRouteSubdivision; ++k) {
      const double t = static_cast<double>(k) / kRouteSubdivision;
      part.push_back({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, 0.0});
    }
  }
  if (!geometry.empty()) part.push_back({geometry.back().x, geometry.back().y, 0.0});
  if (part.size() != sizeof(kDemoStyleRouteStatuses) / sizeof(kDemoStyleRouteStatuses[0])) {
    fprintf(stderr, "mapdemo: map %d: the route's statuses do not match its points\n", index);
    return false;
  }
  route->parts.push_back(std::move(part));
  route->pointAttributes.push_back(
      std::vector<uint32_t>(std::begin(kDemoStyleRouteStatuses), std::end(kDemoStyleRouteStatuses)));
  route->perPointValues = true;
  route->placemarkId = "route";
  route->priority = kRouteSceneLayer;
  route->styleKey =
      static_cast<int64_t>(veld::StyleKeyParts{bmd::kFixtureLineStyleId, bmd::kFixtureLineRouteSubId}.key());
  route->styleSourceKey = kRouteStyleSource;
  auto added = std::make_shared<RouteInScene>();
  DemoRunOnLogic(view, [view, route, styles, added]() {
    smartmap::DynamicScene* dynamic = DynamicSceneOf(view);
    vitrel::SmartPtr<veld::ComponentStyleSources> sources = veld::ComponentStyleSourcesOf(view->GetMapEnv());
    if (dynamic == nullptr || sources == nullptr) {
      added->failure = "the view has no dynamic scene";
      return;
    }
    added->scenes = std::make_unique<veld::MapViewSmartScenes>(view->GetMapEnv(), dynamic, nullptr, view->getEngineId(),
                                                               [] { return std::string(); });
    sources->add(kRouteStyleSource, styles);
    added->id = dynamic->manager().AddItemComponent(veld::MapDataPtr(route.Get()));
    if (added->id < 0) {
      sources->remove(kRouteStyleSource);
      added->scenes.reset();
      added->failure = "the view made no component of the route";
    }
  });
  if (added->id < 0) {
    fprintf(stderr, "mapdemo: map %d: the route was not added (%s)\n", index, added->failure);
    return false;
  }
  *settled = [view, added]() {
    smartmap::DynamicScene* dynamic = DynamicSceneOf(view);
    auto* line = dynamic != nullptr ? dynamic_cast<veld::MapLineComponent*>(
                                          veld::SceneItemInner(dynamic->manager().GetComponent(added->id).get()))
                                    : nullptr;
    return line != nullptr && line->isReady() && line->hasTexture();
  };
  *remove = [view, added]() {
    DemoRunOnLogic(view, [view, added]() {
      smartmap::DynamicScene* dynamic = DynamicSceneOf(view);
      if (dynamic != nullptr) dynamic->manager().RemoveComponent(added->id);
      vitrel::SmartPtr<veld::ComponentStyleSources> sources = veld::ComponentStyleSourcesOf(view->GetMapEnv());
      if (sources != nullptr) sources->remove(kRouteStyleSource);
      added->scenes.reset();
    });
  };
  return true;
}

bool SetUpLines(veld::CMapView* view, int index, std::function<void()>* remove,
                std::vector<veld::MapOverlayItemWrap>* made, std::function<bool()>* routeSettled) {
  vitrel::SmartPtr<veld::CMapOverlaysOperatorImpl> overlays =
      view != nullptr ? veld::GetMapOverlaysOperator(view) : nullptr;
  if (!overlays) {
    fprintf(stderr, "mapdemo: map %d: no view with overlays for the scene-lines scene\n", index);
    return false;
  }
  veld::MapOverlayWrap overlay = overlays->createOverlay(veld::kMapOverlayTypePolylineStyle, true);
  auto* lines = overlay ? dynamic_cast<veld::MapPolylineStyleOverlay*>(overlay->getImpl()) : nullptr;
  if (lines == nullptr) {
    fprintf(stderr, "mapdemo: map %d: no polyline style overlay\n", index);
    return false;
  }
  overlay->setGuid(kOverlayGuid);
  overlay->setOverlayPriority(kOverlayLayer, 0);
  // The views' map style carries no line records of these keys: the host
  // gives the overlay the fixture city's line styles, looked up as the view
  // looks up its own.
  vitrel::SmartPtr<maco::StyleManager> styles = FixtureLineStyles();
  if (!styles) {
    fprintf(stderr, "mapdemo: map %d: the fixture's line styles did not read\n", index);
    return false;
  }
  lines->setLineStyleSource(FixtureLineStyleSource(styles));
  int32_t guid = 1;
  for (const LineOnRoad& road : kLinesOnRoads) {
    veld::StyleGeometry geometry;
    if (!RoadPoints(road.stretch, index, &geometry)) return false;
    if (road.points > 0 && geometry.size() > road.points) geometry.resize(road.points);
    veld::MapOverlayItemWrap item = overlays->createOverlayItem(veld::kMapOverlayItemTypePolylineStyle, 0, true);
    auto* line = item ? dynamic_cast<veld::MapPolylineStyleOverlayItem*>(item->getImpl()) : nullptr;
    if (line == nullptr) {
      fprintf(stderr, "mapdemo: map %d: no polyline style item\n", index);
      return false;
    }
    veld::PolylineStyleItemOptions options;
    options.guid.set(guid++);
    options.geometry.set(geometry);
    options.styleKey.set(veld::StyleKeyParts{bmd::kFixtureLineStyleId, road.subId});
    line->setOptions(options);
    overlay->addItem(item);
    if (made != nullptr) made->push_back(item);
  }
  overlays->addOverlay(overlay);
  std::function<bool()> settled;
  std::function<void()> removeRoute;
  if (!AddRoute(view, index, styles, &settled, &removeRoute)) {
    overlays->removeOverlay(overlay);
    return false;
  }
  if (routeSettled != nullptr) *routeSettled = settled;
  *remove = [overlays, overlay, removeRoute]() {
    removeRoute();
    overlays->removeOverlay(overlay);
  };
  return true;
}

}  // namespace style_line_scene

bool DemoSetUpStyleLineSceneOnView(veld::CMapView* view, int index, double /*longitude*/, double /*latitude*/,
                                   std::function<void()>* remove) {
  return SetUpLines(view, index, remove, nullptr, nullptr);
}

bool DemoSetUpStyleLineScene(DemoMap* map) {
  veld::MapViewEntry* entry = map->handle != nullptr ? map->handle->getMapView(map->engineId) : nullptr;
  std::function<void()> remove;
  auto items = std::make_shared<std::vector<veld::MapOverlayItemWrap>>();
  std::function<bool()> routeSettled;
  if (!SetUpLines(entry != nullptr ? entry->getView() : nullptr, map->index, &remove, items.get(), &routeSettled)) {
    return false;
  }
  std::function<void()> before = map->beforeDestroy;
  map->beforeDestroy = [remove, before]() {
    if (before) before();
    remove();
  };
  // The picture waits for every line's look, the textured road's texture
  // among it (the host thread asks between frames, on the logic thread).
  std::function<bool()> settledBefore = map->sceneSettled;
  map->sceneSettled = [settledBefore, items, routeSettled]() {
    if (settledBefore && !settledBefore()) return false;
    if (!routeSettled()) return false;
    for (const veld::MapOverlayItemWrap& item : *items) {
      auto* line = dynamic_cast<veld::MapPolylineStyleOverlayItem*>(item->getImpl());
      if (line == nullptr || !line->isLookSettled()) return false;
    }
    return true;
  };
  return true;
}

}  // namespace demo_host
