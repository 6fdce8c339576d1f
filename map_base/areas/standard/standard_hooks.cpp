#include "map_base/areas/standard/standard_hooks.h"

#include <mutex>
#include <utility>

#include "map_base/areas/standard/bmd_polygon_parser.h"

namespace maco {

namespace {

struct StandardHookSet {
  std::mutex lock;
  StandardParserFactory parser;
  StandardLayoutNodeFactory layout_node;
  StandardStyleApplier style_applier = nullptr;
  StandardLoadTaskFactory load_task;
};

StandardHookSet& Hooks() {
  // Lives for the process: factories may be asked for during teardown.
  static StandardHookSet* hooks = new StandardHookSet();
  return *hooks;
}

}  // namespace

void SetStandardParserFactory(StandardParserFactory factory) {
  std::lock_guard<std::mutex> guard(Hooks().lock);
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
  if (applier != nullptr && resource != nullptr) applier(resource, style);
}

vitrel::SmartPtr<vitrel::Parser> MakeStandardParser() {
  StandardParserFactory factory;
  {
    std::lock_guard<std::mutex> guard(Hooks().lock);
    factory = Hooks().parser;
  }
  if (factory) {
    if (vitrel::SmartPtr<vitrel::Parser> parser = factory()) return parser;
  }
  return vitrel::MakeSmart<BmdPolygonParser>();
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
