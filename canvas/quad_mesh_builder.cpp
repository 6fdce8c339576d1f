/*
 * Lays one textured quad over a rectangle and queues it. The texture is requested from the
 * provider first, then the corners, the unpacked colour and the matrix go into a pooled renderer
 * as a batch of one, and only a renderer that was built reaches the layout.
 */
#include "canvas/quad_mesh_builder.h"

#include <string.h>

#include <utility>

#include "render/framework/layout/layout_parameter.h"
#include "render/system/texture.h"

namespace veld {
namespace {

constexpr float kChannelMax = 255.0f;

}  // namespace

// For example, 0xFF800040 gives 1, 128 / 255 or about 0.502, 0, and 64 / 255 or about 0.251.
void UnpackRgba(uint32_t rgba, float out[4]) {
  out[0] = static_cast<float>((rgba >> 24) & 0xFFu) / kChannelMax;
  out[1] = static_cast<float>((rgba >> 16) & 0xFFu) / kChannelMax;
  out[2] = static_cast<float>((rgba >> 8) & 0xFFu) / kChannelMax;
  out[3] = static_cast<float>(rgba & 0xFFu) / kChannelMax;
}

QuadMeshBuilder::QuadMeshBuilder(size_t capacity) : m_pool(capacity) {}

void QuadMeshBuilder::setTextureProvider(TextureProvider provider) { m_provider = std::move(provider); }

bool QuadMeshBuilder::layoutQuad(vitrel::LayoutParameter* layout, vitrel::Framework* framework, float x0, float y0,
                                 float x1, float y1, const float matrix[16], uint32_t rgba, const std::string& name) {
  if (layout == nullptr || matrix == nullptr || !m_provider) return false;
  // Written as negated comparisons so that a NaN coordinate is refused along with an empty or
  // reversed rectangle.
  if (!(x0 < x1) || !(y0 < y1)) return false;
  // The provider is asked even without a render system: it may build the
  // texture on its first request.
  vitrel::SmartPtr<vitrel::Texture> texture = m_provider(framework, name);
  if (!texture || layout->GetRenderSystem() == nullptr) return false;
  const float vertices[canvas_2d::kCanvasQuadVertices * canvas_2d::kCanvasVertexFloats] = {
      x0, y0, 0.0f, 0.0f, 0.0f,  // top left
      x1, y0, 0.0f, 1.0f, 0.0f,  // top right
      x0, y1, 0.0f, 0.0f, 1.0f,  // bottom left
      x1, y1, 0.0f, 1.0f, 1.0f,  // bottom right
  };
  canvas_2d::CanvasBatchState state;
  // The state takes a bare pointer; the local smart pointer keeps the texture alive while the quad
  // is built.
  state.texture = texture.Get();
  UnpackRgba(rgba, state.color);
  memcpy(state.mvp, matrix, sizeof state.mvp);
  vitrel::SmartPtr<canvas_2d::CanvasQuadRenderer> renderer =
      m_pool.Build(layout->GetRenderSystem(), vertices, 1, state);
  if (!renderer) return false;
  layout->AddRenderer(renderer.Get());
  return true;
}

}  // namespace veld
