// The readers of custom buildings (type code 15) and contour lines (26).
#pragma once

#include "jni/overlay/readers/options_reader_registry.h"

namespace orvo_jni {

class BuildingOverlayOptionsReader : public OptionsReader {
 public:
  BuildingOverlayOptionsReader();
  void Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) override;
};

// Each read replaces the options' samples with those of the Java list (a
// null list keeps them).
class ContourLineOptionsReader : public OptionsReader {
 public:
  ContourLineOptionsReader();
  void Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) override;
};

}  // namespace orvo_jni
