// Style file versions compare by their dotted numbers (a byte compare
// would let "16.9.0.1" pass "16.10.0.321").
#include <gtest/gtest.h>

#include "OrvoCommon/proto/CustomMapStyle/custom_style_file.h"

namespace {

// An invalid version makes the call return 0 and clear the flag, so the flag alone tells "equal"
// from "not comparable".
TEST(CustomStyleVersionTest, DottedVersionsCompareNumerically) {
  struct Case {
    const char* a;
    const char* b;
    int order;
    bool valid;
  };
  const Case cases[] = {
      {"16.10.0.321", "16.10.0.321", 0, true},
      {"16.10.0.322", "16.10.0.321", 1, true},
      {"16.9.0.1", "16.10.0.321", -1, true},
      {"16.10.0.300", "16.10.0.321", -1, true},
      {"16.1", "16.10.0.321", -1, true},
      {"17", "16.10.0.321", 1, true},
      {"9.0", "16.10.0.321", -1, true},
      {"16.10.0.321.1", "16.10.0.321", 1, true},
      {"16.10.0.321.0", "16.10.0.321", 0, true},
      {"", "1", 0, false},
      {"16..1", "1", 0, false},
      {"16.10.x", "1", 0, false},
      {"1.4294967296", "1", 0, false},
      {"-1", "1", 0, false},
  };
  for (const Case& c : cases) {
    // Starts as the opposite of the expected flag, so a call that never writes it fails.
    bool valid = !c.valid;
    EXPECT_EQ(orvo_common::compareStyleVersions(c.a, c.b, &valid), c.order) << c.a;
    EXPECT_EQ(valid, c.valid) << c.a;
  }
}

}  // namespace
