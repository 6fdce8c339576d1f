// Route-name test support: a map-core camera over a synthetic route, the
// frame view the group reads from it, and groups built from road tables.
#pragma once

#include <math.h>

#include <algorithm>
#include <string>
#include <vector>

#include "labels/line/tests/line_label_test_camera.h"
#include "labels/route/navi_line_label_item.h"
#include "labels/route/navi_route_name_group.h"

namespace route_test {

using line_label_test::kTargetX;
using line_label_test::kTargetY;
using line_label_test::kViewSize;

// One road of a synthetic route: its name, first point and point count,
// Rank, road class and name hash.
struct RoadRow {
  const char16_t* name;
  int32_t start;
  int32_t count;
  float rank;
  int32_t type;
  int32_t hash;
};

inline void SetName(veld::NaviRouteNameItem* road, const char16_t* name) {
  road->name->SetPlainText(reinterpret_cast<const uint16_t*>(name));
}

// A group over `points` (2D form only) with `rows` as its roads; distances
// and roads prepared on the 2D points.
inline veld::NaviRouteNameGroupRef MakeGroup(const std::vector<veld::RoutePoint>& points,
                                             const std::vector<RoadRow>& rows, bool main = true) {
  veld::NaviRouteNameGroupRef group = vitrel::MakeSmart<veld::NaviRouteNameGroup>();
  group->MallocNaviRouteNameBuffer(static_cast<int32_t>(points.size()), 0, static_cast<int32_t>(rows.size()));
  std::copy(points.begin(), points.end(), group->points2D.begin());
  group->main = main;
  for (size_t i = 0; i < rows.size(); ++i) {
    veld::NaviRouteNameItem& road = group->roads[i];
    SetName(&road, rows[i].name);
    road.start2D = rows[i].start;
    road.count2D = rows[i].count;
    road.rank = rows[i].rank;
    road.type = rows[i].type;
    road.nameHash = rows[i].hash;
    road.roadNumber = static_cast<int32_t>(i) + 1;
  }
  group->PrepareNaviRouteNameGroup();
  group->SetShowing3DRoad(false);
  return group;
}

// `n` points on a straight line through the target along x, `step` apart,
// the first at target x + `from`.
inline std::vector<veld::RoutePoint> StraightRoute(int32_t n, int32_t step, int32_t from, int32_t y = 0) {
  std::vector<veld::RoutePoint> points;
  for (int32_t i = 0; i < n; ++i) {
    veld::RoutePoint p;
    p.x = static_cast<int32_t>(kTargetX) + from + i * step;
    p.y = static_cast<int32_t>(kTargetY) + y;
    points.push_back(p);
  }
  return points;
}

// The level style of the test names: font size 20, spacing 100 %.
inline veld::LineLabelLevelStyle TestStyle(float fontSize = 20.0f) {
  veld::LineLabelLevelStyle style;
  style.fontSize = fontSize;
  style.fillColor = 0xFF202020;
  style.borderColor = 0xFFFFFFFF;
  style.spacingPercent = 100.0f;
  return style;
}

// One label per named road, in Rank order, as the manager makes them.
inline void MakeItems(veld::NaviRouteNameGroup* group, const veld::LineLabelLevelStyle& style) {
  for (veld::NaviRouteNameItem& road : group->roads) {
    veld::NaviLineLabelItemRef item =
        veld::NaviLineLabelItem::GenLineLabelWithStyle(nullptr, 1.0f, false, &road, &style, 16, group->international);
    if (item) group->items.push_back(item);
  }
  std::stable_sort(group->items.begin(), group->items.end(), veld::NaviRouteNameGroup::CompareByRank);
  if (!group->items.empty()) group->fontSize = group->items[0]->GetFontSize();
}

// The camera of the tests with its frame view.
struct TestView {
  explicit TestView(float pitch = 0.0f, float zoom = 16.0f) {
    line_label_test::SetUpCamera(camera, pitch);
    camera.SetZoomLevel(zoom);
    view.camera = &camera;
    view.zoomLevel = zoom;
    view.leftFactor = 0.5f;
    view.topFactor = 0.5f;
    view.screenRect[2] = static_cast<int32_t>(kViewSize);
    view.screenRect[3] = static_cast<int32_t>(kViewSize);
    view.centre[0] = kTargetX;
    view.centre[1] = kTargetY;
    const float corners[4][2] = {{0, 0}, {kViewSize, 0}, {kViewSize, kViewSize}, {0, kViewSize}};
    for (int32_t i = 0; i < 4; ++i) {
      vitrel::Vector3d ground;
      camera.ScreenToGround(corners[i][0], corners[i][1], 0.0, ground);
      view.corners[i][0] = ground.x;
      view.corners[i][1] = ground.y;
    }
  }
  // World units per pixel at the target.
  float Resolution() const { return camera.GetPixelUnit(); }

  maco::MapCoreCamera camera;
  veld::RouteNameView view;
};

}  // namespace route_test
