// The small counter of a map view's facet set (id 3): a reference-counted
// object created with the facets.
#pragma once

#include <stdint.h>

#include <atomic>

#include "map_modules/base_api/interface_base.h"

namespace veld {

class MapFacetCounter : public IInterfaceBase {
 public:
  explicit MapFacetCounter(int32_t id) : m_id(id) {}
  ~MapFacetCounter() override {}

  int32_t getInterfaceId() const override { return m_id; }

  int32_t increment() { return m_count.fetch_add(1) + 1; }
  int32_t decrement() { return m_count.fetch_sub(1) - 1; }
  int32_t count() const { return m_count.load(); }

 private:
  const int32_t m_id;
  std::atomic<int32_t> m_count{0};
};

class FacetId3 : public MapFacetCounter {
 public:
  FacetId3() : MapFacetCounter(kFacetCounter3) {}
};

}  // namespace veld
