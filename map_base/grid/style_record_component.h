// Style records as the grids see them: counted records fetched by style id
// from the view's style-record component.
#pragma once

#include <stdint.h>

#include "map_base/util/framework_component_ids.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"

namespace maco {

// Placeholder: only the counted handle that grid resources cache per world
// copy; the levels, styles and ids of a record are not here yet.
class StyleRecord : public vitrel::RefCounted {
 public:
  StyleRecord() = default;
  ~StyleRecord() override {}
};

// Placeholder: the least form of the view's style-record component, kept in
// the framework's object registry. It only answers records by style id; the
// registry rows, slots and listeners behind it are not here yet.
class StyleRecordComponent : public vitrel::RegistryObject {
 public:
  StyleRecordComponent() = default;
  ~StyleRecordComponent() override {}
  // A new reference to the record of `style_id`, or null.
  virtual vitrel::SmartPtr<StyleRecord> FindStyleRecord(int32_t style_id) = 0;
};

// The component's id in the object registry, drawn at start-up with the
// other framework component ids.
inline const int32_t kStyleRecordComponentId = GetComponentId(FrameworkComponent::kStyleRecord);

// The framework's style-record component, or null when the view has none
// (or something else sits under its id). No reference is kept: callers use
// the pointer at once.
inline StyleRecordComponent* GetStyleRecordComponent(vitrel::Framework* framework) {
  vitrel::ObjectRegistry* registry = framework ? framework->GetObjectRegistry() : nullptr;
  if (registry == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::RegistryObject> found = registry->Find(kStyleRecordComponentId);
  return dynamic_cast<StyleRecordComponent*>(found.Get());
}

}  // namespace maco
