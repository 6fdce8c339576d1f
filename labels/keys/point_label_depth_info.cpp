/*
 * Parses one bar-separated description line into a PointLabelDepthInfo. The string is split twice,
 * first at the bars and then at the dash of the third part, and a wrong number of pieces at either
 * step logs a line and returns false.
 */
#include "labels/keys/point_label_depth_info.h"

#include <stdlib.h>

#include <vector>

#include "glyph/label_base/label_log.h"
#include "qtk/strings.h"

namespace veld {

namespace {

constexpr size_t kDepthInfoParts = 3;
constexpr size_t kCodeParts = 2;

}  // namespace

bool GenDepthInfoWithString(PointLabelDepthInfo& info, std::string source, ELabelInfoType type) {
  // A run of bars is one separator to the splitter: keep an empty field.
  qtk::ReplaceAll(source, "||", "| |");
  std::vector<std::string> parts;
  qtk::SplitString(source, "|", parts);
  if (parts.size() != kDepthInfoParts) {
    LABEL_LOGI(kLabelLogTagLabel,
               "[DEEPINFO]\xEF\xBC\x9A"
               "AddDepthInfo splits.size() != 3");
    return false;
  }
  for (std::string& part : parts) qtk::Trim(part);
  // These writes come before the code check, so a caller that gets false may hold a half-filled
  // entry.
  info.type = type;
  info.text = parts[1];
  std::vector<std::string> codes;
  qtk::SplitString(parts[2], "-", codes);
  if (codes.size() != kCodeParts) {
    LABEL_LOGI(kLabelLogTagLabel,
               "[DEEPINFO]\xEF\xBC\x9A"
               "AddDepthInfo splitsKV.size() != 2");
    return false;
  }
  // atoi skips leading blanks and stops at the first non-digit, so "7 - 8x" gives 7 and 8.
  info.code = atoi(codes[0].c_str());
  info.subCode = atoi(codes[1].c_str());
  return true;
}

}  // namespace veld
