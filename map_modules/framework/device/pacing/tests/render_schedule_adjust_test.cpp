#include "map_modules/framework/device/pacing/render_schedule_adjust.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdarg.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "map_modules/base_api/tests/map_log_capture.h"
#include "render/base/engine_types.h"

namespace veld {
namespace {

struct ThreadSchedule {
  int nice = 0;
  int cpuCount = 0;       // CPUs in the affinity mask
  bool onlyLast = false;  // the mask holds exactly the last online CPU
};

ThreadSchedule ReadSchedule() {
  ThreadSchedule s;
  pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  errno = 0;
  s.nice = getpriority(PRIO_PROCESS, static_cast<id_t>(tid));
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(tid, sizeof set, &set);
  s.cpuCount = CPU_COUNT(&set);
  int last = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN)) - 1;
  s.onlyLast = s.cpuCount == 1 && CPU_ISSET(last, &set);
  return s;
}

// Runs `body` on a fresh thread, so the test thread keeps its schedule.
void OnFreshThread(const std::function<void()>& body) {
  std::thread t(body);
  t.join();
}

TEST(RenderScheduleAdjustTest, RendererCheckDecidesPinning) {
  struct Case {
    int32_t vendor;
    const char* renderer;
    bool checked;
    bool pin;
  } cases[] = {
      {1, "llvmpipe (LLVM 15.0.6, 256 bits)", true, true},
      {0, "Mali-G78", true, true},
      {5, "Adreno (TM) 660", true, true},
      {1, "PowerVR Rogue GE8320", true, false},
      {5, "Imagination PowerVR B-Series", true, false},
      {2, "Mali-G78", false, false},
      {3, "Mali-G78", false, false},
      {6, "Mali-G78", false, false},
  };
  for (const Case& k : cases) {
    RenderScheduleAdjust_Android a(true);
    a.CheckRenderer(k.vendor, k.renderer);
    EXPECT_EQ(a.isRendererChecked(), k.checked) << k.vendor << " " << k.renderer;
    EXPECT_EQ(a.isPinToLastCore(), k.pin) << k.vendor << " " << k.renderer;
  }
  // An unchecked renderer is tried again at the next render; a checked one
  // stays as decided.
  RenderScheduleAdjust_Android a(true);
  a.CheckRenderer(2, "Mali");
  a.CheckRenderer(1, "Mali");
  EXPECT_TRUE(a.isPinToLastCore());
  a.CheckRenderer(1, "PowerVR");
  EXPECT_TRUE(a.isPinToLastCore());
}

TEST(RenderScheduleAdjustTest, SwitchedOffChangesNothing) {
  OnFreshThread([] {
    ThreadSchedule before = ReadSchedule();
    RenderScheduleAdjust_Android a(false);
    a.Schedule(1, "llvmpipe");
    ThreadSchedule after = ReadSchedule();
    EXPECT_EQ(after.nice, before.nice);
    EXPECT_EQ(after.cpuCount, before.cpuCount);
    EXPECT_FALSE(a.isRendererChecked());
    EXPECT_FALSE(a.isPriorityDone());
  });
}

TEST(RenderScheduleAdjustTest, RaisesPriorityOnceAndPinsAtEveryRender) {
  maptest::MapLogCapture log;
  OnFreshThread([&log] {
    ThreadSchedule before = ReadSchedule();
    RenderScheduleAdjust_Android a(true);
    a.Schedule(1, "llvmpipe");
    ThreadSchedule first = ReadSchedule();
    EXPECT_TRUE(a.isPriorityDone());
    // Lowering the nice value needs the right to do so; without it the
    // failure is logged and rendering goes on.
    if (first.nice != RenderScheduleAdjust_Android::kRenderThreadNice) {
      EXPECT_EQ(first.nice, before.nice);
      EXPECT_TRUE(log.Contains("setpriority error = "));
    } else {
      EXPECT_FALSE(log.Contains("setpriority error = "));
    }
    // The same for the affinity when the last core is outside the
    // process's allowed set.
    EXPECT_EQ(log.Contains("sched_setaffinity error = "), !first.onlyLast);

    // The priority is raised once; the affinity again at every render.
    pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
    setpriority(PRIO_PROCESS, static_cast<id_t>(tid), before.nice);
    cpu_set_t all;
    CPU_ZERO(&all);
    for (int i = 0; i < sysconf(_SC_NPROCESSORS_ONLN); ++i) CPU_SET(i, &all);
    sched_setaffinity(tid, sizeof all, &all);
    a.Schedule(1, "llvmpipe");
    ThreadSchedule second = ReadSchedule();
    EXPECT_EQ(second.nice, before.nice);
    EXPECT_EQ(second.onlyLast, first.onlyLast);
  });
}

TEST(RenderScheduleAdjustTest, PowerVrAndOtherVendorsRaisePriorityWithoutPinning) {
  struct Case {
    int32_t vendor;
    const char* renderer;
  } cases[] = {{1, "PowerVR Rogue"}, {2, "llvmpipe"}};
  for (const Case& k : cases) {
    OnFreshThread([&k] {
      ThreadSchedule before = ReadSchedule();
      RenderScheduleAdjust_Android a(true);
      a.Schedule(k.vendor, k.renderer);
      ThreadSchedule after = ReadSchedule();
      EXPECT_TRUE(a.isPriorityDone()) << k.renderer;
      EXPECT_FALSE(a.isPinToLastCore()) << k.renderer;
      EXPECT_EQ(after.cpuCount, before.cpuCount) << k.renderer;
    });
  }
}

}  // namespace
}  // namespace veld
