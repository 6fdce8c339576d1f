// The scissor nodes around a Lottie component's layout: the opening node,
// queued before the component's renderer, saves the render system's scissor
// state and clips to the animation's screen bounds; the closing one, queued
// after it, restores the state.
#pragma once

#include <stdint.h>

#include "render/scene/renderer.h"
#include "render/system/render_states.h"

namespace veld {

// A screen rectangle in pixels (y down).
struct LottieScreenRect {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  bool empty() const { return !(right > left && bottom > top); }
};

// The scissor rectangle of `bounds` (y down, in logical pixels) on a
// framebuffer `screenHeight` logical pixels high with `density` device
// pixels per logical one (y up): edges below 0 start at 0 and the extent
// shrinks by as much.
vitrel::ScissorRect LottieScissorRect(const LottieScreenRect& bounds, float screenHeight, float density);

class LottieScissorNode : public vitrel::Renderer {
 public:
  // An opening node clips (and saves the state), a closing one restores.
  explicit LottieScissorNode(bool opening) : m_opening(opening) {}
  ~LottieScissorNode() override {}

  void Render(vitrel::RenderDrawParameter* parameter) override;
  void setRect(const vitrel::ScissorRect& rect) { m_rect = rect; }
  const vitrel::ScissorRect& getRect() const { return m_rect; }
  bool isOpening() const { return m_opening; }

 private:
  const bool m_opening;
  vitrel::ScissorRect m_rect;
};

}  // namespace veld
