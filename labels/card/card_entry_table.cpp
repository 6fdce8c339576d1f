/*
 * Holds the card entries of a label, in fixed slots and in a map keyed by id, together with its
 * icon, widget id and per-state settings. Construction first empties everything and then allocates
 * the fixed slots; destroy leaves those slots null. Settings looked up by display state fall back
 * to the entry for all states.
 */
#include "labels/card/card_entry_table.h"

#include "glyph/label_base/label_log.h"
#include "render/base/log.h"

namespace veld {

namespace {

constexpr float kEntryTableLoadFactor = 1.0f;

}  // namespace

void CardEntry::reset() {
  card = nullptr;
  binding = nullptr;
  pendingBinding = nullptr;
  templateId = 0;
  previousTemplateId = 0;
  transitionHint = -1;
  bound = 0;
  needsBind = 1;
  waiting = 0;
}

// Keeps the card but drops both bindings, and moves the template id to previousTemplateId before
// zeroing it, so the next bind can still tell which template was shown.
void CardEntry::markForRebind() {
  previousTemplateId = templateId;
  templateId = 0;
  transitionHint = -1;
  needsBind = 1;
  waiting = 1;
  binding = nullptr;
  pendingBinding = nullptr;
}

CardEntryTable::CardEntryTable() {
  init();
  createEntries();
}

// Leaves the fixed slots null, so createEntries has to follow before the entries are used.
void CardEntryTable::init() {
  header = 0;
  for (auto& e : entries_) e.reset();
  keyed_.clear();
  binder.destroy();
  iconKey = 0;
  iconIsBrand = 0;
  iconBackgroundKey = 0;
  iconBackgroundFlag = 0;
  jsonCardState = 0;
  subCardsOff = 0;
  iconUrl.clear();
  iconBackgroundUrl.clear();
  replaceDiv.clear();
  widgetIds.clear();
  updateDivStyle.clear();
  updateDivValue.clear();
  lottieIconSource.clear();
  forbidCascade.clear();
  keyed_.max_load_factor(kEntryTableLoadFactor);
  replaceDiv.max_load_factor(kEntryTableLoadFactor);
  widgetIds.max_load_factor(kEntryTableLoadFactor);
  updateDivStyle.max_load_factor(kEntryTableLoadFactor);
  updateDivValue.max_load_factor(kEntryTableLoadFactor);
  lottieIconSource.max_load_factor(kEntryTableLoadFactor);
  forbidCascade.max_load_factor(kEntryTableLoadFactor);
}

void CardEntryTable::createEntries() {
  keyed_.clear();
  for (int32_t i = 0; i < kFixedCardEntries; ++i) entries_[i] = std::make_unique<CardEntry>(i);
}

void CardEntryTable::destroy() {
  keyed_.clear();
  for (auto& e : entries_) e.reset();
  forbidCascade.clear();
  widgetIds.clear();
  updateDivStyle.clear();
  updateDivValue.clear();
  lottieIconSource.clear();
  replaceDiv.clear();
  iconUrl.clear();
  iconBackgroundUrl.clear();
  binder.destroy();
}

// Copies the binder, icon settings and widget ids but no entries: this table keeps its own cards.
// A null or identical source changes nothing.
CardEntryTable* CardEntryTable::copyFrom(const CardEntryTable* other, bool deep) {
  if (other == nullptr || other == this) return this;
  binder.copyFrom(&other->binder, deep);
  header = other->header;
  iconKey = other->iconKey;
  iconIsBrand = other->iconIsBrand;
  iconBackgroundKey = other->iconBackgroundKey;
  iconBackgroundFlag = other->iconBackgroundFlag;
  jsonCardState = other->jsonCardState;
  iconUrl = other->iconUrl;
  iconBackgroundUrl = other->iconBackgroundUrl;
  widgetIds = other->widgetIds;
  return this;
}

void CardEntryTable::resetAll() {
  for (auto& e : entries_) {
    // The six entries live from construction to destruction.
    if (!e) VITREL_FATAL(kLabelLogTagComponent, "[this=%p]card entries reset after destroy", static_cast<void*>(this));
    e->reset();
  }
  // Keyed entries are reset in place and stay in the map, so their ids are still found afterwards.
  for (auto& keyed : keyed_) keyed.second->reset();
}

// Visits the fixed slots in index order, then the keyed entries in no defined order, until the
// visitor sets stop. The visitor must not add or remove keyed entries, as that can invalidate the
// running iterator.
void CardEntryTable::visitEntries(const Visitor& visitor) {
  bool stop = false;
  for (auto& e : entries_) {
    visitor(e.get(), stop);
    if (stop) return;
  }
  for (auto& keyed : keyed_) {
    visitor(keyed.second.get(), stop);
    if (stop) return;
  }
}

CardEntry* CardEntryTable::findKeyed(uint64_t id) const {
  auto found = keyed_.find(id);
  return found != keyed_.end() ? found->second.get() : nullptr;
}

// An entry already stored under the id is destroyed, so pointers to it from findKeyed become
// invalid. The entry must not be null, because resetAll dereferences it.
void CardEntryTable::setKeyed(uint64_t id, std::unique_ptr<CardEntry> entry) { keyed_[id] = std::move(entry); }

// The returned reference points into the table or to a shared empty pair, so it holds only until
// the table is changed.
const CardEntryTable::DivPair& CardEntryTable::replaceDivFor(int32_t state) const {
  static const DivPair kEmpty;
  if (replaceDiv.empty()) return kEmpty;
  auto found = replaceDiv.find(state);
  if (found != replaceDiv.end()) return found->second;
  found = replaceDiv.find(kAllCardStates);
  return found != replaceDiv.end() ? found->second : kEmpty;
}

bool CardEntryTable::forbidCascadeFor(int32_t state) const {
  if (forbidCascade.empty()) return false;
  auto found = forbidCascade.find(state);
  // An exact entry wins even when it is false; only a state without one takes the value for all
  // states.
  if (found != forbidCascade.end()) return found->second;
  found = forbidCascade.find(kAllCardStates);
  return found != forbidCascade.end() && found->second;
}

void CardEntryTable::fillLottieIconSource() {
  // Collected once and then kept; while the result is empty, a later call collects again.
  if (lottieIconSource.empty()) binder.collectIconProperties(lottieIconSource);
}

void CardEntryTable::setWidgetId(const std::string& key, const std::string& value) {
  if (key.empty() || value.empty()) return;
  widgetIds[key] = value;
}

void CardEntryTable::copyWidgetIds(CardStringMap& out) const {
  if (subCardsOff != 0) return;
  for (const auto& id : widgetIds) out[id.first] = id.second;
}

// Adds the pairs of a comma-separated list, split at the dot. Parts without exactly one dot are
// skipped: "a.b,c,d.e.f" stores only a with value b.
void CardEntryTable::setStyleWidgetIds(const std::string& text) {
  if (text.empty()) return;
  size_t start = 0;
  // With a trailing comma, start equals the size and yields one empty part, which is skipped;
  // start then passes the size and the loop ends.
  while (start <= text.size()) {
    size_t end = text.find(',', start);
    if (end == std::string::npos) end = text.size();
    const std::string part = text.substr(start, end - start);
    const size_t dot = part.find('.');
    if (dot != std::string::npos && part.find('.', dot + 1) == std::string::npos) {
      widgetIds[part.substr(0, dot)] = part.substr(dot + 1);
    }
    start = end + 1;
  }
}

void CardEntryTable::setIconKey(int64_t key, bool isBrand) {
  iconKey = key;
  iconIsBrand = isBrand ? 1 : 0;
}

void CardEntryTable::setIconBackgroundKey(int64_t key, bool isBrand) {
  iconBackgroundKey = key;
  iconBackgroundFlag = isBrand ? 1 : 0;
}

// Replaces the whole table. States whose text lacks the marker get no entry rather than false, so
// forbidCascadeFor still applies the all-states value to them.
void CardEntryTable::setForbidCascadeStates(const std::vector<std::pair<int32_t, std::string>>& list) {
  std::unordered_map<int32_t, bool> table;
  for (const auto& item : list) {
    if (item.second.find(kCardForbidCascade) != std::string::npos) table[item.first] = true;
  }
  forbidCascade = std::move(table);
}

}  // namespace veld
