// The renderer the 2D canvas and the textured rectangles draw their quads
// with: the textured modulate technique over two streams (position,
// texture coordinate) with a colour constant, optionally clipped by a
// scissor rectangle, and the small pool that hands such renderers out
// again once the render side has let go of them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"
#include "render/scene/material_param.h"
#include "render/system/render_states.h"
#include "techniques/materials/material_renderer.h"

namespace vitrel {
class IndexBuffer;
class RenderSystem;
class Texture;
class TechniquePass;
class VertexBuffer;
}  // namespace vitrel

namespace canvas_2d {

// One vertex: x, y, z, u, v.
inline constexpr uint32_t kCanvasVertexFloats = 5;
inline constexpr uint32_t kCanvasVertexBytes = kCanvasVertexFloats * sizeof(float);
inline constexpr uint32_t kCanvasTexcoordOffset = 3 * sizeof(float);
// Four vertices and six 16-bit indexes a quad; 16-bit indexes bound the
// quads one renderer draws.
inline constexpr uint32_t kCanvasQuadVertices = 4;
inline constexpr uint32_t kCanvasQuadIndexes = 6;
inline constexpr uint32_t kCanvasMaxQuadsPerBatch = 16384;
// Usage (client copy) and trace id of the canvas's per-frame buffers.
inline constexpr uint32_t kCanvasBufferUsage = 0x800000;
inline constexpr int32_t kCanvasBufferTraceId = 23;
// Texels at or below this alpha are dropped.
inline constexpr float kCanvasDiscardAlpha = 0.004f;

class CanvasQuadParam : public maco::ColorMaterialParam {
 public:
  CanvasQuadParam();
  ~CanvasQuadParam() override;

  float texture_scale[2] = {1.0f, 1.0f};
  float texture_offset[2] = {0.0f, 0.0f};
  float discard_alpha = kCanvasDiscardAlpha;
};

class CanvasQuadRenderer : public vitrel::MaterialRendererBase {
 public:
  CanvasQuadRenderer();
  ~CanvasQuadRenderer() override;

  maco::MaterialParam* CreateRenderState() override;
  CanvasQuadParam* GetQuadParam();

  // The scissor rectangle of the draw in render-target pixels (GL origin:
  // bottom left); null draws unclipped. Taken by the render side at Render.
  void SetScissor(const vitrel::ScissorRect* rect);
  bool HasScissor() const { return has_scissor_; }
  const vitrel::ScissorRect& GetScissor() const { return scissor_; }

  // Gives the command the scissor state, then draws as every renderer.
  void Render(vitrel::RenderDrawParameter* parameter) override;

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override;

 private:
  bool has_scissor_ = false;
  vitrel::ScissorRect scissor_;
};

// What one batch of quads is drawn with.
struct CanvasBatchState {
  vitrel::Texture* texture = nullptr;  // borrowed
  float color[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  bool premultiplied = false;
  const vitrel::ScissorRect* scissor = nullptr;  // null: unclipped
  float mvp[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

// Renderers handed out again once only the pool holds them (the render
// side is done with the frame that drew them), so that steady frames make
// no new renderers or buffers. Logic thread only.
class CanvasQuadPool {
 public:
  explicit CanvasQuadPool(size_t capacity) : capacity_(capacity) {}
  CanvasQuadPool(const CanvasQuadPool&) = delete;
  CanvasQuadPool& operator=(const CanvasQuadPool&) = delete;

  // A renderer of `quadCount` quads (corners in the order top-left,
  // top-right, bottom-left, bottom-right, kCanvasVertexFloats each) drawn
  // with `state`; null when the render system makes no command or buffer,
  // for no quads or more than kCanvasMaxQuadsPerBatch.
  vitrel::SmartPtr<CanvasQuadRenderer> Build(vitrel::RenderSystem* rs, const float* vertices, uint32_t quadCount,
                                             const CanvasBatchState& state);
  size_t GetPooledCount() const { return renderers_.size(); }

 private:
  vitrel::SmartPtr<CanvasQuadRenderer> Acquire();

  size_t capacity_;
  std::vector<vitrel::SmartPtr<CanvasQuadRenderer>> renderers_;
  std::vector<uint16_t> indexes_;
};

}  // namespace canvas_2d
