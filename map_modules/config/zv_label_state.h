// The label side of a view's user parameters: the label refresh controller,
// the two per-level collision tables that follow the label scale, the
// label re-collection requests and the check whether every label of the
// frame has been processed.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include "map_modules/config/refresh_label_controller.h"

class CZvMapCameraControl;

namespace vitrel {
class StateMachine;
}  // namespace vitrel

class CZvLabelState {
 public:
  static constexpr int32_t kCollisionLevels = 23;

  // Both collision tables at label scale 1.
  CZvLabelState();

  RefreshLabelController* GetRefreshController() { return &m_refresh; }
  bool IsLabelRefreshNeeded() const { return m_refresh.needRefreshLabel != 0; }

  // int 8 := 0 (labels are collected again).
  static void RequestLabelRecollect(vitrel::StateMachine* states);
  // bool 260 := true, then RequestLabelRecollect.
  static void SetLabelRecollectAndRequest(vitrel::StateMachine* states);
  // True with `renderEffect` or without states; otherwise false while the
  // frames since the last change (int 8) are below the same-state
  // threshold (int 69) and no refresh is needed (logged when bool 24 asks
  // for the render completion); `logOwner` is the address the log shows.
  bool HasProcessedAllLabel(const vitrel::StateMachine* states, bool renderEffect, const void* logOwner) const;

  // The collision value of the camera's zoom level (integer part) in table
  // A or B; 3 outside levels 0..22 (a missing camera reads zoom 0).
  uint8_t GetLevelCollisionValueA(CZvMapCameraControl* camera) const { return CollisionValue(m_collisionA, camera); }
  uint8_t GetLevelCollisionValueB(CZvMapCameraControl* camera) const { return CollisionValue(m_collisionB, camera); }
  // Both tables := int(t[L] * scale).
  void SetLabelScale(float scale);
  // The tables themselves (kCollisionLevels values each).
  const uint8_t* GetCollisionTableA() const { return m_collisionA; }
  const uint8_t* GetCollisionTableB() const { return m_collisionB; }

 private:
  static uint8_t CollisionValue(const uint8_t* table, CZvMapCameraControl* camera);

  RefreshLabelController m_refresh;
  uint8_t m_collisionA[kCollisionLevels] = {};
  uint8_t m_collisionB[kCollisionLevels] = {};
};
