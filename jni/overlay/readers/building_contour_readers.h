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
// null list keeps them). Java places them by latitude and longitude; the
// contour overlay takes pixels, so they reach the options as pixels of the
// area their bounds span and a contour overlay is given that area
// (ContourWorldSamplesToAreaPixels).
class ContourLineOptionsReader : public OptionsReader {
 public:
  ContourLineOptionsReader();
  void Read(jobject* javaOptions, GLOverlayOptions* options, GLOverlay* overlay) override;
};

}  // namespace orvo_jni
