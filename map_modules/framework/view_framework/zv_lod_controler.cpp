/*
 * Stores two LOD records and folds any number of changes between two updates into one counted
 * recomputation.
 */
#include "map_modules/framework/view_framework/zv_lod_controler.h"

namespace maco {

void LodControler::SetLodConfig(const LodRecord& precision, const LodRecord& display) {
  m_precision = precision;
  m_display = display;
  m_configured = true;
  m_changed = true;
}

void LodControler::Update() {
  if (!m_configured || !m_changed) return;
  m_changed = false;
  ++m_recomputes;
}

}  // namespace maco
