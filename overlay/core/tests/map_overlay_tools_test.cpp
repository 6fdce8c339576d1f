#include "overlay/core/map_overlay_tools.h"

#include <gtest/gtest.h>

#include <string>

#include "map_modules/base_api/tests/map_log_capture.h"

namespace veld {
namespace {

TEST(MapOverlayToolsTest, ColorTokensBecomeArgbWithAlphaFirst) {
  struct Case {
    const char* token;
    uint32_t argb;
  };
  const Case cases[] = {
      {"#FF8000", 0xFFFF8000u},                                   // no alpha digits: opaque
      {"#FF800080", 0x80FF8000u},                                 // alpha written last, first in the result
      {"#ff8000", 0xFFFF8000u},                                   // lower-case digits
      {"#00000000", 0x00000000u},     {"#FFFFFF7", 0x00FFFFFFu},  // one alpha digit is not a part: 0
      {"#GG8000", 0xFF008000u},                                   // non-hex digits read as 0, never stop the program
      {"#\xff\x80zz!!", 0xFF000000u},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.argb, static_cast<uint32_t>(MapOverlayTools::convert2ColorInt(c.token))) << c.token;
  }
}

TEST(MapOverlayToolsTest, ShortOrUnmarkedTokensGiveZeroAndALogLine) {
  for (const char* token : {"#FF80", "#FF800", "", "FF8000FF", "0xFF8000"}) {
    maptest::MapLogCapture log;
    EXPECT_EQ(0, MapOverlayTools::convert2ColorInt(token)) << token;
    EXPECT_TRUE(log.Contains("tokenValue error! tokenValue:" + std::string(token) + " colorInt:0")) << token;
  }
  maptest::MapLogCapture log;
  MapOverlayTools::convert2ColorInt("#FF800080");
  EXPECT_TRUE(log.Contains("tokenValue:#FF800080 convert:80FF8000 colorInt:"));
}

}  // namespace
}  // namespace veld
