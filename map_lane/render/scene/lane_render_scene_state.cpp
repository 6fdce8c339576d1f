/*
 * Keeps the signs as plain integers behind a range check and derives the show answers from them;
 * only the memory-warning flag takes the lock.
 */
#include "map_lane/render/scene/lane_render_scene_state.h"

#include "map_lane/render/scene/lane_render_log.h"
#include "map_lane/render/scene/lane_scene_constants.h"

namespace lane {

void CZvLaneRenderSceneState::setStates(int32_t sign, int32_t state) {
  if (sign < 0 || sign >= kLaneSignCount) return;
  m_states[sign] = state;
  LANE_RENDER_LOG(kLaneStatusTag, "sign: %d, state:%d", sign, state);
}

bool CZvLaneRenderSceneState::IsSign(int32_t sign) const { return GetSign(sign) != 0; }

int32_t CZvLaneRenderSceneState::GetSign(int32_t sign) const {
  if (sign < 0 || sign >= kLaneSignCount) return 0;
  return m_states[sign];
}

bool CZvLaneRenderSceneState::IsGridFullShow() const {
  // Full is 10, binary 1010, and the mask 12 leaves 8. Reduced, 2, leaves 0 and forced hidden, 4,
  // leaves 4, so neither counts as full.
  return (m_states[kLaneSignGridShow] & kLaneGridFullMask) == kLaneGridFullBits;
}

bool CZvLaneRenderSceneState::IsAnyShow() const {
  return m_states[kLaneSignFadeIn] != 0 || m_states[kLaneSignFadeOut] != 0 || IsGridFullShow();
}

void CZvLaneRenderSceneState::SetMemoryWarning(bool warning) {
  qtk::AutoLock lock(m_mutex);
  m_memoryWarning = warning;
}

bool CZvLaneRenderSceneState::IsMemoryWarning() const {
  qtk::AutoLock lock(m_mutex);
  return m_memoryWarning;
}

}  // namespace lane
