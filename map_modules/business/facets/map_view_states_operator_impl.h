// The view-states facet of a map view (kFacetViewStates): display switches of one
// view (roads, POIs, traffic, labels, buildings, gesture locks, ...), each
// named by a view-state type. Behind most types stands one boolean engine
// state of the view. The facet keeps its own copy of the view's boolean
// states: reads answer from the copy at once; a write on the view's logic
// thread goes straight through to the view, from any other thread it is
// queued and reaches the view in the next logic frame (applyPendingStates).
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/base_api/interface_base.h"
#include "map_modules/base_api/map_state_types.h"
#include "qtk/lock.h"

namespace vitrel {
class StateMachine;
}

namespace veld {

class IMapView;

// Listener of a view-state write (kept for the caller; not called).
class MapStatesObserver {
 public:
  virtual ~MapStatesObserver() {}
};

// Argument of resolveStateName: a type (negative while unknown) and a name.
struct MapStateNameQuery {
  int32_t type = -1;
  const char* name = nullptr;
};

class CMapViewStatesOperatorImpl : public IInterfaceBase {
 public:
  explicit CMapViewStatesOperatorImpl(IMapView* view);
  ~CMapViewStatesOperatorImpl() override;
  CMapViewStatesOperatorImpl(const CMapViewStatesOperatorImpl&) = delete;
  CMapViewStatesOperatorImpl& operator=(const CMapViewStatesOperatorImpl&) = delete;

  int32_t getInterfaceId() const override { return kFacetViewStates; }

  // Any thread. Synchronous on the view's logic thread, queued elsewhere.
  // False for a refused write (view resources gone, a value other than 0
  // or 1, a type without a state, the road state in map state 22).
  virtual bool set(int32_t type, int32_t value, MapStatesObserver* listener);
  // Always queued.
  virtual bool setAsync(int32_t type, int32_t value, MapStatesObserver* listener);
  // Any thread: the state of `type` into `out` (0 or 1, or the stored
  // switch); false (out untouched) for a type without a state.
  virtual bool get(int32_t type, int32_t* out) const;
  // Fills the name of a known type, or finds the type of a name.
  virtual void resolveStateName(MapStateNameQuery* query) const;

  // The facet's own copy of the state of `type`.
  bool GetBoolState(int32_t type, int32_t* out) const;
  // View initialisation: copies the view's boolean states and registers the
  // observers of kBoolStateLockRotate, kBoolStateLockHover and kBoolStateScenicHDMap.
  void bindViewStates(vitrel::StateMachine* viewStates);
  // Logic frame: writes the queued states into the view; true when any.
  bool applyPendingStates();
  // The name of a type, or its decimal number.
  static std::string getStateName(int32_t type);
  // The name of a type, or null.
  static const char* findStateName(int32_t type);

  // Names kept for the view's and the controller functors' calls.
  bool setState(int32_t type, int32_t value, int32_t /*reserved*/) { return set(type, value, nullptr); }
  bool getState(int32_t type, int32_t* out) const { return get(type, out); }
  void setStateMachine(vitrel::StateMachine* viewStates) { bindViewStates(viewStates); }
  vitrel::StateMachine* getStateMachine() const;

  IMapView* getView() const { return m_view; }
  // Ids queued and not applied yet.
  size_t getPendingCount() const;

 private:
  bool setInner(int32_t type, int32_t value, MapStatesObserver* listener, bool isAsync);
  bool logOn() const;
  // The view-state registry of the view, through its user parameters.
  int32_t mapState(int32_t type) const;
  bool setSwitch(int32_t type, bool on);
  bool getSwitch(int32_t type, int32_t* out) const;
  void onLockRotate(bool* value);
  void onLockHover(bool* value);
  void onScenicHDMap(bool* value);
  void sendGestureLock(uint32_t word);
  void NotifyScenicHDMap(bool value);

  mutable qtk::Mutex m_mutex;  // recursive; guards m_stateTable and m_pendingStates
  std::unique_ptr<vitrel::StateMachine> m_stateTable;
  std::vector<int32_t> m_pendingStates;
  IMapView* m_view;
  uint32_t m_engineId;
  vitrel::StateMachine* m_viewStates = nullptr;  // the view's table, once bound
};

}  // namespace veld
