/*
 * Sets up how the host caches one main type and clears that cache on demand, through two host
 * services that are looked up at each use rather than kept. Registration hands over a
 * configuration text and a policy built from a few constants. A map state change is first matched
 * against the navigation states and then becomes a combined clear, which goes to the policy
 * service before the cache service.
 */
#include "map_modules/framework/view_framework/controllers/map_cache_controller.h"

#include "map_modules/components/host_cache.h"

namespace {

constexpr int32_t kNavigationStates[] = {4, 12, 15, 22, 24};

}  // namespace

MapCacheController* MapCacheController::getInstance() {
  static MapCacheController instance;
  return &instance;
}

bool MapCacheController::configText(const char** text) {
  if (text != nullptr) *text = kConfigText;
  return true;
}

orvo_app::HostCachePolicyMap MapCacheController::makePolicy(int32_t maxFileSize) {
  orvo_app::HostCacheRule rule;
  rule.flag = kRuleFlag;
  // Sub-types 1, 3, 7, 8 and 9 stand in neither this list nor dropSubTypes.
  rule.keptSubTypes = {0, 2, 4, 5, 6};
  rule.value = kRuleValue;
  rule.maxFileSize = maxFileSize;
  rule.sizeLimit = kRuleSizeLimit;
  rule.dropSubTypes = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  orvo_app::HostCachePolicy policy;
  policy.mainType = kMapMainType;
  policy.name = kMapCacheName;
  policy.lowLimit = kPolicyLowLimit;
  policy.highLimit = kPolicyHighLimit;
  policy.rules.push_back(rule);
  orvo_app::HostCachePolicyMap policies;
  policies[kMapMainType] = policy;
  return policies;
}

void MapCacheController::init(const int32_t* maxFileSize) {
  if (orvo_app::HostCacheService* cache = orvo_app::GetHostCacheService()) {
    cache->registerConfigCallback(&MapCacheController::configText);
  }
  // The two services are handled independently, so a missing one does not stop the other's
  // registration.
  if (orvo_app::HostCachePolicyService* policy = orvo_app::GetHostCachePolicyService()) {
    policy->registerPolicy(makePolicy(maxFileSize != nullptr ? *maxFileSize : kDefaultMaxFileSize));
  }
}

uint32_t MapCacheController::clearType(int32_t mainType, bool remove, bool variant) {
  orvo_app::HostCacheService* cache = orvo_app::GetHostCacheService();
  if (cache == nullptr) return kNoCacheService;
  if (remove) cache->removeMainType(mainType, 0, variant);
  // This step runs even when remove is false, and a null handle still gives the answer 0. For main
  // type 12 the mask is 1 << 12, or 0x1000.
  if (orvo_app::HostCacheHandle* handle = cache->openHandle()) {
    // Main types are below 64; others name no bit.
    const uint64_t mask = mainType >= 0 && mainType < 64 ? (uint64_t{1} << mainType) : 0;
    if (variant) {
      handle->removeByMaskDirect(mask, kClearKeyFirst, kClearKeyLast, 1);
    } else {
      handle->removeByMask(mask, kClearKeyFirst, kClearKeyLast, 1);
    }
    cache->closeHandle(handle);
  }
  return 0;
}

uint32_t MapCacheController::clearPolicyType(int32_t mainType, bool apply, int32_t flag) {
  orvo_app::HostCachePolicyService* policy = orvo_app::GetHostCachePolicyService();
  if (policy == nullptr) return kNoCacheService;
  // Just the low byte goes through, so 268 would clear type 12.
  if (apply) policy->clearType(static_cast<uint8_t>(mainType & 0xFF), kPolicyClearReason, flag);
  return 0;
}

uint32_t MapCacheController::clearAll(int32_t mainType, bool apply, int32_t flag) {
  // The answer is dropped here; flag reaches only clearType, as its variant.
  clearPolicyType(mainType, apply, 0);
  return clearType(mainType, apply, flag != 0);
}

bool MapCacheController::ClearHostCacheByType(int32_t mainType, int32_t subType) {
  return veld::ClearHostCacheByType(mainType, subType);
}

bool MapCacheController::isNavigationState(int32_t state) {
  for (int32_t navigation : kNavigationStates) {
    if (state == navigation) return true;
  }
  return false;
}

void MapCacheController::onMapStateChanged(int32_t from, int32_t to) {
  // The target is tested first, so 4 to 12 counts as entering.
  if (isNavigationState(to)) {
    clearAll(kMapMainType, false, 0);
  } else if (isNavigationState(from)) {
    clearAll(kMapMainType, true, 0);
  }
}
