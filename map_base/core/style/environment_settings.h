// The light configuration of a view's map configuration document: the
// "environment", "fog", "light" and "effect" elements set the ambient and
// background light, reflections, image-based light, sky, shadows, fog, the
// render feature word and the directional, point and spot lights. The
// writer takes the elements' attribute texts (null when absent) and writes
// straight into the render settings of the view's main pipeline and its
// state machine.
//
// Colour conversions differ by element and are kept as they are: "ambient"
// and "bg" colours are integers times 0.00392; "fog", "sun", light "color"
// and "shadow_color" are divided by 255. Metres become world units times
// 6.698324 (kSettingsWorldUnitsPerMetre). A colour or vector text with fewer
// than three components leaves the value it would set unchanged.
#pragma once

#include <stdint.h>

#include <string>

namespace vitrel {
class EnvironmentParam;
class Framework;
class LightList;
class StateMachine;
class IblShParameters;
struct FogBlockData;
struct PipelineSettings;
}  // namespace vitrel

namespace maco {

// Colour factors of the two conversions.
inline constexpr float kEnvironmentColorFactor = 0.00392f;
inline constexpr float kColorByteMax = 255.0f;
// State-machine ids the light configuration writes.
inline constexpr int32_t kBoolStateSkyEnabled = 59;
inline constexpr int32_t kBoolStateSkyType0 = 61;
inline constexpr int32_t kBoolStateSkyType1 = 62;
inline constexpr int32_t kBoolStateSkyType2 = 63;
inline constexpr int32_t kBoolStateBloom = 69;
inline constexpr int32_t kFloatStateShadowDistance = 76;
// Render feature word bits.
inline constexpr uint32_t kFeatureBloom = 1u << 9;
inline constexpr uint32_t kFeatureEffectLow = 1u << 10;
inline constexpr uint32_t kFeatureEffectHigh = 1u << 11;
// Initial render effect values by effect type.
inline constexpr int32_t kInitEffectType1 = 0x10;
inline constexpr int32_t kInitEffectType2 = 0x410;
inline constexpr int32_t kInitEffectType3 = 0x810;
inline constexpr int32_t kInitEffectType4 = 0xC10;
inline constexpr int32_t kInitEffectOther = 1;
// Level of the world coordinates of light positions.
inline constexpr int kLightPositionLevel = 20;

// The attribute texts of a "light" element; absent attributes are empty.
struct MapConfigLightAttributes {
  std::string type;
  std::string id;
  std::string dir;
  std::string pos;
  std::string color;
  std::string energy;
  std::string radius;
  std::string att;
  std::string specular;
  std::string lightLayerMask;
  std::string main;
  std::string shadowColor;
  std::string shadowType;
  std::string angle;
  std::string angleAtt;
};

// What the light configuration writes into; any part may be null and is
// then passed over.
struct LightConfigTarget {
  vitrel::EnvironmentParam* environment = nullptr;
  vitrel::FogBlockData* fog = nullptr;
  // Where the configuration's fog is kept as well (the fog holder's
  // configured values; null: nowhere).
  vitrel::FogBlockData* configuredFog = nullptr;
  // The pipeline's settings record (reflection, shadow and light-stage
  // values go through its setters) and its image-based lighting object.
  vitrel::PipelineSettings* settings = nullptr;
  vitrel::IblShParameters* ibl = nullptr;
  uint32_t* featureWord = nullptr;
  vitrel::LightList* directionalLights = nullptr;
  vitrel::LightList* pointSpotLights = nullptr;
  vitrel::StateMachine* states = nullptr;
};

// The render settings of the framework's main pipeline and its state
// machine (parts the framework lacks stay null).
LightConfigTarget LightConfigTargetOf(vitrel::Framework* framework);

class EnvironmentSettingsWriter {
 public:
  explicit EnvironmentSettingsWriter(const LightConfigTarget& target) : target_(target) {}

  void SetEnvironmentColors(const char* ambientColor, const char* ambientEnergy, const char* bgColor,
                            const char* bgEnergy);
  void SetReflection(const char* multiplier, const char* distance, const char* minPercent, const char* height);
  void SetIbl(const char* enable, const char* ambientContrib);
  void SetSky(const char* enable, const char* skyType);
  void SetShadow(const char* mapSize, const char* depthBias, const char* normalBias, const char* distance);
  void SetFragmentLightDistance(const char* distance);
  void SetFogColors(const char* fog, const char* sun);
  void SetDepthFog(const char* enable, const char* begin, const char* end, const char* density, const char* curve);
  void SetTransmitFog(const char* enable, const char* curve);
  void SetHeightFog(const char* enable, const char* min, const char* max, const char* curve);
  // False for an empty or unknown type; a light whose id its list already
  // holds is passed over (still true).
  bool AddLight(const MapConfigLightAttributes& attributes);
  // The render feature word and the pre-Z and bloom states of an applied
  // "effect"; returns the initial render effect of the type.
  int32_t ApplyEffect(const char* type, const char* prez, const char* bloom);

 private:
  // Copies the current fog values to the configured fog.
  void KeepConfiguredFog();

  LightConfigTarget target_;
};

}  // namespace maco
