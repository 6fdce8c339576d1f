// The theme state of a style service: whether the view's theme is a custom
// theme, which theme the light-dependent resources come from (the runtime
// theme state and the hash of its theme id), the theme the last base style
// was loaded with, and the pending restore of the custom theme while the
// theme's light state (parameter 281) is on. The skin slots and theme
// selections that follow from the state are answered here too.
#pragma once

#include <stdint.h>

#include "style/service/style_service_constants.h"

namespace style_service {

class StyleThemeState {
 public:
  bool IsCustomTheme() const { return m_customTheme != 0; }
  // 1 = the custom theme is in use, 0 = the default theme, kThemeUndecided
  // until the first base style decides it.
  uint8_t GetRuntimeState() const { return m_runtimeState; }
  uint32_t GetRuntimeHash() const { return m_runtimeHash; }

  // The skin slot of the runtime theme: the view's own (0, 1) or, with
  // `second`, the custom style configuration (2, 3).
  uint32_t RuntimeSlot(bool second) const;
  // The theme selection of a load that follows the runtime theme (an
  // undecided state counts as the current theme), and of one that follows
  // the view's theme.
  int8_t RuntimeSelection() const { return m_runtimeState != 0 ? kThemeCurrent : kThemeDefault; }
  int8_t ThemeSelection() const { return m_customTheme != 0 ? kThemeCurrent : kThemeDefault; }

  // Records the view's theme and leaves the runtime state undecided. True
  // when the skin slots of the custom theme must be cleared (a custom theme
  // of another hash than the last one).
  bool SetTheme(bool customTheme, int32_t themeHash);
  // Decides the runtime state; false (nothing changes) when it is decided
  // and equal already.
  bool DecideRuntime(bool custom);
  // Stores the hash of the runtime theme id; false when it is unchanged.
  bool TakeRuntimeHash(uint32_t hash);
  // A base style was loaded: remember the runtime state it was loaded with.
  void NoteBaseStyleLoaded() { m_lastBaseTheme = m_runtimeState; }
  // Parameter 281 changed to `value`. True when the runtime state must
  // become `*custom` (off while the light state is on; the custom theme
  // again when it was in use before and the last base style came from it).
  bool TakeLightParam(bool value, bool* custom);

 private:
  uint8_t m_customTheme = 0;
  uint8_t m_runtimeState = kThemeUndecided;
  uint8_t m_restorePending = kThemeUndecided;
  uint8_t m_lastBaseTheme = kThemeUndecided;
  int32_t m_themeHash = 0;
  uint32_t m_runtimeHash = 0;
};

}  // namespace style_service
