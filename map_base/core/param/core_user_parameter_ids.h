// The per-view engine states that the core user parameters read and write,
// and the render-effect flags. The ids index the framework's state tables
// (render/base/state_machine.h); some entries carry other names there, and
// the ids the grids share are in map_base/core/grid/grid_state_ids.h.
#pragma once

#include <stdint.h>

namespace maco {

// --- boolean table ------------------------------------------------------------------

// Read by GetStateValueIfEnabled while render-request query 3 holds.
inline constexpr int32_t kBoolStateGatedValue = 12;
inline constexpr int32_t kBoolStateIndoorShown = 17;
inline constexpr int32_t kBoolStateTrafficShown = 33;
// Scene light effect: bit 4 of the init render effect.
inline constexpr int32_t kBoolStateSceneLight = 66;
// Cloud switch with its two values in float states 66 and 67.
inline constexpr int32_t kBoolStateCloudSwitch = 78;
inline constexpr int32_t kBoolStateMountainLabel = 81;
// Show options of the map content (from the show-option word); those
// without a known name are named after their id.
inline constexpr int32_t kBoolStateShowCommon = 99;
inline constexpr int32_t kBoolStateShowStandard = 100;
inline constexpr int32_t kBoolStateShowRoad = 101;
inline constexpr int32_t kBoolStateShowOption102 = 102;
inline constexpr int32_t kBoolStateShowBuilding = 103;
inline constexpr int32_t kBoolStateShowSatellite = 104;
inline constexpr int32_t kBoolStateShowTraffic = 105;
inline constexpr int32_t kBoolStateShowRegion = 106;
inline constexpr int32_t kBoolStateShowPoi = 107;
inline constexpr int32_t kBoolStateShowIndoor = 108;
inline constexpr int32_t kBoolStateShowOption109 = 109;
inline constexpr int32_t kBoolStateShowOption114 = 114;
inline constexpr int32_t kBoolStateShowRoadNameBoard = 116;
inline constexpr int32_t kBoolStateShowTrafficDepth = 117;
inline constexpr int32_t kBoolStateShowScenicHdMap = 118;
inline constexpr int32_t kBoolStateShowOption121 = 121;
inline constexpr int32_t kBoolStateShowOption122 = 122;
inline constexpr int32_t kBoolStateShowOption124 = 124;
inline constexpr int32_t kBoolStateShowOption125 = 125;
inline constexpr int32_t kBoolStateShowOption126 = 126;
// Range-controlled content visible.
inline constexpr int32_t kBoolStateRangeContent = 148;
// Content switch of data type 36 (terrain).
inline constexpr int32_t kBoolStateTerrainContent = 185;
inline constexpr int32_t kBoolStateSceneEffect = 188;
// Label switch, read while bool 41 is set.
inline constexpr int32_t kBoolStateLabelSwitch = 194;
inline constexpr int32_t kBoolStateLaneFirst = 211;
inline constexpr int32_t kBoolStateLaneSecond = 212;
// Forces the init render effect to 1 while start-up mode is active.
inline constexpr int32_t kBoolStateStartupNoEffect = 240;

// --- integer table ------------------------------------------------------------------

inline constexpr int32_t kIntStateStyleLightValue = 6;
inline constexpr int32_t kIntStateInitRenderEffect = 24;
inline constexpr int32_t kIntStateRenderEffect = 25;
// Creation option; 6, 7 and 8 select the second pair of image-based-light
// textures.
inline constexpr int32_t kIntStateCreationOption = 26;
// Zero while a map-core state flag is off.
inline constexpr int32_t kIntStateMapCoreFlag = 44;
inline constexpr int32_t kIntStateStyleLightFirst = 50;
inline constexpr int32_t kIntStateStyleLightSecond = 51;
// Lane render state: bit 4 shown, bit 2 suppressed.
inline constexpr int32_t kIntStateLaneRender = 59;

// --- float table --------------------------------------------------------------------

inline constexpr int32_t kFloatStateModelScaleSlope = 20;
inline constexpr int32_t kFloatStateModelScaleOffset = 21;
inline constexpr int32_t kFloatStateModelScaleLimit = 22;
inline constexpr int32_t kFloatStateZoomBandFirst = 41;
inline constexpr int32_t kFloatStateZoomBandSecond = 42;
inline constexpr int32_t kFloatStateZoomBandThird = 43;
inline constexpr int32_t kFloatStateCloudFirst = 66;
inline constexpr int32_t kFloatStateCloudSecond = 67;
inline constexpr int32_t kFloatStateCameraSpeedScale = 75;
// First value of the six-float record.
inline constexpr int32_t kFloatStateSixFloatFirst = 82;

// --- value table --------------------------------------------------------------------

// Colours of the second style light table.
inline constexpr int32_t kValueStateStyleLightFirst = 18;
inline constexpr int32_t kValueStateStyleLightSecond = 19;

// --- render-effect flags (integer states 24 and 25) ----------------------------------

// No scene effect.
inline constexpr int32_t kRenderEffectNone = 1;
inline constexpr int32_t kRenderEffectLighting = 0x10;
inline constexpr int32_t kRenderEffectBloom = 0x200;
inline constexpr int32_t kRenderEffectReflection = 0x400;
inline constexpr int32_t kRenderEffectShadow = 0x800;
// The bits of the render settings' flag word that follow the effect.
inline constexpr uint32_t kRenderEffectSwitchMask = 0xC10;

}  // namespace maco
