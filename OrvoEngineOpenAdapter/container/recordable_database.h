// The database the database container hands out: a source wrapped so that
// the rows it writes and deletes are reported to the access recorder.
#pragma once

#include <stdint.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "OrvoEngineOpenAdapter/container/sqlite_source.h"
#include "app/database.h"

namespace orvo_app {
namespace db_container {

class AccessRecorder;

// Owns its source (closed with the wrapper) and shares the recorder, so a
// wrapper still handed out keeps the recorder alive after its container is
// gone. Every statement runs under the recursive mutex shared by the
// wrappers of one database path.
// Placeholder: rows read through cursors are not reported (a cursor does not
// learn its rows' ids); inserted, updated and deleted rows are.
class RecordableDatabase : public IDatabase {
 public:
  RecordableDatabase(std::unique_ptr<SqliteSource> source, std::string path,
                     std::shared_ptr<AccessRecorder> recorder, std::shared_ptr<std::recursive_mutex> mutex);
  ~RecordableDatabase() override;

  SqliteSource* source() { return source_.get(); }
  const std::shared_ptr<std::recursive_mutex>& sharedMutex() const { return mutex_; }

  // IDatabase
  const std::string& getPath() const override { return path_; }
  int64_t insert(const char* table, ConflictAlgorithm conflict,
                 const std::map<std::string, ElementaryAny>& values) override;
  int64_t del(const char* table, const char* where, const std::vector<ElementaryAny>& args) override;
  int64_t update(const char* table, ConflictAlgorithm conflict, const std::map<std::string, ElementaryAny>& values,
                 const std::string& where, const std::vector<ElementaryAny>& args) override;
  ICursor* query(const char* sql, const std::vector<ElementaryAny>& args) override;
  bool executeSql(const char* sql) override;
  void finalizeCursor(ICursor* cursor) override;

 private:
  std::unique_ptr<SqliteSource> source_;
  std::string path_;
  std::shared_ptr<AccessRecorder> recorder_;
  std::shared_ptr<std::recursive_mutex> mutex_;
};

}  // namespace db_container
}  // namespace orvo_app
