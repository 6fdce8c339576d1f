/*
 * Checks that ENGINE_ASSERT in a checked build evaluates its condition once and, on failure, logs
 * it before aborting.
 */
#include "qtk/engine_assert.h"

#include <gtest/gtest.h>

namespace {

// Test programs are checked builds.
static_assert(ENGINE_CHECKS == 1, "test programs compile with ENGINE_CHECKS=1");

TEST(EngineAssertTest, HoldingConditionIsEvaluatedOnceAndPasses) {
  int evaluations = 0;
  ENGINE_ASSERT(++evaluations == 1);
  // A second evaluation would leave 2 here.
  EXPECT_EQ(evaluations, 1);
}

TEST(EngineAssertDeathTest, FailingConditionLogsItsTextAndPlaceThenAborts) {
  const int* missing = nullptr;
  EXPECT_DEATH(ENGINE_ASSERT(missing != nullptr),
               "assertion failed: missing != nullptr \\(.*engine_assert_test\\.cpp:[0-9]+\\)");
}

}  // namespace
