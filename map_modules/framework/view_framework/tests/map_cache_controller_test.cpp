// The map cache controller against recording host cache services: what it
// registers, how it clears, and its answers without the services.
#include "map_modules/framework/view_framework/controllers/map_cache_controller.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_modules/components/host_cache.h"
#include "map_modules/framework/view_framework/tests/recording_host_cache.h"

namespace {

using Lines = std::vector<std::string>;

// Needs a moment when no ScopedHostCaches is alive. init has to cope with the missing services,
// the clears then answer kNoCacheService, and both the member and the free ClearHostCacheByType
// answer false.
TEST(MapCacheControllerTest, WithoutServicesNothingIsRegisteredAndClearsAnswerNoService) {
  MapCacheController* caches = MapCacheController::getInstance();
  const int32_t size = 1000;
  caches->init(&size);
  EXPECT_EQ(caches->clearType(12, true, false), MapCacheController::kNoCacheService);
  EXPECT_EQ(caches->clearPolicyType(12, true, 0), MapCacheController::kNoCacheService);
  // A missing service is noticed even when apply is false; with a service installed such a call
  // answers 0.
  EXPECT_EQ(caches->clearPolicyType(12, false, 0), MapCacheController::kNoCacheService);
  EXPECT_EQ(caches->clearAll(12, true, 0), MapCacheController::kNoCacheService);
  EXPECT_FALSE(caches->ClearHostCacheByType(12, 13));
  EXPECT_FALSE(veld::ClearHostCacheByType(12, 13));
}

// init makes one registration with each service. The caller's size reaches only the policy rule:
// the rule carries 512000 while the configuration text keeps its own 204800.
TEST(MapCacheControllerTest, InitRegistersTheConfigurationTextAndThePolicyWithTheCallersFileSize) {
  view_test::ScopedHostCaches hosts;
  const int32_t size = 512000;
  MapCacheController::getInstance()->init(&size);
  EXPECT_EQ(hosts.cache.calls, Lines{"registerConfigCallback"});
  ASSERT_TRUE(hosts.cache.callback);
  // The callback hands out a pointer, so the text has to stay alive after the callback has
  // returned.
  const char* text = nullptr;
  EXPECT_TRUE(hosts.cache.callback(&text));
  EXPECT_STREQ(text,
               "[{\"begin_main_type\":12,\"end_main_type\":12,\"file_max_size\":204800, \"cache_path\":\"mapsOpt\"}]");

  EXPECT_EQ(hosts.policy.calls, Lines{"registerPolicy"});
  ASSERT_EQ(hosts.policy.policies.size(), 1u);
  const orvo_app::HostCachePolicy& policy = hosts.policy.policies.at(12);
  EXPECT_EQ(policy.mainType, 12);
  EXPECT_EQ(policy.name, "maps");
  EXPECT_EQ(policy.lowLimit, 0xF00000);
  EXPECT_EQ(policy.highLimit, 0x19000000);
  ASSERT_EQ(policy.rules.size(), 1u);
  const orvo_app::HostCacheRule& rule = policy.rules[0];
  EXPECT_EQ(rule.flag, 1);
  // The kept and the dropped sub types do not overlap; 1, 3, 7, 8 and 9 are in neither set.
  EXPECT_EQ(rule.keptSubTypes, (std::set<uint16_t>{0, 2, 4, 5, 6}));
  EXPECT_EQ(rule.value, 10080);
  EXPECT_EQ(rule.maxFileSize, 512000);
  EXPECT_EQ(rule.sizeLimit, 0x3400000);
  EXPECT_EQ(rule.dropSubTypes, (std::set<uint16_t>{10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
}

TEST(MapCacheControllerTest, ClearsReachTheServicesInOrder) {
  view_test::ScopedHostCaches hosts;
  MapCacheController* caches = MapCacheController::getInstance();

  // The mask is one bit at the main type: 12 gives 1 << 12 = 0x1000, and 3 below gives 1 << 3 =
  // 0x8. With both flags true, removeMainType comes first and the handle uses removeByMaskDirect;
  // with both false that first step is absent and removeByMask is used.
  EXPECT_EQ(caches->clearType(12, true, true), 0u);
  EXPECT_EQ(hosts.cache.calls, (Lines{"removeMainType 12 0 1", "openHandle",
                                      "removeByMaskDirect 0x1000 0 0x8000000000000000 1", "closeHandle"}));
  // The recorder appends and the whole list is compared, so it is emptied between cases.
  hosts.cache.calls.clear();
  EXPECT_EQ(caches->clearType(3, false, false), 0u);
  EXPECT_EQ(hosts.cache.calls, (Lines{"openHandle", "removeByMask 0x8 0 0x8000000000000000 1", "closeHandle"}));

  // Without apply the policy service is asked nothing, yet answers 0.
  EXPECT_EQ(caches->clearPolicyType(12, false, 5), 0u);
  EXPECT_TRUE(hosts.policy.calls.empty());
  // Only the low byte selects the main type: 0x10C is 268, and 268 - 256 = 12 is what the service
  // receives.
  EXPECT_EQ(caches->clearPolicyType(0x10C, true, 5), 0u);
  EXPECT_EQ(hosts.policy.calls, Lines{"clearType 12 10 5"});

  hosts.cache.calls.clear();
  hosts.policy.calls.clear();
  // Each service records into its own list, so the order within a service is checked here, but not
  // which of the two is called first.
  EXPECT_EQ(caches->clearAll(12, true, 0), 0u);
  EXPECT_EQ(hosts.policy.calls, Lines{"clearType 12 10 0"});
  EXPECT_EQ(hosts.cache.calls, (Lines{"removeMainType 12 0 0", "openHandle",
                                      "removeByMask 0x1000 0 0x8000000000000000 1", "closeHandle"}));

  hosts.cache.calls.clear();
  EXPECT_TRUE(veld::ClearHostCacheByType(12, 13));
  EXPECT_EQ(hosts.cache.calls, Lines{"clearType 12 13"});
}

TEST(MapCacheControllerTest, EnteringANavigationStateKeepsThePolicyAndLeavingOneClearsBoth) {
  view_test::ScopedHostCaches hosts;
  MapCacheController* caches = MapCacheController::getInstance();
  const struct {
    int32_t from, to;
    // policyCleared means the policy service got a call, removed that the first cache call is
    // removeMainType, and cleared that the cache service got a call at all. So 0 to 4 clears the
    // cache without removeMainType, 22 to 0 does everything, and 3 to 5 does nothing.
    bool policyCleared, removed, cleared;
  } kCases[] = {
      {0, 4, false, false, true}, {0, 24, false, false, true}, {12, 15, false, false, true},
      {22, 0, true, true, true},  {0, 1, false, false, false}, {3, 5, false, false, false},
  };
  for (const auto& c : kCases) {
    hosts.cache.calls.clear();
    hosts.policy.calls.clear();
    caches->onMapStateChanged(c.from, c.to);
    EXPECT_EQ(!hosts.policy.calls.empty(), c.policyCleared) << c.from << "->" << c.to;
    // The empty check has to come first because calls[0] needs an element; rfind at position 0 is
    // a prefix test.
    const bool removed = !hosts.cache.calls.empty() && hosts.cache.calls[0].rfind("removeMainType", 0) == 0;
    EXPECT_EQ(removed, c.removed) << c.from << "->" << c.to;
    EXPECT_EQ(!hosts.cache.calls.empty(), c.cleared) << c.from << "->" << c.to;
  }
}

}  // namespace
