// The guidance marks of MapNaviOverlayController (NaviGuidanceMarks), run on
// the navigation overlay set that holds them; the class is declared below the
// set, its body built on it.
#include <math.h>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "overlay/navi/map_navi_line_overlay_item.h"
#include "overlay/navi/map_navi_overlay_controller.h"
#include "overlay/navi/navi_guidance_marks.h"
#include "overlay/navi/navi_set_lock.h"
#include "overlay/point/map_sector_overlay_item.h"

namespace veld {

namespace {

// Refills the compass's label sub-icons: one a record, `distances[i]`
// (none: 0) times `scale` from the compass, placed by `place(i, d, &label)`.
// False, with no labels left, when no record holds a texture.
template <class Place>
bool FillCompassLabels(MapNaviPointOverlayItem* compass, const NaviTextureRecord* records, int32_t count,
                       const int32_t* distances, float scale, bool labelMode, Place place) {
  compass->subIcons().clearSubIcons();
  bool any = false;
  // One record with a texture is enough. The loop below then adds a label for every record, even
  // one without a texture, so label ids keep matching record indexes.
  for (int32_t i = 0; i < count; ++i) any = any || records[i].resId != navi::kNoTexture;
  if (!any) return false;
  compass->setLabelMode(labelMode);
  for (int32_t i = 0; i < count; ++i) {
    const NaviTextureRecord& r = records[i];
    // The distance is taken at the car logo scale in force now, which lets setCarLogoScaleByItem
    // later apply a plain ratio. A distance of 100 at scale 1.5 is stored as 150, and a change to
    // 3.0 doubles it to 300.
    const double d = static_cast<double>(distances != nullptr ? distances[i] : 0) * scale;
    PointSubIcon label;
    // showCompassSector compares this id with the entries of kSectorLabels, so it must stay the
    // record's index.
    label.id = i;
    label.textureId = r.resId;
    label.billboardType = navi::kLabelKind;
    label.scale = r.scale * scale;
    label.displayWidth = r.width;
    label.displayHeight = r.height;
    place(i, d, &label);
    compass->subIcons().addSubIcon(label);
  }
  return true;
}

}  // namespace

// Compares the end point with the map centre axis by axis; a difference above the tolerance on one
// axis is enough for true. Without a view or a posture the answer is false.
bool NaviGuidanceMarks::isEndPointAwayFromCenter() {
  IMapView* view = m_set.mainView();
  if (view == nullptr || view->getPosture() == nullptr) return false;
  NAVI_SET_LOCKED(m_set);
  double cx = 0.0, cy = 0.0;
  view->getPosture()->getMapCenter(cx, cy);
  // The ghost draw state selects the end point given by setEndPoint3d, otherwise the one from
  // setEndPoint is used. The two are stored apart and neither call updates the other.
  const Coord3D<double> end = view->isGhostDrawState() ? m_end3D : m_end2D;
  return !(fabs(end.x - cx) <= navi::kUnsetTolerance && fabs(end.y - cy) <= navi::kUnsetTolerance);
}

// Shows the one label whose sector holds the bearing and hides the others. The seven sectors are
// half-open, so a bearing exactly on a border belongs to the sector that starts there. The bearing
// is not wrapped: whatever lies outside the seven sectors gets the north label.
void NaviGuidanceMarks::showCompassSector(MapNaviPointOverlayItem* compass, double bearing) {
  int32_t shown = navi::kNorthLabel;
  for (int32_t k = 0; k < 7; ++k) {
    const double low = navi::kFirstSectorStart + navi::kSectorWidth * k;
    if (bearing >= low && bearing < low + navi::kSectorWidth) {
      shown = navi::kSectorLabels[k];
      break;
    }
  }
  // Writes the flag of each label, not just the chosen one, so the label shown for the previous
  // bearing disappears.
  for (int32_t i = 0; i < compass->subIcons().getSubIconCount(); ++i) {
    const PointSubIcon* label = compass->subIcons().getSubIconAt(i);
    if (label == nullptr) continue;
    if (PointSubIcon* editable = compass->subIcons().findSubIcon(label->id)) editable->visible = label->id == shown;
  }
}

// A point counts as missing as soon as x or y is near the unset value; z is not looked at.
bool NaviGuidanceMarks::hasPosition(const Coord3D<double>& p) const {
  return !NaviNearUnset(p.x) && !NaviNearUnset(p.y);
}

void NaviGuidanceMarks::setEndPoint(const Coord3D<double>& point, OverlayCoordType type) {
  NAVI_SET_LOCKED(m_set);
  VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]setEndPoint lon=%f, lat=%f, z=%f, coordType=%d",
            static_cast<void*>(&m_set), point.x, point.y, point.z, type);
  // Stored before the item is looked up, because updateEndLine reads it and
  // isEndPointAwayFromCenter needs it even when there is no end point item.
  m_end2D = point;
  if (auto* end = dynamic_cast<MapPointOverlayItem*>(m_set.baseItem(NaviItemIndexEndPoint))) {
    end->setPosition(point, type, true);
  }
  updateEndLine(false, type);
}

void NaviGuidanceMarks::setEndPoint3d(const Coord3D<double>& point, OverlayCoordType type) {
  VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]setEndPoint3d lon=%f, lat=%f, z=%f, coordType=%d",
            static_cast<void*>(&m_set), point.x, point.y, point.z, type);
  if (m_set.mainView() == nullptr) return;
  NAVI_SET_LOCKED(m_set);
  m_end3D = point;
  // The 3D setter needs the MapPoint3DOverlayItem type, while setEndPoint is content with the
  // plain point item. If the cast fails, the point is still kept and the end line still updated.
  if (auto* end = dynamic_cast<MapPoint3DOverlayItem*>(m_set.baseItem(NaviItemIndexEndPoint))) {
    end->setPosition3D(point, type, true);
  }
  updateEndLine(true, type);
}

// Joins the end point to the car, end point first and car second. It takes no lock itself;
// setEndPoint and setEndPoint3d call it with the set's lock held. It leaves the line as it was
// when the end point or the car position it needs is still unset.
void NaviGuidanceMarks::updateEndLine(bool use3d, OverlayCoordType type) {
  if (m_set.mainView() == nullptr) return;
  const bool has2D = hasPosition(m_end2D);
  const bool has3D = hasPosition(m_end3D);
  if (!has2D && !has3D) return;
  auto* line = dynamic_cast<MapNaviLineOverlayItem*>(m_set.baseItem(NaviItemIndexEndLine));
  if (line == nullptr) return;
  if (!use3d) {
    if (!has2D || !hasPosition(m_set.m_car2D.postion)) return;
    m_endLinePoints[0] = m_end2D;
    m_endLinePoints[1] = m_set.m_car2D.postion;
    line->setEndPoints(m_endLinePoints, type);
    // Until the set has a 3D car position, the 2D pair also serves as the 3D line. Afterwards the
    // 3D points belong to the use3d branch, and a 2D update must not overwrite them.
    if (!m_set.m_has3DPosition) line->setEndPoints3D(m_endLinePoints, type);
    return;
  }
  if (!hasPosition(m_set.m_car3D.postion)) return;
  if (has3D) {
    m_endLinePoints[0] = m_end3D;
  } else {
    // Only the 2D end point is known here, since the check above returned when both were unset. A
    // host that calls just setEndPoint thus still gets a line to the 3D car position.
    m_endLinePoints[0] = m_end2D;
  }
  m_endLinePoints[1] = m_set.m_car3D.postion;
  // The line meets the car at the car texture's width.
  const NaviTextureRecord& carTexture = m_set.m_resources.records[navi::kTextureCar];
  if (carTexture.resId != navi::kNoTexture) {
    int32_t width = 0, height = 0;
    // If the texture size cannot be read, the line keeps the car width it had.
    if (line->getTextureSize(width, height, carTexture.resId)) line->setCarWidth(static_cast<float>(width));
  }
  line->setPitch(m_set.m_car3D.carPitch);
  line->setEndPoints3D(m_endLinePoints, type);
}

void NaviGuidanceMarks::setEndLine(const EndLineInfo& info) {
  NAVI_SET_LOCKED(m_set);
  VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]setEndLine lineWidth=%d, color=%d, res=%d",
            static_cast<void*>(&m_set), info.lineWidth, info.color, info.res);
  // Kept even when the line item does not exist.
  m_endLine = info;
  auto* line = dynamic_cast<MapNaviLineOverlayItem*>(m_set.baseItem(NaviItemIndexEndLine));
  if (line == nullptr) return;
  line->setLineWidths(static_cast<float>(info.lineWidth), static_cast<float>(info.lineWidth));
  line->setSwitches(true, false, false);
  line->setLineColors(info.color, info.color);
  line->setStyleRecord(navi::kEndLineStyle);
  line->setLineTexture(info.res, navi::kNoColor);
}

void NaviGuidanceMarks::setNaviArcInfo(const NaviArcInfo& info) {
  NAVI_SET_LOCKED(m_set);
  VELD_LOGI(navi::kNaviControllerLogTag,
            "[this=%p]setNaviArcInfo radius=%d, width=%d, startAngle=%d, endAngle=%d, bGradientColor=%d",
            static_cast<void*>(&m_set), info.radius, info.width, info.startAngle, info.endAngle,
            info.bGradientColor ? 1 : 0);
  const NaviArcInfo& old = m_arcInfo;
  // Repeated identical arc data ends here, before the item is touched. New colours or limits alone
  // therefore do not get past this test.
  if (info.radius == old.radius && info.width == old.width && info.startAngle == old.startAngle &&
      info.endAngle == old.endAngle && info.bGradientColor == old.bGradientColor) {
    return;
  }
  m_arcInfo = info;
  refreshArc();
}

void NaviGuidanceMarks::setArcColorsAndAngles(const NaviArcOption& option) {
  NAVI_SET_LOCKED(m_set);
  VELD_LOGI(navi::kNaviControllerLogTag,
            "[this=%p]setArcColorsAndAngles rightColor=%d, warnningColor=%d, errorColor=%d, warnningAngle=%d, "
            "errorAngle=%d",
            static_cast<void*>(&m_set), option.rightColor, option.warnningColor, option.errorColor,
            option.warnningAngle, option.errorAngle);
  // Only stored. refreshArc reads it when setNaviArcInfo brings changed values, so the option has
  // to be set before the arc data it should colour.
  m_arcOption = option;
}

void NaviGuidanceMarks::refreshArc() {
  auto* arc = dynamic_cast<MapArcOverlayItem*>(m_set.baseItem(NaviItemIndexArc));
  if (m_arcInfo.bGradientColor) {
    if (arc != nullptr) {
      // In gradient mode the arc gets all three colours at once, the limit angles play no part and
      // m_lastArcColor keeps its earlier value.
      arc->setGradientColors(m_arcOption.rightColor, m_arcOption.warnningColor, m_arcOption.errorColor);
    }
  } else {
    // Finds the smaller angle between both ends, whichever way the arc runs. With a full turn of
    // 360, start 350 and end 20 give -330, then 30; start 10 and end 300 give 290, which folds to
    // 70.
    int32_t span = m_arcInfo.endAngle - m_arcInfo.startAngle;
    if (m_arcInfo.endAngle < m_arcInfo.startAngle) span += navi::kArcFullTurn;
    if (span >= navi::kArcHalfTurn) span = navi::kArcFullTurn - span;
    int32_t color = m_arcOption.rightColor;
    // The error limit is tested first, since a span beyond it normally exceeds the warning limit
    // too. Both tests are strict: with limits 30 and 60, a span of 30 keeps rightColor, 45 takes
    // warnningColor and 61 takes errorColor.
    if (span > m_arcOption.errorAngle) {
      color = m_arcOption.errorColor;
    } else if (span > m_arcOption.warnningAngle) {
      color = m_arcOption.warnningColor;
    }
    // Recorded before the null check, so getLastArcColor answers even without an arc item.
    m_lastArcColor = color;
    if (arc != nullptr) arc->setColor(color);
  }
  if (arc == nullptr) return;
  arc->setGradientOn(m_arcInfo.bGradientColor);
  arc->setRadius(MapSectorOverlayItem::kUnitScreen, m_arcInfo.radius);
  arc->setAngles(m_arcInfo.startAngle, m_arcInfo.endAngle, navi::kArcAngleStep);
  arc->setArcWidth(m_arcInfo.width);
}

int32_t NaviGuidanceMarks::getLastArcColor() const {
  NAVI_SET_LOCKED(m_set);
  return m_lastArcColor;
}

void NaviGuidanceMarks::setDirIndicatorAngle(int32_t angle) {
  NAVI_SET_LOCKED(m_set);
  VELD_LOGI(navi::kNaviControllerLogTag, "[this=%p]setDirIndicatorAngle nAngle=%d", static_cast<void*>(&m_set), angle);
  // Only stores the angle; no item is turned in this call.
  m_dirIndicatorAngle = angle;
}

void NaviGuidanceMarks::setCompassLabels(const NaviCompassLabels& labels,
                                         const int32_t distances[navi::kCompassLabelCount]) {
  NAVI_SET_LOCKED(m_set);
  MapNaviPointOverlayItem* compass = m_set.pointItem(NaviItemIndexCompass);
  if (compass == nullptr) return;
  // The labels share one offset rule and are told apart by their rotation angles. They start
  // hidden, and showCompassSector then reveals the one for the car's bearing.
  const bool any = FillCompassLabels(compass, labels.labels, navi::kCompassLabelCount, distances,
                                     m_set.m_carLogo.scale(), true, [](int32_t i, double d, PointSubIcon* label) {
                                       label->rotateAngle = navi::kCompassLabelRotation[i];
                                       label->offsetX = d * navi::kLabelOffsetXShare;
                                       label->offsetY = -d;
                                       label->visible = false;
                                     });
  // Must follow the fill, which has just replaced all labels with hidden ones.
  if (any) showCompassSector(compass, m_set.m_car2D.carBearing);
  compass->setLabelsEnabled(labels.useLabels);
  // Without labels the compass keeps its billboard type, position and angle.
  if (any) {
    compass->setBillboardType(navi::kRotateLabelRing);
    compass->setPosition(m_set.m_car2D.postion, kOverlayCoordLonLat, true);
    compass->setRotateAngle(m_set.m_car2D.carBearing);
  }
}

void NaviGuidanceMarks::setCompassLabels4(const NaviCompassLabels4& labels,
                                          const int32_t distances[navi::kCompassLabel4Count]) {
  NAVI_SET_LOCKED(m_set);
  MapNaviPointOverlayItem* compass = m_set.pointItem(NaviItemIndexCompass);
  if (compass == nullptr) return;
  FillCompassLabels(compass, labels.labels, navi::kCompassLabel4Count, distances, m_set.m_carLogo.scale(), false,
                    [](int32_t i, double d, PointSubIcon* label) {
                      // Spreads the four labels a quarter turn apart: with d = 100, index 0 lands
                      // at (100, 0), 1 at (0, 100), 2 at (-100, 0) and 3 at (0, -100), apart from
                      // rounding. Here the offset alone places a label, so its rotation stays 0.
                      const double a = i * 90.0 * M_PI / 180.0;
                      label->rotateAngle = 0.0;
                      label->offsetX = cos(a) * d;
                      label->offsetY = sin(a) * d;
                    });
  compass->setLabelsEnabled(labels.useLabels);
}

}  // namespace veld
