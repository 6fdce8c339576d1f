// The traffic service a per-view framework registers for its engine in the
// global service registry: a forced refresh expires the traffic tiles the
// road scene holds (the ones in view and those kept around it), so that the
// next frames ask for them again.
//
// Threads: the view's logic thread (the state machine's observers call it
// there); Begin and End bracket one refresh.
#pragma once

#include <stdint.h>

#include "render/base/engine_tables.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

class CZvTrafficService : public vitrel::ITrafficService {
 public:
  // `framework` outlives the service's registration (may be null: nothing
  // to refresh).
  explicit CZvTrafficService(vitrel::Framework* framework) : m_framework(framework) {}
  ~CZvTrafficService() override {}

  void Begin() override { m_inRefresh = true; }
  // Outside Begin/End, or with `force` false, nothing happens.
  void ForceRefresh(bool force) override;
  void End() override { m_inRefresh = false; }
  // The framework goes: no refresh reaches it any more.
  void Detach() { m_framework = nullptr; }

  // Tiles expired by the last forced refresh.
  int32_t GetLastExpiredCount() const { return m_lastExpired; }

 private:
  vitrel::Framework* m_framework;
  bool m_inRefresh = false;
  int32_t m_lastExpired = 0;
};
