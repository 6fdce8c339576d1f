// The release form of ENGINE_ASSERT, compiled here on purpose in a test
// program (which is otherwise a checked build); this file is a unit of its
// own (cmake/TestOwnUnits.cmake), so the setting stays local to it.
#undef ENGINE_CHECKS
#define ENGINE_CHECKS 0
#include <gtest/gtest.h>

#include "qtk/engine_assert.h"

namespace {

TEST(EngineAssertUncheckedTest, ConditionIsNeitherEvaluatedNorFatal) {
  int evaluations = 0;
  ENGINE_ASSERT(++evaluations == 100);
  ENGINE_ASSERT(false);
  EXPECT_EQ(evaluations, 0);
}

}  // namespace
