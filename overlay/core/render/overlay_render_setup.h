// The small operations with which overlay items and icon drawing build
// their per-frame renderers: the render system and exposure gain a layout
// draws with, the renderers by id, colour and matrix helpers, counted
// assignment of pooled render objects and the primitive codes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "render/base/recycle_object.h"
#include "render/base/ref_counted.h"
#include "render/scene/material_param.h"
#include "techniques/materials/material_renderer.h"

namespace vitrel {
struct CommandToken;
class IndexBuffer;
class LayoutParameter;
class RenderGeometry;
class Renderer;
class RenderSystem;
class Texture;
class VertexBuffer;
}  // namespace vitrel

namespace veld {

class IMapView;

// The render system `layout` draws with: its own, else its framework's;
// null without either.
vitrel::RenderSystem* LayoutRenderSystem(vitrel::LayoutParameter* layout);
// The exposure gain of the frame, the float engine parameter of the state
// machine of `layout`'s framework, else of `view`'s (either may be null); 0
// without either, as the parameter table answers without a state machine.
float LayoutExposureGain(IMapView* view, vitrel::LayoutParameter* layout);

// The textured-quad renderer of the layout context.
inline constexpr int32_t kIconQuadRendererId = 42;
// Usage (client copy) and trace id of the per-frame buffers of icon quads.
inline constexpr uint32_t kIconQuadBufferUsage = 0x800000;
inline constexpr int32_t kIconQuadBufferTraceId = 22;

// Parameters of the textured-quad renderer: the model-view-projection
// matrix, the colour constant and the alpha at or below which texels are
// dropped.
class IconQuadParam : public maco::ColorMaterialParam {
 public:
  IconQuadParam();
  ~IconQuadParam() override;

  float texture_scale[2] = {1.0f, 1.0f};
  float texture_offset[2] = {0.0f, 0.0f};
  float discard_alpha = 0.01f;
};

// The textured modulate technique over two streams (position, texture
// coordinate); blend, depth and stencil come from the renderer's state.
class IconQuadRendererPool;
class IconQuadRenderer : public vitrel::MaterialRendererBase {
 public:
  IconQuadRenderer();
  ~IconQuadRenderer() override;

  maco::MaterialParam* CreateRenderState() override;
  IconQuadParam* GetQuadParam();
  // The pool that keeps this renderer (null: unpooled, or its pool is gone).
  const IconQuadRendererPool* GetPool() const { return m_pool; }

 protected:
  void BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) override;

 private:
  friend class IconQuadRendererPool;
  const IconQuadRendererPool* m_pool = nullptr;
};

// The renderer table entry of the textured-quad renderer in a layout
// context: the index buffer of two triangles that every icon quad shares,
// and the icon renderers of earlier frames, handed out again once nobody
// else holds them (the render side has let go of the frame that drew them),
// so that steady frames make no new renderers, parameter records, commands
// or buffers. Logic thread only.
class IconQuadRendererPool : public vitrel::RefCounted {
 public:
  // Renderers kept at most; beyond, renderers are made unpooled.
  static constexpr size_t kMaxPooled = 16384;

  explicit IconQuadRendererPool(vitrel::RenderSystem* renderSystem);
  ~IconQuadRendererPool() override;

  vitrel::RenderSystem* GetRenderSystem() const { return m_renderSystem; }
  // Unique to this pool among every pool of the process (never 0): a
  // renderer kept for this serial is still one of this pool's.
  uint64_t GetSerial() const { return m_serial; }
  // Six 16-bit indexes 0, 1, 2, 1, 2, 3, made on first use; null when the
  // render system makes no buffer.
  vitrel::IndexBuffer* GetQuadIndices();
  // A renderer only the pool holds, reset to a new renderer's flags, depth
  // and bounds, or a new one. `preferred` (a renderer of this pool that the
  // caller let go of, or null) is taken first when only the pool holds it:
  // an icon redrawn after a change gets its own renderer back.
  vitrel::SmartPtr<IconQuadRenderer> Acquire(IconQuadRenderer* preferred = nullptr);
  size_t GetPooledCount() const { return m_renderers.size(); }
  // The camera the pool's icons are drawn under, as a serial: the same for
  // as long as the draws pass the same camera values, a new one (never 0)
  // when a value changes (or is NaN). A kept quad is matched to the camera
  // by it, so a steady frame reads one word of each kept quad's camera.
  uint64_t CameraSerial(const double camera[3], float mapAngle, float pitch, const float viewProjection[16]);

 private:
  // Resets a renderer handed out again.
  static void ResetForReuse(IconQuadRenderer* renderer);

  vitrel::RenderSystem* m_renderSystem;
  const uint64_t m_serial;
  vitrel::SmartPtr<vitrel::IndexBuffer> m_indices;
  std::vector<vitrel::SmartPtr<IconQuadRenderer>> m_renderers;
  size_t m_cursor = 0;
  // The camera values of the current camera serial.
  double m_camera[3] = {0.0, 0.0, 0.0};
  float m_mapAngle = 0.0f;
  float m_pitch = 0.0f;
  float m_viewProjection[16] = {};
  uint64_t m_cameraSerial = 0;
};

// The textured-quad renderer table entry of `layout` for its current render
// system, made (or renewed after a change of render system) on first use;
// marks the entry used. Null without layout or render system.
IconQuadRendererPool* GetIconQuadRendererPool(vitrel::LayoutParameter* layout);

// A new renderer of the layout context for `id` (one reference for the
// caller): the textured-quad renderer for id 42, taken from the context's
// renderer table entry for the id; null for ids the context has no renderer
// for. Without a layout context an unpooled renderer.
vitrel::SmartPtr<vitrel::Renderer> GetOrCreateRenderer(vitrel::LayoutParameter* layout, int32_t id);

// Geometry setters over a renderer's render command (made by the
// renderer's Initialize); each does nothing without a command.
// The command's geometry, made with one draw part on first use; null
// without a command.
vitrel::RenderGeometry* GetOrCreateRenderGeometry(vitrel::Renderer* renderer);
// Binds `buffer` to vertex stream 0 or 1 with a stride and an offset.
void SetVertexStream0(vitrel::Renderer* renderer, vitrel::VertexBuffer* buffer, uint32_t stride, uint32_t offset);
void SetVertexStream1(vitrel::Renderer* renderer, vitrel::VertexBuffer* buffer, uint32_t stride, uint32_t offset);
// The index buffer (its count is its size over its index size); null
// leaves 2-byte indexes and count 0.
void SetIndexBuffer(vitrel::Renderer* renderer, vitrel::IndexBuffer* buffer);
// Part `part` draws `count` primitives of `mode` from vertex `first`, or
// from index `first`.
void SetDrawArrays(vitrel::Renderer* renderer, int32_t mode, uint32_t first, uint32_t count, uint16_t part);
void SetDrawElements(vitrel::Renderer* renderer, int32_t mode, uint32_t first, uint32_t count, uint16_t part);
// Part `part` draws with the one texture (null: none).
void SetPartResource(vitrel::Renderer* renderer, vitrel::Texture* texture, uint16_t part);
// Part 0 draws with `count` textures (a negative count counts as 0).
void SetPartResources(vitrel::Renderer* renderer, vitrel::Texture* const* textures, int32_t count);

// Blend factor codes of the render states.
inline constexpr uint32_t kOverlayBlendOne = 1;
inline constexpr uint32_t kOverlayBlendSrcAlpha = 4;
inline constexpr uint32_t kOverlayBlendOneMinusSrcAlpha = 5;
// The renderer draws blended over what is drawn (`src` times the source
// plus one minus its alpha times the target), without depth test or depth
// writes.
void SetBlendedOverScene(vitrel::Renderer* renderer, uint32_t src = kOverlayBlendSrcAlpha);
// The command token that orders a draw by `key` (order and flags 0).
vitrel::CommandToken OverlayKeyToken(uint64_t key);

// The coordinate mode value of the renderer's geometry (the geometry's
// head field; icon quads placed at their position use 4).
void SetCoordinateMode(vitrel::Renderer* renderer, int32_t mode);
// The value stored there; 0 without a geometry.
int32_t GetCoordinateMode(vitrel::Renderer* renderer);

// r, g, b, a from bits 16-23, 8-15, 0-7 and 24-31, each times 0.00392.
void ColorARGBToVector4f(int32_t argb, float out[4]);

// Orthographic projection (column-major) mapping depth to [0, 1].
void MakeOrthoMatrix(float m[16], float left, float right, float bottom, float top, float nearZ, float farZ);

// The render engine's primitive code of a drawing kind 0..5 (points, lines,
// line loop, line strip, triangles, triangle strip); 0 for other kinds.
int32_t MapRenderPrimitive(int32_t kind);

// Counted assignment of a pooled render object into `*slot`: the new object
// gains a reference, the old one loses its; the same object changes nothing.
void AssignRecycleObject(vitrel::RecycleObject** slot, vitrel::RecycleObject* object);
// Releases the object in `*slot` when there is one.
void ReleaseRecycleObject(vitrel::RecycleObject** slot);
// The engine's reference release (a released object stops the process).
void ReleaseRefObject(const vitrel::RefCounted* object);

}  // namespace veld
