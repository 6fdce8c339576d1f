/*
 * Gives a view its component table and lets views whose state holds the same id share one.
 * ObtainViewComponentContext first looks up the id found in the view's state and makes, attaches
 * and registers a new context only when that lookup fails. The registry maps ids to bare pointers,
 * so callers hold the references and the destructor removes the entry. One mutex guards the map.
 */
#include "map_base/core/config/view_component_context.h"

#include <mutex>
#include <unordered_map>

#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/framework/framework.h"
#include "render/system/technique.h"

namespace maco {

namespace {

// Contexts by id, not counted: a context leaves the registry when it is
// destroyed, so the registry never keeps a view's table alive.
struct ContextRegistry {
  std::mutex lock;
  std::unordered_map<int32_t, ViewComponentContext*> contexts;
};

ContextRegistry& Registry() {
  static ContextRegistry registry;
  return registry;
}

}  // namespace

ViewComponentContext::ViewComponentContext() : vitrel::ComponentTable(true) {}

ViewComponentContext::~ViewComponentContext() {
  // A context that was never registered has no entry to remove.
  if (id_ == vitrel::kInvalidIndex) return;
  ContextRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.contexts.erase(id_);
}

bool ViewComponentContext::OnRegistered(vitrel::Framework* framework) {
  (void)framework;
  return true;
}
bool ViewComponentContext::OnHook2() { return true; }
bool ViewComponentContext::OnHook3() { return true; }
bool ViewComponentContext::OnHook4() { return true; }

int32_t RegisterViewComponentContext(ViewComponentContext* context) {
  if (context == nullptr || context->GetContextId() != vitrel::kInvalidIndex) return vitrel::kInvalidIndex;
  const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  ContextRegistry& registry = Registry();
  std::lock_guard<std::mutex> guard(registry.lock);
  registry.contexts[id] = context;
  context->id_ = id;
  return id;
}

vitrel::SmartPtr<ViewComponentContext> FindViewComponentContext(int32_t id) {
  ContextRegistry& registry = Registry();
  // The destructor needs this same lock to erase its entry, so an entry found here points at an
  // object whose destructor has not finished.
  std::lock_guard<std::mutex> guard(registry.lock);
  auto it = registry.contexts.find(id);
  // A context whose last reference is going is as good as gone.
  if (it == registry.contexts.end() || it->second->GetRefCount() < vitrel::kRefCountBias) return nullptr;
  return vitrel::SmartPtr<ViewComponentContext>(it->second);
}

vitrel::SmartPtr<vitrel::ComponentTable> ObtainViewComponentContext(vitrel::Framework* framework) {
  if (framework == nullptr) return nullptr;
  vitrel::StateMachine* states = framework->GetStateMachine();
  // Without the integer state there is no place to keep the id, so each call then makes a context
  // of its own.
  const bool has_state =
      states != nullptr && states->IsValidId(vitrel::kStateTableInt, vitrel::kIntStateComponentTable);
  if (has_state) {
    vitrel::SmartPtr<ViewComponentContext> shared =
        FindViewComponentContext(states->GetInt(vitrel::kIntStateComponentTable));
    if (shared) return vitrel::SmartPtr<vitrel::ComponentTable>(shared.Get());
  }
  vitrel::SmartPtr<ViewComponentContext> context = vitrel::MakeSmart<ViewComponentContext>();
  // Attached before it is registered, because from registration on another caller can find it by
  // id.
  context->Attach(framework);
  const int32_t id = RegisterViewComponentContext(context.Get());
  if (has_state) states->SetInt(vitrel::kIntStateComponentTable, id);
  context->OnRegistered(framework);
  return vitrel::SmartPtr<vitrel::ComponentTable>(context.Get());
}

}  // namespace maco
