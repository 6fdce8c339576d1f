// The process-wide map cache controller: tells the host's cache services
// how to keep the map's cached files (main type 12, "maps") and asks them
// to clear those caches. A map framework registers the configuration when
// it is created (with its view's maximum cached file size), clears main
// type 12 when it is destroyed and when the map state enters or leaves a
// navigation state; other parts clear single sub-types through it. The two
// services are host objects injected through the application layer
// (app/host_cache_services.h); without them every clear answers
// kNoCacheService.
//
// Threads: any; the controller holds no state of its own.
#pragma once

#include <stdint.h>

#include "app/host_cache_services.h"

class MapCacheController {
 public:
  // The map's cache: its main type, name and the policy's figures.
  static constexpr int32_t kMapMainType = 12;
  static constexpr const char* kMapCacheName = "maps";
  static constexpr int32_t kDefaultMaxFileSize = 204800;
  static constexpr int64_t kPolicyLowLimit = 0xF00000;
  static constexpr int64_t kPolicyHighLimit = 0x19000000;
  static constexpr int32_t kRuleFlag = 1;
  static constexpr int32_t kRuleValue = 10080;
  static constexpr int64_t kRuleSizeLimit = 0x3400000;
  // The constant the policy service's clear takes.
  static constexpr int32_t kPolicyClearReason = 10;
  // The key range a clear of a whole main type covers.
  static constexpr uint64_t kClearKeyFirst = 0;
  static constexpr uint64_t kClearKeyLast = 0x8000000000000000ull;
  // The answer of a clear without the service it needs.
  static constexpr uint32_t kNoCacheService = 0xFFFFFFFFu;
  // The configuration text the cache service reads.
  static constexpr const char* kConfigText =
      "[{\"begin_main_type\":12,\"end_main_type\":12,\"file_max_size\":204800, \"cache_path\":\"mapsOpt\"}]";

  static MapCacheController* getInstance();

  // Registers the configuration text with the cache service and, with the
  // policy service, the policy of main type 12 with `maxFileSize` (null:
  // kDefaultMaxFileSize).
  void init(const int32_t* maxFileSize);
  // The configuration-text callback: hands out kConfigText.
  static bool configText(const char** text);
  // Removes main type `mainType` when `remove`, then clears its entries
  // through a handle (`variant` chooses the removal); 0, or kNoCacheService.
  uint32_t clearType(int32_t mainType, bool remove, bool variant);
  // With `apply`, the policy service clears the type; 0, or kNoCacheService
  // without the service.
  uint32_t clearPolicyType(int32_t mainType, bool apply, int32_t flag);
  // clearPolicyType(mainType, apply, 0) then clearType(mainType, apply,
  // flag); the latter's answer.
  uint32_t clearAll(int32_t mainType, bool apply, int32_t flag);
  // The cache service clears (mainType, subType); false without it.
  bool ClearHostCacheByType(int32_t mainType, int32_t subType);

  // What a map framework does when the map state changes from `from` to
  // `to`: entering a navigation state keeps the policy and clears the
  // files, leaving one clears both.
  void onMapStateChanged(int32_t from, int32_t to);
  static bool isNavigationState(int32_t state);

  // The policy init registers.
  static orvo_app::HostCachePolicyMap makePolicy(int32_t maxFileSize);
};
