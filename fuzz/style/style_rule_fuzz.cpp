// Style rule files: the rules parsed on the first query, then the level map
// of a mode state on its first use; and the SDK's own reader of the file's
// card rules, with a look-up of every tag it read.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include "OrvoCommon/style/style_rule_cards.h"
#include "map_base/core/style/style_rule_manager.h"
#include "render/base/ref_counted.h"
#include "style/framework/style_rule_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vitrel::SmartPtr<maco::StyleRuleManager> manager = vitrel::MakeSmart<maco::StyleRuleManager>();
  SetStyleRuleData(manager.Get(), data, size);
  int32_t high = 0;
  uint32_t low = 0;
  bool exact = false;
  manager->GetRule(0, 1, &high, &low, &exact, 0);
  float level = 0.0f;
  for (int32_t mode = 0; mode < 3; ++mode) {
    for (int32_t time = 0; time < 2; ++time) {
      manager->GetMinZoom(static_cast<int32_t>(MakeLevelMapKey(mode, 0, time)), 1, &level);
    }
  }
  orvo_common::StyleRuleFile cards;
  if (orvo_common::parseStyleRuleFile(data, size, &cards)) {
    for (const orvo_common::StyleCardRule& rule : cards.cardRules) {
      int32_t mainKey = 0;
      int32_t subKey = 0;
      if (!orvo_common::findCardRule(cards, orvo_common::kStyleRuleKindCard, rule.ttag, &mainKey, &subKey)) abort();
    }
  } else if (!cards.cardRules.empty()) {
    abort();  // a file that does not parse leaves no rules
  }
  return 0;
}
