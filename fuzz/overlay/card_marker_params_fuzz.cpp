// Card marker texts from outside input: the bytes are a card layout's
// parameter JSON, then (after the first NUL, or the whole input when there
// is none) a card XML. The JSON's scalar members become placeholder lists and
// are substituted into the XML. Whatever the input, the lists stay parallel,
// no substituted value can put a '<' or '"' of its own into the XML, and
// nothing is read outside a buffer (ASan).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "overlay/point/card_marker_text.h"

namespace {

constexpr size_t kCardMarkerParamsFuzzMaxBytes = 1 << 14;

void CheckCardMarkerParams(bool ok) {
  if (!ok) abort();
}

size_t Count(const std::string& text, char c) {
  size_t n = 0;
  for (const char x : text) n += x == c ? 1 : 0;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kCardMarkerParamsFuzzMaxBytes) return 0;
  const std::string input = fuzz::AsText(data, size);
  const size_t split = input.find('\0');
  const std::string json = input.substr(0, split);
  const std::string xml = split == std::string::npos ? input : input.substr(split + 1);

  std::vector<std::pair<std::string, std::string>> pairs;
  if (!veld::ReadCardLayoutParams(json, pairs)) CheckCardMarkerParams(pairs.empty());
  std::vector<std::string> keys;
  std::vector<std::string> values;
  veld::AppendCardLayoutPlaceholders(pairs, 2, keys, values);
  CheckCardMarkerParams(keys.size() == values.size());
  CheckCardMarkerParams(keys.size() <= pairs.size() * 2);

  std::map<std::string, std::string> params(pairs.begin(), pairs.end());
  std::string out = xml;
  veld::SubstituteCardXml(out, params);
  // Only the XML's own markup survives: substitution removes placeholder
  // text and inserts escaped values, which hold no '<' or '"'.
  CheckCardMarkerParams(Count(out, '<') <= Count(xml, '<'));
  CheckCardMarkerParams(Count(out, '"') <= Count(xml, '"'));
  return 0;
}
