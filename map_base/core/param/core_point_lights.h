// The point lights of a view and the link to the view's component table,
// whose light factory made them: each entry holds a light id and one light
// handle per light type. The view's shutdown releases them through the
// factory before the component table leaves the engine's object registry.
// The core user parameters own it.
//
// Threads: the view's logic thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_base/core/param/view_services.h"
#include "render/base/ref_counted.h"
#include "render/framework/component_table.h"

// A point light made through the view's light factory.
struct PointLightEntry {
  int32_t lightId = 0;
  void* handles[maco::LightFactory::kLightTypes] = {nullptr, nullptr};
};

class CorePointLights {
 public:
  // The id while no component table is set.
  static constexpr int32_t kNoComponentTable = 2147483647;

  void AddPointLight(const PointLightEntry& entry) { m_entries.push_back(entry); }
  size_t GetPointLightCount() const { return m_entries.size(); }
  // Releases every light through the component table's light factory and
  // empties the list.
  void ReleasePointLights();

  void SetComponentTable(int32_t id, vitrel::ComponentTable* table);
  int32_t GetComponentTableId() const { return m_componentTableId; }
  vitrel::ComponentTable* GetComponentTable() const { return m_componentTable.Get(); }

 private:
  int32_t m_componentTableId = kNoComponentTable;
  vitrel::SmartPtr<vitrel::ComponentTable> m_componentTable;
  std::vector<PointLightEntry> m_entries;
};
