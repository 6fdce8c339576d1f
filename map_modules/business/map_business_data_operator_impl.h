// The business-data facet of a map view (facet 12): business-data requests
// by business type. Latest-value settings go to the message manager's
// business objects; the map mode state (type 27) to business object 3, the
// base-map refresh (type 77) to business object 0.
#pragma once

#include <stdint.h>

#include <map>

#include "map_modules/business/interface_base.h"
#include "qtk/lock.h"

namespace veld {

class CMapView;

inline constexpr int32_t MAP_MAPCONTROLLER_BUSINESSDATA_SETMAPMODESTATE = 27;
inline constexpr int32_t MAP_MAPCONTROLLER_BUSINESSDATA_GETMAPMODESTATE = 28;

class CMapBusinessDataOperatorImpl : public IInterfaceBase {
 public:
  explicit CMapBusinessDataOperatorImpl(CMapView* view) : m_view(view) {}
  ~CMapBusinessDataOperatorImpl() override {}

  int32_t getInterfaceId() const override { return kFacetBusinessData; }

  // Any thread: a request of a business type with its record. Type 27 takes
  // a `const MapModeState*`. 0 when taken, -1 for a request that finds no
  // receiver (null record for a type that needs one, no message manager).
  int32_t sendBusinessMessage(int32_t type, const void* record);
  int32_t setBusinessData(int32_t type, const void* record) { return sendBusinessMessage(type, record); }
  // Reads a business item: types 27 and 28 fill a MapModeState with the
  // view's current map mode state. False for other types.
  bool getBusinessData(int32_t type, int32_t reserved, void* out);
  // Requests seen per business type.
  int32_t getSentCount(int32_t type) const;

  CMapView* getView() const { return m_view; }

 private:
  CMapView* m_view;
  mutable qtk::Mutex m_mutex;
  std::map<int32_t, int32_t> m_sent;
};

}  // namespace veld
