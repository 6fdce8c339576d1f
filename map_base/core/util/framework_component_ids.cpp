#include "map_base/core/util/framework_component_ids.h"

#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/system/technique.h"

namespace maco {
namespace {

struct ComponentIdTable {
  int32_t ids[kFrameworkComponentCount];
  ComponentIdTable() {
    for (int32_t& id : ids) id = static_cast<int32_t>(vitrel::NextUniqueId());
  }
};

// Made on first use, so a static initialiser elsewhere that asks early still
// gets the final ids.
const ComponentIdTable& ComponentIds() {
  static const ComponentIdTable table;
  return table;
}

// Start-up initialiser: every id exists before any view does.
struct ComponentIdRegistrar {
  ComponentIdRegistrar() { RegisterComponentIds(); }
};
const ComponentIdRegistrar g_component_id_registrar;

}  // namespace

void RegisterComponentIds() { (void)ComponentIds(); }

int32_t GetComponentId(FrameworkComponent kind) {
  const int32_t index = static_cast<int32_t>(kind);
  if (index < 0 || index >= kFrameworkComponentCount) return 0;
  return ComponentIds().ids[index];
}

vitrel::RegistryObject* GetFrameworkComponent(vitrel::Framework* framework, FrameworkComponent kind) {
  vitrel::ObjectRegistry* registry = framework != nullptr ? framework->GetObjectRegistry() : nullptr;
  if (registry == nullptr) return nullptr;
  // The look-up's reference is dropped again: the registry keeps the
  // component alive while the view lives.
  vitrel::SmartPtr<vitrel::RegistryObject> found = registry->Find(GetComponentId(kind));
  return found.Get();
}

vitrel::RegistryObject* GetViewCallbackComponent(vitrel::Framework* framework) {
  return GetFrameworkComponent(framework, FrameworkComponent::kViewCallback);
}
vitrel::RegistryObject* GetIndoorObserverComponent(vitrel::Framework* framework) {
  return GetFrameworkComponent(framework, FrameworkComponent::kIndoorObserver);
}

}  // namespace maco
