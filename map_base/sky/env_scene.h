// The environment scene (scene type "env"): it decides which sky a map view
// shows and cross-fades from the previous sky to the new one. The sky follows
// the map mode state and, while automatic switching is on, the local time
// against sunrise and sunset at the map centre, which a host-installed
// sunshine provider answers. The sky layouts read the scene's sky types, mix
// progress and sky settings every frame.
//
// Threads: the view's logic thread only; the provider is called from it.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <set>

#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/config/scene_state_base.h"
#include "map_base/core/param/map_mode_state.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class VisitorParameter;
}  // namespace vitrel

namespace maco {

// The sky types. 5 and 6 are shown only through the sky override.
enum MapSkySubType : int32_t {
  kSkyNone = 0,
  kSkyDawn = 1,
  kSkyDay = 2,
  kSkyDusk = 3,
  kSkyNight = 4,
  kSkyExtraFirst = 5,
  kSkyExtraSecond = 6,
};

// The log tag of the sky's lines.
inline constexpr char kSkyLogTag[] = "sky";

// The scene id under which the framework finds the environment scene.
inline constexpr int32_t kEnvSceneId = 46;
// The scene operation "map mode state changed".
inline constexpr int32_t kSceneOpMapModeStateChanged = 41;

using veld::MapModeState;

// Sunrise and sunset of one place and day as wall-clock milliseconds; -1
// until a provider filled them. The third value is the provider's own.
struct SunshineInfo {
  int32_t reserved = 0;
  double sunrise = -1.0;
  double sunset = -1.0;
  double extra = -1.0;
};

// Answers sunrise and sunset for a place and the day of `nowMs`.
class ISunshineProvider {
 public:
  virtual ~ISunshineProvider() = default;
  virtual void GetSunshine(int64_t nowMs, SunshineInfo* info, double longitude, double latitude) = 0;
};

// The scrolling sky's settings. These defaults are what a view holds before
// any cloud configuration was applied.
struct ScrollSkyConfig {
  uint8_t enable = 1;
  uint8_t enableAutoSwitch = 1;
  uint8_t enableMix = 1;
  double dawnOffsetSunrise = 3.0;  // hours after sunrise that count as dawn
  double duskOffsetSunset = 2.0;   // hours before sunset from which it is dusk
  int64_t mixDuration = 2000;      // ms
  int64_t syncPeriod = 60000;      // ms
  // veld::MapModeTimeStateKey values in which the scrolling sky is used; empty: all.
  std::set<int32_t> states;
};

// The scroll-sky settings a view starts from when no cloud document was
// loaded: the day ends an hour before sunset, and the scrolling sky is used
// in the navigation states 22, 24, 4 and 15 of modes 0 to 2 and map times 0
// and 1.
ScrollSkyConfig DefaultCloudScrollSkyConfig();

// The transparent sky's settings.
struct TransparentSkyConfig {
  uint8_t enable = 0;
  std::set<int32_t> states;  // veld::MapModeStateKey values
  float skyHeightScale = 1.3f;
  float depthFactor = 0.96f;
};

// What the scene reads of its view: the map centre of the current camera
// control and its conversion to degrees, the map mode state and the sky
// settings of the view's user parameters.
class EnvSceneView {
 public:
  virtual ~EnvSceneView() = default;
  // False without a current camera.
  virtual bool GetMapCenter(double center[3]) = 0;
  virtual void WorldToLonLat(const double center[3], double* longitude, double* latitude) = 0;
  virtual MapModeState GetMapModeState() = 0;
  virtual ScrollSkyConfig GetScrollSkyConfig() = 0;
  virtual TransparentSkyConfig GetTransparentSkyConfig() = 0;
};

// 10 km in world units (6.698324 per metre): moving the map centre farther
// than this re-evaluates the sky at once.
inline constexpr double kSkyRecheckDistance = 66983.24;

class EnvScene : public MapCoreScene {
 public:
  // Wall clock in microseconds.
  using MicrosClock = std::function<int64_t()>;

  EnvScene();
  ~EnvScene() override;

  // Once only: keeps the framework, copies the sky settings from the view
  // (the defaults without one), makes the scene state object and marks the
  // scene attached. True.
  bool Initialize(vitrel::Framework* framework) override;
  // Op 41 re-reads the map mode state from integer engine parameters 19, 23
  // and 20 and updates the sky; other ops are handed on as map-core scenes
  // do.
  void UpdateState(int32_t op, void* argument) override;
  // The scene step of each logic frame: UpdateMapModeStateWithTimer, then
  // the map-core scene's culling.
  void OnCulling(vitrel::VisitorParameter* param) override;

  void UpdateMapModeState(const MapModeState& state);
  void UpdateMapModeStateWithTimer();
  MapSkySubType GetSkySubTypeByState(const MapModeState& state);
  void SyncMixState();
  // False without view, camera or provider, and when the provider left
  // sunrise or sunset unset (-1): the sky then follows the map time.
  bool GetSunshineInfo(SunshineInfo* info);

  // The provider (not owned) must outlive the scene. The host may install it
  // from its own thread; the scene reads it on the logic thread.
  void SetSunshineProvider(ISunshineProvider* provider) { provider_.store(provider, std::memory_order_release); }
  ISunshineProvider* GetSunshineProvider() const { return provider_.load(std::memory_order_acquire); }
  // The view the scene reads (not owned); set before Initialize.
  void SetView(EnvSceneView* view) { view_ = view; }
  void SetMicrosClock(MicrosClock clock) { clock_ = std::move(clock); }

  int32_t GetPreviousSkyType() const { return previous_type_; }
  int32_t GetCurrentSkyType() const { return current_type_; }
  float GetMixProgress() const { return mix_progress_; }
  int64_t GetMixStartTime() const { return mix_start_ms_; }
  bool IsMixRunning() const { return mix_start_ms_ >= 0; }
  const ScrollSkyConfig& GetScrollSkyConfig() const { return scroll_config_; }
  const TransparentSkyConfig& GetTransparentSkyConfig() const { return transparent_config_; }
  SceneStateBase* GetSceneState() const { return scene_state_.Get(); }

 private:
  int64_t NowMs() const { return clock_() / 1000; }
  // Previous := current and current := type when the type changes.
  void SetSkyType(int32_t type);
  MapModeState ReadStateMachineModeState() const;
  bool IsSkyMixAllowed() const;

  EnvSceneView* view_ = nullptr;
  std::atomic<ISunshineProvider*> provider_{nullptr};
  MicrosClock clock_;
  int32_t previous_type_ = kSkyNone;
  int32_t current_type_ = kSkyNone;
  ScrollSkyConfig scroll_config_;
  TransparentSkyConfig transparent_config_;
  float mix_progress_ = 1.0f;
  int64_t mix_start_ms_ = -1;
  double last_check_position_[3] = {0.0, 0.0, 0.0};
  int64_t last_check_ms_ = -1;
  int32_t mix_target_ = kSkyNone;
  vitrel::SmartPtr<SceneStateBase> scene_state_;
};

// The environment scene of `framework` (scene id 46), or null.
EnvScene* FindEnvScene(vitrel::Framework* framework);
// Installs `provider` (not owned, outliving the view) in the environment
// scene of `framework`; false when the view has none.
bool InstallSunshineProvider(vitrel::Framework* framework, ISunshineProvider* provider);

}  // namespace maco
