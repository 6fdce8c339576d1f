/*
 * Fills skin configuration slots on demand from one named document. LoadConfigTable must supply
 * that name before EnsureSlot can load anything, and FindAnimationSwitch only searches, so its
 * slot has to be loaded beforehand.
 */
#include "style/service/style_skin_slots.h"

#include "style/service/style_service_constants.h"

namespace style_service {

bool StyleSkinSlots::LoadConfigTable(const std::string& name, uint8_t customTheme) {
  // Stored before loading, so EnsureSlot can try again after a failure.
  m_configName = name;
  std::string staticName;
  if (!SetSkinConfigTable(&m_skin, m_loader, name, customTheme, &staticName)) return false;
  m_staticStyleName = staticName;
  return true;
}

void StyleSkinSlots::EnsureSlot(uint32_t slot) {
  if (m_configName.empty() || m_skin.IsLoaded(slot)) return;
  const int8_t theme = slot == kSkinSlotCustomTheme ? kThemeCurrent : kThemeDefault;
  LoadSkinConfig(&m_skin, m_loader, m_configName, theme, slot);
}

bool StyleSkinSlots::FindAnimationSwitch(uint32_t slot, const MapModeState& ms, bool* on) {
  return m_skin.FindAnimationSwitch(slot, ms.mapMode, ms.mapTime, ms.mapState, on);
}

}  // namespace style_service
