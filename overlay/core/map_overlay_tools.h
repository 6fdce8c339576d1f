// Small conversions that several overlay items share.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

class MapOverlayTools {
 public:
  // A colour token value "#RRGGBB" or "#RRGGBBAA" (hexadecimal digits) as
  // 0xAARRGGBB; alpha FF when the token has no alpha digits. A value of at
  // most 6 characters or without the leading "#" gives 0 (and a log line);
  // a part with characters that are not hexadecimal digits reads as 0.
  static int32_t convert2ColorInt(std::string tokenValue);
};

}  // namespace veld
