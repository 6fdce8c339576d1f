// What a view's render controller tells and reads through the user
// parameters: the render status listener (told the engine id and a status
// word each frame), the camera-mode switch flag of this frame and the set
// of enabled mode-state keys for which the style refresh scene runs.
//
// Threads: the view's logic thread (the listener runs there).
#pragma once

#include <stdint.h>

#include <functional>
#include <unordered_set>
#include <utility>

class CZvViewRenderLinks {
 public:
  using StatusListener = std::function<void(int32_t engineId, int64_t status)>;

  // An empty listener takes it away.
  void SetRenderStatusListener(StatusListener listener) { m_statusListener = std::move(listener); }
  bool HasRenderStatusListener() const { return static_cast<bool>(m_statusListener); }
  // Nothing without a listener.
  void NotifyRenderStatus(int32_t engineId, int64_t status) const {
    if (m_statusListener) m_statusListener(engineId, status);
  }

  // True in a frame in which the camera switched between the map and the
  // globe.
  void SetCameraModeSwitched(bool switched) { m_cameraModeSwitched = switched; }
  bool IsCameraModeSwitched() const { return m_cameraModeSwitched; }

  // The mode-state keys (integer state 46 values) of the enabled set.
  void SetEnabledKeys(std::unordered_set<int32_t> keys) { m_enabledKeys = std::move(keys); }
  void EnableKey(int32_t key, bool on) {
    if (on) {
      m_enabledKeys.insert(key);
    } else {
      m_enabledKeys.erase(key);
    }
  }
  bool IsKeyEnabled(int32_t key) const { return m_enabledKeys.count(key) != 0; }

 private:
  StatusListener m_statusListener;
  bool m_cameraModeSwitched = false;
  std::unordered_set<int32_t> m_enabledKeys;
};
