/*
 * Keeps the per-level label collision values and decides when a frame's labels count as processed.
 * Recollection requests reset the frame counter in the state machine, and HasProcessedAllLabel
 * compares that same counter with a threshold, so a request normally makes the labels incomplete
 * again.
 */
#include "map_modules/config/zv_label_state.h"

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/camera/zv_map_camera_control.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"

namespace {

// Log level of the start-up timing lines.
constexpr uint32_t kLabelLogLevelInitTime = 256;

// Base values at scale 1, indexed by zoom level: levels 3 to 16 hold 2, and 17 to 22 hold 3.
const int32_t kLabelCollisionTable[CZvLabelState::kCollisionLevels] = {5, 7, 7, 2, 2, 2, 2, 2, 2, 2, 2, 2,
                                                                       2, 2, 2, 2, 2, 3, 3, 3, 3, 3, 3};

}  // namespace

CZvLabelState::CZvLabelState() { SetLabelScale(1.0f); }

void CZvLabelState::RequestLabelRecollect(vitrel::StateMachine* states) {
  if (states != nullptr) states->SetInt(vitrel::kIntStateFramesSinceChange, 0);
}

void CZvLabelState::SetLabelRecollectAndRequest(vitrel::StateMachine* states) {
  if (states != nullptr) states->SetBool(vitrel::kBoolStateLabelRecollect, true);
  RequestLabelRecollect(states);
}

bool CZvLabelState::HasProcessedAllLabel(const vitrel::StateMachine* states, bool renderEffect,
                                         const void* logOwner) const {
  if (renderEffect) return true;
  if (states == nullptr) return true;
  const int32_t frames = states->GetInt(vitrel::kIntStateFramesSinceChange);
  // With a threshold of 5 and no refresh needed, 2 frames give false and 5 give true; a needed
  // refresh gives true at any count.
  const bool complete = !(frames < states->GetInt(vitrel::kIntStateSameStateFrames) && m_refresh.needRefreshLabel == 0);
  if (!complete && states->GetBool(vitrel::kBoolStateRenderCompleteRequested)) {
    veld::MapLogPrint(kLabelLogLevelInitTime, "inittime", "HasProcessedAllLabel", __LINE__,
                      "[this=%p]Label NotComplete, frameCount=%d, firstFrame=%d, needRefresh=%d", logOwner, frames,
                      states->GetBool(vitrel::kBoolStateFirstFrame) ? 1 : 0, m_refresh.needRefreshLabel);
    return false;
  }
  return complete;
}

uint8_t CZvLabelState::CollisionValue(const uint8_t* table, CZvMapCameraControl* camera) {
  const float zoom = camera != nullptr ? camera->param().zoomLevel : 0.0f;
  // Written as a negated range so that NaN also ends here. The fallback 3 ignores the label scale.
  if (!(zoom >= 0.0f && zoom < 23.0f)) return 3;
  return table[static_cast<int32_t>(zoom)];
}

void CZvLabelState::SetLabelScale(float scale) {
  for (int32_t level = 0; level < kCollisionLevels; ++level) {
    // Scaling starts from the constant table, so repeated calls do not compound. At 1.5, level 0
    // goes from 5 to 7.5 and is stored as 7.
    const float v = static_cast<float>(kLabelCollisionTable[level]) * scale;
    // The range check precedes the integer cast because a product outside a byte would not convert
    // properly; it is stored as 0, as is NaN.
    const uint8_t byte = static_cast<uint8_t>(v >= 0.0f && v < 256.0f ? static_cast<int32_t>(v) : 0);
    m_collisionA[level] = byte;
    m_collisionB[level] = byte;
  }
}

bool CZvLabelState::HitsLabelAvoidArea(int32_t worldX, int32_t worldY) const {
  for (const auto& area : m_avoidAreas) {
    // Empty slots are skipped, so with no area installed the answer is false.
    if (area != nullptr && area->HitTest(worldX, worldY)) return true;
  }
  return false;
}
