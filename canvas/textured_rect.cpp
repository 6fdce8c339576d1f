/*
 * Lays out one textured quad by moving a double-precision bound to a local origin and handing it
 * to the quad mesh builder. The source callback supplies the texture through a wrapper that counts
 * the successful answers.
 */
#include "canvas/textured_rect.h"

#include <utility>

#include "render/system/texture.h"

namespace veld {

TexturedRect::TexturedRect(TextureSource source) : m_source(std::move(source)), m_builder(kQuadMeshBuilderCapacity) {
  // The callback holds `this`, so the object has to stay at the address where it was constructed.
  m_builder.setTextureProvider([this](vitrel::Framework* framework, const std::string& name) {
    vitrel::SmartPtr<vitrel::Texture> texture = m_source(framework, name);
    if (texture) ++m_textured;
    return texture;
  });
}

bool TexturedRect::isDrawable() const { return m_bound.minX < m_bound.maxX && m_bound.minY < m_bound.maxY; }

bool TexturedRect::layout(vitrel::LayoutParameter* layout, vitrel::Framework* framework, const float transform[16],
                          double originX, double originY) {
  if (!isDrawable() || !m_source || transform == nullptr) return false;
  ++m_draws;
  // Subtracting before narrowing keeps the small offsets exact even where the world coordinates
  // themselves have more digits than a float.
  const float x0 = static_cast<float>(m_bound.minX - originX);
  const float y0 = static_cast<float>(m_bound.minY - originY);
  const float x1 = static_cast<float>(m_bound.maxX - originX);
  const float y1 = static_cast<float>(m_bound.maxY - originY);
  if (layout == nullptr) {
    // Nothing to queue on, but the source is still asked, as the layout
    // pass of a view without a render system does.
    if (m_source(framework, std::string())) ++m_textured;
    return false;
  }
  return m_builder.layoutQuad(layout, framework, x0, y0, x1, y1, transform, m_color);
}

}  // namespace veld
