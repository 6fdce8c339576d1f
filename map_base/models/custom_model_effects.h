// The render effects of custom models (key 1201 of the render-effect
// factory): ModelLightRenderEffect (kind 1) lays a custom model out when the
// pick controller has a light style for it, with day and night looks per
// group, the entity's style state and the style's light values;
// CustomModelRenderEffect (kind 2) is the plain counterpart, one item per
// object.
//
// Model data is outside input: a group whose triangles do not lie inside
// the index data, or an object whose vertices do not lie inside the vertex
// data, is left out (and logged) instead of being drawn from past the
// buffers.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/effect/render_effect_base.h"
#include "render/base/ref_counted.h"

class CZvMqoModelResource;

namespace md {
struct GModelGroup;
struct GModelObject;
}  // namespace md

namespace vitrel {
class Camera;
class Renderer;
}  // namespace vitrel

namespace maco {

class CustomModelEntity;

// A new effect of `kind` (1 light, 2 plain), or null for any other kind.
vitrel::SmartPtr<RenderEffectBase> CreateCustomModelRenderEffect(int32_t kind);

// Where each object's vertex data starts: the objects' blocks follow one
// another in index order, each V vertices of the model's bytes per vertex
// (the vertex data's size over all objects' vertices: 24 without and 32
// with texture coordinates). False when the sizes do not fit that layout.
bool CustomObjectVertexOffsets(CZvMqoModelResource* model, std::vector<uint32_t>* offsets, uint32_t* bytes_per_vertex);

// The custom-model entity's model matrix (column-major floats) for the
// layout: the entity's scale, or `model_scale` when its scale mode is 1, in
// the local frame of `camera` (null: world units); `origin` receives the
// camera's origin (zero without a camera), which the world boxes add back.
void CustomModelWorldMatrix(CustomModelEntity* entity, float model_scale, const vitrel::Camera* camera, float out[16],
                            double origin[3]);

class ModelLightRenderEffect : public RenderEffectBase {
 public:
  ModelLightRenderEffect();
  ~ModelLightRenderEffect() override;

  void Layout(vitrel::LayoutParameter* parameter) override;

  vitrel::RefCounted* GetPlaceholder() const { return placeholder_.Get(); }
  const double* GetBox() const { return box_; }
  // Groups and objects left out of the last layout because their ranges
  // did not fit the model's data.
  int32_t GetRefusedRanges() const { return refused_; }

 private:
  void LayoutGroup(vitrel::LayoutParameter* parameter, CustomModelEntity* entity, CZvMqoModelResource* model,
                   const md::GModelObject& object, uint32_t vertex_offset, const md::GModelGroup& group);
  void LayoutTexturedGroups(vitrel::LayoutParameter* parameter, CustomModelEntity* entity, CZvMqoModelResource* model,
                            const md::GModelObject& object, uint32_t vertex_offset,
                            const std::vector<const md::GModelGroup*>& groups);

  double box_[6];
  vitrel::SmartPtr<vitrel::RefCounted> placeholder_;
  float transform_[16];
  double origin_[3] = {0.0, 0.0, 0.0};
  int32_t refused_ = 0;
};

class CustomModelRenderEffect : public RenderEffectBase {
 public:
  CustomModelRenderEffect();
  ~CustomModelRenderEffect() override;

  void Layout(vitrel::LayoutParameter* parameter) override;

  const double* GetBox() const { return box_; }
  int32_t GetRefusedRanges() const { return refused_; }

 private:
  void LayoutUntextured(vitrel::LayoutParameter* parameter, CZvMqoModelResource* model, const md::GModelObject& object,
                        uint32_t vertex_offset, float opacity);
  void LayoutTextured(vitrel::LayoutParameter* parameter, CZvMqoModelResource* model, const md::GModelObject& object,
                      uint32_t vertex_offset, uint32_t bytes_per_vertex, float opacity);
  void WidenBox(const md::GModelObject& object);

  double box_[6];
  float transform_[16];
  double origin_[3] = {0.0, 0.0, 0.0};
  int32_t refused_ = 0;
};

}  // namespace maco
