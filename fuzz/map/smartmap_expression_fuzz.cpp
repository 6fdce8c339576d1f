// Smart-map expression texts of filter records: parsed into node trees,
// cloned, compared and searched for feature codes.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "smartmap/smart_expression.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  smartmap::CZvSmartMapExprDataParser parser;
  smartmap::SmartExprPtr root = parser.parser(fuzz::AsText(data, size));
  if (!root) return 0;
  smartmap::SmartExprPtr copy = root->clone();
  std::vector<std::string> codes;
  if (copy->hasFeatureCode()) copy->collectFeatureCodes(codes);
  (void)root->isEqual(*copy);
  return 0;
}
