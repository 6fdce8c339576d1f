// The figures of a Lottie overlay item: height factors and modes, the
// foreshortening defaults, the display factor, the listener's events, the
// click slack, the sky threshold and the flip types.
#pragma once

#include <stdint.h>

#include "lottie/lottie_state.h"

namespace veld {

// World units per metre of a Lottie item's height, by height mode (1 and
// any other mode); the engine uses one factor for both.
inline constexpr double kLottieWorldHeightFactorMode1 = 6.698324;
inline constexpr double kLottieWorldHeightFactorOther = 6.698324;
inline constexpr int32_t kLottieHeightModeBottomEdge = 1;
// Foreshortening defaults: near distance and coefficient, far distance and
// coefficient, and the bound the posture is asked with.
inline constexpr float kLottieNearDistance = 80.0f;
inline constexpr float kLottieNearCoef = 1.0f;
inline constexpr float kLottieFarDistance = 280.0f;
inline constexpr float kLottieFarCoef = 0.8f;
inline constexpr float kLottieForeshorteningBound = 0.7f;
// The posture's display scale is divided by this to give the display factor.
inline constexpr float kLottieDisplayScaleDivisor = 3.0f;
// Events sent to the item's listener.
inline constexpr int32_t kMapOverlayItemEventLottieFinished = 6;
inline constexpr int32_t MapOverlayItemEventLottieFirstFrame = 7;
// Widening of the screen bound for the click test, on every side.
inline constexpr double kLottieClickSlack = 1e-7;
// A sky height at or below this counts as no sky.
inline constexpr float kLottieSkyEpsilon = 1e-8f;
// Flip types 0 to 3: the player's table.
using orvo::lottie::kLottieFlipBoth;
using orvo::lottie::kLottieFlipHorizontal;
using orvo::lottie::kLottieFlipNone;
using orvo::lottie::kLottieFlipVertical;

}  // namespace veld
