// The performance controller of a view (registry id kControlerPerformance):
// applies a device performance configuration to the view. Lighting effects
// go to the render-effect flag word of the view's render settings and to the
// engine parameters, only where the device may light at all (its GL context
// kind, the schedule's lighting switch, the GPU and system rules of
// CheckLightEnable); frame rate, far plane, resolution scale, 3D options and
// the immersive switches go to the engine parameters; the tree, ignore-pixel
// and final-pass tables to the user parameters; the LOD records to the LOD
// controller.
//
// Threads: the view's logic thread, like the state machine it writes (whose
// observers run synchronously). The framework owns the controller through
// its registry and outlives it.
// The body reads the framework that holds it: zv_orvo_framework_performance.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_modules/base_api/device_perf_config.h"
#include "map_modules/framework/view_framework/controllers/zv_controler_registry.h"

class CZvOrvoFramework;

// Bits of the render-effect flag word that the light configuration sets.
inline constexpr uint32_t kPerfEffectBitPrez = 1u << 1;
inline constexpr uint32_t kPerfEffectBitLight = 1u << 4;
inline constexpr uint32_t kPerfEffectBitPoint = 1u << 6;
inline constexpr uint32_t kPerfEffectBitSpot = 1u << 7;
inline constexpr uint32_t kPerfEffectBitBloom = 1u << 9;
inline constexpr uint32_t kPerfEffectBitReflection = 1u << 10;
inline constexpr uint32_t kPerfEffectBitShadow = 1u << 11;
inline constexpr uint32_t kPerfEffectBitFog = 1u << 12;
inline constexpr uint32_t kPerfEffectBitSsao = 1u << 15;
inline constexpr uint32_t kPerfEffectBitsAll = kPerfEffectBitPrez | kPerfEffectBitLight | kPerfEffectBitPoint |
                                               kPerfEffectBitSpot | kPerfEffectBitBloom | kPerfEffectBitReflection |
                                               kPerfEffectBitShadow | kPerfEffectBitFog | kPerfEffectBitSsao;
// The initial effect flags of the user parameters: kPerfInitEffectsOff
// without lighting, else kPerfInitEffectsBase plus the effect bits above.
inline constexpr int32_t kPerfInitEffectsOff = 1;
inline constexpr int32_t kPerfInitEffectsBase = 0x10;
// Lifecycle trace slot of the renderer line, and its longest text.
inline constexpr int32_t kPerfRendererTraceSlot = 6;
inline constexpr size_t kPerfRendererTraceSize = 128;
// Up to this SDK level (and when it is unknown) Adreno GPUs do not light.
inline constexpr int32_t kPerfAdrenoLastSdk = 28;

class PerformanceControler : public CZvControler {
 public:
  // `framework` (not owned) outlives the controller; null: every step that
  // needs it is skipped.
  explicit PerformanceControler(CZvOrvoFramework* framework) : m_framework(framework) {}

  // Applies every section of `config`; always true.
  bool SetDevicePerfConfig(const veld::DevicePerfConfig& config);
  void SetLightConfig(const veld::LightCloudConfig& light);
  void SetImmersiveConfig(const veld::ImmersiveCloudConfig& immersive);
  void SetPerfConfig(const veld::PerformanceConfig& performance);
  // Switches every light option off.
  void ClearLightConfig();
  // Whether this device may light at all.
  bool CheckLightEnable();
  // Hands the LOD records to the LOD controller (a later entry of the same
  // kind wins; a kind without entry keeps the defaults).
  void SetLodConfig(const std::vector<veld::DisplayLodCloudConfig>& lods);
  // Once per logic frame: the LOD controller recomputes when it has to.
  void UpdateLod();
  // The LOD controller recomputes on its next update.
  void MarkLodDirty();

  // The system's SDK level from "ro.build.version.sdk"; -1 when empty or
  // not positive.
  static int32_t ReadSdkLevel();

 private:
  // The render-effect flag word with `bits` set or cleared (nothing
  // without render settings).
  void SetEffectBits(uint32_t bits, bool on);

  CZvOrvoFramework* m_framework;
};
