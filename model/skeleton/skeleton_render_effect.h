// The render effect of a skeleton model: one render item per mesh and pass,
// opaque meshes before blended ones. The plain path draws every mesh with
// the low skinned layout's technique (the border technique for outlines
// and in normal mode) in a sequence of passes.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace vitrel {
class ClearCommand;
class IndexBuffer;
class LayoutParameter;
class RenderSystem;
class Texture;
class VertexBuffer;
class VertexLayout;
}  // namespace vitrel

namespace renderer {
class RenderEffectPool;
}

namespace Skeleton {

class SkeletonDrawSource;

// The smallest alpha a model is drawn with, and the outline passes' alpha
// factor.
inline constexpr float kMinDrawAlpha = 0.015f;
inline constexpr float kExtraPassAlpha = 0.45f;
// Border widths at or under this draw no border.
inline constexpr float kBorderEpsilon = 1e-6f;
// Pass kinds of the plain path.
inline constexpr uint8_t kPassKindColor = 0;
inline constexpr uint8_t kPassKindDepth = 1;
inline constexpr uint8_t kPassKindBlend = 2;
// Draw order of the skeleton items (the model layer's) and the step per
// pass.
inline constexpr int64_t kSkeletonDrawOrder = 402022;
// Draw order of the depth clear queued before a skeleton's items.
inline constexpr int64_t kSkeletonClearOrder = 401025;

struct SkeletonModelPainterParam {
  vitrel::Matrix4x4f combined = vitrel::Matrix4x4f::Identity();
  vitrel::Matrix4x4f model = vitrel::Matrix4x4f::Identity();
  float alpha = 1.0f;
  int32_t state = 2;
  bool transparent = false;
  bool second = true;
  bool third = false;
  uint8_t kind = kPassKindColor;
};

// Cull values of the PBR path: none for double-sided materials, else by the
// handedness of the mesh's placed matrix.
inline constexpr uint32_t kPbrCullNone = 0;
inline constexpr uint32_t kPbrCullFront = 1;
inline constexpr uint32_t kPbrCullBack = 3;

// The values a PBR item binds (see the PBR technique's members).
struct SkeletonPbrValues {
  float view_projection[16];
  float model[16];
  float bones[33][16];
  int32_t alpha_mode = 0;
  float alpha_cutoff = 0.5f;
  float exposure = 1.0f;
  int32_t use_ibl = 0;
  int32_t mip_count = -1;
  float env_rotation[16];
  int32_t has_normal_map = 0;
  float normal_scale = 1.0f;
  int32_t uv_sets[5] = {0, 0, 0, 0, 0};  // normal, occlusion, emissive, base colour, metallic-roughness
  float emissive[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float occlusion_strength = 1.0f;
  float custom_light[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float metallic = 1.0f;
  float roughness = 1.0f;
  float base_color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float camera[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  bool blended = false;
  uint32_t cull = kPbrCullBack;
};

// One laid-out item as the effect made it (kept for inspection).
struct SkeletonLayoutRecord {
  int32_t mesh = -1;
  int32_t pass_order = 0;
  bool border = false;
  uint8_t kind = 0;
  bool transparent = false;
  float alpha = 0.0f;
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float inflation = 0.0f;
  uint32_t first_index = 0;
  uint32_t triangles = 0;
  bool pbr = false;
  SkeletonPbrValues pbr_values;
};

class SkeletonRenderEffect : public vitrel::RefCounted {
 public:
  SkeletonRenderEffect();
  // Detaches the item pool: items still queued delete themselves.
  ~SkeletonRenderEffect() override;

  void SetNormalMode(bool on) { normal_mode_ = on; }
  // Lays `animation` out with `parameter` (its render system when
  // `render_system` is null); nothing unless the animation is ready with
  // both buffers and at least one mesh.
  void Layout(vitrel::LayoutParameter* parameter, vitrel::RenderSystem* render_system, SkeletonDrawSource* animation);
  // The items of the last layout.
  const std::vector<SkeletonLayoutRecord>& Records() const { return records_; }
  // With `queue` false the items are recorded but not handed to the layout
  // parameter (for tests without a render pass).
  void SetQueueItems(bool queue) { queue_ = queue; }
  // Whether the last layout cleared the depth buffer before the model (the
  // animation's clear-before-draw setting): in normal mode a depth clear
  // queued at kSkeletonClearOrder, otherwise a clear done at once.
  bool Cleared() const { return cleared_; }

 private:
  void ClearDepth();
  void NormalPass(const SkeletonModelPainterParam& painter, bool border, int32_t pass_order);
  void LayoutNormal(const SkeletonModelPainterParam& painter, uint32_t first_index, uint32_t triangles,
                    vitrel::Texture* texture, bool border, int32_t mesh, int32_t pass_order);
  void LayoutPbrModel();
  void LayoutPbr(uint32_t first_index, uint32_t triangles, int32_t mesh);

  bool normal_mode_ = true;
  bool queue_ = true;
  vitrel::LayoutParameter* parameter_ = nullptr;
  vitrel::RenderSystem* render_system_ = nullptr;
  SkeletonDrawSource* animation_ = nullptr;
  vitrel::SmartPtr<vitrel::VertexLayout> layout_;
  vitrel::SmartPtr<vitrel::VertexLayout> pbr_layout_;
  // Items whose last reference the layout's queues dropped come back here
  // and are laid out again, so a steady frame makes no new items.
  vitrel::SmartPtr<renderer::RenderEffectPool> pool_;
  std::vector<SkeletonLayoutRecord> records_;
  bool logged_ = false;
  bool cleared_ = false;
  // The depth clears made so far (as many as frames were in flight at once)
  // and the count of one that only this list holds.
  std::vector<vitrel::SmartPtr<vitrel::ClearCommand>> clears_;
  int32_t clear_idle_count_ = 0;
};

}  // namespace Skeleton
