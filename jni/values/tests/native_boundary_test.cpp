// The edge of the natives: what a C++ exception that reaches a native's
// handler turns into, and how Java's counts are held to their arrays.
#include "jni/values/native_boundary.h"

#include <gtest/gtest.h>
#include <stdint.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/log.h"

namespace orvo_jni {
namespace {

// A native's body in the form every native has, answering 7 when it
// returns normally.
int32_t GuardedNative(const std::function<void()>& body) try {
  body();
  return 7;
} catch (...) {
  return nativeFailed<int32_t>(__func__, -1);
}

TEST(NativeBoundaryTest, EveryExceptionBecomesTheNeutralValueAndOneLogLineNamingTheNative) {
  struct Case {
    const char* what;
    std::function<void()> body;
    std::string logged;
  };
  const std::vector<Case> cases = {
      {"bad_array_new_length", [] { throw std::bad_array_new_length(); }, "GuardedNative ran out of memory"},
      {"bad_alloc", [] { throw std::bad_alloc(); }, "GuardedNative ran out of memory"},
      {"std::exception", [] { throw std::length_error("vector too long"); }, "GuardedNative failed: vector too long"},
      {"not a std::exception", [] { throw 42; }, "GuardedNative failed with an unknown exception"},
  };
  for (const Case& c : cases) {
    platform::LogCapture log;
    EXPECT_EQ(-1, GuardedNative(c.body)) << c.what;
    const std::vector<platform::LogEntry> entries = log.Entries();
    ASSERT_EQ(1u, entries.size()) << c.what;
    EXPECT_EQ(platform::kLogError, entries[0].prio) << c.what;
    EXPECT_NE(std::string::npos, entries[0].message.find(c.logged)) << c.what << ": " << entries[0].message;
  }
  // A body that returns gives its own value and logs nothing.
  platform::LogCapture log;
  EXPECT_EQ(7, GuardedNative([] {}));
  EXPECT_TRUE(log.Entries().empty());
  // The default neutral value is the type's zero.
  auto pointerNative = []() -> const char* {
    try {
      throw std::runtime_error("x");
    } catch (...) {
      return nativeFailed<const char*>("pointerNative");
    }
  };
  EXPECT_EQ(nullptr, pointerNative());
}

TEST(NativeBoundaryTest, ACountOutsideItsArrayGivesTheArraysLength) {
  struct Case {
    int32_t count;
    int32_t length;
    int32_t want;
    bool logged;
  };
  const Case cases[] = {
      {0, 100, 0, false},
      {1, 100, 1, false},
      {100, 100, 100, false},
      {101, 100, 100, true},
      {INT32_MAX, 100, 100, true},
      {-1, 100, 100, true},
      {INT32_MIN, 100, 100, true},
      {5, 0, 0, true},
      {0, 0, 0, false},
      {3, -4, 0, true},
      {INT32_MAX, INT32_MAX, INT32_MAX, false},
  };
  for (const Case& c : cases) {
    platform::LogCapture log;
    EXPECT_EQ(c.want, countWithinArray("nativeCount", c.count, c.length)) << c.count << " of " << c.length;
    EXPECT_EQ(c.logged, log.Contains(platform::kMapcoreLogTag, "nativeCount was given"))
        << c.count << " of " << c.length;
  }
}

}  // namespace
}  // namespace orvo_jni
