// The animations facet of a map view (facet 14): camera animation requests.
// The animation manager that plays them is not part of this build: requests
// get an id and are counted; nothing runs.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>

#include "map_modules/business/interface_base.h"

namespace veld {

class CMapView;

// A camera animation request.
struct MapAnimationData {
  int32_t token = 0;  // 2000 camera move/zoom, 2001 bound fit
  int32_t header = 0;
  float value1 = 1.0f;
  float value2 = 1.0f;
  uint8_t flag = 1;
  std::map<int32_t, double> values;
};

class CMapAnimationsOperatorImpl : public IInterfaceBase {
 public:
  explicit CMapAnimationsOperatorImpl(CMapView* view) : m_view(view) {}
  ~CMapAnimationsOperatorImpl() override {}

  int32_t getInterfaceId() const override { return kFacetAnimations; }

  // The id of the request (counting from 1).
  int32_t addAnimationData(const MapAnimationData& data);
  // Whether camera animations are running.
  bool isRunning() const { return false; }
  // Stops the animations (destroyResource: stop(0, true, -1)).
  void stop(int32_t kind, bool finish, int32_t id);
  int32_t getRequestCount() const { return m_nextId.load() - 1; }

  CMapView* getView() const { return m_view; }

 private:
  CMapView* m_view;
  std::atomic<int32_t> m_nextId{1};
};

}  // namespace veld
