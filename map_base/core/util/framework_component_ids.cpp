#include "map_base/core/util/framework_component_ids.h"

#include "render/base/ref_counted.h"
#include "render/framework/framework.h"

namespace maco {

vitrel::RegistryObject* GetFrameworkComponent(vitrel::Framework* framework, FrameworkComponent kind) {
  // The look-up's reference is dropped again: the registry keeps the
  // component alive while the view lives.
  return vitrel::ServiceTable(framework).Find(FrameworkComponentKey(kind)).Get();
}

vitrel::RegistryObject* GetViewCallbackComponent(vitrel::Framework* framework) {
  return GetFrameworkComponent(framework, FrameworkComponent::kViewCallback);
}
vitrel::RegistryObject* GetIndoorObserverComponent(vitrel::Framework* framework) {
  return GetFrameworkComponent(framework, FrameworkComponent::kIndoorObserver);
}

}  // namespace maco
