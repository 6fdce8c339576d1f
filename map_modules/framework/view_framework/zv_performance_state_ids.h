// Ids of the engine parameters that the performance controller and the
// performance schedule write from a device performance configuration, where
// the render engine's tables (render/base/state_ids.h) have no name for them.
#pragma once

#include <stdint.h>

namespace vitrel {

// --- boolean table ------------------------------------------------------------------

inline constexpr int32_t kBoolStatePointLight = 67;          // light configuration "point"
inline constexpr int32_t kBoolStateSpotLight = 68;           // light configuration "spot"
inline constexpr int32_t kBoolStateBloom = 69;               // light configuration "bloom"
inline constexpr int32_t kBoolStatePbr = 193;                // performance configuration "pbr"
inline constexpr int32_t kBoolStateImmersiveCompress = 283;  // immersive "compress_texture"
inline constexpr int32_t kBoolStateImmersiveGaussian = 284;  // immersive "gaussian_enable"
inline constexpr int32_t kBoolStatePerfConfigArrived = 328;  // a device performance configuration was applied
inline constexpr int32_t kBoolStateLightConfigEnable = 344;  // light configuration "enable"
inline constexpr int32_t kBoolStateCloudShaderReady = 345;   // the cloud shader resources are ready
inline constexpr int32_t kBoolStateLightShaderSwitch = 346;  // the render engine's light-shader switch

// --- float table --------------------------------------------------------------------

inline constexpr int32_t kFloatStateFarPlane = 93;  // performance configuration "far_plane"

}  // namespace vitrel
