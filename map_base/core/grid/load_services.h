// What tile loading reaches of its view: the view's data access manager and
// its frame requests. The view hangs an implementation into its framework's
// user slot kLoadServicesUserSlot, where the providers and the online data
// observers of the view find it.
#pragma once

#include <stdint.h>

class DataAccessMgr;

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace maco {

class LoadServices {
 public:
  virtual ~LoadServices() = default;
  // The view's data access manager; null when the view has none.
  virtual DataAccessMgr* GetDataAccessMgr() = 0;
  // Asks the view for a frame at the maximum rate; `reason` goes to the log.
  virtual void RequireRender(int32_t reason) = 0;
};

// The framework's user slot that holds the view's LoadServices.
constexpr int32_t kLoadServicesUserSlot = 4;

// The view's load services; null without a framework, before its Init, or
// when none were set.
LoadServices* GetLoadServices(const vitrel::Framework* framework);
// Hangs `services` (may be null) into the framework; false before its Init.
bool SetLoadServices(vitrel::Framework* framework, LoadServices* services);
// The data access manager of the framework's load services, or null.
DataAccessMgr* GetDataAccessMgr(const vitrel::Framework* framework);

}  // namespace maco
