/*
 * Connects the tile loader's handles to Java tile tasks. A shared table maps each handle id to its
 * running task; an entry is made before the task starts and goes away on the answer, a failed
 * start or a cancel, whichever comes first. The table's mutex is released before calls to Java or
 * to a handle.
 */
#include "jni/network/java_tile_provider_adaptor.h"

#include <functional>
#include <utility>

namespace orvo_jni {

JavaTileProviderAdaptor::JavaTileProviderAdaptor(GlobalRefHolder provider, GlobalRefHolder tileSources)
    : java_(std::move(provider)), tileSources_(std::move(tileSources)) {}

namespace {

// Hands Java's answer of one task to the loader's handle.
class HandleAnswer : public TileRequestCallback {
 public:
  // The answer waits in the process-wide request registry and can outlive the adaptor, so it holds
  // the task table weakly. With the table gone it skips the bookkeeping but still reports to its
  // handle.
  HandleAnswer(TileRequestHandle handle, std::weak_ptr<void> tasks, std::function<void()> forget)
      : handle_(std::move(handle)), tasks_(std::move(tasks)), forget_(std::move(forget)) {}
  void OnTileResult(const TileResult& result, bool success) override {
    if (!tasks_.expired()) forget_();
    // A result without data still reaches the handle, with a null layer, and the status follows
    // `success` alone.
    std::shared_ptr<TileLayerData> layer;
    if (result.data != nullptr) layer = std::make_shared<TileLayerData>(result.data);
    handle_.OnLoaded(layer, success ? kTileStatusLoaded : kTileStatusFailed);
  }

 private:
  TileRequestHandle handle_;
  std::weak_ptr<void> tasks_;
  std::function<void()> forget_;
};

}  // namespace

void JavaTileProviderAdaptor::RequestTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) {
  if (key == nullptr || key->coord == nullptr) {
    handle.OnLoaded(nullptr, kTileStatusFailed);
    return;
  }
  TileRequest request;
  request.sourceType = key->sourceId;
  request.coordinate = key->coord.get();
  std::weak_ptr<Tasks> tasks = tasks_;
  const int64_t handleId = handle.id();
  auto answer = std::make_shared<HandleAnswer>(handle, tasks_, [tasks, handleId] {
    if (std::shared_ptr<Tasks> table = tasks.lock()) {
      std::lock_guard<std::mutex> lock(table->mutex);
      table->byHandle.erase(handleId);
    }
  });
  {
    // Filed before Java may answer.
    std::lock_guard<std::mutex> lock(tasks_->mutex);
    // 0 stands for a task whose id is not known yet. For handle 7 the entry is 7 to 0 here and
    // becomes 7 to 12 once getTile returns 12.
    tasks_->byHandle[handleId] = 0;
  }
  const int64_t task = java_.getTile(request, answer, this);
  std::unique_lock<std::mutex> lock(tasks_->mutex);
  auto entry = tasks_->byHandle.find(handleId);
  if (task == 0) {
    if (entry != tasks_->byHandle.end()) tasks_->byHandle.erase(entry);
    // Unlocked first because the loader may react to the failure by calling back into this
    // adaptor, which takes the same mutex.
    lock.unlock();
    handle.OnLoaded(nullptr, kTileStatusFailed);
    return;
  }
  // A missing entry must not be put back: nothing would remove it later, and RunningTasks would go
  // on counting it.
  if (entry != tasks_->byHandle.end()) entry->second = task;  // else answered already
}

void JavaTileProviderAdaptor::CancelTile(const std::shared_ptr<TileRequestKey>& key, const TileRequestHandle& handle) {
  int64_t task = 0;
  {
    std::lock_guard<std::mutex> lock(tasks_->mutex);
    auto entry = tasks_->byHandle.find(handle.id());
    if (entry == tasks_->byHandle.end()) return;
    task = entry->second;
    // Erased under the lock, so a second cancel of the same handle returns early and Java is asked
    // at most once per entry.
    tasks_->byHandle.erase(entry);
  }
  if (key == nullptr || key->coord == nullptr || task == 0) return;
  TileRequest request;
  request.sourceType = key->sourceId;
  request.coordinate = key->coord.get();
  java_.cancelTile(request, task);
}

size_t JavaTileProviderAdaptor::RunningTasks() const {
  std::lock_guard<std::mutex> lock(tasks_->mutex);
  return tasks_->byHandle.size();
}

}  // namespace orvo_jni
