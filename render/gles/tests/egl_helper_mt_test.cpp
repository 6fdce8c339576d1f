// The native-window handles of EglHelper are set from the host's thread
// while the GL thread reads and retires them.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/native_window.h"
#include "render/gles/egl_helper.h"

namespace {

// Stresses the window handles of one EglHelper without creating a context: a second thread keeps
// replacing the window while the test thread reads the current and old handles. Each value read
// must be zero or one of the four windows, so a torn or stray handle counts as a bad read.
TEST(EglHelperMtTest, WindowHandlesCrossThreads) {
  constexpr int kWindows = 4;
  constexpr int kRounds = 5000;
  std::vector<platform::NativeWindow*> windows;
  for (int i = 0; i < kWindows; ++i) {
    windows.push_back(platform::CreateNativeWindow(8 + i, 8, platform::kWindowFormatRgba8888));
  }
  auto handle = [&](int i) { return static_cast<int64_t>(reinterpret_cast<intptr_t>(windows[i % kWindows])); };
  auto known = [&](int64_t h) {
    // Zero is valid: the reader may run before the first or second window is set.
    if (h == 0) return true;
    for (int i = 0; i < kWindows; ++i) {
      if (h == handle(i)) return true;
    }
    return false;
  };

  vitrel::EglHelper helper;
  std::atomic<bool> done{false};
  std::thread host([&] {
    for (int round = 0; round < kRounds; ++round) {
      helper.setDisplayAndWindow(-1, handle(round));
    }
    done.store(true);
  });
  int badReads = 0;
  while (!done.load()) {
    if (!known(helper.GetNativeWindow())) ++badReads;
    if (!known(helper.GetOldNativeWindow())) ++badReads;
    // The test keeps ownership of the windows and releases them at the end.
    helper.DestroyOldNativeWindow();  // without the release flag: kept
  }
  host.join();
  EXPECT_EQ(0, badReads);
  // Round 4999 maps to window 3 and round 4998 to window 2.
  EXPECT_EQ(handle(kRounds - 1), helper.GetNativeWindow());
  EXPECT_EQ(handle(kRounds - 2), helper.GetOldNativeWindow());
  for (platform::NativeWindow* window : windows) platform::NativeWindowRelease(window);
}

}  // namespace
