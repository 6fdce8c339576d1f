/*
 * Runs the depth information parser over a table of good and malformed strings. Each row gives the
 * result, the fields expected afterwards and the log message, so the half-filled entry left by a
 * bad third part is checked as well.
 */
#include "labels/keys/point_label_depth_info.h"

#include <gtest/gtest.h>

#include "qtk/tests/host_log_capture.h"

namespace {

// The rows store the address of this array, which lets the type check below tell the two failures
// apart by comparing pointers.
const char kPartsMessage[] =
    "[DEEPINFO]\xEF\xBC\x9A"
    "AddDepthInfo splits.size() != 3";
const char kCodesMessage[] =
    "[DEEPINFO]\xEF\xBC\x9A"
    "AddDepthInfo splitsKV.size() != 2";

TEST(PointLabelDepthInfoTest, ParsesTextCodeAndSubCode) {
  struct Case {
    const char* source;
    bool ok;
    const char* text;
    int32_t code;
    int32_t subCode;
    const char* message;
  };
  // In "a||1-2" the empty middle field counts as a blank part and gives an empty text, while
  // "a|b|" fails because its empty last field gives no third part.
  const Case cases[] = {
      {"x| 2 km |10024-19", true, "2 km", 10024, 19, nullptr},
      {"a||1-2", true, "", 1, 2, nullptr},
      {"|b|1-2", true, "b", 1, 2, nullptr},
      {"a|\t b \r\n| 7 - 8x ", true, "b", 7, 8, nullptr},
      {"a|b", false, "", 0, 0, kPartsMessage},
      {"a|b|", false, "", 0, 0, kPartsMessage},
      {"a|b|c|d", false, "", 0, 0, kPartsMessage},
      {"a|b|12", false, "b", 0, 0, kCodesMessage},
      {"a|b|1-2-3", false, "b", 0, 0, kCodesMessage},
  };
  for (const Case& c : cases) {
    // A new capture and a new entry for each row keep log lines and fields of earlier rows out of
    // the checks.
    qtk_test::HostLogCapture log;
    veld::PointLabelDepthInfo info;
    EXPECT_EQ(c.ok, veld::GenDepthInfoWithString(info, c.source, veld::kLabelInfoDepth)) << c.source;
    EXPECT_EQ(c.text, info.text) << c.source;
    EXPECT_EQ(c.code, info.code) << c.source;
    EXPECT_EQ(c.subCode, info.subCode) << c.source;
    // The type is written as soon as the three parts are there.
    EXPECT_EQ(c.message == kPartsMessage ? veld::kLabelInfoName : veld::kLabelInfoDepth, info.type) << c.source;
    if (c.message != nullptr) {
      ASSERT_EQ(1u, log.lines().size()) << c.source;
      EXPECT_EQ(c.message, log.lines()[0].text);
      EXPECT_EQ("map", log.lines()[0].module);
      EXPECT_EQ("label", log.lines()[0].tag);
    } else {
      EXPECT_TRUE(log.lines().empty()) << c.source;
    }
  }
}

}  // namespace
