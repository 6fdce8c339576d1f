/*
 * Converts expanded card content into the POI card set a label shows, and parses animation
 * attributes into descriptors. PoiCardOfContent makes one card from the root node and one from
 * each sub-card node, copying names, anchors and attributes into new objects. BindingMarkerData
 * reduces the bound value lists to one value per key. ReadCardAnimationElement accepts or refuses
 * an element as a whole. The functions share no state and work from their arguments alone.
 */
#include "labels/card_info/label_style_card.h"

#include <errno.h>
#include <math.h>
#include <stdlib.h>

#include <utility>

#include "render/base/log.h"
#include "style/card/card_style_constants.h"

namespace veld {

namespace {

constexpr size_t kPairNumbers = 2;
constexpr size_t kCurveNumbers = 4;

PoiCardStyleRef PoiCardOfNode(const CardNode& node, uint16_t styleId) {
  auto style = std::make_shared<PoiCardStyle>();
  style->name = node.name;
  style->anchor[0] = node.anchorValues[0];
  style->anchor[1] = node.anchorValues[1];
  style->styleId = styleId;
  for (const vitrel::SmartPtr<CardStyleElement>& element : node.elements) {
    if (!element) continue;
    auto item = std::make_shared<PoiCardStyleItem>();
    item->name = element->name;
    item->attributes = element->attributes;
    style->items.push_back(std::move(item));
  }
  return style;
}

// `count` numbers separated by commas, each finite, written whole.
bool ReadNumbers(const std::string& text, size_t count, float* out) {
  // strtof skips leading white space but the comma must follow a number at once: "0, 1" passes for
  // two numbers, "0 ,1" does not.
  const char* p = text.c_str();
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) {
      if (*p != ',') return false;
      ++p;
    }
    // strtof sets errno on a range error but does not clear it on success, so a stale value would
    // refuse a good number.
    errno = 0;
    char* end = nullptr;
    const float value = strtof(p, &end);
    // No digits leave `end` at `p`. The isfinite test is needed because strtof reads "inf" and
    // "nan" without an error.
    if (end == p || errno != 0 || !isfinite(value)) return false;
    out[i] = value;
    p = end;
  }
  // Left-over text refuses the list: "1,2,3" read for two numbers stops at the second comma. By
  // then `out` has been written, so callers use it only on true.
  return *p == '\0';
}

const std::string* AttributeOf(const CardStyleElement& element, const char* name) {
  auto it = element.attributes.find(name);
  return it != element.attributes.end() ? &it->second : nullptr;
}

bool Refuse(const CardStyleElement& element, const char* what) {
  VITREL_LOGW(kCardStyleLogTag, "card animation %s refused: %s", element.name.c_str(), what);
  return false;
}

}  // namespace

void BindingMarkerData::Prepare(const CardKeyList& keys, const CardValueLists& strings, const CardIntegerLists&,
                                float) {
  elements_.clear();
  // The key list may hold one key more than the values (a card key alone).
  for (size_t i = 0; i < keys.size() && i < strings.size(); ++i) {
    // The emptiness test has to come first, since front() of an empty list is undefined. A key
    // without values gets no entry at all.
    if (!strings[i].empty() && !keys[i].empty()) elements_.emplace(keys[i], strings[i].front());
  }
}

PoiCardStyleSetRef PoiCardOfContent(const CardContentResult& content,
                                    const std::shared_ptr<const CZvCardStyleTable>& table) {
  if (!content.root || !table) return nullptr;
  // The templates are in the sub-style's child table when the card was
  // expanded against it.
  const uint16_t subStyle = static_cast<uint16_t>(content.root->subStyleId);
  // Style id 0 stands for the table itself. Sub-style 7 gives 7 when its child table is found,
  // else 0; root and sub-cards share the result.
  const uint16_t styleId = subStyle != 0 && table->childTable(subStyle, false) ? subStyle : 0;
  auto set = std::make_shared<PoiCardStyleSet>();
  set->style = PoiCardOfNode(*content.root, styleId);
  if (content.subCards) {
    for (const auto& sub : *content.subCards) {
      // Skipping before both writes keeps the two maps on the same set of names.
      if (!sub.second) continue;
      set->subCards[sub.first] = PoiCardOfNode(*sub.second, styleId);
      set->subCardNames[sub.first] = sub.first;
    }
  }
  set->table = table;
  return set;
}

bool ReadCardAnimationElement(const CardStyleElement& element, CardAnimationDescriptor* out) {
  // Filled locally and moved out at the end, so a refused element leaves `*out` untouched.
  CardAnimationDescriptor d;
  d.name = element.name;
  const std::string* property = AttributeOf(element, kCardAnimationProperty);
  if (property == nullptr) return Refuse(element, "no property");
  if (*property == kCardAnimationAlpha) {
    d.property = kCardAnimatedAlpha;
  } else if (*property == kCardAnimationScale) {
    d.property = kCardAnimatedScale;
  } else {
    return Refuse(element, "a property neither alpha nor scale");
  }
  const std::string* duration = AttributeOf(element, kCardAnimationDuration);
  float ms = 0.0f;
  if (duration == nullptr || !ReadNumbers(*duration, 1, &ms) || ms < 0.0f || ms > kCardAnimationMaxDurationMs) {
    return Refuse(element, "no duration from 0 to 60000 ms");
  }
  d.durationMs = ms;
  const std::string* from = AttributeOf(element, kCardAnimationFrom);
  const std::string* to = AttributeOf(element, kCardAnimationTo);
  float pair[kPairNumbers];
  if (from == nullptr || !ReadNumbers(*from, kPairNumbers, pair)) return Refuse(element, "no from pair");
  // Taken before the next read, which overwrites `pair`.
  d.from = CardAnimationValue(pair[0], pair[1]);
  if (to == nullptr || !ReadNumbers(*to, kPairNumbers, pair)) return Refuse(element, "no to pair");
  d.to = CardAnimationValue(pair[0], pair[1]);
  // The ease curve stands only when the attribute is absent; a malformed curve refuses the element
  // instead of falling back to it.
  d.curve = kCardCurveEase;
  if (const std::string* curve = AttributeOf(element, kCardAnimationCurve)) {
    float points[kCurveNumbers];
    if (!ReadNumbers(*curve, kCurveNumbers, points)) return Refuse(element, "a curve of other than four numbers");
    d.curve = CardAnimationCurve{points[0], points[1], points[2], points[3]};
  }
  if (const std::string* repeat = AttributeOf(element, kCardAnimationRepeat)) {
    errno = 0;
    char* end = nullptr;
    const long count = strtol(repeat->c_str(), &end, 10);
    // "2x" fails on the left-over text and "0" on the range. Checking the range first makes the
    // cast to 32 bits lossless.
    if (end == repeat->c_str() || *end != '\0' || errno != 0 || count < 1 || count > kCardAnimationMaxRepeat) {
      return Refuse(element, "a repeat count outside 1 to 1000");
    }
    d.repeat = static_cast<int32_t>(count);
  }
  *out = std::move(d);
  return true;
}

}  // namespace veld
