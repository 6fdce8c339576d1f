#include "storage/containers/database_container.h"

#include <iterator>
#include <utility>

#include "app/storage_log.h"
#include "app/thread_service.h"
#include "app/work_queue.h"
#include "storage/containers/recordable_database.h"

namespace orvo_app {
namespace db_container {

namespace {

constexpr char kDbContainerTag[] = "store";

#define DB_LOG_INFO(...) \
  ::orvo_app::storageLog(::orvo_app::kStorageLogInfo, kDbContainerTag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)
#define DB_LOG_ERROR(...) ORVO_STORAGE_LOG_ERROR(kDbContainerTag, __VA_ARGS__)

struct PassTexts {
  const char* start;
  const char* busy;
  const char* cancelEntry;
  const char* cancelMarked;
  const char* cancelIdle;
};

const PassTexts kPassTexts[DatabaseContainer::kPassKinds] = {
    {"[SM]DatabaseContainer::gc ", "[SM]DatabaseContainer::gc something in working, exit",
     "[SM]DatabaseContainer::cancelGc ", "[SM]DatabaseContainer::cancelGc marked",
     "[SM]DatabaseContainer::cancelGc already done, do nothing"},
    {"[SM]DatabaseContainer::calculateGC ", "[SM]DatabaseContainer::calculateGC something in working, do nothing",
     "[SM]DatabaseContainer::cancelCalculateGC ", "[SM]DatabaseContainer::cancelCalculateGC marked",
     "[SM]DatabaseContainer::cancelCalculateGC already done, do nothing"},
    {"[SM]DatabaseContainer::clean ", "[SM]DatabaseContainer::clean something in working ,exit ",
     "[SM]DatabaseContainer::cancelClean ", "[SM]DatabaseContainer::cancelClean mark",
     "[SM]DatabaseContainer::cancelClean  already done. do nothing"},
    {"[SM]DatabaseContainer::calculateClean ", "[SM]DatabaseContainer::calculateClean something in working exit",
     "[SM]DatabaseContainer::cancelCalculateClean ", "[SM]DatabaseContainer::cancelCalculateClean mark",
     "[SM]DatabaseContainer::cancelCalculateClean already done, do nothing"},
};

// The pass of each request kind, in the order of CacheRequestKind.
constexpr DatabaseContainer::PassKind kPassOfRequest[] = {
    DatabaseContainer::kPassCalculateClean, DatabaseContainer::kPassClean, DatabaseContainer::kPassCalculateGc,
    DatabaseContainer::kPassGc};
static_assert(static_cast<size_t>(CacheRequestKind::kGc) + 1 == std::size(kPassOfRequest), "one pass per request kind");

DatabaseContainer::PassKind PassOf(CacheRequestKind kind) { return kPassOfRequest[static_cast<size_t>(kind)]; }

CacheItem DefaultRow(const std::string& path, bool external) {
  CacheItem item;
  item.module = kDefaultDatabaseModule;
  item.path = path;
  item.containerType = kContainerDatabase;
  item.external = external;
  item.useNdsBuild = true;
  item.encrypted = false;
  item.flags = 0;
  item.strategy.flags = 0;
  item.strategy.maxSize = -1;
  item.strategy.maxCount = -1;
  item.strategy.expiredTime = -1;
  item.strategy.minSize = -1;
  item.strategy.minCount = -1;
  item.strategy.recentTime = -1;
  item.strategy.topLevelFolder = false;
  item.strategy.topLevelMode = 0;
  return item;
}

}  // namespace

DatabaseContainer::DatabaseContainer(std::string internalRoot, std::string externalRoot,
                                     const std::string& statisticsDir, ITaskTarget* executor)
    : executor_(executor),
      recorder_(std::make_shared<AccessRecorder>(this, statisticsDir, executor)),
      collector_(std::make_unique<DataCollector>(recorder_, executor)),
      token_(std::make_shared<LifetimeToken>()),
      internalRoot_(std::move(internalRoot)),
      externalRoot_(std::move(externalRoot)) {}

DatabaseContainer::~DatabaseContainer() {
  std::lock_guard<std::recursive_mutex> lock(token_->mutex);
  collector_.reset();
  token_->dead = true;
}

std::vector<CacheItem> DatabaseContainer::getManagedCacheItems() {
  std::lock_guard<std::mutex> lock(rowsMutex_);
  std::vector<CacheItem> items;
  items.reserve(rows_.size());
  for (const auto& row : rows_) items.push_back(row.second);
  return items;
}

void DatabaseContainer::setCacheItemInfo(const std::vector<CacheItem>& items) {
  std::lock_guard<std::mutex> lock(rowsMutex_);
  rows_.clear();
  for (const CacheItem& item : items) rows_[item.path] = item;
}

std::vector<std::string> DatabaseContainer::getCacheFolders() {
  std::lock_guard<std::mutex> lock(rowsMutex_);
  std::vector<std::string> folders;
  folders.reserve(rows_.size());
  for (const auto& row : rows_) folders.push_back(row.first);
  return folders;
}

size_t DatabaseContainer::openCount(const std::string& path) {
  std::lock_guard<std::mutex> lock(registryMutex_);
  auto it = registry_.find(path);
  return it == registry_.end() ? 0 : it->second.wrappers.size();
}

RecordableDatabase* DatabaseContainer::open(const CacheItem& item, OpenMode mode) {
  const std::string file = (item.external ? externalRoot_ : internalRoot_) + "/" + item.path;
  std::unique_ptr<SqliteSource> source;
  if (item.encrypted) {
    source = std::make_unique<VornSqliteSource>(item.module, file, item.path, item.path, mode);
  } else if (item.useNdsBuild) {
    source = std::make_unique<NdsSqliteSource>(item.module, file, item.path, mode);
  } else {
    source = std::make_unique<VornSqliteSource>(item.module, file, item.path, std::string(), mode);
  }
  if (mode == OpenMode::kExistingOnly && !source->isOpen()) return nullptr;
  std::lock_guard<std::mutex> lock(registryMutex_);
  RegistryEntry& entry = registry_[item.path];
  auto wrapper = std::make_unique<RecordableDatabase>(std::move(source), item.path, recorder_, entry.mutex);
  entry.wrappers.insert(wrapper.get());
  return wrapper.release();  // owned by the caller until recycleDatabasePtr
}

IDatabase* DatabaseContainer::getDatabase(const char* path, bool external) {
  if (path == nullptr || *path == '\0') return nullptr;
  DB_LOG_INFO("[SM]DatabaseContainer::getDatabase  path:%s", path);
  CacheItem item;
  {
    std::lock_guard<std::mutex> lock(rowsMutex_);
    auto it = rows_.find(path);
    if (it != rows_.end()) {
      item = it->second;
    } else {
      DB_LOG_ERROR("[SM]DatabaseContainer::getDatabase  cannot find cache item. path:%s", path);
      for (const auto& row : rows_) {
        DB_LOG_ERROR("[SM]DatabaseContainer::getDatabase  dump cache: path: %s : %s", row.first.c_str(),
                     row.second.path.c_str());
      }
      item = DefaultRow(path, external);
    }
  }
  return open(item, OpenMode::kCreate);
}

void DatabaseContainer::recycleDatabasePtr(IDatabase* database) {
  if (database == nullptr) return;
  const std::string path = database->getPath();
  DB_LOG_INFO("[SM]DatabaseContainer::recycleDatabasePtr  path:%s", path.c_str());
  {
    std::lock_guard<std::mutex> lock(registryMutex_);
    RegistryEntry& entry = registry_[path];
    if (entry.wrappers.erase(database) == 0) {
      DB_LOG_ERROR("[SM]DatabaseContainer::recycleDatabasePtr  cannot find dbptr with path:%s", path.c_str());
      return;
    }
  }
  std::unique_ptr<IDatabase> owned(database);  // closes the source with it
}

void DatabaseContainer::post(std::function<void()> body) {
  std::shared_ptr<LifetimeToken> token = token_;
  auto* task = new FunctionTask([token, body] {
    std::lock_guard<std::recursive_mutex> lock(token->mutex);
    if (!token->dead) body();
  });  // owns itself once posted
  if (executor_ != nullptr && executor_->post(task, 0)) return;
  // No storage executor: run here, so the pass still ends.
  task->run(nullptr);
}

void DatabaseContainer::startPass(PassKind kind, int64_t sequenceId, int32_t taskType, FileNode* root,
                                  FileNode* externalRoot, ICleanCallback* cleanCallback,
                                  IGarbageCollectCallback* gcCallback) {
  DB_LOG_INFO("%s", kPassTexts[kind].start);
  bool busy = false;
  {
    std::lock_guard<std::mutex> l0(slots_[0].mutex);
    std::lock_guard<std::mutex> l1(slots_[1].mutex);
    std::lock_guard<std::mutex> l2(slots_[2].mutex);
    std::lock_guard<std::mutex> l3(slots_[3].mutex);
    for (PassSlot& slot : slots_) busy = busy || slot.running() || slot.cancel.load();
  }
  if (busy) {
    // Refused: answered at once, so the caller's pass never waits for it.
    DB_LOG_INFO("%s", kPassTexts[kind].busy);
    if (cleanCallback != nullptr) cleanCallback->onCancelled(sequenceId, taskType);
    if (gcCallback != nullptr) gcCallback->onCancelled(sequenceId, taskType);
    return;
  }
  auto walk = std::make_shared<Walk>();
  walk->kind = kind;
  walk->sequenceId = sequenceId;
  walk->taskType = taskType;
  {
    std::lock_guard<std::mutex> lock(rowsMutex_);
    for (const auto& row : rows_) {
      WalkRow walkRow;
      walkRow.item = row.second;
      if (FileNode* node = findFileNode(row.second.external ? externalRoot : root, row.second.path)) {
        walkRow.hasNode = true;
        walkRow.size = node->size;
      }
      walk->rows.push_back(std::move(walkRow));
    }
  }
  PassSlot& slot = slots_[kind];
  {
    std::lock_guard<std::mutex> lock(slot.mutex);
    slot.cleanCallback = cleanCallback;
    slot.gcCallback = gcCallback;
    slot.cancel = false;
  }
  // Posted after the slot's mutex is released: without an executor the
  // first step runs here and takes that mutex itself.
  recorder_->flushAsync();
  post([this, walk] { step(walk); });
}

bool DatabaseContainer::finishCheck(Walk& walk) {
  PassSlot& slot = slots_[walk.kind];
  std::unique_lock<std::mutex> lock(slot.mutex);
  const bool cancelled = slot.cancel.load();
  if (!cancelled && !walk.rows.empty()) return false;
  ICleanCallback* cleanCallback = slot.cleanCallback;
  IGarbageCollectCallback* gcCallback = slot.gcCallback;
  slot.cleanCallback = nullptr;
  slot.gcCallback = nullptr;
  slot.cancel = false;
  lock.unlock();
  if (cancelled) {
    if (cleanCallback != nullptr) cleanCallback->onCancelled(walk.sequenceId, walk.taskType);
    if (gcCallback != nullptr) gcCallback->onCancelled(walk.sequenceId, walk.taskType);
  } else {
    if (cleanCallback != nullptr) {
      cleanCallback->onClean(walk.sequenceId, walk.taskType, CleanResult::kFinished, walk.runningSize);
    }
    if (gcCallback != nullptr) gcCallback->onGarbageCollected(walk.sequenceId, walk.taskType, walk.runningSize);
  }
  return true;
}

void DatabaseContainer::step(const std::shared_ptr<Walk>& walk) {
  DB_LOG_INFO("[SM]DatabaseContainer::recursivelyHandleCacheItems caches count: %ld, size:%ld",
              static_cast<long>(walk->rows.size()), static_cast<long>(walk->runningSize));
  if (finishCheck(*walk)) return;
  WalkRow row = std::move(walk->rows.front());
  walk->rows.pop_front();
  // A row whose file was not scanned is skipped before anything opens it,
  // so a pass never creates a database file.
  RecordableDatabase* database = nullptr;
  if (!row.item.path.empty() && row.hasNode) database = open(row.item, OpenMode::kExistingOnly);
  if (database == nullptr) {
    if (row.item.path.empty() || row.hasNode) {
      DB_LOG_ERROR("[SM]DatabaseContainer::recursivelyHandleCacheItems cannot get db, path: %s, isExternal %d",
                   row.item.path.c_str(), row.item.external ? 1 : 0);
    }
    post([this, walk] { step(walk); });
    return;
  }
  std::shared_ptr<LifetimeToken> token = token_;
  CollectorCallback done = [this, token, walk, database](const ScanResult::Size& size) {
    const int64_t bytes = size.resident;
    std::shared_ptr<LifetimeToken> keep = token;
    auto* task = new FunctionTask([this, keep, walk, database, bytes] {
      std::lock_guard<std::recursive_mutex> lock(keep->mutex);
      if (keep->dead) {
        std::unique_ptr<IDatabase> orphan(database);  // the container is gone
        return;
      }
      finishRow(walk, database, bytes);
    });  // owns itself once posted
    if (executor_ == nullptr || !executor_->post(task, 0)) task->run(nullptr);
  };
  const size_t size = static_cast<size_t>(row.size);
  switch (walk->kind) {
    case kPassClean:
      collector_->clean(database, row.item, size, done);
      break;
    case kPassGc:
      collector_->gc(database, row.item, size, done);
      break;
    case kPassCalculateClean:
      collector_->calculateClean(row.item, size, done);
      break;
    case kPassCalculateGc:
    default:
      collector_->calculateGC(row.item, size, done);
      break;
  }
}

void DatabaseContainer::finishRow(const std::shared_ptr<Walk>& walk, IDatabase* database, int64_t bytes) {
  recycleDatabasePtr(database);
  // The resident size the pass reports is what the collector leaves of
  // each database.
  walk->runningSize += bytes;
  step(walk);
}

bool DatabaseContainer::cancelPass(PassKind kind) {
  DB_LOG_INFO("%s", kPassTexts[kind].cancelEntry);
  PassSlot& slot = slots_[kind];
  std::lock_guard<std::mutex> lock(slot.mutex);
  if (slot.running()) {
    slot.cancel = true;
    DB_LOG_INFO("%s", kPassTexts[kind].cancelMarked);
    return true;
  }
  DB_LOG_INFO("%s", kPassTexts[kind].cancelIdle);
  return false;
}

void DatabaseContainer::request(CacheRequestKind kind, int64_t sequenceId, int32_t taskType, FileNode* root,
                                FileNode* externalRoot, ICleanCallback* cleanCallback,
                                IGarbageCollectCallback* gcCallback) {
  startPass(PassOf(kind), sequenceId, taskType, root, externalRoot, cleanCallback, gcCallback);
}

bool DatabaseContainer::cancelRequest(CacheRequestKind kind, int64_t, int32_t) { return cancelPass(PassOf(kind)); }

}  // namespace db_container
}  // namespace orvo_app
