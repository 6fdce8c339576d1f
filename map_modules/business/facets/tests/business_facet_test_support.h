// Test support of the business-data and view-states facet tests: a full map
// view (base view, framework, state tables) whose logic and GL executors are
// two plain threads, with its message factory bound, and a probe functor
// that records the business messages a view applies.
#pragma once

#include <stdint.h>

#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "map_modules/base_api/device_attr.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/facets/map_view_states_operator_impl.h"
#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/messages/map_message_builder.h"
#include "map_modules/business/messages/map_message_factory.h"
#include "map_modules/business/messages/map_message_manager.h"
#include "map_modules/business/messages/tests/map_message_manager_test_support.h"
#include "map_modules/framework/view/map_base_view_impl.h"
#include "map_modules/framework/view/map_view.h"
#include "map_modules/framework/view/map_view_resource_manager.h"
#include "map_modules/framework/view/tests/map_test_view.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"

namespace veld {
namespace biztest {

// What a probe functor saw of one business message.
struct Applied {
  int32_t type = 0;
  void* valueIn = nullptr;
  bool hasRelease = false;
  std::string typeName;
  void* valueOut = nullptr;
  void* auxOut = nullptr;
  uint64_t thread = 0;
  std::vector<uint8_t> bytes;  // filled by the inspector, when one is set
};

// The probe: records every message it applies, lets an inspector read the
// payload while it is alive, tells the observer and answers `result`.
class Probe {
 public:
  static Probe& get() {
    static Probe probe;
    return probe;
  }
  void reset() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_applied.clear();
    m_inspector = nullptr;
    m_result = true;
  }
  void setInspector(std::function<void(MapBusinessDataPayload*, Applied*)> inspector) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inspector = std::move(inspector);
  }
  void setResult(bool result) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_result = result;
  }
  std::vector<Applied> applied() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_applied;
  }
  static bool Functor(void* data, void* context) {
    auto* record = static_cast<MapBusinessDataPayload*>(data);
    Probe& probe = get();
    bool result = true;
    {
      std::lock_guard<std::mutex> lock(probe.m_mutex);
      Applied applied;
      applied.type = record->type;
      applied.valueIn = record->valueIn;
      applied.hasRelease = record->releaseValueIn != nullptr;
      applied.typeName = record->typeName;
      applied.valueOut = record->valueOut;
      applied.auxOut = record->auxOut;
      applied.thread = orvo_app::GetMessageThreadFactory()->currentThreadId();
      if (probe.m_inspector) probe.m_inspector(record, &applied);
      probe.m_applied.push_back(std::move(applied));
      result = probe.m_result;
    }
    NotifyBusinessDataObserver(record, context);
    return result;
  }

 private:
  std::mutex m_mutex;
  std::vector<Applied> m_applied;
  std::function<void(MapBusinessDataPayload*, Applied*)> m_inspector;
  bool m_result = true;
};

// An observer that records its results.
class Observer : public IMapBusinessDataObserver {
 public:
  struct Result {
    int32_t type;
    void* auxOut;
    void* valueOut;
    uint64_t thread;
  };
  void onBusinessData(int32_t, int32_t, int32_t) override {}
  void onBusinessDataResult(int32_t type, void* auxOut, void* valueOut) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_results.push_back({type, auxOut, valueOut, orvo_app::GetMessageThreadFactory()->currentThreadId()});
  }
  std::vector<Result> results() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_results;
  }

 private:
  std::mutex m_mutex;
  std::vector<Result> m_results;
};

// A full view on two executor threads. The probe replaces the functors of
// the types in `probed`.
class FacetViewFixture {
 public:
  explicit FacetViewFixture(const std::vector<int32_t>& probed, int32_t engineId = 31) : m_proxy(&m_logic, &m_gl) {
    Probe::get().reset();
    MapViewInitParam param;
    param.engineId = engineId;
    param.deviceId = 2;
    param.width = 640;
    param.height = 480;
    param.screenWidth = 640;
    param.screenHeight = 480;
    param.logicThreadId = m_logic.threadId();
    param.glThreadId = m_gl.threadId();
    // Built on the logic thread, where the controller builds its views, so
    // that work the view posts there runs after its construction.
    m_logic.runSync([&] {
      m_base = maptest::MakeTestView(param, &m_resources, &m_proxy);
      // The view-states step of the view's map-state initialisation.
      GetMapViewStatesOperator(&view())->bindViewStates(m_base->GetFramework()->GetStateMachine());
      MapMessageBuilder* builder = view().getMessageBuilder();
      MapMessageFactory* factory = new MapMessageFactory();
      builder->setFactory(factory);
      view().getMessageManager()->bindFactory(builder, factory);
      MapFunctorTable* table = builder->getTable(kMapCategoryBusinessData);
      for (int32_t type : probed) (*table)[type] = &Probe::Functor;
    });
  }
  ~FacetViewFixture() {
    settle();
    m_logic.runSync([this] { m_base = nullptr; });  // the view is deleted on its logic thread
  }

  CMapView& view() { return m_base->getMapView(); }
  vitrel::StateMachine* states() { return view().getStateMachine(); }
  CMapMessageManager* manager() { return view().getMessageManager(); }
  MapFunctorTable* businessTable() { return view().getMessageBuilder()->getTable(kMapCategoryBusinessData); }
  mgrtest::Executor& logic() { return m_logic; }
  mgrtest::Executor& gl() { return m_gl; }

  // Lets every posted task run (adds of queued messages included).
  void settle() {
    m_logic.runSync([] {});
    m_gl.runSync([] {});
  }
  // The logic frame's drain of the state queue.
  void drain() {
    m_logic.runSync([this] { manager()->processTypedQueue(MapMessageTypeState, nullptr); });
  }
  int32_t queuedStateMessages() {
    int32_t count = 0;
    m_logic.runSync([&] { count = manager()->getMessageCount(MapMessageTypeState); });
    return count;
  }

 private:
  mgrtest::Executor m_logic;
  mgrtest::Executor m_gl;
  mgrtest::Proxy m_proxy;
  MapViewResourceManager m_resources;
  vitrel::SmartPtr<MapBaseViewImpl> m_base;
};

}  // namespace biztest
}  // namespace veld
