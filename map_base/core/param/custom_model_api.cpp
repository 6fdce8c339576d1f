/*
 * Lets a client reach the model factory from a framework or a component table, using two
 * process-wide identifiers that the publishing side must obtain from the same functions.
 */
#include "map_base/core/param/custom_model_api.h"

#include "map_base/core/cull/base_cull_visitor.h"
#include "map_base/core/param/core_user_parameter.h"
#include "render/system/technique.h"

namespace maco {

int32_t GetCustomComponentId() {
  // Drawn on the first call and fixed afterwards, so the number depends on call order within the
  // process.
  static const int32_t id = static_cast<int32_t>(vitrel::NextUniqueId());
  return id;
}

uint32_t GetCustomModelFactoryKey() {
  static const uint32_t key = vitrel::NextUniqueId();
  return key;
}

vitrel::SmartPtr<ModelApiFactory> FindModelApiFactory(vitrel::ComponentTable* table) {
  if (table == nullptr) return vitrel::SmartPtr<ModelApiFactory>();
  vitrel::SmartPtr<vitrel::ComponentHost> host = table->Find(GetCustomComponentId());
  return vitrel::QueryComponentAs<ModelApiFactory>(host.Get(), GetCustomModelFactoryKey());
}

vitrel::SmartPtr<ModelApiFactory> FindModelApiFactory(vitrel::Framework* framework) {
  // The cast gives null for services of another type, and the lookup then returns an empty
  // pointer.
  auto* core = dynamic_cast<::CoreUserParameter*>(GetCullServices(framework));
  return FindModelApiFactory(core != nullptr ? core->GetPointLights().GetComponentTable() : nullptr);
}

}  // namespace maco
