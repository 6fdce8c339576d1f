// Named numbers of the runtime state controller: layers, zoom limits, map
// modes and times, render levels, light and post-processing values and the
// notification targets.
#pragma once

#include <stdint.h>

namespace maco {
namespace state_rules {

// Layers of the layer filter that the rules test.
inline constexpr int32_t kLayerSatellite = 8;
inline constexpr int32_t kLayerTopography = 9;
inline constexpr int32_t kLayerScenicMap = 12;
inline constexpr int32_t kLayerBuilding = 21;
inline constexpr int32_t kLayerIndoorParking = 24;
inline constexpr int32_t kLayerIndoor = 27;
inline constexpr int32_t kLayerRoute = 30;
// Zoom limits of the rules.
inline constexpr int32_t kRoadMinZoomExclusive = 5;
inline constexpr int32_t kRoute135MinZoomExclusive = 9;
inline constexpr int32_t kIndoorMinZoomExclusive = 15;
inline constexpr int32_t kTreeMinZoom = 17;
inline constexpr float kTiltedElevationDegrees = 5.0f;
// Map modes and times the rules name.
inline constexpr int32_t kMapModeDefault = 0;
inline constexpr int32_t kMapTimeDefault = 0;
inline constexpr int32_t kMapTimeNoTrafficA = 47;
inline constexpr int32_t kMapTimeNoTrafficB = 49;
inline constexpr int32_t kMapTimeNoScaleA = 6;
inline constexpr int32_t kMapTimeNoScaleB = 12;
inline constexpr int32_t kMapTimeNoScaleC = 29;
// Render level words the rules compare with.
inline constexpr uint32_t kRenderLevelNone = 0;
inline constexpr uint32_t kRenderLevelLow = 2;
inline constexpr uint32_t kRenderLevelSeven = 7;
inline constexpr uint32_t kRenderLevelEight = 8;
// Building scale: the 2D height is lerped over the five levels below 20;
// without scaling it is ten times the world units per metre.
inline constexpr float kBuildingScaleTopZoom = 20.0f;
inline constexpr float kBuildingScaleZoomSpan = 5.0f;
// The shared building constant: world units per metre.
inline constexpr float kBuildingUnitsPerMetre = 6.698324f;
inline constexpr float kBuilding2DHeightDefault = 10.0f * kBuildingUnitsPerMetre;
// Dem fade: the fade range is clamped to this interval.
inline constexpr float kDemFadeRangeMin = 0.01f;
inline constexpr float kDemFadeRangeMax = 1.0f;
// Lights.
inline constexpr float kGroundPlaneHeight = 2.0f;
inline constexpr float kHighFlightLights = 0.999f;
inline constexpr float kHighFlightLightValue = 0.199f;
inline constexpr float kLightValueFlying = 0.5f;
inline constexpr float kLightValueAtRest = 1.0f;
inline constexpr int32_t kShadowLightId = 1;
inline constexpr int32_t kLightModeVolumeScaled = 1;
inline constexpr double kMinVolumeDiagonal = 1e-7;
inline constexpr int32_t kRenderEffectNoneValue = 1;
inline constexpr int32_t kPerfGradeHigh = 0;
inline constexpr int32_t kPerfGradeMiddle = 1;
inline constexpr int32_t kPerfGradeLow = 2;
inline constexpr int32_t kPerfLevelLowest = 2;
inline constexpr int32_t kPreZModeOff = 2;
// The view quadrilateral of data family 2 is the shadow volume's ground.
inline constexpr int32_t kShadowQuadFamily = 2;
inline constexpr int32_t kQuadPoints = 4;
// Level of the feature profile's type-2 record.
inline constexpr int32_t kFeatureRecordLevel = 19;
// Notification targets.
inline constexpr int32_t kTargetRoad = 1;
inline constexpr int32_t kTiltTargets[] = {1, 21, 32, 37, 43, 27, 24};
inline constexpr int32_t kTransparentTargets[] = {21, 32, 37, 43};
inline constexpr int32_t kDemTargets[] = {28, 1, 2, 3};
inline constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
inline constexpr float kPickDistance = 340.0f;
inline constexpr float kBloomFurther = 2.0f;
inline constexpr float kSsaoHighFlight = 0.999f;
inline constexpr float kBloomDiffusionEpsilon = 1e-8f;
inline constexpr int32_t kRedrawUntilStopped = -1;
// The dither textures: 64 ids from 101, requested through the view's
// resource loader until one is not ready yet.
inline constexpr int32_t kDitherFirstTexture = 101;
inline constexpr int32_t kDitherTextureCount = 64;
inline constexpr int32_t kNoId = -1;

}  // namespace state_rules
}  // namespace maco
