/*
 * Implements an ordered key-value list and the store of label settings that threads share. The
 * setters check their input, change the fields and raise the version under one mutex; a refused
 * input leaves fields and version alone. A reader keeps the version of its last copy, and snapshot
 * makes a new copy only when the store's version differs. Since fields and version change inside
 * the same lock, a copy and the version returned with it belong together.
 */
#include "smartmap/service/smart_label_records.h"

#include "smartmap/smart_log.h"

namespace smartmap {

// A linear search keeps keys unique and in order of first use: setting a=1, b=2, a=3 leaves a=3,
// b=2.
void SmartPropertyList::Set(const std::string& key, const std::string& value) {
  for (auto& entry : m_entries) {
    if (entry.first == key) {
      entry.second = value;
      return;
    }
  }
  m_entries.emplace_back(key, value);
}

const std::string* SmartPropertyList::Find(const std::string& key) const {
  for (const auto& entry : m_entries) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

void SmartPropertyList::Append(const SmartPropertyList& other) {
  // Goes through Set, so on a shared key the other list's value wins without moving the entry.
  for (const auto& entry : other.m_entries) Set(entry.first, entry.second);
}

namespace {

bool textsFit(const std::vector<std::string>& texts) {
  if (texts.size() > kSmartLabelMaxEntries) return false;
  for (const std::string& text : texts) {
    if (text.size() > kSmartLabelMaxTextBytes) return false;
  }
  return true;
}

// Every key non-empty, every text within the limit, not too many entries.
bool propertiesFit(const SmartPropertyList& list) {
  if (list.size() > kSmartLabelMaxEntries) return false;
  for (const auto& entry : list.entries()) {
    if (entry.first.empty() || entry.first.size() > kSmartLabelMaxTextBytes ||
        entry.second.size() > kSmartLabelMaxTextBytes) {
      return false;
    }
  }
  return true;
}

}  // namespace

void SmartLabelFieldStore::setKeepCard(bool keep) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_fields.keepCard = keep ? 1 : 0;
  changed();
}

void SmartLabelFieldStore::setSmartCardsAllowed(bool allowed) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_fields.smartCardsAllowed = allowed;
  changed();
}

bool SmartLabelFieldStore::setHighlightLevels(int32_t low, int32_t high) {
  // Besides the order of the levels, this keeps both within a byte, so the casts below lose
  // nothing; equal levels are accepted.
  if (low < 1 || high > 22 || low > high) {
    SMART_LOGE("[this=%p]highlight levels refused: [%d, %d]", static_cast<const void*>(this), low, high);
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_fields.highlightLevels[0] = static_cast<uint8_t>(low);
  m_fields.highlightLevels[1] = static_cast<uint8_t>(high);
  changed();
  return true;
}

bool SmartLabelFieldStore::setHighlightStyle(const SmartHighlightStyle& style) {
  // Only a style with both switches on can count as empty, so a blank style with a switch off is
  // accepted and can turn the highlight off. Extra texts or overrides alone do not save an enabled
  // style.
  const bool empty = style.isEnabled() && style.styleKey == 0 && style.texts.empty() && style.styleId == 0;
  const bool oversized =
      !textsFit(style.texts) || !textsFit(style.extraTexts) || style.overrides.size() > kSmartLabelMaxEntries;
  if (empty || oversized) {
    SMART_LOGE("[this=%p]highlight style refused: %s (texts %zu, extra texts %zu, overrides %zu)",
               static_cast<const void*>(this), empty ? "empty" : "oversized", style.texts.size(),
               style.extraTexts.size(), style.overrides.size());
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_fields.highlightStyle = style;
  changed();
  return true;
}

bool SmartLabelFieldStore::setCardFields(const SmartCardFields& card) {
  // Both lists are checked before the first write, so the card is taken whole or not at all.
  if (!propertiesFit(card.properties) || !propertiesFit(card.clickProperties)) {
    SMART_LOGE("[this=%p]card fields refused: properties %zu, click properties %zu", static_cast<const void*>(this),
               card.properties.size(), card.clickProperties.size());
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_fields.cardSwitches[0] = card.switches[0];
  m_fields.cardSwitches[1] = card.switches[1];
  m_fields.cardClickByte = card.clickByte;
  m_fields.cardValue = card.value;
  m_fields.cardState = card.state;
  m_fields.cardProperties = card.properties;
  m_fields.cardClickProperties = card.clickProperties;
  changed();
  return true;
}

bool SmartLabelFieldStore::setClickProperties(SmartClickMap which, const SmartPropertyList& properties) {
  SmartPropertyList* target = nullptr;
  std::lock_guard<std::mutex> lock(m_mutex);
  switch (which) {
    case SmartClickMap::kClick:
      target = &m_fields.clickProperties;
      break;
    case SmartClickMap::kFallback:
      target = &m_fields.fallbackClickProperties;
      break;
    case SmartClickMap::kExtra:
      target = &m_fields.extraProperties;
      break;
  }
  // A value outside the enum matches no case and leaves the target null, which is refused here
  // together with lists that do not fit.
  if (target == nullptr || !propertiesFit(properties)) {
    SMART_LOGE("[this=%p]click properties refused: map %d, %zu entries", static_cast<const void*>(this),
               static_cast<int32_t>(which), properties.size());
    return false;
  }
  *target = properties;
  changed();
  return true;
}

bool SmartLabelFieldStore::setPageText(const std::string& text) {
  if (text.size() > kSmartLabelMaxTextBytes) {
    SMART_LOGE("[this=%p]page text refused: %zu bytes", static_cast<const void*>(this), text.size());
    return false;
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_fields.pageText = text;
  changed();
  return true;
}

bool SmartLabelFieldStore::snapshot(SmartLabelFields* out, uint64_t* version) const {
  if (out == nullptr || version == nullptr) return false;
  // The version is read first without the lock: an unchanged store costs
  // one atomic load.
  if (m_version.load(std::memory_order_acquire) == *version) return false;
  // Setters may have run since the unlocked check, so the version is read again under the lock: a
  // reader at 4 may take 6 with one copy. A reader starting at 0 gets its first copy at once,
  // because the store starts at 1.
  std::lock_guard<std::mutex> lock(m_mutex);
  *out = m_fields;
  *version = m_version.load(std::memory_order_acquire);
  return true;
}

}  // namespace smartmap
