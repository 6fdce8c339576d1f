// State types of the junction scene's command entry (SetCrossState): the
// scene keeps 4 and 5, the data service the others.
#pragma once

#include <stdint.h>

// A posture event (the value; 4 advances the camera).
inline constexpr int32_t kCrossSvcStatePostureEvent = 1;
// The camera is re-applied at the next frame.
inline constexpr int32_t kCrossSvcStateRefresh = 2;
// The scene id (also the image tag of the junction's textures).
inline constexpr int32_t kCrossSvcStateSceneId = 3;
// The cloud resource directory (a C string).
inline constexpr int32_t kCrossSceneStateResourcePath = 4;
// Clears the junction.
inline constexpr int32_t kCrossSceneStateClear = 5;
