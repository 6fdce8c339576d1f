// The fixed numbers of the light style: unit conversions, defaults of the
// environment and the lights, the state ids it sets and the plane fog table.
#pragma once

#include <stdint.h>

#include "render/pipeline/pipeline_settings.h"

namespace maco {

// Metres to world units.
inline constexpr float kLightStyleMetresToWorld = vitrel::kSettingsWorldUnitsPerMetre;
// Degrees to radians.
inline constexpr double kLightStyleDegToRad = 0.017453292519943;
// Colour bytes to floats (environment and light colours).
inline constexpr float kLightStyleColorScale = 0.00392f;
// Colour bytes to floats (fog colours).
inline constexpr float kLightStyleFogColorDivisor = 255.0f;
// An exposure whose magnitude is at most this is not applied.
inline constexpr float kLightStyleExposureEpsilon = 1e-8f;

// Defaults of the plane reflection values.
inline constexpr float kLightStyleReflectionDistance = vitrel::kDefaultReflectionDistance;  // 2000 m
inline constexpr float kLightStyleReflectionHeight = vitrel::kDefaultReflectionHeight;      // 300 m
inline constexpr float kLightStyleReflectionStrength = 0.0f;
inline constexpr float kLightStyleReflectionExponent = 1.0f;
inline constexpr int32_t kLightStyleReflectionBlurMode = 0;
inline constexpr float kLightStyleReflectionResolutionScale = 1.0f;
inline constexpr float kLightStyleReflectionBlurRadius = 4.0f;
inline constexpr float kLightStyleReflectionFade[4] = {0.9f, 0.8f, 0.7f, 0.6f};
// First value of the second environment block when the message has none.
inline constexpr float kLightStyleEnvScale = 1.0f;
// The shadow distances (25 m and 500 m in world units).
inline constexpr float kLightStyleCascadeNear = vitrel::kShadowRadiusMargin;
inline constexpr float kLightStyleCascadeFar = vitrel::kShadowLightDistance;
// Fourth component of the ambient and background energy vectors.
inline constexpr float kLightStyleEnergyW = 1.0f;

// State-machine ids.
inline constexpr int32_t kStateSkyEnabled = 59;
inline constexpr int32_t kStateSkyType0 = 61;
inline constexpr int32_t kStateSkyType1 = 62;
inline constexpr int32_t kStateSkyType2 = 63;
inline constexpr int32_t kStateShadowDistance = 76;  // float
// Highest sky type.
inline constexpr uint32_t kLightStyleMaxSkyType = 2;

// Fog types accepted from the message.
inline constexpr int32_t kLightStyleMinFogType = -1;
inline constexpr int32_t kLightStyleMaxFogType = 2;
// Fog times above this go to list 1.
inline constexpr int32_t kLightStyleMaxFogTime = 5;
inline constexpr int32_t kLightStyleDefaultFogTime = 1;
// Clamp of the depth fog range.
inline constexpr float kLightStyleDepthMin = 0.0f;
inline constexpr float kLightStyleDepthMax = 1.0f;

// The fixed plane fog lists: two entries per key.
struct PlaneFogRow {
  int32_t key;
  float paramA;
  float paramB;
  int32_t kind;
  float minLevel;
  float maxLevel;
};
inline constexpr PlaneFogRow kPlaneFogRows[] = {
    {0, 0.5f, 0.4f, 1207, 0.0f, 19.0f},  {0, 0.7f, 0.4f, 1207, 20.0f, 23.0f}, {1, 0.5f, 0.4f, 1205, 0.0f, 19.0f},
    {1, 0.7f, 0.4f, 1205, 20.0f, 23.0f}, {2, 0.5f, 0.4f, 1208, 0.0f, 19.0f},  {2, 0.7f, 0.4f, 1208, 20.0f, 23.0f},
    {3, 0.5f, 0.7f, 1206, 0.0f, 19.0f},  {3, 0.7f, 0.7f, 1206, 20.0f, 23.0f},
};
// With the plane fog copy field, key 4 copies key 0 and key 5 copies key 2.
inline constexpr int32_t kPlaneFogCopyFirstTarget = 4;
inline constexpr int32_t kPlaneFogCopyFirstSource = 0;
inline constexpr int32_t kPlaneFogCopySecondTarget = 5;
inline constexpr int32_t kPlaneFogCopySecondSource = 2;

// Split counts a shadow-split entry accepts.
inline constexpr int32_t kPssmCounts[] = {1, 2, 4};
// Number of spherical-harmonic coefficients taken.
inline constexpr uint32_t kLightStyleShCount = 9;
// Base rotation of the radiance transform (about x, radians).
inline constexpr float kRadianceBaseRotation = -1.5707964f;

// Light types.
inline constexpr char kLightTypeDirectional[] = "dir";
inline constexpr char kLightTypePoint[] = "point";
inline constexpr char kLightTypeSpot[] = "spot";
// Main weight of a main directional light and of the others.
inline constexpr float kLightMainWeight = 1.0f;
inline constexpr float kLightOtherWeight = 0.0f;
// The default light mask of the light at index i is 1 << (i mod 32).
inline constexpr uint32_t kLightMaskBits = 32;
// Light positions are world coordinates at kLightPositionLevel (the light
// configuration's constant).

// Style records of the light style.
inline constexpr int32_t kLightStyleRecordType = 6;
// The level range of a record starts from these before the level entries
// widen it.
inline constexpr int32_t kLightStyleRangeStartMin = 20;
inline constexpr int32_t kLightStyleRangeStartMax = 3;
// Levels a style can be registered for.
inline constexpr int32_t kLightStyleLowestLevel = 0;
inline constexpr int32_t kLightStyleHighestLevel = 22;
// Sixth value of a material entry without one.
inline constexpr float kLightStyleMaterialDefaultLast = 1.0f;

// Log tags.
inline constexpr char kLightStyleLogTagFog[] = "fog";
inline constexpr char kLightStyleLogTagStyle[] = "style";

}  // namespace maco
