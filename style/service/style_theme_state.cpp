/*
 * Turns theme events into small state changes and tells the caller through bool results whether
 * work follows. SetTheme drops the runtime decision and DecideRuntime makes the next one, on which
 * RuntimeSlot depends. TakeLightParam leaves m_runtimeState alone: it arms or consumes the pending
 * restore, and the caller has to apply *custom through DecideRuntime.
 */
#include "style/service/style_theme_state.h"

#include "style/framework/zv_skin_config.h"

namespace style_service {

uint32_t StyleThemeState::RuntimeSlot(bool second) const {
  return (second ? kSkinSlotCustomStyleDefault : 0u) + (m_runtimeState == 1 ? kSkinSlotCustomTheme : 0u);
}

bool StyleThemeState::SetTheme(bool customTheme, int32_t themeHash) {
  m_customTheme = customTheme ? 1 : 0;
  m_runtimeState = kThemeUndecided;
  // The hash survives a switch to the default theme, so custom 42, default, custom 42 returns
  // false the second time and the slots stay.
  if (!customTheme || themeHash == m_themeHash) return false;
  m_themeHash = themeHash;
  return true;
}

bool StyleThemeState::DecideRuntime(bool custom) {
  const uint8_t wanted = custom ? 1 : 0;
  if (m_runtimeState != kThemeUndecided && m_runtimeState == wanted) return false;
  m_runtimeState = wanted;
  return true;
}

bool StyleThemeState::TakeRuntimeHash(uint32_t hash) {
  if (hash == m_runtimeHash) return false;
  m_runtimeHash = hash;
  return true;
}

bool StyleThemeState::TakeLightParam(bool value, bool* custom) {
  if (value) {
    if (m_restorePending == kThemeUndecided && m_runtimeState == 1) m_restorePending = 1;
    *custom = false;
    return true;
  }
  // When one of these conditions fails, a pending restore stays armed for a later call.
  if (m_restorePending == 1 && m_lastBaseTheme == 1 && m_runtimeState == 0) {
    m_restorePending = kThemeUndecided;
    *custom = true;
    return true;
  }
  return false;
}

}  // namespace style_service
