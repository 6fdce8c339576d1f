/*
 * Forwards registry look-ups to the framework's style manager; null can mean either that the view
 * has no manager or that the manager has no such registry.
 */
#include "map_base/core/style/style_record_component.h"

namespace maco {

StyleRecordRegistry* GetStyleRegistry(vitrel::Framework* framework, int32_t selector) {
  StyleRecordComponent* manager = GetStyleManager(framework);
  return manager != nullptr ? manager->GetStyleRegistry(selector) : nullptr;
}

StyleRecordRegistry* GetDefaultStyleRegistry(vitrel::Framework* framework) {
  StyleRecordComponent* manager = GetStyleManager(framework);
  return manager != nullptr ? manager->GetDefaultStyleRegistry() : nullptr;
}

}  // namespace maco
