/*
 * Turns parsed route data into overlay items and afterwards keeps their look, split position and
 * road names up to date. An add call holds the overlay guard while its arguments are checked, a
 * parser reads the data, a replacing route clears the old items, and the companion object records
 * distances and has a cutter make the new items. The companion writes the last recorded distances
 * into the overlay's start distances, which are handed to the next parse so that an appended piece
 * can continue from there. The recorded distances also turn a car point index and a ratio into the
 * distance at which the items are split. Later setters take the same guard and walk the items
 * already built or pass the call to the companion.
 */
#include "overlay/route/overlay/map_route_overlay.h"

#include <math.h>

#include <algorithm>
#include <atomic>
#include <utility>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/route/cut/route_cut_constants.h"
#include "overlay/route/items/map_route_overlay_item.h"
#include "overlay/route/map_route_overlay_data.h"
#include "overlay/route/map_route_overlay_parser.h"
#include "overlay/route/overlay/route_overlay_constants.h"
#include "overlay/route/route_data_check.h"

namespace veld {

namespace {

// One switch for all overlays of the process. It is atomic because SetDebugLog and IsDebugLog
// reach it without taking any overlay's guard.
std::atomic<bool> g_routeDebugLog{false};

// Null for an empty wrap and for an item of another class, so loops over the mixed item list use
// the result as their filter.
MapRouteOverlayItem* OverlayRouteItemOf(const MapOverlayItemWrap& item) {
  return item ? dynamic_cast<MapRouteOverlayItem*>(item->getImpl()) : nullptr;
}

// Lets a call without passed colours be logged as zeros. An array that is given must hold at least
// three entries, since acceptCall reads places 0 to 2.
uint32_t PassedAt(const uint32_t* passed, int32_t i) { return passed != nullptr ? passed[i] : 0u; }

}  // namespace

// Holds the overlay's monitor until the enclosing scope ends, so it stands before the first use of
// shared state. Guards nest on one thread: addRouteItem can reach clearAll through buildParsed,
// and clearAll calls clearVbo, each taking its own guard, so the monitor must admit the thread
// that already holds it.
#define ROUTE_LOCKED() Guard routeGuard_(this, kRouteOverlayMonitorName, __LINE__, nullptr)

// ---------------------------------------------------------------------------
// Companion object

MapRouteOverlayInnerImpl::MapRouteOverlayInnerImpl(MapRouteOverlay* overlay, bool holdView, float& start3DDist,
                                                   float& start2DDist)
    : m_overlay(overlay), m_start3DDist(start3DDist), m_start2DDist(start2DDist), m_names(this) {
  (void)holdView;
  VELD_LOGI(kRouteOverlayLogTag, "[this=%p]高亮路名: this=%p, _glRouteNameGroup=%p, _routeNameGroup=%p",
            static_cast<void*>(this), static_cast<void*>(this), static_cast<void*>(m_names.registeredGroup()),
            static_cast<void*>(m_names.routeNameGroup()));
}

MapRouteOverlayInnerImpl::~MapRouteOverlayInnerImpl() {
  VELD_LOGI(kRouteOverlayLogTag, "[this=%p]高亮路名: this=%p, _glRouteNameGroup=%p, _routeNameGroup=%p",
            static_cast<void*>(this), static_cast<void*>(this), static_cast<void*>(m_names.registeredGroup()),
            static_cast<void*>(m_names.routeNameGroup()));
}

void MapRouteOverlayInnerImpl::setRouteNameVisible(bool visible) {
  m_names.setRouteNameVisible(visible, m_overlay->getMapView());
}

// A null array leaves the colours as they were. Items already built are not touched: buildRoute
// reads the colours when it cuts the next piece, and a first colour of 0 keeps it from trying the
// highlight cut.
void MapRouteOverlayInnerImpl::setHighlightParam(const int32_t colors[5]) {
  if (colors == nullptr) return;
  for (int32_t i = 0; i < route_cut::kHighlightColors; ++i) m_highlight.colors[i] = static_cast<uint32_t>(colors[i]);
}

// Extends the distance lists by one piece, or starts them over for any update type but append.
// With 2D distances 0, 10, 25 recorded, the overlay's 2D start distance is 25; an appended piece
// then begins at place 3, and a car point at its place 1 is recorded as 4.
void MapRouteOverlayInnerImpl::accumulate(const CMapRouteOverLayParser& parser) {
  if (parser.GetUpdateType() != route_cut::kUpdateAppend) {
    m_dist2D.clear();
    m_dist3D.clear();
    m_flagged2D.clear();
    m_flagged3D.clear();
  }
  // Flagged points are recorded by their place in the accumulated
  // distances: the points before the piece plus the place in it.
  const int32_t before2D = static_cast<int32_t>(m_dist2D.size());
  // Both counts are taken after the clearing and ahead of the inserts. Taken after the inserts
  // they would include the piece itself, and its flagged points would be recorded one piece length
  // too far.
  const int32_t before3D = static_cast<int32_t>(m_dist3D.size());
  const int32_t n2D = parser.GetPt2DNum();
  // A piece without points or distances adds nothing and leaves the start distance where the
  // previous piece ended.
  if (n2D >= 1 && parser.GetPt2DDists() != nullptr) {
    m_dist2D.insert(m_dist2D.end(), parser.GetPt2DDists(), parser.GetPt2DDists() + n2D);
    m_start2DDist = m_dist2D.back();
  }
  const int32_t n3D = parser.GetPt3DNum();
  if (n3D >= 1 && parser.GetPt3DDists() != nullptr) {
    m_dist3D.insert(m_dist3D.end(), parser.GetPt3DDists(), parser.GetPt3DDists() + n3D);
    m_start3DDist = m_dist3D.back();
  }
  const uint8_t* flags2D = parser.GetPt2DFlags();
  for (int32_t i = 0; flags2D != nullptr && i < parser.GetPt2DFlagNum(); ++i) {
    // A flag byte can carry other bits, so the car point bit is masked out. The list gets one
    // entry for each marked point, which makes the index given to setCar2DPosition a place among
    // the car points, not among all points.
    if ((flags2D[i] & route_cut::kPointFlagCarPoint) != 0) m_flagged2D.push_back(before2D + i);
  }
  const uint8_t* flags3D = parser.GetPt3DFlags();
  for (int32_t i = 0; flags3D != nullptr && i < parser.GetPt3DFlagNum(); ++i) {
    if ((flags3D[i] & route_cut::kPointFlagCarPoint) != 0) m_flagged3D.push_back(before3D + i);
  }
}

// Chooses one way of cutting by the colours the route brings, then builds the road names whichever
// way was taken. `params` must hold at least one look, because the names take their line width
// from the first; acceptCall has refused empty calls before this runs.
void MapRouteOverlayInnerImpl::buildRoute(const CMapRouteOverLayParser& parser, MapRouteScene scene,
                                          const RouteOverlayParam* params, int32_t paramNum, int32_t select,
                                          const uint32_t* nPassedColor) {
  accumulate(parser);
  MapRouteCutter cutter(*m_overlay, m_registry, *this, this, m_itemCreationFlag);
  std::vector<std::pair<int32_t, int32_t>> ranges;
  // 3D colours count only in the 3D colour scene. In another scene a route with both kinds is cut
  // by its 2D colours, and one with 3D colours alone goes through the status cut below.
  if (scene == route_cut::kScene3DColor && parser.Has3DColors()) {
    cutter.parse3DColorRoute(scene, params, paramNum, select, nPassedColor, &parser);
  } else if (parser.Has2DColors()) {
    cutter.parseColorRoute(scene, params, paramNum, select, nPassedColor, &parser);
  } else {
    bool built = false;
    // The highlight cut needs both the type switched on and a first colour other than 0. When it
    // answers false, `built` stays false and the plain cut below makes the items instead, so the
    // route is still drawn.
    if (m_highlightType == kRouteHighlightTypeOn && m_highlight.colors[0] != 0) {
      built = parseRouteSegment(cutter, m_highlight, scene, params, paramNum, select, nPassedColor, &parser);
    }
    if (!built) {
      std::vector<RouteOverlayItemInfo> routeInfos;
      std::vector<RouteOverlayItemInfo> arrowInfos;
      routeInfos.reserve(route_cut::kInfoReserve);
      arrowInfos.reserve(route_cut::kInfoReserve);
      // This pass works out the pieces of the route and its arrows; parseRoute is handed both
      // lists and makes the items, so the two calls cannot change places.
      cutter.calRouteItemPntNum(scene, params, paramNum, routeInfos, arrowInfos, &parser);
      cutter.parseRoute(scene, params, paramNum, select, nPassedColor, &parser, routeInfos, arrowInfos);
    }
  }
  m_names.parseRouteName(&parser, select, params[0].lineWidth, false, m_overlay->getMapView());
}

void MapRouteOverlayInnerImpl::setCar2DPosition(uint32_t index, float ratio) { setCarPosition(index, ratio, false); }
void MapRouteOverlayInnerImpl::setCar3DPosition(uint32_t index, float ratio) { setCarPosition(index, ratio, true); }

// Finds the distance between car point `index` and the one after it, and splits the route items
// there. With flagged points 0, 3, 7 and distances 120 at point 3 and 200 at point 7, index 1 and
// ratio 0.25 give 120 + 0.25 * 80 = 140. A call that names no such pair changes nothing and is
// logged as a warning.
void MapRouteOverlayInnerImpl::setCarPosition(uint32_t index, float ratio, bool is3D) {
  const std::vector<int32_t>& flagged = is3D ? m_flagged3D : m_flagged2D;
  const std::vector<float>& dist = is3D ? m_dist3D : m_dist2D;
  // Widened to 64 bits before the addition: index 4294967295 becomes 4294967296 and fails the
  // range test, where a 32-bit sum would wrap to 0 and pass it. That test comes first in
  // `inRange`, so no element is read for an index past the list.
  const uint64_t next = static_cast<uint64_t>(index) + 1;
  const void* distArray = dist.empty() ? nullptr : static_cast<const void*>(dist.data());
  // The flagged indexes must name accumulated distances: an appended piece
  // without distances records flags past them.
  const bool inRange = next < flagged.size() && flagged[index] >= 0 &&
                       static_cast<size_t>(flagged[index]) < dist.size() && flagged[next] >= 0 &&
                       static_cast<size_t>(flagged[next]) < dist.size();
  // NaN compares false with everything, so `ratio < 0.0f` alone would let it through; comparing
  // the ratio with itself catches it before it becomes a split position.
  if (ratio < 0.0f || !(ratio == ratio) || next >= flagged.size() || dist.empty() || !inRange) {
    VELD_LOGW(kRouteOverlayLogTag, "[this=%p]warning: this=%p (%d, %f), (%d, %p)", static_cast<void*>(this),
              static_cast<void*>(this), static_cast<int32_t>(index), ratio, static_cast<int32_t>(flagged.size()),
              distArray);
    return;
  }
  VELD_LOGI(
      kRouteOverlayLogTag,
      is3D ? "[this=%p]info: (%d, %f, %p), _n3DPointCount = %d" : "[this=%p]info: (%d, %f, %p), _n2DPointCount = %d",
      static_cast<void*>(this), static_cast<int32_t>(index), ratio, static_cast<void*>(this),
      static_cast<int32_t>(dist.size()));
  const int32_t from = flagged[index];
  const int32_t to = flagged[next];
  // The point is looked up for the log only. The split position below comes from the accumulated
  // distances, so a failed lookup does not affect it.
  if (MapRouteOverlay::IsDebugLog()) {
    float x = 0.0f;
    float y = 0.0f;
    // The group holds the last parsed piece's points: its indexes are
    // checked against them.
    if (RouteNameGroupPointAt(m_names.routeNameGroup(), is3D, from, to, ratio, x, y))
      MapLogPrint(kMapLogDetail, kRouteOverlayLogTag, __func__, __LINE__, "[this=%p]置灰 (%f,%f)",
                  static_cast<void*>(this), x, y);
  }
  const float a = dist[static_cast<size_t>(from)];
  const float b = dist[static_cast<size_t>(to)];
  const float position = fmaf(ratio, b - a, a);
  if (is3D) VELD_LOGI(kRouteOverlayLogTag, "[this=%p]info2: (%f, %p)", static_cast<void*>(this), position, this);
  if (m_overlay->getItemCount() < 1)
    VELD_LOGW(kRouteOverlayLogTag, "[this=%p]warning: _overlay->getCount() < 1", static_cast<void*>(this));
  VELD_LOGI(kRouteOverlayLogTag, "[this=%p]position: this=%p (%f, %f, %f)", static_cast<void*>(this),
            static_cast<void*>(this), position, a, b);
  // Items of other classes are skipped with a warning, and the rest all get the same distance,
  // measured along the accumulated route and not from the start of each item.
  for (int32_t i = 0; i < m_overlay->getItemCount(); ++i) {
    MapRouteOverlayItem* item = OverlayRouteItemOf(m_overlay->getItemAt(i));
    if (item == nullptr) {
      VELD_LOGW(kRouteOverlayLogTag, "[this=%p]warning: pItem  == NULL", static_cast<void*>(this));
      continue;
    }
    // A position this close to the start is only reported; the item is still split there.
    if (position < kRouteSmallCarPosition)
      VELD_LOGW(kRouteOverlayLogTag, "[this=%p]warning: position  < 0.0001f ", static_cast<void*>(this));
    if (is3D) {
      VELD_LOGI(kRouteOverlayLogTag, "[this=%p]before setSplit3DPosition: (%f)", static_cast<void*>(this), position);
      item->setSplit3DPosition(position);
    } else {
      item->setSplit2DPosition(position);
    }
  }
}

// Fills `out` with the status list computed for a run of `count` points under `look`. It is
// cleared first, so a count below 1 or a missing list leaves it empty. `param` only borrows the
// raw pointer of `colors`, so the result is copied out while `colors` still owns the list.
void MapRouteOverlayInnerImpl::runStatuses(const RouteOverlayParam& look, int32_t count, std::vector<int32_t>& out) {
  out.clear();
  if (count < 1) return;
  std::unique_ptr<GradientColor> colors = CreateGradientColor();
  PolylineOverlayParamNew param;
  param.gradientType = kPolylineGradientStatus;
  param.pGradientColor = colors.get();
  param.point2DCount = static_cast<uint32_t>(count);
  m_gradient.status().deepCopyLineParam2DColorList(param, &look);
  if (colors->colorList2D() == nullptr) return;
  out.assign(colors->colorList2D(), colors->colorList2D() + colors->colorList2DSize());
}

// Computes the points and statuses of a run joined to its neighbours' looks. All refusals come
// before the first write to `out`, so false leaves it untouched. A run needs at least two points
// with both coordinate arrays; `line` borrows those arrays, which must stay alive during the call.
bool MapRouteOverlayInnerImpl::joinGradient(const RouteRunPoints& run, const RouteOverlayParam& previous,
                                            const RouteOverlayParam* join, const RouteOverlayParam& look,
                                            RouteJoinGradient& out) {
  if (run.count < 2 || run.xs == nullptr || run.ys == nullptr) return false;
  RouteLineInfor line;
  line.xs = run.xs;
  line.ys = run.ys;
  line.count = run.count;
  line.distances = run.dists;
  line.flags = run.flags;
  std::unique_ptr<GradientColor> colors = CreateGradientColor();
  PolylineOverlayParamNew param;
  param.gradientType = kPolylineGradientStatus;
  param.pGradientColor = colors.get();
  m_gradient.fillLineParam(param, &look);
  m_gradient.ComputerColorArray(&line, param, &previous, join);
  // The result is read from the 3D count and the 3D colour list although the run has only x and y.
  // This count sets the length of everything copied below and can differ from `run.count`.
  const int32_t m = param.point3DCount;
  if (m < 1 || colors->colorList3D() == nullptr) return false;
  const size_t n = static_cast<size_t>(m);
  out.xs.assign(param.xs.begin(), param.xs.begin() + m);
  out.ys.assign(param.ys.begin(), param.ys.begin() + m);
  // The run carries no heights, so each point gets 0, keeping `zs` as long as `xs` and `ys`.
  out.zs.assign(n, 0);
  out.dists.assign(param.distances.begin(), param.distances.begin() + m);
  // Flags are taken only when there is one for each point. A shorter list is dropped whole, so a
  // reader finds either a full set or none.
  if (param.pointFlags.size() >= n) out.flags.assign(param.pointFlags.begin(), param.pointFlags.begin() + m);
  else out.flags.clear();
  out.statuses.assign(colors->colorList3D(), colors->colorList3D() + m);
  return true;
}

void MapRouteOverlayInnerImpl::smoothItem(MapRouteOverlayItem& item, IMapView* view) { item.smoothingColor(view); }

// ---------------------------------------------------------------------------
// Overlay

void MapRouteOverlay::SetDebugLog(bool on) { g_routeDebugLog.store(on); }
bool MapRouteOverlay::IsDebugLog() { return g_routeDebugLog.load(); }

MapRouteOverlay::MapRouteOverlay(bool threadSafe) : MapPolylineOverlay(kMapOverlayTypeRoute, threadSafe) {
  // Made in the constructor's body, when the base and the start distances it refers to already
  // exist. The companion keeps a plain pointer back to this overlay, so it must not outlive it;
  // the destructor resets it explicitly.
  m_inner = vitrel::MakeSmart<MapRouteOverlayInnerImpl>(this, threadSafe, m_start3DDist, m_start2DDist);
}

MapRouteOverlay::~MapRouteOverlay() {
  VELD_LOGI(kRouteOverlayLogTag, "[this=%p]overlay.routeoverlay:MapRouteOverlay::~MapRouteOverlay, this=%p",
            static_cast<void*>(this), static_cast<void*>(this));
  {
    // The inner block ends the guard's life while the overlay is still whole, before its members
    // and base are destroyed. The names belong to the companion, so they are taken off the view
    // before it is reset.
    ROUTE_LOCKED();
    if (IMapView* view = getMapView()) m_inner->names().removeRouteName(view);
    m_inner.Reset();
  }
}

// Logs the call before judging it, so a refused call still leaves its arguments in the log. On
// true, `params` holds between 1 and kRouteMaxParamNum looks and `data` is not null, which the
// parsing and cutting rely on. Missing passed colours are no reason to refuse.
bool MapRouteOverlay::acceptCall(MapRouteScene routeScene, const RouteOverlayParam* params, int32_t paramNum,
                                 int32_t select, const void* data, uint32_t size, const uint32_t* nPassedColor,
                                 uint8_t bufType) {
  if (IMapView* view = getMapView())
    VELD_LOGI(kRouteOverlayLogTag, "[this=%p]overlay.routeoverlay:engid = %d", static_cast<void*>(this),
              view->getEngineId());
  VELD_LOGI(kRouteOverlayLogTag,
            "[this=%p]overlay.routeoverlay:MapRouteOverlay::addRouteItem, this=%p, routeScene = %d, params = %p, "
            "paramNum = %d, select = %d, pBufData = %p, bufDataSize = %d, nPassedColor[0] = %x, nPassedColor[1] = "
            "%x, nPassedColor = %x, bufType = %d",
            static_cast<void*>(this), static_cast<void*>(this), routeScene, static_cast<const void*>(params), paramNum,
            select, data, static_cast<int32_t>(size), PassedAt(nPassedColor, 0), PassedAt(nPassedColor, 1),
            PassedAt(nPassedColor, 2), bufType);
  if (params != nullptr) {
    // At most the looks the call may carry are logged.
    const int32_t logged = std::min(paramNum, kRouteMaxParamNum);
    // A negative `paramNum` makes `logged` negative, so no look is read before the refusal below.
    // One above the limit has only the permitted number of looks read.
    for (int32_t i = 0; i < logged; ++i) {
      const RouteOverlayParam& p = params[i];
      VELD_LOGI(kRouteOverlayLogTag,
                "[this=%p]overlay.routeoverlay:MapRouteOverlay::addRouteItem, borderColor = %x, borderLineWidth = "
                "%d, borderMarker = %d, canBeCovered = %d, fillColor = %x, fillMarker = %d, lineExtract = %d, "
                "lineWidth = %d, needColorGradient = %d, routeTexture = %d, selectBorderColor = %x, "
                "selectFillColor = %x, showArrow = %d, simple3DFillMarker = %d, unSelectBorderColor = %x, "
                "unSelectFillColor = %x, useCap = %d, isOcclusionTransparent = %d",
                static_cast<void*>(this), p.borderColor, p.borderLineWidth, p.borderMarker, p.canBeCovered, p.fillColor,
                p.fillMarker, p.lineExtract, p.lineWidth, p.needColorGradient, p.routeTexture, p.selectBorderColor,
                p.selectFillColor, p.showArrow, p.simple3DFillMarker, p.unSelectBorderColor, p.unSelectFillColor,
                p.useCap, p.isOcclusionTransparent);
      VELD_LOGI(kRouteOverlayLogTag,
                "[this=%p]overlay.routeoverlay:MapRouteOverlay::addRouteItem,lineCapTextureInfo.x1 = %f, "
                "lineCapTextureInfo.x2 = %f, lineCapTextureInfo.y1 = %f, lineCapTextureInfo.y2 = %f, "
                "lineSimple3DTextureInfo.x1 = %f, lineSimple3DTextureInfo.x2 = %f, lineSimple3DTextureInfo.y1 = %f, "
                "lineSimple3DTextureInfo.y2 = %f, lineSimple3DTextureInfo.textureLen = %f, lineTextureInfo.x1 = %f, "
                "lineTextureInfo.x2 = %f, lineTextureInfo.y1 = %f, lineTextureInfo.y2 = %f, "
                "lineTextureInfo.textureLen = %f",
                static_cast<void*>(this), p.lineCapTextureInfo.x1, p.lineCapTextureInfo.x2, p.lineCapTextureInfo.y1,
                p.lineCapTextureInfo.y2, p.lineSimple3DTextureInfo.x1, p.lineSimple3DTextureInfo.x2,
                p.lineSimple3DTextureInfo.y1, p.lineSimple3DTextureInfo.y2, p.lineSimple3DTextureInfo.textureLen,
                p.lineTextureInfo.x1, p.lineTextureInfo.x2, p.lineTextureInfo.y1, p.lineTextureInfo.y2,
                p.lineTextureInfo.textureLen);
    }
  }
  // The first reason found is the one logged: a call with neither looks nor data is refused for
  // its looks. A null `params` with a count of 3 reads "no looks (3 given)".
  route_data::RouteFault fault;
  if (params == nullptr || paramNum <= 0) {
    fault.Set("no looks (%d given)", paramNum);
  } else if (paramNum > kRouteMaxParamNum) {
    fault.Set("%d looks, at most %d", paramNum, kRouteMaxParamNum);
  } else if (data == nullptr) {
    fault.Set("no route data");
  }
  if (fault.Found()) {
    route_data::LogRefusal(this, fault);
    return false;
  }
  VELD_LOGI(kRouteOverlayLogTag,
            "[this=%p]highlight：addRouteItem, routeScene=%d, paramNum=%d, select=%d, bufDataSize=%d "
            "start2DDist=%.2f start3DDist=%.2f",
            static_cast<void*>(this), routeScene, paramNum, select, static_cast<int32_t>(size), m_start2DDist,
            m_start3DDist);
  return true;
}

// The guard is held from the check to the last item, so the start distances given to the parser
// cannot be moved by another guarded call before the piece is built. A refused buffer changes
// nothing on the map: clearing happens in buildParsed, which runs only after a successful parse.
bool MapRouteOverlay::addRouteItem(MapRouteScene routeScene, const RouteOverlayParam* params, int32_t paramNum,
                                   int32_t select, const uint8_t* pBufData, uint32_t bufDataSize,
                                   const uint32_t* nPassedColor, uint8_t bufType, const RouteGradientParam*) {
  ROUTE_LOCKED();
  if (!acceptCall(routeScene, params, paramNum, select, pBufData, bufDataSize, nPassedColor, bufType)) return false;
  std::unique_ptr<CMapRouteOverLayParser> parser;
  if (!createRouteParser(parser, pBufData, bufDataSize, bufType, m_start2DDist, m_start3DDist) || !parser) {
    VELD_REPORT(kRouteOverlayLogTag, "[this=%p]routeParser.ParseRoute error ! bufType : %d", static_cast<void*>(this),
                bufType);
    return false;
  }
  buildParsed(*parser, routeScene, params, paramNum, select, nPassedColor);
  return true;
}

bool MapRouteOverlay::addRouteItem(MapRouteScene routeScene, const RouteOverlayParam* params, int32_t paramNum,
                                   int32_t select, const MapRouteOverlayData& data, const uint32_t* nPassedColor,
                                   const RouteGradientParam*) {
  ROUTE_LOCKED();
  // The size logged for a record is that of the struct itself, not of the points it leads to. The
  // address of a reference cannot be null, so here only the looks can be refused.
  if (!acceptCall(routeScene, params, paramNum, select, &data, sizeof data, nPassedColor, kRouteBufferRecord)) {
    return false;
  }
  std::unique_ptr<CMapRouteOverLayParser> parser;
  if (!createRouteParser(parser, data, m_start2DDist, m_start3DDist) || !parser) {
    VELD_REPORT(kRouteOverlayLogTag, "[this=%p]routeParser.ParseRoute error ! bufType : %d", static_cast<void*>(this),
                kRouteBufferRecord);
    return false;
  }
  buildParsed(*parser, routeScene, params, paramNum, select, nPassedColor);
  return true;
}

// Clears before building, since the other order would wipe the new items as well. An update type
// that is neither replace nor append keeps the existing items, while accumulate still starts the
// distances over.
void MapRouteOverlay::buildParsed(const CMapRouteOverLayParser& parser, MapRouteScene routeScene,
                                  const RouteOverlayParam* params, int32_t paramNum, int32_t select,
                                  const uint32_t* nPassedColor) {
  if (parser.GetUpdateType() == kRouteUpdateReplace) clearAll();
  m_inner->buildRoute(parser, routeScene, params, paramNum, select, nPassedColor);
}

void MapRouteOverlay::setCar2DPosition(uint32_t index, float ratio) {
  ROUTE_LOCKED();
  m_inner->setCar2DPosition(index, ratio);
}

void MapRouteOverlay::setCar3DPosition(uint32_t index, float ratio) {
  ROUTE_LOCKED();
  m_inner->setCar3DPosition(index, ratio);
}

void MapRouteOverlay::addRouteName() {
  ROUTE_LOCKED();
  m_inner->names().addRouteName(getMapView());
}

void MapRouteOverlay::removeRouteName(IMapView* view) {
  ROUTE_LOCKED();
  m_inner->names().removeRouteName(view);
}

// The pointers are borrowed from the item list and hold only while the items stay in it. No guard
// is taken here, so the caller keeps its own for as long as it uses the result.
std::vector<MapRouteOverlayItem*> MapRouteOverlay::routeItems() const {
  std::vector<MapRouteOverlayItem*> out;
  for (const MapOverlayItemWrap& item : items()) {
    if (MapRouteOverlayItem* route = OverlayRouteItemOf(item)) out.push_back(route);
  }
  return out;
}

void MapRouteOverlay::setLineWidthScale(float scale) {
  ROUTE_LOCKED();
  for (MapRouteOverlayItem* item : routeItems()) item->setWidthScale(scale);
}

void MapRouteOverlay::setLine2DWidth(int32_t line, int32_t border) {
  ROUTE_LOCKED();
  // One width below 1 rejects the pair: 8 and 0 leave both widths as they were. applyLineSizes has
  // no such test and can set a width of 0.
  if (line < 1 || border < 1) return;
  for (MapRouteOverlayItem* item : routeItems()) item->setWidths(line, border);
}

namespace {
// Widths a size grows to at most (pixels).
constexpr double kLineSizeMaxWidth = 100000.0;

// Rounds a size to whole pixels, halves upwards: 2.5 gives 3 and 0.4 gives 0. The negated test
// sends NaN to 0 along with zero and negative sizes. The cap is checked before rounding, so an
// infinite or huge size becomes 100000 and is never converted out of the integer's range.
int32_t LineSizeWidth(double size) {
  if (!(size > 0.0)) return 0;
  return size >= kLineSizeMaxWidth ? static_cast<int32_t>(kLineSizeMaxWidth) : static_cast<int32_t>(lround(size));
}
}  // namespace

void MapRouteOverlay::applyLineSizes(double first, double second) {
  ROUTE_LOCKED();
  const int32_t line = LineSizeWidth(first);
  const int32_t border = LineSizeWidth(second);
  for (MapRouteOverlayItem* item : routeItems()) item->setWidths(line, border);
}

// Arrows are recognised by their custom value and reached through the polyline item class, so one
// that is not a route item is found too; routeItems would leave it out.
void MapRouteOverlay::setShowArrow(bool show) {
  ROUTE_LOCKED();
  for (const MapOverlayItemWrap& wrap : items()) {
    auto* line = dynamic_cast<MapPolylineOverlayItem*>(wrap->getImpl());
    if (line != nullptr && line->getCustomInt() == route_cut::kArrowKey) line->Options().setFlagD(show);
  }
}

void MapRouteOverlay::setArrow3DTexture(int32_t /*texture*/) {}

// The cutter lives for this call only, but it works on the companion's registry, the same one
// buildRoute hands to its own cutter. That is how it can reach what earlier builds registered.
void MapRouteOverlay::setRouteItemParam(const RouteOverlayParam& look) {
  ROUTE_LOCKED();
  MapRouteCutter cutter(*this, m_inner->registry(), *m_inner, m_inner.Get());
  cutter.applyRouteItemParam(look);
}

void MapRouteOverlay::setHighlightType(int32_t type) {
  ROUTE_LOCKED();
  m_inner->setHighlightType(type);
}

void MapRouteOverlay::setHighlightParam(const int32_t colors[5]) {
  ROUTE_LOCKED();
  m_inner->setHighlightParam(colors);
}

// Changes the avoidance order of the items and the state of the names, without cutting the route
// again. The `select` given to addRouteItem is a separate value, used while items are built.
void MapRouteOverlay::setSelectStatus(bool selected) {
  ROUTE_LOCKED();
  for (MapRouteOverlayItem* item : routeItems()) item->Avoidance().setAvoidanceOnTop(selected);
  m_inner->names().setSelectStatus(selected);
}

void MapRouteOverlay::setShowNaviRouteNameCountMap(const std::unordered_map<int32_t, int32_t>& counts) {
  ROUTE_LOCKED();
  m_inner->names().setShowNaviRouteNameCountMap(counts, getMapView());
}

void MapRouteOverlay::setArrowFlow(bool flow) {
  ROUTE_LOCKED();
  for (MapRouteOverlayItem* item : routeItems()) {
    // The type is a set of bits, so the arrow bit is tested alone; comparing the whole value would
    // miss arrows that carry further bits.
    if ((item->getItemType() & kItemTypeBitRouteArrow) != 0) item->setArrowFlow(flow);
  }
}

// Frees the mesh buffers but keeps the items. It finds them through the item list, so it has to
// run before that list is emptied, as clearAll does.
void MapRouteOverlay::clearVbo(IMapView* /*view*/) {
  ROUTE_LOCKED();
  VELD_LOGI(kRouteOverlayLogTag, "[this=%p]routeoverlay nCount = %d", static_cast<void*>(this), getItemCount());
  for (MapRouteOverlayItem* item : routeItems()) item->releaseMeshBuffers();
}

void MapRouteOverlay::Layout(vitrel::LayoutParameter* layout) {
  ROUTE_LOCKED();
  // The qualified name calls the base item's Layout even where the item's class overrides it. The
  // items are done before the overlay's own layout runs.
  for (const MapOverlayItemWrap& item : items()) item->getImpl()->MapBaseOverlayItem::Layout(layout);
  MapPolylineOverlay::Layout(layout);
}

void MapRouteOverlay::setVisible(bool visible) {
  ROUTE_LOCKED();
  // The names are kept by the companion, so they are told of the change separately from the base
  // overlay.
  m_inner->setRouteNameVisible(visible);
  MapPolylineOverlay::setVisible(visible);
}

// An item that joins after setRenderMode takes over the mode stored in the overlay, so it matches
// the older ones. One the base refuses is left as it was.
bool MapRouteOverlay::addItemInner(const MapOverlayItemWrap& item) {
  ROUTE_LOCKED();
  if (!MapPolylineOverlay::addItemInner(item)) return false;
  if (MapRouteOverlayItem* route = OverlayRouteItemOf(item)) route->setRenderMode(getRenderMode());
  return true;
}

void MapRouteOverlay::addItem(const std::vector<MapOverlayItemWrap>& list) {
  ROUTE_LOCKED();
  MapPolylineOverlay::addItem(list);
  for (const MapOverlayItemWrap& item : list) {
    if (MapRouteOverlayItem* route = OverlayRouteItemOf(item)) route->setRenderMode(getRenderMode());
  }
}

// The view's share goes first: removing the names needs the view, and clearVbo needs the items
// still listed. Without a view both are skipped, and the registry and list are emptied all the
// same. The accumulated distances stay until accumulate meets a piece that is not an append.
void MapRouteOverlay::clearAll() {
  ROUTE_LOCKED();
  if (IMapView* view = getMapView()) {
    m_inner->names().removeRouteName(view);
    clearVbo(view);
  }
  // The registry holds its items: it lets go of them with the list, view
  // or none.
  m_inner->registry().clear();
  MapPolylineOverlay::clearAll();
}

void MapRouteOverlay::setMapView(IMapView* view) {
  ROUTE_LOCKED();
  IMapView* held = getMapView();
  // Applies when the overlay is being detached. Names and buffers are released while the old view
  // is still known, because after the base call getMapView no longer returns it.
  if (view == nullptr && held != nullptr) {
    m_inner->names().removeRouteName(held);
    clearVbo(held);
  }
  MapPolylineOverlay::setMapView(view);
}

void MapRouteOverlay::setRenderMode(int32_t mode) {
  ROUTE_LOCKED();
  // Stored as well as applied: the loop covers the items present now, and addItemInner and addItem
  // read the stored mode for those that come later.
  storeRenderMode(mode);
  for (MapRouteOverlayItem* item : routeItems()) item->setRenderMode(mode);
}

// Takes the distance itself, where setCar3DPosition works it out from a car point and a ratio. The
// accumulated distances are not consulted, so the value reaches the items unchecked, and it works
// even when no car points were recorded.
void MapRouteOverlay::set3DSplitPosition(float position) {
  ROUTE_LOCKED();
  for (MapRouteOverlayItem* item : routeItems()) item->setSplit3DPosition(position);
}

void MapRouteOverlay::set2DSplitPosition(float position) {
  ROUTE_LOCKED();
  for (MapRouteOverlayItem* item : routeItems()) item->setSplit2DPosition(position);
}

}  // namespace veld
