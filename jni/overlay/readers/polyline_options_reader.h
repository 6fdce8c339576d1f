// The options reader of polylines (type code 2): copies a Java
// PolylineOptions into a polyline record and hands it over to the native
// polyline options and overlay. The point list, texture list, colour values
// and texture indexes are taken only when the Java side's update flags mark
// them as changed.
#pragma once

#include "jni/overlay/readers/line_area_handover.h"

namespace orvo_jni {

// Fills `record` from the Java object; false, the record untouched, for a
// null object.
bool ReadPolylineOptions(jobject javaOptions, PolylineRecord* record);

class PolylineOptionsReader : public LineOptionsReaderBase {
 public:
  PolylineOptionsReader();
  // Nothing for options and overlay that are not a polyline's, or for a
  // null Java object (its defaults would wipe the line's points).
  void Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) override;
};

}  // namespace orvo_jni
