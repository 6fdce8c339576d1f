#include "map_modules/framework/device/pacing/render_schedule_adjust.h"

#include <errno.h>
#include <sched.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "map_modules/framework/device/pacing/frame_rate_controller.h"

namespace veld {

namespace {

// GPUs on which the render thread is not pinned.
const char kRsaPowerVR[] = "PowerVR";
// Bits of the CPU set handed to the kernel.
constexpr int kRsaCpuSetBits = 1024;
static_assert(sizeof(cpu_set_t) * 8 == kRsaCpuSetBits, "cpu_set_t is expected to hold 1024 bits");

// Online processors, taken once per process.
int RsaOnlineCpuCount() {
  static const int count = static_cast<int>(sysconf(_SC_NPROCESSORS_ONLN));
  return count;
}

}  // namespace

RenderScheduleAdjust_Android::RenderScheduleAdjust_Android(bool enabled) : m_enabled(enabled) {}

RenderScheduleAdjust_Android::~RenderScheduleAdjust_Android() = default;

void RenderScheduleAdjust_Android::Schedule(int32_t renderVendor, const char* rendererName) {
  if (!m_enabled) return;
  CheckRenderer(renderVendor, rendererName);
  RealSchedule();
}

void RenderScheduleAdjust_Android::CheckRenderer(int32_t renderVendor, const char* rendererName) {
  if (m_rendererChecked) return;
  if (renderVendor != 0 && renderVendor != 1 && renderVendor != 5) return;
  m_rendererChecked = true;
  m_pinToLastCore = rendererName == nullptr || strstr(rendererName, kRsaPowerVR) == nullptr;
}

void RenderScheduleAdjust_Android::RealSchedule() {
  pid_t tid = static_cast<pid_t>(syscall(SYS_gettid));
  if (!m_priorityDone) {
    m_priorityDone = true;
    if (setpriority(PRIO_PROCESS, static_cast<id_t>(tid), kRenderThreadNice) != 0) {
      RLOOP_REPORT("maps", "[this=%p]setpriority error = %d", static_cast<void*>(this), errno);
    }
  }
  if (!m_pinToLastCore) return;
  int last = RsaOnlineCpuCount() - 1;
  if (last < 0) {
    RLOOP_LOGI("maps", "[this=%p]max_thread_concurrency number = %d", static_cast<void*>(this), last);
    return;
  }
  // cpu_set_t holds exactly 1024 bits; it lives on the stack so that the
  // per-render call does not allocate.
  cpu_set_t set;
  CPU_ZERO(&set);
  if (last < kRsaCpuSetBits) CPU_SET(last, &set);
  if (sched_setaffinity(tid, sizeof set, &set) != 0) {
    RLOOP_LOGI("maps", "[this=%p]sched_setaffinity error = %d", static_cast<void*>(this), errno);
  }
}

}  // namespace veld
