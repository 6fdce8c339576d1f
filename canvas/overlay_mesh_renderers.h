// The renderer strategies of the flat meshes: each layout a mesh builder
// hands its mesh data to its strategy, which turns every draw part into one
// render-engine renderer with its streams, colour, opacity, matrix, texture,
// blending and stencil test, and queues it on the layout parameter.
//
// The chunks of a mesh are uploaded into one vertex and one index buffer
// (two vertex buffers for the two-stream image quad) when the mesh data
// changes; steady frames reuse the buffers, so a frame creates renderers but
// no buffers. A buffer is written once, at its creation, so that renderers
// still queued from an earlier frame keep reading what they were made with.
// Logic thread only.
#pragma once

#include <stdint.h>

#include <vector>

#include "canvas/overlay_mesh_geometry.h"
#include "canvas/overlay_mesh_styles.h"
#include "render/base/ref_counted.h"
#include "render/handoff/command_system.h"
#include "render/system/gpu_buffer.h"

namespace vitrel {
class LayoutParameter;
class RenderSystem;
class Renderer;
class Texture;
}  // namespace vitrel

namespace canvas_2d {

// Presets of the renderers.
inline constexpr int32_t kMeshBlendAlpha = 2;
inline constexpr int32_t kMeshBlendPremultiplied = 4;
inline constexpr int32_t kMeshStencilPreset = 18;
inline constexpr int32_t kMeshImageDepthPreset = 0;
inline constexpr int32_t kMeshImageRasterPreset = 0;
// Usage and trace id of the uploaded buffers.
inline constexpr uint32_t kMeshBufferUsage = 0x800000;
inline constexpr int32_t kMeshBufferTraceId = 0;
// The last float of the image quads' render state.
inline constexpr float kMeshImageDiscardAlpha = 0.01f;

// What the builder hands its renderer strategy for one draw (valid for the
// call only).
struct MeshDrawContext {
  MeshData* mesh = nullptr;
  // Kinds 3 to 6.
  MeshStyle* style = nullptr;
  float mvp[16] = {};
  uint32_t origin[2] = {0, 0};
  double bounds[4] = {0, 0, 0, 0};
  // Kinds 7 and 8: the texture, its colour (0xAARRGGBB), and the matrix the
  // quad is carried by (kind 7: none is the zero matrix, which shows nothing).
  vitrel::Texture* texture = nullptr;
  uint32_t color = 0xFFFFFFFFu;
  bool texturePremultiplied = false;
  bool hasMatrix = false;
};

// The buffers of one mesh data revision and each chunk's start in its buffer.
class MeshUpload {
 public:
  // Uploads the chunks of `firstKind` (and `secondKind`, when not 0, into a
  // second vertex buffer) and the index chunks when `indexed`; nothing when
  // the mesh and its revision are those of the last upload on `rs`. False
  // when a sum is 0 or a buffer cannot be made.
  bool prepare(vitrel::RenderSystem* rs, const MeshData& mesh, int32_t firstKind, int32_t secondKind, bool indexed);
  void clear();

  vitrel::VertexBuffer* vertices(int32_t which) const { return vertices_[which].Get(); }
  vitrel::IndexBuffer* indexes() const { return indexes_.Get(); }
  uint32_t chunkStart(int32_t chunk) const;
  uint32_t indexSize() const { return index_size_; }
  // Buffers created over the strategy's life.
  uint32_t created() const { return created_; }

 private:
  vitrel::RenderSystem* rs_ = nullptr;
  const MeshData* mesh_ = nullptr;
  uint64_t revision_ = 0;
  bool ready_ = false;
  vitrel::SmartPtr<vitrel::VertexBuffer> vertices_[2];
  vitrel::SmartPtr<vitrel::IndexBuffer> indexes_;
  std::vector<uint32_t> starts_;
  uint32_t index_size_ = 2;
  uint32_t created_ = 0;
  std::vector<uint8_t> scratch_;
};

class MeshRenderer : public vitrel::RefCounted {
 public:
  ~MeshRenderer() override = default;
  // Queues the renderers of the context's mesh; nothing when it lacks what
  // the strategy needs.
  virtual void draw(vitrel::LayoutParameter* layout, const MeshDrawContext& context) = 0;

  void setCommandToken(const vitrel::CommandToken& token) { token_ = token; }
  int32_t identifier() const { return identifier_; }
  // Renderers queued and buffers created over the strategy's life.
  uint32_t queued() const { return queued_; }
  uint32_t buffersCreated() const { return upload_.created(); }

 protected:
  void queue(vitrel::LayoutParameter* layout, vitrel::Renderer* renderer);

  int32_t identifier_ = -1;
  vitrel::CommandToken token_;
  MeshUpload upload_;
  uint32_t queued_ = 0;
};

// Kinds 3 and 5: the colour technique over positions.
class FillMeshRenderer : public MeshRenderer {
 public:
  void draw(vitrel::LayoutParameter* layout, const MeshDrawContext& context) override;
};

// Kind 4: the textured technique over positions and texture coordinates.
class TexturedFillMeshRenderer : public MeshRenderer {
 public:
  void draw(vitrel::LayoutParameter* layout, const MeshDrawContext& context) override;
};

// Kind 6: draws nothing.
class NullMeshRenderer : public MeshRenderer {
 public:
  void draw(vitrel::LayoutParameter*, const MeshDrawContext&) override {}
};

// Kind 7: a non-indexed strip from two vertex streams.
class ImageQuadRenderer : public MeshRenderer {
 public:
  void draw(vitrel::LayoutParameter* layout, const MeshDrawContext& context) override;
};

// Kind 8: two indexed triangles of interleaved vertices, in white.
class IndexedImageQuadRenderer : public MeshRenderer {
 public:
  void draw(vitrel::LayoutParameter* layout, const MeshDrawContext& context) override;
};

// r, g, b, a of a style: the colour with its intensity, the alpha replaced by
// the opacity when that differs from 1.
void MeshStyleColor(const MeshStyle& style, float out[4]);

}  // namespace canvas_2d
