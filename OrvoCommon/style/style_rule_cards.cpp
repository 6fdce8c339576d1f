/*
 * Turns protobuf wire bytes into a list of card rules and finds a category in it by tag. The first
 * call of styleRuleFile fetches the bytes from the host and passes them to parseStyleRuleFile,
 * which hands each rule's body to parseCardRule. Later calls return the same stored list, which
 * findCardRule scans in order.
 */
#include "OrvoCommon/style/style_rule_cards.h"

#include <memory>
#include <mutex>

#include "OrvoCommon/core/gl_wire_reader.h"
#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/style/sdk_style_data.h"
#include "platform/log.h"

namespace orvo_common {
namespace {

constexpr uint32_t kFileCardRules = 1;
constexpr uint32_t kRuleMainKey = 1;
constexpr uint32_t kRuleSubKey = 2;
constexpr uint32_t kRuleTtag = 3;
// One bit per field number: bits 1, 2 and 3 give 14, which `seen` must cover by the end of a rule.
constexpr uint32_t kRuleRequired = (1u << kRuleMainKey) | (1u << kRuleSubKey) | (1u << kRuleTtag);

// Unknown fields are skipped by wire type, and a repeated key overwrites the earlier value.
bool parseCardRule(WireReader cursor, StyleCardRule* rule) {
  uint32_t seen = 0;
  while (!cursor.done()) {
    uint32_t field = 0;
    uint32_t wire = 0;
    if (!cursor.Key(&field, &wire)) return false;
    if (field != kRuleMainKey && field != kRuleSubKey && field != kRuleTtag) {
      if (!cursor.Skip(wire)) return false;
      continue;
    }
    uint64_t value = 0;
    if (wire != kWireVarint || !cursor.Varint(&value)) return false;
    // Protobuf writes a negative int32 as a sign-extended 64-bit varint, so the low 32 bits
    // restore it: all ones becomes -1.
    const uint32_t low = static_cast<uint32_t>(value);
    if (field == kRuleMainKey) rule->mainKey = static_cast<int32_t>(low);
    if (field == kRuleSubKey) rule->subKey = static_cast<int32_t>(low);
    if (field == kRuleTtag) rule->ttag = low;
    seen |= 1u << field;
  }
  return (seen & kRuleRequired) == kRuleRequired;
}

}  // namespace

bool parseStyleRuleFile(const uint8_t* data, size_t size, StyleRuleFile* rules) {
  rules->cardRules.clear();
  if (data == nullptr) return size == 0;
  WireReader cursor(data, size);
  // Rules collect here first, so a broken rule late in the file cannot leave the earlier ones in
  // `rules`.
  std::vector<StyleCardRule> parsed;
  while (!cursor.done()) {
    uint32_t field = 0;
    uint32_t wire = 0;
    if (!cursor.Key(&field, &wire)) return false;
    if (field != kFileCardRules) {
      if (!cursor.Skip(wire)) return false;
      continue;
    }
    WireReader body(nullptr, 0);
    StyleCardRule rule;
    if (wire != kWireBytes || !cursor.Bytes(&body) || !parseCardRule(body, &rule)) return false;
    parsed.push_back(rule);
  }
  rules->cardRules = std::move(parsed);
  return true;
}

void loadStyleRuleFile(StyleRuleFile* rules) {
  rules->cardRules.clear();
  std::shared_ptr<GLHostIconSource> host = GetGLHostIconSource();
  if (host == nullptr) return;
  std::vector<uint8_t> bytes;
  if (!host->GetStyleFileData(kStyleRuleFileName, &bytes) || bytes.empty()) return;
  if (!parseStyleRuleFile(bytes.data(), bytes.size(), rules)) {
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "%s", kStyleRuleParseFailed);
    platform::LogPrint(platform::kLogError, platform::kMapcoreLogTag, "%s", kStyleRuleLoadFailed);
  }
}

const StyleRuleFile& styleRuleFile() {
  static std::once_flag once;
  static StyleRuleFile* rules = nullptr;
  // The load is not retried: if there is no host yet at the first call, the rules stay empty for
  // the rest of the process.
  std::call_once(once, [] {
    static StyleRuleFile storage;
    loadStyleRuleFile(&storage);
    rules = &storage;
  });
  return *rules;
}

bool findCardRule(const StyleRuleFile& rules, int32_t kind, uint32_t tag, int32_t* mainKey, int32_t* subKey) {
  if (kind != kStyleRuleKindCard) return false;
  for (const StyleCardRule& rule : rules.cardRules) {
    if (rule.ttag != tag) continue;
    *mainKey = rule.mainKey;
    *subKey = rule.subKey;
    return true;
  }
  return false;
}

}  // namespace orvo_common
