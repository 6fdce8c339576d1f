/*
 * Checks whether label data is due for writing and, if so, queues one background task to write it.
 * The check runs in the caller of AddIfWork; Run does not repeat it, so a task queued for one text
 * cache also flushes the other and writes whatever records are pending.
 */
#include "map_modules/business/map_label_io_task.h"

#include <inttypes.h>
#include <stdio.h>

#include <atomic>

#include "qtk/strings.h"
#include "render/framework/tasks/async_task_proxy.h"

namespace veld {

namespace {

// The unit whose name gives the owner id of the IO tasks.
constexpr const char* kLabelIoUnitName = "map_label_io_task";
// The longest name needs 28 bytes: 7 for the prefix, 20 digits and the terminator.
constexpr size_t kLabelIoNameChars = 48;

}  // namespace

// One source is enough: 7 pending records alone give no work, 8 do, and a cache asking for a flush
// counts by itself.
bool LabelIoHasWork(const LabelIoTargets& targets) {
  if (targets.writer != nullptr && targets.writer->HasStore() &&
      targets.writer->PendingRecordCount() >= kLabelIoMinPendingRecords) {
    return true;
  }
  for (ILabelTextCache* cache : targets.textCaches) {
    if (cache != nullptr && cache->NeedsFlush()) return true;
  }
  return false;
}

int64_t LabelIoOwnerGuid() {
  static std::atomic<int64_t> guid{0};
  int64_t value = guid.load(std::memory_order_acquire);
  // Zero means not computed yet, hence a hash of 0 becomes 1. Threads racing here store the same
  // value, so no lock is needed.
  if (value == 0) {
    value = static_cast<int64_t>(qtk::StringHash(kLabelIoUnitName) & 0x7FFFFFFFFFFFFFFFull);
    if (value == 0) value = 1;
    guid.store(value, std::memory_order_release);
  }
  return value;
}

MapLabelIoTask::MapLabelIoTask(void* userData, const LabelIoTargets& targets, uint64_t nowMicros)
    : zrc::AsyncTask(userData, kLabelIoTaskCategory, kLabelIoTaskPriority, kLabelIoTaskType), m_targets(targets) {
  SetKind(kLabelIoTaskKind);
  SetOwnerGuid(LabelIoOwnerGuid());
  char name[kLabelIoNameChars];
  snprintf(name, sizeof(name), "poi-io-%" PRIu64, nowMicros);
  SetName(name);
}

MapLabelIoTask::~MapLabelIoTask() {}

void MapLabelIoTask::Run() {
  if (m_targets.writer != nullptr) m_targets.writer->WriteAllPending(kLabelIoRecordKind);
  for (ILabelTextCache* cache : m_targets.textCaches) {
    if (cache != nullptr) cache->Flush();
  }
}

bool MapLabelIoTask::AddIfWork(vitrel::Task* proxy, void* userData, const LabelIoTargets& targets, uint64_t nowMicros) {
  if (proxy == nullptr || !LabelIoHasWork(targets)) return false;
  vitrel::SmartPtr<MapLabelIoTask> task = vitrel::MakeSmart<MapLabelIoTask>(userData, targets, nowMicros);
  return zrc::AsyncTaskProxy::addTaskIfRunning(proxy, task.Get());
}

}  // namespace veld
