// The road names along one navigation route: the route's points (a flat 2D
// form and an optional 3D form) with their cumulative lengths, one record
// per named road section, the navigation line labels made for those roads
// and the state of the per-frame name selection: the boxes laid along each
// road, the run of boxes that holds a name, and the glyphs written there.
//
// The route's creator allocates the buffers, fills points and roads, calls
// PrepareNaviRouteNameGroup and hands the group to the highlighted
// route-name manager, which makes the labels and every frame calls
// PrepareNaviLineLabelItem and then AddNaviRoadLabelToMap.
//
// Threads: the view's logic thread; the group has no lock of its own.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "glyph/label_base/base_label_hash_map.h"
#include "labels/route/navi_route_name_item.h"
#include "labels/route/route_name_constants.h"
#include "labels/text/label_text.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace vitrel {
class Camera;
class Framework;
}  // namespace vitrel

namespace veld {

class NaviLineLabelItem;
using NaviLineLabelItemRef = vitrel::SmartPtr<NaviLineLabelItem>;

// What a frame of the view gives the route names: the camera that projects
// world points, its zoom, projection-centre factors, viewport and ground
// footprint, the camera centre, and the engine switches read per frame.
struct RouteNameView {
  vitrel::Framework* framework = nullptr;
  vitrel::Camera* camera = nullptr;
  float zoomLevel = 0.0f;
  // The projection centre as shares of the viewport width and height.
  float leftFactor = 0.0f;
  float topFactor = 0.0f;
  // left, top, right, bottom (pixels).
  int32_t screenRect[4] = {0, 0, 0, 0};
  // The view's footprint on the ground, four world points (x, y).
  double corners[4][2] = {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
  // The camera centre (world).
  double centre[3] = {0.0, 0.0, 0.0};
  // The map shows 3D roads.
  bool show3DRoad = false;
  // Projections go onto the globe.
  bool globe = false;
  // Text scale of the glyph records (float parameters 0 x 96).
  float textScale = 1.0f;
};

class NaviRouteNameGroup : public vitrel::RefCounted {
 public:
  NaviRouteNameGroup();
  ~NaviRouteNameGroup() override;
  NaviRouteNameGroup(const NaviRouteNameGroup&) = delete;
  NaviRouteNameGroup& operator=(const NaviRouteNameGroup&) = delete;

  // --- the creator's calls
  // Allocates the point arrays and road records (kept as they are when all
  // three counts are unchanged); false for a negative count.
  bool MallocNaviRouteNameBuffer(int32_t pointCount2D, int32_t pointCount3D, int32_t roadCount);
  // Cumulative distances of both point arrays.
  void PrepareNaviRouteNameGroup();
  void SetShowNaviRouteNameCountMap(const std::unordered_map<int32_t, int32_t>& countByLevel);
  void SetVisible(bool visible);

  // --- per frame (the manager)
  void PrepareNaviLineLabelItem(const RouteNameView& view, float worldUnitsPerPixel);
  void AddNaviRoadLabelToMap(const RouteNameView& view, veld::BaseLabelHashMap& map);
  void SetShowing3DRoad(bool show3D);

  // --- clearing
  void RemoveNaviRouteNameGroup();
  void ClearNaviRouteNameGroup();
  void ResetNaviRouteNameGroup();
  void ClearCalculatedRouteNames();
  void ClearLabelItem(NaviLineLabelItem* item, bool keepBoxes);

  bool IsInvalid() const;
  // The route point at route distance `d` (extrapolated before the start
  // and after the end).
  vitrel::Vector3d GetPointAtDistance(double d) const;
  static float GetRoadRankFactor(int32_t type);
  static bool CompareByRank(const NaviLineLabelItemRef& a, const NaviLineLabelItemRef& b);

  // --- selection (shared with the search and the placement)
  bool CheckRectOnScreen(NaviLineLabelItem* item, NameRect* box);
  void ProjectRect(NameRect* box);
  void UpdateRectBox(NameRect* box) const;
  bool CheckRoadInView(NaviRouteNameItem* road);
  static bool RectOverlapsView(const double rect[4], const double corners[4][2]);

  // --- data
  std::vector<NaviLineLabelItemRef> items;
  std::vector<NaviLineLabelItemRef> shown;
  int32_t pointCount = 0;
  const RoutePoint* points = nullptr;
  const double* distances = nullptr;
  double routeBounds[4] = {0.0, 0.0, 0.0, 0.0};
  double boxSize = 0.0;
  double m_zoomLevel = veld::kRouteNameInitialZoom;
  float leftFactor = 0.0f;
  float topFactor = 0.0f;
  int32_t limit = 0;
  int32_t styleClass = veld::kRouteNameStyleClass;
  int32_t styleSubId = veld::kRouteNameStyleSelected;
  int32_t routeTag = 0;
  bool main = false;
  float fontSize = 0.0f;
  int32_t countLimits[veld::kRouteNameLimitLevels];
  bool visible = true;
  int32_t settleFrames = 0;
  std::vector<NaviRouteNameItem> roads;
  int32_t m_routeCount = 0;
  int32_t pointCount2D = 0;
  std::vector<RoutePoint> points2D;
  std::vector<double> distances2D;
  int32_t pointCount3D = 0;
  std::vector<RoutePoint> points3D;
  std::vector<double> distances3D;
  bool shortNameMode = true;
  double viewCorners[4][2] = {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}};
  int32_t screenRect[4] = {0, 0, 0, 0};
  int32_t viewBounds[4] = {0, 0, 0, 0};
  int32_t evaluatedCount = 0;
  bool international = false;
  float lastResolution = 0.0f;

  // --- selection steps
  void KeepNamePosition();
  bool CheckShowedPosition(NaviLineLabelItem* item);
  bool LookForNaviRouteName(NaviLineLabelItem* item);

  // --- position search
  bool LookForNameRect(NaviLineLabelItem* item);
  int32_t SelectForward(NaviLineLabelItem* item, int32_t needed, bool log);
  bool ExpandForward(NaviLineLabelItem* item);
  bool ExpandBackward(NaviLineLabelItem* item);
  std::unique_ptr<NameRect> NextRectForward(NaviLineLabelItem* item, const NameRect& previous, bool extend);
  std::unique_ptr<NameRect> NextRectBackward(NaviLineLabelItem* item, const NameRect& previous, bool extend);
  bool ClassifyRect(NaviLineLabelItem* item, NameRect* box, bool forward);
  // The boxes a name needs: its glyph count, or for international groups
  // ceil(text width / unit).
  int32_t BoxesNeeded(NaviLineLabelItem* item, bool recheck) const;

  // --- glyph placement
  bool CalLabelItem(NaviLineLabelItem* item);
  bool CalLabelItemI18n(NaviLineLabelItem* item);
  bool ReCalLabelItem(NaviLineLabelItem* item, float expectedSpacing);
  void SetUpGlyph(NaviLineLabelItem* item, int32_t j, bool withTextScale);
  bool FinishPlacement(NaviLineLabelItem* item);
  // A world point projected like a box: x, y, depth.
  bool ProjectPoint(const vitrel::Vector3d& world, float out[3]) const;

  // The labels may outlive the group (the label frame and collision items
  // hold them): before its labels are let go they lose their road.
  void DetachItems();

  // The view of the current frame (set by the per-frame calls; tests set
  // it to drive the steps one by one).
  void SetView(const RouteNameView& view) { view_ = view; }

 private:
  // Log name of a road: "高亮路名:[主]name".
  std::string LogName(const NaviRouteNameItem& road) const;
  const char* Kind() const;

  // The view of the current frame (set by the per-frame calls).
  RouteNameView view_;
};

using NaviRouteNameGroupRef = vitrel::SmartPtr<NaviRouteNameGroup>;

}  // namespace veld
