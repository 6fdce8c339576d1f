/*
 * Wraps a database source so that the rows touched through it are reported to an access recorder.
 * Calls are forwarded to the source under one shared recursive lock, which a thread already
 * holding it may take again. Reads are noticed by the cursor and blob wrappers handed out in place
 * of the source's own, and changes by a listener registered with the source. The database tracks
 * its open wrappers in two sets; each must come back through finalizeCursor() or closeBlob(), and
 * the destructor closes those left over.
 */
#include "storage/containers/recordable_database.h"

#include <stdlib.h>

#include <utility>

#include "app/storage_log.h"
#include "storage/containers/access_recorder.h"

namespace orvo_app {
namespace db_container {

namespace {

constexpr char kRecordTag[] = "store";

// A macro rather than a function, so that the function name and line number are those of the place
// that logs.
#define RECORD_LOG_INFO(...) \
  ::orvo_app::storageLog(::orvo_app::kStorageLogInfo, kRecordTag, __PRETTY_FUNCTION__, __LINE__, __VA_ARGS__)

using Guard = std::lock_guard<std::recursive_mutex>;

}  // namespace

// A cursor of the source; a non-NULL value read through it records its row.
class RecordableCursor : public IDatabase::ICursor {
 public:
  // Takes no ownership of its three pointers. The inner cursor is given back to the source by
  // finalizeCursor(), and the recorder and lock are kept alive by the database, so the wrapper
  // must not outlive it.
  RecordableCursor(IDatabase::ICursor* cursor, AccessRecorder* recorder, std::recursive_mutex* lock)
      : cursor_(cursor), recorder_(recorder), lock_(lock) {}

  IDatabase::ICursor* inner() { return cursor_; }

  bool isValid() override {
    Guard g(*lock_);
    return cursor_->isValid();
  }
  bool moveToNext() override {
    Guard g(*lock_);
    return cursor_->moveToNext();
  }
  bool moveToPrevious() override {
    Guard g(*lock_);
    return cursor_->moveToPrevious();
  }
  bool moveToFirst() override {
    Guard g(*lock_);
    return cursor_->moveToFirst();
  }
  int64_t getColumnCount() override {
    Guard g(*lock_);
    return cursor_->getColumnCount();
  }
  int64_t getColumnIndex(const char* name) override {
    Guard g(*lock_);
    return cursor_->getColumnIndex(name);
  }
  std::string getColumnName(int64_t index) override {
    Guard g(*lock_);
    return cursor_->getColumnName(index);
  }
  std::string getTableName() override {
    Guard g(*lock_);
    return cursor_->getTableName();
  }
  int64_t getRowId() override {
    Guard g(*lock_);
    return cursor_->getRowId();
  }
  std::string getPrimaryKeyName() override {
    Guard g(*lock_);
    return cursor_->getPrimaryKeyName();
  }
  std::string getPath() override {
    Guard g(*lock_);
    return cursor_->getPath();
  }
  int64_t getCount() override {
    Guard g(*lock_);
    return cursor_->getCount();
  }
  int64_t getPosition() override {
    Guard g(*lock_);
    return cursor_->getPosition();
  }
  ElementaryAny getValue(int index) override {
    ElementaryAny value;
    {
      // The guard covers just the read; it is released before the recorder is called, so this
      // method doesn't keep the source locked while the access is recorded.
      Guard g(*lock_);
      value = cursor_->getValue(index);
    }
    // Returns before the table is asked for, so reading a NULL column leaves the row unrecorded.
    // Reading three non-NULL columns of one row calls the recorder three times.
    if (value.kind() == ElementaryAny::kNull) return value;
    // A value of no table (an expression, a count) belongs to no row.
    const std::string table = getTableName();
    if (!table.empty()) recorder_->recordAccess(getPath(), table, getRowId());
    return value;
  }

 private:
  IDatabase::ICursor* cursor_;
  AccessRecorder* recorder_;
  std::recursive_mutex* lock_;
};

// A blob of the source; every transfer records its row.
class RecordableBlob : public IDatabase::IBlob {
 public:
  // Path, table and row are copied in when the blob is opened and stay fixed, so that later
  // transfers can be recorded without asking the source again.
  RecordableBlob(IDatabase::IBlob* blob, std::string path, std::string table, int64_t rowId, AccessRecorder* recorder,
                 std::recursive_mutex* lock)
      : blob_(blob),
        path_(std::move(path)),
        table_(std::move(table)),
        rowId_(rowId),
        recorder_(recorder),
        lock_(lock) {}

  IDatabase::IBlob* inner() { return blob_; }

  bool isValid() override {
    Guard g(*lock_);
    return blob_->isValid();
  }
  int read(int offset, int count, void* buffer) override {
    int result;
    {
      Guard g(*lock_);
      result = blob_->read(offset, count, buffer);
    }
    // Recorded whatever the result is, so a read that transferred nothing still counts as an
    // access to the row. As with cursors, the guard has been released by now.
    recorder_->recordAccess(path_, table_, rowId_);
    return result;
  }
  int write(int offset, int count, const void* buffer) override {
    int result;
    {
      Guard g(*lock_);
      result = blob_->write(offset, count, buffer);
    }
    recorder_->recordAccess(path_, table_, rowId_);
    return result;
  }
  int64_t getSize() override {
    Guard g(*lock_);
    return blob_->getSize();
  }

 private:
  IDatabase::IBlob* blob_;
  std::string path_;
  std::string table_;
  int64_t rowId_;
  AccessRecorder* recorder_;
  std::recursive_mutex* lock_;
};

// Turns the source's change reports into recorder calls: an inserted or updated row counts as
// accessed, a deleted one is reported as deleted. Reports without a table name are ignored.
void AccessListener::onUpdate(UpdateType type, const char* table, int64_t rowId) {
  if (table == nullptr) return;
  switch (type) {
    case UpdateType::kInsert:
    case UpdateType::kUpdate:
      recorder_->recordAccess(path_, table, rowId);
      break;
    case UpdateType::kDelete:
      recorder_->recordDelete(path_, table, rowId);
      break;
  }
}

// The listener is built from the members path_ and recorder_, as the parameters have been moved
// from; both must therefore stay declared before listener_ in the class.
RecordableDatabase::RecordableDatabase(std::unique_ptr<SqliteSource> source, std::string path,
                                       std::shared_ptr<AccessRecorder> recorder,
                                       std::shared_ptr<std::recursive_mutex> mutex)
    : path_(std::move(path)),
      recorder_(std::move(recorder)),
      source_(std::move(source)),
      listener_(path_, recorder_.get()),
      mutex_(std::move(mutex)) {
  // The three pointers are used unchecked from here on, so a missing one ends the process at once
  // instead of failing in some later call.
  if (source_ == nullptr || recorder_ == nullptr || mutex_ == nullptr) {
    ORVO_STORAGE_LOG_ERROR(kRecordTag, "RecordableDatabase made without source, recorder or lock. path:%s",
                           path_.c_str());
    abort();
  }
  source_->addUpdateListener(&listener_);
  recorder_->ensureAccessTable(path_);
}

RecordableDatabase::~RecordableDatabase() {
  // The listener is a member and the source keeps its address, so it is withdrawn before anything
  // is torn down.
  source_->removeUpdateListener(&listener_);
  // Iterates over a copy, because finalizeCursor() erases from cursors_ and would invalidate the
  // loop's iterator. With two cursors open, the copy keeps both while the member shrinks to none.
  // The blobs below are handled the same way.
  const std::set<RecordableCursor*> cursors = cursors_;
  for (RecordableCursor* cursor : cursors) finalizeCursor(cursor);
  const std::set<RecordableBlob*> blobs = blobs_;
  for (RecordableBlob* blob : blobs) closeBlob(blob);
}

bool RecordableDatabase::isOpen() {
  Guard g(*mutex_);
  return source_->isOpen();
}

int64_t RecordableDatabase::getModule() {
  Guard g(*mutex_);
  return source_->getModule();
}

std::string RecordableDatabase::getPath() {
  Guard g(*mutex_);
  return source_->getPath();
}

int64_t RecordableDatabase::getReserved() {
  Guard g(*mutex_);
  return source_->getReserved();
}

void RecordableDatabase::beginTransaction(TransactionType type) {
  RECORD_LOG_INFO("orvo_app::db_container::RecordableDatabase::beginTransaction");
  Guard g(*mutex_);
  // The guard ends with this call, so the lock is not held for the length of the transaction.
  source_->beginTransaction(type);
}

void RecordableDatabase::commitTransaction() {
  RECORD_LOG_INFO("orvo_app::db_container::RecordableDatabase::commitTransaction");
  Guard g(*mutex_);
  source_->commitTransaction();
}

void RecordableDatabase::rollbackTransaction() {
  RECORD_LOG_INFO("orvo_app::db_container::RecordableDatabase::rollbackTransaction");
  Guard g(*mutex_);
  source_->rollbackTransaction();
}

bool RecordableDatabase::inTransaction() {
  RECORD_LOG_INFO("orvo_app::db_container::RecordableDatabase::inTransaction");
  Guard g(*mutex_);
  return source_->inTransaction();
}

int64_t RecordableDatabase::insert(const char* table, ConflictAlgorithm conflict,
                                   const std::map<std::string, ElementaryAny>& values) {
  RECORD_LOG_INFO("orvo_app::db_container::RecordableDatabase::insert table_name: %s,", table ? table : "");
  Guard g(*mutex_);
  // Nothing is recorded here, nor in del() and update(): changed rows reach the recorder through
  // listener_, as the source reports them.
  return source_->insert(table, conflict, values);
}

int64_t RecordableDatabase::del(const char* table, const char* whereClause,
                                const std::vector<ElementaryAny>& whereArgs) {
  RECORD_LOG_INFO("orvo_app::db_container::RecordableDatabase::del table: %s, where: %s", table ? table : "",
                  whereClause ? whereClause : "");
  Guard g(*mutex_);
  return source_->del(table, whereClause, whereArgs);
}

int64_t RecordableDatabase::update(const char* table, ConflictAlgorithm conflict,
                                   const std::map<std::string, ElementaryAny>& values, const std::string& whereClause,
                                   const std::vector<ElementaryAny>& whereArgs) {
  Guard g(*mutex_);
  return source_->update(table, conflict, values, whereClause, whereArgs);
}

IDatabase::ICursor* RecordableDatabase::query(const char* sql, const std::vector<ElementaryAny>& args) {
  ICursor* inner;
  {
    Guard g(*mutex_);
    inner = source_->query(sql, args);
  }
  // No wrapper is made for a failed query, so a null result must not be passed to
  // finalizeCursor().
  if (inner == nullptr) return nullptr;
  // The unique_ptr frees the wrapper if the insertion into the set throws; ownership is released
  // only at the return.
  auto cursor = std::make_unique<RecordableCursor>(inner, recorder_.get(), mutex_.get());
  cursors_.insert(cursor.get());
  RECORD_LOG_INFO("orvo_app::db_container::RecordableDatabase::query %s, return %p", sql,
                  static_cast<void*>(cursor.get()));
  return cursor.release();  // owned through cursors_ until finalizeCursor
}

bool RecordableDatabase::executeSql(const char* sql) {
  Guard g(*mutex_);
  // Gives back no cursor, so rows that a statement merely reads here are not recorded; reads that
  // should count go through query().
  return source_->executeSql(sql);
}

void RecordableDatabase::finalizeCursor(ICursor* cursor) {
  auto* wrapper = static_cast<RecordableCursor*>(cursor);
  // Looks the pointer up by value before anything is read through it. A cursor from elsewhere, or
  // one finalized twice, is not in the set and ends the process.
  if (cursors_.erase(wrapper) == 0) {
    ORVO_STORAGE_LOG_ERROR(kRecordTag, "RecordableDatabase::finalizeCursor unknown cursor %p, path:%s",
                           static_cast<void*>(cursor), path_.c_str());
    abort();
  }
  RECORD_LOG_INFO("orvo_app::db_container::RecordableDatabase::finalizeCursor %p", static_cast<void*>(cursor));
  // The inner cursor has to be fetched before the wrapper is deleted, since the source still needs
  // it for its own clean-up below.
  ICursor* inner = wrapper->inner();
  std::unique_ptr<RecordableCursor> owned(wrapper);
  owned.reset();
  Guard g(*mutex_);
  source_->finalizeCursor(inner);
}

IDatabase::IBlob* RecordableDatabase::openBlob(const char* table, const char* column, int64_t rowId, BlobType type) {
  IBlob* inner;
  {
    Guard g(*mutex_);
    inner = source_->openBlob(table, column, rowId, type);
  }
  if (inner == nullptr) return nullptr;
  // Records under path_, the same path the listener uses, whereas a cursor wrapper asks its inner
  // cursor for the path.
  auto blob = std::make_unique<RecordableBlob>(inner, path_, table, rowId, recorder_.get(), mutex_.get());
  blobs_.insert(blob.get());
  return blob.release();  // owned through blobs_ until closeBlob
}

void RecordableDatabase::closeBlob(IBlob* blob) {
  auto* wrapper = static_cast<RecordableBlob*>(blob);
  // Follows finalizeCursor(): an unknown or already closed blob aborts, then the wrapper is
  // deleted, and the inner blob goes back to the source last, under the lock.
  if (blobs_.erase(wrapper) == 0) {
    ORVO_STORAGE_LOG_ERROR(kRecordTag, "RecordableDatabase::closeBlob unknown blob %p, path:%s",
                           static_cast<void*>(blob), path_.c_str());
    abort();
  }
  IBlob* inner = wrapper->inner();
  std::unique_ptr<RecordableBlob> owned(wrapper);
  owned.reset();
  Guard g(*mutex_);
  source_->closeBlob(inner);
}

void RecordableDatabase::vacuum() {
  Guard g(*mutex_);
  source_->vacuum();
}

void RecordableDatabase::addUpdateListener(IUpdateListener* listener) {
  Guard g(*mutex_);
  // Registers the caller's listener directly with the source, beside listener_, so removing it
  // does not affect the recording.
  source_->addUpdateListener(listener);
}

void RecordableDatabase::removeUpdateListener(IUpdateListener* listener) {
  Guard g(*mutex_);
  source_->removeUpdateListener(listener);
}

}  // namespace db_container
}  // namespace orvo_app
