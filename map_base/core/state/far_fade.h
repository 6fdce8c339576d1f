// Far fade: in a tilted view distant content fades towards the horizon, by
// transparency (alpha fade) and by blending into a fade colour (colour
// fade), each with its own distances per content type. The configuration
// and the per-content-type records are kept by the view (see
// runtime_state_tables.h); the runtime state computes them every frame.
#pragma once

#include <stdint.h>

#include <array>
#include <map>
#include <unordered_map>

#include "map_base/core/param/core_user_parameter_records.h"

namespace maco {

// Content types of the far fade.
inline constexpr int32_t kFarFadeBuilding = 0;
inline constexpr int32_t kFarFadeTree = 1;
inline constexpr int32_t kFarFadeRegion = 2;
inline constexpr int32_t kFarFadeType3 = 3;
inline constexpr int32_t kFarFadeIndexModel = 4;
inline constexpr int32_t kFarFadeIndoor = 5;
inline constexpr int32_t kFarFadePoi = 6;
inline constexpr int32_t kFarFadeType7 = 7;
inline constexpr int32_t kFarFadeType8 = 8;
inline constexpr int32_t kFarFadeContentTypes = 9;

// The boolean state that tells whether far fade is active for a content
// type (the unused state for any other type).
int32_t FarFadeStateId(int32_t contentType);

// One content type's far-fade values for the renderers: the user
// parameters' region-fade record of the content type (one record type for
// the far fade and the renderers that read it), with its fields used as
//   alphaEnable = enabled, colorEnable = reserved1, dirEnable = projected,
//   posInCenter = alternativeCentre + alternativeValue,
//   posInWorld = mainCentre + mainValue, dir = direction,
//   disAlpha = first, disColor = second.
using FarFadeInfo = RegionFade;

// An alpha-fade entry: enable byte, start and end distance, two further
// values.
struct FarFadeAlphaEntry {
  uint8_t enable = 0;
  float start = 300.0f;
  float end = 600.0f;
  float third = 1.0f;
  float fourth = 0.0f;
};

// A colour-fade entry: the four values by integer zoom level, with
// defaults for levels without values.
struct FarFadeColorEntry {
  uint8_t enable = 0;
  float defaults[4] = {300.0f, 600.0f, 1.0f, 0.0f};
  std::map<int32_t, std::array<float, 4>> byLevel;

  // The values at zoom `zoom`: those of floor(zoom) when floor and ceil
  // agree, else interpolated between them (each falling back to the
  // defaults). False for a zoom that is not finite.
  bool ValuesAt(float zoom, float out[4]) const;
};

struct FarFadeConfig {
  bool alphaFade = false;
  bool colorFade = false;
  // content type -> configuration id
  std::unordered_map<int32_t, int32_t> alphaIds;
  std::unordered_map<int32_t, int32_t> colorIds;
  // configuration id -> (mode-state-time key -> entry)
  std::unordered_map<int32_t, std::unordered_map<int32_t, FarFadeAlphaEntry>> alphaEntries;
  std::unordered_map<int32_t, std::unordered_map<int32_t, FarFadeColorEntry>> colorEntries;
};

// The unified building configuration shared by the building shadow and the
// SSAO pass.
struct UnifiedBuildingConfig {
  float distances[2] = {0.0f, 0.0f};
  float farScale = 1.0f;
};

}  // namespace maco
