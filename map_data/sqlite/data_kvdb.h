// Text values under text keys in one table of one store file: the small
// configuration records of a data type. One store per file; every
// operation takes the store's lock, since the connection serves one
// statement at a time.
//
// A store file that SQLite reports as no database (SQLITE_NOTADB) or as
// damaged (SQLITE_CORRUPT) is replaced at once, in the operation that found
// it: when it does not open at all it is created anew; when the damage shows
// in use, the file is rebuilt from the rows that can still be read (of every
// table in it) or, when none can, created anew. The operation then runs on
// the new file, so no write ever goes into a file known to be damaged. Each
// replacement is reported once: a log line, recoveryCount/lastRecovery and
// the recovery listener. Every other failure (locked, read-only, out of
// memory, cannot open, disk full) leaves the file as it is and is reported
// as false.
//
// Every value is written with its check, the CRC-32 of its key and its
// value: damage SQLite does not see (the file's last page cut short reads
// as zeros, a changed byte of a record) never hands a value out changed. A
// value whose check fails is answered as absent, logged once and dropped,
// so that its owner writes it again. Values written by an older build have
// no check: they are answered as they read (nothing can vouch for them, and
// refusing them would lose every stored record at the upgrade) and get
// their check when next written.
#pragma once

#include <stddef.h>

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "map_data/sqlite/storage_handler.h"

namespace veld {

// Default table of a store.
constexpr const char* kDataKVDBDefaultTable = "kv_table";
// Columns: row number (never read), key, value, the value's check (null in
// rows of older builds).
constexpr const char* kDataKVDBRowColumn = "aid";
constexpr const char* kDataKVDBKeyColumn = "bkt";
constexpr const char* kDataKVDBValueColumn = "cvt";
constexpr const char* kDataKVDBCheckColumn = "dck";

// The check of a value under its key.
uint32_t dataKVDBValueCheck(const std::string& key, const std::string& value);

// How a store replaced a damaged file.
struct DataKVDBRecovery {
  int code = 0;          // SQLite's code that showed the damage
  bool rebuilt = false;  // the readable rows were carried over; false: created empty
  size_t keptRows = 0;   // rows carried over, over every table of the file
};

// Told of each damaged file a store replaced, once, after the operation
// that found the damage and outside the store's lock.
using DataKVDBRecoveryListener = std::function<void(const std::string& path, const DataKVDBRecovery& recovery)>;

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

  // Null stops the reports. The listener must not be replaced from inside
  // itself.
  void setRecoveryListener(DataKVDBRecoveryListener listener);
  // Damaged files this store replaced since it was made, and the last of
  // them.
  int recoveryCount() const;
  DataKVDBRecovery lastRecovery() const;

 private:
  class Operation;
  struct Table;

  // Opens path_, creating anew a file that does not open as a store.
  bool openInner();
  // Opens the handler on path_ and creates the table; *code := SQLite's
  // code of the failure. A file that opened but whose CREATE found it
  // damaged keeps its handler, for what can still be read from it.
  bool openHandler(int* code);
  // The lock is held. Logs and answers false without an open handler.
  bool handlerReady(const char* function) const;
  // Deletes the store file and its journal when they exist; logs a failure.
  void deleteFile() const;
  // Writes (key, value) with the value's check in one transaction; rc :=
  // SQLite's code of the failure.
  bool writeChecked(const std::string& key, const std::string& value, int* rc);
  // Reads the value of `key`; *found tells whether a row answered with a
  // value whose check holds (or that has none). rc := SQLite's code of the
  // read. A value that fails its check is logged and its row dropped.
  bool readChecked(const std::string& key, std::string* value, bool* found, int* rc);
  // Gives a table of an older build its check column; false when the file
  // does not take it (a read-only file: read without checks).
  bool ensureCheckColumn();
  // Damage (`code`) was found in use: replaces the file (rebuilt from what
  // can be read, else anew), reports it and reopens. True when the store is
  // open again.
  bool recover(int code);
  // The rows of every store table of the open file that can still be read.
  void salvage(std::vector<Table>* tables) const;
  // Writes `tables` into a new file and puts it in place of the store file
  // (which is closed). False when the new file could not be made.
  bool replaceWith(const std::vector<Table>& tables) const;
  // Records a replacement; the operation reports it once the lock is gone.
  void noteRecovery(int code, bool rebuilt, size_t keptRows);

  mutable std::mutex mutex_;
  std::string path_;
  std::string table_;
  std::unique_ptr<SqliteStorageHandler> handler_;
  // The open table has the check column.
  bool checked_ = false;
  DataKVDBRecoveryListener listener_;
  int recoveries_ = 0;
  DataKVDBRecovery last_recovery_;
  bool report_pending_ = false;
};

// A closed store.
std::unique_ptr<IDataKVDB> createDataKVDB();

// Whether SQLite's code says the store file is no database or damaged, the
// only cases in which a store file is deleted and created anew.
bool dataKVDBFileIsBroken(int sqliteCode);

}  // namespace veld
