// The database the database container hands out: a source wrapped so that
// every call runs under the lock of its database path and the rows it reads,
// writes and deletes are reported to the access recorder.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "storage/containers/database.h"
#include "storage/containers/sqlite_source.h"

namespace orvo_app {
namespace db_container {

class AccessRecorder;
class RecordableCursor;
class RecordableBlob;

// Queues an access for every inserted or updated row and a removal for
// every deleted one.
class AccessListener : public IDatabase::IUpdateListener {
 public:
  AccessListener(std::string path, AccessRecorder* recorder) : path_(std::move(path)), recorder_(recorder) {}
  void onUpdate(UpdateType type, const char* table, int64_t rowId) override;

 private:
  std::string path_;
  AccessRecorder* recorder_;
};

// Owns its source (closed with the wrapper) and shares the recorder, so a
// wrapper still handed out keeps the recorder alive after its container is
// gone. Every call runs under the recursive mutex shared by the wrappers of
// one database path. Cursors and blobs of one wrapper are created and given
// back on one thread at a time.
class RecordableDatabase : public IDatabase {
 public:
  RecordableDatabase(std::unique_ptr<SqliteSource> source, std::string path, std::shared_ptr<AccessRecorder> recorder,
                     std::shared_ptr<std::recursive_mutex> mutex);
  // Gives back every cursor and blob still handed out; the source then
  // closes cleanly.
  ~RecordableDatabase() override;

  SqliteSource* source() { return source_.get(); }
  AccessRecorder* recorder() { return recorder_.get(); }
  std::recursive_mutex& lock() { return *mutex_; }
  const std::shared_ptr<std::recursive_mutex>& sharedMutex() const { return mutex_; }

  // IDatabase
  bool isOpen() override;
  int64_t getModule() override;
  std::string getPath() override;
  int64_t getReserved() override;
  void beginTransaction(TransactionType type) override;
  void commitTransaction() override;
  void rollbackTransaction() override;
  bool inTransaction() override;
  int64_t insert(const char* table, ConflictAlgorithm conflict,
                 const std::map<std::string, ElementaryAny>& values) override;
  int64_t del(const char* table, const char* whereClause, const std::vector<ElementaryAny>& whereArgs) override;
  int64_t update(const char* table, ConflictAlgorithm conflict, const std::map<std::string, ElementaryAny>& values,
                 const std::string& whereClause, const std::vector<ElementaryAny>& whereArgs) override;
  ICursor* query(const char* sql, const std::vector<ElementaryAny>& args) override;
  bool executeSql(const char* sql) override;
  // `cursor` must be one this wrapper handed out and has not taken back;
  // anything else stops the process.
  void finalizeCursor(ICursor* cursor) override;
  IBlob* openBlob(const char* table, const char* column, int64_t rowId, BlobType type) override;
  // As finalizeCursor, for blobs.
  void closeBlob(IBlob* blob) override;
  void vacuum() override;
  void addUpdateListener(IUpdateListener* listener) override;
  void removeUpdateListener(IUpdateListener* listener) override;

 private:
  std::string path_;
  std::shared_ptr<AccessRecorder> recorder_;
  std::unique_ptr<SqliteSource> source_;
  std::set<RecordableCursor*> cursors_;
  std::set<RecordableBlob*> blobs_;
  AccessListener listener_;
  std::shared_ptr<std::recursive_mutex> mutex_;
};

}  // namespace db_container
}  // namespace orvo_app
