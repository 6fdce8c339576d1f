// The resource service of a view's framework as the map core reads it: a
// look-up of a resource by resource type and resource key (a name and an
// id, as the style records carry them). The view's texture binder answers
// it for textures; whoever else sits in the binder's slot of the service
// table and is not such a service answers nothing.
//
// Threads: the view's logic thread (the binder's requests belong there).
#pragma once

#include <stdint.h>

#include "map_base/core/style/style_record_builders.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework_service_keys.h"
#include "render/framework/graphics_resource.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace maco {

// Resource types of the look-up.
inline constexpr int32_t kFrameworkResourceTexture = 13;

class FrameworkResources {
 public:
  // A new reference to the resource of `type` named by `key`, or null when
  // the service has none (or does not serve the type).
  virtual vitrel::SmartPtr<vitrel::GraphicsResource> FindResource(int32_t type, const StyleTextureKey& key) = 0;

 protected:
  ~FrameworkResources() = default;
};

// The framework's resource service sits in the texture binder's slot.
inline constexpr vitrel::ServiceKey<vitrel::RegistryObject> kFrameworkResourcesSlot{
    vitrel::ServiceSlot::kTextureBinder};

// The resource of `type` named by `key` from `framework`'s resource
// service; null without framework, service or resource. The service's
// reference is released before returning.
vitrel::SmartPtr<vitrel::GraphicsResource> FindResourceByType(vitrel::Framework* framework, int32_t type,
                                                              StyleTextureKey key);

}  // namespace maco
