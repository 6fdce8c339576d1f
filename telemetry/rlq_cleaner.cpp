#include "telemetry/rlq_cleaner.h"

#include <utility>
#include <vector>

#include "telemetry/rlq_inner_log.h"
#include "telemetry/rlq_record_files.h"
#include "telemetry/rlq_roll_file.h"
#include "telemetry/rlq_worker.h"

namespace rlq {

namespace {
constexpr char kStorageWord[] = "storage";
}  // namespace

Cleaner::Cleaner(std::string recordDirectory, IRecordWorker* core)
    : recordDirectory_(std::move(recordDirectory)), core_(core) {}

Cleaner::~Cleaner() {
  if (cacheItem_ != nullptr) {
    cacheItem_->close();
    cacheItem_ = nullptr;
  }
}

void Cleaner::registerWith(IRecordFileFactory* factory) {
  if (factory != nullptr) cacheItem_ = factory->createCustomCacheItem(0, recordDirectory_, false, this);
}

void Cleaner::recycle(int64_t sequence, int32_t first, int32_t second, bool oneKey) {
  innerDebug("Cleaner: recycle cache, isOneKey: %d", oneKey ? 1 : 0);
  if (core_ == nullptr || !core_->hasThread()) {
    innerError("Cleaner: thread is null");
    return;
  }
  core_->post([this, sequence, first, second, oneKey] { runRecycle(sequence, first, second, oneKey); }, kSiteRecycle);
}

void Cleaner::cancel() {
  if (running_.load(std::memory_order_acquire)) running_.store(false, std::memory_order_release);
}

void Cleaner::runRecycle(int64_t sequence, int32_t first, int32_t second, bool oneKey) {
  RecordFileManager* files = core_->recordFiles();
  if (files == nullptr) {
    innerError("Cleaner: manager is null");
    return;
  }
  running_.store(true, std::memory_order_release);
  std::vector<std::pair<std::string, RollFile*>> names;
  for (const auto& entry : files->rollFiles()) names.emplace_back(entry.first, entry.second.get());
  uint64_t freed = 0;
  for (const auto& entry : names) {
    if (!running_.load(std::memory_order_acquire)) break;
    if (!oneKey && entry.first.find(kStorageWord) == std::string::npos) continue;
    std::list<RollFileInfo> fetched;
    entry.second->fetch(&fetched, 0, 0, 0, !oneKey);
    for (const RollFileInfo& info : fetched) {
      if (!running_.load(std::memory_order_acquire)) break;
      entry.second->removeFile(info.path);
      innerDebug("Cleaner: delete file: %s", info.path.c_str());
      freed += info.size;
    }
  }
  innerDebug("Cleaner: delete size: %llu", static_cast<unsigned long long>(freed));
  if (cacheItem_ != nullptr) cacheItem_->onRecycleComplete(sequence, first, second, freed);
}

}  // namespace rlq
