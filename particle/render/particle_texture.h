// The image of an effect's texture tables: a counted holder of a render
// engine texture, which the runtime keeps by reference and the builders
// bind.
#pragma once

#include "render/base/ref_counted.h"
#include "render/system/texture.h"

namespace particle {

class ParticleTexture : public vitrel::RefCounted {
 public:
  explicit ParticleTexture(vitrel::Texture* texture) : texture_(texture) {}
  vitrel::Texture* GetTexture() const { return texture_.Get(); }

 private:
  vitrel::SmartPtr<vitrel::Texture> texture_;
};

// The texture of an image of the effect's tables; null for another kind of
// image or none.
inline vitrel::Texture* TextureOf(vitrel::RefCounted* image) {
  auto* texture = dynamic_cast<ParticleTexture*>(image);
  return texture != nullptr ? texture->GetTexture() : nullptr;
}

}  // namespace particle
