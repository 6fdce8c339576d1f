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
#include "render/framework/scenes/component_table.h"

// Zoom levels of a light record (0..22).
inline constexpr int32_t kPointLightLevels = 23;

// What a light shows at one zoom level: its three parameters, colour
// (0..1), alpha and height.
struct PointLightLevel {
  float first = 10.0f;
  float second = 6.0f;
  float third = -1.0f;
  float red = 0.341f;
  float green = 0.454f;
  float blue = 0.514f;
  float alpha = 0.0f;
  float height = 0.0f;
};

// A point light made through the view's light factory: its id, one light
// handle per light type and the settings per zoom level.
struct PointLightEntry {
  int32_t lightId = 0;
  void* handles[maco::LightFactory::kLightTypes] = {nullptr, nullptr};
  PointLightLevel levels[kPointLightLevels];
};

class CorePointLights {
 public:
  // The id while no component table is set.
  static constexpr int32_t kNoComponentTable = 2147483647;

  CorePointLights() = default;
  ~CorePointLights() { SetComponentTable(kNoComponentTable, nullptr); }
  CorePointLights(const CorePointLights&) = delete;
  CorePointLights& operator=(const CorePointLights&) = delete;

  void AddPointLight(const PointLightEntry& entry) { m_entries.push_back(entry); }
  size_t GetPointLightCount() const { return m_entries.size(); }
  std::vector<PointLightEntry>& GetEntries() { return m_entries; }
  // Releases every light through the component table's light factory and
  // empties the list.
  void ReleasePointLights();

  // Enters `table` in the engine object table under the engine `id`, in the
  // lights' own slot (the table holds it; an entry set before by these
  // lights leaves it first).
  // Null, or kNoComponentTable, only takes the lights' entry out.
  void SetComponentTable(int32_t id, vitrel::ComponentTable* table);
  int32_t GetComponentTableId() const { return m_componentTableId; }
  // The slot of the entry in the engine object table (0 before the first).
  int32_t GetComponentTableSlot() const { return m_tableSlot; }
  // The table of the lights' entry in the engine object table (which keeps
  // it alive while the entry is there), or null. No lock: the lights' own
  // entry changes only through SetComponentTable on the view's logic thread.
  vitrel::ComponentTable* GetComponentTable() const;

 private:
  int32_t m_componentTableId = kNoComponentTable;
  int32_t m_tableSlot = 0;
  // Not owned: the engine object table's entry holds it.
  vitrel::ComponentTable* m_componentTable = nullptr;
  std::vector<PointLightEntry> m_entries;
};
