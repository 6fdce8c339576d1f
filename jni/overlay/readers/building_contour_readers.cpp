/*
 * Copies the state of custom buildings and of contour lines from bound Java objects into the
 * native overlay classes. The inherited Read checks the types and then calls ReadBound with a
 * filled binding. For buildings only the z-index goes to the options, and the visibility and the
 * items go to the overlay. For contour lines the look and the samples go to the options, while the
 * overlay gets the sample area and the hidden flag. Both gather list contents in a local vector
 * and move it over whole, after the list has been walked.
 */
#include "jni/overlay/readers/building_contour_readers.h"

#include <math.h>

#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/gl_shape_kinds.h"
#include "OrvoCommon/tile/gl_contour_line_overlay.h"
#include "app/geo_conversions.h"
#include "jni/overlay/java_binding.h"
#include "jni/overlay/overlay_kind_bindings.h"
#include "jni/overlay/readers/bound_options_reader.inc"
#include "jni/values/sdk_utils.h"

namespace orvo_jni {

template class BoundOptionsReader<BuildingTotalOptionsBinding, GLOverlayOptions, GLBuildingOverlay>;
template class BoundOptionsReader<ContourLineOptionsBinding, GLContourLineOptions, GLOverlay>;

namespace {

// ArgbToFloats delivers alpha first, while the items store red, green, blue, alpha, so alpha moves
// to the end.
std::array<float, 4> BuildingColorOf(int32_t argb) {
  float alpha = 0.0f, red = 0.0f, green = 0.0f, blue = 0.0f;
  ArgbToFloats(static_cast<uint32_t>(argb), alpha, red, green, blue);
  return {red, green, blue, alpha};
}

}  // namespace

BuildingOverlayOptionsReader::BuildingOverlayOptionsReader() : BoundOptionsReader(orvo_common::kTypeBuilding) {}

void BuildingOverlayOptionsReader::ReadBound(BuildingTotalOptionsBinding& java, GLOverlayOptions* options,
                                             GLBuildingOverlay* buildings) {
  // A null (or foreign) Java object hands nothing over: the buildings stay.

  options->SetZIndex(TruncToInt32(java.zIndex));
  // Java's visible flag is inverted into a hidden flag: 0 hides the overlay.
  buildings->SetHidden(java.isVisible == 0);

  std::vector<std::shared_ptr<BuildingItem>> items;
  forEachListElement<BuildingOptionsBinding>(
      getJniEnv(), java.allOptionList.get(), [&](const BuildingOptionsBinding& building, int32_t) {
        if (!building.wasRead()) return;
        auto item = std::make_shared<BuildingItem>();
        item->height = building.buildingHeight;
        item->heightScale = building.buildingHeightScale;
        // The overlay's flag is folded into each item, so a building shows only when both flags
        // are nonzero.
        item->visible = building.isVisible != 0 && java.isVisible != 0;
        item->topColor = BuildingColorOf(building.buildingTopColor);
        item->sideColor = BuildingColorOf(building.buildingSideColor);
        const int32_t k = building.buildingLatlngsPoints.length();
        // Fewer than two values cannot form a point; such a building is still added, with no
        // points.
        const jint* values = k >= 2 ? building.buildingLatlngsPoints.elements() : nullptr;
        if (values != nullptr) {
          item->points.reserve(static_cast<size_t>(k / 2));
          // Values are taken in pairs and an odd last one is ignored: k = 5 reserves 2 points and
          // reads indexes 0 to 3.
          for (int32_t j = 0; j + 1 < k; j += 2) item->points.emplace_back(values[j], values[j + 1]);
        }
        items.push_back(std::move(item));
      });
  buildings->SetBuildings(std::move(items));
}

ContourLineOptionsReader::ContourLineOptionsReader() : BoundOptionsReader(orvo_common::kTypeContourLine) {}

void ContourLineOptionsReader::ReadBound(ContourLineOptionsBinding& java, GLContourLineOptions* contour,
                                         GLOverlay* overlay) {
  // The zoom range takes the maximum first, whereas the altitude range on the next line takes the
  // minimum first.
  contour->SetZoomRange(java.maxZoom, java.minZoom);
  contour->SetAltitudeRange(java.minAltitude, java.maxAltitude);
  contour->SetAltitudeStep(java.altitudeStep);
  contour->SetColor(java.color);
  contour->SetLineWidth(java.lineWidth);

  // The list's samples replace the earlier ones, so that an update with the
  // same samples does not double them. The size is taken once; a sample
  // with a null point lies at (0, 0).
  const jobject list = java.altitudeLatLngs.get();
  if (list != nullptr) {
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(JavaListSize(list)) * kDoublesPerContourSample);
    forEachListElement<AltitudeLatLngProxy>(getJniEnv(), list, [&](AltitudeLatLngProxy& sample, int32_t) {
      const LatLngValue point = LatLngValueOf(sample.latLng);
      // The finite check on the result comes before the pushes, so a dropped sample never leaves a
      // partial triple behind.
      const orvo_app::P20Point world = orvo_app::LonLatToP20(point.latitude, point.longitude);
      // A sample Java could not place is dropped.
      if (!std::isfinite(world.x) || !std::isfinite(world.y)) return;
      samples.push_back(world.x);
      samples.push_back(world.y);
      samples.push_back(sample.altitude);
    });
    // The overlay takes pixels: the positions become pixels of the area
    // their bounds span, which the overlay is given.
    ContourSampleArea area;
    // The conversion rewrites the samples in place. When it fails they are cleared, so the options
    // get an empty list instead of world coordinates.
    if (ContourWorldSamplesToAreaPixels(&samples, &area)) {
      if (auto* lines = dynamic_cast<GLContourLineOverlay*>(overlay)) lines->SetSampleArea(area);
    } else {
      samples.clear();
    }
    contour->Samples() = std::move(samples);
  }
  overlay->SetHidden(java.visible == 0);
}

}  // namespace orvo_jni
