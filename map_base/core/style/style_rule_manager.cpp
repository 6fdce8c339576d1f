/*
 * Answers rule and minimum-zoom queries from tables that are filled lazily from a raw byte buffer.
 * SetRulesData stores the bytes and clears the parsed flag; the next query runs the installed
 * parser, which can hand its results back through AddRules and AddZoomRule. Zoom maps have a
 * second lazy step, taken per item when GetMinZoom first needs it. One read-write lock guards the
 * buffer, the parsers and the items' parsed state, while the tables use locks of their own. Two
 * free functions at the end hash names and build typed 64-bit keys.
 */
#include "map_base/core/style/style_rule_manager.h"

#include <string.h>

#include "render/base/log.h"

namespace maco {

namespace {

constexpr char kLogTagStyle[] = "style";

}  // namespace

StyleRuleManager::StyleRuleManager() {
  qtk::RWLockInit(&lock_);
  // The rules parser fills the tables on the querying thread while other
  // threads read them.
  keyed_rules_.InstallLock();
  id_rules_.InstallLock();
  zoom_rules_.InstallLock();
}

StyleRuleManager::~StyleRuleManager() { qtk::RWLockDestroy(&lock_); }

void StyleRuleManager::SetRulesParser(RulesParser parser) {
  qtk::RWLockWriteGuard guard(&lock_);
  rules_parser_ = std::move(parser);
}

void StyleRuleManager::SetZoomMapParser(ZoomMapParser parser) {
  qtk::RWLockWriteGuard guard(&lock_);
  zoom_map_parser_ = std::move(parser);
}

void StyleRuleManager::SetRulesData(const qtk::Buffer& buffer) { SetRulesData(buffer.Data(), buffer.Size()); }

void StyleRuleManager::SetRulesData(const void* data, size_t size) {
  qtk::RWLockWriteGuard guard(&lock_);
  if (data == nullptr || size == 0) {
    rules_data_.Clear();
  } else if (!rules_data_.Assign(data, size)) {
    // A failed copy is treated like empty data, so no partial buffer reaches the parser.
    rules_data_.Clear();
  }
  parsed_.store(0, std::memory_order_release);
}

// Takes no lock of its own class, because the parser calls it while EnsureParsed holds the write
// lock; the tables' own locks cover the inserts.
void StyleRuleManager::AddRules(int32_t kind, const StyleRuleItem* items, int32_t count) {
  if (items == nullptr || count <= 0) return;
  switch (kind) {
    case kStyleRuleKindId1:
    case kStyleRuleKindId2:
    case kStyleRuleKindId7:
      for (int32_t i = 0; i < count; ++i) id_rules_.Insert(items[i].ruleId, items[i].value, true);
      break;
    case kStyleRuleKindKeyed:
      for (int32_t i = 0; i < count; ++i) {
        keyed_rules_.Insert(KeyedRule{items[i].ruleId, items[i].key}, items[i].value, true);
      }
      break;
    default:
      break;
  }
}

void StyleRuleManager::AddZoomRule(int32_t ruleId, const void* data, int32_t length) {
  if (data == nullptr || length < 1) return;
  auto item = std::make_shared<StyleMinZoomRuleItem>();
  item->data = std::make_unique<uint8_t[]>(static_cast<size_t>(length));
  memcpy(item->data.get(), data, static_cast<size_t>(length));
  item->length = length;
  item->ruleId = ruleId;
  // Called by the rules parser under the write lock: the table's own lock
  // guards the rows, shared ownership keeps a replaced item alive for its
  // readers.
  zoom_rules_.Insert(ruleId, std::move(item), true);
}

void StyleRuleManager::EnsureParsed() {
  if (parsed_.load(std::memory_order_acquire) != 0) return;
  qtk::RWLockWriteGuard guard(&lock_);
  // Checked again under the write lock: another thread may have parsed while this one waited, and
  // the buffer would then be empty.
  if (parsed_.load(std::memory_order_acquire) != 0) return;
  if (rules_data_.Size() != 0 && rules_parser_) {
    rules_parser_(rules_data_.Data(), static_cast<size_t>(rules_data_.Size()), this);
  }
  // The bytes are dropped even when no parser is installed, and the flag is set all the same, so a
  // parser installed later has nothing to parse until new data arrives.
  rules_data_.Clear();
  parsed_.store(1, std::memory_order_release);
}

uint64_t StyleRuleManager::GetRule(int32_t kind, int32_t ruleId, int32_t* high, uint32_t* low, bool* exact,
                                   uint64_t key) {
  EnsureParsed();
  uint64_t value = 0;
  bool found = false;
  switch (kind) {
    case kStyleRuleKindId1:
    case kStyleRuleKindId2:
    case kStyleRuleKindId7:
      found = id_rules_.Lookup(ruleId, &value);
      break;
    case kStyleRuleKindKeyed:
      if (key != 0) {
        found = keyed_rules_.Lookup(KeyedRule{ruleId, key}, &value);
        if (found && exact != nullptr) *exact = true;
      }
      if (!found) {
        // Key 0 holds the rule for the whole id. A query for (12, 5) with only (12, 0) stored
        // returns that value and sets exact to false.
        found = keyed_rules_.Lookup(KeyedRule{ruleId, 0}, &value);
        if (exact != nullptr) *exact = false;
      }
      break;
    default:
      return 0;
  }
  // The outputs high and low stay untouched here, so callers must preset them. A stored value of 0
  // returns the same 0 as a missing rule.
  if (!found) return 0;
  // For the value 0x0000000300000005 high becomes 3 and low becomes 5.
  if (high != nullptr) *high = static_cast<int32_t>(value >> 32);
  if (low != nullptr) *low = static_cast<uint32_t>(value & 0xFFFFFFFFu);
  return value;
}

// The read lock serves the common case of a parsed item; the second check under the write lock
// keeps two waiting threads from parsing the same item twice.
void StyleRuleManager::ParseZoomLevelMap(StyleMinZoomRuleItem* item) {
  {
    qtk::RWLockReadGuard read(&lock_);
    if (item->parsed) return;
  }
  qtk::RWLockWriteGuard write(&lock_);
  if (item->parsed) return;
  if (item->data != nullptr && item->length >= 1) {
    if (zoom_map_parser_) {
      zoom_map_parser_(item);
    } else {
      VITREL_LOGE(kLogTagStyle, "[this=%p]zoomLevelMapParser functor is invalid.", static_cast<void*>(this));
    }
  }
  item->parsed = 1;
}

bool StyleRuleManager::GetMinZoom(int32_t ruleId, int32_t key, float* out) {
  EnsureParsed();
  // The shared pointer keeps the item alive if its rule id is replaced in the table during the
  // steps below.
  std::shared_ptr<StyleMinZoomRuleItem> item;
  if (!zoom_rules_.Lookup(ruleId, &item) || item == nullptr) return false;
  ParseZoomLevelMap(item.get());
  qtk::RWLockReadGuard read(&lock_);
  float zoom = 0.0f;
  if (!item->zoomMap.Lookup(key, &zoom)) return false;
  if (out != nullptr) *out = zoom;
  return true;
}

void StyleRuleManager::GetRuleIfUnset(int32_t kind, int32_t ruleId, uint64_t key, int32_t* value, uint32_t* mask) {
  // One zero output is enough to run the query, and a rule that is found then overwrites both.
  if (value != nullptr && mask != nullptr && *value != 0 && *mask != 0) return;
  bool scratch = false;
  GetRule(kind, ruleId, value, mask, &scratch, key);
}

uint32_t StyleNameHash(const char* text) {
  if (text == nullptr) return 0;
  uint32_t h = kStyleNameHashSeed;
  // Bytes are read as unsigned, so those above 127 do not spread sign bits into the hash. With the
  // seed 5381, "a" gives 172192 ^ 5381 ^ 97 = 177604; an empty string gives the seed itself,
  // unlike null.
  for (const unsigned char* c = reinterpret_cast<const unsigned char*>(text); *c != 0; ++c) {
    h = (h << 5) ^ h ^ static_cast<uint32_t>(*c);
  }
  return h;
}

uint64_t MakeStyleKey(int32_t type, uint32_t value) {
  // Both prefixes lie above bit 31, so the value survives unchanged in the low half: type 1 with
  // value 5 gives 0x100000005.
  if (type == kStyleKeyTypeLow) return kStyleKeyPrefixLow | value;
  if (type == kStyleKeyTypeHigh) return kStyleKeyPrefixHigh | value;
  return 0;
}

}  // namespace maco
