// The options readers of arcs (type code 16), circles (type code 3) and
// polygons (type code 10). Each fills a line or area record from its Java
// options and hands it over (line_area_handover.h): an arc becomes a
// polyline of one vertex per degree of the circle through its three points,
// a circle becomes a polygon of 360 vertices. Circles and polygons may carry
// holes, polygon holes (point lists) or circle holes (centre and radius),
// both turned into rings here.
#pragma once

#include "jni/overlay/readers/line_area_handover.h"

namespace orvo_jni {

// A circle hole of this radius (the smallest normal double) has no ring.
inline constexpr double kEmptyHoleRadius = 2.2250738585072014e-308;

// Each fills its record from the Java object; false, the record untouched,
// for a null object.
bool ReadArcOptions(jobject javaOptions, ArcRecord* record);
bool ReadCircleOptions(jobject javaOptions, PolygonRecord* record);
bool ReadPolygonOptions(jobject javaOptions, PolygonRecord* record);

// The points of the arc from `start` through `passed` to `end`: one per
// degree of the circle through them in level-20 world units, the last one
// `end` itself; the three points themselves when they are collinear, the
// circle is not finite or its sweep is below one degree.
std::vector<LatLngValue> ArcPoints(const LatLngValue& start, const LatLngValue& passed, const LatLngValue& end);

class ArcOptionsReader : public LineOptionsReaderBase {
 public:
  ArcOptionsReader();
  // Nothing for options and overlay that are not a line's, or for a null
  // Java object.
  void Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) override;
};

class CircleOptionsReader : public OptionsReader {
 public:
  CircleOptionsReader();
  // Nothing for options and overlay that are not an area's, or for a null
  // Java object (its defaults would wipe the ring).
  void Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) override;
};

class PolygonOptionsReader : public OptionsReader {
 public:
  PolygonOptionsReader();
  // Nothing for options and overlay that are not an area's, or for a null
  // Java object (its defaults would wipe the outline).
  void Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) override;
};

}  // namespace orvo_jni
