// Card rule sets: the compiled rules of a card style record that choose a
// card template from a label's keys and map its parameters to sub-cards,
// and the process-wide cache that compiles each rule text once.
//
// Format of a rule text (one rule a line, words separated by blanks or
// tabs; a line of blanks only is skipped; lines end at "\n", a "\r" before
// it is dropped):
//
//   when <key> <template>                 key selection (mode 0): the template
//                                         of the first key of the label's key
//                                         list that has a "when" line (lines
//                                         of one key: the first counts)
//   default <template>                    result selection (mode 1): the
//                                         template (the last line counts)
//   subcard <parameter> <name> <template> parameter mapping (mode 2): for
//                                         every parameter present in the
//                                         parameter map, sub-card <name>
//                                         shows <template>
//   group <count> <key>...                a key group: a count from 0 to
//                                         kCardRuleMaxGroupCount and its key
//                                         names (lines of one count add to
//                                         one group)
//   flag <n>                              the rule set's flag byte, 0 to 255
//
// Keys, parameters, names and templates are texts compared as they are
// written ("${cardKey}" included: a label whose data binds nothing
// evaluates with that key); there is no expression beyond the presence of
// a key or a parameter. Counts and flags are decimal numbers. A line that
// fits none of these forms (an unknown word, a missing or extra word, a
// number out of its range or not a number, a line longer than
// kCardRuleMaxLineBytes) refuses the whole text with the line's number; a
// text longer than kCardRuleMaxTextBytes is refused as a whole (number 0).
// A text of blank lines only is no rule set.
//
// Threads: a compiled rule set is immutable but for its flag (atomic); the
// cache locks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace veld {

// The key a key group of count 0 evaluates with.
inline constexpr char kCardKeyPlaceholder[] = "${cardKey}";
// Limits of a rule text.
inline constexpr size_t kCardRuleMaxLineBytes = 1024;
inline constexpr size_t kCardRuleMaxTextBytes = 64 * 1024;
inline constexpr int32_t kCardRuleMaxGroupCount = 64;
inline constexpr int32_t kCardRuleMaxFlag = 255;

enum class CardRuleMode : int32_t {
  kKeySelection = 0,
  kResultSelection = 1,
  kParameterMapping = 2,
};

struct CardRuleContext {
  CardRuleMode mode = CardRuleMode::kKeySelection;
  std::vector<std::string> keys;
  std::map<std::string, std::string> parameters;
  std::string resultText;
  // Sub-card name to template name.
  std::map<std::string, std::string> resultMap;
};

// Why a rule text was refused: the number of the line (from 1; 0 for the
// text as a whole) and what is wrong with it.
struct CardRuleError {
  size_t line = 0;
  std::string reason;
};

class CardRuleSet {
 public:
  // Key groups by count, each an ordered set of key names.
  using KeyGroups = std::map<int32_t, std::set<std::string>>;

  const KeyGroups& keyGroups() const { return key_groups_; }
  uint8_t flag() const { return flag_.load(std::memory_order_acquire); }
  void setFlag(uint8_t flag) { flag_.store(flag, std::memory_order_release); }

  // The rule set of a text in the format above; null for a text of blank
  // lines only and for a refused one (`error`, when given, then says
  // where; it stays empty for a blank text).
  static std::shared_ptr<CardRuleSet> Parse(const std::string& text, CardRuleError* error);
  // Parse, with a log line for a refused text.
  static std::shared_ptr<CardRuleSet> Compile(const std::string& text);

  // Evaluates the rules in the context's mode. Mode 2 first empties the
  // result map and does nothing more for an empty parameter map.
  void Evaluate(CardRuleContext& context) const;

 private:
  struct SubCardRule {
    std::string parameter;
    std::string name;
    std::string templateName;
  };

  KeyGroups key_groups_;
  // Key to template, the first line of a key kept.
  std::map<std::string, std::string> key_rules_;
  std::string default_template_;
  std::vector<SubCardRule> sub_card_rules_;
  std::atomic<uint8_t> flag_{0};
};

// Process-wide cache of compiled rule sets by rule text.
class RuleSetCache {
 public:
  static RuleSetCache& Instance();

  // The key of the rule set of `text` with the rules record's flag byte
  // `flag` (not 0: the set's flag, over the text's own "flag" line),
  // compiled when new; 0 when the text yields no rule set (a refused text is
  // remembered as such and not compiled again, nor logged again). Records
  // of one text and different flags get sets of their own.
  uint64_t CompileOrFind(const std::string& text, uint8_t flag = 0);
  // Null when the key is unknown or was dropped.
  std::shared_ptr<CardRuleSet> Find(uint64_t key) const;
  // Drops a rule set; its key stays unknown from then on.
  void Drop(uint64_t key);

 private:
  mutable std::mutex lock_;
  uint64_t next_key_ = 1;
  // By text and record flag; 0: the text yields no rule set.
  std::map<std::pair<std::string, uint8_t>, uint64_t> keys_by_text_;
  std::unordered_map<uint64_t, std::shared_ptr<CardRuleSet>> sets_;
};

}  // namespace veld
