// The view-states facet of a map view (facet 13): integer view states by id
// (1001 traffic on, 1002 traffic highlight, 1003 colour-blind traffic, ...),
// read and written from any thread. The view's frame update asks whether the
// states changed since the last update.
#pragma once

#include <stdint.h>

#include <map>

#include "map_modules/business/interface_base.h"
#include "qtk/lock.h"

namespace vitrel {
class StateMachine;
}

namespace veld {

class CMapView;

class CMapViewStatesOperatorImpl : public IInterfaceBase {
 public:
  explicit CMapViewStatesOperatorImpl(CMapView* view) : m_view(view) {}
  ~CMapViewStatesOperatorImpl() override {}

  int32_t getInterfaceId() const override { return kFacetViewStates; }

  // Sets a view state; true when it changed.
  bool setState(int32_t id, int32_t value, int32_t reserved);
  // Reads a view state; false (out untouched) for a state never set.
  bool getState(int32_t id, int32_t* out);
  // The base view's state machine, handed over at initMapState.
  void setStateMachine(vitrel::StateMachine* states);
  vitrel::StateMachine* getStateMachine();
  // Logic frame: whether any state changed since the last update.
  bool update();

  CMapView* getView() const { return m_view; }

 private:
  CMapView* m_view;
  qtk::Mutex m_mutex;
  std::map<int32_t, int32_t> m_states;
  vitrel::StateMachine* m_stateMachine = nullptr;
  bool m_changed = false;
};

}  // namespace veld
