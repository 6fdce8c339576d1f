/*
 * Turns a label's style binding and the caller's template parameters into an expanded card and a
 * 64-bit content key. BuildContent, GetTemplateAttribute and RefreshStyle first go through
 * ResolveStyle, which looks the style up in the framework's table and keeps it in style_.
 * SubStyleId, HasStateRecord and PriorityValue read that kept style without a look-up, so they
 * answer for the last style resolved. BuildContent may also keep the state's record in
 * style_record_, and ReleaseStyle drops it.
 */
#include "labels/card/card_label_data.h"

#include <inttypes.h>
#include <stdio.h>

#include <cstring>

#include "glyph/text/string_hash_key.h"

namespace veld {

namespace {

void Feed(HashState& hash, const std::string& text) {
  if (!text.empty()) HashString64(text.c_str(), static_cast<int32_t>(text.size()), &hash);
}

template <typename... Args>
void FeedFormatted(HashState& hash, const char* format, Args... args) {
  char buffer[kCardKeyNumberBuffer];
  snprintf(buffer, sizeof(buffer), format, args...);
  Feed(hash, buffer);
}

void FeedNode(HashState& hash, const CZvCardStyleTable& table, const CardNode& node) {
  if (const std::string* text = table.findEntry(node.name)) Feed(hash, *text);
  for (const vitrel::SmartPtr<CardStyleElement>& element : node.elements) {
    Feed(hash, element->name);
    for (const auto& attribute : element->attributes) Feed(hash, attribute.second);
  }
}

bool IsTrimmed(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '"'; }

std::string Trim(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && IsTrimmed(text[begin])) ++begin;
  while (end > begin && IsTrimmed(text[end - 1])) --end;
  return text.substr(begin, end - begin);
}

}  // namespace

// For "background-image: url(a.png)" the name is found at 0 and "url" at 18; the part between
// trims to "background-image:", loses its colon and matches. The URL then starts at 18 + 4 = 22
// and ends before the bracket at 27, giving "a.png".
std::string CardBackgroundImageUrl(const std::string& value) {
  const size_t image = value.find(kCardBackgroundImage);
  const size_t url = value.find(kCardUrlFunction);
  if (image == std::string::npos || url == std::string::npos || image >= url) return std::string();
  // The property name with its separator, e.g. "background-image:".
  std::string property = Trim(value.substr(image, url - image));
  if (property.empty()) return std::string();
  property.pop_back();
  // Other text between the name and "url" makes the property longer than the constant and is
  // refused, as in "background-image: none; url(a)".
  if (std::strncmp(kCardBackgroundImage, property.c_str(), property.size()) != 0 ||
      property.size() > std::strlen(kCardBackgroundImage)) {
    return std::string();
  }
  const size_t close = value.find(')', url);
  const size_t start = url + kCardUrlPrefixLength;
  // For "url)" the bracket lies before start, and close - start would wrap to a huge length.
  if (close == std::string::npos || close < start) return std::string();
  return value.substr(start, close - start);
}

uint64_t CardLabelData::StyleKey() const {
  // The casts to uint32_t keep a negative low half from spreading its sign into the high half: 1
  // and -1 give 0x00000001FFFFFFFF.
  return (static_cast<uint64_t>(static_cast<uint32_t>(style_key_high_)) << 32) | static_cast<uint32_t>(style_key_low_);
}

const CZvCardStyleTable* CardLabelData::StyleTable(CardLabelFramework& framework) const {
  return framework.CardStyleTable(styleTableId);
}

const CZvCardStyleTable* CardLabelData::ResolveStyle(CardLabelFramework& framework, uint64_t styleKey) {
  const CZvCardStyleTable* table = StyleTable(framework);
  if (table == nullptr) return nullptr;
  CardStyleRef style = table->styleAt(table->indexOf(styleKey), styleVersion);
  // A failed look-up leaves the style resolved before in place, although the caller gets null.
  if (style) style_ = style;
  return style ? table : nullptr;
}

bool CardLabelData::BuildContent(CardLabelFramework& framework, const PointStateDetail& state,
                                 CardContentResult& result, const CardKeyList& keys, const CardValueLists& strings,
                                 const CardIntegerLists& integers, CardMarkerRenderData* marker,
                                 const std::string& name, const std::pair<std::string, std::string>& namePair,
                                 const CardParameterMap& parametersA, const CardParameterMap& parametersB) {
  const CZvCardStyleTable* table = ResolveStyle(framework, StyleKey());
  if (table == nullptr || state.state == kCardStateNone || styleLevel < 1) return false;
  CardTemplateRecord* record = style_->recordAt(styleLevel, state.state, state.variant);
  if (record == nullptr) return false;
  // The detail's byte forbids keeping the state's style record.
  if (state.byte == 0) style_record_ = record;
  // Checked after the style and record are updated, so a call whose result already has its key
  // still refreshes them.
  if (result.contentKey != 0) return true;

  HashState hash;
  Feed(hash, name);
  if (!namePair.first.empty() && !namePair.second.empty()) {
    Feed(hash, namePair.first);
    Feed(hash, namePair.second);
  }
  for (const CardParameterMap* map : {&parametersB, &parametersA}) {
    for (const auto& entry : *map) {
      Feed(hash, entry.first);
      Feed(hash, entry.second);
    }
  }
  // Density enters in whole tenths: 2.75 and 2.79 both feed "27".
  FeedFormatted(hash, "%d", static_cast<int32_t>(framework.DensityScale() * 10.0f));

  const bool plain = result.renderType == kCardRenderPlain;
  const CardParameterMap* elements = nullptr;
  // Even a plain card resets the marker, but it gets no camera zoom and no element map.
  if (marker != nullptr) {
    marker->ResetTemplateState();
    if (!plain) {
      marker->Prepare(keys, strings, integers, framework.CameraZoomLevel());
      elements = marker->ElementMap();
    }
  }
  const uint16_t subStyle = style_->subStyleId;
  CardExpansionResult expansion;
  ExpandCardTemplate(*record, *table, keys, &strings, &integers, elements, expansion, subStyle,
                     plain ? 0.0f : framework.CameraZoomLevel(), marker);
  FeedFormatted(hash, "%u", static_cast<unsigned>(subStyle));

  // contentKey stays 0 here, so a later call with the same result tries again.
  if (!expansion.root) {
    result.root = nullptr;
    result.empty = 1;
    return false;
  }
  FeedNode(hash, *table, *expansion.root);
  if (expansion.subCards) {
    for (const auto& sub : *expansion.subCards) {
      if (sub.second) FeedNode(hash, *table, *sub.second);
    }
  }
  // The map iterates in name order, so the order of the SetNamedValue calls does not matter to the
  // key.
  for (const auto& entry : named_values_) {
    Feed(hash, entry.first);
    FeedFormatted(hash, "%X", static_cast<unsigned>(entry.second));
  }
  for (const std::vector<std::string>& list : strings) {
    for (const std::string& text : list) Feed(hash, text);
  }
  // One fold runs through all the lists, wrapping modulo 2^64: the values 1, 2, 3 give 1, then
  // 133, then 17426. No integers, or only zeros, fold to 0 and feed nothing.
  uint64_t folded = 0;
  for (const auto& item : integers) {
    for (const std::vector<int64_t>& list : item) {
      for (int64_t value : list) folded = folded * kCardIntegerFoldMultiplier + static_cast<uint64_t>(value);
    }
  }
  if (folded != 0) FeedFormatted(hash, "%" PRIu64, folded);
  if (!plain && extraKey != 0) FeedFormatted(hash, "%X", static_cast<unsigned>(extraKey));

  result.ruleResult = expansion.ruleResult;
  result.root = expansion.root;
  result.subCards = expansion.subCards;
  // Since 0 means that nothing is built, a hash of 0 answers false even though the root is set.
  result.contentKey = MakeLabelKey(hash);
  return result.contentKey != 0;
}

// Resolving `styleKey` also replaces style_, so later style queries answer for that key, not for
// StyleKey().
bool CardLabelData::GetTemplateAttribute(CardLabelFramework& framework, uint64_t styleKey, int32_t state,
                                         const std::string& elementName, const std::string& attributeName,
                                         std::string& out, bool urlMode) {
  const CZvCardStyleTable* table = ResolveStyle(framework, styleKey);
  if (table == nullptr) return false;
  CardTemplateRecord* record = style_->recordAt(kCardAttributeLevel, state, 0);
  if (record == nullptr) return false;
  CardExpansionResult expansion;
  // Expanded with the name key alone, no values, zoom 0 and no marker, so no text or number lists
  // of a label take part.
  ExpandCardTemplate(*record, *table, {kCardNameKey}, nullptr, nullptr, nullptr, expansion, style_->subStyleId, 0.0f,
                     nullptr);
  if (expansion.ruleResult == kCardRuleNoMatch || !expansion.root) return false;
  for (const vitrel::SmartPtr<CardStyleElement>& element : expansion.root->elements) {
    // The search goes on past an element of this name that has no usable value, to later ones of
    // the same name.
    if (element->name != elementName) continue;
    for (const auto& attribute : element->attributes) {
      if (attribute.first != attributeName || attribute.second.empty()) continue;
      if (!urlMode) {
        out = attribute.second;
        return true;
      }
      std::string url = CardBackgroundImageUrl(attribute.second);
      if (!url.empty()) {
        out = url;
        return true;
      }
    }
  }
  return false;
}

bool CardLabelData::RefreshStyle(CardLabelFramework& framework, int32_t state, PointStateDetail& point) {
  if (ResolveStyle(framework, StyleKey()) == nullptr) return false;
  if (forceState != 0) {
    // The style's own forced state wins even with keepState set; keepState only guards the
    // fallback to `state`.
    if (style_->forcedState != kCardStyleNoId) {
      point.state = style_->forcedState;
    } else if (keepState == 0) {
      point.state = state;
    }
  }
  return true;
}

bool CardLabelData::CollectElements(CardLabelFramework& framework, const std::vector<std::string>& names,
                                    std::vector<vitrel::SmartPtr<CardStyleElement>>& out) {
  const CZvCardStyleTable* table = StyleTable(framework);
  if (table == nullptr) return false;
  // Nothing is resolved here, so the sub style comes from the style kept by an earlier call.
  const uint16_t subStyle = SubStyleId();
  for (const std::string& name : names) {
    vitrel::SmartPtr<CardStyleElement> element = table->findElement(name, subStyle);
    if (element) out.push_back(element);
  }
  return !out.empty();
}

uint16_t CardLabelData::SubStyleId() const {
  return styleVersion != 0 && subStyleEnabled != 0 && style_ ? style_->subStyleId : 0;
}

bool CardLabelData::HasStateRecord(int32_t state, uint8_t subState) const {
  return style_ && style_->recordAt(styleLevel, state, subState) != nullptr;
}

void CardLabelData::SetStyleKey(int32_t first, int32_t second, const CZvCardStyleTable* table) {
  style_key_high_ = first;
  style_key_low_ = second;
  // Without a table the old index stays, and style_ keeps the former style until the next resolve.
  if (table != nullptr) style_index_ = table->indexOf(StyleKey());
}

uint16_t CardLabelData::PriorityValue(bool check, int32_t level) const {
  if (!check) return priorityValue;
  if (!style_) return 0;
  // From level 1 up the kept style must have a record for that level; below 1 the record kept by
  // BuildContent decides.
  if (level >= 1 ? !style_->hasRecordForMode(level) : !style_record_) return 0;
  return priorityValue;
}

void CardLabelData::ReleaseStyle(bool release) {
  style_record_ = nullptr;
  if (release) style_ = nullptr;
}

}  // namespace veld
