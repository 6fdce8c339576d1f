/*
 * Records on disk that a render-pass split was reported, without writing on the calling thread.
 * SaveConfig checks the render system's status and hands over to ToSaveConfig, which queues a save
 * task on the framework's pool; the task's Run calls WriteConfigToFile, which has BuildFile lay
 * out the bytes and gives them to the host file store. The split flag travels inside the task, so
 * no state is shared between threads here. A true from SaveConfig or ToSaveConfig means queued,
 * not written: a failed write shows up only in the log.
 */
#include "map_modules/framework/device/render_pass_split_config.h"

#include <inttypes.h>
#include <stdio.h>

#include "map_modules/base_api/host_file_store.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/framework/device/pso_cache.h"
#include "render/framework/framework.h"
#include "render/framework/tasks/async_task_proxy.h"
#include "render/system/render_system.h"

namespace veld {

namespace {

constexpr char kSplitTag[] = "maps";
constexpr char kSplitTaskName[] = "RenderPassSplitConfigSaveTask";
constexpr size_t kSplitTaskNameChars = 64;

// Stores the low byte first whatever the host's byte order: the value 1 in 4 bytes becomes 01 00
// 00 00. `bytes` must not exceed 8, as a shift by 64 is undefined.
void SplitPut(uint8_t* p, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

}  // namespace

// The fields sit at offsets 0, 4 and 12. The 64-bit one is not 8-byte aligned, so a plain struct
// copy could add padding and break the 16-byte layout.
void RenderPassSplitConfig::BuildFile(bool split, uint8_t (&out)[kRenderPassSplitFileBytes]) {
  SplitPut(out, kRenderPassSplitFirstField, 4);
  SplitPut(out + 4, kRenderPassSplitSecondField, 8);
  SplitPut(out + 12, split ? 1u : 0u, 4);
}

bool RenderPassSplitConfig::SaveConfig(vitrel::Framework* framework) {
  vitrel::RenderSystem* system = framework != nullptr ? framework->GetRenderSystem() : nullptr;
  // Any other status ends here without a log line, so false can also mean that there was nothing
  // to save.
  if (system == nullptr || system->GetLastErrorCode() != kRenderPassSplitStatusCode) return false;
  VELD_LOGI(kSplitTag, "to SaveConfig");
  if (ToSaveConfig(framework, false)) {
    ::veld::MapLogReport(kSplitTag, __func__, __LINE__, "RenderPassSplitConfig::ToSaveConfig Emit Task OK");
    return true;
  }
  ::veld::MapLogReport(kSplitTag, __func__, __LINE__, "RenderPassSplitConfig::ToSaveConfig Emit Task ERROR");
  return false;
}

bool RenderPassSplitConfig::ToSaveConfig(vitrel::Framework* framework, bool /*flag*/) {
  vitrel::Task* proxy = FrameworkTaskPool(framework);
  if (proxy == nullptr) {
    VELD_LOGI(kSplitTag, "RenderPassSplitConfig proxy is nullptr");
    return false;
  }
  VELD_LOGI(kSplitTag, "ToSaveConfig Emit RenderPassSplitConfigSaveTask");
  // The task carries true whatever `flag` was passed; a zero split flag reaches the file only
  // through a direct WriteConfigToFile(false).
  vitrel::SmartPtr<RenderPassSplitConfigSaveTask> task = vitrel::MakeSmart<RenderPassSplitConfigSaveTask>(true);
  const bool added = zrc::AsyncTaskProxy::addTaskIfRunning(proxy, task.Get());
  if (!added) {
    VELD_LOGI(kSplitTag, "add RenderPassSplitConfigSaveTask failed, task:%p, taskProxy status:%i",
              static_cast<void*>(task.Get()), static_cast<int>(proxy->GetState()));
  }
  return added;
}

bool RenderPassSplitConfig::WriteConfigToFile(bool split) {
  uint8_t bytes[kRenderPassSplitFileBytes];
  BuildFile(split, bytes);
  HostFileStore* store = GetHostFileStore();
  // A missing store counts as a failed write.
  const bool written = store != nullptr && store->write(kRenderPassSplitStorageModule, kRenderPassSplitFileName, 0,
                                                        bytes, kRenderPassSplitFileBytes, false);
  if (!written) {
    VELD_LOGI(kSplitTag, "RenderPassSplitConfig write data failed");
    return false;
  }
  ::veld::MapLogReport(kSplitTag, __func__, __LINE__, "RenderPassSplitConfig TaskWrite Success! fileSize:%u",
                       kRenderPassSplitFileBytes);
  return true;
}

RenderPassSplitConfigSaveTask::RenderPassSplitConfigSaveTask(bool split)
    : zrc::AsyncTask(nullptr, kPsoSaveTaskCategory, kPsoSaveTaskPriority, kPsoSaveTaskType), m_split(split) {
  const int64_t number = NextFileSaveTaskNumber();
  char name[kSplitTaskNameChars];
  snprintf(name, sizeof(name), "%s%" PRId64, kSplitTaskName, number);
  SetName(name);
  SetOwnerGuid(number);
}

void RenderPassSplitConfigSaveTask::Run() {
  VELD_LOGI(kSplitTag, "do save RenderPassSplitConfigSaveTask");
  if (!RenderPassSplitConfig::WriteConfigToFile(m_split)) {
    ::veld::MapLogReport(kSplitTag, __func__, __LINE__, "RenderPassSplitConfig::WriteConfigToFile TaskWrite Fail...");
  }
}

}  // namespace veld
