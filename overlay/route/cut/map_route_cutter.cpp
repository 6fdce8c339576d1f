/*
 * Cuts a parsed route into runs of equal status and turns them into line items and arrow items of
 * one overlay. The scene filters each record's status and maps it to a key, and the key picks a
 * look from a palette built for the call. calRouteItemPntNum walks the records and counts the
 * points per item; parseRoute repeats the walk and hands those totals to the items it builds.
 * Items are found through m_registry, so an appended piece can extend an item of an earlier call.
 * The two colour routes do no cutting and build one item.
 */
#include "overlay/route/cut/map_route_cutter.h"

#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/route/items/map_route_overlay_item.h"
#include "overlay/route/map_route_overlay_parser.h"
#include "overlay/route/route_data_constants.h"
#include "overlay/route/route_parser_support.h"

namespace veld {

using namespace route_cut;

namespace {

// Null for an empty wrap as well as for an item of another kind, so callers need one null test for
// both.
MapRouteOverlayItem* RouteItemOf(const MapOverlayItemWrap& wrap) {
  return wrap ? dynamic_cast<MapRouteOverlayItem*>(wrap->getImpl()) : nullptr;
}

// The int32 values of status record i.
const int32_t* RecordAt(const CMapRouteOverLayParser& parser, int32_t i) {
  // A record is wider when the parser has 3D indexes, so the step must follow Has3DIndex or the
  // reads drift into neighbouring records. Value 0 is the status and value 1 the index of the
  // run's first 2D point. The caller checks that the records exist and that i is in range.
  const int32_t width = parser.Has3DIndex() ? kRecordInts3D : kRecordInts;
  return parser.GetLineStates() + static_cast<ptrdiff_t>(i) * width;
}

// The key of a filtered status when it has a look in `palette`; -1 when
// the key is 40 or more or has no look.
const RouteOverlayParam* LookOfKey(const MapRouteColorPalette& palette, int32_t key) {
  // Keys from kNoLookKey up are refused here even if the palette has entries for them, so a status
  // cannot reach the extra looks of a larger palette. Negative keys are refused by look() itself.
  return key < kNoLookKey ? palette.look(key) : nullptr;
}

// Widens integer coordinates to doubles. Without zs each z is 0, and a count of zero or less gives
// an empty vector. The 3D paths use it too, passing their zs.
std::vector<Coord3D<double>> Points2D(const int32_t* xs, const int32_t* ys, const int32_t* zs, int32_t count) {
  std::vector<Coord3D<double>> points(count > 0 ? static_cast<size_t>(count) : 0u);
  for (int32_t i = 0; i < count; ++i) {
    points[static_cast<size_t>(i)] = {static_cast<double>(xs[i]), static_cast<double>(ys[i]),
                                      zs != nullptr ? static_cast<double>(zs[i]) : 0.0};
  }
  return points;
}

PolylineTextureLayout LayoutOf(const RouteLineTextureInfo& info) {
  PolylineTextureLayout layout;
  layout.uA = info.x1;
  layout.vA = info.y1;
  layout.uB = info.x2;
  layout.vB = info.y2;
  layout.repeatLength = info.textureLen;
  layout.flag = info.flag ? 1 : 0;
  return layout;
}

void CapLayoutOf(const RouteCapTextureInfo& info, float out[4]) {
  out[0] = info.x1;
  out[1] = info.y1;
  out[2] = info.x2;
  out[3] = info.y2;
}

// The look's colour key on the item: its colour index, and the avoidance
// on top for any key but 0.
void SetItemColorKey(MapRouteOverlayItem& item, const RouteOverlayParam& look) {
  item.colors().setColorIndex(look.routeTexture);
  item.Avoidance().setAvoidanceOnTop(look.routeTexture != 0);
}

void SetLookTextures(MapRouteOverlayItem& item, const RouteOverlayParam& look) {
  PolylineTexturePair pair;
  pair.lineTextureId = look.fillMarker;
  pair.borderTextureId = look.borderMarker;
  pair.lineTextureName = look.fillTextureName;
  pair.borderTextureName = look.borderTextureName;
  item.Textures().setLineTextures(pair);
  // The simple 3D pair differs from the flat one in the line texture id alone; the border id and
  // both names are shared.
  PolylineTexturePair simple3D = pair;
  simple3D.lineTextureId = look.simple3DFillMarker;
  item.set3DTextures(simple3D);
}

// A missing array reads as colour 0. An array that is given must have three entries for
// parseRoute, which reads 0 to 2, and two for the colour routes.
uint32_t PassedColor(const uint32_t* passed, int32_t i) { return passed != nullptr ? passed[i] : 0u; }

// The look of a colour route's line item: colour flag, caps, widths, line
// and border textures with their layouts.
void ApplyColorRouteLook(MapRouteOverlayItem* item, const RouteOverlayParam& look) {
  item->Options().setFillColorFlag(look.useColor != 0);
  item->Textures().setBorderTextureEnabled(look.useCap != 0);
  item->setWidths(look.lineWidth, look.borderLineWidth);
  PolylineTexturePair pair;
  pair.lineTextureId = look.fillMarker;
  pair.borderTextureId = look.borderMarker;
  pair.lineTextureName = look.fillTextureName;
  pair.borderTextureName = look.borderTextureName;
  item->Textures().setLineTextures(pair);
  // The colour routes take this switch from their own look, whereas parseRoute takes it from the
  // first look handed over and uses it for all its items.
  item->Options().setFlagB(look.isOcclusionTransparent != 0);
  item->setTextureLayout(LayoutOf(look.lineTextureInfo));
  float cap[4];
  CapLayoutOf(look.lineCapTextureInfo, cap);
  item->setBorderTextureLayout(cap);
  item->setFlagC(true);
}

}  // namespace

// Gives a view into the parser's arrays, not a copy, so a run is valid only while the parser's
// data is. A start outside the points, a count below 1 or missing coordinates give a default run
// with null coordinates or whatever RouteRunPoints starts with, which buildRun tests for.
RouteRunPoints RouteRunOf(const CMapRouteOverLayParser& parser, int32_t start, int32_t count) {
  RouteRunPoints run;
  const int32_t n = parser.GetPt2DNum();
  if (start < 0 || start >= n || count < 1 || parser.GetPt2DXs() == nullptr || parser.GetPt2DYs() == nullptr)
    return run;
  // Cuts a run that reaches past the end: with 40 points, start 25 and count 20 the count becomes
  // 15. Comparing with n - start avoids the sum start + count, which could overflow.
  if (count > n - start) count = n - start;
  run.xs = parser.GetPt2DXs() + start;
  run.ys = parser.GetPt2DYs() + start;
  run.dists = parser.GetPt2DDists() != nullptr ? parser.GetPt2DDists() + start : nullptr;
  // Flags are used only when there is one for each point; otherwise an index from start could read
  // past them.
  run.flags =
      parser.GetPt2DFlags() != nullptr && parser.GetPt2DFlagNum() == n ? parser.GetPt2DFlags() + start : nullptr;
  run.count = count;
  return run;
}

// --- rules

int32_t RouteSceneStatus(int32_t scene, int32_t s) {
  // Reduces a raw status to what the scene tells apart. Records whose filtered statuses are equal
  // later merge into one run, so a bit dropped here also removes a cut.
  switch (scene) {
    case kScenePlain:
      return s & kStatusLowMask;
    case kSceneSelected:
      return s & kStatusSceneOneBit;
    case kSceneStatus64:
      return (s & kStatus64) != 0 ? kStatus64 : (s & kStatusLowMask);
    case kSceneStatus128:
      // The order sets the priority: a status with both bits set answers kStatus256, and the low
      // bits count only when neither is set.
      if ((s & kStatus256) != 0) return kStatus256;
      if ((s & kStatus128) != 0) return kStatus128;
      return s & kStatusLowMask;
    case kSceneSingleLook:
      return 0;
    default:
      return s;
  }
}

int32_t RouteStatusKey(int32_t scene, int32_t status) {
  switch (scene) {
    case kScenePlain:
    case kSceneStatus64:
    case kSceneStatus128:
      // Tested ahead of the plain range, so this status gets its own key whatever that range
      // covers. In these three scenes a status that matches no test falls back to kFallbackKey.
      if (status == kStatus7) return kStatus7Key;
      if (status >= 0 && status <= kStatusPlainLast) return status;
      if (status == kStatus64) return kStatus64Key;
      if (status == kStatus128) return kStatus128Key;
      if (status == kStatus256) return kStatus256Key;
      return kFallbackKey;
    case kSceneSelected:
      return status == kStatusSceneOneBit ? kSceneOneSelectedKey : kSceneOneOtherKey;
    case kSceneSingleLook:
      return kSceneFourKey;
    case kSceneRaw:
      // The status serves as the key unchecked, so it can be negative or too large; LookOfKey
      // sorts those out.
      return status;
    default:
      return kFallbackKey;
  }
}

int32_t RouteJoinKey(int32_t a, int32_t b) {
  auto slow = [](int32_t k) { return k == kJoinSlowA || k == kJoinSlowB; };
  auto jam = [](int32_t k) { return k == kJoinJamA || k == kJoinJamB; };
  // The order of the two keys does not matter: slow then jam and jam then slow both give kJoinKey.
  // Two slow keys, two jam keys or any other pair give kNoLookKey, which parseRoute turns into a
  // null join look.
  return (slow(a) && jam(b)) || (jam(a) && slow(b)) ? kJoinKey : kNoLookKey;
}

// Decides whether neighbouring runs may share one item, judging by the fill texture alone: by name
// when both ids are -1, else by equal ids. Looks that differ only in width or border therefore
// share an item, which keeps the widths of its first run. A null look matches nothing, not even
// another null.
bool RouteSameLook(const RouteOverlayParam* a, const RouteOverlayParam* b) {
  if (a == nullptr || b == nullptr) return false;
  if (a->fillMarker == -1 && b->fillMarker == -1) return a->fillTextureName == b->fillTextureName;
  return a->fillMarker == b->fillMarker && a->fillMarker != -1;
}

void RouteInfoLookup(const std::vector<RouteOverlayItemInfo>& infos, int32_t line, int32_t& pointCount,
                     int32_t& joinCount) {
  for (const RouteOverlayItemInfo& info : infos) {
    if (info.beginLine <= line && line < info.endLine) {
      pointCount = info.pointCount;
      joinCount = info.joinCount;
      return;
    }
  }
}

// --- cutter

MapRouteCutter::MapRouteCutter(MapBaseOverlay& overlay, RouteItemRegistry& registry, RouteCutColoring& coloring,
                               const void* logOwner, bool itemCreationFlag)
    : m_overlay(overlay),
      m_registry(registry),
      m_coloring(coloring),
      m_logOwner(logOwner),
      m_itemCreationFlag(itemCreationFlag) {}

// isNew is read and written. True on entry forces a new item; false asks for the registered one,
// which is reused only if the overlay still holds it. When that fails an item is created and isNew
// turns true, which tells the caller to set points rather than add them.
MapOverlayItemWrap MapRouteCutter::getItem(int32_t key, bool creation, bool& isNew) {
  if (!isNew) {
    auto it = m_registry.find(key);
    if (it != m_registry.end() && it->second && m_overlay.indexOf(it->second) >= 0) return it->second;
  }
  MapOverlayItemWrap item(vitrel::MakeSmart<MapRouteOverlayItemProxy>(0, creation, m_overlay.isThreadSafe()).Get());
  isNew = true;
  return item;
}

// Hands a finished item to the overlay and empties the caller's wrap. An item that getItem found
// in the registry is already in the overlay, so it is only let go; adding it again would enter it
// twice.
void MapRouteCutter::addItem(int32_t key, MapOverlayItemWrap& item, bool& isNew) {
  if (!item) return;
  auto it = m_registry.find(key);
  if (!isNew && it != m_registry.end() && it->second.Get() == item.Get()) {
    isNew = false;
    item = MapOverlayItemWrap();
    return;
  }
  m_overlay.addItemInner(item);
  // An entry of a key that the overlay no longer holds gives way; one it
  // holds stays (the item that appended pieces extend).
  if (it == m_registry.end()) {
    m_registry.emplace(key, item);
  } else if (!it->second || m_overlay.indexOf(it->second) < 0) {
    it->second = item;
  }
  item = MapOverlayItemWrap();
}

// The colour tables belong to a palette that is local to parseRoute, so nothing may hold these
// pointers beyond that call. keyCount() gives their length in entries of four floats.
void MapRouteCutter::finishItem(MapRouteOverlayItem& item, uint32_t firstPassed, uint32_t secondPassed,
                                const MapRouteColorPalette& palette) {
  item.setPassedColors(firstPassed, secondPassed);
  item.colors().setPalette(palette.selectFill(), palette.selectBorder(), palette.unselectFill(),
                           palette.unselectBorder(), palette.keyCount());
}

// Sets up a new item from its first run. The widths, textures and layouts set here stay for the
// runs that follow, because appendRun adds data only.
void MapRouteCutter::applyLook(MapRouteOverlayItem& item, const RouteRunBuild& build, const RouteJoinGradient* gradient,
                               const std::vector<int32_t>& statuses) {
  const RouteOverlayParam& look = *build.look;
  const int32_t n = build.run.count;
  item.setWidths(look.lineWidth, look.borderLineWidth);
  SetItemColorKey(item, look);
  SetLookTextures(item, look);
  item.Options().setFillColorFlag(look.useColor != 0);
  item.Textures().setBorderTextureEnabled(look.useCap != 0);
  // The build record's textured switch is never set from a look: a route
  // line draws its fill texture through the route line builder. A textured
  // item would be built as a row of icons instead and show no fill.
  item.Textures().setTextured(false);
  item.Options().setFlagB(build.occlusionTransparent);
  item.Avoidance().setAvoidanceDisabled(look.canBeCovered != 0);
  item.setCustomFlag(look.coverExtra != 0);
  item.setTextureLayout(LayoutOf(look.lineTextureInfo));
  item.set3DTextureLayout(LayoutOf(look.lineSimple3DTextureInfo));
  float cap[4];
  CapLayoutOf(look.lineCapTextureInfo, cap);
  item.setBorderTextureLayout(cap);
  item.setFlagC(true);
  if (n > 1) {
    const std::vector<Coord3D<double>> points = Points2D(build.run.xs, build.run.ys, nullptr, n);
    // This is the total for the whole item as counted by calRouteItemPntNum, not the size of this
    // run; the later runs come through appendRun.
    item.Points().setPointsTotalNum(build.itemPointCount);
    item.setPoints(points.data(), n, kOverlayCoordWorld20);
    if (build.run.dists != nullptr) item.set2DPointDistance(build.run.dists, n);
    if (!statuses.empty()) item.colors().setStatus(statuses.data(), static_cast<int32_t>(statuses.size()));
  }
  // A new item can open with a join: the previous look is known even when its own item has just
  // been finished.
  if (gradient != nullptr && gradient->count() > 1) {
    const int32_t m = gradient->count();
    const std::vector<Coord3D<double>> points =
        Points2D(gradient->xs.data(), gradient->ys.data(), gradient->zs.data(), m);
    item.Points().setPoints3DTotalNum(build.itemJoinCount);
    item.setPoints3D(points.data(), m, kOverlayCoordWorld20);
    item.set3DPointDistance(gradient->dists.data(), m);
    item.colors().setStatus3D(gradient->statuses.data(), m);
  }
  item.colors().setNeedColorGradient(look.needColorGradient != 0);
}

// Extends the item's parallel lists by one run. Neighbouring runs share the point where they meet,
// so it enters the item twice: runs 0-10 and 10-25 add 11 and 16 points, 27 in all.
void MapRouteCutter::appendRun(MapRouteOverlayItem& item, const RouteRunBuild& build, const RouteJoinGradient* gradient,
                               const std::vector<int32_t>& statuses) {
  const int32_t n = build.run.count;
  const std::vector<Coord3D<double>> points = Points2D(build.run.xs, build.run.ys, nullptr, n);
  item.addPoints(points.data(), n, kOverlayCoordWorld20);
  if (build.run.dists != nullptr) item.add2DPointDistance(build.run.dists, n);
  if (!statuses.empty()) item.colors().addStatus(statuses.data(), static_cast<int32_t>(statuses.size()));
  if (gradient != nullptr && gradient->count() > 0) {
    const int32_t m = gradient->count();
    const std::vector<Coord3D<double>> points3D =
        Points2D(gradient->xs.data(), gradient->ys.data(), gradient->zs.data(), m);
    item.addPoints3D(points3D.data(), m, kOverlayCoordWorld20);
    item.add3DPointDistance(gradient->dists.data(), m);
    item.colors().addStatus3D(gradient->statuses.data(), m);
  }
  if (build.run.flags != nullptr) item.addPointFlags(build.run.flags, n);
}

MapOverlayItemWrap MapRouteCutter::buildRun(RouteRunBuild& build) {
  // With nothing to build the open item is returned as it was, so the caller, which assigns the
  // result to its own wrap, does not lose it.
  if (build.run.count < 1 || build.look == nullptr || build.run.xs == nullptr || build.run.ys == nullptr)
    return build.current;
  std::vector<int32_t> statuses;
  m_coloring.runStatuses(*build.look, build.run.count, statuses);
  RouteJoinGradient gradient;
  bool hasGradient = false;
  // A colour join needs two keys other than 0, a look that wants a gradient and a look before it.
  // Arrow items get none.
  if (!build.arrow && build.join && build.look->needColorGradient != 0 && build.previousLook != nullptr)
    hasGradient = m_coloring.joinGradient(build.run, *build.previousLook, build.joinLook, *build.look, gradient);

  // The current item is extended; else the key's registered item (found:
  // extended) or a new one.
  MapOverlayItemWrap wrap = build.current;
  bool extend = true;
  if (!wrap) {
    wrap = getItem(build.key, m_itemCreationFlag, build.isNew);
    extend = !build.isNew;
  }
  MapRouteOverlayItem* item = RouteItemOf(wrap);
  if (item == nullptr) return MapOverlayItemWrap();
  const RouteJoinGradient* g = hasGradient ? &gradient : nullptr;
  // The extend flag, not build.isNew, decides here: when a current item is passed in, isNew can
  // still be true from the run that created it, and the new run must be added to that item.
  if (!extend) {
    applyLook(*item, build, g, statuses);
    if (build.run.flags != nullptr) item->setPointFlags(build.run.flags, build.run.count);
    // Must come after applyLook, which sets the same switch from the colour key. For a new item
    // the selection thus has the last word.
    item->Avoidance().setAvoidanceOnTop(build.selected);
  } else {
    appendRun(*item, build, g, statuses);
  }
  // The key is the tag by which applyRouteItemParam finds the item again. An item extended by
  // several runs carries the key of the last one.
  item->setCustomInt(build.look->routeTexture);
  // MakeTripRouteItem leaves out items marked here, so arrows do not count as drawn route lines.
  if (build.look->routeTexture == kArrowKey) item->markArrowItem();
  return wrap;
}

// Restyles existing items in place and answers how many matched. Items are matched by the key that
// buildRun or a colour route stored in the custom int; their points, statuses and widths stay as
// they are.
int32_t MapRouteCutter::applyRouteItemParam(const RouteOverlayParam& look) {
  int32_t changed = 0;
  const int32_t count = m_overlay.getItemCount();
  for (int32_t i = 0; i < count; ++i) {
    MapRouteOverlayItem* item = RouteItemOf(m_overlay.getItemAt(i));
    if (item == nullptr || item->getCustomInt() != look.routeTexture) continue;
    static_cast<MapPolylineOverlayItem*>(item)->setColors(static_cast<int32_t>(look.fillColor),
                                                          static_cast<int32_t>(look.borderColor));
    SetLookTextures(*item, look);
    item->set3DTextureLayout(LayoutOf(look.lineSimple3DTextureInfo));
    float cap[4];
    CapLayoutOf(look.lineCapTextureInfo, cap);
    item->set3DBorderTextureLayout(cap);
    item->Avoidance().setAvoidanceDisabled(look.canBeCovered != 0);
    item->setTextureLayout(LayoutOf(look.lineTextureInfo));
    item->setBorderTextureLayout(cap);
    ++changed;
  }
  return changed;
}

// Counts ahead what parseRoute will put into each item, so it must see the same scene, looks and
// parser and must split runs by the same rules. Results are added to the two lists without
// clearing them, and an early return leaves both untouched.
void MapRouteCutter::calRouteItemPntNum(MapRouteScene scene, const RouteOverlayParam* params, int32_t paramNum,
                                        std::vector<RouteOverlayItemInfo>& routeInfos,
                                        std::vector<RouteOverlayItemInfo>& arrowInfos,
                                        const CMapRouteOverLayParser* parser) {
  if (parser == nullptr) {
    ROUTE_LOGI("[this=%p]calRouteItemPntNum Param Invalid.", m_logOwner);
    return;
  }
  if (m_overlay.getMapView() == nullptr) return;
  const int32_t n = parser->GetPt2DNum();
  const int32_t lines = parser->GetLineStateNum();
  if (parser->GetPt2DFlagNum() != n || lines < 1 || n < 1 || parser->GetLineStates() == nullptr) {
    ROUTE_LOGI("[this=%p]calRouteItemPntNum nPntNum = %d, nLineNum = %d.", m_logOwner, n, lines);
    return;
  }
  MapRouteColorPalette palette;
  palette.initlizeWithParam(params, paramNum);
  const RouteOverlayParam* arrowLook = palette.look(kArrowKey);
  routeInfos.reserve(kInfoReserve);
  arrowInfos.reserve(kInfoReserve);

  int32_t cur = RouteSceneStatus(scene, RecordAt(*parser, 0)[0]);
  int32_t start = RecordAt(*parser, 0)[1];
  int32_t prevKey = 0;
  int32_t pts = 0;
  int32_t joins = 0;
  int32_t begin = 0;
  int32_t arrowPts = 0;
  bool arrowOpen = false;
  bool started = false;
  int32_t arrowBegin = 0;
  for (int32_t i = 1; i < lines; ++i) {
    const int32_t* record = RecordAt(*parser, i);
    const int32_t s = RouteSceneStatus(scene, record[0]);
    // Equal filtered statuses carry on the open run, whose start stays at its first record.
    if (s == cur) continue;
    const int32_t next = record[1];
    const int32_t key = RouteStatusKey(scene, cur);
    const RouteOverlayParam* look = LookOfKey(palette, key);
    if (look != nullptr) {
      // A change of fill texture closes the item. The new range begins at i, the record that ends
      // the current run, because parseRoute looks a run up by that same index.
      if (started && !RouteSameLook(LookOfKey(palette, prevKey), look)) {
        routeInfos.push_back({pts, joins, begin, i});
        pts = joins = 0;
        begin = i;
      }
      // The run includes the first point of the next one: from start 0 to next 10 it has 11
      // points.
      pts += next - start + 1;
      // Key 0 joins with nothing on either side. prevKey starts at 0, so the first run has no join
      // either.
      if (key != 0 && prevKey != 0) {
        pts += kJoinPoints;
        joins += kJoinPoints;
      }
      if (look->showArrow != 0 && arrowLook != nullptr) {
        arrowPts += next - start + 1;
        arrowOpen = true;
      } else if (arrowOpen) {
        // The first run without arrows closes the arrow range, and the next range starts here.
        // Arrow infos have no join points.
        arrowInfos.push_back({arrowPts, 0, arrowBegin, i});
        arrowPts = 0;
        arrowOpen = false;
        arrowBegin = i;
      } else {
        arrowOpen = false;
      }
      started = true;
      prevKey = key;
    }
    cur = s;
    start = next;
  }
  const int32_t key = RouteStatusKey(scene, cur);
  const RouteOverlayParam* look = LookOfKey(palette, key);
  if (look != nullptr) {
    if (started && !RouteSameLook(LookOfKey(palette, prevKey), look)) {
      routeInfos.push_back({pts, joins, begin, lines});
      begin = lines;
      pts = joins = 0;
    }
    if (look->showArrow != 0 && arrowLook != nullptr) {
      arrowInfos.push_back({n + arrowPts - start, 0, arrowBegin, lines + 1});
    } else if (arrowOpen) {
      arrowInfos.push_back({arrowPts, 0, arrowBegin, lines});
    }
    // The last run has no follower to share a point with, so it is n - start points without the
    // extra one: 40 points and start 25 give 15. The end is lines + 1 because parseRoute looks the
    // last run up under the index lines.
    const int32_t extra = key != 0 && prevKey != 0 ? kJoinPoints : 0;
    routeInfos.push_back({pts + n - start + extra, joins + extra, begin, lines + 1});
  } else if (started) {
    routeInfos.push_back({pts, joins, begin, lines + 1});
  }
}

// Walks the records with one open line item and one open arrow item. A run extends the open item
// while the fill texture stays the same; a change finishes the item and starts the next. The infos
// must come from calRouteItemPntNum for the same input, as they supply the totals.
void MapRouteCutter::parseRoute(MapRouteScene scene, const RouteOverlayParam* params, int32_t paramNum, int32_t select,
                                const uint32_t* nPassedColor, const CMapRouteOverLayParser* parser,
                                const std::vector<RouteOverlayItemInfo>& routeInfos,
                                const std::vector<RouteOverlayItemInfo>& arrowInfos) {
  if (parser == nullptr) {
    ROUTE_LOGW("[this=%p]ParseRoute Param Invalid.", m_logOwner);
    return;
  }
  IMapView* view = m_overlay.getMapView();
  if (view == nullptr) return;
  const int32_t n = parser->GetPt2DNum();
  const int32_t lines = parser->GetLineStateNum();
  if (lines < 1 || n != parser->GetPt2DFlagNum() || n < 1 || parser->GetLineStates() == nullptr ||
      parser->GetPt2DXs() == nullptr || parser->GetPt2DYs() == nullptr) {
    ROUTE_LOGI("[this=%p]nPntNum = %d, nLineNum = %d.", m_logOwner, n, lines);
    return;
  }
  ROUTE_LOGI("[this=%p]nPassedColor:%u, %u, %u", m_logOwner, PassedColor(nPassedColor, 0), PassedColor(nPassedColor, 1),
             PassedColor(nPassedColor, 2));
  MapRouteColorPalette palette;
  palette.initlizeWithParam(params, paramNum);
  const RouteOverlayParam* arrowLook = palette.look(kArrowKey);
  const RouteOverlayParam* firstLook = params != nullptr && paramNum > 0 ? &params[0] : nullptr;
  const bool occlusion = firstLook != nullptr && firstLook->isOcclusionTransparent != 0;
  std::vector<MapOverlayItemWrap> finishedArrows;
  finishedArrows.reserve(kInfoReserve);

  ROUTE_LOGI("[this=%p][RouteData] index:0, CurStatus:%d", m_logOwner, RecordAt(*parser, 0)[0]);
  int32_t cur = RouteSceneStatus(scene, RecordAt(*parser, 0)[0]);
  int32_t start = RecordAt(*parser, 0)[1];
  ROUTE_LOGI("[this=%p][RouteData] index:0, 2DPntIdx:%d", m_logOwner, start);
  const bool append = parser->GetUpdateType() == kUpdateAppend;
  // An append first tries the registered items, while a full update starts with new ones. buildRun
  // passes the flags on to getItem and reports through them whether an item was created.
  bool lineNew = !append;
  bool arrowNew = !append;
  int32_t prevKey = 0;
  MapOverlayItemWrap routeItem;
  MapOverlayItemWrap arrowItem;
  int32_t pointCount = 0;
  int32_t joinCount = 0;
  int32_t arrowPointCount = 0;
  int32_t arrowJoinCount = 0;

  // The item is smoothed once all its runs are in, then coloured, and only then handed over, since
  // addItem empties routeItem.
  auto finishRoute = [&]() {
    if (MapRouteOverlayItem* item = RouteItemOf(routeItem)) {
      m_coloring.smoothItem(*item, view);
      finishItem(*item, PassedColor(nPassedColor, 0), PassedColor(nPassedColor, 1), palette);
      addItem(kRegistryRouteLine, routeItem, lineNew);
    }
    routeItem = MapOverlayItemWrap();
  };
  // Finished arrows are held back in a list and reach the overlay after all the lines. Their
  // passed colours are entries 2 and 0, where lines use 0 and 1.
  auto finishArrow = [&]() {
    if (MapRouteOverlayItem* item = RouteItemOf(arrowItem)) {
      finishItem(*item, PassedColor(nPassedColor, 2), PassedColor(nPassedColor, 0), palette);
      finishedArrows.push_back(arrowItem);
    }
    arrowItem = MapOverlayItemWrap();
  };
  // One run from `from`, `count` points, of status `status`; `line` is the
  // info index; `last` for the final run.
  auto buildOne = [&](int32_t status, int32_t from, int32_t count, int32_t line, bool last) {
    const int32_t key = RouteStatusKey(scene, status);
    const RouteOverlayParam* look = LookOfKey(palette, key);
    // A run without a look is skipped before prevKey is set, so the next drawn run is compared
    // with the last drawn one. The counting walk does the same.
    if (look == nullptr) return;
    const bool join = key != 0 && prevKey != 0;
    const int32_t joinKey = RouteJoinKey(key, prevKey);
    const RouteOverlayParam* joinLook = joinKey < kNoLookKey ? palette.look(joinKey) : nullptr;
    const RouteOverlayParam* previousLook = LookOfKey(palette, prevKey);
    // The old item must be finished before the lookup, which overwrites the counts. A run that
    // extends the open item needs no lookup, as its total already covers it.
    if (routeItem && !RouteSameLook(previousLook, look)) {
      finishRoute();
      RouteInfoLookup(routeInfos, line, pointCount, joinCount);
    } else if (!routeItem) {
      RouteInfoLookup(routeInfos, line, pointCount, joinCount);
    }
    RouteRunBuild build;
    build.current = routeItem;
    build.run = RouteRunOf(*parser, from, count);
    build.look = look;
    build.previousLook = previousLook;
    build.joinLook = joinLook;
    build.join = join;
    build.occlusionTransparent = occlusion;
    build.itemPointCount = pointCount;
    build.itemJoinCount = joinCount;
    build.selected = select != 0;
    build.isNew = lineNew;
    build.arrow = false;
    build.key = kRegistryRouteLine;
    routeItem = buildRun(build);
    lineNew = build.isNew;

    // Looked up only while no arrow is open, since an open arrow item got its total when it was
    // created.
    if (!arrowItem) RouteInfoLookup(arrowInfos, line, arrowPointCount, arrowJoinCount);
    if (look->showArrow != 0 && arrowLook != nullptr) {
      RouteRunBuild arrow;
      arrow.current = arrowItem;
      // The arrow follows exactly the points of the line run just built, in an item of its own
      // with the arrow look.
      arrow.run = build.run;
      arrow.look = arrowLook;
      arrow.occlusionTransparent = occlusion;
      arrow.itemPointCount = arrowPointCount;
      arrow.itemJoinCount = arrowJoinCount;
      arrow.selected = select != 0;
      arrow.isNew = arrowNew;
      arrow.arrow = true;
      arrow.key = kRegistryArrow;
      arrowItem = buildRun(arrow);
      arrowNew = arrow.isNew;
      if (last) {
        finishArrow();
      } else if (MapRouteOverlayItem* item = RouteItemOf(arrowItem)) {
        item->Avoidance().setAvoidanceDisabled(true);
      }
    } else if (arrowItem) {
      finishArrow();
    }
    prevKey = key;
  };

  for (int32_t i = 1; i < lines; ++i) {
    const int32_t* record = RecordAt(*parser, i);
    ROUTE_LOGI("[this=%p][RouteData] index:%d, CurStatus:%d", m_logOwner, i, record[0]);
    const int32_t s = RouteSceneStatus(scene, record[0]);
    const int32_t next = record[1];
    ROUTE_LOGI("[this=%p][RouteData] index:%d, 2DPntIdx:%d", m_logOwner, i, next);
    if (s == cur) continue;
    buildOne(cur, start, next - start + 1, i, false);
    cur = s;
    start = next;
  }
  // The last run goes to the end of the points and is looked up under lines, which the final info
  // range includes.
  buildOne(cur, start, n - start, lines, true);
  finishRoute();

  // Taken before the arrows are added, so it tells whether the overlay has no line items;
  // afterwards the count would include arrows.
  const bool empty = m_overlay.getItemCount() == 0;
  for (MapOverlayItemWrap& arrow : finishedArrows) addItem(kRegistryArrow, arrow, arrowNew);
  if (empty) {
    ROUTE_LOGE("[this=%p]routeline item size : 0, arrow item size : %d", m_logOwner, m_overlay.getItemCount());
  }
}

// Builds one item for the whole route with one look, taken from the first record's status, or from
// kColorRouteDefaultStatus when there are no records. Differences along the line come from the
// parser's colours per point.
void MapRouteCutter::parseColorRoute(MapRouteScene scene, const RouteOverlayParam* params, int32_t paramNum,
                                     int32_t select, const uint32_t* nPassedColor,
                                     const CMapRouteOverLayParser* parser) {
  (void)select;
  if (parser == nullptr) return;
  const int32_t n = parser->GetPt2DNum();
  if (paramNum < 1 || params == nullptr || n < 2 || parser->GetPt2DXs() == nullptr || parser->GetPt2DYs() == nullptr)
    return;
  MapRouteColorPalette palette;
  palette.initlizeWithParam(params, paramNum);
  const int32_t status = parser->GetLineStateNum() > 0 && parser->GetLineStates() != nullptr ? RecordAt(*parser, 0)[0]
                                                                                             : kColorRouteDefaultStatus;
  const int32_t key = RouteStatusKey(scene, RouteSceneStatus(scene, status));
  const RouteOverlayParam* look = LookOfKey(palette, key);
  if (look == nullptr) {
    ROUTE_LOGI("[this=%p][ColorRoute] TexIndex:%d not exist.", m_logOwner, key);
    return;
  }
  const bool append = parser->GetUpdateType() == kUpdateAppend;
  bool isNew = !append;
  MapOverlayItemWrap wrap = getItem(kRegistryRouteLine, true, isNew);
  MapRouteOverlayItem* item = RouteItemOf(wrap);
  if (item == nullptr) return;
  const std::vector<Coord3D<double>> points = Points2D(parser->GetPt2DXs(), parser->GetPt2DYs(), nullptr, n);
  const uint8_t* flags = parser->GetPt2DFlagNum() == n ? parser->GetPt2DFlags() : nullptr;
  const float* dists = parser->GetPt2DDists();
  const int32_t* colors = parser->GetPt2DColors();
  // A new item (a new route, or an append without a registered item) gets
  // the points; the registered one of an append has them appended.
  if (isNew) {
    item->Points().setPointsTotalNum(n);
    item->setPoints(points.data(), n, kOverlayCoordWorld20);
    if (flags != nullptr) item->setPointFlags(flags, n);
    if (dists != nullptr) item->set2DPointDistance(dists, n);
    if (colors != nullptr) item->colors().setColors(colors, nullptr, n);
  } else {
    // The total grows with each append: 100 points held and 20 new ones give 120. It is read
    // before the new points are added.
    const int32_t total = item->Points().getPointsTotalNum() + n;
    item->Points().setPointsTotalNum(total);
    item->addPoints(points.data(), n, kOverlayCoordWorld20);
    if (flags != nullptr) item->addPointFlags(flags, n);
    if (dists != nullptr) item->add2DPointDistance(dists, n);
    if (colors != nullptr) item->colors().addColors(colors, nullptr, n);
  }
  // The polyline item's colours (the gradient item's setColors takes lists).
  static_cast<MapPolylineOverlayItem*>(item)->setColors(static_cast<int32_t>(look->fillColor),
                                                        static_cast<int32_t>(look->borderColor));
  item->colors().setNeedColorGradient(look->needColorGradient != 0);
  ApplyColorRouteLook(item, *look);
  item->setPassedColors(PassedColor(nPassedColor, 0), PassedColor(nPassedColor, 1));
  item->setCustomInt(look->routeTexture);
  // For a registered item that was extended this only releases the wrap; a new one enters the
  // overlay and, if its key is free or stale, the registry.
  addItem(kRegistryRouteLine, wrap, isNew);
}

// The 3D counterpart of parseColorRoute. It reads no status: the look filed under key 0 is used
// whatever the scene, and without it nothing is built. A negative paramNum files no looks and so
// ends at that same test.
void MapRouteCutter::parse3DColorRoute(MapRouteScene scene, const RouteOverlayParam* params, int32_t paramNum,
                                       int32_t select, const uint32_t* nPassedColor,
                                       const CMapRouteOverLayParser* parser) {
  (void)scene;
  (void)select;
  if (parser == nullptr) return;
  const int32_t n = parser->GetPt3DNum();
  if (paramNum == 0 || params == nullptr || n < 2 || parser->GetPt3DXs() == nullptr || parser->GetPt3DYs() == nullptr ||
      parser->GetPt3DZs() == nullptr)
    return;
  MapRouteColorPalette palette;
  palette.initlizeWithParam(params, paramNum);
  const RouteOverlayParam* look = palette.look(0);
  if (look == nullptr) return;
  const bool append = parser->GetUpdateType() == kUpdateAppend;
  bool isNew = !append;
  MapOverlayItemWrap wrap = getItem(kRegistryRouteLine, true, isNew);
  MapRouteOverlayItem* item = RouteItemOf(wrap);
  if (item == nullptr) return;
  const std::vector<Coord3D<double>> points =
      Points2D(parser->GetPt3DXs(), parser->GetPt3DYs(), parser->GetPt3DZs(), n);
  const float* dists = parser->GetPt3DDists();
  const int32_t* colors = parser->GetPt3DColors();
  // A new item has its 3D lists set, an extended one has them added to, with the total raised by n
  // first.
  if (isNew) {
    item->Points().setPoints3DTotalNum(n);
    item->setPoints3D(points.data(), n, kOverlayCoordWorld20);
    if (dists != nullptr) item->set3DPointDistance(dists, n);
    if (colors != nullptr) item->colors().setColors3D(colors, nullptr, n);
  } else {
    item->Points().setPoints3DTotalNum(item->Points().getPoints3DTotalNum() + n);
    item->addPoints3D(points.data(), n, kOverlayCoordWorld20);
    if (dists != nullptr) item->add3DPointDistance(dists, n);
    if (colors != nullptr) item->colors().addColors3D(colors, nullptr, n);
  }
  item->colors().setNeedColorGradient3D(look->needColorGradient != 0);
  ApplyColorRouteLook(item, *look);
  item->Options().setHitWidthMode(look->hitTolerance);
  item->set3DColorRoute(true);
  std::vector<std::pair<int32_t, int32_t>> ranges;
  // Ranges are set only when the parser supplies them; otherwise the item keeps those it had.
  if (parser->GetPt3DRanges(ranges)) item->set3DPointRanges(ranges);
  item->setPassedColors(PassedColor(nPassedColor, 0), PassedColor(nPassedColor, 1));
  item->setCustomInt(look->routeTexture);
  addItem(kRegistryRouteLine, wrap, isNew);
}

}  // namespace veld
