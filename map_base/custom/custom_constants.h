// Numbers of the custom scene: layer kinds, trace ids and names, and the
// scene operations it answers.
#pragma once

#include <stdint.h>

namespace maco {

// Layer kinds inside the custom scene.
inline constexpr int32_t kCustomSkeletonLayerKind = 77;
inline constexpr int32_t kCustomModelLayerKind = 78;

// Trace ids and names registered with the render system.
inline constexpr int32_t kCustomSourceTraceId = 37;
inline constexpr char kCustomSourceTraceName[] = "custom.indexedData";
inline constexpr int32_t kCustomModelTraceId = 38;
inline constexpr char kCustomModelTraceName[] = "custom.model";
inline constexpr int32_t kCustomSkeletonTraceId = 39;
inline constexpr char kCustomSkeletonTraceName[] = "custom.skeleton";

// Layer type names of the configuration document.
inline constexpr char kCustomSkeletonLayerType[] = "skeletonLayer";
inline constexpr char kCustomModelLayerType[] = "modelLayer";

// Scene operations.
inline constexpr int32_t kCustomOpSetEnabled = 1;
inline constexpr int32_t kCustomOpFirstHookA = 5;
inline constexpr int32_t kCustomOpFirstHookB = 11;
inline constexpr int32_t kCustomOpSecondHookA = 15;
inline constexpr int32_t kCustomOpSecondHookB = 41;

// Expiry factor of the registries' per-frame pass.
inline constexpr float kCustomExpiryFactor = 1.0f;

// Collision: the obstacle kinds of the common dispatch (1 and 128), the
// camera-ray threshold, world units per metre at the equator, the move an
// obstacle box must exceed before its items follow (1e-8 as a float), and
// the frames since the last camera change from which a settled view skips
// the filter pass.
inline constexpr uint32_t kObstacleKinds = 129;
inline constexpr double kCameraRayThresholdMetres = 108.0;
inline constexpr double kWorldUnitsPerMetre = 268435456.0 / 40075016.686;
inline constexpr float kObstacleMoveTolerance = 1e-8f;
inline constexpr int32_t kCollisionSettledFrames = 2;

}  // namespace maco
