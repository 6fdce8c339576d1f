/*
 * Keeps blobs and lists in SQLite files named by path, where an operation borrows a handler from a
 * pool and gives it back. openFDHandler finds or creates the handler, opens its file if closed and
 * can check for a table and column; releaseFDHandler returns it. Most calls hold it through
 * AcquiredHandler for one scope, BatchRead for a run of reads, and openBlob until closeBlob, with
 * an entry in blobs_ as the record. Faults go to the listener after the handler was given back, as
 * the listener may close or delete the store.
 */
#include "map_data/store/binary_data_disk_storage.h"

#include <string>
#include <utility>

#include "map_data/base/data_log.h"
#include "map_data/sqlite/sqlite_database.h"
#include "map_data/sqlite/store_log.h"
#include "map_data/store/store_constants.h"

namespace fsdata {
namespace {

constexpr const char* kTagSqlite = "sqlite3";
constexpr const char* kNoTag = "";
constexpr int kPrimaryCodeMask = 0xff;

// A write that failed because the file is gone or does not take writes on
// this connection (an input/output error, read-only, cannot open); a full
// disk is no reason to open the file again.
bool reopensAfterWriteFault(int rc) {
  // The extended code carries detail above the low byte: SQLITE_IOERR_WRITE is 778, and 778 & 0xff
  // is 10, SQLITE_IOERR. Without the mask such a code would match none of the three.
  const int primary = rc & kPrimaryCodeMask;
  return primary == SQLITE_IOERR || primary == SQLITE_READONLY || primary == SQLITE_CANTOPEN;
}

// An acquired handler, released when the scope ends.
class AcquiredHandler {
 public:
  AcquiredHandler(BinaryDataDiskStorage* storage, const std::string& path, FDHandlerMode mode,
                  const char* table = nullptr, const char* column = nullptr)
      : storage_(storage), mode_(mode) {
    // The call stands in the body because it writes stored_ and mode_. handler_ is declared before
    // them, so in the initializer list their own initialization would run after the call and
    // overwrite what it reported. On failure openFDHandler has already given back what it took, so
    // null means nothing to release.
    handler_ = storage_->openFDHandler(path, &stored_, &mode_, table, column);
  }
  ~AcquiredHandler() { release(); }
  AcquiredHandler(const AcquiredHandler&) = delete;
  AcquiredHandler& operator=(const AcquiredHandler&) = delete;

  HandlerType* get() const { return handler_; }
  HandlerType* operator->() const { return handler_; }
  explicit operator bool() const { return handler_ != nullptr; }
  // Clearing handler_ makes a second call do nothing, so a method can release early, before it
  // calls the listener or closes the path, and the destructor then has nothing left to do.
  void release() {
    if (handler_ != nullptr) storage_->releaseFDHandler(handler_, stored_, mode_);
    handler_ = nullptr;
  }

 private:
  BinaryDataDiskStorage* storage_;
  HandlerType* handler_ = nullptr;
  bool stored_ = false;
  FDHandlerMode mode_;
};

}  // namespace

BinaryDataDiskStorage::BinaryDataDiskStorage() = default;

BinaryDataDiskStorage::BinaryDataDiskStorage(FDHandlerFactory factory) : pool_(std::move(factory)) {}

BinaryDataDiskStorage::~BinaryDataDiskStorage() {
  std::lock_guard<std::mutex> guard(blobsLock_);
  blobs_.clear();
}

// The pointer is swapped atomically but not owned. An operation that has already loaded the old
// one can still call it, so a listener has to outlive the operations running when it is replaced.
void BinaryDataDiskStorage::setListener(IBinaryDataDiskStorageListener* listener) { listener_.store(listener); }

// Returns a borrowed handler whose file is open, or null with nothing left to give back. mode is
// both input and output: the pool lookup may change it, and the later steps use the changed value.
// The table check runs only when both table and column are given.
HandlerType* BinaryDataDiskStorage::openFDHandler(const std::string& path, bool* stored, FDHandlerMode* mode,
                                                  const char* table, const char* column) {
  IBinaryDataDiskStorageListener* listener = listener_.load();
  bool found = false;
  HandlerType* handler = pool_.getFDHandler(path, mode);
  if (handler != nullptr) {
    found = true;
  } else {
    handler = pool_.createFDHandler(path, *mode);
    found = handler != nullptr;
  }
  // Set before the file is opened and the table checked, so it can be true although the call then
  // returns null; only the returned pointer tells of success.
  if (stored != nullptr) *stored = found;
  if (handler == nullptr) return nullptr;

  if (!handler->isOpen()) {
    // Whether the file opens read-only is asked only when it is opened: the
    // answer parses the path, and a handler of the pool is mostly open.
    const bool readOnly = listener != nullptr && listener->binaryDataDiskStorageReadOnly(path);
    if (!handler->open(path.c_str(), readOnly)) {
      // Give back first, then notify: the listener may close or delete this store, which must not
      // happen while this call still holds the handler.
      releaseFDHandler(handler, found, *mode);
      notifyOpenError(path, *mode);
      return nullptr;
    }
    handler->refreshFileSize();
  }
  if (table != nullptr && column != nullptr) {
    int code = 0;
    // code is not looked at: a false answer is reported as a missing table or column whatever
    // caused it.
    if (!handler->tableExists(table, column, &code)) {
      releaseFDHandler(handler, found, *mode);
      if (listener != nullptr) listener->binaryDataDiskStorageNotExist(path, table, column, *mode);
      return nullptr;
    }
  }
  return handler;
}

// The pool is given the handler's own path and mode, not the mode passed in, so the entry is found
// even if the caller still holds the mode it first asked for.
void BinaryDataDiskStorage::releaseFDHandler(HandlerType* handler, bool stored, FDHandlerMode mode) {
  if (handler == nullptr) return;
  if (stored) {
    pool_.unUseFDHandler(handler, handler->getPath(), handler->getMode());
    return;
  }
  // Every handler comes from the pool, so this does not happen; a handler
  // from elsewhere stays with whoever made it.
  DBL_LOG(data_engine::kDataLogInfo, kNoTag, "BinaryDataDiskStorage::releaseFDHandler stored=false path=%s",
          handler->getPath().c_str());
  (void)mode;
}

HandlerType* BinaryDataDiskStorage::acquire(const std::string& path, bool* stored, FDHandlerMode* mode) {
  return openFDHandler(path, stored, mode, nullptr, nullptr);
}

void BinaryDataDiskStorage::notifyError(const std::string& path, FDHandlerMode mode) {
  if (IBinaryDataDiskStorageListener* listener = listener_.load()) listener->binaryDataDiskStorageError(path, mode);
}

void BinaryDataDiskStorage::notifyOpenError(const std::string& path, FDHandlerMode mode) {
  if (IBinaryDataDiskStorageListener* listener = listener_.load()) {
    listener->binaryDataDiskStorageOpenError(path, mode);
  }
}

// The lookup borrows the handler, close(true) closes its connection and unUseFDHandler ends the
// borrow. A kFDHandlerModeCloseNow handler is then removed from the pool; one of another mode
// stays there closed, and the next openFDHandler finds isOpen() false and opens the file again.
// Callers inside this class release their own borrow first. Returns false when the pool gives no
// handler for the path.
bool BinaryDataDiskStorage::closeHandlerByPath(const std::string& path, FDHandlerMode mode) {
  FDHandlerMode found = mode;
  HandlerType* handler = pool_.getFDHandler(path, &found);
  if (handler == nullptr) return false;
  handler->close(true);
  pool_.unUseFDHandler(handler, path, found);
  if (found == kFDHandlerModeCloseNow) pool_.removeFDHandler(path, found);
  return true;
}

bool BinaryDataDiskStorage::closeAllHandler() { return pool_.clear(); }

bool BinaryDataDiskStorage::setMaxHandlerCount(int32_t count) { return pool_.setMaxHandlerCount(count); }

int32_t BinaryDataDiskStorage::getMaxHandlerCount() { return pool_.getMaxHandlerCount(); }

void BinaryDataDiskStorage::initDBMemCache() { SqliteDatabase::setDBMaxMemCache(kStoreSoftHeapLimitBytes); }

// Reads a whole blob into a map with one entry, named after column. Null means that the handler or
// the blob could not be opened, and opened tells these apart: true beside null means that file,
// table and column were there but the row's blob could not be had. Once the blob is open a map
// comes back even if reading fails, so callers must look at the buffer in it too.
std::unique_ptr<BinaryDataMap> BinaryDataDiskStorage::getBlobDataForKey(int64_t key, const std::string& column,
                                                                        const std::string& table,
                                                                        const std::string& path,
                                                                        const BmdBlobFunc& decoder, bool* opened,
                                                                        FDHandlerMode mode) {
  AcquiredHandler handler(this, path, mode, table.c_str(), column.c_str());
  if (opened != nullptr) *opened = static_cast<bool>(handler);
  if (!handler) return nullptr;
  int code = 0;
  // key serves as SQLite's rowid. The handle is not closed in this method because a read handle
  // stays with its connection, which reuses it for later reads.
  BlobHandle blob = handler->openBlob(key, column.c_str(), table.c_str(), false, &code);
  if (blob == nullptr) {
    handler.release();
    // Damage found at this point counts as a failure to open; found after the blob was opened, it
    // goes to notifyError. Other codes above kStoreCodeLastHarmless are just logged, and the rest
    // pass in silence with null as the only sign.
    if (isDamagedStoreCode(code)) {
      STORE_LOG_HOST(data_engine::kDataLogError, kTagSqlite, "BinaryDataDiskStorage::getBlobDataForKey rcVal=%d", code);
      notifyOpenError(path, mode);
    } else if (code > kStoreCodeLastHarmless) {
      STORE_LOG_HOST(data_engine::kDataLogError, kTagSqlite,
                     "BinaryDataDiskStorage::getBlobDataForKey other error rcVal=%d", code);
    }
    return nullptr;
  }
  code = 0;
  BinaryDataBuffer read = handler->readBlob(blob, 0, -1, decoder, &code);
  auto map = std::make_unique<BinaryDataMap>();
  (*map)[column] = read;
  handler.release();
  if (isDamagedStoreCode(code)) {
    STORE_LOG_HOST(data_engine::kDataLogError, kTagSqlite, "BinaryDataDiskStorage::getBlobDataForKey rcVal=%d", code);
    notifyError(path, mode);
  } else if (code > kStoreCodeLastHarmless) {
    STORE_LOG_HOST(data_engine::kDataLogError, kTagSqlite,
                   "BinaryDataDiskStorage::getBlobDataForKey other error rcVal=%d", code);
  }
  return map;
}

// Holds one handler for many reads, so that the pool lookup and the table check are paid for once
// and not per key. The borrow lasts as long as the object, which keeps a reference to storage and
// so must be destroyed before it.
BinaryDataDiskStorage::BatchRead::BatchRead(BinaryDataDiskStorage& storage, const std::string& path,
                                            const std::string& table, const std::string& column, FDHandlerMode mode)
    : storage_(storage), path_(path), table_(table), column_(column), mode_(mode) {
  acquire();
}

BinaryDataDiskStorage::BatchRead::~BatchRead() { release(); }

// lost_ is cleared even if no handler came back, so one failed attempt ends the retries: later
// reads see a null handler_ and return empty buffers without reporting the store again. The same
// holds when the constructor's attempt fails.
void BinaryDataDiskStorage::BatchRead::acquire() {
  handler_ = storage_.openFDHandler(path_, &stored_, &mode_, table_.c_str(), column_.c_str());
  lost_ = false;
}

void BinaryDataDiskStorage::BatchRead::release() {
  if (handler_ != nullptr) storage_.releaseFDHandler(handler_, stored_, mode_);
  handler_ = nullptr;
}

BinaryDataBuffer BinaryDataDiskStorage::BatchRead::read(int64_t key) {
  // After a damaged store was reported the next read acquires the handler
  // anew, as a read of its own would.
  if (lost_) acquire();
  if (handler_ == nullptr) return BinaryDataBuffer();
  int code = 0;
  // A read handle stays with the connection: the next read of the same table
  // and column moves it to the new row.
  bool opened = false;
  BinaryDataBuffer read = handler_->readRowBlob(key, column_.c_str(), table_.c_str(), &opened, &code);
  if (isDamagedStoreCode(code)) {
    STORE_LOG_HOST(data_engine::kDataLogError, kTagSqlite, "BinaryDataDiskStorage::BatchRead rcVal=%d", code);
    // The listener hears of it with the handler handed back (it may close
    // or delete the store).
    release();
    lost_ = true;
    // opened tells how far the read got: a blob that could not be opened is reported as an open
    // error, a fault in reading an opened one as a plain error.
    if (!opened) {
      storage_.notifyOpenError(path_, mode_);
    } else {
      storage_.notifyError(path_, mode_);
    }
  } else if (code > kStoreCodeLastHarmless) {
    STORE_LOG_HOST(data_engine::kDataLogError, kTagSqlite, "BinaryDataDiskStorage::BatchRead other error rcVal=%d",
                   code);
  }
  return read;
}

// The common path of the writes by key: borrow, run write, release, store the code, then deal with
// failure. damaged decides which codes reach the listener, and a null rowText turns off the row
// log lines. The order matters: the listener may close the store, and closeHandlerByPath takes the
// handler from the pool itself, so both come after the release. The two failure checks are
// independent, and one code may pass both.
template <class Write>
bool BinaryDataDiskStorage::writeThroughHandler(const char* operation, const std::string& path, const char* rowText,
                                                FDHandlerMode mode, int* code, bool (*damaged)(int), Write write) {
  int rc = 0;
  AcquiredHandler handler(this, path, mode);
  if (!handler) {
    if (rowText != nullptr) {
      DBL_LOG(data_engine::kDataLogInfo, kNoTag, "BinaryDataDiskStorage::%s fdHandler = NULL path=%s rowid=%s",
              operation, path.c_str(), rowText);
    }
    // rc is still 0 here, as no statement ran, so callers have to test the returned bool and not
    // the code.
    if (code != nullptr) *code = rc;
    return false;
  }
  if (rowText != nullptr) {
    DBL_LOG(data_engine::kDataLogInfo, kNoTag, "BinaryDataDiskStorage::%s releaseFDHandler path=%s rowid=%s", operation,
            path.c_str(), rowText);
  }
  const bool ok = write(handler.get(), &rc);
  handler.release();
  if (code != nullptr) *code = rc;
  // rc is judged only after a failure, since a finished write leaves a nonzero code too:
  // SQLITE_DONE is 101.
  if (!ok && damaged(rc)) {
    DBL_LOG(data_engine::kDataLogWarning, kTagSqlite, "BinaryDataDiskStorage::%s ret=%d,rcVal=%d", operation, 0, rc);
    notifyError(path, mode);
  }
  if (!ok && reopensAfterWriteFault(rc)) {
    // The file may be gone or no longer take writes on this connection:
    // the next operation opens the path again (a store made anew where
    // its folder was deleted).
    closeHandlerByPath(path, mode);
  }
  return ok;
}

// The integer-key add and update judge damage by isDamagedStoreCodeForIntKeyWrite, the other
// writes here by isDamagedStoreCode, so a change to one rule does not carry over to the other.
bool BinaryDataDiskStorage::addBlobDataForKey(int64_t key, const std::string& keyColumn, const std::string& blobColumn,
                                              const std::string& table, const std::string& path,
                                              const BinaryDataBuffer& data, FDHandlerMode mode, int* code) {
  return writeThroughHandler("addBlobDataForKey", path, std::to_string(key).c_str(), mode, code,
                             isDamagedStoreCodeForIntKeyWrite, [&](HandlerType* h, int* rc) {
                               const bool ok = h->addBlobDataForKey(data, key, keyColumn.c_str(), blobColumn.c_str(),
                                                                    table.c_str(), rc);
                               // Adds the blob's length instead of measuring the file after each
                               // write. Replacing a row adds the full length as well: 300 bytes
                               // written over an old 300 raise the figure by 300, so it is an
                               // estimate until refreshFileSize runs.
                               if (ok) h->addFileSize(static_cast<int>(data.getLength()));
                               return ok;
                             });
}

bool BinaryDataDiskStorage::updateBlobDataForKey(int64_t key, const std::string& keyColumn,
                                                 const std::string& blobColumn, const std::string& table,
                                                 const std::string& path, const BinaryDataBuffer& data,
                                                 FDHandlerMode mode, int* code) {
  return writeThroughHandler("updateBlobDataForKey", path, std::to_string(key).c_str(), mode, code,
                             isDamagedStoreCodeForIntKeyWrite, [&](HandlerType* h, int* rc) {
                               return h->updateBlobDataForKey(data, key, keyColumn.c_str(), blobColumn.c_str(),
                                                              table.c_str(), rc);
                             });
}

bool BinaryDataDiskStorage::removeBlobDataForKey(int64_t key, const std::string& keyColumn, const std::string& table,
                                                 const std::string& path, FDHandlerMode mode) {
  return writeThroughHandler("removeBlobDataForKey", path, std::to_string(key).c_str(), mode, nullptr,
                             isDamagedStoreCode, [&](HandlerType* h, int* rc) {
                               const bool ok = h->removeBlobDataForKey(key, keyColumn.c_str(), table.c_str(), rc);
                               // The length of the removed blob is not known here, so the size is
                               // read from the file instead of being counted down.
                               if (ok) h->refreshFileSize();
                               return ok;
                             });
}

bool BinaryDataDiskStorage::addBlobDataForStringKey(const std::string& key, const std::string& keyColumn,
                                                    const std::string& blobColumn, const std::string& table,
                                                    const std::string& path, const BinaryDataBuffer& data,
                                                    FDHandlerMode mode) {
  return writeThroughHandler(
      "addBlobDataForKey", path, key.c_str(), mode, nullptr, isDamagedStoreCode, [&](HandlerType* h, int* rc) {
        const bool ok =
            h->addBlobDataForStringKey(data, key.c_str(), keyColumn.c_str(), blobColumn.c_str(), table.c_str(), rc);
        if (ok) h->addFileSize(static_cast<int>(data.getLength()));
        return ok;
      });
}

bool BinaryDataDiskStorage::updateBlobDataForStringKey(const std::string& key, const std::string& keyColumn,
                                                       const std::string& blobColumn, const std::string& table,
                                                       const std::string& path, const BinaryDataBuffer& data,
                                                       FDHandlerMode mode) {
  return writeThroughHandler("updateBlobDataForKey", path, key.c_str(), mode, nullptr, isDamagedStoreCode,
                             [&](HandlerType* h, int* rc) {
                               return h->updateBlobDataForStringKey(data, key.c_str(), keyColumn.c_str(),
                                                                    blobColumn.c_str(), table.c_str(), rc);
                             });
}

bool BinaryDataDiskStorage::removeBlobDataForStringKey(const std::string& key, const std::string& keyColumn,
                                                       const std::string& table, const std::string& path,
                                                       FDHandlerMode mode) {
  return writeThroughHandler(
      "removeBlobDataForKey", path, key.c_str(), mode, nullptr, isDamagedStoreCode, [&](HandlerType* h, int* rc) {
        const bool ok = h->removeBlobDataForStringKey(key.c_str(), keyColumn.c_str(), table.c_str(), rc);
        if (ok) h->refreshFileSize();
        return ok;
      });
}

// This overload takes no key and empties the whole table. With no row to name, rowText is null and
// the row log lines are left out.
bool BinaryDataDiskStorage::removeBlobDataForKey(const std::string& table, const std::string& path,
                                                 FDHandlerMode mode) {
  return writeThroughHandler("removeBlobDataForKey", path, nullptr, mode, nullptr, isDamagedStoreCode,
                             [&](HandlerType* h, int* rc) {
                               const bool ok = h->removeAllBlobData(table.c_str(), rc);
                               if (ok) h->refreshFileSize();
                               return ok;
                             });
}

// The names change order on the way: column comes first here but third in the handler's call,
// after table and key column. All are strings, so a swap would still compile.
bool BinaryDataDiskStorage::modifySortValue(const std::string& column, const std::string& keyColumn,
                                            const std::string& table, const std::string& path, int64_t key,
                                            int64_t value, FDHandlerMode mode) {
  return writeThroughHandler(
      "modifySortValueForKey", path, nullptr, mode, nullptr, isDamagedStoreCode, [&](HandlerType* h, int* rc) {
        return h->modifySortValue(table.c_str(), keyColumn.c_str(), column.c_str(), key, value, rc);
      });
}

// Does not go through writeThroughHandler, so a failure is returned as false but neither reported
// to the listener nor answered by closing the path. The handler also answers false for an empty
// map of deltas.
bool BinaryDataDiskStorage::updateTileDataFrquency(const std::string& keyColumn, const std::string& table,
                                                   const std::string& path, const std::map<uint64_t, int32_t>& deltas,
                                                   FDHandlerMode mode) {
  AcquiredHandler handler(this, path, mode);
  if (!handler) {
    DBL_LOG(data_engine::kDataLogWarning, kTagSqlite, "fdHandler NULL path %s", path.c_str());
    return false;
  }
  const bool ok = handler->updateTileDataFrquency(keyColumn.c_str(), table.c_str(), deltas);
  if (ok) handler->refreshFileSize();
  return ok;
}

// The result is 1 or 0 for success or failure, not a number of rows; the deleted keys are appended
// to removed. An empty table gives 0 too, as the handler then collects nothing and returns false.
int32_t BinaryDataDiskStorage::removeOldItemForCount(const std::string& keyColumn, const std::string& sortColumn,
                                                     const std::string& table, const std::string& path, int32_t count,
                                                     std::vector<int64_t>* removed, FDHandlerMode mode) {
  AcquiredHandler handler(this, path, mode);
  if (!handler) {
    DBL_LOG(data_engine::kDataLogWarning, kTagSqlite,
            "BinaryDataDiskStorage::removeOldItemForCount fdHandler NULL path %s", path.c_str());
    return 0;
  }
  std::vector<int64_t> local;
  const bool ok = handler->removeOldItemForCount(keyColumn.c_str(), sortColumn.c_str(), table.c_str(), count,
                                                 removed != nullptr ? removed : &local);
  if (!ok) {
    DBL_LOG(data_engine::kDataLogWarning, kTagSqlite, "BinaryDataDiskStorage::removeOldItemForCount failed path %s",
            path.c_str());
  }
  return ok ? 1 : 0;
}

int32_t BinaryDataDiskStorage::removeOldItemForCountARC(const std::string& keyColumn, const std::string& table,
                                                        const std::string& path, int64_t ageMillis, int32_t count,
                                                        std::vector<int64_t>* removed, FDHandlerMode mode) {
  AcquiredHandler handler(this, path, mode);
  if (!handler) {
    DBL_LOG(data_engine::kDataLogWarning, kTagSqlite,
            "BinaryDataDiskStorage::removeOldItemForCountARC fdHandler NULL path %s", path.c_str());
    return 0;
  }
  std::vector<int64_t> local;
  const int32_t n = handler->removeOldItemForCountARC(keyColumn.c_str(), table.c_str(), ageMillis, count,
                                                      removed != nullptr ? removed : &local);
  // Here the result is a number of rows, and fewer than asked for is no failure: if 10 are wanted
  // and 5 are old enough, the log line ends in 5<10 and 5 is returned.
  if (n < count) {
    DBL_LOG(data_engine::kDataLogInfo, kTagSqlite,
            "BinaryDataDiskStorage::removeOldItemForCountARC no enough path %s, rmcount:%d<%d", path.c_str(), n, count);
  }
  return n;
}

int32_t BinaryDataDiskStorage::getRenderCacheUseless(const std::string& unused, const std::string& table,
                                                     const std::string& path, int64_t timeMillis) {
  AcquiredHandler handler(this, path, kFDHandlerModeDefault);
  if (!handler) {
    DBL_LOG(data_engine::kDataLogWarning, kTagSqlite, "fdHandler NULL path %s", path.c_str());
    // -1 keeps a store that could not be reached apart from a count of zero.
    return -1;
  }
  return handler->getRenderCacheUseless(unused.c_str(), table.c_str(), timeMillis);
}

bool BinaryDataDiskStorage::vacuumTable(const std::string& path, FDHandlerMode mode) {
  AcquiredHandler handler(this, path, mode);
  if (!handler) {
    DBL_LOG(data_engine::kDataLogWarning, kTagSqlite, "BinaryDataDiskStorage::vacuumTable fdHandler NULL path %s",
            path.c_str());
    return false;
  }
  const bool ok = handler->vacuumTable();
  if (ok) handler->refreshFileSize();
  return ok;
}

// This and the queries up to getIntPairMap share one shape: borrow, pass the arguments on, release
// when the scope ends. They name no table to AcquiredHandler, so a missing table is not reported
// to the listener, and null does not say whether the handler or the query was the cause.
std::unique_ptr<BinaryDataMap> BinaryDataDiskStorage::getBlobMap(const std::string& condition,
                                                                 const std::string& columns, const std::string& table,
                                                                 const std::string& path, const BmdBlobFunc& decoder,
                                                                 FDHandlerMode mode, const SqliteValueList& binds) {
  AcquiredHandler handler(this, path, mode);
  if (!handler) return nullptr;
  return handler->getBlobMap(condition.c_str(), columns.c_str(), table.c_str(), decoder, binds);
}

std::unique_ptr<Int64RowMapList> BinaryDataDiskStorage::getInt64RowMaps(const std::string& condition,
                                                                        const std::string& columns,
                                                                        const std::string& table,
                                                                        const std::string& path,
                                                                        const SqliteValueList& binds) {
  AcquiredHandler handler(this, path, kFDHandlerModeDefault);
  if (!handler) return nullptr;
  return handler->getInt64RowMaps(condition.c_str(), columns.c_str(), table.c_str(), binds);
}

std::unique_ptr<std::vector<int32_t>> BinaryDataDiskStorage::getIntListWithText(
    const std::string& condition, const std::string& columns, const std::string& table, const std::string& path,
    FDHandlerMode mode, const SqliteValueList& binds) {
  AcquiredHandler handler(this, path, mode);
  if (!handler) return nullptr;
  return handler->getIntListWithText(condition.c_str(), columns.c_str(), table.c_str(), binds);
}

std::unique_ptr<std::vector<int64_t>> BinaryDataDiskStorage::getInt64List(const std::string& condition,
                                                                          const std::string& columns,
                                                                          const std::string& table,
                                                                          const std::string& path, FDHandlerMode mode,
                                                                          const SqliteValueList& binds) {
  AcquiredHandler handler(this, path, mode);
  if (!handler) return nullptr;
  return handler->getInt64List(condition.c_str(), columns.c_str(), table.c_str(), binds);
}

std::unique_ptr<std::vector<std::string>> BinaryDataDiskStorage::getTextList(
    const std::string& condition, const std::string& columns, const std::string& table, const std::string& path,
    FDHandlerMode mode, const std::vector<std::string>& texts) {
  AcquiredHandler handler(this, path, mode);
  if (!handler) return nullptr;
  return handler->getTextList(condition.c_str(), columns.c_str(), table.c_str(), texts);
}

std::unique_ptr<IntBlobRecord> BinaryDataDiskStorage::getIntAndBlob(const std::string& condition,
                                                                    const std::string& columns,
                                                                    const std::string& table, const std::string& path,
                                                                    const SqliteValueList& binds) {
  AcquiredHandler handler(this, path, kFDHandlerModeDefault);
  if (!handler) return nullptr;
  return handler->getIntAndBlob(condition.c_str(), columns.c_str(), table.c_str(), binds);
}

std::unique_ptr<std::vector<IntBlobRecord>> BinaryDataDiskStorage::getIntAndBlobList(
    const std::string& condition, const std::string& columns, const std::string& table, const std::string& path,
    const BmdBlobFunc& decoder, const SqliteValueList& binds) {
  AcquiredHandler handler(this, path, kFDHandlerModeDefault);
  if (!handler) return nullptr;
  return handler->getIntAndBlobList(condition.c_str(), columns.c_str(), table.c_str(), decoder, binds);
}

std::unique_ptr<IntPairMap> BinaryDataDiskStorage::getIntPairMap(const std::string& ordering,
                                                                 const std::string& columns, const std::string& table,
                                                                 const std::string& path, FDHandlerMode mode,
                                                                 const SqliteValueList& binds) {
  AcquiredHandler handler(this, path, mode);
  if (!handler) return nullptr;
  return handler->getIntPairMap(ordering.c_str(), columns.c_str(), table.c_str(), binds);
}

// Asks for kFDHandlerModeCloseNow, as the two record queries below do. Without a handler it
// returns 0, leaves count unwritten and does not call callback, so the caller should set count
// beforehand.
intptr_t BinaryDataDiskStorage::queryTextBlobRecords(const std::string& condition, const std::string& columns,
                                                     const std::string& table, const std::string& path, int* count,
                                                     const TextBlobRecordCallback& callback,
                                                     const SqliteValueList& binds) {
  AcquiredHandler handler(this, path, kFDHandlerModeCloseNow);
  if (!handler) return 0;
  return handler->queryTextBlobRecords(condition.c_str(), columns.c_str(), table.c_str(), count, callback, binds);
}

intptr_t BinaryDataDiskStorage::querySixIntBlobRecords(const std::string& condition, const std::string& columns,
                                                       const std::string& table, const std::string& path, int* count,
                                                       const SixIntBlobRecordCallback& callback,
                                                       const SqliteValueList& binds) {
  AcquiredHandler handler(this, path, kFDHandlerModeCloseNow);
  if (!handler) return 0;
  // AcquiredHandler can check just one column, so the columns this query needs are checked one by
  // one here. The first one missing is named to the listener and ends the call with 0, before
  // callback has seen a record.
  for (const char* column : kSixIntBlobColumns) {
    int code = 0;
    if (!handler->tableExists(table.c_str(), column, &code)) {
      handler.release();
      if (IBinaryDataDiskStorageListener* listener = listener_.load()) {
        listener->binaryDataDiskStorageNotExist(path, table, column, kFDHandlerModeCloseNow);
      }
      return 0;
    }
  }
  return handler->querySixIntBlobRecords(condition.c_str(), columns.c_str(), table.c_str(), count, callback, binds);
}

// The array carries no length of its own, so count is the only measure of it. It is not written
// here when there is no handler; test the pointer first.
std::unique_ptr<ThreeIntBlobRecord[]> BinaryDataDiskStorage::queryThreeIntBlobRecords(
    const std::string& condition, const std::string& columns, const std::string& table, const std::string& path,
    int* count, const SqliteValueList& binds) {
  AcquiredHandler handler(this, path, kFDHandlerModeCloseNow);
  if (!handler) return nullptr;
  return handler->queryThreeIntBlobRecords(condition.c_str(), columns.c_str(), table.c_str(), count, binds);
}

// Without a handler the answer is 0 and code stays as it was, whereas the handler itself answers
// -1 for a query that failed.
int32_t BinaryDataDiskStorage::getCount(const std::string& keyColumn, const std::string& table,
                                        const std::string& condition, const std::string& path, FDHandlerMode mode,
                                        int* code) {
  AcquiredHandler handler(this, path, mode);
  if (!handler) return 0;
  return handler->getCount(keyColumn.c_str(), table.c_str(), condition.c_str(), code);
}

bool BinaryDataDiskStorage::tableExists(const std::string& table, const std::string& column, const std::string& path,
                                        int* code) {
  // The table is not named in the borrow: openFDHandler would then report its absence to the
  // listener, while here absence is an ordinary answer.
  AcquiredHandler handler(this, path, kFDHandlerModeDefault);
  if (!handler) return false;
  return handler->tableExists(table.c_str(), column.c_str(), code);
}

bool BinaryDataDiskStorage::createBlobTable(const std::string& path, const std::string& table,
                                            const std::string& keyColumn, const std::string& blobColumn,
                                            const std::string& sortColumn, bool textKey) {
  AcquiredHandler handler(this, path, kFDHandlerModeDefault);
  if (!handler) return false;
  int code = 0;
  // A table that already has blobColumn counts as success, so repeated calls do no harm. The other
  // columns are not compared with the ones asked for.
  if (handler->tableExists(table.c_str(), blobColumn.c_str(), &code)) return true;
  return handler->createBlobTable(table.c_str(), keyColumn.c_str(), blobColumn.c_str(), sortColumn.c_str(), &code,
                                  textKey);
}

// The borrow has to outlast this call, so it is held in plain variables: AcquiredHandler would
// give the handler back at the end of the scope while the blob still needs its connection. The
// entry in blobs_ holds what closeBlob needs to end the borrow, so a returned blob must be passed
// to closeBlob. opened true beside null means that the blob, not the store, failed to open.
BlobHandle BinaryDataDiskStorage::openBlob(int64_t rowId, const std::string& column, const std::string& table,
                                           const std::string& path, bool write, bool* opened, FDHandlerMode mode) {
  bool stored = false;
  FDHandlerMode actualMode = mode;
  HandlerType* handler = openFDHandler(path, &stored, &actualMode, table.c_str(), column.c_str());
  if (opened != nullptr) *opened = handler != nullptr;
  if (handler == nullptr) return nullptr;
  int code = 0;
  BlobHandle blob = handler->openBlob(rowId, column.c_str(), table.c_str(), write, &code);
  if (blob == nullptr) {
    releaseFDHandler(handler, stored, actualMode);
    return nullptr;
  }
  std::lock_guard<std::mutex> guard(blobsLock_);
  blobs_[blob] = OpenBlob{handler, stored, actualMode, write};
  return blob;
}

// Copies the entry out, so the lock is held for the lookup and not during the read or write that
// follows. Another thread could close the blob in between; callers must not close a handle while
// it is still being read or written.
bool BinaryDataDiskStorage::findBlob(BlobHandle blob, OpenBlob* out) {
  std::lock_guard<std::mutex> guard(blobsLock_);
  auto found = blobs_.find(blob);
  if (found == blobs_.end()) return false;
  *out = found->second;
  return true;
}

int BinaryDataDiskStorage::getBlobBytes(BlobHandle blob) {
  OpenBlob open;
  if (!findBlob(blob, &open)) return 0;
  return open.handler->getBlobBytes(blob);
}

// The handler takes offset and length before the buffer, unlike this method. With a length of -1
// the buffer must have room for everything from offset to the end of the blob.
int BinaryDataDiskStorage::readBlobInto(BlobHandle blob, char* buffer, int offset, int length) {
  OpenBlob open;
  if (buffer == nullptr || !findBlob(blob, &open)) return 0;
  return open.handler->readBlobInto(blob, offset, length, buffer);
}

// Needs a handle that openBlob made with write set, as SQLite refuses writes through a read-only
// one. 0 comes back for null data or a handle that is not in blobs_.
int BinaryDataDiskStorage::writeBlob(BlobHandle blob, const char* data, int offset, int length) {
  OpenBlob open;
  if (data == nullptr || !findBlob(blob, &open)) return 0;
  return open.handler->writeBlob(blob, offset, length, data);
}

// Removing the entry under the lock decides who ends the borrow: a second call for the same handle
// finds nothing and returns false, so the handler is given back once. With close false the handler
// still goes back to the pool, but a write handle is left open.
bool BinaryDataDiskStorage::closeBlob(BlobHandle blob, bool close) {
  OpenBlob open;
  {
    std::lock_guard<std::mutex> guard(blobsLock_);
    auto found = blobs_.find(blob);
    if (found == blobs_.end()) return false;
    open = found->second;
    blobs_.erase(found);
  }
  // A read handle belongs to its connection, which reuses it for the next
  // read of the same column and closes it itself; only write handles are
  // their taker's to close.
  if (close && open.write) open.handler->closeBlob(blob);
  // Comes last because closing the blob still works through the handler.
  releaseFDHandler(open.handler, open.stored, open.mode);
  return true;
}

int32_t BinaryDataDiskStorage::getFileSize(const std::string& path, FDHandlerMode mode) {
  AcquiredHandler handler(this, path, mode);
  if (!handler) return 0;
  // 0 is taken as not measured yet, so the file is asked again; any other figure is returned as it
  // stands, including what addFileSize added by estimate.
  if (handler->getFileSize() == 0) handler->refreshFileSize();
  return handler->getFileSize();
}

}  // namespace fsdata
