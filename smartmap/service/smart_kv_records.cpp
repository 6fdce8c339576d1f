/*
 * Keeps small records as text in the map data store, under one store kind and a settable table. A
 * two-level save turns a section and type into the name of a record section, made from a counter
 * when there is none, and passes the item on to the one-level save, which writes it by mode. Both
 * saves first trigger the one-time purge, which reads the time stamps that two-level saves leave
 * behind. Restoring walks the same two levels and hands the items of one scene to a visitor.
 */
#include "smartmap/service/smart_kv_records.h"

#include <stdio.h>
#include <stdlib.h>

#include <vector>

#include "map_data/loader/map_data_loader.h"
#include "qtk/dyobj.h"
#include "render/base/current_time.h"
#include "render/base/value.h"
#include "smartmap/smart_log.h"

namespace smartmap {

namespace {

// A stored number: decimal text; anything else reads as 0.
int64_t ParseStoredNumber(const std::string& text) {
  if (text.empty()) return 0;
  char* end = nullptr;
  const long long value = strtoll(text.c_str(), &end, 10);
  // strtoll stops at the first character it cannot use, so text without digits and text with a
  // tail are both refused here: "12a" gives 0, not 12.
  if (end == text.c_str() || *end != '\0') return 0;
  return static_cast<int64_t>(value);
}

std::string DecimalText(int64_t value) {
  char buffer[32];
  snprintf(buffer, sizeof buffer, "%lld", static_cast<long long>(value));
  return buffer;
}

}  // namespace

SmartKvRecords::SmartKvRecords(fsdata::MapDataLoader* store, Clock clock)
    : m_store(store), m_clock(clock ? std::move(clock) : Clock(::GetCurrentTimeSec)) {}

std::string SmartKvRecords::RecordSectionName(const std::string& section, uint32_t counter) {
  char suffix[16];
  snprintf(suffix, sizeof suffix, "_%X", counter);
  return section + suffix;
}

bool SmartKvRecords::get(const std::string& section, const std::string& key, std::string& value) {
  // Cleared up front, so a caller that ignores the result still sees a missing key as empty text;
  // save2Level relies on this.
  value.clear();
  if (m_store == nullptr) return false;
  // A failed read counts as an absent key.
  if (!m_store->getConfigDataWithTable(kSmartRecordStoreKind, m_table, section, key, value)) {
    value.clear();
    return false;
  }
  return true;
}

bool SmartKvRecords::set(const std::string& section, const std::string& key, const std::string& value) {
  return m_store != nullptr && m_store->addConfigDataWithTable(kSmartRecordStoreKind, m_table, section, key, value);
}

bool SmartKvRecords::save2Level(const std::string& section, const std::string& type, const vitrel::Variants& content,
                                int32_t mode) {
  if (section.empty() || type.empty()) {
    SMART_LOGI("[this=%p]Section length %zu or Type length %zu is empty!", static_cast<void*>(this), section.size(),
               type.size());
    return false;
  }
  if (content.Count() != 2) {
    SMART_LOGI("[this=%p]Content Size(%d) is Invalid of Section length %zu Type length %zu!", static_cast<void*>(this),
               content.Count(), section.size(), type.size());
    return false;
  }
  // Has to run before the lookup: a purge after it, inside save1Level, could delete the very
  // record section that was just found and leave the new item under a name nothing points to.
  purgeExpiredOnce();
  if (m_store == nullptr) return false;
  std::string recordSection;
  get(section, type, recordSection);
  if (recordSection.empty()) {
    std::string counterText;
    get(section, kSmartRecordAutoIdKey, counterText);
    // A missing counter reads as 0, so the first record gets number 1; a stored "10" gives 11 and
    // the suffix "_B".
    const uint32_t counter = static_cast<uint32_t>(ParseStoredNumber(counterText)) + 1u;
    set(section, kSmartRecordAutoIdKey, DecimalText(counter));
    recordSection = RecordSectionName(section, counter);
    set(section, type, recordSection);
  }
  if (recordSection.empty()) return false;
  const bool saved = save1Level(recordSection, content, mode);
  vitrel::Variants stamp;
  vitrel::Value key;
  key.SetString(kSmartRecordTimestampKey);
  vitrel::Value now;
  now.SetInt64(m_clock());
  stamp.Add(key);
  stamp.Add(now);
  // Refused when a stamp exists, so the life of a record counts from its first save. That refusal
  // is normal, and the result returned is the item's own.
  save1Level(recordSection, stamp, kSmartRecordModeWriteOnce);
  return saved;
}

bool SmartKvRecords::save1Level(const std::string& section, const vitrel::Variants& item, int32_t mode) {
  if (item.Count() != 2) return false;
  purgeExpiredOnce();
  const vitrel::Value* keyValue = item.Get(0);
  const vitrel::Value* value = item.Get(1);
  if (keyValue == nullptr || value == nullptr) return false;
  const std::string key = keyValue->ToString();
  std::string stored;
  switch (mode) {
    case kSmartRecordModeCount: {
      get(section, key, stored);
      // Only a 32-bit integer adds to the count: stored "4" plus 3 becomes "7", while another kind
      // adds 0 and still writes the item.
      const int64_t add = value->GetKind() == vitrel::kValueInt32 ? value->AsInt32() : 0;
      return set(section, key, DecimalText(ParseStoredNumber(stored) + add));
    }
    case kSmartRecordModeOverwrite:
      return set(section, key, value->ToString());
    case kSmartRecordModeWriteOnce:
      if (get(section, key, stored)) return false;
      return set(section, key, value->GetKind() == vitrel::kValueInt64 ? DecimalText(value->AsInt64()) : "0");
    default:
      return false;
  }
}

void SmartKvRecords::purgeExpiredOnce() {
  if (m_purged) return;
  // Set before the store is tested, so a call without a store uses up the single pass too;
  // setStore has to come first.
  m_purged = true;
  if (m_store == nullptr) return;
  std::vector<std::string> keys;
  if (!m_store->getAllConfigKeyWithTable(kSmartRecordStoreKind, m_table, kSmartCloseButtonSection, keys)) return;
  const int64_t now = m_clock();
  for (const std::string& key : keys) {
    if (key == kSmartRecordAutoIdKey) continue;
    std::string recordSection;
    if (!get(kSmartCloseButtonSection, key, recordSection) || recordSection.empty()) continue;
    std::string stampText;
    if (!get(recordSection, kSmartRecordTimestampKey, stampText)) continue;
    // A record exactly 259200 seconds old stays and goes one second later. A stamp that is not a
    // number reads as 0, which makes the age the whole clock value.
    if (now - ParseStoredNumber(stampText) <= kSmartCloseButtonLifeSeconds) continue;
    // Items go before the entry that names their section, as the name could not be found again the
    // other way round.
    m_store->removeAllConfigDataWithTable(kSmartRecordStoreKind, m_table, recordSection);
    m_store->removeConfigDataWithTable(kSmartRecordStoreKind, m_table, kSmartCloseButtonSection, key);
  }
}

void SmartKvRecords::restoreClosedCards(const std::string& sceneKey, const ClosedCardVisitor& visit) {
  if (m_store == nullptr || !visit) return;
  std::vector<std::string> keys;
  if (!m_store->getAllConfigKeyWithTable(kSmartRecordStoreKind, m_table, kSmartCloseButtonSection, keys)) return;
  for (const std::string& key : keys) {
    if (key == kSmartRecordAutoIdKey) continue;
    std::string recordSection;
    if (!get(kSmartCloseButtonSection, key, recordSection) || recordSection.empty()) continue;
    std::vector<std::string> itemKeys;
    if (!m_store->getAllConfigKeyWithTable(kSmartRecordStoreKind, m_table, recordSection, itemKeys)) continue;
    for (const std::string& itemKey : itemKeys) {
      if (itemKey.empty() || itemKey == kSmartRecordTimestampKey) continue;
      qtk::dyobj::Dyobj document(new qtk::dyobj::details::DyobjAllocator());
      if (!qtk::dyobj::ParseObject(itemKey, &document)) continue;
      qtk::dyobj::Dyobj keyMember = document.GetMember("sceneKey");
      qtk::dyobj::Dyobj packedMember = document.GetMember("packedPlacemarkId");
      std::string key2;
      std::string packed;
      // The scene key must match exactly; an item key whose members are missing or not strings is
      // passed over.
      if (keyMember.Kind() != qtk::dyobj::kDyobjString || !keyMember.GetString(key2) || key2 != sceneKey) continue;
      if (packedMember.Kind() != qtk::dyobj::kDyobjString || !packedMember.GetString(packed)) continue;
      std::string value;
      if (!get(recordSection, itemKey, value) || value.empty()) continue;
      visit(packed, value);
    }
  }
}

}  // namespace smartmap
