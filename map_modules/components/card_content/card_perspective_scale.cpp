/*
 * Works out how large a card draws from its height on the screen. ReadCardScaleInputs gathers the
 * view's values, PrepareCardScaleParams turns them into a line once, and ComputeCardScale
 * evaluates that line per card.
 */
#include "map_modules/components/card_content/card_perspective_scale.h"

#include <math.h>

#include "map_modules/components/card_content/card_content_constants.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"

namespace veld {

// A missing state machine or camera leaves its fields at zero, which the preparation turns into a
// constant factor of 1.
CardScaleInputs ReadCardScaleInputs(vitrel::Framework* framework) {
  CardScaleInputs inputs;
  vitrel::StateMachine* states = framework != nullptr ? framework->GetStateMachine() : nullptr;
  if (states != nullptr) {
    inputs.cutoffParameter = states->GetFloat(kCardCutoffParameter);
    inputs.perspectiveValue = vitrel::Variants::GetType22Payload(states->GetValue(kCardPerspectiveState))[1];
    inputs.elevationDegrees = states->GetFloat(vitrel::kFloatStateCameraPitch);
  }
  vitrel::Camera* camera = framework != nullptr ? framework->GetCamera() : nullptr;
  if (camera != nullptr) inputs.viewportHeight = static_cast<int16_t>(camera->GetViewport().height);
  return inputs;
}

void PrepareCardScaleParams(CardScaleParams** out, const CardScaleInputs& inputs, CardScaleParams* params) {
  if (out != nullptr) *out = params;
  // Valid parameters are kept even if the inputs changed; `valid` has to be cleared to have them
  // computed again.
  if (params == nullptr || params->valid) return;
  params->cutoffY = kCardNoCutoff;
  if (inputs.cutoffParameter > 0.0f) {
    params->cutoffY = static_cast<float>(static_cast<double>(inputs.cutoffParameter) * kCardCutoffStretch);
  }
  const float v = inputs.perspectiveValue;
  const float h = static_cast<float>(inputs.viewportHeight);
  params->screenHeight = h;
  if (!(v > 0.0f) || !(h > 0.0f)) {
    // No perspective reference or no viewport: every card keeps its size.
    params->base = 1.0f;
    params->slope = 0.0f;
  } else {
    // With 60 degrees, v = 0.5 and h = 1000, e is 45, base 1.414 and slope about -0.00083. The
    // factor is then 1 at v * h = 500 pixels above the bottom edge.
    const float e = inputs.elevationDegrees * kCardElevationShare;
    const float radians = static_cast<float>(static_cast<double>(e) * kCardPerspectiveDegreesToRadians);
    const float c = static_cast<float>(cos(static_cast<double>(radians)));
    params->base = 1.0f / c;
    params->slope = (1.0f / v) * (1.0f - params->base) / h;
  }
  params->valid = true;
}

float ComputeCardScale(const CardScaleParams& params, float screenY, bool useCutoff) {
  if (useCutoff && screenY < params.cutoffY) return 0.0f;
  const float f = fmaf(params.slope, params.screenHeight - screenY, params.base);
  // Tested before the clamp, which would otherwise lift a factor of 0.05 to 0.8 and show the card.
  if (!(f >= kCardScaleHidden)) return 0.0f;  // also hides a NaN factor
  if (f < kCardScaleMin) return kCardScaleMin;
  if (f > kCardScaleMax) return kCardScaleMax;
  return f;
}

}  // namespace veld
