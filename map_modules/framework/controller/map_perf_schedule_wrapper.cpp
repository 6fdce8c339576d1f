/*
 * Turns performance schedule messages in JSON into configurations and hands them out by map view
 * id. HandlePerfSchedule checks the message, maps its group and level names to numbers, fills a
 * configuration from the built-in document for that pair and passes it to StorePerfSchedule, which
 * keeps the latest one for the id. GetPerfSchedule gives a stored schedule out once, or again when
 * forced; a forced read can first send a debug file's text down the same path. The schedules and
 * their taken marks are guarded by m_mutex.
 */
#include "map_modules/framework/controller/map_perf_schedule_wrapper.h"

#include <cjson/cJSON.h>
#include <stdio.h>
#include <string.h>

#include <utility>

#include "map_modules/base_api/lifecycle_trace.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/controller/map_perf_documents.h"
#include "map_modules/framework/view_framework/map_perf_config_parser.h"
#include "qtk/file.h"

namespace veld {

namespace {

constexpr char kPerfScheduleTag[] = "performance";

struct PerfGradeRow {
  const char* group;
  int32_t grade;
  const char* name;
};
constexpr PerfGradeRow kPerfGradeRows[] = {
    {"high", kPerfGradeHigh, "device_grade_high3"},
    {"middle", kPerfGradeMiddle, "device_grade_middle3"},
    {"low", kPerfGradeLow, "device_grade_low3"},
};

struct PerfLevelRow {
  const char* name;
  int32_t level;
};
// Names count from 1 and levels from 0: "level_2" is level 1.
constexpr PerfLevelRow kPerfLevelRows[] = {{"level_1", 0}, {"level_2", 1}, {"level_3", 2}};

// The whole text of `path` when it holds 1 .. kPerfDebugFileMaxBytes bytes;
// else empty.
std::string PerfReadDebugFile(const std::string& path) {
  qtk::File file(path);
  if (!file.Exists()) return std::string();
  const int64_t size = file.Size();
  if (size <= 0 || size > kPerfDebugFileMaxBytes) return std::string();
  FILE* handle = qtk::OpenFile(path.c_str(), "rb");
  if (handle == nullptr) return std::string();
  std::string text(static_cast<size_t>(size), '\0');
  const size_t read = fread(&text[0], 1, text.size(), handle);
  qtk::CloseFile(handle);
  // A file that shrank after Size() gives a short read; the text is then dropped rather than
  // passed on as cut JSON.
  if (read != text.size()) return std::string();
  return text;
}

}  // namespace

MapPerfScheduleWrapper::MapPerfScheduleWrapper(std::string dataPath) : m_dataPath(std::move(dataPath)) {}

void MapPerfScheduleWrapper::setDataPath(const std::string& path) {
  qtk::AutoLock lock(m_mutex);
  m_dataPath = path;
}

// An unknown or null group leaves both outputs as they were, so the defaults of DevicePerfConfig
// stand.
void MapPerfScheduleWrapper::GradeOfGroup(const char* group, int32_t* grade, std::string* gradeName) {
  if (group == nullptr) return;
  for (const PerfGradeRow& row : kPerfGradeRows) {
    if (strcmp(group, row.group) != 0) continue;
    *grade = row.grade;
    *gradeName = row.name;
    return;
  }
}

void MapPerfScheduleWrapper::LevelOfName(const char* name, int32_t* level) {
  if (name == nullptr) return;
  for (const PerfLevelRow& row : kPerfLevelRows) {
    if (strcmp(name, row.name) == 0) {
      *level = row.level;
      return;
    }
  }
}

bool MapPerfScheduleWrapper::HandlePerfSchedule(int32_t code, const char* json) {
  VELD_LOGI(kPerfScheduleTag, "[this=%p]OnPerfSchedule: %d, %s", static_cast<void*>(this), code,
            json != nullptr ? json : "");
  if (json == nullptr) return false;
  cJSON* message = cJSON_Parse(json);
  if (message == nullptr) return false;
  const cJSON* group = cJSON_GetObjectItem(message, "actionGroup");
  const cJSON* action = cJSON_GetObjectItem(message, "actionId");
  const cJSON* name = cJSON_GetObjectItem(message, "actionName");
  // The cJSON type checks return false for null, so this covers missing keys as well as values of
  // the wrong type.
  if (!cJSON_IsObject(message) || !cJSON_IsString(group) || !cJSON_IsNumber(action) || !cJSON_IsString(name)) {
    VELD_LOGW(kPerfScheduleTag, "[this=%p]schedule without actionGroup, actionId or actionName",
              static_cast<void*>(this));
    cJSON_Delete(message);
    return false;
  }

  auto config = std::make_shared<DevicePerfConfig>();
  GradeOfGroup(group->valuestring, &config->grade, &config->name);
  VELD_LOGI(kPerfScheduleTag, "[this=%p]%d, %s", static_cast<void*>(this), config->grade, config->name.c_str());
  config->actionGroup = group->valuestring;
  config->actionId = action->valueint;
  LevelOfName(name->valuestring, &config->level);
  config->actionName = name->valuestring;
  if (const cJSON* view = cJSON_GetObjectItem(message, "mapviewid")) config->mapViewId = view->valueint;
  cJSON_Delete(message);

  if (config->grade <= kPerfGradeNone && config->level <= kPerfMaxLevel) {
    // Documents lie grade by grade, three levels each: "middle" with "level_2" is grade 1 and
    // level 1, so the index is 1 * 3 + 1 = 4.
    const char* document = GetBuiltinPerfDocument(config->grade * kPerfLevelsPerGrade + config->level);
    if (document != nullptr) MapPerfConfigParser().ParseText(document, strlen(document), *config);
  }

  const LightCloudConfig& light = config->light;
  char trace[kLifecycleTraceRecordSize];
  snprintf(trace, sizeof trace, "perf [%d][%d,%d,%d,%d,%d,%d,%d,%d]", config->grade, light.enable, light.shadow,
           light.reflection, light.bloom, light.prez, light.point, light.spot, light.fog);
  RecordLifecycleTrace(kPerfScheduleTraceSlot, trace);
  VELD_LOGI(kPerfScheduleTag, "[this=%p]%d, %d", static_cast<void*>(this), config->sectionMask, config->actionId);
  return StorePerfSchedule(config);
}

bool MapPerfScheduleWrapper::StorePerfSchedule(const std::shared_ptr<DevicePerfConfig>& schedule) {
  // A schedule without sections or with action id 0 is refused, and an earlier one for the view
  // stays in place.
  if (!schedule || schedule->sectionMask == 0 || schedule->actionId == 0) return false;
  qtk::AutoLock lock(m_mutex);
  m_schedules[schedule->mapViewId] = schedule;
  // Clearing the mark along with the replacement lets the view's next unforced read pick up the
  // new schedule.
  m_taken[schedule->mapViewId] = false;
  return true;
}

void MapPerfScheduleWrapper::ProcessDebug() {
  if (!m_debugFile.load(std::memory_order_acquire)) return;
  std::string path;
  {
    qtk::AutoLock lock(m_mutex);
    if (m_dataPath.empty()) return;
    path = m_dataPath;
  }
  if (path.back() != '/') path += '/';
  const std::string text = PerfReadDebugFile(path + kDebugFileName);
  if (text.empty()) return;
  VELD_LOGI(kPerfScheduleTag, "[this=%p]orvo perf json %s", static_cast<void*>(this), text.c_str());
  HandlePerfSchedule(0, text.c_str());
}

std::shared_ptr<DevicePerfConfig> MapPerfScheduleWrapper::GetPerfSchedule(bool force, int32_t id) {
  qtk::AutoLock lock(m_mutex);
  if (m_schedules.empty()) return nullptr;
  if (!force) {
    auto flag = m_taken.find(id);
    // Without force, an id that has no mark of its own gets null, even when a schedule is stored
    // under 0.
    if (flag == m_taken.end() || flag->second) return nullptr;
  }
  // ProcessDebug and StorePerfSchedule lock m_mutex again while it is held here, so the lock has
  // to be recursive. The lookup comes afterwards so that a schedule from the file can be the one
  // returned.
  if (force) ProcessDebug();
  auto found = m_schedules.find(id);
  if (found == m_schedules.end()) found = m_schedules.find(0);
  if (found == m_schedules.end()) return nullptr;
  // Marks the id asked for, not the one found: a forced read for view 5 that falls back to
  // schedule 0 leaves the mark of 0 as it was.
  m_taken[id] = true;
  return found->second;
}

void MapPerfScheduleWrapper::NotifyPerfScheduleDone(int32_t actionId) {
  orvo_app::IPerfSchedule* center = getScheduleCenter();
  VELD_LOGI(kPerfScheduleTag, "[this=%p]NotifyPerfScheduleDone %p, %d", static_cast<void*>(this),
            static_cast<void*>(center), actionId);
  // An action id of 0 or below is logged but not reported to the schedule center.
  if (actionId > 0 && center != nullptr) center->OnPerfScheduleDone(actionId);
}

}  // namespace veld
