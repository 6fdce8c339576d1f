// The database sources of the application layer's database container: SQLite
// connections behind the IDatabase interface. The application-data source
// enciphers its file with the page codec when it is given key material.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "app/database.h"

struct sqlite3;

namespace orvo_app {
namespace db_container {

// Makes the directories above `filePath` (mode 0775), shortest first. True
// when every one exists as a directory afterwards; a prefix that is a file
// stops the walk (false). A path without "/" after its first character needs
// none (true).
bool ensureParentDirectories(const std::string& filePath);

// How a source treats a missing file.
enum class OpenMode {
  kCreate,        // create the file (and its directories) when missing
  kExistingOnly,  // open only a file that exists
};

class SqliteSource : public IDatabase {
 public:
  // Told of every row the connection inserts (op 18), deletes (9) or
  // updates (23), with the table name and the row id.
  using UpdateListener = std::function<void(int32_t op, const char* table, int64_t rowId)>;

  ~SqliteSource() override;
  SqliteSource(const SqliteSource&) = delete;
  SqliteSource& operator=(const SqliteSource&) = delete;

  bool isOpen() const { return db_ != nullptr; }
  int64_t moduleToken() const { return moduleToken_; }
  const std::string& name() const { return name_; }
  void setUpdateListener(UpdateListener listener) { listener_ = std::move(listener); }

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

 protected:
  SqliteSource(int64_t moduleToken, const std::string& path, std::string name, OpenMode mode, const char* vfs);
  sqlite3* handle() { return db_; }
  // Closes the connection after logging `what`; statements fail from then on.
  void failOpen(const char* what, int64_t code);

 private:
  static void onUpdate(void* self, int op, const char* database, const char* table, long long rowId);
  // Runs a statement that returns no rows; -1 on failure, else the changes.
  int64_t run(const std::string& sql, const std::vector<const ElementaryAny*>& binds);

  int64_t moduleToken_;
  std::string path_;
  std::string name_;
  sqlite3* db_ = nullptr;
  UpdateListener listener_;
};

// The application-data database: with key material its pages are enciphered
// by the page codec under a key derived from that material.
class VornSqliteSource : public SqliteSource {
 public:
  VornSqliteSource(int64_t moduleToken, const std::string& path, std::string name, const std::string& keyMaterial,
                   OpenMode mode = OpenMode::kCreate);
};

// Placeholder: opens the file with the stock SQLite build; the compressing
// page layer and the column decryption of this build are not attached.
class NdsSqliteSource : public SqliteSource {
 public:
  NdsSqliteSource(int64_t moduleToken, const std::string& path, std::string name,
                  OpenMode mode = OpenMode::kCreate);
};

}  // namespace db_container
}  // namespace orvo_app
