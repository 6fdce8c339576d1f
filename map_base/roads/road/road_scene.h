// The road scene: the map-core scene of the scene type "road". It keeps the
// per-scene state that the road layers and nodes read every frame (traffic
// shown, spr mode, fade value), answers the scene operations (cache clears,
// grid drops, capacities, the spr switch, fades) and runs the road fade:
// the roads fade in or out over a given time, and a finished fade-out hides
// them. Everything runs on the view's logic thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>

#include "map_base/core/config/map_core_scene.h"
#include "map_base/core/config/scene_state_base.h"
#include "map_base/roads/road/road_scene_state.h"
#include "render/base/observer_list.h"
#include "render/base/ref_counted.h"

class CoreUserParameter;

namespace vitrel {
class Framework;
class StateMachine;
}  // namespace vitrel

namespace maco {

class GridTable;
class RoadLayerBase;
class RoadSceneQueries;
class SceneOperationRegistry;

// The fade animator: a value between 0 and 1 moved at a constant speed per
// millisecond while running. The clock is injectable.
class RoadFadeAnimator {
 public:
  using Clock = std::function<int64_t()>;
  // (animation type: 1 after rising, 0 after falling; value)
  using FinishCallback = std::function<void(int32_t type, float value)>;
  using UpdateCallback = std::function<void(float value)>;
  // Called when the animator starts (true) or stops (false) running: the
  // owner adds or removes its per-frame tick.
  using RunningCallback = std::function<void(bool running)>;

  static constexpr float kUpper = 1.0f;
  static constexpr float kLower = 0.0f;
  static constexpr float kRestSpeed = 0.0f;

  RoadFadeAnimator(float value, Clock clock, FinishCallback on_finish, UpdateCallback on_update,
                   RunningCallback on_running);
  ~RoadFadeAnimator();
  RoadFadeAnimator(const RoadFadeAnimator&) = delete;
  RoadFadeAnimator& operator=(const RoadFadeAnimator&) = delete;

  // Stops a running animation first (the finish callback runs), then moves
  // from the current value at `speed` per millisecond.
  void Start(float speed);
  // When running: back to the rest speed, not running, finish callback.
  void Stop();
  // One frame: advances by the elapsed time; ends at a bound.
  void Tick();
  // Drops both callbacks (the owner goes away).
  void ClearCallbacks();

  bool IsRunning() const { return running_; }
  float GetValue() const { return value_; }
  float GetSpeed() const { return speed_; }

 private:
  void Finish(float speed_before);

  Clock clock_;
  FinishCallback on_finish_;
  UpdateCallback on_update_;
  RunningCallback on_running_;
  int64_t last_ms_ = 0;
  float value_;
  float speed_ = kRestSpeed;
  bool running_ = false;
};

// The scene's hook into the road arrows (the arrow layer, code 26).
class RoadArrowHooks {
 public:
  virtual ~RoadArrowHooks() = default;
  virtual void ResetArrows() = 0;
  virtual void UpdateArrows() = 0;
};

class RoadScene : public MapCoreScene, public RoadSceneStateHolder {
 public:
  RoadScene();
  // Stops a running fade (its finish callback runs), clears the callbacks,
  // frees the animator, then the base.
  ~RoadScene() override;

  // First call only: keeps the framework, creates the state; true.
  bool Initialize(vitrel::Framework* framework) override;
  // The operation table of the road scene; other operations are ignored.
  void UpdateState(int32_t op, void* argument) override;
  // When initialised: registers the per-frame grid check, creates the fade
  // animator at 1.0, copies the user value, observes runtime "RoadArrow".
  void OnStart() override;
  // Removes the grid check and the observer.
  void OnShut() override;
  // The state refresh, then the base step.
  void OnPrepareCulling(vitrel::VisitorParameter* param) override;
  // The base step, then the arrow refresh and the per-frame flags cleared.
  void OnHousekeeping(vitrel::VisitorParameter* param) override;

  void FadeIn(int32_t duration_ms);
  void FadeOut(int32_t duration_ms);
  void OnFadeOver(int32_t type, float value);
  void ProcessRoadShow();
  // The per-frame grid check (the framework calls it once per frame).
  void CheckGrids();
  // One animator step (the framework calls it once per frame while a fade runs).
  void TickFade();

  RoadSceneState* GetState() const override { return state_.Get(); }
  RoadFadeAnimator* GetAnimator() const { return animator_.get(); }
  // The clock of the fade (wall clock in ms by default); set before OnStart.
  void SetClock(RoadFadeAnimator::Clock clock) { clock_ = std::move(clock); }
  // The view's user parameters (low-device mode, frame requests); may stay
  // unset, then the device is not in low-device mode.
  void SetUserParameter(CoreUserParameter* parameter) { user_parameter_ = parameter; }
  // Creates the scene's query provider on first use and registers its two
  // operations ("Get3DRoadGridKeys", "CheckViewport2DExist") in the view's
  // registry; they read the scene's visible road grids. Returns 1.
  int32_t RegisterQueries(SceneOperationRegistry* registry);
  RoadSceneQueries* GetQueries() const { return queries_.Get(); }
  // The key groups: main (road data) and traffic.
  GridTable* MainKeyGroup() const;
  GridTable* TrafficKeyGroup() const;
  // The traffic tiles the traffic layer of the current mode culled this
  // frame, while that layer shows; null otherwise. Logic thread.
  vitrel::SmartPtr<TileGroup> GetTrafficTiles() const;
  // The first road layer of a layer code, or null (the layers are made
  // with the scene and stay).
  RoadLayerBase* FindRoadLayer(int32_t code) const;

 private:
  void ClearMain();
  void ClearTraffic();
  void ResetArrows();
  RoadArrowHooks* ArrowHooks() const;
  vitrel::StateMachine* States() const;
  void SetSpr(bool spr);
  void ResetVisible(const int32_t* data_type);
  void DataUpdate(uint64_t key);
  void Fade(int32_t duration_ms, bool in);
  void OnRoadArrowChanged(bool* value);
  void OnFadeRunning(bool running);
  void OnCheckGrids(vitrel::Framework* framework);
  void OnTickFade(vitrel::Framework* framework);
  int64_t Now() const;
  // Sets the style-refresh flag of every cached and visible road tile.
  void MarkStyleRefresh();
  // The road value of the view's user parameters (0 without them).
  float RoadUserValue() const;

  vitrel::Framework* framework_ = nullptr;
  CoreUserParameter* user_parameter_ = nullptr;
  vitrel::SmartPtr<RoadSceneState> state_;
  std::unique_ptr<RoadFadeAnimator> animator_;
  vitrel::SmartPtr<RoadSceneQueries> queries_;
  RoadFadeAnimator::Clock clock_;
  bool started_ = false;
  bool tick_added_ = false;
};

}  // namespace maco
