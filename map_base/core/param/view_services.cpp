#include "map_base/core/param/view_services.h"

namespace maco {

// No reference is kept: the registry keeps its own while the object is
// registered.
RenderRequestComponent* GetRenderRequestComponent(vitrel::Framework* framework) {
  return dynamic_cast<RenderRequestComponent*>(GetFrameworkComponent(framework, FrameworkComponent::kRenderRequest));
}

TextureManagerComponent* GetTextureManagerComponent(vitrel::Framework* framework) {
  return dynamic_cast<TextureManagerComponent*>(GetFrameworkComponent(framework, FrameworkComponent::kTextureManager));
}

}  // namespace maco
