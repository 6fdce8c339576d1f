#include "map_base/core/param/view_services.h"

namespace maco {

namespace {

vitrel::RegistryObject* FindRegistryObject(vitrel::Framework* framework, int32_t id) {
  vitrel::ObjectRegistry* registry = framework != nullptr ? framework->GetObjectRegistry() : nullptr;
  if (registry == nullptr) return nullptr;
  // The registry keeps its own reference while the object is registered.
  return registry->Find(id).Get();
}

}  // namespace

RenderRequestComponent* GetRenderRequestComponent(vitrel::Framework* framework) {
  return dynamic_cast<RenderRequestComponent*>(FindRegistryObject(framework, kRenderRequestComponentId));
}

TextureManagerComponent* GetTextureManagerComponent(vitrel::Framework* framework) {
  return dynamic_cast<TextureManagerComponent*>(FindRegistryObject(framework, kTextureManagerComponentId));
}

}  // namespace maco
