/*
 * Checks the window's creation limits, its geometry overrides, its answers to a null window and
 * its reference count. A created window carries one reference owned by the caller, so each test
 * that gets a window ends with a matching release. Setting the buffers geometry changes what the
 * getters report, while the size and format given at creation stay available to return to.
 */
#include "platform/native_window.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

TEST(NativeWindowTest, CreateKeepsSizeAndFormatAndRefusesBadArguments) {
  platform::NativeWindow* window = platform::CreateNativeWindow(1080, 1920, platform::kWindowFormatRgba8888);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(platform::NativeWindowGetWidth(window), 1080);
  EXPECT_EQ(platform::NativeWindowGetHeight(window), 1920);
  EXPECT_EQ(platform::NativeWindowGetFormat(window), platform::kWindowFormatRgba8888);
  platform::NativeWindowRelease(window);

  struct Case {
    int32_t width, height, format;
  };
  const int32_t max = platform::kNativeWindowMaxDimension;
  // Each row breaks at least one rule: both sides must be from 1 to max, and the format must be a
  // known one. Format 0 is refused here, though NativeWindowSetBuffersGeometry accepts it.
  // INT32_MIN covers the value whose negation overflows.
  const Case bad[] = {{0, 10, 1},       {10, 0, 1},  {-1, 10, 1}, {10, -1, 1},  {max + 1, 10, 1},
                      {10, max + 1, 1}, {10, 10, 0}, {10, 10, 3}, {10, 10, -1}, {INT32_MIN, INT32_MIN, 1}};
  for (const Case& c : bad) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " format " << c.format);
    EXPECT_EQ(platform::CreateNativeWindow(c.width, c.height, c.format), nullptr);
  }
  // The limit itself is still allowed, on both sides at once.
  platform::NativeWindow* largest = platform::CreateNativeWindow(max, max, platform::kWindowFormatRgb565);
  ASSERT_NE(largest, nullptr);
  platform::NativeWindowRelease(largest);
}

TEST(NativeWindowTest, BuffersGeometryOverridesAndRestoresTheWindowsOwn) {
  platform::NativeWindow* window = platform::CreateNativeWindow(800, 600, platform::kWindowFormatRgba8888);
  ASSERT_NE(window, nullptr);
  // Each step applies to the state left by the one before.
  struct Step {
    int32_t width, height, format;
    int32_t result;
    int32_t want_width, want_height, want_format;
  };
  const int32_t max = platform::kNativeWindowMaxDimension;
  // Size and format fall back separately: 0x0 restores 800x600 and format 0 restores format 1. So
  // 0x0 with Rgbx8888 gives 800x600 with format 2, and the next step's format 0 gives 1, not the 2
  // left before it. A refused step changes nothing, hence the repeated 320, 240, 4.
  const Step steps[] = {
      {640, 480, 0, 0, 640, 480, 1},
      {320, 240, platform::kWindowFormatRgb565, 0, 320, 240, 4},
      {0, 480, 0, -EINVAL, 320, 240, 4},  // only one side zero
      {640, 0, 0, -EINVAL, 320, 240, 4},
      {-640, -480, 0, -EINVAL, 320, 240, 4},
      {max + 1, 10, 0, -EINVAL, 320, 240, 4},
      {10, 10, 3, -EINVAL, 320, 240, 4},  // unknown format
      {0, 0, platform::kWindowFormatRgbx8888, 0, 800, 600, 2},
      {max, 1, 0, 0, max, 1, 1},
      {0, 0, 0, 0, 800, 600, 1},  // back to the window's own
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.width << "x" << s.height << " format " << s.format);
    EXPECT_EQ(platform::NativeWindowSetBuffersGeometry(window, s.width, s.height, s.format), s.result);
    EXPECT_EQ(platform::NativeWindowGetWidth(window), s.want_width);
    EXPECT_EQ(platform::NativeWindowGetHeight(window), s.want_height);
    EXPECT_EQ(platform::NativeWindowGetFormat(window), s.want_format);
  }
  platform::NativeWindowRelease(window);
}

// Getters report the error as a negative number, which no valid size can be. Acquire and release
// have no result to check; the test only needs them to return.
TEST(NativeWindowTest, NullWindowIsAnError) {
  EXPECT_EQ(platform::NativeWindowGetWidth(nullptr), -EINVAL);
  EXPECT_EQ(platform::NativeWindowGetHeight(nullptr), -EINVAL);
  EXPECT_EQ(platform::NativeWindowGetFormat(nullptr), -EINVAL);
  EXPECT_EQ(platform::NativeWindowSetBuffersGeometry(nullptr, 1, 1, 1), -EINVAL);
  platform::NativeWindowAcquire(nullptr);
  platform::NativeWindowRelease(nullptr);
}

// Under AddressSanitizer a window freed too early shows as a use after free
// and one never freed as a leak.
TEST(NativeWindowTest, LastReleaseFreesTheWindow) {
  platform::NativeWindow* window = platform::CreateNativeWindow(4, 4, platform::kWindowFormatRgba8888);
  ASSERT_NE(window, nullptr);
  platform::NativeWindowAcquire(window);
  platform::NativeWindowAcquire(window);
  // The count went from 1 to 3 with the two acquires; these two releases bring it back to 1, so
  // the window must still be readable below.
  platform::NativeWindowRelease(window);
  platform::NativeWindowRelease(window);
  EXPECT_EQ(platform::NativeWindowGetWidth(window), 4);
  platform::NativeWindowRelease(window);
}

}  // namespace
