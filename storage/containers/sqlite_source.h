// The database sources of the application layer's database container: SQLite
// connections behind the IDatabase interface. The application-data source
// enciphers its file with the page codec when it is given key material.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "storage/containers/database.h"

struct sqlite3;
struct sqlite3_stmt;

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

// The statement texts of the changing operations. Table and column names
// are quoted as identifiers; the where clause is the caller's SQL.
std::string insertSql(const char* table, ConflictAlgorithm conflict,
                      const std::map<std::string, ElementaryAny>& values);
std::string updateSql(const char* table, ConflictAlgorithm conflict, const std::map<std::string, ElementaryAny>& values,
                      const std::string& whereClause);
std::string deleteSql(const char* table, const char* whereClause);

class SqliteSource : public IDatabase {
 public:
  // Finalizes the cursors and closes the blobs still handed out, then closes
  // the connection.
  ~SqliteSource() override;
  SqliteSource(const SqliteSource&) = delete;
  SqliteSource& operator=(const SqliteSource&) = delete;

  // IDatabase
  bool isOpen() override { return db_ != nullptr; }
  int64_t getModule() override { return module_; }
  std::string getPath() override { return path_; }
  int64_t getReserved() override { return 0; }
  void beginTransaction(TransactionType type) override;
  void commitTransaction() override;
  void rollbackTransaction() override;
  bool inTransaction() override { return inTransaction_; }
  int64_t insert(const char* table, ConflictAlgorithm conflict,
                 const std::map<std::string, ElementaryAny>& values) override;
  int64_t del(const char* table, const char* whereClause, const std::vector<ElementaryAny>& whereArgs) override;
  int64_t update(const char* table, ConflictAlgorithm conflict, const std::map<std::string, ElementaryAny>& values,
                 const std::string& whereClause, const std::vector<ElementaryAny>& whereArgs) override;
  ICursor* query(const char* sql, const std::vector<ElementaryAny>& args) override;
  bool executeSql(const char* sql) override;
  void finalizeCursor(ICursor* cursor) override;
  IBlob* openBlob(const char* table, const char* column, int64_t rowId, BlobType type) override;
  void closeBlob(IBlob* blob) override;
  void vacuum() override;
  void addUpdateListener(IUpdateListener* listener) override;
  void removeUpdateListener(IUpdateListener* listener) override;

  // Cursors and blobs handed out and not yet given back.
  size_t openCursorCount() const { return cursors_.size(); }
  size_t openBlobCount() const { return blobs_.size(); }

 protected:
  // `build` names the source in its messages ("Vorn", "Nds"); `api` the
  // engine calls ("vorn", "nds").
  // `openName`: what the engine opens (a URI, with SQLITE_OPEN_URI), the
  // file itself when empty.
  SqliteSource(int64_t module, const std::string& fullPath, std::string path, OpenMode mode, const char* vfs,
               const char* build, const char* api, const std::string& openName = std::string());
  sqlite3* handle() { return db_; }
  // Logs the open failure and closes the connection; every operation then
  // fails and isOpen answers false.
  void failOpen(const std::string& fullPath, int64_t code);

 private:
  static void onUpdateHook(void* self, int op, const char* database, const char* table, long long rowId);
  // Prepares, binds, steps and finalizes one changing statement; the rows
  // it changed, 0 when it could not be prepared.
  int64_t change(const char* op, const std::string& sql, const std::vector<const ElementaryAny*>& args);
  bool bindArgs(sqlite3_stmt* statement, const std::vector<const ElementaryAny*>& args);
  bool runTransactionStatement(const char* sql, const char* op, bool logType, int64_t type);

  sqlite3* db_ = nullptr;
  std::set<IBlob*> blobs_;
  std::set<ICursor*> cursors_;
  int64_t module_;
  std::string path_;
  bool inTransaction_ = false;
  std::set<IUpdateListener*> listeners_;
  std::mutex listenerLock_;
  const char* build_;
  const char* api_;
};

// The application-data database: with key material its pages are enciphered
// by the page codec under a key derived from that material.
class VornSqliteSource : public SqliteSource {
 public:
  VornSqliteSource(int64_t module, const std::string& fullPath, std::string path, const std::string& keyText,
                   OpenMode mode = OpenMode::kCreate);
};

// The navigation-data database, opened through the map-data stores' file
// layers, so it reads the store files and compressed containers the data
// engine writes (the engine's page-1 header over the compressing page
// layer). A new file is a compressed container of that form when
// `compression` names a module ("zstd", "zlib"), else a standard SQLite
// file as before; a file of the standard header is read and written as it
// is (through the compressing layer alone).
class NdsSqliteSource : public SqliteSource {
 public:
  NdsSqliteSource(int64_t module, const std::string& fullPath, std::string path, OpenMode mode = OpenMode::kCreate,
                  const std::string& compression = std::string());
};

}  // namespace db_container
}  // namespace orvo_app
