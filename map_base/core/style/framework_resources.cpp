/*
 * Finds a view's resource by asking the object in the framework's service slot, provided its class
 * answers such look-ups.
 */
#include "map_base/core/style/framework_resources.h"

#include <utility>

#include "render/framework/framework.h"

namespace maco {

vitrel::SmartPtr<vitrel::GraphicsResource> FindResourceByType(vitrel::Framework* framework, int32_t type,
                                                              StyleTextureKey key) {
  if (framework == nullptr) return vitrel::SmartPtr<vitrel::GraphicsResource>();
  vitrel::SmartPtr<vitrel::RegistryObject> held = vitrel::ServiceTable(framework).Find(kFrameworkResourcesSlot);
  // `service` is a raw pointer to the object `held` references, so `held` must outlive the
  // FindResource call.
  auto* service = dynamic_cast<FrameworkResources*>(held.Get());
  if (service == nullptr) return vitrel::SmartPtr<vitrel::GraphicsResource>();
  return service->FindResource(type, key);
}

}  // namespace maco
