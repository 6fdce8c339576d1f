// The options reader of markers (type code 5): copies a Java MarkerOptions
// into the native marker options and lets the marker overlay take them
// over. The position and the icon list are taken only when the Java side
// flags them as changed; everything else is written at every read.
#pragma once

#include "jni/overlay/readers/options_reader_registry.h"

namespace orvo_jni {

class MarkerOptionsReader : public OptionsReader {
 public:
  MarkerOptionsReader();
  // Nothing for a null Java object, or options and overlay that are not a
  // marker's.
  void Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) override;
};

}  // namespace orvo_jni
