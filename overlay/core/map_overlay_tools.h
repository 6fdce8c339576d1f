// Small conversions that several overlay items share.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

class MapBaseOverlayItem;

// The value of theme token `key` under `theme` and `mode`, read through a
// handler of the theme service of `item`'s owner view (released again).
// False, `value` left alone, when the key is empty, there is no view or
// service, no handler could be made (a log line under `tag`) or the key
// names no token kind. True with the value, which may be empty.
bool ReadItemThemeToken(const MapBaseOverlayItem& item, const std::string& key, const std::string& theme, int32_t mode,
                        const char* tag, std::string* value);

class MapOverlayTools {
 public:
  // A colour token value "#RRGGBB" or "#RRGGBBAA" (hexadecimal digits) as
  // 0xAARRGGBB; alpha FF when the token has no alpha digits. A value of at
  // most 6 characters or without the leading "#" gives 0 (and a log line);
  // a part with characters that are not hexadecimal digits reads as 0.
  static int32_t convert2ColorInt(std::string tokenValue);
};

}  // namespace veld
