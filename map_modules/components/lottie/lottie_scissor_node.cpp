/*
 * Converts a y-down logical rectangle into a y-up scissor in device pixels, then pushes and later
 * pops the render state around whatever is queued between the two nodes.
 */
#include "map_modules/components/lottie/lottie_scissor_node.h"

#include <math.h>

#include "map_base/core/node/render_command_keys.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"

namespace veld {

namespace {

// Saturates first, since casting a float outside the int16 range is undefined; NaN gives 0.
int16_t ToScissorUnit(float value) {
  if (!(value == value)) return 0;
  if (value >= 32767.0f) return 32767;
  if (value <= -32768.0f) return -32768;
  return static_cast<int16_t>(lroundf(value));
}

}  // namespace

vitrel::ScissorRect LottieScissorRect(const LottieScreenRect& bounds, float screenHeight, float density) {
  // With bottom 100, screen height 800 and density 2, y is 1400.
  float x = bounds.left * density;
  float y = (screenHeight - bounds.bottom) * density;
  float width = (bounds.right - bounds.left) * density;
  float height = (bounds.bottom - bounds.top) * density;
  if (x < 0.0f) {
    width += x;
    x = 0.0f;
  }
  if (y < 0.0f) {
    height += y;
    y = 0.0f;
  }
  vitrel::ScissorRect rect;
  rect.x = ToScissorUnit(x);
  rect.y = ToScissorUnit(y);
  // A rectangle wholly left of the screen ends with a negative width after the shift, which
  // becomes 0 here.
  rect.width = ToScissorUnit(width > 0.0f ? width : 0.0f);
  rect.height = ToScissorUnit(height > 0.0f ? height : 0.0f);
  return rect;
}

void LottieScissorNode::Render(vitrel::RenderDrawParameter* parameter) {
  vitrel::RenderSystem* rs = parameter != nullptr ? parameter->render_system : nullptr;
  if (rs == nullptr) return;
  if (!m_opening) {
    rs->PopState();
    return;
  }
  rs->PushState(maco::kScissorPushMask);
  vitrel::RenderManager* manager = rs->GetRenderManager();
  rs->SetScissorState(manager != nullptr ? manager->GetSingleScissorState(m_rect) : nullptr);
}

}  // namespace veld
