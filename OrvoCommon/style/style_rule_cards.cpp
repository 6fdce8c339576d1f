#include "OrvoCommon/style/style_rule_cards.h"

#include <memory>
#include <mutex>

#include "OrvoCommon/style/gl_overlay_image_cache.h"
#include "OrvoCommon/style/sdk_style_data.h"
#include "platform/log.h"

namespace orvo_common {
namespace {

// Protobuf wire types.
constexpr uint32_t kWireVarint = 0;
constexpr uint32_t kWireFixed64 = 1;
constexpr uint32_t kWireBytes = 2;
constexpr uint32_t kWireFixed32 = 5;
constexpr int kMaxVarintBytes = 10;

constexpr uint32_t kFileCardRules = 1;
constexpr uint32_t kRuleMainKey = 1;
constexpr uint32_t kRuleSubKey = 2;
constexpr uint32_t kRuleTtag = 3;
constexpr uint32_t kRuleRequired = (1u << kRuleMainKey) | (1u << kRuleSubKey) | (1u << kRuleTtag);

// A bounded cursor over one message's bytes.
class WireCursor {
 public:
  WireCursor(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}

  bool AtEnd() const { return p_ == end_; }

  bool Varint(uint64_t* value) {
    uint64_t result = 0;
    for (int i = 0; i < kMaxVarintBytes; ++i) {
      if (p_ == end_) return false;
      const uint8_t byte = *p_++;
      result |= static_cast<uint64_t>(byte & 0x7F) << (7 * i);
      if ((byte & 0x80) == 0) {
        *value = result;
        return true;
      }
    }
    return false;
  }

  // Field tag and wire type; false at a broken key or field number 0.
  bool Key(uint32_t* field, uint32_t* wire) {
    uint64_t key = 0;
    if (!Varint(&key)) return false;
    *field = static_cast<uint32_t>(key >> 3);
    *wire = static_cast<uint32_t>(key & 7);
    return *field != 0 && (key >> 3) <= UINT32_MAX;
  }

  bool Bytes(const uint8_t** data, size_t* size) {
    uint64_t length = 0;
    if (!Varint(&length) || length > static_cast<uint64_t>(end_ - p_)) return false;
    *data = p_;
    *size = static_cast<size_t>(length);
    p_ += length;
    return true;
  }

  bool Skip(uint32_t wire) {
    uint64_t ignored = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    switch (wire) {
      case kWireVarint:
        return Varint(&ignored);
      case kWireFixed64:
        return Advance(8);
      case kWireBytes:
        return Bytes(&data, &size);
      case kWireFixed32:
        return Advance(4);
      default:
        return false;
    }
  }

 private:
  bool Advance(size_t n) {
    if (static_cast<size_t>(end_ - p_) < n) return false;
    p_ += n;
    return true;
  }

  const uint8_t* p_;
  const uint8_t* end_;
};

bool parseCardRule(const uint8_t* data, size_t size, StyleCardRule* rule) {
  WireCursor cursor(data, size);
  uint32_t seen = 0;
  while (!cursor.AtEnd()) {
    uint32_t field = 0;
    uint32_t wire = 0;
    if (!cursor.Key(&field, &wire)) return false;
    if (field != kRuleMainKey && field != kRuleSubKey && field != kRuleTtag) {
      if (!cursor.Skip(wire)) return false;
      continue;
    }
    uint64_t value = 0;
    if (wire != kWireVarint || !cursor.Varint(&value)) return false;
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
  WireCursor cursor(data, size);
  std::vector<StyleCardRule> parsed;
  while (!cursor.AtEnd()) {
    uint32_t field = 0;
    uint32_t wire = 0;
    if (!cursor.Key(&field, &wire)) return false;
    if (field != kFileCardRules) {
      if (!cursor.Skip(wire)) return false;
      continue;
    }
    const uint8_t* body = nullptr;
    size_t length = 0;
    StyleCardRule rule;
    if (wire != kWireBytes || !cursor.Bytes(&body, &length) || !parseCardRule(body, length, &rule)) return false;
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
