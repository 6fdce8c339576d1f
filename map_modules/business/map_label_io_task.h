// The label IO task: writes the label system's pending cache records in the
// background and flushes the view's two label text caches. The label system
// adds one to the view's task pool only when the IO check finds work.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "render/framework/tasks/framework_task.h"
#include "render/framework/tasks/task.h"

namespace veld {

// Task words: category, priority, type and kind of the IO task.
inline constexpr uint32_t kLabelIoTaskCategory = 4;
inline constexpr int32_t kLabelIoTaskPriority = 1;
inline constexpr uint32_t kLabelIoTaskType = 0x40000;
inline constexpr int32_t kLabelIoTaskKind = 307;
// Pending records of the label cache writer that make a batch worth it.
inline constexpr size_t kLabelIoMinPendingRecords = 8;
// Record kind of the label cache writer's batch.
inline constexpr int32_t kLabelIoRecordKind = 98;

// The label cache writer of the user parameters.
class ILabelCacheWriter {
 public:
  virtual ~ILabelCacheWriter() = default;
  virtual bool HasStore() const = 0;
  virtual size_t PendingRecordCount() const = 0;
  // Writes every pending record to the store in one batch of record kind
  // `recordKind` and releases them.
  virtual void WriteAllPending(int32_t recordKind) = 0;
};

// A label text cache of the view (the glyph databases): whether a flush is
// due, and the flush.
class ILabelTextCache {
 public:
  virtual ~ILabelTextCache() = default;
  virtual bool NeedsFlush() = 0;
  virtual bool Flush() = 0;
};

// The writer and the two caches of a view; any of them may be null.
struct LabelIoTargets {
  ILabelCacheWriter* writer = nullptr;
  ILabelTextCache* textCaches[2] = {nullptr, nullptr};
};

// Whether the IO task has work: the writer has a store and at least
// kLabelIoMinPendingRecords pending records, or a text cache must be
// flushed.
bool LabelIoHasWork(const LabelIoTargets& targets);

// The owner id of every IO task: a hash of this unit's name, made once, kept
// positive (an owner id below 1 would select every owner's tasks).
int64_t LabelIoOwnerGuid();

class MapLabelIoTask : public zrc::AsyncTask {
 public:
  // `targets` outlive the task; `nowMicros` names it "poi-io-<nowMicros>".
  MapLabelIoTask(void* userData, const LabelIoTargets& targets, uint64_t nowMicros);
  ~MapLabelIoTask() override;

  void Run() override;

  // Adds an IO task to `proxy` when the check finds work; true when one was
  // added.
  static bool AddIfWork(vitrel::Task* proxy, void* userData, const LabelIoTargets& targets, uint64_t nowMicros);

 private:
  LabelIoTargets m_targets;
};

}  // namespace veld
