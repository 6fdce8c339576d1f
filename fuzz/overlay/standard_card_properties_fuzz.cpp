// A standard card item's property table from outside text: the bytes are
// lines of "key<TAB>value" pairs (a line without a tab is a key with an
// empty value). Whatever the text, the table is read without reading
// outside a buffer (ASan), widget id pairs come only from entries of two
// parts, and the values taken only from digit texts keep their ranges.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <string>
#include <utility>

#include "fuzz/fuzz_input.h"
#include "map_modules/components/standard_card/standard_card_properties.h"

namespace {

constexpr size_t kStandardCardPropertiesFuzzMaxBytes = 1 << 14;

void CheckStandardCardProperties(bool ok) {
  if (!ok) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kStandardCardPropertiesFuzzMaxBytes) return 0;
  const std::string text = fuzz::AsText(data, size);
  veld::CardParamList table;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    const size_t tab = line.find('\t');
    if (tab == std::string::npos) {
      table.emplace_back(line, "");
    } else {
      table.emplace_back(line.substr(0, tab), line.substr(tab + 1));
    }
    start = end + 1;
  }
  const veld::StandardCardProperties p = veld::ReadStandardCardProperties(table);
  for (const auto& pair : p.widgetIdPairs) {
    CheckStandardCardProperties(pair.first.find('.') == std::string::npos &&
                                pair.second.find('.') == std::string::npos);
    CheckStandardCardProperties(pair.first.find(',') == std::string::npos &&
                                pair.second.find(',') == std::string::npos);
  }
  CheckStandardCardProperties(!p.hasAlpha || p.alpha >= 0.0);
  CheckStandardCardProperties(p.animationToken >= 0);
  CheckStandardCardProperties(!p.hasLabelHeight || p.labelHeight >= 0.0);
  for (const auto& value : p.templateValues) CheckStandardCardProperties(!value.first.empty());
  return 0;
}
