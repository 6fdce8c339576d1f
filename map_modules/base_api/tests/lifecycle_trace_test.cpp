#include "map_modules/base_api/lifecycle_trace.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LifecycleTraceTest, EachCallReplacesTheSlotsTextAndCounts) {
  const int32_t before = veld::GetLifecycleTraceCount(6);
  veld::RecordLifecycleTrace(6, "first");
  veld::RecordLifecycleTrace(6, "second");
  EXPECT_EQ(veld::GetLifecycleTraceCount(6), before + 2);
  EXPECT_EQ(veld::GetLifecycleTrace(6), "second-" + std::to_string(before + 2) + ";");

  // A long text is cut to 127 bytes, the count included.
  veld::RecordLifecycleTrace(6, std::string(300, 'x').c_str());
  EXPECT_EQ(veld::GetLifecycleTrace(6), std::string(127, 'x'));

  // Slots outside 0..6 and null texts change nothing.
  veld::RecordLifecycleTrace(7, "ignored");
  veld::RecordLifecycleTrace(-1, "ignored");
  veld::RecordLifecycleTrace(6, nullptr);
  EXPECT_EQ(veld::GetLifecycleTraceCount(6), before + 3);
  EXPECT_EQ(veld::GetLifecycleTrace(7), "");
  EXPECT_EQ(veld::GetLifecycleTraceCount(-1), 0);
}

}  // namespace
