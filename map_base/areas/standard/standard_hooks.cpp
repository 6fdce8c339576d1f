/*
 * Keeps one process-wide set of replaceable callbacks behind a mutex and calls them for the
 * standard tiles. The setters replace a slot under the lock. The makers copy the slot under the
 * lock and call the copy after releasing it, so a callback may itself use these functions without
 * deadlocking on the mutex. An empty slot is a normal state: the makers then return null and the
 * style call does nothing.
 */
#include "map_base/areas/standard/standard_hooks.h"

#include <atomic>
#include <mutex>
#include <utility>

#include "render/base/log.h"

namespace maco {

namespace {

struct StandardHookSet {
  std::mutex lock;
  StandardParserFactory parser;
  StandardLayoutNodeFactory layout_node;
  StandardStyleApplier style_applier = nullptr;
  StandardLoadTaskFactory load_task;
  // Whether the missing parser factory was logged (once a process).
  std::atomic<bool> missing_parser_logged{false};
};

StandardHookSet& Hooks() {
  // Lives for the process: factories may be asked for during teardown.
  static StandardHookSet* hooks = new StandardHookSet();
  return *hooks;
}

}  // namespace

void SetStandardParserFactory(StandardParserFactory factory) {
  std::lock_guard<std::mutex> guard(Hooks().lock);
  // A call that has already copied the earlier factory still runs it after this returns, so
  // whatever that factory captured must stay usable until such calls end.
  Hooks().parser = std::move(factory);
}

void SetStandardLayoutNodeFactory(StandardLayoutNodeFactory factory) {
  std::lock_guard<std::mutex> guard(Hooks().lock);
  Hooks().layout_node = std::move(factory);
}

void SetStandardStyleApplier(StandardStyleApplier applier) {
  std::lock_guard<std::mutex> guard(Hooks().lock);
  Hooks().style_applier = applier;
}

void SetStandardLoadTaskFactory(StandardLoadTaskFactory factory) {
  std::lock_guard<std::mutex> guard(Hooks().lock);
  Hooks().load_task = std::move(factory);
}

zrc::AsyncTask* MakeStandardLoadTask(vitrel::Framework* framework, int32_t data_type, int32_t task_type) {
  StandardLoadTaskFactory factory;
  {
    std::lock_guard<std::mutex> guard(Hooks().lock);
    factory = Hooks().load_task;
  }
  return factory ? factory(framework, data_type, task_type) : nullptr;
}

void ApplyStandardStyleHook(StandardGridResource* resource, MapStyleParameter& style) {
  StandardStyleApplier applier;
  {
    std::lock_guard<std::mutex> guard(Hooks().lock);
    applier = Hooks().style_applier;
  }
  // The resource is tested here, so an applier is never called with a null one.
  if (applier != nullptr && resource != nullptr) applier(resource, style);
}

vitrel::SmartPtr<vitrel::Parser> MakeStandardParser() {
  StandardParserFactory factory;
  {
    std::lock_guard<std::mutex> guard(Hooks().lock);
    factory = Hooks().parser;
  }
  if (factory) return factory();
  // exchange returns the earlier value, so when several threads arrive together just one of them
  // sees false and logs.
  if (!Hooks().missing_parser_logged.exchange(true)) {
    VITREL_LOGW("standard", "no standard tile parser installed; standard tiles are not parsed");
  }
  return vitrel::SmartPtr<vitrel::Parser>();
}

vitrel::LayoutNode* MakeStandardLayoutNode(const char* type, const char* id, MapCoreLayerBase* layer) {
  StandardLayoutNodeFactory factory;
  {
    std::lock_guard<std::mutex> guard(Hooks().lock);
    factory = Hooks().layout_node;
  }
  return factory ? factory(type, id, layer) : nullptr;
}

}  // namespace maco
