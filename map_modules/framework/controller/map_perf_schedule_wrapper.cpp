#include "map_modules/framework/controller/map_perf_schedule_wrapper.h"

#include <stdio.h>

#include <utility>

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

namespace {

constexpr char kPerfTag[] = "performance";

// The whole text of `path`; empty when it cannot be read.
std::string ReadTextFile(const std::string& path) {
  std::string text;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return text;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, got);
  fclose(file);
  return text;
}

}  // namespace

MapPerfScheduleWrapper::MapPerfScheduleWrapper(std::string debugDirectory)
    : m_debugDirectory(std::move(debugDirectory)) {}

bool MapPerfScheduleWrapper::OnPerfSchedule(int32_t code, const std::string& json) {
  (void)code;
  (void)json;
  VELD_LOGI(kPerfTag, "[this=%p]perf schedule not read: no schedule reader in this build", static_cast<void*>(this));
  return false;
}

bool MapPerfScheduleWrapper::StorePerfSchedule(const std::shared_ptr<DevicePerfConfig>& schedule) {
  if (!schedule || schedule->sectionMask == 0 || schedule->actionId == 0) return false;
  qtk::AutoLock lock(m_mutex);
  m_schedules[schedule->mapViewId] = schedule;
  m_fetched[schedule->mapViewId] = false;
  return true;
}

void MapPerfScheduleWrapper::ProcessDebug() {
  if (m_debugDirectory.empty()) return;
  const std::string text = ReadTextFile(m_debugDirectory + "/" + kDebugFileName);
  if (text.empty()) return;
  VELD_LOGI(kPerfTag, "[this=%p]orvo perf json %s", static_cast<void*>(this), text.c_str());
  OnPerfSchedule(0, text);
}

std::shared_ptr<DevicePerfConfig> MapPerfScheduleWrapper::GetPerfSchedule(bool force, int32_t id) {
  qtk::AutoLock lock(m_mutex);
  auto flag = m_fetched.find(id);
  if (!force && (flag == m_fetched.end() || flag->second)) return nullptr;
  if (m_schedules.empty()) return nullptr;
  if (force) ProcessDebug();
  auto found = m_schedules.find(id);
  if (found == m_schedules.end()) found = m_schedules.find(0);
  if (found == m_schedules.end()) return nullptr;
  m_fetched[id] = true;
  return found->second;
}

}  // namespace veld
