// The demo's choice of render effects (--effects LIST|all|none): the post
// effects (bloom, grading, fxaa, fsr1, raindrop, dof, shockwave) and the
// lighting stages (shadows, ao, fog, reflection). Without the option the
// map style decides (the day style: bloom, grading and FXAA); with it the
// listed effects are on and every other one is off.
//
// The choice is written into the view's pipeline settings on the view's
// logic thread in every frame after the scenes' update and before the
// layout (after the map core's state controller has written the style's
// values), so it holds for the whole run.
#pragma once

#include <stdint.h>

#include <string>

namespace vitrel {
class Framework;
}

namespace demo_host {

enum DemoEffectBit : uint32_t {
  kDemoEffectBloom = 1u << 0,
  kDemoEffectGrading = 1u << 1,
  kDemoEffectFxaa = 1u << 2,
  kDemoEffectFsr1 = 1u << 3,
  kDemoEffectRaindrop = 1u << 4,
  kDemoEffectDof = 1u << 5,
  kDemoEffectShockWave = 1u << 6,
  kDemoEffectShadows = 1u << 7,
  kDemoEffectAo = 1u << 8,
  kDemoEffectFog = 1u << 9,
  kDemoEffectReflection = 1u << 10,
};
inline constexpr uint32_t kDemoEffectsAll = (1u << 11) - 1;
// The names of the option, in bit order.
inline constexpr const char* kDemoEffectNames[] = {"bloom",     "grading", "fxaa", "fsr1", "raindrop",  "dof",
                                                   "shockwave", "shadows", "ao",   "fog",  "reflection"};

// "all", "none" or a comma-separated list of names; false (and `*mask`
// untouched) for an unknown name or an empty list.
bool DemoParseEffects(const char* text, uint32_t* mask);
// "bloom,grading,..." of the set bits ("none" for 0).
std::string DemoEffectsText(uint32_t mask);

// Writes `mask` into the main pipeline of the view's framework in every
// logic frame until Stop. The shock wave is started once, with a
// duration that outlasts the run.
class DemoEffects {
 public:
  DemoEffects() = default;
  ~DemoEffects();
  DemoEffects(const DemoEffects&) = delete;
  DemoEffects& operator=(const DemoEffects&) = delete;

  bool Start(vitrel::Framework* framework, uint32_t mask);
  void Stop();
  bool IsStarted() const { return framework_ != nullptr; }

  // Applies the mask now (logic thread).
  void Apply();

 private:
  vitrel::Framework* framework_ = nullptr;
  uint32_t mask_ = 0;
  bool shock_wave_sent_ = false;
};

struct DemoMap;

// Starts `effects` on the view of `map` once the view exists (false while
// it does not); stopped by `map->beforeDestroy`.
bool DemoStartEffects(DemoMap* map, uint32_t mask, DemoEffects* effects);

}  // namespace demo_host
