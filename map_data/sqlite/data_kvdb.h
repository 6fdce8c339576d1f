// Text values under text keys in one table of one store file: the small
// configuration records of a data type. One store per file; every
// operation takes the store's lock, since the connection serves one
// statement at a time.
//
// A store file that SQLite reports as no database (SQLITE_NOTADB) or as
// damaged (SQLITE_CORRUPT) is deleted and created anew rather than repaired;
// every other failure (locked, read-only, out of memory, cannot open, disk
// full) leaves the file as it is and is reported as false.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_data/sqlite/storage_handler.h"

namespace veld {

// Default table of a store.
constexpr const char* kDataKVDBDefaultTable = "kv_table";
// Columns: row number (never read), key, value.
constexpr const char* kDataKVDBRowColumn = "aid";
constexpr const char* kDataKVDBKeyColumn = "bkt";
constexpr const char* kDataKVDBValueColumn = "cvt";

class IDataKVDB {
 public:
  virtual ~IDataKVDB() = default;
  // Opens (creating when missing) the store `name` in `dir` (created with
  // its parents); `table` null means kDataKVDBDefaultTable. False on an
  // open store.
  virtual bool open(const char* dir, const char* name, const char* table) = 0;
  // Closes the store; the file stays.
  virtual void close() = 0;
  // Inserts or replaces.
  virtual bool add(const std::string& key, const std::string& value) = 0;
  virtual bool remove(const std::string& key) = 0;
  virtual bool removeAll() = 0;
  // True when the key has a row; value is "" otherwise.
  virtual bool get(const std::string& key, std::string& value) = 0;
  // Every key; true when there is at least one.
  virtual bool getKeyList(std::vector<std::string>& keys) = 0;
  // Closes the store and deletes its file; open may be called again.
  virtual bool clear() = 0;
};

class DataKVDBImp : public IDataKVDB {
 public:
  DataKVDBImp() = default;
  ~DataKVDBImp() override;

  bool open(const char* dir, const char* name, const char* table) override;
  void close() override;
  bool add(const std::string& key, const std::string& value) override;
  bool remove(const std::string& key) override;
  bool removeAll() override;
  bool get(const std::string& key, std::string& value) override;
  bool getKeyList(std::vector<std::string>& keys) override;
  bool clear() override;

  // The store file's path ("" before open and after clear).
  std::string path() const;
  // The open handler, or null (diagnostics and tests).
  SqliteStorageHandler* handler() const { return handler_.get(); }

 private:
  bool openInner();
  // The lock is held. Logs and answers false without an open handler.
  bool handlerReady(const char* function) const;
  // Deletes the store file when it exists; logs a failure.
  void deleteFile() const;
  // Runs a statement with (key, value) bound; rc := its code.
  bool write(const std::string& sql, const std::string& key, const std::string& value, int* rc);

  mutable std::mutex mutex_;
  std::string path_;
  std::string table_;
  std::unique_ptr<SqliteStorageHandler> handler_;
};

// A closed store.
std::unique_ptr<IDataKVDB> createDataKVDB();

// Whether SQLite's code says the store file is no database or damaged, the
// only cases in which a store file is deleted and created anew.
bool dataKVDBFileIsBroken(int sqliteCode);

}  // namespace veld
