// The set-up steps of a map view's user parameters.
#include "map_modules/config/zv_view_setup_record.h"

void CZvViewSetupRecord::ApplySettings() { m_settingsApplied = true; }

void CZvViewSetupRecord::FinishSetup() { m_setupFinished = true; }

void CZvViewSetupRecord::SetLanguage(const std::string& language) { m_language = language; }

void CZvViewSetupRecord::FrameUpdate() {
  ++m_frameUpdates;
  if (m_setupFinished && m_frameWork) m_frameWork();
}
