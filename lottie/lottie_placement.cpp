/*
 * Keeps the placement in two places: the live play state and a render-side copy guarded by a
 * mutex. A setter writes the live state only if the calling thread may act at once, and updates
 * the copy in either case. Getters read the live state, so a value set from another thread in
 * thread-safe mode does not show up in them.
 */
#include "lottie/lottie_placement.h"

#include <math.h>

namespace orvo {
namespace lottie {

void LottiePlacement::copyFromLiveState() {
  // The mutex covers only m_render, not the live state, so the calling thread must be one that may
  // read the latter. Fields outside the placement are left alone in the copy.
  const LottieState& live = m_animation->getState();
  std::lock_guard<std::mutex> lock(m_mutex);
  m_render.left = live.left;
  m_render.top = live.top;
  m_render.anchorX = live.anchorX;
  m_render.anchorY = live.anchorY;
  m_render.scaleX = live.scaleX;
  m_render.scaleY = live.scaleY;
  m_render.scale = live.scale;
  m_render.rotation = live.rotation;
  m_render.alpha = live.alpha;
  m_render.flipType = live.flipType;
}

void LottiePlacement::setRenderPlacement(const LottieState& s) {
  std::lock_guard<std::mutex> lock(m_mutex);
  auto take = [](float value, float* out) {
    // Each field is judged alone: a NaN left keeps the old left while a finite top is still taken.
    if (isfinite(value)) *out = value;
  };
  take(s.left, &m_render.left);
  take(s.top, &m_render.top);
  take(s.anchorX, &m_render.anchorX);
  take(s.anchorY, &m_render.anchorY);
  take(s.scale, &m_render.scale);
  take(s.rotation, &m_render.rotation);
  take(s.alpha, &m_render.alpha);
  take(s.scaleX, &m_render.scaleX);
  take(s.scaleY, &m_render.scaleY);
  if (s.flipType <= static_cast<uint32_t>(kLottieFlipBoth)) m_render.flipType = s.flipType;
}

// Returns a whole copy made under the lock, so the caller sees one consistent placement and can
// use it without holding the mutex.
LottieState LottiePlacement::renderCopy() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_render;
}

void LottiePlacement::setOffset(float left, float top) {
  // One bad coordinate rejects the pair, so an offset is never half updated.
  if (!isfinite(left) || !isfinite(top)) return;
  if (m_threads->actsAtOnce()) {
    m_animation->getState().left = left;
    m_animation->getState().top = top;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_render.left = left;
  m_render.top = top;
}

void LottiePlacement::getOffset(float* left, float* top) const {
  *left = m_animation->getState().left;
  *top = m_animation->getState().top;
}

void LottiePlacement::setAnchor(float x, float y) {
  if (!isfinite(x) || !isfinite(y)) return;
  if (m_threads->actsAtOnce()) {
    m_animation->getState().anchorX = x;
    m_animation->getState().anchorY = y;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_render.anchorX = x;
  m_render.anchorY = y;
}

void LottiePlacement::getAnchor(float* x, float* y) const {
  *x = m_animation->getState().anchorX;
  *y = m_animation->getState().anchorY;
}

void LottiePlacement::setScaleXY(float x, float y) {
  if (!isfinite(x) || !isfinite(y)) return;
  if (m_threads->actsAtOnce()) {
    m_animation->getState().scaleX = x;
    m_animation->getState().scaleY = y;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_render.scaleX = x;
  m_render.scaleY = y;
}

void LottiePlacement::getScaleXY(float* x, float* y) const {
  *x = m_animation->getState().scaleX;
  *y = m_animation->getState().scaleY;
}

// Kept apart from the axis scales; setting one leaves the other unchanged.
void LottiePlacement::setScale(float scale) {
  if (!isfinite(scale)) return;
  if (m_threads->actsAtOnce()) m_animation->getState().scale = scale;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_render.scale = scale;
}

void LottiePlacement::setRotation(float rotation) {
  if (!isfinite(rotation)) return;
  // The live angle goes through the animation's own setter, while the copy takes it as passed.
  if (m_threads->actsAtOnce()) m_animation->setRotation(rotation);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_render.rotation = rotation;
}

void LottiePlacement::setAlpha(float alpha) {
  if (!isfinite(alpha)) return;
  if (m_threads->actsAtOnce()) m_animation->getState().alpha = alpha;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_render.alpha = alpha;
}

void LottiePlacement::setFlipType(uint32_t flip) {
  if (m_threads->actsAtOnce()) m_animation->getState().flipType = flip;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_render.flipType = flip;
}

}  // namespace lottie
}  // namespace orvo
