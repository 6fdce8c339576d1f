// Checks of process-wide first states (a counter's first value, a default
// before anything was set) in a freshly started copy of the test program, so
// that the test holds in any order and when repeated: the threadsafe death-test
// style starts the program anew with only the running test selected and runs
// the checks there.
#pragma once

#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace qtktest {

// `checks` answers an empty text when every check held, else what failed; the
// text is printed by the fresh copy and shown in the failure.
inline void ExpectInFreshProcess(const std::function<std::string()>& checks) {
  const std::string style = GTEST_FLAG_GET(death_test_style);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const std::string failed = checks();
        if (!failed.empty()) fprintf(stderr, "%s\n", failed.c_str());
        std::_Exit(failed.empty() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  GTEST_FLAG_SET(death_test_style, style);
}

}  // namespace qtktest
