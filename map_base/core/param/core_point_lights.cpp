#include "map_base/core/param/core_point_lights.h"

#include "render/base/engine_tables.h"

void CorePointLights::SetComponentTable(int32_t id, vitrel::ComponentTable* table) {
  // The engine's object table holds the view's table; the entry this view
  // made leaves it with the view.
  if (m_componentTable != nullptr && m_componentTableId != kNoComponentTable) {
    vitrel::EngineObjectTable::Remove(m_componentTableId, m_tableSlot, m_componentTable);
  }
  m_componentTableId = kNoComponentTable;
  m_componentTable = nullptr;
  if (table == nullptr || id == kNoComponentTable) return;
  // The view's own slot of its engine's table, drawn once.
  if (m_tableSlot == 0) m_tableSlot = vitrel::EngineObjectTable::NewSlot();
  if (!vitrel::EngineObjectTable::Set(id, m_tableSlot, table)) return;
  m_componentTableId = id;
  m_componentTable = table;
}

vitrel::ComponentTable* CorePointLights::GetComponentTable() const { return m_componentTable; }

void CorePointLights::ReleasePointLights() {
  vitrel::SmartPtr<vitrel::ComponentHost> found;
  if (m_componentTable) found = m_componentTable->Find(maco::LightFactoryComponentKey());
  maco::LightFactory* factory = dynamic_cast<maco::LightFactory*>(found.Get());
  for (PointLightEntry& entry : m_entries) {
    for (int32_t type = 0; type < maco::LightFactory::kLightTypes; ++type) {
      if (factory != nullptr && entry.handles[type] != nullptr) factory->ReleaseLight(type, entry.handles[type]);
      entry.handles[type] = nullptr;
    }
  }
  m_entries.clear();
}
