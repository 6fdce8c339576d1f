// The textured rectangle: an image drawn on a world-aligned rectangle (its
// bound, level-20 world units) in one colour, its texture asked from a
// source callback when it is laid out, drawn as one quad of the quad mesh
// builder.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

#include "canvas/quad_mesh_builder.h"
#include "render/base/ref_counted.h"
#include "render/math/rectd.h"

namespace vitrel {
class Framework;
class LayoutParameter;
class Texture;
}  // namespace vitrel

namespace veld {

class TexturedRect {
 public:
  using TextureSource = std::function<vitrel::SmartPtr<vitrel::Texture>(vitrel::Framework*, const std::string&)>;

  explicit TexturedRect(TextureSource source);

  void setBound(const vitrel::Rectd& bound) { m_bound = bound; }
  const vitrel::Rectd& getBound() const { return m_bound; }
  // Packed RGBA, red in the high byte.
  void setColor(uint32_t rgba) { m_color = rgba; }
  uint32_t getColor() const { return m_color; }
  // True when the bound can be drawn (x0 < x1 and y0 < y1).
  bool isDrawable() const;
  // Queues the bound as one textured quad on `layout`: its corners are
  // taken relative to (originX, originY) (in doubles, then as floats) and
  // carried by `transform` (column-major) to the render target; the texture
  // comes from the source, modulated by the colour. Counts the draws of a
  // drawable bound (getDrawCount) and those that found a texture
  // (getTexturedCount). False, and nothing queued, for an undrawable bound,
  // no texture, or no layout or render system.
  bool layout(vitrel::LayoutParameter* layout, vitrel::Framework* framework, const float transform[16], double originX,
              double originY);
  int32_t getDrawCount() const { return m_draws; }
  int32_t getTexturedCount() const { return m_textured; }

 private:
  TextureSource m_source;
  QuadMeshBuilder m_builder;
  vitrel::Rectd m_bound;
  uint32_t m_color = 0xFFFFFFFFu;
  int32_t m_draws = 0;
  int32_t m_textured = 0;
};

}  // namespace veld
