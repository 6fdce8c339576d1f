// The runtime state controller of a map view: once per frame on the logic
// thread it decides which kinds of base-map content are shown and with which
// camera-dependent values, from the switches of the state tables, the
// camera, the map mode, time and state and the view's configuration tables,
// and writes the results back into the state tables (the runtime state),
// which the plugins, layers and render effects read. It also drives the
// pipeline's light and pre-pass feature bits, the post-processing settings,
// the far fade and the unified building state, and logs the runtime state.
//
// It is the only writer of the runtime-state entries. Everything it reads
// from outside comes through StateControlerHost, which the view implements.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/state/feature_profile.h"
#include "map_base/core/state/post_process_settings.h"
#include "map_base/core/state/runtime_pipeline.h"
#include "map_base/core/state/runtime_state_tables.h"
#include "render/base/observer_list.h"

namespace vitrel {
class StateMachine;
}

namespace maco {

struct FrameContext;

// Change codes and targets of the framework notifications.
inline constexpr int32_t kChangeAllTargets = -1;
inline constexpr int32_t kChangeCodeZoomLevel = 42;
inline constexpr int32_t kChangeCodeContent = 28;
inline constexpr int32_t kChangeCodeDem = 46;

// The camera values the runtime state reads.
struct RuntimeCamera {
  float elevationDegrees = 90.0f;
  float pitchDegrees = 0.0f;
  float thirdAngleDegrees = 0.0f;
  float zoom = 0.0f;
  float secondScale = 1.0f;
  int32_t viewportWidth = 0;
  int32_t viewportHeight = 0;
  double localOrigin[3] = {0.0, 0.0, 0.0};
  double position[3] = {0.0, 0.0, 0.0};
};

// The shadow light's data kept with the engine parameters.
struct ShadowLightData {
  double originOffset[3] = {0.0, 0.0, 0.0};
  double direction[3] = {0.0, 0.0, -1.0};
  double depthRange = 1.0;
};

// Status of a ready dither texture; statuses 0 to 8 mean "not ready yet",
// any other status is a failure.
inline constexpr int32_t kTextureReady = 9;

class StateControlerHost {
 public:
  virtual ~StateControlerHost() = default;

  virtual vitrel::StateMachine* GetStates() = 0;
  virtual RuntimeStateTables& GetTables() = 0;
  // The far-fade records by content type, kept by the user parameters:
  // the record of a type (made with its initial values when absent), the
  // record when present, and clearing them all.
  virtual FarFadeInfo* GetFarFadeInfo(int32_t contentType) = 0;
  virtual const FarFadeInfo* FindFarFadeInfo(int32_t contentType) const = 0;
  virtual void ClearFarFadeInfos() = 0;
  // Null while the view has no render-queue set.
  virtual RuntimePipeline* GetPipeline() = 0;
  virtual int32_t GetEngineId() const = 0;

  virtual bool GetCamera(RuntimeCamera* out) const = 0;
  // The frame's context that the view published before the runtime state
  // runs: its visible area holds the model family's view of the ground
  // (the shadow volume and the far fade).
  virtual const FrameContext& GetFrameContext() const = 0;
  // The ground point (local coordinates) under a screen point; false when
  // the ray misses the ground.
  virtual bool ScreenToGround(float x, float y, double out[3]) const = 0;
  virtual bool GetShadowLight(ShadowLightData* out) const = 0;
  // The framework's frame clock, milliseconds.
  virtual uint64_t GetFrameClock() const = 0;
  // The framework's render level word.
  virtual uint32_t GetRenderLevel() const = 0;

  virtual void NotifyChange(int32_t target, int32_t code, int32_t value) = 0;
  virtual void RequestRedraw(int32_t frames) = 0;
  virtual void SwitchRenderEffect(bool on, float zoom) = 0;

  // The scenic map's readiness (true when the view has no scenic map).
  virtual bool IsScenicMapReady() const = 0;
  // The car-park interface: its state query, then its reset with the
  // query's result.
  virtual void ResetCarPark() = 0;
  virtual bool IsNaviState() const = 0;
  // The view's feature profiles (framework controller 12); null when the
  // view has none.
  virtual const FeatureContainerMap* GetFeatureProfiles() const = 0;
  // Requests dither texture `id` (resource kind 25, empty name); the
  // status, and on status 9 the texture (not counted for the caller).
  virtual int32_t RequestDitherTexture(int32_t id, vitrel::RefCounted** texture) = 0;
};

class StateControler {
 public:
  // Registers the parameter observers on the host's state tables.
  explicit StateControler(StateControlerHost* host);
  // Removes the observers.
  ~StateControler();
  StateControler(const StateControler&) = delete;
  StateControler& operator=(const StateControler&) = delete;

  // One frame: every step in order, then the runtime-state log line.
  void Update();

  // Steps (public for the view's own callers and for tests).
  void UpdatePostProcessEffect();
  void UpdateSSAOParam(const FeaturePostProcess::SSAOParam& param);
  void UpdateFarFadeParam();
  void UpdateUnifiedState();
  void LogPipelineState();

  const PostProcessSettings& GetCachedSettings() const { return m_cachedSettings; }

 private:
  struct Frame;
  void UpdateCamera(Frame& f);
  void UpdateRenderEffect(Frame& f);
  void UpdateLights(Frame& f);
  void UpdateContent(Frame& f);
  void UpdateBuildings(Frame& f);
  void UpdateDem(Frame& f);
  void UpdateModels(Frame& f);
  void UpdateIndoorParking(Frame& f);
  void UpdateLate(Frame& f);
  void UpdateFeatureProfileCopy();
  void StorePostProcessCacheKeys();
  void UpdateLightPositions(Frame& f);
  void UpdateTimeOfDay(Frame& f);
  void LogRuntimeState();
  void RebuildPostProcessSettings(PostProcessSettings* out);
  void ApplyPostProcessSettings(RuntimePipeline* pipeline, const PostProcessSettings& settings);
  void UpdateDithering(RuntimePipeline* pipeline, bool enable);

  // Parameter observers.
  void OnZoomLevelChanged(int32_t* value);
  void OnContentChanged(bool* value);
  void OnRefreshChanged(bool* value);
  void OnTiltChanged(bool* value);
  void OnTransparentChanged(bool* value);
  void ObserveStateChanges(bool add);

  StateControlerHost* m_host;
  uint64_t m_prevAnimationTime = 0;
  bool m_hasAnimationTime = false;
  // Post-processing cache keys (integer states 55 and 45, the integer
  // zoom, bool 56); -1 until stored.
  int32_t m_keyProfileLoads = -1;
  int32_t m_keyModeStateTime = -1;
  int32_t m_keyZoom = -1;
  int32_t m_keyNoDispatch = -1;
  PostProcessSettings m_cachedSettings;
  uint32_t m_lastPipelineWord = 0;
};

}  // namespace maco
