/*
 * Holds the alarm device path in an atomic pointer that names either the built-in default or a
 * stored copy of the caller's string.
 */
#include "platform/alarm.h"

#include <atomic>
#include <string>

namespace platform {
namespace {
const char kDefaultAlarmPath[] = "/dev/alarm";
std::atomic<const char*> g_alarm_path{kDefaultAlarmPath};
std::string g_alarm_path_storage;
}  // namespace

const char* AlarmDevicePath() { return g_alarm_path.load(std::memory_order_acquire); }

void SetAlarmDevicePath(const char* path) {
  if (path == nullptr) {
    g_alarm_path.store(kDefaultAlarmPath, std::memory_order_release);
    return;
  }
  // The copy is filled before its pointer is published, so the caller's buffer need not outlive
  // the call.
  g_alarm_path_storage = path;
  g_alarm_path.store(g_alarm_path_storage.c_str(), std::memory_order_release);
}

}  // namespace platform
