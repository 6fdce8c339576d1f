// The map messages that reach the style framework on the view's logic
// thread: the set-style-data message (its result goes back to the host when
// it is an error) and the rule-group business message.
#pragma once

#include <stdint.h>

class CZvStyleFramework;
class IStyleFrameworkHost;

namespace style_framework {

// The code the host is told for a non-zero result: results outside 1..10
// become 0.
int32_t HostStyleErrorCode(int32_t result);

// Applies one set-style-data message: from the parse cache when `fromCache`
// is set, else from `data`. A non-zero result is reported to the host with
// an empty name. Returns the result.
int32_t ApplySetStyleDataMessage(CZvStyleFramework* framework, IStyleFrameworkHost* host, int32_t sceneId, int32_t type,
                                 uint32_t nameHash, uint64_t version, const uint8_t* data, int32_t length,
                                 uint8_t fromCache, uint64_t cacheKey);

// The rule-group business message: a first field of 1 applies rule group 1
// with `enable`; other values do nothing.
void ApplyRuleGroupMessage(CZvStyleFramework* framework, int32_t first, bool enable);

}  // namespace style_framework
