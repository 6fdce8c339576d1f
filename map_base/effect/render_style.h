// The style a render effect applies to the renderers of a layer: a flags
// word and the layer's light style.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace maco {

class LightShadowStyle;
// The light-shadow style as the render effects and render styles name it.
using LightStyle = LightShadowStyle;

// Flags word of a render style without a light style.
inline constexpr uint32_t kRenderStyleDefaultFlags = 1;

// Placeholder: only the two members the render effect base reads (the flags
// word and the light style reference); the sort keys, colours, textures and
// stencil values of the render styles are not here yet.
class RenderStyle : public vitrel::RefCounted {
 public:
  RenderStyle();
  ~RenderStyle() override;

  uint32_t GetFlags() const { return flags_; }
  void SetFlags(uint32_t flags) { flags_ = flags; }
  // The light style (borrowed), or null.
  LightStyle* GetLightStyle() const { return light_style_.Get(); }
  // Takes a reference to `style` (null clears) and releases the previous one.
  void SetLightStyle(LightStyle* style);

 private:
  uint32_t flags_ = kRenderStyleDefaultFlags;
  vitrel::SmartPtr<LightStyle> light_style_;
};

}  // namespace maco
