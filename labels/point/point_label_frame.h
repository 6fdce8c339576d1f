// Per-frame decisions of point labels that need no card: the zoom window
// of layout, the debounce of occlusion results in tilted views, the top
// band of tilted views in which labels are culled, the 3-D position
// override test and the nearest copy of a repeating world.
#pragma once

#include <stdint.h>

#include "glyph/label_base/label_screen_projector.h"

namespace veld {

// Occlusion answers and states.
inline constexpr int32_t kOcclusionNone = 0;
inline constexpr int32_t kOcclusionVisible = 1;
inline constexpr int32_t kOcclusionHidden = 2;

// Layout runs within the zoom window and less than two levels outside it;
// a minimum of 3 counts as 1.
bool IsWithinLayoutZoom(float zoom, float minZoom, float maxZoom);

// Result of the two sample points of an occlusion test: the first visible
// answer wins, else any hidden answer hides; none (0) when neither point
// answered.
int32_t CombineOcclusionAnswers(int32_t anchorAnswer, int32_t topAnswer);

// Debounced occlusion state of a label: the first result is taken at once,
// later a change needs four equal results in a row.
struct OcclusionDebounce {
  int32_t lastResult = 0;
  int32_t state = kOcclusionNone;
  uint8_t repeat = 0;
  uint8_t firstEvaluation = 1;

  void Feed(int32_t result);
};

// Inputs of the top band.
struct TopCullInputs {
  // The band is switched off (view state 242).
  bool disabled = false;
  float screenHeight = 0.0f;
  float elevationDegrees = 0.0f;
  float zoom = 0.0f;
  // Least band (float parameter 12); used when above 0 (times 1.2).
  float minimumBand = 0.0f;
};

// No band (and no horizon line).
inline constexpr float kNoTopCullBand = -5000.0f;

// Band below the top edge, in pixels, in which labels are culled; -5000
// (no band) in flat views and low zooms.
float ComputeLabelTopCullHeight(const TopCullInputs& in);
// The screen y of the view's horizon line, above which cards do not show:
// the band from zoom 17 (pitch 60), 18 (65) and 19 (70) without a least
// band; -5000 (none) below zoom 17 or at lower pitch, 0 while switched off.
float ComputeLabelHorizonLine(const TopCullInputs& in);

// A 3-D position override whose components are all within 1e-4 of 0 counts
// as none.
bool IsZeroPosition3D(double x, double y, double height);

}  // namespace veld
