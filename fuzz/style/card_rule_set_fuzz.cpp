// Card rule texts as a style file's card records carry them. Whatever the
// text, a rule set comes whole or not at all: a refused text names the line
// that refused it (within the text) and why, a blank text names nothing, a
// read text evaluates in every mode with its own words as keys and
// parameters, and reading is the same the second time.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "style/card/card_rule_set.h"

namespace {

void CheckCardRules(bool ok) {
  if (!ok) abort();
}

// The words of the text (at most 64), as keys and parameters.
std::vector<std::string> CardRuleWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      if (!word.empty() && words.size() < 64) words.push_back(word);
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty() && words.size() < 64) words.push_back(word);
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2 * veld::kCardRuleMaxTextBytes) return 0;
  const std::string text = fuzz::AsText(data, size);
  veld::CardRuleError error;
  std::shared_ptr<veld::CardRuleSet> set = veld::CardRuleSet::Parse(text, &error);
  veld::CardRuleError again;
  CheckCardRules(static_cast<bool>(veld::CardRuleSet::Parse(text, &again)) == static_cast<bool>(set));
  CheckCardRules(again.line == error.line && again.reason == error.reason);
  if (!set) {
    // A line number within the text (0: the text as a whole).
    size_t lines = 1;
    for (char c : text) lines += c == '\n' ? 1 : 0;
    CheckCardRules(error.line <= lines);
    CheckCardRules(error.reason.empty() == (error.line == 0 && text.size() <= veld::kCardRuleMaxTextBytes));
    return 0;
  }
  CheckCardRules(error.line == 0 && error.reason.empty());
  CheckCardRules(size <= veld::kCardRuleMaxTextBytes);
  for (const auto& group : set->keyGroups()) {
    CheckCardRules(group.first >= 0 && group.first <= veld::kCardRuleMaxGroupCount);
  }
  const std::vector<std::string> words = CardRuleWords(text);
  veld::CardRuleContext keys;
  keys.mode = veld::CardRuleMode::kKeySelection;
  keys.keys = words;
  set->Evaluate(keys);
  veld::CardRuleContext result;
  result.mode = veld::CardRuleMode::kResultSelection;
  set->Evaluate(result);
  veld::CardRuleContext mapping;
  mapping.mode = veld::CardRuleMode::kParameterMapping;
  for (const std::string& word : words) mapping.parameters[word] = word;
  set->Evaluate(mapping);
  // Every sub-card the mapping names comes from a word of the text.
  for (const auto& sub : mapping.resultMap) CheckCardRules(text.find(sub.first) != std::string::npos);
  return 0;
}
