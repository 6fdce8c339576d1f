#include "labels/point/point_label_frame.h"

#include <math.h>

namespace veld {

bool IsWithinLayoutZoom(float zoom, float minZoom, float maxZoom) {
  float low = fabsf(minZoom - 3.0f) <= 1e-8f ? 1.0f : minZoom;
  if (zoom < low && low - zoom >= 2.0f) return false;
  if (zoom > maxZoom && zoom - maxZoom >= 2.0f) return false;
  return true;
}

int32_t CombineOcclusionAnswers(int32_t anchorAnswer, int32_t topAnswer) {
  if (anchorAnswer == kOcclusionVisible) return kOcclusionVisible;
  if (topAnswer == kOcclusionVisible) return kOcclusionVisible;
  if (anchorAnswer == kOcclusionHidden || topAnswer == kOcclusionHidden) return kOcclusionHidden;
  return kOcclusionNone;
}

void OcclusionDebounce::Feed(int32_t result) {
  if (firstEvaluation != 0) {
    state = result;
    repeat = 3;
    firstEvaluation = 0;
  } else if (result != lastResult) {
    repeat = 0;
  } else {
    if (repeat < 3) ++repeat;
    if (repeat == 3) state = result;
  }
  lastResult = result;
}

namespace {

// Zoom and elevation from which a band starts, and its base share of the
// screen height (growing by 0.5 % a degree above the elevation).
struct BandRow {
  float zoom;
  float elevation;
  float base;
};
constexpr BandRow kBandRows[] = {
    {19.0f, 70.0f, 0.16f}, {18.0f, 65.0f, 0.14f}, {17.0f, 60.0f, 0.12f}, {16.0f, 50.0f, 0.10f}};
// The horizon line takes the rows from zoom 17.
constexpr size_t kHorizonRows = 3;

// The band of the first of `count` rows the zoom reaches; -5000 when the
// view is not tilted enough for it or the zoom reaches none.
float BandOfRows(const TopCullInputs& in, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const BandRow& row = kBandRows[i];
    if (in.zoom < row.zoom) continue;
    if (in.elevationDegrees < row.elevation) return kNoTopCullBand;
    return in.screenHeight * (row.base + 0.005f * (in.elevationDegrees - row.elevation));
  }
  return kNoTopCullBand;
}

}  // namespace

float ComputeLabelTopCullHeight(const TopCullInputs& in) {
  if (in.disabled) return 0.0f;
  float band = BandOfRows(in, sizeof(kBandRows) / sizeof(kBandRows[0]));
  if (in.minimumBand > 0.0f && band < 1.2f * in.minimumBand) band = 1.2f * in.minimumBand;
  return band;
}

float ComputeLabelHorizonLine(const TopCullInputs& in) {
  if (in.disabled) return 0.0f;
  return BandOfRows(in, kHorizonRows);
}

bool IsZeroPosition3D(double x, double y, double height) {
  return fabs(x) <= 1e-4 && fabs(y) <= 1e-4 && fabs(height) <= 1e-4;
}

}  // namespace veld
