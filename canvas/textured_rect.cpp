#include "canvas/textured_rect.h"

#include <utility>

#include "render/system/texture.h"

namespace veld {

TexturedRect::TexturedRect(TextureSource source) : m_source(std::move(source)) {}

bool TexturedRect::isDrawable() const { return m_bound.minX < m_bound.maxX && m_bound.minY < m_bound.maxY; }

bool TexturedRect::layout(vitrel::LayoutParameter* /*layout*/, vitrel::Framework* framework) {
  if (!isDrawable() || !m_source) return false;
  ++m_draws;
  vitrel::SmartPtr<vitrel::Texture> texture = m_source(framework, std::string());
  if (texture) ++m_textured;
  return false;
}

}  // namespace veld
