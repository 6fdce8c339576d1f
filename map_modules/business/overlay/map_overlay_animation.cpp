#include "map_modules/business/overlay/map_overlay_animation.h"

#include "map_modules/business/overlay/map_overlay_item_proxy.h"

namespace veld {

void OverlayAnimation::start() {
  m_started.store(true);
  m_running.store(true);
}

void OverlayAnimation::end() {
  m_ended.store(true);
  m_running.store(false);
}

void OverlayAnimation::stop(bool force) {
  if (!m_started.load() || force) m_running.store(false);
}

OverlayAnimationWrap OverlayAnimation::getNextOverlay() const {
  return OverlayAnimationWrap(dynamic_cast<OverlayAnimation*>(getNext().Get()));
}

bool OverlayAnimation::stepItem(int32_t /*frame*/, MapOverlayItemProxy* /*item*/) { return false; }

void OverlayAnimation::doAnimationInner(uint32_t engineId, void* /*userData*/) {
  if (m_isEnd) return;
  MapOverlayItemProxy* item = getTarget();
  const bool changed = item != nullptr && stepItem(static_cast<int32_t>(engineId), item);
  if (!changed || hasEnded()) m_isEnd = true;
}

AnimationOverlayAlpha::AnimationOverlayAlpha(int32_t id, int32_t steps, double targetAlpha)
    : OverlayAnimation(id), m_steps(steps > 0 ? steps : 1), m_to(targetAlpha) {}

bool AnimationOverlayAlpha::stepItem(int32_t /*frame*/, MapOverlayItemProxy* item) {
  if (item == nullptr || hasEnded()) return false;
  if (!m_haveFrom) {
    m_from = item->getAlpha();
    m_haveFrom = true;
    start();
  }
  ++m_done;
  const double t = m_done >= m_steps ? 1.0 : static_cast<double>(m_done) / m_steps;
  item->setAlpha(m_from + (m_to - m_from) * t);
  if (m_done >= m_steps) end();
  return true;
}

bool AnimationFactory::startPresetAnimation(MapOverlayItemProxy* /*item*/, int32_t /*presetType*/, int32_t /*param*/,
                                            std::vector<int32_t>* /*ids*/) {
  return false;
}

bool AnimationFactory::startPresetAnimationEx(MapOverlayItemProxy* /*item*/, int32_t /*presetType*/,
                                              const std::vector<double>& /*params*/) {
  return false;
}

}  // namespace veld
