// The cache container of type 2: hands out the application layer's SQLite
// databases (wrapped so their row use is recorded) and runs the four passes
// one database at a time on the storage executor, letting the data
// collector decide per database which rows go.
#pragma once

#include <stdint.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "storage/containers/access_recorder.h"
#include "storage/containers/cache_request_router.h"
#include "storage/containers/data_collector.h"
#include "storage/containers/sqlite_source.h"
#include "storage/storage_manager.h"

namespace orvo_app {

class ITaskTarget;

namespace db_container {

class RecordableDatabase;

// The module token of a database that no row names.
constexpr int64_t kDefaultDatabaseModule = 32;

class DatabaseContainer : public CacheRequestRouter<IDatabaseCacheContainer> {
 public:
  // The statistics database of the access recorder lives below
  // `statisticsDir`; all posted work runs on `executor`.
  DatabaseContainer(std::string internalRoot, std::string externalRoot, const std::string& statisticsDir,
                    ITaskTarget* executor);
  // Waits for running work of the container; queued work then does nothing.
  // Wrappers still handed out stay usable (they keep the recorder alive).
  ~DatabaseContainer() override;

  int32_t getContainerType() override { return kContainerDatabase; }
  std::vector<CacheItem> getManagedCacheItems() override;
  void setCacheItemInfo(const std::vector<CacheItem>& items) override;
  std::vector<std::string> getCacheFolders() override;

  // Opens the database of the row with `path` (creating the file), or of a
  // default row when none names it. Null only for a null or empty path.
  // Give the result back through recycleDatabasePtr.
  IDatabase* getDatabase(const char* path, bool external) override;
  // Closes and frees a database getDatabase handed out; one it never handed
  // out is logged and left alone.
  void recycleDatabasePtr(IDatabase* database) override;

  AccessRecorder* accessRecorder() { return recorder_.get(); }
  // How many wrappers of `path` are handed out.
  size_t openCount(const std::string& path);

  // Pass kinds, in slot order.
  enum PassKind { kPassGc = 0, kPassCalculateGc = 1, kPassClean = 2, kPassCalculateClean = 3, kPassKinds = 4 };

 private:
  struct PassSlot {
    std::mutex mutex;
    ICleanCallback* cleanCallback = nullptr;
    IGarbageCollectCallback* gcCallback = nullptr;
    std::atomic<bool> cancel{false};
    bool running() const { return cleanCallback != nullptr || gcCallback != nullptr; }
  };
  // One row of a running pass, with its node's size taken when the pass
  // started (the scanned trees are not kept beyond the start call).
  struct WalkRow {
    CacheItem item;
    bool hasNode = false;
    uint64_t size = 0;
  };
  struct Walk {
    PassKind kind;
    int64_t sequenceId;
    int32_t taskType;
    std::deque<WalkRow> rows;
    int64_t runningSize = 0;
  };
  struct RegistryEntry {
    std::set<IDatabase*> wrappers;
    std::shared_ptr<std::recursive_mutex> mutex = std::make_shared<std::recursive_mutex>();
  };

  // Each request starts, and each cancellation stops, the pass of its kind.
  void request(CacheRequestKind kind, int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
               ICleanCallback* cleanCallback, IGarbageCollectCallback* gcCallback) override;
  bool cancelRequest(CacheRequestKind kind, int64_t sequenceId, int32_t taskType) override;
  void startPass(PassKind kind, int64_t sequenceId, int32_t taskType, FileNode* root, FileNode* externalRoot,
                 ICleanCallback* cleanCallback, IGarbageCollectCallback* gcCallback);
  bool cancelPass(PassKind kind);
  // Runs `body` on the storage executor under the lifetime token (at once
  // when the executor refuses it).
  void post(std::function<void()> body);
  void step(const std::shared_ptr<Walk>& walk);
  // True when the pass is over (it has been answered).
  bool finishCheck(Walk& walk);
  void finishRow(const std::shared_ptr<Walk>& walk, IDatabase* database, int64_t bytes);
  RecordableDatabase* open(const CacheItem& item, OpenMode mode);

  ITaskTarget* executor_;
  std::mutex rowsMutex_;
  std::map<std::string, CacheItem> rows_;
  std::shared_ptr<AccessRecorder> recorder_;
  std::unique_ptr<DataCollector> collector_;
  std::mutex registryMutex_;
  std::map<std::string, RegistryEntry> registry_;
  std::shared_ptr<LifetimeToken> token_;
  PassSlot slots_[kPassKinds];
  std::string internalRoot_;
  std::string externalRoot_;
};

}  // namespace db_container
}  // namespace orvo_app
