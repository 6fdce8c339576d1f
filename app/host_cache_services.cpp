/*
 * Keeps the two injected service pointers and hands them out. Release stores pair with acquire
 * loads, so a thread that gets a pointer also sees what the injecting thread wrote to the service
 * beforehand.
 */
#include "app/host_cache_services.h"

#include <atomic>

namespace orvo_app {

namespace {

std::atomic<HostCacheService*> g_cacheService{nullptr};
std::atomic<HostCachePolicyService*> g_policyService{nullptr};

}  // namespace

void SetHostCacheService(HostCacheService* service) { g_cacheService.store(service, std::memory_order_release); }

void SetHostCachePolicyService(HostCachePolicyService* service) {
  g_policyService.store(service, std::memory_order_release);
}

HostCacheService* GetHostCacheService() { return g_cacheService.load(std::memory_order_acquire); }

HostCachePolicyService* GetHostCachePolicyService() { return g_policyService.load(std::memory_order_acquire); }

}  // namespace orvo_app
