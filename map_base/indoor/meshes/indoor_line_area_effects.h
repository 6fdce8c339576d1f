// The indoor line effect (data type 1000: textured wide lines, one render
// item per tile) and the indoor area effect (data type 1001: flat indoor
// areas through the plain area batch layout), each in an unlit class
// (table A) and a lit class (table B).
//
// Logic thread, layout pass only.
#pragma once

#include <stdint.h>

#include <functional>

#include "map_base/areas/effect/area_render_effects.h"
#include "map_base/core/effect/render_effect_base.h"
#include "map_base/core/item/effect_material_renderers.h"
#include "map_base/core/item/render_item_contract.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace maco {

// The render data of an indoor line tile: its lines' vertices and indexes
// in the tile's shared buffers (byte offsets), and its world box.
class IndoorLineRenderData : public EffectRenderData {
 public:
  IndoorLineRenderData();
  ~IndoorLineRenderData() override;

  uint32_t vertex_count = 0;
  uint32_t vertex_offset = 0;
  uint32_t index_count = 0;
  uint32_t index_offset = 0;
};

class IndoorLineRenderEffectGeneral : public RenderEffectBase {
 public:
  // The map-core texture component's look-up (texture id -> texture data).
  using TextureSource = std::function<vitrel::SmartPtr<vitrel::RefCounted>(int32_t id)>;

  IndoorLineRenderEffectGeneral();
  ~IndoorLineRenderEffectGeneral() override;

  void Layout(vitrel::LayoutParameter* parameter) override;
  void LayoutFields(EffectLayoutFields* fields);
  // A new renderer over the effect's material (128 here, 129 lit).
  virtual vitrel::SmartPtr<EffectRenderer> CreateLineRenderer(vitrel::Framework* framework);

  void SetTextureSource(TextureSource source) { textures_ = std::move(source); }

 protected:
  // Material holder: the base's material reference.
  vitrel::SmartPtr<EffectRenderer> MakeOverMaterial(vitrel::Framework* framework, int32_t id, bool lit);

 private:
  TextureSource textures_;
};

class IndoorLineLightRenderEffectGeneral : public IndoorLineRenderEffectGeneral {
 public:
  IndoorLineLightRenderEffectGeneral();
  ~IndoorLineLightRenderEffectGeneral() override;

  vitrel::SmartPtr<EffectRenderer> CreateLineRenderer(vitrel::Framework* framework) override;
};

// Built by the area effect's table A constructor; never loads the ripple
// or the blur texture.
class IndoorAreaRenderEffectGeneral : public PolygonRenderEffect {
 public:
  IndoorAreaRenderEffectGeneral();
  ~IndoorAreaRenderEffectGeneral() override;

  void Layout(vitrel::LayoutParameter* parameter) override;
  void IndoorLayoutFields(EffectLayoutFields* fields);

 protected:
  virtual bool IsLit() const { return false; }

 private:
  vitrel::DepthStencilDesc depth_stencil_;
};

class IndoorAreaLightRenderEffectGeneral : public IndoorAreaRenderEffectGeneral {
 public:
  IndoorAreaLightRenderEffectGeneral();
  ~IndoorAreaLightRenderEffectGeneral() override;

 protected:
  bool IsLit() const override { return true; }
};

}  // namespace maco
