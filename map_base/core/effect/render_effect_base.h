// The base of the map core's render effects: an effect lays the batches of
// the tile it is bound to out as render items (renderers) in the layout
// pass, and carries the light style of a layer onto each renderer it makes.
#pragma once

#include <stdint.h>

#include "map_base/core/effect/render_style.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class LayoutParameter;
class Renderer;
}  // namespace vitrel

namespace maco {

// The tile data an effect lays out (the tile's grid resource). Effects
// cast it to the resource type they know.
class EffectRenderData;

// Bit 31 of a renderer's light mask: the mask was set by a light style.
inline constexpr uint32_t kLightMaskSetBit = 0x80000000u;
// The low four bits of a render style's flags word are not carried onto
// renderers.
inline constexpr uint32_t kRenderStyleLocalFlags = 0xFu;

// RenderEffectBase::ApplyLightStyle's step for effects of other bases.
LightStyle* ApplyRenderStyle(vitrel::Renderer* renderer, const RenderStyle* style);

class RenderEffectBase : public vitrel::RefCounted {
 public:
  RenderEffectBase();
  // Releases the material reference, then the base.
  ~RenderEffectBase() override;

  // Lays out the bound tile's batches for one layout pass.
  virtual void Layout(vitrel::LayoutParameter* parameter) = 0;
  // Binds the render data (no reference is taken).
  virtual void SetRenderData(EffectRenderData* data);
  // ORs the style's flags word, without its low four bits, into the
  // renderer's flags; when the style holds a light style, writes its
  // metallic, roughness and the two values after them into the renderer's
  // render state (created on first use), its reflection intensity and
  // height, its light value and its light mask with bit 31 set into the
  // renderer's lighting values. Returns the light style or null. A null
  // renderer or style changes nothing.
  virtual LightStyle* ApplyLightStyle(vitrel::Renderer* renderer, const RenderStyle* style);

  // The same two operations under their older names.
  void SetStyle(EffectRenderData* data) { SetRenderData(data); }
  LightStyle* ApplyStyle(vitrel::Renderer* renderer, const RenderStyle* style) {
    return ApplyLightStyle(renderer, style);
  }

  int32_t GetId() const { return id_; }
  void SetId(int32_t id) { id_ = id; }
  EffectRenderData* GetRenderData() const { return render_data_; }
  // The material reference (the shared material data of the effect's
  // renderers), or null.
  vitrel::RefCounted* GetMaterial() const { return material_.Get(); }
  // Takes a reference to `material` and releases the previous one.
  void SetMaterial(vitrel::RefCounted* material) { material_ = material; }

 protected:
  int32_t id_ = -1;
  // Free for subclasses.
  uint64_t words_[3] = {0, 0, 0};
  EffectRenderData* render_data_ = nullptr;  // not owned
  vitrel::SmartPtr<vitrel::RefCounted> material_;
};

}  // namespace maco
