#include "style/card/card_rule_set.h"

#include <errno.h>
#include <stdlib.h>

#include "render/base/log.h"
#include "style/card/card_style_constants.h"

namespace veld {

namespace {

constexpr char kWhen[] = "when";
constexpr char kDefault[] = "default";
constexpr char kSubCard[] = "subcard";
constexpr char kGroup[] = "group";
constexpr char kFlag[] = "flag";
// Words of a line after its first, by form.
constexpr size_t kWhenWords = 2;
constexpr size_t kDefaultWords = 1;
constexpr size_t kSubCardWords = 3;
constexpr size_t kFlagWords = 1;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string> SplitWords(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) words.emplace_back(line, start, i - start);
  }
  return words;
}

// A decimal number from `min` to `max`, written whole (an optional sign,
// digits and nothing else).
bool ReadNumber(const std::string& word, long min, long max, long* out) {
  if (word.empty()) return false;
  errno = 0;
  char* end = nullptr;
  const long value = strtol(word.c_str(), &end, 10);
  if (errno != 0 || end == word.c_str() || *end != '\0') return false;
  if (value < min || value > max) return false;
  *out = value;
  return true;
}

std::shared_ptr<CardRuleSet> Refuse(CardRuleError* error, size_t line, const char* reason) {
  if (error != nullptr) {
    error->line = line;
    error->reason = reason;
  }
  return nullptr;
}

}  // namespace

std::shared_ptr<CardRuleSet> CardRuleSet::Parse(const std::string& text, CardRuleError* error) {
  if (error != nullptr) *error = CardRuleError();
  auto set = std::make_shared<CardRuleSet>();
  bool any = false;
  size_t number = 0;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    ++number;
    std::string line(text, start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kCardRuleMaxLineBytes) return Refuse(error, number, "the line is too long");
    // A text of lines within their limit, but too many of them.
    if (end > kCardRuleMaxTextBytes) return Refuse(error, 0, "the text is too long");
    const std::vector<std::string> words = SplitWords(line);
    if (words.empty()) continue;
    const std::string& verb = words[0];
    const size_t args = words.size() - 1;
    if (verb == kWhen) {
      if (args != kWhenWords) return Refuse(error, number, "when takes a key and a template");
      set->key_rules_.emplace(words[1], words[2]);
    } else if (verb == kDefault) {
      if (args != kDefaultWords) return Refuse(error, number, "default takes a template");
      set->default_template_ = words[1];
    } else if (verb == kSubCard) {
      if (args != kSubCardWords) {
        return Refuse(error, number, "subcard takes a parameter, a name and a template");
      }
      set->sub_card_rules_.push_back(SubCardRule{words[1], words[2], words[3]});
    } else if (verb == kGroup) {
      long count = 0;
      if (args < 1 || !ReadNumber(words[1], 0, kCardRuleMaxGroupCount, &count)) {
        return Refuse(error, number, "group takes a count from 0 to 64 and key names");
      }
      std::set<std::string>& names = set->key_groups_[static_cast<int32_t>(count)];
      names.insert(words.begin() + 2, words.end());
    } else if (verb == kFlag) {
      long flag = 0;
      if (args != kFlagWords || !ReadNumber(words[1], 0, kCardRuleMaxFlag, &flag)) {
        return Refuse(error, number, "flag takes a number from 0 to 255");
      }
      set->setFlag(static_cast<uint8_t>(flag));
    } else {
      return Refuse(error, number, "unknown rule");
    }
    any = true;
  }
  return any ? set : nullptr;
}

std::shared_ptr<CardRuleSet> CardRuleSet::Compile(const std::string& text) {
  CardRuleError error;
  std::shared_ptr<CardRuleSet> set = Parse(text, &error);
  if (!set && !error.reason.empty()) {
    VITREL_LOGW(kCardStyleLogTag, "card rules refused at line %zu: %s", error.line, error.reason.c_str());
  }
  return set;
}

void CardRuleSet::Evaluate(CardRuleContext& context) const {
  switch (context.mode) {
    case CardRuleMode::kKeySelection:
      context.resultText.clear();
      for (const std::string& key : context.keys) {
        auto rule = key_rules_.find(key);
        if (rule != key_rules_.end()) {
          context.resultText = rule->second;
          return;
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

uint64_t RuleSetCache::CompileOrFind(const std::string& text, uint8_t flag) {
  std::lock_guard<std::mutex> lock(lock_);
  const std::pair<std::string, uint8_t> id(text, flag);
  auto known = keys_by_text_.find(id);
  if (known != keys_by_text_.end()) {
    if (known->second == 0 || sets_.count(known->second) != 0) return known->second;
  }
  std::shared_ptr<CardRuleSet> set = CardRuleSet::Compile(text);
  if (!set) {
    keys_by_text_[id] = 0;
    return 0;
  }
  if (flag != 0) set->setFlag(flag);
  const uint64_t key = next_key_++;
  keys_by_text_[id] = key;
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
