/*
 * Reads arcs, circles and polygons from Java and reduces them to the two native forms, line and
 * area. An arc is read into an ArcRecord, computed into vertices by ArcPoints and applied through
 * ApplyPolylineRecord. Circles and polygons both fill a PolygonRecord and share ReadArea, which
 * checks the native types, runs the reader passed to it and applies the result. Outline and holes
 * are taken under the Java update flags, while colours, width and visibility are copied each time.
 * An arc has no flags and is computed anew on every read.
 */
#include "jni/overlay/readers/shape_options_readers.h"

#include <math.h>

#include <algorithm>

#include "OrvoCommon/gl_line_overlays.h"
#include "OrvoCommon/gl_overlay_constants.h"
#include "jni/overlay/overlay_option_bindings.h"
#include "jni/values/sdk_utils.h"

namespace orvo_jni {

namespace {

constexpr double kTwoPi = 2.0 * kGeoPi;

// Serves both the outline of a circle and its round holes, so that later steps deal with point
// rings only.
std::vector<LatLngValue> RingOf(const LatLngValue& centre, double radiusMetres) {
  std::vector<LatLngValue> ring;
  const std::vector<GeoLatLng> circle = GeoCirclePoints(centre.latitude, centre.longitude, radiusMetres);
  ring.reserve(circle.size());
  for (const GeoLatLng& p : circle) ring.push_back(LatLngValue{p.latitude, p.longitude});
  return ring;
}

// The holes of `list` in list order, one element alive at a time. Null
// elements name no hole and are skipped.
void ReadHoles(jobject list, std::vector<HoleRing>* holes) {
  forEachListElement<BaseHoleOptionsBinding>(getJniEnv(), list, [&](const BaseHoleOptionsBinding& base, int32_t) {
    if (base.isNull()) return;
    HoleRing ring;
    // The base binding is needed just to tell the kind; the same Java object is then bound a
    // second time as its concrete class to get at the points or the centre and radius.
    if (base.isPolygonHoleOptions != 0) {
      PolygonHoleOptionsBinding hole;
      hole.bind(base.object.get());
      ReadLatLngList(hole.points.get(), &ring.points);
      ring.polygonHole = true;
    } else {
      CircleHoleOptionsBinding hole;
      hole.bind(base.object.get());
      // The comparison is exact. A hole with this radius is still pushed below, with an empty
      // ring.
      if (hole.radius != kEmptyHoleRadius) ring.points = RingOf(LatLngValueOf(hole.point), hole.radius);
      ring.polygonHole = false;
    }
    holes->push_back(std::move(ring));
  });
}

// The angle of (x, y) on the circle (u, v, r), counter-clockwise with north
// up (y grows south), in [0, 2 pi).
double AngleOnCircle(double u, double v, double r, double x, double y) {
  // Rounding can push the quotient slightly past 1, where asin would return NaN, hence the clamp.
  // The caller must make sure that r is above zero.
  const double a = asin(std::clamp((v - y) / r, -1.0, 1.0));
  // asin covers only the right half of the circle, so points left of the centre are mirrored. On
  // the unit circle around (0, 0), north (0, -1) gives pi/2, west (-1, 0) gives pi, and south (0,
  // 1) gives -pi/2, which the next line turns into 3 pi/2.
  if (x < u) return kGeoPi - a;
  return a >= 0.0 ? a : a + kTwoPi;
}

// The look and the holes circles and polygons share; the holes only under
// their update flag.
template <class Binding, class Flags>
void ReadAreaLookAndHoles(const Binding& java, const Flags& flags, PolygonRecord* record) {
  record->zIndex = java.zIndex;
  record->strokeWidth = java.strokeWidth;
  record->fillColor = static_cast<uint32_t>(java.fillColor);
  record->strokeColor = static_cast<uint32_t>(java.strokeColor);
  record->dottedLineType = java.dottedLineType;
  record->visible = java.isVisible != 0;
  // A set flag with a null list counts as no update; a set flag with an empty list is an update to
  // no holes.
  if (flags.isHoleOptionsUpdated != 0 && !java.holeOptions.isNull()) {
    ReadHoles(java.holeOptions.get(), &record->holes);
    record->holesUpdated = true;
  } else {
    record->holesUpdated = false;
  }
}

// An area's record read by `read` into an area's options and overlay;
// nothing for others, or when nothing was read.
void ReadArea(bool (*read)(jobject, PolygonRecord*), bool polygon, jobject* javaOptions, GLOverlayOptions* options,
              GLOverlay* overlay) {
  auto* areaOptions = dynamic_cast<GLPolygonOptions*>(options);
  auto* area = dynamic_cast<GLPolygonOverlay*>(overlay);
  if (areaOptions == nullptr || area == nullptr) return;
  PolygonRecord record;
  // A failed read stops here, so the record's defaults never reach the overlay.
  if (!read(javaOptions != nullptr ? *javaOptions : nullptr, &record)) return;
  ApplyPolygonRecord(record, areaOptions, area, polygon);
}

}  // namespace

bool ReadArcOptions(jobject javaOptions, ArcRecord* record) {
  if (javaOptions == nullptr || record == nullptr) return false;
  ArcOptionsBinding java;
  if (!java.bind(javaOptions)) return false;
  // Only these seven fields come from Java. Transparency, cap type and the dotted settings stay at
  // the defaults of ArcRecord, and ArcOptionsReader::Read copies them on from there.
  record->strokeWidth = java.strokeWidth;
  record->startPoint = LatLngValueOf(java.startpoint);
  record->passedPoint = LatLngValueOf(java.passedpoint);
  record->endPoint = LatLngValueOf(java.endpoint);
  record->strokeColor = static_cast<uint32_t>(java.strokeColor);
  record->zIndex = java.zIndex;
  record->visible = java.isVisible != 0;
  return true;
}

bool ReadCircleOptions(jobject javaOptions, PolygonRecord* record) {
  if (javaOptions == nullptr || record == nullptr) return false;
  CircleOptionsBinding java;
  if (!java.bind(javaOptions)) return false;
  const CircleUpdateFlagsBinding& flags = java.updateFlags;
  // The ring depends on centre and radius together, so a change of either one rebuilds all of it.
  if (flags.isCenterUpdated != 0 || flags.isRadiusUpdated != 0) {
    record->points = RingOf(LatLngValueOf(java.point), java.radius);
    record->pointsUpdated = true;
  } else {
    record->pointsUpdated = false;
  }
  // A circle's outline is always stroked as a polyline (the record's
  // default); its isUsePolylineStroke is read and not used.
  ReadAreaLookAndHoles(java, flags, record);
  return true;
}

bool ReadPolygonOptions(jobject javaOptions, PolygonRecord* record) {
  if (javaOptions == nullptr || record == nullptr) return false;
  PolygonOptionsBinding java;
  if (!java.bind(javaOptions)) return false;
  const PolygonUpdateFlagsBinding& flags = java.updateFlags;
  ReadAreaLookAndHoles(java, flags, record);
  record->lineCapType = java.nLineCapType;
  record->lineJoinType = java.nLineJoinType;
  // Polygons take this choice from Java, unlike circles.
  record->usePolylineStroke = java.isUsePolylineStroke != 0;
  if (flags.isPointsUpdated != 0 && !java.points.isNull()) {
    ReadLatLngList(java.points.get(), &record->points);
    record->pointsUpdated = true;
  } else {
    record->pointsUpdated = false;
  }
  return true;
}

std::vector<LatLngValue> ArcPoints(const LatLngValue& start, const LatLngValue& passed, const LatLngValue& end) {
  const std::vector<LatLngValue> straight{start, passed, end};
  double x1 = 0.0, y1 = 0.0, x2 = 0.0, y2 = 0.0, x3 = 0.0, y3 = 0.0;
  if (!WorldPointOf(start, &x1, &y1) || !WorldPointOf(passed, &x2, &y2) || !WorldPointOf(end, &x3, &y3))
    return straight;
  // The centre is where the perpendicular bisectors of P1-P2 and P1-P3
  // meet; collinear points have none.
  const double ax = x2 - x1, ay = y2 - y1, bx = x3 - x1, by = y3 - y1;
  // Twice the signed area of the triangle. For (1, 0), (0, -1), (-1, 0) it is -2, with a2 = 2 and
  // b2 = 4, which gives the centre (0, 0) and radius 1. It is also zero when two of the points
  // coincide.
  const double det = ax * by - ay * bx;
  if (det == 0.0) return straight;
  const double a2 = ax * ax + ay * ay, b2 = bx * bx + by * by;
  const double u = x1 + (by * a2 - ay * b2) / (2.0 * det);
  const double v = y1 + (ax * b2 - bx * a2) / (2.0 * det);
  const double r = hypot(x1 - u, y1 - v);
  // Nearly collinear points can overflow to an infinite centre. The negated comparison also
  // catches a NaN radius.
  if (!std::isfinite(u) || !std::isfinite(v) || !(r > 0.0) || !std::isfinite(r)) return straight;

  const double startAngle = AngleOnCircle(u, v, r, x1, y1);
  const double passAngle = AngleOnCircle(u, v, r, x2, y2);
  double endAngle = AngleOnCircle(u, v, r, x3, y3);
  // The sweep from start to end runs through the passed point.
  if (endAngle > startAngle) {
    // Going the other way round is one full turn less. Start 10, passed 350, end 90 degrees: 350
    // is not between 10 and 90, so the end becomes -270 and the sweep runs 280 degrees clockwise.
    if (!(startAngle < passAngle && passAngle < endAngle)) endAngle -= kTwoPi;
  } else {
    // The mirrored case: start 350, passed 10, end 40 degrees makes the end 400, a sweep of 50
    // degrees counter-clockwise.
    if (!(endAngle < passAngle && passAngle < startAngle)) endAngle += kTwoPi;
  }
  // The fraction is dropped and spread over the steps: 50.7 degrees give n = 50 and steps of 1.014
  // degrees. The test for n below 1 also keeps the division by n from dividing by zero.
  const int32_t n = TruncToInt32(fabs(endAngle - startAngle) * kGeoDegreesPerRadian);
  if (n < 1) return straight;
  std::vector<LatLngValue> points;
  points.reserve(static_cast<size_t>(n) + 1);
  const double step = (endAngle - startAngle) / n;
  for (int32_t i = 0; i < n; ++i) {
    const double theta = startAngle + i * step;
    // The minus sign on the sine matches AngleOnCircle, since y grows south.
    points.push_back(LatLngOfWorldPoint(u + r * cos(theta), v - r * sin(theta)));
  }
  // The loop stops one step short, and the given end point is added as it is, free of rounding
  // from the way through world units.
  points.push_back(end);
  return points;
}

ArcOptionsReader::ArcOptionsReader() : LineOptionsReaderBase(orvo_common::kTypeArc) {}

void ArcOptionsReader::Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) {
  auto* lineOptions = dynamic_cast<GLPolylineOptions*>(options);
  auto* line = dynamic_cast<GLPolylineOverlay*>(overlay);
  if (lineOptions == nullptr || line == nullptr) return;
  ArcRecord arc;
  if (!ReadArcOptions(javaOptions != nullptr ? *javaOptions : nullptr, &arc)) return;
  // Fields not set below keep the defaults of PolylineRecord.
  PolylineRecord record;
  record.zIndex = arc.zIndex;
  record.visible = arc.visible;
  record.width = arc.strokeWidth;
  record.color = arc.strokeColor;
  record.transparency = arc.transparency;
  record.lineCapType = arc.lineCapType;
  record.dottedLine = arc.dottedLine;
  record.dottedLineType = arc.dottedLineType;
  record.reducePoint = false;
  record.points = ArcPoints(arc.startPoint, arc.passedPoint, arc.endPoint);
  ApplyPolylineRecord(record, lineOptions, line);
}

CircleOptionsReader::CircleOptionsReader() : OptionsReader(orvo_common::kTypeCircle) {}

void CircleOptionsReader::Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) {
  ReadArea(ReadCircleOptions, false, javaOptions, options, overlay);
}

PolygonOptionsReader::PolygonOptionsReader() : OptionsReader(orvo_common::kTypePolygon) {}

void PolygonOptionsReader::Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) {
  ReadArea(ReadPolygonOptions, true, javaOptions, options, overlay);
}

}  // namespace orvo_jni
