// The lane service of a view's render framework: what the view's lane
// service hands the framework, so that the lane tile loads and the parser
// find the view's lane tile data through the framework they run for. It
// holds the lane data service the view's lane service gives (not owned; the
// giver keeps it alive until it takes it back), and is immutable: a new
// service replaces the whole object, and a load holding the old one
// finishes with it.
#pragma once

#include "map_lane/data/lane_tile_data_loader.h"
#include "render/base/ref_counted.h"
#include "render/framework/framework.h"

namespace lane {

// Object 3 of the framework's object registry: the view's lane data
// service, which the low-level scene asks whether full lane-level tiles
// draw at the zoom (a value of kind 5 above 0: they do, and the low-level
// lanes give way). A host's lane service registers it; without one the
// low-level scene shows as its own levels decide.
inline constexpr int32_t kLaneObjectDataService = 3;
// The key the low-level scene asks with.
inline constexpr uint64_t kLaneObjectQueryKey = 15;
inline constexpr uint32_t kLaneQueryKindShift = 26;
inline constexpr uint32_t kLaneQueryKindTileExists = 5;

// An answer of the object query: the type word (its top six bits the
// kind) and the value.
struct LaneQueryValue {
  uint32_t type = 0;
  int32_t value = 0;
  uint32_t Kind() const { return type >> kLaneQueryKindShift; }
};

class CZvLaneDataQuery : public vitrel::RegistryObject {
 public:
  ~CZvLaneDataQuery() override {}
  // The value of `key` at `zoom`; false with no answer.
  virtual bool QueryValue(uint64_t key, float zoom, LaneQueryValue* out) = 0;
};

class CZvLaneFrameworkService : public vitrel::RefCounted {
 public:
  explicit CZvLaneFrameworkService(ILaneDataService* data) : m_data(data) {}
  ~CZvLaneFrameworkService() override {}

  // The lane tile data provider (never null).
  ILaneDataService* GetDataService() const { return m_data; }

 private:
  ILaneDataService* const m_data;
};

// Gives `framework` a lane service over `data` (null: takes the framework's
// lane service away). False without a framework.
inline bool SetFrameworkLaneService(vitrel::Framework* framework, ILaneDataService* data) {
  if (framework == nullptr) return false;
  if (data == nullptr) {
    framework->SetLaneService(nullptr);
    return true;
  }
  vitrel::SmartPtr<CZvLaneFrameworkService> service = vitrel::MakeSmart<CZvLaneFrameworkService>(data);
  framework->SetLaneService(service.Get());
  return true;
}
// The framework's lane service, held for the caller, or null (no framework,
// no service).
inline vitrel::SmartPtr<CZvLaneFrameworkService> GetFrameworkLaneService(vitrel::Framework* framework) {
  if (framework == nullptr) return nullptr;
  vitrel::SmartPtr<vitrel::RefCounted> service = framework->GetLaneService();
  return vitrel::SmartPtr<CZvLaneFrameworkService>(dynamic_cast<CZvLaneFrameworkService*>(service.Get()));
}

}  // namespace lane
