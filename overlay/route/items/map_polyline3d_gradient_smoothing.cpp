// Status smoothing by zoom grade: stretches in which the statuses 3 and 16
// alternate are replaced, per grade, by the status that clearly dominates
// them by length along the route.
#include <math.h>

#include <algorithm>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/route/items/map_polyline3d.h"
#include "overlay/route/items/map_polyline3d_gradient_overlay_item.h"
#include "overlay/route/overlay/route_overlay_constants.h"
#include "qtk/geo_converter.h"

namespace veld {

// Sets up the smoothing grades once. The two lengths in metres are converted by MetersToPixel20 at
// the map centre of the first successful call; later calls return at once and keep those
// thresholds, even after the centre has moved. A call that fails adds no grade and leaves
// m_smoothingReady false, so the next call tries again.
bool MapPolylineStatusProperty::initSmoothStatus(IMapView* view) {
  if (m_smoothingReady) return true;
  if (m_polyline2D == nullptr || view == nullptr) {
    VELD_LOGI(kStatusPropertyLogTag, "[this=%p]m_polyline2D[%p] or mapView[%p] is nullptr!", static_cast<void*>(this),
              static_cast<void*>(m_polyline2D), static_cast<void*>(view));
    return false;
  }
  if (m_polyline2D->Points().getPointCount() <= 0) return false;
  IMapViewPosture* posture = view->getPosture();
  double x = 0.0;
  double y = 0.0;
  if (posture == nullptr || !posture->getMapCenter(x, y)) return false;
  addGrade(kSmoothGrade0MinZoom, kSmoothGrade0MaxZoom, MetersToPixel20(x, y, static_cast<float>(kSmoothGrade0Metres)));
  addGrade(kSmoothGrade1MinZoom, kSmoothGrade1MaxZoom, MetersToPixel20(x, y, static_cast<float>(kSmoothGrade1Metres)));
  m_smoothingReady = true;
  return true;
}

namespace {

using SmoothBox = MapPolyline3DGradientOverlayItem::SmoothBox;

// A status other than kSmoothStatusGreen is counted as rapid, so callers pass only segments that
// Judged accepts. The segment's length goes into one of the two sums and into the total.
SmoothBox BoxOf(const StatusSegment& s) {
  SmoothBox b;
  b.start = s.start;
  b.end = s.end;
  if (s.status == kSmoothStatusGreen) {
    b.kind = kSmoothBoxGreen;
    b.greenLength = s.length;
  } else {
    b.kind = kSmoothBoxRapid;
    b.rapidLength = s.length;
  }
  b.total = s.length;
  return b;
}

bool Judged(int32_t status) { return status == kSmoothStatusGreen || status == kSmoothStatusRapid; }

}  // namespace

// The three limits scale with the grade threshold. m_merge closes a box by its length alone;
// m_rapid and m_green, truncated to whole units, are the lengths a dominated box and the opposite
// run after it must both exceed to be kept apart.
MapPolyline3DGradientOverlayItem::Smoother::Smoother(int32_t threshold)
    : m_merge(kSmoothMergeFactor * threshold),
      m_rapid(static_cast<int32_t>(kSmoothRapidFloorFactor * threshold)),
      m_green(static_cast<int32_t>(kSmoothGreenFloorFactor * threshold)) {}

// Folds current into the open box, or stores the open box and restarts it from current. The length
// test comes before current is added, so a box can pass the limit by one segment: with m_merge at
// 300, a box of 290 that takes a segment of 200 is stored at 490 on the next call.
void MapPolyline3DGradientOverlayItem::Smoother::mergeSmoothBox(SmoothBox& open, SmoothBox& current) {
  if (open.total > static_cast<double>(m_merge)) {
    VELD_LOGI(kRouteOverlayLogTag, "[this=%p][SmoothingColor]: push_back [%lu], [S: %d - E: %d], Type [1]",
              static_cast<void*>(this), static_cast<unsigned long>(m_boxes.size()), open.start, open.end);
    // This branch stores boxes of a single kind too; they only separate their neighbours, since
    // the caller later rewrites mixed boxes alone.
    m_boxes.push_back(open);
    open = current;
    return;
  }
  if (open.kind == kSmoothBoxEmpty) {
    open = current;
    return;
  }
  if (open.kind == kSmoothBoxMixed) {
    // A box that is mostly green meets a rapid run too long to be noise. Merging the two would let
    // the run tip the balance or be painted over, so the box ends before it.
    if (open.greenLength > kSmoothDominance * open.rapidLength && open.total > static_cast<double>(m_green) &&
        current.kind == kSmoothBoxRapid && current.rapidLength > static_cast<double>(m_green)) {
      VELD_LOGI(kRouteOverlayLogTag, "[this=%p][SmoothingColor]: push_back [%lu], [S: %d - E: %d], Type [2]",
                static_cast<void*>(this), static_cast<unsigned long>(m_boxes.size()), open.start, open.end);
      m_boxes.push_back(open);
      open = current;
      return;
    }
    // The mirrored case: a mostly rapid box ends before a long green run, with m_rapid as the
    // limit for both lengths.
    if (open.rapidLength > kSmoothDominance * open.greenLength && open.total > static_cast<double>(m_rapid) &&
        current.kind == kSmoothBoxGreen && current.greenLength > static_cast<double>(m_rapid)) {
      VELD_LOGI(kRouteOverlayLogTag, "[this=%p][SmoothingColor]: push_back [%lu], [S: %d - E: %d], Type [3]",
                static_cast<void*>(this), static_cast<unsigned long>(m_boxes.size()), open.start, open.end);
      m_boxes.push_back(open);
      open = current;
      return;
    }
  }
  if (open.end == current.start) {
    open.end = current.end;
    // Kinds combine as bits: green joined with rapid gives the mixed kind, and a mixed box stays
    // mixed whatever is added.
    open.kind |= current.kind;
    open.greenLength += current.greenLength;
    open.rapidLength += current.rapidLength;
    open.total += current.total;
  }
}

void MapPolyline3DGradientOverlayItem::smoothingColor(IMapView* view) {
  MapPolylineStatusProperty* status = m_colors.statusProperty();
  // Distances and statuses are read with the same point index, so a distance array of another size
  // than the line cannot be used.
  if (view == nullptr || status == nullptr || distance2DCount() != Points().getPointCount()) return;
  if (!status->initSmoothStatus(view)) return;
  // Grades are made in rising order because each one after the first starts from the result of the
  // grade before it. A failed grade therefore ends the loop.
  for (int32_t g = 0; g < status->gradeCount(); ++g) {
    if (!makeSmoothColorGrade(g)) {
      VELD_LOGI(kRouteOverlayLogTag, "[this=%p][SmoothingColor]: makeSmoothColorGrade[%d] failure!",
                static_cast<void*>(this), g);
      return;
    }
    VELD_LOGI(kRouteOverlayLogTag, "[this=%p][SmoothingColor]: makeSmoothColorGrade[%d] succes.",
              static_cast<void*>(this), g);
  }
}

bool MapPolyline3DGradientOverlayItem::makeSmoothColorGrade(int32_t g) {
  MapPolylineStatusProperty* property = m_colors.statusProperty();
  const float* D = points2DDistance();
  const int32_t C = distance2DCount();
  if (property == nullptr || D == nullptr) return false;
  const int32_t e = property->gradeThreshold(g);
  if (e == kStatusNoGradeThreshold) return false;
  // D holds running distances, so its last entry is the length of the line. With e at 500, a line
  // of 900 units is left unsmoothed.
  if (C >= 1 && static_cast<double>(D[C - 1]) < 2.0 * e) return false;
  VELD_LOGI(kRouteOverlayLogTag, "[this=%p][SmoothingColor]: grade[%d] threshold [%d]", static_cast<void*>(this), g, e);
  // Grade 0 starts from the item's own statuses, later grades from the smoothed ones of the
  // previous grade.
  const int32_t* P = g == 0 ? property->status().data() : property->gradeStatus(g - 1);
  if (P == nullptr) {
    VELD_LOGI(kRouteOverlayLogTag, "[this=%p][SmoothingColor]: grade[%d] pregrade status is null!",
              static_cast<void*>(this), g);
    return false;
  }
  // Every point needs a status and a distance.
  int32_t N = std::min(Points().getPointCount(), C);
  if (g == 0) N = std::min(N, property->status().count);

  // Runs of equal status; the final run of the line is not recorded.
  int32_t cur = N > 0 ? P[0] : 0;
  int32_t start = 0;
  double len = 0.0;
  // The step from point i to i + 1 belongs to the run of point i, and a run's end is the start of
  // the next. Green, green, rapid, rapid, green gives [0, 2) green and [2, 4) rapid.
  for (int32_t i = 0; i + 1 < N; ++i) {
    len += static_cast<double>(D[i + 1] - D[i]);
    if (P[i + 1] != cur) {
      property->addStatusSegment(g, start, i + 1, cur, len);
      start = i + 1;
      cur = P[i + 1];
      len = 0.0;
    }
  }
  const std::vector<StatusSegment>* segments = property->gradeSegments(g);
  if (segments == nullptr || segments->size() < 2) {
    VELD_LOGI(kRouteOverlayLogTag,
              "[this=%p][SmoothingColor]: grade[%d] pregrade status has only one record, no need to process!",
              static_cast<void*>(this), g);
    return false;
  }

  Smoother smoother(e);
  SmoothBox open;
  SmoothBox current;
  bool skipping = true;
  bool idle = true;
  double skipped = 0.0;
  const size_t count = segments->size();
  // Adding lags one segment behind: current holds the last judged segment until the next one, or a
  // status that is not judged, shows that it can be folded into open. While idle is true no
  // segment is pending.
  for (size_t j = 0; j < count; ++j) {
    const StatusSegment& s = (*segments)[j];
    VELD_LOGI(kRouteOverlayLogTag,
              "[this=%p][SmoothingColor]: pregrade of grade[%d] segment[%d] [%d - %d] status[%d] len[%f]\n",
              static_cast<void*>(this), g, static_cast<int32_t>(j), s.start, s.end, s.status, s.length);
    if (skipping) {
      // The stretch up to the segment that carries the sum past e is
      // never smoothed.
      skipped += s.length;
      // With e at 100 and segments of 60, 50 and 80, the first two are passed over, as 110 is the
      // first sum above 100, and the third is the first to be looked at.
      if (skipped > static_cast<double>(e)) {
        skipped = 0.0;
        skipping = false;
      }
      continue;
    }
    if (idle) {
      if (!Judged(s.status)) continue;
      // The box left from the previous stretch is stored only if it is mixed. It is then reset, so
      // that a box never spans the unjudged statuses between two stretches.
      if (open.kind == kSmoothBoxMixed) {
        VELD_LOGI(kRouteOverlayLogTag, "[this=%p][SmoothingColor]: push_back [%ld], [S: %d - E: %d], Type [4]",
                  static_cast<void*>(this), static_cast<long>(smoother.boxes().size()), open.start, open.end);
        smoother.push(open);
      }
      open = SmoothBox();
      current = BoxOf(s);
      idle = false;
      continue;
    }
    if (!Judged(s.status)) {
      smoother.mergeSmoothBox(open, current);
      idle = true;
      continue;
    }
    smoother.mergeSmoothBox(open, current);
    current = BoxOf(s);
    // No later segment will fold this one in, so the last one is merged at once and a mixed box is
    // stored here.
    if (j + 1 == count) {
      smoother.mergeSmoothBox(open, current);
      current = SmoothBox();
      if (open.kind == kSmoothBoxMixed) {
        VELD_LOGI(kRouteOverlayLogTag, "[this=%p][SmoothingColor]: push_back [%ld], [S: %d - E: %d], Type [5]",
                  static_cast<void*>(this), static_cast<long>(smoother.boxes().size()), open.start, open.end);
        smoother.push(open);
      }
      open = SmoothBox();
    }
  }

  if (!property->allocSmoothStatusOfGrade(g)) {
    VELD_LOGI(kRouteOverlayLogTag, "[this=%p][SmoothingColor]: grade[%d] allocSmoothStatusOfGrade failure!",
              static_cast<void*>(this), g);
    return false;
  }
  const std::vector<SmoothBox>& boxes = smoother.boxes();
  for (size_t k = 0; k < boxes.size(); ++k) {
    const SmoothBox& b = boxes[k];
    if (b.kind != kSmoothBoxMixed) continue;
    int32_t decided = kSmoothUndecided;
    // A box in which neither length dominates stays undecided, and its points keep the statuses
    // the grade already has.
    if (b.rapidLength > kSmoothDominance * b.greenLength) decided = kSmoothStatusRapid;
    else if (b.greenLength > kSmoothDominance * b.rapidLength) decided = kSmoothStatusGreen;
    if (decided != kSmoothUndecided) {
      // The end is exclusive, as in the segments, so the first point of the following run is not
      // touched.
      for (int32_t p = b.start; p < b.end; ++p) property->setGradeStatusAt(g, p, decided);
    }
    VELD_LOGI(kRouteOverlayLogTag,
              "[this=%p][SmoothingColor]: grade[%d] [%d] [%d - %d] - status:[%d], rapidlen [%.1f], greenlen [%.1f]",
              static_cast<void*>(this), g, static_cast<int32_t>(k), b.start, b.end, decided, b.rapidLength,
              b.greenLength);
  }
  property->setGradeDone(g, true);
  return true;
}

}  // namespace veld
