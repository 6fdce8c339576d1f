// The options reader of markers (type code 5): copies a Java MarkerOptions
// into the native marker options and lets the marker overlay take them
// over. The position and the icon list are taken only when the Java side
// flags them as changed; everything else is written at every read.
#pragma once

#include "jni/overlay/readers/bound_options_reader.h"
#include "jni/overlay/readers/options_reader_registry.h"

class GLMarkerOptions;
class GLMarkerOverlay;

namespace orvo_jni {

struct MarkerOptionsBinding;

class MarkerOptionsReader : public BoundOptionsReader<MarkerOptionsBinding, GLMarkerOptions, GLMarkerOverlay> {
 public:
  MarkerOptionsReader();

 protected:
  // Nothing for a null Java object, or options and overlay that are not a
  // marker's.
  void ReadBound(MarkerOptionsBinding& java, GLMarkerOptions* options, GLMarkerOverlay* overlay) override;
};

}  // namespace orvo_jni
