// What the configuration scenes of a view reach through it: the data access
// manager's data query and observer, the smart map's click records in the
// view's key-value store, the administrative codes of the process's code
// service, and the view's load-cost trace switch.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "smartmap/scene/smart_config_scene.h"

namespace vitrel {
class Framework;
}

namespace veld {

class MapViewSmartConfigAccess : public smartmap::SmartConfigHost {
 public:
  // `framework` (may be null: every query is refused) outlives this object.
  explicit MapViewSmartConfigAccess(vitrel::Framework* framework) : m_framework(framework) {}

  // The click record store (null: no clicks are sent); it outlives its use.
  void setClickStore(fsdata::MapDataLoader* store) { m_clickStore = store; }

  bool queryConfig(const veld::DataQueryParam& query, std::vector<veld::DataQueryResult>& results) override;
  void releaseResults(std::vector<veld::DataQueryResult>& results) override;
  void registerConfigObserver() override;
  fsdata::MapDataLoader* clickStore() override { return m_clickStore; }
  int32_t checkAdcode(int32_t longitudeE6, int32_t latitudeE6, int32_t level, std::vector<int32_t>& codes) override;
  bool loadCostTraces() override;

 private:
  vitrel::Framework* m_framework;
  fsdata::MapDataLoader* m_clickStore = nullptr;
};

}  // namespace veld
