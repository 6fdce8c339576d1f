// Depth information of a point label: the description lines that the labels
// of the 3rd label set carry besides their name, each a "|"-separated
// string "ignored | text | code-subCode".
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

enum ELabelInfoType : int32_t {
  // The label's own name entry (built by the caller).
  kLabelInfoName = 0,
  // An entry parsed from a depth-information string.
  kLabelInfoDepth = 1,
};

struct PointLabelDepthInfo {
  ELabelInfoType type = kLabelInfoName;
  std::string text;
  int32_t code = 0;
  int32_t subCode = 0;
};

// Parses `source` into `info`: an empty field between two bars counts as a
// blank part, the parts are trimmed of blanks, exactly three parts are
// needed (the second is the text) and the third must be two numbers joined
// by "-". False (with an information log line) otherwise; type and text are
// already written when only the third part fails.
bool GenDepthInfoWithString(PointLabelDepthInfo& info, std::string source, ELabelInfoType type);

}  // namespace veld
