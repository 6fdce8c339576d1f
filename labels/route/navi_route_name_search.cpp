// The position search of a road name: square name boxes laid from the
// road's start along the route (kept from frame to frame), a re-scan for a
// run of on-screen boxes without a sharp bend that is long enough for the
// name, and the expansion of a run beyond the road's end or before its
// start.
#include <math.h>

#include <algorithm>

#include "glyph/label_base/label_log.h"
#include "labels/route/navi_line_label_item.h"
#include "labels/route/navi_route_name_group.h"
#include "labels/route/route_name_log.h"

namespace veld {

namespace {

double Distance3(const double a[3], const double b[3]) {
  const double dx = b[0] - a[0];
  const double dy = b[1] - a[1];
  const double dz = b[2] - a[2];
  return sqrt(dx * dx + dy * dy + dz * dz);
}

void SetWorld(NameRect* box, const vitrel::Vector3d& p) {
  box->world[0] = p.x;
  box->world[1] = p.y;
  box->world[2] = p.z;
}

// The run [start, end] that holds the name: showFrom and the distance of
// its last box.
void SetRun(NaviRouteNameItem* road, int32_t start, int32_t end, int32_t showFrom) {
  // The indices are inclusive and end has to be a valid box of rectList. ReCalLabelItem later
  // widens the name between runStart and runEnd.
  road->runStart = start;
  road->runEnd = end;
  road->showFrom = showFrom;
  road->lastBoxDistance = road->rectList[static_cast<size_t>(end)]->distance;
}

// The length of the run of on-screen boxes at the end of the list; a bend
// box is counted and ends it (it starts the run after it).
int32_t TrailingRun(const std::vector<std::unique_ptr<NameRect>>& list) {
  int32_t n = 0;
  for (auto it = list.rbegin(); it != list.rend(); ++it) {
    if ((*it)->status != veld::kNameRectOnScreen) break;
    ++n;
    if ((*it)->kind == veld::kNameRectBend) break;
  }
  return n;
}

// The same at the start of the list.
int32_t LeadingRun(const std::vector<std::unique_ptr<NameRect>>& list) {
  int32_t n = 0;
  for (const auto& box : list) {
    if (box->status != veld::kNameRectOnScreen) break;
    ++n;
    if (box->kind == veld::kNameRectBend) break;
  }
  return n;
}

}  // namespace

// Finds the next box about one box size from the previous one in a straight line, not along the
// route. Where the road curves, the straight distance falls short of h, so the route distance is
// pushed on by the shortfall and tried again: with h at 10 and a straight distance of 7, the next
// try lies 3 further along.
std::unique_ptr<NameRect> NaviRouteNameGroup::NextRectForward(NaviLineLabelItem* item, const NameRect& previous,
                                                              bool extend) {
  NaviRouteNameItem* road = item->GetRoad();
  double limitDistance = road->endDistance;
  if (extend) {
    const double routeEnd = pointCount >= 1 ? distances[pointCount - 1] : road->endDistance;
    // The name may stick out by the part that does not fit the road, but not past the route. With
    // a road end of 1000, a name length of 120 and a required length of 80 the limit is 1040.
    limitDistance = std::min(road->endDistance + road->nameLength - road->requiredLength, routeEnd);
  }
  const double h = boxSize;
  double d = previous.distance + h;
  auto box = std::make_unique<NameRect>();
  for (;;) {
    if (d > limitDistance) {
      if (!extend) road->searchState = veld::kRouteSearchReachedEnd;
      return nullptr;
    }
    box->distance = d;
    SetWorld(box.get(), GetPointAtDistance(d));
    const double s = h - Distance3(previous.world, box->world);
    d += s;
    if (!(s > h / veld::kRouteNameShortSegmentDivisor)) break;
  }
  return box;
}

std::unique_ptr<NameRect> NaviRouteNameGroup::NextRectBackward(NaviLineLabelItem* item, const NameRect& previous,
                                                               bool extend) {
  NaviRouteNameItem* road = item->GetRoad();
  double limitDistance = road->startDistance;
  if (extend) {
    const double routeStart = pointCount >= 1 ? distances[0] : road->startDistance;
    limitDistance = std::max(road->startDistance - road->nameLength + road->requiredLength, routeStart);
  }
  const double h = boxSize;
  double d = previous.distance - h;
  auto box = std::make_unique<NameRect>();
  for (;;) {
    if (d < limitDistance) {
      if (extend) road->searchState = veld::kRouteSearchNoBackward;
      return nullptr;
    }
    box->distance = d;
    SetWorld(box.get(), GetPointAtDistance(d));
    const double s = h - Distance3(previous.world, box->world);
    d -= s;
    if (!(s > h / veld::kRouteNameShortSegmentDivisor)) break;
  }
  return box;
}

// Has to be called before b joins rectList, since the list's end box is taken as b's neighbour.
// The bend is marked on that neighbour, because the angle there is known only once b exists; b
// itself gets its kind from the road's range alone.
bool NaviRouteNameGroup::ClassifyRect(NaviLineLabelItem* item, NameRect* b, bool forward) {
  if (b == nullptr) return false;
  NaviRouteNameItem* road = item->GetRoad();
  b->kind = veld::kNameRectOnRoad;
  if (b->distance > road->endDistance || b->distance < road->startDistance) b->kind = veld::kNameRectBeyond;
  auto& list = road->rectList;
  if (list.size() >= 2) {
    NameRect* a = forward ? list.back().get() : list.front().get();
    const NameRect* bb = forward ? list[list.size() - 2].get() : list[1].get();
    const double ux = a->world[0] - bb->world[0];
    const double uy = a->world[1] - bb->world[1];
    const double vx = b->world[0] - a->world[0];
    const double vy = b->world[1] - a->world[1];
    const double uu = ux * ux + uy * uy;
    const double vv = vx * vx + vy * vy;
    double cosine = 1.0;
    // Boxes that nearly coincide have no usable direction, so the cosine stays 1. Going straight
    // on gives 1 and a right angle 0; height is left out.
    if (uu * vv > veld::kNameRectDegenerate) cosine = (ux * vx + uy * vy) / (sqrt(uu) * sqrt(vv));
    if (cosine < veld::kNameRectBendCosine) a->kind = veld::kNameRectBend;
  }
  return true;
}

// Tests the stored boxes against the current view again and stops at the first run of at least g
// boxes. When none is found it returns the length of the run that reaches the list's end, from
// which the caller goes on counting.
int32_t NaviRouteNameGroup::SelectForward(NaviLineLabelItem* item, int32_t g, bool log) {
  NaviRouteNameItem* road = item->GetRoad();
  auto& list = road->rectList;
  const int32_t k = static_cast<int32_t>(list.size());
  int32_t n = 0;
  for (int32_t i = 0; i < k; ++i) {
    NameRect* box = list[static_cast<size_t>(i)].get();
    CheckRectOnScreen(item, box);
    if (box->status == veld::kNameRectOnScreen) {
      int32_t next = n + 1;
      // A bend box closes the run before it and, if that run is too short, becomes the first box
      // of the next one.
      if (box->kind == veld::kNameRectBend && n >= 1) {
        if (next >= g) {
          SetRun(road, i - n, i, i + 1 - (next + g) / 2);
          return next;
        }
        next = 1;
      }
      n = next;
    } else {
      if (n >= g) {
        // Centres g glyphs in the run. With g at 4 and boxes 2 to 7 on screen, i is 8, n is 6 and
        // showFrom is 8 - 5 = 3, which leaves boxes 2 and 7 spare.
        SetRun(road, i - n, i - 1, i - (n + g) / 2);
        return n;
      }
      n = 0;
    }
  }
  if (n < g) return n;
  SetRun(road, k - n, k - 1, k - (n + g) / 2);
  if (log) {
    ROUTE_LOGI("[this=%p]%s, 找到位置, %d, 从 %d 开始显示 到 %f", static_cast<void*>(this), LogName(*road).c_str(), n,
               road->showFrom, road->lastBoxDistance);
  }
  return n;
}

// Re-scans the boxes kept from earlier calls, then appends new ones while the road allows it, and
// expands past the road as a last resort. The range check comes first because the first box
// indexes points and distances by startIndex.
bool NaviRouteNameGroup::LookForNameRect(NaviLineLabelItem* item) {
  NaviRouteNameItem* road = item->GetRoad();
  if (road == nullptr || !road->HasValidRange()) return false;
  const int32_t g = BoxesNeeded(item, false);
  if (g < 1) return false;
  // Taken from the view's centre, so the offsets of glyphs near it stay small enough for floats;
  // the fraction is cut.
  road->reference[0] = static_cast<int32_t>(view_.centre[0]);
  road->reference[1] = static_cast<int32_t>(view_.centre[1]);
  road->reference[2] = static_cast<int32_t>(view_.centre[2]);
  ROUTE_LOGI("[this=%p]%s, 生成文字框", static_cast<void*>(this), LogName(*road).c_str());
  auto& list = road->rectList;
  int32_t n = 0;
  NameRect* last = nullptr;
  bool search = true;
  if (!list.empty()) {
    last = list.back().get();
    n = SelectForward(item, g, !item->IsSelfLayout());
    if (road->searchState == veld::kRouteSearchNoBackward) {
      ROUTE_LOGI("[this=%p]%s, %d, %d, 从 %d 开始显示", static_cast<void*>(this), LogName(*road).c_str(),
                 road->searchState, n, road->showFrom);
      return n >= g;
    }
    // ReCalLabelItem sets keep when a re-spread fails for lack of room, which sends the search on
    // to lengthen a run that already has g boxes.
    if (n >= g && !road->keep) return true;
    search = road->searchState == veld::kRouteSearchForward;
    // The run the re-scan found stands when no box can follow.
    if (!search && n >= g) return true;
    // The search goes on from the run that reaches the last box, not from
    // one that ended earlier in the list.
    if (n >= g && road->runEnd != static_cast<int32_t>(list.size()) - 1) n = TrailingRun(list);
  } else {
    // The first box: at the road's start point.
    auto first = std::make_unique<NameRect>();
    first->distance = distances[road->startIndex];
    const RoutePoint& p = points[road->startIndex];
    first->world[0] = p.x;
    first->world[1] = p.y;
    first->world[2] = p.z;
    road->searchState = veld::kRouteSearchForward;
    ClassifyRect(item, first.get(), true);
    if (CheckRectOnScreen(item, first.get())) n = 1;
    list.push_back(std::move(first));
    // The raw pointer stays valid while the list grows, as the vector moves its unique_ptrs and
    // not the boxes.
    last = list.back().get();
  }
  while (search) {
    std::unique_ptr<NameRect> b = NextRectForward(item, *last, false);
    if (!b) break;
    ClassifyRect(item, b.get(), true);
    if (CheckRectOnScreen(item, b.get())) {
      if (last->kind == veld::kNameRectBend) {
        // b is dropped here and in the off-screen case below, so the finished run still ends at
        // the list's last box, which the SetRun after the loop counts back from.
        if (n >= g) break;
        n = 1;
      }
      n = n + 1;
    } else {
      if (n >= g) break;
      n = 0;
    }
    list.push_back(std::move(b));
    last = list.back().get();
  }
  if (n < g) {
    ROUTE_LOGI("[this=%p]%s, 没找到位置, %d, 从 %d 开始显示", static_cast<void*>(this), LogName(*road).c_str(), n,
               road->showFrom);
    if (item->IsSelfLayout()) return false;
    return ExpandForward(item) || ExpandBackward(item);
  }
  const int32_t k = static_cast<int32_t>(list.size());
  SetRun(road, k - n, k - 1, k - (n + g) / 2);
  LABEL_LOGI(veld::kRouteNameLogTag,
             "[this=%p]%s, 找到位置个数:%d, 开始显示位置:%d 从 %f 开始显示 到 %f 道路长度:%f 名称长度:%f "
             "名称在道路上的长度:%f",
             static_cast<void*>(this), LogName(*road).c_str(), n, road->showFrom, list.front()->distance,
             road->lastBoxDistance, road->length, road->nameLength, road->requiredLength);
  return true;
}

bool NaviRouteNameGroup::ExpandForward(NaviLineLabelItem* item) {
  NaviRouteNameItem* road = item->GetRoad();
  if (road->showFrom >= 0) return true;
  if (road->searchState == veld::kRouteSearchNoBackward) return false;
  auto& list = road->rectList;
  if (list.empty()) return false;
  const int32_t g = BoxesNeeded(item, false);
  ROUTE_LOGI("[this=%p]%s, 向前外扩", static_cast<void*>(this), LogName(*road).c_str());
  int32_t n = TrailingRun(list);
  if (n < g / 2) return false;
  road->searchState = veld::kRouteSearchExpanded;
  NameRect* last = list.back().get();
  for (;;) {
    std::unique_ptr<NameRect> b = NextRectForward(item, *last, true);
    if (!b) break;
    ClassifyRect(item, b.get(), true);
    if (!CheckRectOnScreen(item, b.get())) break;
    list.push_back(std::move(b));
    ++n;
    last = list.back().get();
  }
  const int32_t k = static_cast<int32_t>(list.size());
  const int32_t start = k - n;
  // A run that starts at the list's first box is refused here, and LookForNameRect goes on to
  // ExpandBackward.
  if (start <= 0 || n < g) return false;
  // The name is not centred here: it begins at the run's first box, so as much of it as possible
  // stays on the road.
  SetRun(road, start, k - 1, start);
  ROUTE_LOGI("[this=%p]%s, 找到位置, %d, 从 %d 开始显示 到 %f", static_cast<void*>(this), LogName(*road).c_str(), n,
             road->showFrom, road->lastBoxDistance);
  return true;
}

bool NaviRouteNameGroup::ExpandBackward(NaviLineLabelItem* item) {
  NaviRouteNameItem* road = item->GetRoad();
  if (road->showFrom >= 0) return true;
  auto& list = road->rectList;
  if (list.empty() || list.front()->kind == veld::kNameRectBeyond) return false;
  const int32_t g = BoxesNeeded(item, false);
  ROUTE_LOGI("[this=%p]%s, 向后外扩", static_cast<void*>(this), LogName(*road).c_str());
  int32_t n = LeadingRun(list);
  if (n < g / 2) return false;
  NameRect* first = list.front().get();
  for (;;) {
    std::unique_ptr<NameRect> b = NextRectBackward(item, *first, true);
    if (b) ClassifyRect(item, b.get(), false);
    if (!b || !CheckRectOnScreen(item, b.get())) {
      // Set for the route limit and for an off-screen box alike, so later calls of LookForNameRect
      // only re-scan the list.
      road->searchState = veld::kRouteSearchNoBackward;
      break;
    }
    // Inserting at the front shifts the existing box indices by one, so the run is set only after
    // the loop.
    list.insert(list.begin(), std::move(b));
    ++n;
    first = list.front().get();
  }
  if (n < g) return false;
  // With 7 boxes and g at 4 the name starts at box 1 of 0 to 6; an odd spare box falls behind it.
  SetRun(road, 0, n - 1, (n - g) / 2);
  ROUTE_LOGI("[this=%p]%s, 找到位置, %d, 从 %d 开始显示 到 %f", static_cast<void*>(this), LogName(*road).c_str(), n,
             road->showFrom, road->lastBoxDistance);
  return true;
}

}  // namespace veld
