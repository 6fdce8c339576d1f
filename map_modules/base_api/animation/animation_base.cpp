#include "map_modules/base_api/animation/animation_base.h"

namespace veld {

void AnimationBase::doAnimation(int32_t engineId, IMapViewPosture* posture) {
  if (isInvalid()) return;
  if (!m_ended) {
    m_ended = doAnimationInner(engineId, posture);
    return;
  }
  if (m_next) m_next->doAnimation(engineId, posture);
}

bool AnimationBase::isEnd() const { return m_ended && (!m_next || m_next->isEnd()); }

void AnimationBase::setInvalid(bool force) {
  if (m_finished && !force) return;
  m_valid = false;
}

bool AnimationBase::isInvalid() const { return !m_valid || (m_next && m_next->isInvalid()); }

void AnimationBase::finish() {
  m_finished = true;
  if (m_next) m_next->finish();
}

}  // namespace veld
