// The post-processing settings of a map view: what the feature profile asks
// for at the current mode, state, time and zoom, published whole as value
// state 25 and applied to the render pipeline every frame.
#pragma once

#include <stdint.h>

namespace maco {

// Payload kind of the settings record in value state 25.
inline constexpr uint32_t kPostProcessSettingsValueKind = 12;

struct PostProcessSettings {
  uint8_t hdr = 0;
  uint8_t linearSpace = 0;
  uint8_t fxaa = 1;
  uint8_t pick = 0;
  uint8_t m_sceneBloom = 0;
  uint8_t m_customBloom = 0;
  float m_intensityBloom = 5.0f;
  float m_thresholdBloom = 1.0f;
  float m_softKneeBloom = 0.5f;
  float m_diffutionBloom = 1.0f;
  float tintColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  uint32_t m_colorAdjustment = 0;
  float m_postExposure = 0.0f;
  float m_temperature = 0.0f;
  float m_tint = 0.0f;
  float m_colorFilter[3] = {1.0f, 1.0f, 1.0f};
  float m_hueSatCon[3] = {0.0f, 0.0f, 0.0f};
  float red[3] = {100.0f, 0.0f, 0.0f};
  float green[3] = {0.0f, 100.0f, 0.0f};
  float blue[3] = {0.0f, 0.0f, 100.0f};
  float m_lift[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  float m_invGamma[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  float m_gain[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  uint8_t m_ditheringEnable = 0;
  uint8_t ssao = 0;
};
static_assert(sizeof(PostProcessSettings) == 168, "the settings record is 168 bytes");

}  // namespace maco
