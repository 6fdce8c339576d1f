// The view's style-record component (its style manager), kept in the
// framework's object registry: it answers style records by style id for the
// grids, and the style record registries for the look-ups.
#pragma once

#include <stdint.h>

#include "map_base/core/style/style_record.h"
#include "map_base/core/style/style_record_registry.h"
#include "map_base/core/util/framework_component_ids.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"

namespace maco {

class StyleRecordComponent : public vitrel::RegistryObject {
 public:
  StyleRecordComponent() = default;
  ~StyleRecordComponent() override {}
  // A new reference to the record of `style_id`, or null.
  virtual vitrel::SmartPtr<StyleRecord> FindStyleRecord(int32_t style_id) = 0;
  // The record registry of a selector, or null.
  virtual StyleRecordRegistry* GetStyleRegistry(int32_t selector) {
    (void)selector;
    return nullptr;
  }
  // The default record registry, or null.
  virtual StyleRecordRegistry* GetDefaultStyleRegistry() { return nullptr; }
};

// The component's key in the service table (a framework component).
inline constexpr vitrel::ServiceKey<vitrel::RegistryObject> kStyleRecordComponentKey =
    FrameworkComponentKey(FrameworkComponent::kStyleRecord);

// The framework's style-record component, or null when the view has none
// (or something else sits under its id). No reference is kept: callers use
// the pointer at once.
inline StyleRecordComponent* GetStyleRecordComponent(vitrel::Framework* framework) {
  return dynamic_cast<StyleRecordComponent*>(GetFrameworkComponent(framework, FrameworkComponent::kStyleRecord));
}

// The view's style manager: its style-record component.
inline StyleRecordComponent* GetStyleManager(vitrel::Framework* framework) {
  return GetStyleRecordComponent(framework);
}
// The style manager's registry of a selector; null without style manager.
StyleRecordRegistry* GetStyleRegistry(vitrel::Framework* framework, int32_t selector);
// The style manager's default registry; null without style manager.
StyleRecordRegistry* GetDefaultStyleRegistry(vitrel::Framework* framework);

}  // namespace maco
