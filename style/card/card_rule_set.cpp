#include "style/card/card_rule_set.h"

#include <sstream>

namespace veld {

std::shared_ptr<CardRuleSet> CardRuleSet::Compile(const std::string& text) {
  auto set = std::make_shared<CardRuleSet>();
  bool any = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line)) {
    std::istringstream words(line);
    std::string verb;
    if (!(words >> verb)) continue;
    if (verb == "when") {
      std::string key;
      std::string name;
      if (words >> key >> name) {
        set->key_rules_.emplace_back(key, name);
        any = true;
      }
    } else if (verb == "default") {
      if (words >> set->default_template_) any = true;
    } else if (verb == "subcard") {
      SubCardRule rule;
      if (words >> rule.parameter >> rule.name >> rule.templateName) {
        set->sub_card_rules_.push_back(rule);
        any = true;
      }
    } else if (verb == "group") {
      int32_t count = 0;
      if (words >> count) {
        std::set<std::string>& names = set->key_groups_[count];
        std::string key;
        while (words >> key) names.insert(key);
        any = true;
      }
    } else if (verb == "flag") {
      int flag = 0;
      if (words >> flag) {
        set->setFlag(static_cast<uint8_t>(flag));
        any = true;
      }
    }
  }
  return any ? set : nullptr;
}

void CardRuleSet::Evaluate(CardRuleContext& context) const {
  switch (context.mode) {
    case CardRuleMode::kKeySelection:
      context.resultText.clear();
      for (const std::string& key : context.keys) {
        for (const auto& rule : key_rules_) {
          if (rule.first == key) {
            context.resultText = rule.second;
            return;
          }
        }
      }
      return;
    case CardRuleMode::kResultSelection:
      context.resultText = default_template_;
      return;
    case CardRuleMode::kParameterMapping:
      context.resultMap.clear();
      if (context.parameters.empty()) return;
      for (const SubCardRule& rule : sub_card_rules_) {
        if (context.parameters.count(rule.parameter) != 0) context.resultMap[rule.name] = rule.templateName;
      }
      return;
  }
}

RuleSetCache& RuleSetCache::Instance() {
  static RuleSetCache cache;
  return cache;
}

uint64_t RuleSetCache::CompileOrFind(const std::string& text) {
  std::lock_guard<std::mutex> lock(lock_);
  auto known = keys_by_text_.find(text);
  if (known != keys_by_text_.end() && sets_.count(known->second) != 0) return known->second;
  std::shared_ptr<CardRuleSet> set = CardRuleSet::Compile(text);
  if (!set) return 0;
  const uint64_t key = next_key_++;
  keys_by_text_[text] = key;
  sets_.emplace(key, std::move(set));
  return key;
}

std::shared_ptr<CardRuleSet> RuleSetCache::Find(uint64_t key) const {
  std::lock_guard<std::mutex> lock(lock_);
  auto it = sets_.find(key);
  return it != sets_.end() ? it->second : nullptr;
}

void RuleSetCache::Drop(uint64_t key) {
  std::lock_guard<std::mutex> lock(lock_);
  sets_.erase(key);
}

}  // namespace veld
