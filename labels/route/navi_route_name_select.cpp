// The route-name selection of a frame: the names of the last frame that can
// stay, then the roads in Rank order until the limit, the test of one name
// box on the screen, and the hand-over to the label frame.
#include <math.h>

#include <algorithm>

#include "glyph/label_base/label_log.h"
#include "labels/line/line_label_placement.h"
#include "labels/route/navi_line_label_item.h"
#include "labels/route/navi_route_name_group.h"
#include "labels/route/route_name_log.h"
#include "render/math/segment2d.h"

namespace veld {

namespace {

// Orientation of (b - a) x (c - a).
double Cross(const double a[2], const double b[2], const double c[2]) {
  // The sign gives the side of line ab that c lies on and zero means collinear. For a (0,0), b
  // (2,0), c (1,1) it is 2 x 1 - 0 x 1 = 2.
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

// Tests only the bounding box of the segment, so it proves p is on ab only together with a zero
// Cross, as PointInQuad uses it.
bool OnSegment(const double a[2], const double b[2], const double p[2]) {
  return std::min(a[0], b[0]) <= p[0] && p[0] <= std::max(a[0], b[0]) && std::min(a[1], b[1]) <= p[1] &&
         p[1] <= std::max(a[1], b[1]);
}

// Whether segments ab and cd touch (end points and collinear overlaps
// count).
bool SegmentsTouch(const double a[2], const double b[2], const double c[2], const double d[2]) {
  auto at = [](const double p[2]) { return vitrel::Point2d{p[0], p[1]}; };
  return vitrel::SegmentsTouch2d(at(a), at(b), at(c), at(d));
}

// Whether p lies inside (or on) the quadrilateral q, by the crossing rule
// with the edges counted as inside.
bool PointInQuad(const double p[2], const double q[4][2]) {
  // Points on an edge are settled first, because the crossing count below may put them on either
  // side depending on the edge.
  for (int32_t i = 0; i < 4; ++i) {
    if (OnSegment(q[i], q[(i + 1) % 4], p) && Cross(q[i], q[(i + 1) % 4], p) == 0) return true;
  }
  bool inside = false;
  for (int32_t i = 0, j = 3; i < 4; j = i++) {
    // One strict and one non-strict side make a corner shared by two edges count once. The test
    // also skips horizontal edges, so the division below never has a zero divisor.
    if ((q[i][1] > p[1]) != (q[j][1] > p[1])) {
      const double x = (q[j][0] - q[i][0]) * (p[1] - q[i][1]) / (q[j][1] - q[i][1]) + q[i][0];
      if (p[0] < x) inside = !inside;
    }
  }
  return inside;
}

}  // namespace

// Goes from cheap to exact: bounding boxes, then full cover, then corners and edges against the
// tilted quadrilateral. A straight road with flat bounds, y 5 to 5 in a view of y 0 to 10, still
// passes the first step, since 5 < 10 and 0 < 5.
bool NaviRouteNameGroup::RectOverlapsView(const double rect[4], const double corners[4][2]) {
  double lo[2] = {corners[0][0], corners[0][1]};
  double hi[2] = {lo[0], lo[1]};
  for (int32_t i = 1; i < 4; ++i) {
    lo[0] = std::min(lo[0], corners[i][0]);
    lo[1] = std::min(lo[1], corners[i][1]);
    hi[0] = std::max(hi[0], corners[i][0]);
    hi[1] = std::max(hi[1], corners[i][1]);
  }
  // rect: min x, min y, max x, max y.
  if (!(rect[0] < hi[0] && lo[0] < rect[2] && rect[1] < hi[1] && lo[1] < rect[3])) return false;
  // A rectangle around the whole view has no corner inside it and may cross none of its edges, so
  // the loop below would miss this case.
  if (rect[0] <= lo[0] && rect[1] <= lo[1] && rect[2] >= hi[0] && rect[3] >= hi[1]) return true;
  const double c[4][2] = {{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}, {rect[0], rect[3]}};
  for (int32_t e = 0; e < 4; ++e) {
    const double* a = c[e];
    const double* b = c[(e + 1) % 4];
    if (PointInQuad(a, corners) || PointInQuad(b, corners)) return true;
    for (int32_t k = 0; k < 4; ++k) {
      if (SegmentsTouch(a, b, corners[k], corners[(k + 1) % 4])) return true;
    }
  }
  return false;
}

bool NaviRouteNameGroup::ProjectPoint(const vitrel::Vector3d& world, float out[3]) const {
  out[0] = out[1] = out[2] = 0.0f;
  if (view_.camera == nullptr) return false;
  vitrel::Vector3f screen;
  const bool ok = ProjectWorldPoint(view_.camera, world, screen, view_.globe, true);
  out[0] = screen.x;
  out[1] = screen.y;
  out[2] = screen.z;
  return ok;
}

void NaviRouteNameGroup::ProjectRect(NameRect* box) {
  if (box == nullptr) return;
  ProjectPoint(vitrel::Vector3d(box->world[0], box->world[1], box->world[2]), box->screen);
}

void NaviRouteNameGroup::UpdateRectBox(NameRect* box) const {
  if (box == nullptr) return;
  // The box is a square around the projected centre: font size 20 gives a half side of 16 and a
  // box 32 pixels wide.
  const double half = static_cast<double>(fontSize) * veld::kNameRectHalfScale;
  box->screenBox[0] = box->screen[0] - half;
  box->screenBox[1] = box->screen[1] - half;
  box->screenBox[2] = box->screen[0] + half;
  box->screenBox[3] = box->screen[1] + half;
}

// Only the centre is tested, borders included, so a box that hangs partly over the screen edge
// still passes. A box of another kind is refused before projection and keeps its old status, and
// screenBox is refreshed only on success.
bool NaviRouteNameGroup::CheckRectOnScreen(NaviLineLabelItem* item, NameRect* box) {
  if (box == nullptr) return false;
  if (box->kind != veld::kNameRectOnRoad && box->kind != veld::kNameRectBend && box->kind != veld::kNameRectBeyond) {
    return false;
  }
  ProjectRect(box);
  const float x = box->screen[0];
  const float y = box->screen[1];
  if (x >= static_cast<float>(screenRect[0]) && x <= static_cast<float>(screenRect[2]) &&
      y >= static_cast<float>(screenRect[1]) && y <= static_cast<float>(screenRect[3])) {
    UpdateRectBox(box);
    box->status = veld::kNameRectOnScreen;
    return true;
  }
  box->status = veld::kNameRectOffScreen;
  // Clearing the flag re-arms CheckRoadInView, which can then react again once the road's bounds
  // return to the view.
  if (item != nullptr && item->GetRoad() != nullptr) item->GetRoad()->wholeRoadInView = false;
  return false;
}

// Fires once when a settled road comes to lie wholly inside the view. Its boxes are dropped so
// that they are searched anew, and the flag set here stops the same thing from happening every
// frame.
bool NaviRouteNameGroup::CheckRoadInView(NaviRouteNameItem* road) {
  if (road == nullptr || settleFrames != 0 || road->wholeRoadInView) return false;
  const double* b = road->bounds;
  const bool inside = b[0] >= viewBounds[0] && b[1] >= viewBounds[1] && b[2] <= viewBounds[2] && b[3] <= viewBounds[3];
  // When inside holds, this can be true only for bounds equal to the view's, and that case does
  // not count as having entered.
  const bool contains =
      b[0] <= viewBounds[0] && b[1] <= viewBounds[1] && b[2] >= viewBounds[2] && b[3] >= viewBounds[3];
  if (!inside || contains) return false;
  road->rectList.clear();
  road->wholeRoadInView = true;
  return true;
}

// A name placed glyph by glyph takes one box per glyph. A self-laid name takes its width over the
// box unit, rounded up: width 95 with unit 20 is 4.75, so 5 boxes.
int32_t NaviRouteNameGroup::BoxesNeeded(NaviLineLabelItem* item, bool recheck) const {
  NaviRouteNameItem* road = item->GetRoad();
  if (!item->IsSelfLayout()) return road->GlyphCount();
  LabelClusters* clusters = road->name->GetClusters();
  const double width = clusters != nullptr ? static_cast<double>(clusters->TotalWidth()) : 0.0;
  // The recheck measures with the clusters' font size alone, while the other case adds the halo on
  // both sides: border 1.5 and size 22 give 25. A unit of zero falls back to the glyph count
  // below.
  const double unit = recheck ? (clusters != nullptr ? static_cast<double>(clusters->GetFontSize()) : 0.0)
                              : 2.0 * item->Style().borderWidth + item->GetFontSize();
  if (!(unit > 0.0)) return road->GlyphCount();
  return static_cast<int32_t>(ceil(width / unit));
}

void NaviRouteNameGroup::AddNaviRoadLabelToMap(const RouteNameView& view, veld::BaseLabelHashMap& map) {
  if (IsInvalid() || items.empty() || limit < 1 || !visible || pointCount < 2) {
    ClearCalculatedRouteNames();
    return;
  }
  // Must be stored before KeepNamePosition, because the projection and the position check read the
  // camera and centre from it.
  view_ = view;
  KeepNamePosition();
  size_t i = 0;
  for (; i < items.size(); ++i) {
    // Names kept from the last frame count too: with a limit of 3 and two kept, the search ends
    // after one new name.
    if (static_cast<int32_t>(shown.size()) >= limit) break;
    NaviLineLabelItem* item = items[i].Get();
    // False ends the whole search, not just this road. The item that caused it is not included in
    // i, and so not in evaluatedCount.
    if (!LookForNaviRouteName(item)) break;
    if (item->GetRoad() != nullptr) item->GetRoad()->keep = false;
  }
  evaluatedCount = std::max(evaluatedCount, static_cast<int32_t>(i));
  for (size_t k = 0; k < shown.size(); ++k) {
    NaviLineLabelItem* item = shown[k].Get();
    const NaviRouteNameItem* road = item->GetRoad();
    ROUTE_LOGI("[this=%p]%s, 确定显示 %d/%d/%d, 路长：%f, 类型：%d, Rank：%f, 指针：%p", static_cast<void*>(this),
               LogName(*road).c_str(), static_cast<int32_t>(k), static_cast<int32_t>(shown.size()), limit, road->length,
               road->type, static_cast<double>(road->rank), static_cast<void*>(item));
    map[item->GetLabelKey()] = veld::BaseLabelItemRef(item);
  }
}

void NaviRouteNameGroup::KeepNamePosition() {
  // Fixed before the loop, since entries added during it go behind the old ones. The erase at the
  // end removes exactly these first n, which leaves only what this frame's layout added.
  const size_t n = shown.size();
  ROUTE_LOGI("[this=%p]高亮路名：%s, 保持路名位置 %d", static_cast<void*>(this), main ? "主选" : "备选",
             static_cast<int32_t>(n));
  int32_t kept = 0;
  for (size_t k = 0; k < n; ++k) {
    NaviLineLabelItemRef item = shown[k];
    NaviRouteNameItem* road = item->GetRoad();
    // The limit is tested first, so once it is reached the remaining old names are dropped without
    // being projected or laid out.
    const bool stays = kept < limit && CheckShowedPosition(item.Get()) &&
                       (item->IsSelfLayout() ? CalLabelItemI18n(item.Get()) : CalLabelItem(item.Get()));
    if (stays) {
      ++kept;
      ROUTE_LOGI("[this=%p]%s, %s, %d", static_cast<void*>(this), LogName(*road).c_str(), "保持显示", road->showFrom);
    } else {
      ROUTE_LOGI("[this=%p]%s, %s, %d", static_cast<void*>(this), LogName(*road).c_str(), "不保持显示", road->showFrom);
      // LookForNaviRouteName skips a road whose showFrom is set, so the reset lets this road be
      // searched again in the same frame.
      road->showFrom = veld::kRouteNoShowFrom;
      item->Glyphs().Free();
      item->DropCollisionBoxes();
    }
  }
  shown.erase(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(n));
}

bool NaviRouteNameGroup::CheckShowedPosition(NaviLineLabelItem* item) {
  NaviRouteNameItem* road = item->GetRoad();
  if (road == nullptr || road->showFrom < 0) return false;
  // A true result means the box list was just emptied, so the old position no longer refers to
  // anything.
  if (CheckRoadInView(road)) return false;
  road->reference[0] = static_cast<int32_t>(view_.centre[0]);
  road->reference[1] = static_cast<int32_t>(view_.centre[1]);
  road->reference[2] = static_cast<int32_t>(view_.centre[2]);
  const int32_t count = static_cast<int32_t>(road->rectList.size());
  const int32_t needed = BoxesNeeded(item, true);
  ROUTE_LOGI("[this=%p]%s, %s, %d, 从 %d 开始显示", static_cast<void*>(this), LogName(*road).c_str(), "复查位置", count,
             road->showFrom);
  // One box off the screen rejects the old position. With showFrom 2 and 4 boxes needed, boxes 2
  // to 5 are checked, and a shorter list ends the loop early.
  for (int32_t j = road->showFrom; j < count && j < road->showFrom + needed; ++j) {
    NameRect* box = road->rectList[static_cast<size_t>(j)].get();
    CheckRectOnScreen(item, box);
    ROUTE_LOGI("[this=%p]%s, %s, %d, %d, type=%d, status=%d", static_cast<void*>(this), LogName(*road).c_str(),
               "复查位置", count, j, box->kind, box->status);
    if (box->status != veld::kNameRectOnScreen) return false;
  }
  // The neighbours on both sides of the name, boxes 1 and 6 in that example, get fresh screen
  // positions but no check, so they may lie off the screen.
  if (road->showFrom >= 1) {
    NameRect* before = road->rectList[static_cast<size_t>(road->showFrom - 1)].get();
    ProjectRect(before);
    UpdateRectBox(before);
  }
  if (road->showFrom + needed < count && road->showFrom + needed >= 0) {
    NameRect* after = road->rectList[static_cast<size_t>(road->showFrom + needed)].get();
    ProjectRect(after);
    UpdateRectBox(after);
  }
  return true;
}

// The result says whether to go on to the next road, not whether a name was found. Roads that are
// skipped, hidden or already shown also give true.
bool NaviRouteNameGroup::LookForNaviRouteName(NaviLineLabelItem* item) {
  NaviRouteNameItem* road = item != nullptr ? item->GetRoad() : nullptr;
  if (road == nullptr) return true;
  if (road->showFrom >= 0) {
    ROUTE_LOGI("[this=%p]%s, %s, %d, %d", static_cast<void*>(this), LogName(*road).c_str(), "已经显示",
               static_cast<int32_t>(road->rectList.size()), road->showFrom);
    return true;
  }
  // A road outside the current points is never searched.
  if (!road->HasValidRange()) return true;
  const int32_t g = road->GlyphCount();
  const double h = boxSize;
  if (item->IsSelfLayout()) {
    LabelClusters* clusters = road->name->GetClusters();
    const double width = clusters != nullptr ? static_cast<double>(clusters->TotalWidth()) : 0.0;
    const double w = static_cast<double>(lastResolution);
    // Text width plus the halo on both sides of each glyph, with a tenth to spare: w 2, width 100,
    // border 1.5 and 5 glyphs give 220 + 33 = 253 world units.
    road->nameLength = veld::kRouteI18nStretch * w * width +
                       2.0 * veld::kRouteI18nStretch * w * item->Style().borderWidth * item->Glyphs().Count();
  } else {
    // Measured between the centres of the first and last box, hence one step fewer than glyphs: 6
    // glyphs at box size 46 need 230.
    road->nameLength = h * (g - 1);
  }
  // Short-name mode asks for half the boxes, rounded up: 7 glyphs at size 46 need 4 x 46 = 184
  // instead of 276.
  road->requiredLength = shortNameMode && !item->IsSelfLayout() ? h * ((g + 1) / 2) : road->nameLength;
  if (road->length < road->requiredLength) {
    // Only a road whose weighted length is under two boxes stops the search. At box size 46 the
    // mark is 92: a type 0 road of 80 gives 88 and stops it, one of 90 gives 99 and is merely
    // skipped.
    if (road->length * GetRoadRankFactor(road->type) >= 2.0 * h) {
      ROUTE_LOGI("[this=%p]%s, %s", static_cast<void*>(this), LogName(*road).c_str(), "路太短，不显示");
      return true;
    }
    ROUTE_LOGI("[this=%p]%s, %s", static_cast<void*>(this), LogName(*road).c_str(), "后面的路都太短，不再计算");
    return false;
  }
  if (!RectOverlapsView(road->bounds, viewCorners)) {
    ClearLabelItem(item, true);
    return true;
  }
  for (const NaviLineLabelItemRef& other : shown) {
    const NaviRouteNameItem* shownRoad = other->GetRoad();
    // Two roads with the same name hash show one name, and the one already in shown wins, so kept
    // names take precedence over new ones.
    if (shownRoad != nullptr && shownRoad->nameHash == road->nameHash) {
      ROUTE_LOGI("[this=%p]%s, 同名路名已经显示, %s", static_cast<void*>(this), LogName(*road).c_str(),
                 LogName(*shownRoad).c_str());
      ClearLabelItem(item, true);
      return true;
    }
  }
  const bool found = LookForNameRect(item);
  if (found && (item->IsSelfLayout() ? CalLabelItemI18n(item) : CalLabelItem(item))) return true;
  // Reached when no position was found or the layout failed. A showFrom left behind would make
  // later calls treat the road as already shown.
  road->showFrom = veld::kRouteNoShowFrom;
  ClearLabelItem(item, true);
  return true;
}

}  // namespace veld
