// Cutting a parsed route into route line items and arrow items. A traffic
// route is a list of 2D points with status records; each record starts a
// run of points with one status. The scene filters each status and picks
// the look key of the run; runs whose looks are the same go into one route
// line item, a change of look starts a new one, a colour gradient can
// bridge two neighbouring looks, and runs whose look asks for arrows also
// go into an arrow item drawn along the same points with the arrow look
// (key 7). Colour routes (one colour index per point) are drawn by a
// single item.
//
// The cutter works on the route overlay's state that it is given: the
// overlay that receives the items, the registry of the items that an
// appended piece extends (key 0 route line, key 1 arrow), and the colour
// work (statuses, join gradients, smoothing) that the overlay's gradient
// colour operator does.
//
// Threads: the view's logic thread (the overlay's operations).
#pragma once

#include <stdint.h>

#include <map>
#include <vector>

#include "overlay/core/map_overlay_types.h"
#include "overlay/route/cut/map_route_color_palette.h"
#include "overlay/route/cut/map_route_overlay_param.h"

namespace veld {

class CMapRouteOverLayParser;
class IMapView;
class MapBaseOverlay;
class MapRouteOverlayItem;

// What one item will hold, computed before the items are built.
struct RouteOverlayItemInfo {
  // Points the item will hold, join points included.
  int32_t pointCount = 0;
  // Join points among them, 2 per joined status boundary.
  int32_t joinCount = 0;
  // First status record whose run the item covers, and one past the last.
  int32_t beginLine = 0;
  int32_t endLine = 0;
};

// The items an appended piece extends, by key (0 route line, 1 arrow). The
// registry holds the items themselves, so that the overlay re-sorting its
// list does not make a key name another item.
using RouteItemRegistry = std::map<int32_t, MapOverlayItemWrap>;

// A run of route points as the parser holds them (not owned).
struct RouteRunPoints {
  const int32_t* xs = nullptr;
  const int32_t* ys = nullptr;
  const float* dists = nullptr;
  const uint8_t* flags = nullptr;
  int32_t count = 0;
};

// The join gradient of a run: the run's points as a 3D line (z 0 on a flat
// route) with one status value per point, plain keys and packed
// transition values.
struct RouteJoinGradient {
  std::vector<int32_t> xs;
  std::vector<int32_t> ys;
  std::vector<int32_t> zs;
  std::vector<float> dists;
  std::vector<uint8_t> flags;
  std::vector<int32_t> statuses;
  int32_t count() const { return static_cast<int32_t>(xs.size()); }
};

// The colour work the cutter asks of the route overlay (its gradient
// colour operator and status smoothing, MapRouteOverlayInnerImpl).
class RouteCutColoring {
 public:
  virtual ~RouteCutColoring() = default;
  // The statuses of a run of `count` 2D points drawn with `look` (`out`
  // cleared first, one value per point).
  virtual void runStatuses(const RouteOverlayParam& look, int32_t count, std::vector<int32_t>& out) = 0;
  // The gradient of a run that starts from `previous`, passes `join` when
  // given and ends in `look`; false when none was made.
  virtual bool joinGradient(const RouteRunPoints& run, const RouteOverlayParam& previous, const RouteOverlayParam* join,
                            const RouteOverlayParam& look, RouteJoinGradient& out) = 0;
  // Smooths the status colours of a finished route line item for the view.
  virtual void smoothItem(MapRouteOverlayItem& item, IMapView* view) = 0;
};

// --- the rules of the cutting
// The status of a record's flags `s` in `scene` (the status filter).
int32_t RouteSceneStatus(int32_t scene, int32_t s);
// The look key of a filtered status in `scene` (40 or more: no look).
int32_t RouteStatusKey(int32_t scene, int32_t status);
// The join look key of two neighbouring keys: 4 between 2 or 3 and 5 or
// 6, else 40 (none).
int32_t RouteJoinKey(int32_t a, int32_t b);
// Both fillMarker -1 with equal fillTextureName, or equal fillMarker other
// than -1. Null looks are never the same.
bool RouteSameLook(const RouteOverlayParam* a, const RouteOverlayParam* b);
// Point and join count of the first info with begin <= line < end; the
// values stay as they were when none matches.
void RouteInfoLookup(const std::vector<RouteOverlayItemInfo>& infos, int32_t line, int32_t& pointCount,
                     int32_t& joinCount);

// The run of `count` points from 2D point `start` of the parser's arrays,
// held to the points it has (empty when start lies outside).
RouteRunPoints RouteRunOf(const CMapRouteOverLayParser& parser, int32_t start, int32_t count);

// What building a run into an item takes.
struct RouteRunBuild {
  // The item built so far (extended), or null (the registry's or a new one).
  MapOverlayItemWrap current;
  RouteRunPoints run;
  const RouteOverlayParam* look = nullptr;
  const RouteOverlayParam* previousLook = nullptr;
  const RouteOverlayParam* joinLook = nullptr;
  bool join = false;
  bool occlusionTransparent = false;
  int32_t itemPointCount = 0;
  int32_t itemJoinCount = 0;
  bool selected = false;
  bool isNew = true;
  bool arrow = false;
  int32_t key = 0;
};

class MapRouteCutter {
 public:
  // `logOwner` is the object the log lines name ("[this=%p]").
  MapRouteCutter(MapBaseOverlay& overlay, RouteItemRegistry& registry, RouteCutColoring& coloring, const void* logOwner,
                 bool itemCreationFlag = false);

  // Fills the item and arrow infos of a traffic route.
  void calRouteItemPntNum(MapRouteScene scene, const RouteOverlayParam* params, int32_t paramNum,
                          std::vector<RouteOverlayItemInfo>& routeInfos, std::vector<RouteOverlayItemInfo>& arrowInfos,
                          const CMapRouteOverLayParser* parser);
  // Builds the traffic route's items with the infos of calRouteItemPntNum.
  // `nPassedColor` holds three colours (null: all 0).
  void parseRoute(MapRouteScene scene, const RouteOverlayParam* params, int32_t paramNum, int32_t select,
                  const uint32_t* nPassedColor, const CMapRouteOverLayParser* parser,
                  const std::vector<RouteOverlayItemInfo>& routeInfos,
                  const std::vector<RouteOverlayItemInfo>& arrowInfos);
  // The 2D colour route (one colour index per point) as one item.
  void parseColorRoute(MapRouteScene scene, const RouteOverlayParam* params, int32_t paramNum, int32_t select,
                       const uint32_t* nPassedColor, const CMapRouteOverLayParser* parser);
  // The 3D colour route of scene 6 as one item.
  void parse3DColorRoute(MapRouteScene scene, const RouteOverlayParam* params, int32_t paramNum, int32_t select,
                         const uint32_t* nPassedColor, const CMapRouteOverLayParser* parser);

  // Gives every item of the overlay tagged with the look's routeTexture the
  // look's colours, textures, texture layouts and cover flag again (the
  // overlay's setRouteItemParam); the number of items changed.
  int32_t applyRouteItemParam(const RouteOverlayParam& look);

  // --- the steps the highlight scene shares
  // The registry's item of `key` while the overlay still holds it and
  // `isNew` is false; else a new route line item (isNew set).
  MapOverlayItemWrap getItem(int32_t key, bool creation, bool& isNew);
  // Adds `item` to the overlay and files it under `key` (an existing entry
  // stays); nothing when it is the registry's item and `isNew` is false.
  // `item` is cleared.
  void addItem(int32_t key, MapOverlayItemWrap& item, bool& isNew);
  // Builds a run into the current item (or one of the key); the item, or
  // null when nothing was built.
  MapOverlayItemWrap buildRun(RouteRunBuild& build);
  // Passed colours and the palette's colour tables of a finished item.
  void finishItem(MapRouteOverlayItem& item, uint32_t firstPassed, uint32_t secondPassed,
                  const MapRouteColorPalette& palette);

  MapBaseOverlay& overlay() const { return m_overlay; }
  const void* logOwner() const { return m_logOwner; }
  RouteCutColoring& coloring() const { return m_coloring; }

 private:
  void applyLook(MapRouteOverlayItem& item, const RouteRunBuild& build, const RouteJoinGradient* gradient,
                 const std::vector<int32_t>& statuses);
  void appendRun(MapRouteOverlayItem& item, const RouteRunBuild& build, const RouteJoinGradient* gradient,
                 const std::vector<int32_t>& statuses);

  MapBaseOverlay& m_overlay;
  RouteItemRegistry& m_registry;
  RouteCutColoring& m_coloring;
  const void* m_logOwner;
  bool m_itemCreationFlag;
};

}  // namespace veld
