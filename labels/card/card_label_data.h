// The card label data of a card label item: the binding of the label to its
// card style. It builds the card content of the label's current point state
// with a 64-bit content key that is equal for equal cards (so a rendered
// card can be reused), reads one attribute of one element of a card (an
// icon's source or a background image's URL), refreshes the style and the
// forced state, and collects named elements.
//
// Logic thread; the style table and its store do their own locking.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "labels/card/card_template.h"
#include "labels/card/point_state_detail.h"
#include "style/card/card_style.h"
#include "style/card/card_style_table.h"

namespace veld {

// The zoom level whose style record attribute look-ups read.
inline constexpr int32_t kCardAttributeLevel = 20;
// Render type of a card drawn without the marker render data.
inline constexpr int32_t kCardRenderPlain = 1;
// Formatted numbers enter the content key cut to this buffer (with its
// terminating zero).
inline constexpr size_t kCardKeyNumberBuffer = 32;
// Multiplier of the integer-list fold of the content key.
inline constexpr uint64_t kCardIntegerFoldMultiplier = 131;
// Attribute texts of the URL mode.
inline constexpr char kCardBackgroundImage[] = "background-image";
inline constexpr char kCardUrlFunction[] = "url";
// Characters from the start of "url" to the first of the URL ("url(").
inline constexpr size_t kCardUrlPrefixLength = 4;

// What the card label data reads of its view.
class CardLabelFramework {
 public:
  virtual ~CardLabelFramework() = default;
  // The card style table of an id; null when none.
  virtual const CZvCardStyleTable* CardStyleTable(int64_t styleTableId) = 0;
  // The current zoom level of the view's camera.
  virtual float CameraZoomLevel() const = 0;
  // The density scale (float engine parameter 10).
  virtual float DensityScale() const = 0;
};

struct CardContentResult {
  CardNodeRef root;
  std::shared_ptr<CardSubCardMap> subCards;
  // 0: no content built yet.
  uint64_t contentKey = 0;
  int32_t renderType = 0;
  int32_t ruleResult = kCardRuleNoMatch;
  uint8_t empty = 0;
};

class CardLabelData {
 public:
  // True when a card was built and its key is not 0; a result that has a
  // key already answers true at once.
  bool BuildContent(CardLabelFramework& framework, const PointStateDetail& state, CardContentResult& result,
                    const CardKeyList& keys, const CardValueLists& strings, const CardIntegerLists& integers,
                    CardMarkerRenderData* marker, const std::string& name,
                    const std::pair<std::string, std::string>& namePair, const CardParameterMap& parametersA,
                    const CardParameterMap& parametersB);

  // One attribute of the first element named `elementName` of the card
  // that the style of `styleKey` shows at level 20 in `state`. In URL mode
  // the value must be a "background-image: url(...)" text and the URL is
  // answered; an attribute without one is passed over.
  bool GetTemplateAttribute(CardLabelFramework& framework, uint64_t styleKey, int32_t state,
                            const std::string& elementName, const std::string& attributeName, std::string& out,
                            bool urlMode);

  // Resolves the style; with force state set, moves `point` to the style's
  // forced state or (unless keep state is set) to `state`.
  bool RefreshStyle(CardLabelFramework& framework, int32_t state, PointStateDetail& point);
  // Appends the table's element of every name found.
  bool CollectElements(CardLabelFramework& framework, const std::vector<std::string>& names,
                       std::vector<vitrel::SmartPtr<CardStyleElement>>& out);
  uint16_t SubStyleId() const;

  bool HasStateRecord(int32_t state, uint8_t subState) const;
  bool IsBound() const { return style_ && style_record_; }
  void SetNamedValue(const std::string& name, int32_t value) { named_values_[name] = value; }
  // Key (first << 32) | second; resolves the index when a table is given.
  void SetStyleKey(int32_t first, int32_t second, const CZvCardStyleTable* table);
  uint16_t PriorityValue(bool check, int32_t level) const;
  void ReleaseStyle(bool release);
  const CZvCardStyleTable* StyleTable(CardLabelFramework& framework) const;

  uint64_t StyleKey() const;
  int32_t styleIndex() const { return style_index_; }
  const CardStyleRef& style() const { return style_; }
  CardTemplateRecord* styleRecord() const { return style_record_.Get(); }

  int64_t styleTableId = 0;
  int32_t styleLevel = 0;
  uint16_t priorityValue = 0;
  uint8_t subStyleEnabled = 0;
  uint32_t extraKey = 0;
  uint8_t forceState = 0;
  uint8_t keepState = 0;
  uint16_t styleVersion = 0;

 private:
  const CZvCardStyleTable* ResolveStyle(CardLabelFramework& framework, uint64_t styleKey);

  CardStyleRef style_;
  CardTemplateRecordRef style_record_;
  int32_t style_key_high_ = 0;
  int32_t style_key_low_ = 0;
  int32_t style_index_ = kCardStyleNoId;
  std::map<std::string, int32_t> named_values_;
};

// The URL of a "background-image: url(...)" value; empty when the value is
// not one or its URL is empty.
std::string CardBackgroundImageUrl(const std::string& value);

}  // namespace veld
