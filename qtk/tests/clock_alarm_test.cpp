// The alarm device opens but does not answer the elapsed-time request: the
// clock falls back to CLOCK_BOOTTIME and closes the device.
#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "platform/alarm.h"
#include "qtk/clock.h"

namespace {

int AlarmTestOpenDescriptorsOf(const char* target) {
  int count = 0;
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  while (struct dirent* e = readdir(dir)) {
    std::string link = std::string("/proc/self/fd/") + e->d_name;
    char buf[PATH_MAX];
    ssize_t n = readlink(link.c_str(), buf, sizeof(buf) - 1);
    if (n <= 0) continue;
    buf[n] = 0;
    if (std::string(buf) == target) ++count;
  }
  closedir(dir);
  return count;
}

int64_t AlarmTestBoottimeMicros() {
  struct timespec ts;
  clock_gettime(CLOCK_BOOTTIME, &ts);
  return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

TEST(ClockAlarmTest, DeviceWithoutTimeRequestFallsBackToBoottime) {
  platform::SetAlarmDevicePath("/dev/null");
  const int before_fds = AlarmTestOpenDescriptorsOf("/dev/null");
  const int64_t before = AlarmTestBoottimeMicros();
  const int64_t first = qtk::MonotonicMicros();
  const int64_t after = AlarmTestBoottimeMicros();
  EXPECT_GE(first, before);
  EXPECT_LE(first, after);
  // The device was given up and its descriptor closed.
  EXPECT_EQ(AlarmTestOpenDescriptorsOf("/dev/null"), before_fds);
  const int64_t second = qtk::MonotonicMicros();
  EXPECT_GE(second, first);
  EXPECT_LE(second, AlarmTestBoottimeMicros());
  EXPECT_EQ(AlarmTestOpenDescriptorsOf("/dev/null"), before_fds);
  platform::SetAlarmDevicePath(nullptr);
}

}  // namespace
