// The readers of custom buildings (type code 15) and contour lines (26).
#pragma once

#include "jni/overlay/readers/bound_options_reader.h"
#include "jni/overlay/readers/options_reader_registry.h"

class GLBuildingOverlay;
class GLContourLineOptions;

namespace orvo_jni {

struct BuildingTotalOptionsBinding;
struct ContourLineOptionsBinding;

class BuildingOverlayOptionsReader
    : public BoundOptionsReader<BuildingTotalOptionsBinding, GLOverlayOptions, GLBuildingOverlay> {
 public:
  BuildingOverlayOptionsReader();

 protected:
  void ReadBound(BuildingTotalOptionsBinding& java, GLOverlayOptions* options, GLBuildingOverlay* overlay) override;
};

// Each read replaces the options' samples with those of the Java list (a
// null list keeps them). Java places them by latitude and longitude; the
// contour overlay takes pixels, so they reach the options as pixels of the
// area their bounds span and a contour overlay is given that area
// (ContourWorldSamplesToAreaPixels).
class ContourLineOptionsReader : public BoundOptionsReader<ContourLineOptionsBinding, GLContourLineOptions, GLOverlay> {
 public:
  ContourLineOptionsReader();

 protected:
  void ReadBound(ContourLineOptionsBinding& java, GLContourLineOptions* options, GLOverlay* overlay) override;
};

}  // namespace orvo_jni
