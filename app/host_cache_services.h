// The host's cache services: the cache service, which keeps the engine's
// cached files by main type and sub-type and reads the engine's cache
// configuration text, and the cache policy service, which takes a policy
// per main type. Both are host objects the host (or a test, or the demo)
// injects here; until then they are absent and callers answer as a host
// without them would.
//
// Threads: the injected pointers are read and written atomically; the
// services themselves must accept calls from any engine thread.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvo_app {

// One rule of a cache policy, in the host's order.
struct HostCacheRule {
  int32_t flag = 0;
  std::set<uint16_t> keptSubTypes;
  int32_t value = 0;
  int32_t maxFileSize = 0;
  int64_t sizeLimit = 0;
  std::set<uint16_t> dropSubTypes;
};

struct HostCachePolicy {
  int32_t mainType = 0;
  std::string name;
  int64_t lowLimit = 0;
  int64_t highLimit = 0;
  std::vector<HostCacheRule> rules;
};

using HostCachePolicyMap = std::map<int32_t, HostCachePolicy>;

// An open handle of the cache service (the service's own object).
class HostCacheHandle {
 public:
  virtual ~HostCacheHandle() = default;
  // Removes the entries whose type is in `typeMask` with keys in
  // [from, to]; the two ways differ as the host defines them.
  virtual void removeByMask(uint64_t typeMask, uint64_t from, uint64_t to, int32_t flag) = 0;
  virtual void removeByMaskDirect(uint64_t typeMask, uint64_t from, uint64_t to, int32_t flag) = 0;
};

class HostCacheService {
 public:
  // Hands out a NUL-terminated configuration text; true when it did.
  using ConfigTextCallback = std::function<bool(const char** text)>;

  virtual ~HostCacheService() = default;
  virtual void registerConfigCallback(const ConfigTextCallback& callback) = 0;
  // Null when the service cannot open one; closed with closeHandle.
  virtual HostCacheHandle* openHandle() = 0;
  virtual void closeHandle(HostCacheHandle* handle) = 0;
  virtual void removeMainType(int32_t mainType, int32_t reserved, bool flag) = 0;
  // True when the service took the request.
  virtual bool clearType(int32_t mainType, int32_t subType) = 0;
};

class HostCachePolicyService {
 public:
  virtual ~HostCachePolicyService() = default;
  virtual void registerPolicy(const HostCachePolicyMap& policies) = 0;
  virtual void clearType(uint8_t mainType, int32_t reason, int32_t flag) = 0;
};

// Injects (or, with null, removes) the services; the caller keeps
// ownership and keeps them alive while injected.
void SetHostCacheService(HostCacheService* service);
void SetHostCachePolicyService(HostCachePolicyService* service);
HostCacheService* GetHostCacheService();
HostCachePolicyService* GetHostCachePolicyService();

}  // namespace orvo_app
