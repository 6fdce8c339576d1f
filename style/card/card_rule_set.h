// Card rule sets: the compiled rules of a card style record that choose a
// card template from a label's keys and map its parameters to sub-cards,
// and the process-wide cache that compiles each rule text once.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace veld {

// The key a key group of count 0 evaluates with.
inline constexpr char kCardKeyPlaceholder[] = "${cardKey}";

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

class CardRuleSet {
 public:
  // Key groups by count, each an ordered set of key names.
  using KeyGroups = std::map<int32_t, std::set<std::string>>;

  const KeyGroups& keyGroups() const { return key_groups_; }
  uint8_t flag() const { return flag_.load(std::memory_order_acquire); }
  void setFlag(uint8_t flag) { flag_.store(flag, std::memory_order_release); }

  // Placeholder: a line-based stand-in for the card expression and action
  // language. Lines: "when <key> <template>" (key selection answers the
  // template of the first listed key that has a line), "default
  // <template>" (result selection), "subcard <parameter> <name>
  // <template>" (parameter mapping, for every parameter present), "group
  // <count> <key>..." (a key group) and "flag <n>". Null when the text
  // holds no such line.
  static std::shared_ptr<CardRuleSet> Compile(const std::string& text);

  // Placeholder: evaluates the stand-in rules above; placeholders in keys
  // are taken literally. Mode 2 first empties the result map and does
  // nothing more for an empty parameter map.
  void Evaluate(CardRuleContext& context) const;

 private:
  struct SubCardRule {
    std::string parameter;
    std::string name;
    std::string templateName;
  };

  KeyGroups key_groups_;
  std::vector<std::pair<std::string, std::string>> key_rules_;
  std::string default_template_;
  std::vector<SubCardRule> sub_card_rules_;
  std::atomic<uint8_t> flag_{0};
};

// Process-wide cache of compiled rule sets by rule text.
class RuleSetCache {
 public:
  static RuleSetCache& Instance();

  // The key of the rule set of `text`, compiled when new; 0 when the text
  // yields nothing.
  uint64_t CompileOrFind(const std::string& text);
  // Null when the key is unknown or was dropped.
  std::shared_ptr<CardRuleSet> Find(uint64_t key) const;
  // Drops a rule set; its key stays unknown from then on.
  void Drop(uint64_t key);

 private:
  mutable std::mutex lock_;
  uint64_t next_key_ = 1;
  std::unordered_map<std::string, uint64_t> keys_by_text_;
  std::unordered_map<uint64_t, std::shared_ptr<CardRuleSet>> sets_;
};

}  // namespace veld
