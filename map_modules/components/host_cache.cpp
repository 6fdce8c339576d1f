#include "map_modules/components/host_cache.h"

#include <map>
#include <mutex>
#include <utility>

namespace veld {

namespace {

std::mutex& RequestMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<std::pair<int32_t, int32_t>, int32_t>& Requests() {
  static std::map<std::pair<int32_t, int32_t>, int32_t> requests;
  return requests;
}

}  // namespace

bool ClearHostCacheByType(int32_t mainType, int32_t subType) {
  std::lock_guard<std::mutex> lock(RequestMutex());
  ++Requests()[{mainType, subType}];
  return false;
}

int32_t GetHostCacheClearRequestCount(int32_t mainType, int32_t subType) {
  std::lock_guard<std::mutex> lock(RequestMutex());
  auto it = Requests().find({mainType, subType});
  return it == Requests().end() ? 0 : it->second;
}

}  // namespace veld
