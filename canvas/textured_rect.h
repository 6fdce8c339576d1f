// The textured rectangle: an image drawn on a world-aligned rectangle (its
// bound, level-20 world units) in one colour, its texture asked from a
// source callback when it is laid out.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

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
  // Asks the source for the texture when the bound is drawable and counts
  // the draw (getDrawCount); false for an undrawable bound or no texture.
  // Placeholder: queues no render object on the layout parameter yet: the
  // rectangle is not drawn on screen, and the answer is false also when a
  // texture was found (getTexturedCount counts those).
  bool layout(vitrel::LayoutParameter* layout, vitrel::Framework* framework);
  int32_t getDrawCount() const { return m_draws; }
  int32_t getTexturedCount() const { return m_textured; }

 private:
  TextureSource m_source;
  vitrel::Rectd m_bound;
  uint32_t m_color = 0xFFFFFFFFu;
  int32_t m_draws = 0;
  int32_t m_textured = 0;
};

}  // namespace veld
