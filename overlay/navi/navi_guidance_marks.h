// The guidance marks of the navigation overlay set: the end point (2D and
// 3D), the end line drawn from it to the car, the arc around the car with
// its colour rule, the direction indicator's angle and the compass ring's
// letters. The set calls updateEndLine after each fix and
// showCompassSector in its update pass.
// The body reads the set that holds it:
// map_navi_overlay_controller_guidance_marks.cpp.
#pragma once

#include <stdint.h>

#include "overlay/core/map_overlay_types.h"
#include "overlay/navi/map_navi_point_overlay_item.h"
#include "overlay/navi/navi_controller_constants.h"
#include "overlay/navi/navi_controller_types.h"

namespace veld {

class MapNaviOverlayControllerInnerImpl;

class NaviGuidanceMarks {
 public:
  explicit NaviGuidanceMarks(MapNaviOverlayControllerInnerImpl& set) : m_set(set) {}
  NaviGuidanceMarks(const NaviGuidanceMarks&) = delete;
  NaviGuidanceMarks& operator=(const NaviGuidanceMarks&) = delete;

  void setEndPoint(const Coord3D<double>& point, OverlayCoordType type);
  void setEndPoint3d(const Coord3D<double>& point, OverlayCoordType type);
  // Whether the end point (3D while the view draws ghosts) is off the map
  // centre.
  bool isEndPointAwayFromCenter();
  void setEndLine(const EndLineInfo& info);
  void setNaviArcInfo(const NaviArcInfo& info);
  void setArcColorsAndAngles(const NaviArcOption& option);
  // The plain colour the arc was last given.
  int32_t getLastArcColor() const;
  void setDirIndicatorAngle(int32_t angle);
  void setCompassLabels(const NaviCompassLabels& labels, const int32_t distances[navi::kCompassLabelCount]);
  void setCompassLabels4(const NaviCompassLabels4& labels, const int32_t distances[navi::kCompassLabel4Count]);

  // Steps of the set's fixes: the end line to the car (2D or 3D), and the
  // compass letter of the sector `bearing` falls in.
  void updateEndLine(bool use3d, OverlayCoordType type);
  void showCompassSector(MapNaviPointOverlayItem* compass, double bearing);

 private:
  void refreshArc();
  bool hasPosition(const Coord3D<double>& p) const;

  MapNaviOverlayControllerInnerImpl& m_set;
  Coord3D<double> m_end2D{kNaviNoPosition, kNaviNoPosition, 0.0};
  Coord3D<double> m_end3D{kNaviNoPosition, kNaviNoPosition, 0.0};
  EndLineInfo m_endLine;
  int32_t m_dirIndicatorAngle = 0;
  int32_t m_lastArcColor = navi::kNoColor;
  Coord3D<double> m_endLinePoints[2] = {{kNaviNoPosition, kNaviNoPosition, 0.0},
                                        {kNaviNoPosition, kNaviNoPosition, 0.0}};
  NaviArcInfo m_arcInfo;
  NaviArcOption m_arcOption;
};

}  // namespace veld
