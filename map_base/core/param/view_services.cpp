/*
 * Finds a view's components by id in its framework and casts them to the interfaces callers use,
 * with a process-wide key for the light factory.
 */
#include "map_base/core/param/view_services.h"

#include "render/system/technique.h"

namespace maco {

int32_t LightFactoryComponentKey() {
  static const int32_t key = static_cast<int32_t>(vitrel::NextUniqueId());
  return key;
}

// No reference is kept: the registry keeps its own while the object is
// registered.
RenderRequestComponent* GetRenderRequestComponent(vitrel::Framework* framework) {
  return dynamic_cast<RenderRequestComponent*>(GetFrameworkComponent(framework, FrameworkComponent::kRenderRequest));
}

TextureManagerComponent* GetTextureManagerComponent(vitrel::Framework* framework) {
  // The cast gives null for an absent component and for one of another type alike, so callers need
  // a single null test.
  return dynamic_cast<TextureManagerComponent*>(GetFrameworkComponent(framework, FrameworkComponent::kTextureManager));
}

float TextureObjectFlagOf(vitrel::Framework* framework) {
  TextureManagerComponent* textures = GetTextureManagerComponent(framework);
  return textures != nullptr && textures->GetTextureObjectFlag() ? 1.0f : 0.0f;
}

}  // namespace maco
