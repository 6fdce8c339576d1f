// Card style sheets as a style file's card container carries them, read
// into a card style table. A sheet reads whole or not at all, within the
// reader's limits; its style id reads alike on its own; a table read as a
// child takes its parent's strings first; and every record of every style
// expands (with the key "${cardKey}" and with every template name as a key)
// into a card of the table's templates or into none, as does the same
// sheet loaded on request as a child source, once.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "labels/card/card_template.h"
#include "style/card/card_rule_set.h"
#include "style/card/card_style_sheet.h"

namespace {

void CheckCardSheet(bool ok) {
  if (!ok) abort();
}

// Expands every record of the table's first styles at every level of its
// range; a built root names a template of the table.
void ExpandCardSheet(const CZvCardStyleTable& table, const std::vector<std::string>& names) {
  const size_t styles = table.styleCount();
  for (int32_t index = 0; index < static_cast<int32_t>(styles) && index < 16; ++index) {
    veld::CardStyleRef style = table.styleAt(index, 0);
    CheckCardSheet(static_cast<bool>(style));
    for (int32_t level = 0; level <= 22; ++level) {
      veld::CardTemplateRecord* record = style->recordAt(level, 0, 0);
      if (record == nullptr) continue;
      CheckCardSheet(record->minLevel <= level && level <= record->maxLevel);
      for (const veld::CardKeyList& keys : {veld::CardKeyList{veld::kCardKeyPlaceholder}, names}) {
        veld::CardParameterMap parameters;
        for (const std::string& key : keys) parameters[key] = key;
        veld::CardExpansionResult result;
        if (veld::ExpandCardTemplate(*record, table, keys, nullptr, nullptr, &parameters, result, style->subStyleId,
                                     static_cast<float>(level), nullptr)) {
          CheckCardSheet(result.root != nullptr && result.ruleResult != veld::kCardRuleNoMatch);
        }
      }
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint16_t id = 0;
  const bool identified = veld::ReadCardStyleSheetId(data, size, &id);
  std::shared_ptr<CZvCardStyleTable> table = veld::ReadCardStyleSheet(data, size, id, nullptr);
  if (!table) return 0;
  // A sheet that reads has a readable id and is within the limits.
  CheckCardSheet(identified && size <= veld::kCardSheetMaxBytes);
  CheckCardSheet(table->styleCount() <= veld::kCardSheetMaxStyles);
  // The names of its templates, as interned by the reader.
  std::vector<std::string> names;
  const size_t strings = table->dataStore()->StringCount();
  for (size_t i = 0; i < strings && names.size() < 32; ++i) {
    names.push_back(table->dataStore()->GetString(static_cast<int32_t>(i)));
    CheckCardSheet(!names.back().empty());
  }
  ExpandCardSheet(*table, names);
  // The same bytes as the child source of sub-style 1 of a parent sheet
  // (read when asked for, once): a sheet of another id is refused there.
  auto parent = std::make_shared<CZvCardStyleTable>();
  parent->dataStore()->Intern("parent");
  parent->addChildSource(1, std::string(reinterpret_cast<const char*>(data), size));
  std::shared_ptr<CZvCardStyleTable> child = parent->childTable(1, true);
  CheckCardSheet(static_cast<bool>(child) == (id == 1));
  CheckCardSheet(parent->childTable(1, true) == child && parent->childLoadCount() == 1);
  if (child) {
    CheckCardSheet(child->dataStore()->GetString(0) == "parent");
    ExpandCardSheet(*child, names);
  }
  return 0;
}
