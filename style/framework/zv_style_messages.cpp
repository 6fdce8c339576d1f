/*
 * Translates two kinds of map messages into calls on the style framework and passes failed style
 * results on to the host. Both accept a null framework.
 */
#include "style/framework/zv_style_messages.h"

#include "style/framework/zv_style_framework.h"

namespace style_framework {

namespace {

constexpr int32_t kFirstHostErrorCode = 1;
constexpr int32_t kLastHostErrorCode = 10;
constexpr int32_t kRuleGroupMessageKey = 1;

}  // namespace

int32_t HostStyleErrorCode(int32_t result) {
  // For example 7 stays 7, while 12 or -1 becomes 0.
  return result >= kFirstHostErrorCode && result <= kLastHostErrorCode ? result : 0;
}

int32_t ApplySetStyleDataMessage(CZvStyleFramework* framework, IStyleFrameworkHost* host, int32_t sceneId, int32_t type,
                                 uint32_t nameHash, uint64_t version, const uint8_t* data, int32_t length,
                                 uint8_t fromCache, uint64_t cacheKey) {
  // This early return bypasses the host: a missing framework is seen only in the result.
  if (framework == nullptr) return veld::MapStyleParseNoData;
  const int32_t result = fromCache != 0
                             ? framework->SetStyleCacheData(sceneId, type, cacheKey)
                             : framework->SetStyleData(data, length, sceneId, type, version, nameHash, cacheKey);
  // The host gets the mapped code, the caller the raw one, so a result outside the range is
  // reported as 0 but returned unchanged.
  if (result != veld::MapStyleParseOk && host != nullptr) host->ReportStyleError(HostStyleErrorCode(result), "");
  return result;
}

void ApplyRuleGroupMessage(CZvStyleFramework* framework, int32_t first, bool enable) {
  if (framework != nullptr && first == kRuleGroupMessageKey)
    framework->ApplyStyleRuleGroup(kRuleGroupMessageKey, enable);
}

}  // namespace style_framework
