/*
 * Turns a label's name, descriptions and string properties into the key, value and layout lists
 * that fill a card template. Properties are parsed when they are set: CardProperties keeps the raw
 * map for comparing and look-up, and beside it the bindings grouped by template key, each with a
 * zoom range. bindTemplate later picks from the bindings by zoom without parsing again. Any change
 * to the raw map therefore has to go through assign or update, which keep both sides in step.
 * Property groups hold further CardProperties and are emitted only through their order list.
 */
#include "labels/card/map_label_card_data.h"

#include <stdio.h>
#include <stdlib.h>
#include <strings.h>

namespace veld {

namespace {

constexpr float kCardDataLoadFactor = 1.0f;
// Substrings taken while scanning a property are at most this long; a
// longer one is empty, a start beyond it is taken from 0.
constexpr size_t kMaxSubstring = 0x7FFF;
// The double quote counts as a blank, so trimming an item also strips its quotes: ' "b" ' becomes
// b, while a quote inside the text stays.
constexpr char kItemBlanks[] = "\t\n\f\r \"";
constexpr char kCardKey[] = "${cardKey}";
// Enough for the longest key: "${desc", an int of up to 11 characters, "}" and the terminator take
// 19 bytes.
constexpr int32_t kDescKeyBytes = 32;

std::string Sub(const std::string& s, size_t start, size_t length) {
  if (length > kMaxSubstring) return std::string();
  if (start > kMaxSubstring) start = 0;
  // substr throws when the start lies past the end, so such a start gives an empty string here.
  if (start >= s.size()) return std::string();
  return s.substr(start, length);
}

// Splits at every `separator`; empty pieces between two separators stay, an
// empty last piece is dropped (so "" gives no piece at all).
std::vector<std::string> SplitKeepingInner(const std::string& s, char separator) {
  std::vector<std::string> pieces;
  size_t start = 0;
  while (true) {
    const size_t at = s.find(separator, start);
    if (at == std::string::npos) {
      pieces.push_back(Sub(s, start, s.size() - start));
      break;
    }
    pieces.push_back(Sub(s, start, at - start));
    start = at + 1;
  }
  // Only one empty piece is dropped: "a," gives a alone, but "a,," gives a and one empty piece.
  if (!pieces.empty() && pieces.back().empty()) pieces.pop_back();
  return pieces;
}

// strncasecmp over the piece's own length: "LIST", "Li" and "" all match.
bool MatchesOverOwnLength(const std::string& piece, const char* word) {
  return strncasecmp(piece.c_str(), word, piece.size()) == 0;
}

std::string TrimItem(const std::string& item) {
  const size_t first = item.find_first_not_of(kItemBlanks);
  if (first == std::string::npos) return std::string();
  const size_t last = item.find_last_not_of(kItemBlanks);
  return Sub(item, first, last - first + 1);
}

// The inner pieces of a key with a "$" after its first byte; false when
// the key is plain (`plain` set) or has no braces or pieces.
bool InnerPieces(const std::string& key, std::vector<std::string>& pieces, bool& plain) {
  plain = false;
  // The last "$" decides. In "${var}" it is at 0, so the key is plain; in "{var$3_12}" it is at 4,
  // and the text between the braces splits into "var" and "3_12". A key without "$" is not plain
  // either and needs braces to be accepted.
  const size_t dollar = key.rfind('$');
  if (dollar == 0) {
    plain = true;
    return false;
  }
  const size_t open = key.find('{');
  const size_t close = key.rfind('}');
  if (open == std::string::npos || close == std::string::npos) return false;
  const size_t from = open + 1;
  const std::string inner = close > from ? Sub(key, from, close - from) : std::string();
  pieces = SplitKeepingInner(inner, '$');
  return !pieces.empty();
}

}  // namespace

CardProperties::CardProperties() {
  bindings_.max_load_factor(kCardDataLoadFactor);
  rawProperties_.max_load_factor(kCardDataLoadFactor);
}

bool CardProperties::parseProperty(const std::string& key, const std::string& value, std::string& outKey,
                                   CardPropertyBinding& outBinding) {
  // outKey stays untouched on this path, so assign files the failed property under the empty key.
  if (key.empty() || value.empty()) return false;
  std::vector<std::string> pieces;
  bool plain = false;
  if (!InnerPieces(key, pieces, plain)) {
    if (!plain) return false;
    outKey = key;
    outBinding.isList = false;
    outBinding.values.assign(1, value);
    return true;
  }
  outKey = "${" + pieces[0] + "}";
  for (size_t i = 1; i < pieces.size(); ++i) {
    if (MatchesOverOwnLength(pieces[i], "list")) {
      outBinding.isList = true;
      continue;
    }
    // "3_12" gives zooms 3 to 12. A piece that does not split into exactly two parts, such as
    // "3_", leaves the range as it was, 1 to 22 by default. atoi turns a part that is no number
    // into 0.
    const std::vector<std::string> range = SplitKeepingInner(pieces[i], '_');
    if (range.size() == 2) {
      outBinding.minZoom = atoi(range[0].c_str());
      outBinding.maxZoom = atoi(range[1].c_str());
    }
  }
  if (!outBinding.isList) {
    outBinding.values.assign(1, value);
    return true;
  }
  const size_t open = value.find('[');
  const size_t close = value.rfind(']');
  // outKey and the range are already set here, so the caller holds a binding without values, which
  // emitForZoom passes over.
  if (open == std::string::npos || close == std::string::npos) return false;
  const size_t from = open + 1;
  const std::string inner = close > from ? Sub(value, from, close - from) : std::string();
  for (const std::string& piece : SplitKeepingInner(inner, ',')) {
    std::string item = TrimItem(piece);
    // A null item is emptied rather than dropped, so the items after it keep their positions: [a,
    // "b", null] gives a, b and an empty string.
    if (MatchesOverOwnLength(item, "null")) item.clear();
    outBinding.values.push_back(item);
  }
  return true;
}

void CardProperties::templateKeyOf(const std::string& key, std::string& outKey) {
  std::vector<std::string> pieces;
  bool plain = false;
  if (key.empty() || !InnerPieces(key, pieces, plain)) {
    outKey = key;
    return;
  }
  outKey = "${" + pieces[0] + "}";
}

void CardProperties::assign(const CardStringMap& map) {
  bindings_.clear();
  if (map.empty()) {
    rawProperties_.clear();
    return;
  }
  for (const auto& property : map) {
    std::string templateKey;
    CardPropertyBinding binding;
    parseProperty(property.first, property.second, templateKey, binding);
    // Keys that differ only in their zoom piece meet here: "{var$3_12}" and "{var$13_22}" both add
    // a binding to "${var}". The map has no fixed order, so neither have the bindings in the list.
    bindings_[templateKey].push_back(std::move(binding));
  }
  rawProperties_ = map;
  // Copying a map also copies its maximum load factor, so it is set again.
  rawProperties_.max_load_factor(kCardDataLoadFactor);
}

bool CardProperties::update(const CardStringMap& map) {
  bool changed = false;
  for (const auto& property : map) {
    if (property.second.empty()) {
      // A removal takes the raw entry and all bindings of its template key, but does not count as
      // a change: an update that only removes returns false.
      rawProperties_.erase(property.first);
      std::string templateKey;
      templateKeyOf(property.first, templateKey);
      bindings_.erase(templateKey);
      continue;
    }
    auto raw = rawProperties_.find(property.first);
    if (raw != rawProperties_.end() && raw->second == property.second) continue;
    rawProperties_[property.first] = property.second;
    std::string templateKey;
    CardPropertyBinding binding;
    parseProperty(property.first, property.second, templateKey, binding);
    // A new value of a variable replaces its bindings of every zoom range.
    std::vector<CardPropertyBinding>& list = bindings_[templateKey];
    list.clear();
    list.push_back(std::move(binding));
    changed = true;
  }
  return changed;
}

void CardProperties::emitForZoom(CardKeyList& keys, CardValueLists& values, CardLayoutList& layouts, float zoom) const {
  if (bindings_.empty()) return;
  // The fraction is cut off, so zoom 12.9 counts as 12 and still lies in a range of 3 to 12.
  const int32_t z = static_cast<int32_t>(zoom);
  for (const auto& entry : bindings_) {
    for (const CardPropertyBinding& binding : entry.second) {
      if (binding.minZoom <= z && z <= binding.maxZoom && !binding.values.empty()) {
        keys.push_back(entry.first);
        values.push_back(binding.values);
        // The empty layout keeps the three lists at equal length. The break then limits each
        // template key to one binding.
        layouts.emplace_back();
        break;
      }
    }
  }
}

CardPropertyGroups::CardPropertyGroups() { groups.max_load_factor(kCardDataLoadFactor); }

void CardPropertyGroups::emitForZoom(CardKeyList& keys, CardValueLists& values, CardLayoutList& layouts,
                                     float zoom) const {
  for (const std::string& name : order) {
    auto group = groups.find(name);
    // A name without a group is skipped, and a group missing from the order is not emitted at all.
    if (group != groups.end()) group->second.emitForZoom(keys, values, layouts, zoom);
  }
}

void MapLabelCardData::bindTemplate(CardKeyList& keys, CardValueLists& values, CardLayoutList& layouts,
                                    float zoom) const {
  // Only keys is emptied; values and layouts are appended to, so the caller must pass them empty
  // for the entries to line up.
  keys.clear();
  if (!name.empty()) {
    keys.push_back(kCardNameKey);
    values.push_back({name});
    layouts.push_back(nameLayout);
  }
  for (size_t i = 0; i < descriptions.size(); ++i) {
    char key[kDescKeyBytes];
    if (i == 0) {
      snprintf(key, sizeof(key), "${desc}");
    } else {
      snprintf(key, sizeof(key), "${desc%d}", static_cast<int>(i));
    }
    keys.push_back(key);
    values.push_back({descriptions[i]});
    layouts.emplace_back();
  }
  if (properties) properties->emitForZoom(keys, values, layouts, zoom);
  if (propertyGroups) propertyGroups->emitForZoom(keys, values, layouts, zoom);
  if (keys.empty()) keys.push_back(kCardKey);
}

void MapLabelCardData::copyFrom(const MapLabelCardData* other, bool deep) {
  if (other == nullptr || other == this) return;
  name = other->name;
  if (deep) descriptions = other->descriptions;
  if (other->nameLayout) {
    vitrel::SmartPtr<CardNameLayout> layout = vitrel::MakeSmart<CardNameLayout>();
    layout->CopyFrom(*other->nameLayout);
    nameLayout = layout;
  } else {
    nameLayout = nullptr;
  }
  // A deep copy from data without properties leaves the ones held here in place; the same goes for
  // the groups below.
  if (deep && other->properties) properties = std::make_unique<CardProperties>(*other->properties);
  if (other->propertyGroups) propertyGroups = std::make_unique<CardPropertyGroups>(*other->propertyGroups);
}

void MapLabelCardData::destroy() {
  properties.reset();
  propertyGroups.reset();
  descriptions.clear();
  descriptions.shrink_to_fit();
  nameLayout = nullptr;
  name.clear();
  name.shrink_to_fit();
}

void MapLabelCardData::setProperties(const CardStringMap& map) {
  if (!properties) properties = std::make_unique<CardProperties>();
  properties->assign(map);
}

bool MapLabelCardData::updateProperties(const CardStringMap& map) {
  if (map.empty()) return false;
  if (!properties) {
    properties = std::make_unique<CardProperties>();
    // The first update has nothing to compare with, so it takes the whole map and reports a
    // change.
    properties->assign(map);
    return true;
  }
  return properties->update(map);
}

bool MapLabelCardData::propertiesEqual(const CardStringMap& map) {
  // The set is created on demand, which is why this method is not const; data without properties
  // equals an empty map.
  if (!properties) properties = std::make_unique<CardProperties>();
  return properties->rawProperties() == map;
}

bool MapLabelCardData::getProperty(const std::string& key, std::string& out) const {
  if (!properties) return false;
  // The look-up takes the property key as it was given, such as "{var$3_12}", not its template
  // key. out is written only on success.
  auto raw = properties->rawProperties().find(key);
  if (raw == properties->rawProperties().end()) return false;
  out = raw->second;
  return true;
}

void MapLabelCardData::collectIconProperties(CardStringMap& out) const {
  if (!properties) return;
  for (const auto& raw : properties->rawProperties()) {
    if (raw.first.find("icon") != std::string::npos) out[raw.first] = raw.second;
  }
}

void MapLabelCardData::setGroupProperties(const std::string& groupName, const CardStringMap& map) {
  if (!propertyGroups) propertyGroups = std::make_unique<CardPropertyGroups>();
  if (groupName.empty()) return;
  propertyGroups->groups[groupName].assign(map);
}

void MapLabelCardData::setGroupOrder(const std::vector<std::string>& names) {
  // The order is dropped when no groups exist yet, so setGroupProperties has to be called first.
  if (propertyGroups) propertyGroups->order = names;
}

void MapLabelCardData::clearGroupOrder() {
  if (propertyGroups) propertyGroups->order.clear();
}

}  // namespace veld
