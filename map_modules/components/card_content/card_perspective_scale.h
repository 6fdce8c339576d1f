// Card perspective scale: with a tilted camera, cards near the bottom of
// the screen (near the viewer) draw larger than cards near the top, and
// cards too far up hide. The parameters are prepared once per pass from
// the view's values; the factor is then a clamped line over the card's
// screen y.
#pragma once

#include <stdint.h>

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

struct CardScaleParams {
  float slope = 0.0f;         // change of the factor per pixel of height
  float base = 1.0f;          // the factor at the bottom edge
  float cutoffY = 0.0f;       // cards above this y hide (when asked)
  float screenHeight = 0.0f;  // viewport height in pixels
  bool valid = false;
};

// What the preparation reads of the view: the float engine parameter of
// the cut-off, the second float of the view's perspective state, the
// camera's elevation in degrees (90 minus the camera angle) and its
// viewport height.
struct CardScaleInputs {
  float cutoffParameter = 0.0f;
  float perspectiveValue = 0.0f;
  float elevationDegrees = 0.0f;
  int16_t viewportHeight = 0;
};

// The inputs as the view holds them: float state 12, the second float of
// value state 34, the camera pitch state (the elevation in degrees) and the
// framework camera's viewport height. Zeros without a framework.
CardScaleInputs ReadCardScaleInputs(vitrel::Framework* framework);

// Points `*out` at `params` and fills it unless it is valid already. A
// viewport height or perspective value at or below 0 gives the factor 1.0
// everywhere (slope 0, base 1).
void PrepareCardScaleParams(CardScaleParams** out, const CardScaleInputs& inputs, CardScaleParams* params);

// The factor for a card at screen y: 0 (hidden) above the cut-off when
// asked or below 0.1, else clamped to 0.8..1.4.
float ComputeCardScale(const CardScaleParams& params, float screenY, bool useCutoff);

}  // namespace veld
