#include "OrvoEngineOpenAdapter/container/recordable_database.h"

#include <sqlite3.h>

#include <utility>

#include "OrvoEngineOpenAdapter/container/access_recorder.h"

namespace orvo_app {
namespace db_container {

RecordableDatabase::RecordableDatabase(std::unique_ptr<SqliteSource> source, std::string path,
                                       std::shared_ptr<AccessRecorder> recorder,
                                       std::shared_ptr<std::recursive_mutex> mutex)
    : source_(std::move(source)), path_(std::move(path)), recorder_(std::move(recorder)), mutex_(std::move(mutex)) {
  AccessRecorder* rec = recorder_.get();
  const std::string dbPath = path_;
  source_->setUpdateListener([rec, dbPath](int32_t op, const char* table, int64_t rowId) {
    if (table == nullptr) return;
    if (op == SQLITE_DELETE) {
      rec->recordDelete(dbPath, table, rowId);
    } else {
      rec->recordAccess(dbPath, table, rowId);
    }
  });
  recorder_->ensureAccessTable(path_);
}

RecordableDatabase::~RecordableDatabase() { source_->setUpdateListener(nullptr); }

int64_t RecordableDatabase::insert(const char* table, ConflictAlgorithm conflict,
                                   const std::map<std::string, ElementaryAny>& values) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  return source_->insert(table, conflict, values);
}

int64_t RecordableDatabase::del(const char* table, const char* where, const std::vector<ElementaryAny>& args) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  return source_->del(table, where, args);
}

int64_t RecordableDatabase::update(const char* table, ConflictAlgorithm conflict,
                                   const std::map<std::string, ElementaryAny>& values, const std::string& where,
                                   const std::vector<ElementaryAny>& args) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  return source_->update(table, conflict, values, where, args);
}

IDatabase::ICursor* RecordableDatabase::query(const char* sql, const std::vector<ElementaryAny>& args) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  return source_->query(sql, args);
}

bool RecordableDatabase::executeSql(const char* sql) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  return source_->executeSql(sql);
}

void RecordableDatabase::finalizeCursor(ICursor* cursor) {
  std::lock_guard<std::recursive_mutex> lock(*mutex_);
  source_->finalizeCursor(cursor);
}

}  // namespace db_container
}  // namespace orvo_app
