#include "map_base/core/param/core_point_lights.h"

void CorePointLights::SetComponentTable(int32_t id, vitrel::ComponentTable* table) {
  m_componentTableId = id;
  m_componentTable = vitrel::SmartPtr<vitrel::ComponentTable>(table);
}

void CorePointLights::ReleasePointLights() {
  vitrel::SmartPtr<vitrel::ComponentHost> found;
  if (m_componentTable) found = m_componentTable->Find(maco::kLightFactoryComponentId);
  maco::LightFactory* factory = dynamic_cast<maco::LightFactory*>(found.Get());
  for (PointLightEntry& entry : m_entries) {
    for (int32_t type = 0; type < maco::LightFactory::kLightTypes; ++type) {
      if (factory != nullptr && entry.handles[type] != nullptr) factory->ReleaseLight(type, entry.handles[type]);
      entry.handles[type] = nullptr;
    }
  }
  m_entries.clear();
}
