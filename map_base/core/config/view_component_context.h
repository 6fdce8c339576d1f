// The view component context: the component table that the configuration
// loader makes for a "view" element. It is registered in the process-wide
// context registry under a new id, which the loader writes into integer
// state 21 of the view; a view whose state already names a registered
// context (another view of the same configuration) reuses it.
//
// Threads: the context's table is guarded by its read-write lock; the
// registry locks every operation.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/framework/scenes/component_table.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace maco {

class ViewComponentContext : public vitrel::ComponentTable {
 public:
  // A locked table.
  ViewComponentContext();
  ~ViewComponentContext() override;

  // The context's four hooks; the first is called with the view's framework
  // right after registration. The view context answers true from all four.
  virtual bool OnRegistered(vitrel::Framework* framework);
  virtual bool OnHook2();
  virtual bool OnHook3();
  virtual bool OnHook4();

  // The id under which the context is registered, or vitrel::kInvalidIndex.
  int32_t GetContextId() const { return id_; }

 private:
  friend int32_t RegisterViewComponentContext(ViewComponentContext* context);
  int32_t id_ = vitrel::kInvalidIndex;
};

// The process-wide registry of contexts by id. It keeps no reference: a
// context leaves it when destroyed. A new id for `context` (drawn from the
// engine's unique id counter), or vitrel::kInvalidIndex for null or a
// context already registered.
int32_t RegisterViewComponentContext(ViewComponentContext* context);
// A new reference to the context of `id`, or null.
vitrel::SmartPtr<ViewComponentContext> FindViewComponentContext(int32_t id);

// The view's context for the loader: the context named by the framework's
// integer state 21 when one is registered under it; otherwise a new
// context, attached to the framework, registered, its id written to state
// 21 and its first hook called. Null for a null framework.
vitrel::SmartPtr<vitrel::ComponentTable> ObtainViewComponentContext(vitrel::Framework* framework);

}  // namespace maco
