// Card template selection and card nodes: a card style record names, for
// one point state of a card label, the templates that may be shown and an
// optional rule set that chooses among them from the label's keys and
// parameters. Expansion selects the template, builds its card node (its
// elements, anchor values and sub-style id) and the nodes of the sub-cards
// that the parameters map to.
//
// Threads: expansion runs on the caller's thread over read-only style data;
// the record's rule-set key and rules index are atomics, and the data store
// and the rule-set cache do their own locking.
#pragma once

#include <stdint.h>

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "labels/card/map_label_card_data.h"
#include "render/base/ref_counted.h"
#include "style/card/card_rule_set.h"
#include "style/card/card_style_table.h"
#include "style/card/card_template_record.h"

namespace veld {

// Rule result of an expansion that selected no template.
inline constexpr int32_t kCardRuleNoMatch = -1;
// Rule result of a template found by result selection.
inline constexpr int32_t kCardRuleResultSelected = 1;
// Integer lists per item of a card's integer lists.
inline constexpr size_t kCardIntegerListsPerItem = 5;

using CardIntegerLists = std::vector<std::array<std::vector<int64_t>, kCardIntegerListsPerItem>>;
using CardParameterMap = std::map<std::string, std::string>;
// Sub-card name to template name.
using CardSubCardNames = std::map<std::string, std::string>;

// What card content building and template selection ask of a card label's
// marker render data.
class CardMarkerRenderData {
 public:
  virtual ~CardMarkerRenderData() = default;
  virtual void ResetTemplateState() = 0;
  virtual void Prepare(const CardKeyList& keys, const CardValueLists& strings, const CardIntegerLists& integers,
                       float zoom) = 0;
  // Null when the render data has no element map.
  virtual const CardParameterMap* ElementMap() const = 0;
  // The names the parameter mapping changed.
  virtual void SetChangedNames(const std::vector<std::string>& names) = 0;
  // Prepares again after a parameter mapping.
  virtual void Reprepare(const CardKeyList& keys, const CardValueLists& strings, const CardIntegerLists& integers,
                         float zoom) = 0;
};

struct CardNode {
  std::string name;
  std::vector<vitrel::SmartPtr<CardStyleElement>> elements;
  int32_t anchorValues[2] = {0, 0};
  int32_t templateValue = 0;
  uint8_t templateFlag = 0;
  int16_t subStyleId = 0;
};

using CardNodeRef = std::shared_ptr<CardNode>;
using CardSubCardMap = std::map<std::string, CardNodeRef>;

struct CardExpansionResult {
  int32_t ruleResult = kCardRuleNoMatch;
  CardNodeRef root;
  std::shared_ptr<CardSubCardMap> subCards;
};

// Selects the template and builds the card root and the sub-cards into
// `result`; true when a card root was built. The element map (null: none)
// is the parameter map of the selection. A non-zero sub-style id expands
// against the table's child table of that id when it is loaded.
bool ExpandCardTemplate(CardTemplateRecord& record, const CZvCardStyleTable& table, const CardKeyList& keys,
                        const CardValueLists* strings, const CardIntegerLists* integers,
                        const CardParameterMap* elements, CardExpansionResult& result, uint16_t subStyleId, float zoom,
                        CardMarkerRenderData* marker);

// The rule result; `*outEntry` is the selected entry (null when none) and
// `outSubCards` the sub-cards the parameters map to.
int32_t SelectCardTemplate(CardTemplateRecord& record, const CZvCardStyleTable& table, const CardKeyList& keys,
                           const CardValueLists* strings, const CardIntegerLists* integers,
                           const CardParameterMap& parameters, CardMarkerRenderData* marker,
                           const CardTemplateEntry** outEntry, float zoom, CardSubCardNames& outSubCards);

// Empty when the template does not exist.
CardNodeRef BuildCardNode(const CZvCardStyleTable& table, const CardTemplateEntry& entry);
CardNodeRef BuildCardNodeByName(const CZvCardStyleTable& table, const std::string& templateName);

}  // namespace veld
