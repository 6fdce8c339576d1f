// The demo's choice of render effects (--effects LIST|all|none): the post
// effects (bloom, grading, fxaa, fsr1, raindrop, dof, shockwave) and the
// lighting stages (shadows or shadow, ao or ssao, fog, reflection). Without
// the option the map style decides the post effects (the day style: bloom,
// grading and FXAA) and the demo's day configuration the lighting stages
// (the main light's shadow, ambient occlusion and fog); with it the listed
// effects are on and every other one is off. Bloom and colour grading then
// take their values (threshold, intensity, white balance, saturation, ...)
// from the fixture city's feature profile, which the host serves.
//
// The day configuration is the map configuration document the demo ships
// in its map data directory ("orvo_config.xml", which every view reads
// from its resource directory): the built-in document with the light
// configuration (the layers' lit tables and light-shadow styles) and the
// lighting effect with its depth pre-pass switched on.
//
// The choice is written into the view's pipeline settings on the view's
// logic thread in every frame after the scenes' update and before the
// layout (after the map core's state controller has written the style's
// values), so it holds for the whole run.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <string>
#include <utility>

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
// The lighting stages, and those the day configuration turns on.
inline constexpr uint32_t kDemoEffectsLighting =
    kDemoEffectShadows | kDemoEffectAo | kDemoEffectFog | kDemoEffectReflection;
inline constexpr uint32_t kDemoEffectsDay = kDemoEffectShadows | kDemoEffectAo | kDemoEffectFog;
// The post effects whose values the view's feature profile holds: a run
// that manages them loads the fixture city's profile (the default run and
// the day lighting keep the post-processing record's defaults).
inline constexpr uint32_t kDemoEffectsFromProfile = kDemoEffectBloom | kDemoEffectGrading;
// The names of the option, in bit order.
inline constexpr const char* kDemoEffectNames[] = {"bloom",     "grading", "fxaa", "fsr1", "raindrop",  "dof",
                                                   "shockwave", "shadows", "ao",   "fog",  "reflection"};
// Other names the option takes: {name, bit}.
struct DemoEffectAlias {
  const char* name;
  uint32_t bit;
};
inline constexpr DemoEffectAlias kDemoEffectAliases[] = {{"shadow", kDemoEffectShadows}, {"ssao", kDemoEffectAo}};
// The demo's map configuration file in its map data directory.
inline constexpr char kDemoMapConfigFile[] = "orvo_config.xml";

// "all", "none" or a comma-separated list of names; false (and `*mask`
// untouched) for an unknown name or an empty list.
bool DemoParseEffects(const char* text, uint32_t* mask);
// "bloom,grading,..." of the set bits ("none" for 0).
std::string DemoEffectsText(uint32_t mask);

// The day configuration: `builtin` (a map configuration document) with its
// light configuration and its effect element switched on; empty when
// `builtin` has no switched-off effect element or light configuration.
std::string DemoDayMapConfig(const std::string& builtin);
// Writes the day configuration of the map core's built-in document into
// `mapDataDir` (made when missing) as kDemoMapConfigFile; false when it
// cannot be made or written.
bool DemoWriteDayMapConfig(const std::string& mapDataDir);

// Writes the effects of `managed` (all by default) into the main pipeline
// of the view's framework in every logic frame until Stop: those in `mask`
// on, the others off; effects outside `managed` keep what the engine set.
// The shock wave is started once, with a duration that outlasts the run
// (and stopped when a later mask turns it off).
class DemoEffects {
 public:
  DemoEffects() = default;
  ~DemoEffects();
  DemoEffects(const DemoEffects&) = delete;
  DemoEffects& operator=(const DemoEffects&) = delete;

  bool Start(vitrel::Framework* framework, uint32_t mask, uint32_t managed = kDemoEffectsAll);
  // Switches the view's scene render effect (the lit techniques that the
  // configuration's effect element allows), which a lit style would
  // switch: called once, in the first frame, when the lighting stages are
  // managed, with whether any of them is on.
  void SetSceneEffectSwitch(std::function<void(bool on)> sceneEffect) { scene_effect_ = std::move(sceneEffect); }
  void Stop();
  bool IsStarted() const { return framework_ != nullptr; }

  // Applies the mask now (logic thread).
  void Apply();
  // Replaces the mask; the next Apply writes it (logic thread).
  void SetMask(uint32_t mask) { mask_ = mask; }
  // The samples a pixel of the view's scene target (the device's --msaa
  // request; 0 or 1: single-sampled), written by every Apply: the post chain
  // draws the scene offscreen, so a multisampled surface alone smooths
  // nothing of it (any thread).
  void SetSamples(int samples) {
    samples_.store(samples > 1 && samples < 256 ? static_cast<uint8_t>(samples) : 0, std::memory_order_relaxed);
  }
  // How many times Apply has written the mask into the pipeline (any
  // thread): a frame whose count is past the one read after SetMask is
  // laid out with the new mask.
  int64_t AppliedFrames() const { return applied_.load(std::memory_order_acquire); }

 private:
  vitrel::Framework* framework_ = nullptr;
  uint32_t mask_ = 0;
  std::atomic<int64_t> applied_{0};
  uint32_t managed_ = kDemoEffectsAll;
  std::function<void(bool)> scene_effect_;
  bool scene_effect_sent_ = false;
  bool shock_wave_sent_ = false;
  std::atomic<uint8_t> samples_{0};
};

}  // namespace demo_host
