// The route-name group's data: buffers, distances, the 2D/3D switch, the
// per-frame preparation, clearing, and the point at a distance.
#include "labels/route/navi_route_name_group.h"

#include <math.h>

#include <algorithm>
#include <limits>

#include "glyph/label_base/label_log.h"
#include "labels/line/line_label_item.h"
#include "labels/route/navi_line_label_item.h"
#include "labels/route/route_name_log.h"

namespace veld {

namespace {

// The empty bounds: min at the largest value, max at its negation.
constexpr double kEmptyBoundsMin = 2147483647.0;
// Starting with min above max lets the first point set all four sides.
constexpr double kEmptyBoundsMax = -2147483647.0;

// Cuts toward zero, so 16.9 gives 16 and -0.5 gives 0. NaN becomes 0 and values outside the 32-bit
// range stop at its ends, since a direct cast of those would be undefined.
int32_t Trunc(double v) {
  if (!(v == v)) return 0;
  if (v >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (v <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

// Coordinates are widened to double before subtracting, so far-apart points cannot overflow an
// integer difference. Height counts towards the length.
double SegmentLength(const RoutePoint& a, const RoutePoint& b) {
  const double dx = static_cast<double>(b.x) - a.x;
  const double dy = static_cast<double>(b.y) - a.y;
  const double dz = static_cast<double>(b.z) - a.z;
  return sqrt(dx * dx + dy * dy + dz * dz);
}

// Builds running sums: points (0,0,0), (3,4,0), (3,4,12) give 0, 5, 17. The distance array must
// already have the size of the point array; otherwise, or with fewer than two points, it is left
// alone.
void FillDistances(const std::vector<RoutePoint>& points, std::vector<double>* distances) {
  if (points.size() < 2 || distances->size() != points.size()) return;
  (*distances)[0] = 0.0;
  for (size_t i = 0; i + 1 < points.size(); ++i)
    (*distances)[i + 1] = (*distances)[i] + SegmentLength(points[i], points[i + 1]);
}

}  // namespace

// --- NaviRouteNameGroup

NaviRouteNameGroup::NaviRouteNameGroup() {
  // The array has no default initializer in the class, so each level gets its starting value here.
  std::fill(std::begin(countLimits), std::end(countLimits), veld::kRouteNameNoLimit);
  ROUTE_LOGI("[this=%p]高亮路名：构造 %p", static_cast<void*>(this), static_cast<void*>(this));
}

NaviRouteNameGroup::~NaviRouteNameGroup() {
  ROUTE_LOGI("[this=%p]高亮路名：析构 %p", static_cast<void*>(this), static_cast<void*>(this));
  // Comes before the roads are cleared, because it reaches the road records through the labels and
  // then cuts those links.
  RemoveNaviRouteNameGroup();
  shown.clear();
  items.clear();
  roads.clear();
}

const char* NaviRouteNameGroup::Kind() const { return main ? "主" : "备"; }

std::string NaviRouteNameGroup::LogName(const NaviRouteNameItem& road) const {
  std::string out = "高亮路名:[";
  out += main ? "主]" : "备]";
  if (road.GlyphCount() >= veld::kRouteNameLogMaxGlyphs) {
    out += "字符串太长";
    return out;
  }
  const std::string name = road.NameUtf8();
  // Glyphs without any UTF-8 text mean that the conversion failed, and the log says so instead of
  // showing an empty name.
  if (name.empty() && road.GlyphCount() > 0) {
    out += "wcs2utf8转换失败";
  } else {
    out += name;
  }
  return out;
}

// Gives the group room for its points and roads. A change in any count rebuilds everything and
// drops the labels; equal counts keep the arrays, their contents and the labels. Negative counts
// are refused before anything is touched.
bool NaviRouteNameGroup::MallocNaviRouteNameBuffer(int32_t c2, int32_t c3, int32_t r) {
  ROUTE_LOGI("[this=%p]高亮路名：分配内存 %p, pointCount2D=%d, pointCount3D=%d, roadCount=%d", static_cast<void*>(this),
             static_cast<void*>(this), c2, c3, r);
  if (c2 < 0 || c3 < 0 || r < 0) return false;
  const int32_t stored3D = c3 >= 1 ? c3 : 0;
  if (c2 != pointCount2D || stored3D != pointCount3D || r != m_routeCount) {
    // The labels point into roads, so they have to be cleared and detached before that vector is
    // replaced.
    RemoveNaviRouteNameGroup();
    points2D.clear();
    distances2D.clear();
    points3D.clear();
    distances3D.clear();
    roads.clear();
    pointCount2D = pointCount3D = m_routeCount = 0;
    pointCount = 0;
    // Nulling the current pointer makes the next SetShowing3DRoad bind the new arrays; a leftover
    // address could equal that of a new buffer and be taken for current.
    points = nullptr;
    distances = nullptr;
    pointCount2D = c2;
    points2D.assign(static_cast<size_t>(c2), RoutePoint());
    distances2D.assign(static_cast<size_t>(c2), 0.0);
    if (stored3D >= 1) {
      pointCount3D = stored3D;
      points3D.assign(static_cast<size_t>(stored3D), RoutePoint());
      distances3D.assign(static_cast<size_t>(stored3D), 0.0);
    }
    roads = std::vector<NaviRouteNameItem>(static_cast<size_t>(r));
    m_routeCount = r;
  }
  // Runs for kept buffers as well, so the next frame compares its zoom against 0 and normally
  // selects the names afresh.
  limit = 0;
  m_zoomLevel = 0.0;
  std::fill(std::begin(screenRect), std::end(screenRect), 0);
  return true;
}

// One usable form is enough: a route needs at least one road and two or more points in 2D or in
// 3D.
bool NaviRouteNameGroup::IsInvalid() const {
  if (m_routeCount < 1 || roads.empty()) return true;
  return pointCount2D <= 1 && pointCount3D < 2;
}

// Call it after the points are filled and before the first frame: SetShowing3DRoad reads road
// distances from these sums and does not compute them itself.
void NaviRouteNameGroup::PrepareNaviRouteNameGroup() {
  if (IsInvalid()) return;
  FillDistances(points2D, &distances2D);
  FillDistances(points3D, &distances3D);
  ROUTE_LOGI("[this=%p]高亮路名[%s], %p, 二维:%d, 三维:%d", static_cast<void*>(this), Kind(), static_cast<void*>(this),
             pointCount2D, pointCount3D);
}

// Makes the 2D or the 3D arrays current and derives from them what depends on the form: each
// road's range, bounds and route distances, and the bounds of the route. The group's points and
// distances are borrowed from its vectors, so those must not be resized while bound.
void NaviRouteNameGroup::SetShowing3DRoad(bool show3D) {
  const RoutePoint* wanted = show3D ? points3D.data() : points2D.data();
  // Makes the per-frame call cheap: ranges and bounds are worked out only when the bound array
  // changes. An empty array may have a null address, which never counts as already bound.
  if (points != nullptr && points == wanted) return;
  ROUTE_LOGI("[this=%p]高亮路名: isShowing3D=%d, is3DRoad=%d", static_cast<void*>(this), show3D ? 1 : 0,
             points == points3D.data() && points != nullptr ? 1 : 0);
  if (show3D) {
    pointCount = pointCount3D;
    points = points3D.data();
    distances = distances3D.data();
  } else {
    pointCount = pointCount2D;
    points = points2D.data();
    distances = distances2D.data();
  }
  // Each record gets the new array along with its own range for that form, since the same road can
  // start at a different index and have another number of points in 2D and 3D.
  for (NaviRouteNameItem& road : roads) {
    road.points = points;
    road.arrayCount = pointCount;
    road.routeTag = routeTag;
    road.startIndex = show3D ? road.start3D : road.start2D;
    road.pointCount = show3D ? road.count3D : road.count2D;
  }
  // Boxes and glyphs laid along the previous line do not fit the new one. This also sets the
  // stored zoom to 0, which the zoom check in PrepareNaviLineLabelItem then sees as a change.
  ClearNaviRouteNameGroup();
  LABEL_LOGI(veld::kRouteNameLogTag,
             "[this=%p]高亮路名：PrepareNaviRouteNameGroup() %p, pointCount2D=%d, pointCount3D=%d, routeCount=%d",
             static_cast<void*>(this), static_cast<void*>(this), pointCount2D, pointCount3D, m_routeCount);
  if (pointCount < 1 || m_routeCount < 1) return;
  routeBounds[0] = routeBounds[1] = kEmptyBoundsMin;
  routeBounds[2] = routeBounds[3] = kEmptyBoundsMax;
  for (int32_t i = 0; i < pointCount; ++i) {
    routeBounds[0] = std::min(routeBounds[0], static_cast<double>(points[i].x));
    routeBounds[1] = std::min(routeBounds[1], static_cast<double>(points[i].y));
    routeBounds[2] = std::max(routeBounds[2], static_cast<double>(points[i].x));
    routeBounds[3] = std::max(routeBounds[3], static_cast<double>(points[i].y));
  }
  for (NaviRouteNameItem& road : roads) {
    // Only a range inside the current points (checked in 64 bits) is used.
    if (!road.HasValidRange()) continue;
    road.bounds[0] = road.bounds[1] = kEmptyBoundsMin;
    road.bounds[2] = road.bounds[3] = kEmptyBoundsMax;
    for (int32_t i = road.startIndex; i < road.startIndex + road.pointCount; ++i) {
      road.bounds[0] = std::min(road.bounds[0], static_cast<double>(points[i].x));
      road.bounds[1] = std::min(road.bounds[1], static_cast<double>(points[i].y));
      road.bounds[2] = std::max(road.bounds[2], static_cast<double>(points[i].x));
      road.bounds[3] = std::max(road.bounds[3], static_cast<double>(points[i].y));
    }
    // With distances 0, 5, 17, 20, a road of two points from index 1 starts at 5, ends at index 2
    // with 17 and is 12 long. Positions are thus measured along the route, not from the road's own
    // start.
    road.startDistance = distances[road.startIndex];
    road.endIndex = road.startIndex + road.pointCount - 1;
    road.endDistance = distances[road.endIndex];
    road.length = road.endDistance - road.startDistance;
    LABEL_LOGI(veld::kRouteNameLogTag,
               "[this=%p]%s, %d, 路长：%f, 类型：%d, Rank：%f, 起终点:[%d, %d], 点的个数:%d, 起终点:{%f,%f %f,%f} "
               "道路包围盒{%f,%f %f,%f}",
               static_cast<void*>(this), LogName(road).c_str(), road.roadNumber, road.length, road.type,
               static_cast<double>(road.rank), road.startIndex, road.endIndex, road.pointCount, 0.0, 0.0, 0.0, 0.0, 0.0,
               0.0, 0.0, 0.0);
  }
}

// Replaces the whole table: a level missing from the map goes back to kRouteNameNoLimit instead of
// keeping its old limit, and levels outside the table are ignored. The limit in use changes with
// the next PrepareNaviLineLabelItem.
void NaviRouteNameGroup::SetShowNaviRouteNameCountMap(const std::unordered_map<int32_t, int32_t>& countByLevel) {
  for (int32_t level = 0; level < veld::kRouteNameLimitLevels; ++level) {
    const auto found = countByLevel.find(level);
    const int32_t next = found != countByLevel.end() ? found->second : veld::kRouteNameNoLimit;
    ROUTE_LOGI("[this=%p]高亮路名：设置数量限制 Level %d: %d -> %d", static_cast<void*>(this), level,
               countLimits[level], next);
    countLimits[level] = next;
  }
}

void NaviRouteNameGroup::SetVisible(bool v) {
  ROUTE_LOGI("[this=%p]高亮路名: SetVisible %d -> %d", static_cast<void*>(this), visible ? 1 : 0, v ? 1 : 0);
  visible = v;
}

// Readies the group for one frame: it picks the point form, throws away placements that no longer
// fit the view, then sets the name limit, box size and view bounds. A hidden group returns before
// even storing the view, so its earlier state stays.
void NaviRouteNameGroup::PrepareNaviLineLabelItem(const RouteNameView& view, float w) {
  if (!visible) {
    ROUTE_LOGI("[this=%p]高亮路名：被隐藏", static_cast<void*>(this));
    return;
  }
  view_ = view;
  // A single 3D point makes no line, so such a route stays on its 2D points even when the map
  // shows 3D roads.
  SetShowing3DRoad(view.show3DRoad && pointCount3D > 1);
  if (items.empty()) return;
  const float z = view.zoomLevel;
  // The first label stands for all of them here, and again below for border width and text
  // percentage.
  const int32_t f = static_cast<int32_t>(items[0]->GetFontSize());
  // Only whole units count: a resolution going from 1.2 to 1.9 keeps the names, while 1.9 to 2.0
  // clears them.
  if (static_cast<int32_t>(fontSize) != f || Trunc(lastResolution) != Trunc(w)) {
    lastResolution = w;
    fontSize = static_cast<float>(f);
    ClearCalculatedRouteNames();
  }
  // The comparison is with the values last accepted, not those of the previous frame, so a slow
  // drift adds up until it passes the tolerance. The whole-level test catches a small step such as
  // 15.999 to 16.001, because the name limit is chosen by whole level.
  if (fabs(static_cast<double>(z) - m_zoomLevel) > veld::kRouteNameZoomTolerance || Trunc(z) != Trunc(m_zoomLevel) ||
      fabsf(view.leftFactor - leftFactor) > veld::kRouteNameFactorTolerance ||
      fabsf(view.topFactor - topFactor) > veld::kRouteNameFactorTolerance) {
    LABEL_LOGI(veld::kRouteNameLogTag,
               "[this=%p]高亮路名：缩放 m_zoomLevel=[%f -> %f], leftFactor=[%f -> %f], topFactor=[%f -> %f]",
               static_cast<void*>(this), m_zoomLevel, static_cast<double>(z), static_cast<double>(leftFactor),
               static_cast<double>(view.leftFactor), static_cast<double>(topFactor),
               static_cast<double>(view.topFactor));
    m_zoomLevel = static_cast<double>(z);
    leftFactor = view.leftFactor;
    topFactor = view.topFactor;
    // Each accepted change restarts the countdown, which already loses one in this same call.
    settleFrames = veld::kRouteNameSettleFrames;
    ClearCalculatedRouteNames();
  }
  if (settleFrames > 0) --settleFrames;
  const int32_t level = Trunc(m_zoomLevel);
  // The bounds check protects the table: a level below 0 or past its end takes kRouteNameNoLimit.
  limit = level >= 0 && level < veld::kRouteNameLimitLevels ? countLimits[level] : veld::kRouteNameNoLimit;
  ROUTE_LOGI("[this=%p]高亮路名：限制数量 %d", static_cast<void*>(this), limit);
  // Box size, corners and view bounds below keep their earlier values when no name may be shown.
  if (limit < 1) return;
  shortNameMode = m_zoomLevel < veld::kRouteNameShortNameZoom && !international;
  const double b = static_cast<double>(items[0]->Style().borderWidth);
  const double p = static_cast<double>(items[0]->GetLabelText()->percentage);
  // The border counts on both sides: font size 20 with border 2 gives 24 pixels, which w turns
  // into world units before the stretch, the text percentage and the fixed extra are applied.
  boxSize =
      (2.0 * b + fontSize) * w * veld::kRouteNameBoxStretch * (p / veld::kRouteNamePercent) + veld::kRouteNameBoxExtra;
  ROUTE_LOGI("[this=%p]highlight road name：fontsize %f, %f, %f, %d, IsShow3DRoad=%d, %d", static_cast<void*>(this),
             static_cast<double>(fontSize), boxSize, m_zoomLevel, shortNameMode ? 1 : 0, view.show3DRoad ? 1 : 0,
             pointCount3D);
  std::copy(std::begin(view.screenRect), std::end(view.screenRect), std::begin(screenRect));
  double lo[2] = {view.corners[0][0], view.corners[0][1]};
  double hi[2] = {lo[0], lo[1]};
  for (int32_t i = 0; i < 4; ++i) {
    viewCorners[i][0] = view.corners[i][0];
    viewCorners[i][1] = view.corners[i][1];
    lo[0] = std::min(lo[0], view.corners[i][0]);
    lo[1] = std::min(lo[1], view.corners[i][1]);
    hi[0] = std::max(hi[0], view.corners[i][0]);
    hi[1] = std::max(hi[1], view.corners[i][1]);
  }
  // The footprint may be rotated, so this is the upright box around its four corners, cut to whole
  // units toward zero.
  viewBounds[0] = Trunc(lo[0]);
  viewBounds[1] = Trunc(lo[1]);
  viewBounds[2] = Trunc(hi[0]);
  viewBounds[3] = Trunc(hi[1]);
}

// Finds the segment by binary search over the running distances and interpolates in it. With
// distances 0, 5, 17, 20 and d = 9 it picks segment 1 and goes (9 - 5) / 12, a third of the way.
// An unbound group gives the origin.
vitrel::Vector3d NaviRouteNameGroup::GetPointAtDistance(double d) const {
  if (points == nullptr || distances == nullptr || pointCount < 1) return vitrel::Vector3d(0.0, 0.0, 0.0);
  int32_t lo = 0;
  int32_t hi = pointCount - 1;
  // The segment i with distances[i] <= d < distances[i + 1]; before the
  // start the first, after the end the last index.
  int32_t i = 0;
  if (d >= distances[hi]) {
    i = hi;
  } else if (d < distances[0]) {
    i = 0;
  } else {
    // Holds distances[lo] <= d < distances[hi] on every turn; the two branches above make that
    // true at the start. It ends with lo and hi as neighbours, so lo is the segment.
    while (hi - lo > 1) {
      const int32_t mid = lo + (hi - lo) / 2;
      if (distances[mid] <= d) {
        lo = mid;
      } else {
        hi = mid;
      }
    }
    i = lo;
  }
  // A distance after the end extrapolates along the last segment.
  if (i == pointCount - 1 && pointCount >= 2 && d > distances[i]) i = pointCount - 2;
  const RoutePoint& a = points[i];
  // Reached when d is exactly the route's end or the route has one point; there is no next point
  // to read.
  if (i >= pointCount - 1) return vitrel::Vector3d(a.x, a.y, a.z);
  const RoutePoint& b = points[i + 1];
  const double span = distances[i + 1] - distances[i];
  // A segment much shorter than a box gives its first point, which also keeps a zero length
  // between repeated points out of the division.
  if (span < boxSize / veld::kRouteNameShortSegmentDivisor || !(span > 0.0)) return vitrel::Vector3d(a.x, a.y, a.z);
  // Not limited to 0..1, which is how distances outside the route are extrapolated: with distances
  // 0, 5, 17, 20, d = 23 uses the last segment and gives (23 - 17) / 3 = 2.
  const double t = (d - distances[i]) / span;
  return vitrel::Vector3d(a.x + (static_cast<double>(b.x) - a.x) * t, a.y + (static_cast<double>(b.y) - a.y) * t,
                          a.z + (static_cast<double>(b.z) - a.z) * t);
}

// Each road class has two codes that share a factor, and the factors do not follow the code order:
// from high to low they run 0, 6, 1, 2, 7, 8, 3, 4. Other types, 5 among them, get 1.
float NaviRouteNameGroup::GetRoadRankFactor(int32_t type) {
  switch (type) {
    case 0:
    case 41000:
      return 1.1f;
    case 1:
    case 42000:
      return 1.08f;
    case 2:
    case 51000:
      return 1.07f;
    case 3:
    case 52000:
      return 1.04f;
    case 4:
    case 53000:
      return 1.03f;
    case 6:
    case 43000:
      return 1.09f;
    case 7:
    case 44000:
      return 1.06f;
    case 8:
    case 45000:
      return 1.05f;
    default:
      return 1.0f;
  }
}

// Sorts higher ranks first. Ranks no further apart than the epsilon count as equal, and labels
// without a road go behind those with one.
bool NaviRouteNameGroup::CompareByRank(const NaviLineLabelItemRef& a, const NaviLineLabelItemRef& b) {
  const NaviRouteNameItem* ra = a ? a->GetRoad() : nullptr;
  const NaviRouteNameItem* rb = b ? b->GetRoad() : nullptr;
  if (ra == nullptr || rb == nullptr) return ra != nullptr;
  return static_cast<double>(ra->rank) - static_cast<double>(rb->rank) > veld::kRouteNameRankEpsilon;
}

// Takes a label off the map and marks its road as not shown. With keepBoxes the boxes laid along
// the road survive, so a new search can reuse them; without it they are dropped too.
void NaviRouteNameGroup::ClearLabelItem(NaviLineLabelItem* item, bool keepBoxes) {
  if (item == nullptr) return;
  if (item->Glyphs().Allocated()) item->Glyphs().Free();
  item->DropCollisionBoxes();
  NaviRouteNameItem* road = item->GetRoad();
  // A detached label still loses its glyphs and collision boxes above; only the road's state is
  // skipped.
  if (road == nullptr) return;
  road->keep = false;
  road->wholeRoadInView = false;
  road->showFrom = veld::kRouteNoShowFrom;
  if (!keepBoxes && !road->rectList.empty()) {
    ROUTE_LOGI("[this=%p]%s, 清除计算结果, Keep=%d, rectList=%d, showFrom=%d, needMore=%d", static_cast<void*>(this),
               LogName(*road).c_str(), 0, static_cast<int32_t>(road->rectList.size()), road->showFrom,
               road->searchState);
    road->rectList.clear();
  }
}

void NaviRouteNameGroup::ClearCalculatedRouteNames() {
  ROUTE_LOGI("[this=%p]高亮路名：清除计算的路名 %d, %d", static_cast<void*>(this), static_cast<int32_t>(shown.size()),
             evaluatedCount);
  // The item list can have become shorter since the count was taken, so the count is cut before it
  // is used as an index limit.
  evaluatedCount = std::min(evaluatedCount, static_cast<int32_t>(items.size()));
  for (int32_t i = 0; i < evaluatedCount; ++i) ClearLabelItem(items[static_cast<size_t>(i)].Get(), false);
  // A shown label may also be among the evaluated ones; clearing it twice does no harm, since the
  // second pass finds its glyphs and boxes already gone.
  for (const NaviLineLabelItemRef& s : shown) ClearLabelItem(s.Get(), false);
  shown.clear();
  evaluatedCount = 0;
}

// Keeps the labels, roads and points, and forgets only what was worked out for a view.
void NaviRouteNameGroup::ClearNaviRouteNameGroup() {
  ROUTE_LOGI("[this=%p]清除高亮路名[%s], %p", static_cast<void*>(this), Kind(), static_cast<void*>(this));
  ClearCalculatedRouteNames();
  limit = 0;
  m_zoomLevel = 0.0;
  std::fill(std::begin(screenRect), std::end(screenRect), 0);
}

// The labels hold plain pointers into roads and may be kept alive elsewhere, so the pointer is cut
// here. The list itself stays; callers empty it afterwards, as no label can be reached through it
// later.
void NaviRouteNameGroup::DetachItems() {
  for (const NaviLineLabelItemRef& item : items) {
    if (!item) continue;
    item->DropCollisionBoxes();
    item->SetRoad(nullptr);
  }
}

// Drops the labels so new ones can be made for the same roads. It resets the road of every item,
// not just of the evaluated ones, and unlike RemoveNaviRouteNameGroup it leaves the zoom, the
// limit and the labels' glyphs alone.
void NaviRouteNameGroup::ResetNaviRouteNameGroup() {
  for (const NaviLineLabelItemRef& item : items) {
    NaviRouteNameItem* road = item ? item->GetRoad() : nullptr;
    if (road == nullptr) continue;
    road->showFrom = veld::kRouteNoShowFrom;
    road->keep = false;
    road->wholeRoadInView = false;
    if (!road->rectList.empty()) {
      ROUTE_LOGI("[this=%p]%s, 重置计算结果,", static_cast<void*>(this), LogName(*road).c_str());
      road->rectList.clear();
    }
  }
  shown.clear();
  DetachItems();
  items.clear();
  evaluatedCount = 0;
}

void NaviRouteNameGroup::RemoveNaviRouteNameGroup() {
  LABEL_LOGI(veld::kLabelLogTagLabel, "[this=%p]移除高亮路名[%s], %p", static_cast<void*>(this), Kind(),
             static_cast<void*>(this));
  // Must come before DetachItems: clearing finds the road records through the labels, and a
  // detached label no longer leads to one. Points and roads stay allocated.
  ClearNaviRouteNameGroup();
  DetachItems();
  items.clear();
}

}  // namespace veld
