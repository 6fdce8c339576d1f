// The style object of a map view, made by the map controller and handed to
// the view.
#pragma once

#include <stdint.h>

#include "map_modules/base_api/map_mode_state.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "render/base/ref_counted.h"

// Placeholder: counts the preparation steps, keeps the mode state and answers
// fixed results; loads and applies no style yet.
class CMapStyle : public vitrel::RefCounted {
 public:
  CMapStyle() {}
  ~CMapStyle() override { VELD_LOGI("lifecycle", "[this=%p]~CMapStyle", this); }
  CMapStyle(const CMapStyle&) = delete;
  CMapStyle& operator=(const CMapStyle&) = delete;

  // The two preparation steps and the finishing step of the first style
  // load (counted and flagged).
  void prepareStyle() { ++m_prepareCount; }
  void prepareResources() { ++m_prepareCount; }
  void finishStyle(bool /*flag*/) { m_finished = true; }
  // Keeps the view's mode state; `out` (optional) receives true.
  void setStyleData(const veld::MapModeState& state, bool /*apply*/, bool* out) {
    m_modeState = state;
    if (out != nullptr) *out = true;
  }
  // Whether the mode state selects the special-theme map mode (always false).
  bool isStiMapMode(const veld::MapModeState& /*state*/) const { return false; }

  int32_t getPrepareCount() const { return m_prepareCount; }
  bool isFinished() const { return m_finished; }
  const veld::MapModeState& getModeState() const { return m_modeState; }

 private:
  int32_t m_prepareCount = 0;
  bool m_finished = false;
  veld::MapModeState m_modeState;
};
