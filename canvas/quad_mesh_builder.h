// The screen-quad mesh builder: lays one textured quad over a rectangle,
// carried to the render target by a 4x4 matrix, and queues it on the
// layout parameter. The texture comes from a provider callback asked at
// each layout; the renderers are kept for reuse (up to the capacity the
// builder was made with) once the render side is done with them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>

#include "canvas/canvas_quad_renderer.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class LayoutParameter;
class Texture;
}  // namespace vitrel

namespace veld {

inline constexpr size_t kQuadMeshBuilderCapacity = 8;

class QuadMeshBuilder {
 public:
  using TextureProvider = std::function<vitrel::SmartPtr<vitrel::Texture>(vitrel::Framework*, const std::string&)>;

  explicit QuadMeshBuilder(size_t capacity = kQuadMeshBuilderCapacity);

  void setTextureProvider(TextureProvider provider);

  // One quad over x0..x1 x y0..y1 (texture coordinates 0..1 from the
  // (x0, y0) corner), each corner carried by `matrix` (column-major), drawn
  // with the texture of the provider modulated by `rgba` (packed, red in
  // the high byte) with straight-alpha blending, and queued on `layout`.
  // False, and nothing queued, without a layout, for an empty rectangle,
  // without a provider or when it gives no texture, or without a render
  // system (the provider is still asked then).
  bool layoutQuad(vitrel::LayoutParameter* layout, vitrel::Framework* framework, float x0, float y0, float x1, float y1,
                  const float matrix[16], uint32_t rgba, const std::string& name = std::string());

  size_t getPooledCount() const { return m_pool.GetPooledCount(); }

 private:
  TextureProvider m_provider;
  canvas_2d::CanvasQuadPool m_pool;
};

// r, g, b, a of a packed RGBA value (red in the high byte), each in 0..1.
void UnpackRgba(uint32_t rgba, float out[4]);

}  // namespace veld
