// The state machine controller of a map view: the view's use of its engine
// state machine.
// - It sizes the four state tables when the view is built.
// - It keeps the view-state registry: which boolean engine state stands
//   behind a view-state type (table 0; tables 1 to 3 are empty), and the
//   stored values of the types that have no engine state.
// - It registers the observers that turn state changes into work: scene
//   notifications, frame requests, label refreshes, indoor and traffic
//   updates, the globe and layout switches and the expansion of the
//   show-option word (integer state 1) into the per-layer boolean states.
// - Once per logic frame it publishes the camera's values and runs the map
//   core's state controller, which derives the dependent states.
//
// Everything outside the state machine is reached through IStateMachineHost,
// which the view framework implements; without a host (a bare registry, as
// the map view keeps for itself before its framework exists) the observers
// change states only.
//
// Threads: the view's logic thread. The state machine calls the observers
// synchronously from its setters; the view-states facet hands the host's
// writes to the logic thread, so the observers run there. The stored
// switches take their own lock and may be read and set from any thread.
#pragma once

#include <stdint.h>

#include <initializer_list>
#include <unordered_map>

#include "qtk/lock.h"
#include "render/base/observer_list.h"

namespace vitrel {
class StateMachine;
}

namespace veld {

// Bits of the view's show-option word (MAP_BUSINESSDATA_SHOW_CONTENT's
// value1) that hosts set: the traffic layers, the POI layer (the POIs and
// the labels of the label frame: POI, road and area names) and the subway
// lines.
constexpr uint32_t kShowOptionTraffic = uint32_t{1} << 3;
constexpr uint32_t kShowOptionPoi = uint32_t{1} << 5;
constexpr uint32_t kShowOptionSubwayLines = uint32_t{1} << 30;
// The indoor maps: shown while the word has it (with the view's indoor
// state and an indoor configuration of the map mode).
constexpr uint32_t kShowOptionIndoor = uint32_t{1} << 6;
// Bits whose presence purges the queued building tasks (the building layer
// and bit 24).
constexpr uint32_t kShowOptionBuildingTaskBits = (uint32_t{1} << 1) | (uint32_t{1} << 24);

// Scene ids of the map configuration document that the observers notify.
inline constexpr int32_t kSmcSceneCommon = 0;
inline constexpr int32_t kSmcSceneStandard = 1;
inline constexpr int32_t kSmcSceneRoad = 2;
inline constexpr int32_t kSmcSceneLabel = 16;
inline constexpr int32_t kSmcSceneBuilding = 21;
inline constexpr int32_t kSmcSceneIndoorParking = 24;
inline constexpr int32_t kSmcSceneSeniorIndoor = 27;
inline constexpr int32_t kSmcSceneIndexModel = 32;

// Scene codes the observers send.
inline constexpr int32_t kSmcCodeClearGpuCache = 5;  // SOP_OPERATE_CLEAR_GPU_CACHE
inline constexpr int32_t kSmcCodeClearGpuCacheArgument = 5;
inline constexpr int32_t kSmcCodeResetVisibleGrid = 10;  // SOP_OPERATE_RESET_VISIBLE_GRID
inline constexpr int32_t kSmcCodeStyleChanged = 15;      // SOP_OPERATE_STYLE_CHANGED
inline constexpr int32_t kSmcCodeIndoorHide = 22;
inline constexpr int32_t kSmcCodeIndoorRefresh = 25;
inline constexpr int32_t kSmcCodeBuildingContent = 28;

// Frame requests of the observers: one frame, or the still count brought
// down to -10 (a burst of frames before the map may count as still).
inline constexpr int32_t kSmcFrameOne = 1;
inline constexpr int32_t kSmcFrameBurst = -10;

// Label refresh sources of the immediate refreshes, and the kind of the
// label refresh controller's source that a label switch refreshes.
inline constexpr int32_t kSmcLabelSourceLabelSwitch = 3;
inline constexpr int32_t kSmcLabelSourceIndoor = 18;
inline constexpr int32_t kSmcLabelSourceKind = 2;

// Layout nodes of the 2D map (the map configuration document's render
// nodes) that the globe and layout switches turn on and off.
inline constexpr int32_t kSmcLayoutNodeMap2D = 20;
inline constexpr int32_t kSmcLayoutNodeBase2D = 40;
inline constexpr int32_t kSmcLayoutNodeTop2D = 60;

// DPI configuration types of the landscape switch (bool 187).
inline constexpr int32_t kSmcDpiLandscape = 11;
inline constexpr int32_t kSmcDpiPortrait = 9;

// Integer 54 follows the layout switch.
inline constexpr int32_t kSmcLayoutModeOn = 10;
inline constexpr int32_t kSmcLayoutModeOff = 1;

// The host log sink's level of error lines.
inline constexpr int kSmcHostLogError = 4;

// What the controller's observers reach outside the state machine. The view
// framework implements it over its render framework and user parameters.
// Missing scenes, components and services skip their step.
class IStateMachineHost {
 public:
  virtual ~IStateMachineHost() {}

  virtual int32_t GetEngineId() const = 0;
  // Scene code `code` with `argument` (may be null) to scene `scene`;
  // false when the view has no such scene.
  virtual bool NotifyScene(int32_t scene, int32_t code, void* argument) = 0;
  // The user parameters' frame request: the main map's still count drops to
  // `count` when it is smaller.
  virtual void RequestFrames(int32_t count) = 0;
  // Enables or disables the layout node `node` of the render framework.
  virtual void EnableLayoutNode(int32_t node, bool enabled) = 0;

  // Labels: an immediate refresh from `source`; the label scene's Clear
  // operation; a refresh of the label refresh controller's source of
  // `kind`; the labels binder's refresh; the POI-filter flag of the label
  // scene's layout entry 64.
  virtual void RefreshLabelImmediately(int32_t source) = 0;
  virtual void ClearLabelScene() = 0;
  virtual void RefreshLabelSource(int32_t kind) = 0;
  virtual void RefreshBinderLabels() = 0;
  virtual void SetPoiFilterFlag(bool on) = 0;

  // The traffic service of this engine refreshes at once (inside its begin
  // and end calls).
  virtual void ForceTrafficRefresh() = 0;
  // Both indoor components drop their widget data.
  virtual void ClearIndoorWidgetData() = 0;
  // The current camera control's dynamic-scale flag.
  virtual void SetDynamicScale(bool on) = 0;
  // User parameters.
  virtual void SetHighlightSubway(bool on) = 0;
  virtual void UpdateBmdMapStyleType(int32_t type) = 0;
  virtual void UpdateDpiConfig(int32_t type) = 0;
  // With the view's task proxy 0 held: the queued building tasks (category
  // 7, type 101) go, and the typed objects 15 and 31 are paused, cleared and
  // resumed.
  virtual void PurgeBuildingTasks() = 0;

  // The per-frame work of Update: the camera's view values into the value
  // and float states, then the map core's state controller.
  virtual void PublishCameraValues() = 0;
  virtual void UpdateStateControler() = 0;
};

class CStateMachineController {
 public:
  // A bare registry: the type map and the stored switches, no state machine
  // and no host.
  CStateMachineController();
  // The controller of a view: `states` and `host` (may be null) must
  // outlive it. The tables are sized (InitStateTables).
  CStateMachineController(vitrel::StateMachine* states, IStateMachineHost* host);
  // Removes the observers it registered.
  ~CStateMachineController();
  CStateMachineController(const CStateMachineController&) = delete;
  CStateMachineController& operator=(const CStateMachineController&) = delete;

  // Table 0: view-state type to boolean state id.
  void InitStateTypeMap();
  // The types without a state, with their start values.
  void InitUnsupportedStates();

  // The id mapped to `type` in the map of `kind` (0 to 3); -1 for another
  // kind or a missing type.
  int32_t FindStateId(int32_t type, int32_t kind) const;
  // Stores `value` for an unsupported type; false for any other type. Any
  // thread.
  bool SetUnsupportedState(int32_t type, bool value);
  // Reads the stored value of an unsupported type into `out` (0 or 1);
  // false for any other type (out untouched). Any thread.
  bool GetUnsupportedState(int32_t type, int32_t* out) const;
  // The names the view's service links use.
  int32_t GetStateMapping(int32_t type, int32_t kind) const { return FindStateId(type, kind); }
  bool SetStateSwitch(int32_t type, bool on) { return SetUnsupportedState(type, on); }
  bool GetStateSwitch(int32_t type, int32_t* out) const { return GetUnsupportedState(type, out); }

  // Sizes the view's state tables (350 boolean, 109 integer, 106 float and
  // 46 value states) with every entry reset, unless the tables already have
  // their sizes: a framework whose host set them up keeps its entries.
  // False without a state machine.
  static bool InitStateTables(vitrel::StateMachine* states);

  // Adds an observer to boolean state `id`; false without a state machine,
  // for an id outside the table or an observer already there.
  bool AddBoolObserver(int32_t id, const vitrel::StateObserver& observer, const void* owner);
  // Once, when the map view is created: the observers of the view's states.
  // False without a state machine (or when they are registered already).
  bool RegisterObservers();
  // Once per logic frame: the camera's values, then the map core's state
  // controller (both through the host).
  void Update();

  // The show-option observer alone on `states`, for a state machine without
  // a controller: every change of integer state 1 writes the per-layer
  // boolean states. The observer holds only the state machine. False when
  // the state machine has no such state.
  static bool RegisterObservers(vitrel::StateMachine* states);
  // Writes the per-layer boolean states of show-option word `mask`, in their
  // order, and logs them.
  static void WriteShowOptionStates(vitrel::StateMachine* states, uint32_t mask);
  // The show option's reaction: the per-layer states, a re-collection, a
  // burst of frames and, for the building bits, the purge of the building
  // tasks.
  void NotifyShowOption(uint32_t mask);

  vitrel::StateMachine* GetStateMachine() const { return m_states; }

 private:
  // Observers; each takes a pointer to the new value.
  void OnFrameAndDirty(bool* value);
  void OnFrameAndDirtyInt(int32_t* value);
  void OnStateBuild(bool* value);
  void OnStateIndoor(bool* value);
  void OnStateIndoorParking(bool* value);
  void OnStateLabel(bool* value);
  void OnStatePoiFilter(bool* value);
  void OnTrafficForceRefresh(bool* value);
  void OnStateTraffic(bool* value);
  void OnHighlightSubway(bool* value);
  void OnStateBuildAnimate(bool* value);
  void OnViewportExist2D(bool* value);
  void OnClearWidgetIndoorData(bool* value);
  void OnDynamicScale(bool* value);
  void OnGlobeSwitch(bool* value);
  void OnStateProcessMap(bool* value);
  void OnLayoutSwitch(bool* value);
  void OnShowOption(int32_t* value);
  void OnRefreshLabels(int32_t* value);
  void OnLowMemory(int32_t* value);
  void OnBmdStyle(int32_t* value);
  void OnLandscape(bool* value);
  void OnStyleRefresh(bool* value);
  void OnNothing(bool* value);
  void OnExcludesGlobe(bool* value);

  // Frame request 1 (or the burst), then integer 8 <- 0.
  void FrameAndDirty(int32_t frames);
  void Recollect();
  void RequestFrames(int32_t count);
  void NotifyScene(int32_t scene, int32_t code, void* argument);
  // Adds or removes every observer of the table.
  void ObserveStates(bool add);

  vitrel::StateMachine* m_states = nullptr;  // not owned
  IStateMachineHost* m_host = nullptr;       // not owned
  bool m_observing = false;
  std::unordered_map<int32_t, int32_t> m_stateIds;  // written only while filled
  mutable qtk::Mutex m_switchMutex;
  std::unordered_map<int32_t, bool> m_switches;
};

}  // namespace veld
