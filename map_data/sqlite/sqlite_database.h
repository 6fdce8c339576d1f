// The connection wrapper of the map-data stores: one SqliteDatabase owns one
// SQLite connection to one store file. It opens and closes the file, runs
// queries (SqliteResultSet) and single-step statements with bound values,
// brackets work in exclusive transactions, opens incremental blob handles
// (keeping read handles for reuse per table and column), answers whether a
// table or a column exists and compacts the file. Failures are return values
// and log lines (data log, module "dbl"); nothing is retried here.
//
// SQL text given to this class is never built from outside values: values
// are bound through SqliteValue parameters ("?"), identifiers are quoted with
// sqlQuoteIdentifier (sql_text.h).
//
// Enciphered column values (map_data/vfs/column_decipher.h): a connection
// given a column key answers text and blob values that carry the cipher's
// marker in plain through its result sets. The stored bytes are never
// changed; deciphered values are cached per connection by (table, rowid,
// column) when the query names its rowid column (SqliteResultSet::
// setRowidColumn), bounded and emptied on every change of the database.
//
// One thread at a time: the caches, the value pool and the list of result
// sets are not guarded. Only the busy flag is atomic, so that an overlapping
// query, update or blob open on the same connection fails at once.
#pragma once

#include <sqlite3.h>
#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_data/vfs/column_decipher.h"

class SqliteDatabase;

// A value bound to one statement parameter.
class SqliteValue {
 public:
  enum Type : int32_t {
    kNull = 0,
    kInt = 1,
    kInt64 = 2,
    kDouble = 3,
    kText = 4,
    kBlob = 5,
  };

  SqliteValue() = default;
  virtual ~SqliteValue();
  SqliteValue(const SqliteValue&) = delete;
  SqliteValue& operator=(const SqliteValue&) = delete;

  void setNull();
  void setInt(int32_t v);
  void setInt64(int64_t v);
  void setDouble(double v);
  // Keeps a copy of the text (null is stored as "").
  void setText(const char* text);
  void setText(const std::string& text);
  // With `copy` the value keeps its own copy of the bytes; otherwise it
  // refers to the caller's bytes, which must outlive every statement that
  // binds the value. `own` (without copy) hands the caller's malloc'd bytes
  // to the value, which frees them.
  void setBlob(const void* data, int length, bool copy, bool own);

  Type type() const { return type_; }
  int64_t intValue() const { return int_; }
  double doubleValue() const { return double_; }
  const std::string& text() const { return text_; }
  const void* blobData() const { return blob_; }
  int blobLength() const { return blob_length_; }

  // Binds to parameter `index` of `stmt`. `transient` makes the engine copy
  // text and blob bytes (queries whose statements outlive the call).
  int bind(sqlite3_stmt* stmt, int index, bool transient) const;

 private:
  void dropBlob();

  Type type_ = kNull;
  int64_t int_ = 0;
  double double_ = 0.0;
  std::string text_;
  const void* blob_ = nullptr;
  int blob_length_ = 0;
  void* owned_blob_ = nullptr;  // malloc'd bytes the value frees
};

// Per-connection free lists of values by type. Values taken from the pool
// go back to it when their handle is destroyed.
class SqliteValuePool {
 public:
  struct Returner {
    SqliteValuePool* pool = nullptr;
    void operator()(SqliteValue* value) const;
  };
  using Value = std::unique_ptr<SqliteValue, Returner>;

  SqliteValuePool() = default;
  ~SqliteValuePool() = default;
  SqliteValuePool(const SqliteValuePool&) = delete;
  SqliteValuePool& operator=(const SqliteValuePool&) = delete;

  // An idle value of the type, or a fresh one. The content is left
  // to the caller's setter.
  Value take(SqliteValue::Type type);
  Value newInt64Value(int64_t v);
  Value newTextValue(const char* text);
  Value newTextValue(const std::string& text);
  Value newBlobValue(const void* data, int length, bool copy, bool own);
  // Appends a value to its type's idle list; the pool owns it from now on.
  void release(std::unique_ptr<SqliteValue> value);
  size_t idleCount(SqliteValue::Type type) const;

 private:
  std::unordered_map<int32_t, std::vector<std::unique_ptr<SqliteValue>>> idle_;
};

// Parameters of one statement, in parameter order. A null entry, and a
// parameter beyond the list, binds null.
using SqliteValueList = std::vector<const SqliteValue*>;

// Owner of one prepared statement; finalizes it when destroyed.
class SqliteStatement {
 public:
  explicit SqliteStatement(sqlite3_stmt* stmt) : stmt_(stmt) {}
  virtual ~SqliteStatement();
  SqliteStatement(const SqliteStatement&) = delete;
  SqliteStatement& operator=(const SqliteStatement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_;
};

// An open query result. Operations read the current row. After close (by
// the caller, by the last step, or by the connection closing first) every
// operation fails or yields an empty value.
class SqliteResultSet {
 public:
  SqliteResultSet(SqliteDatabase* db, std::unique_ptr<SqliteStatement> statement, const char* sql);
  virtual ~SqliteResultSet();
  SqliteResultSet(const SqliteResultSet&) = delete;
  SqliteResultSet& operator=(const SqliteResultSet&) = delete;

  // One step; rc receives its result. True on a row (SQLITE_ROW); on any
  // other result the set closes itself.
  bool next(int* rc);
  // Counts the rows by stepping through them between two resets; the set
  // can then be stepped from its first row. 0 when the reset fails.
  int getRowCount();
  int getColumnCount() const;
  // 1 integer, 2 float, 3 text, 4 blob, 5 null (SQLite's codes); 0 when
  // closed or out of range.
  int getColumnType(int i) const;
  std::string getColumnName(int i) const;
  int32_t getInt(int i) const;
  int64_t getInt64(int i) const;
  double getDouble(int i) const;
  // "" when i is out of range, the column is null or has no text.
  // With a column key on the connection, text and blob values are answered
  // plain (see below); a value that cannot be deciphered reads as "" and is
  // logged.
  std::string getString(int i) const;
  // Points into the statement's memory, valid until the next step; "" in
  // the same cases as getString. With a column key, an enciphered value
  // points into this set's plain copy of the cell instead, valid until the
  // next step, getRowCount, close or destruction of this set (repeated reads
  // of the cell on one row answer the same copy).
  const char* getText(int i) const;
  // Points into the statement's memory; null with *size 0 when i is out of
  // range, the column is null or its size is not positive. An enciphered
  // value answers the plain copy, with the lifetime given for getText.
  const void* getBlob(int i, int* size) const;
  // Names the result column holding the rowid of the rows read (the query
  // selects it, e.g. "select rowid, v from t"): enciphered values of that
  // column's table are then cached by row, outside transactions. -1 (the
  // default, or a column whose table differs from the value's): the row is
  // unknown and the value is deciphered on every new row without caching.
  void setRowidColumn(int column) { rowid_column_ = column; }
  void close();
  bool isClosed() const { return statement_ == nullptr; }
  const std::string& sql() const { return sql_; }

 private:
  friend class SqliteDatabase;
  bool columnInRange(int i) const;
  // Called by the connection when it closes first.
  void detach() { db_ = nullptr; }
  // The plain copy of column i on the current row when the connection has a
  // column key and the value is enciphered; null otherwise (the statement's
  // bytes are the value).
  const std::string* plainValue(int i) const;
  fsdata::ColumnCell cellOf(int i) const;

  SqliteDatabase* db_;
  std::unique_ptr<SqliteStatement> statement_;
  std::string sql_;
  int rowid_column_ = -1;
  // Plain copies of the current row's enciphered cells, by column.
  mutable std::map<int, std::string> plain_;
};

class SqliteDatabase {
 public:
  // Keeps a copy of `path` when given; nothing is opened.
  explicit SqliteDatabase(const char* path = nullptr);
  virtual ~SqliteDatabase();
  SqliteDatabase(const SqliteDatabase&) = delete;
  SqliteDatabase& operator=(const SqliteDatabase&) = delete;

  // Opens the stored path: read-only, or read-write creating the file.
  // "PRAGMA synchronous = OFF" is set on every connection: map-data stores
  // do not sync (a store damaged by a crash is deleted and downloaded
  // again). A file that is not a database gives false (logged) and leaves
  // the object closed. An open object answers true without touching the
  // file.
  bool open(bool readOnly);
  // Replaces the stored path, then opens.
  bool openPath(const char* path, bool readOnly);
  // The stored path, or "".
  const std::string& getPath() const { return path_; }
  // Closes result sets (detached first), cached blob handles and the
  // connection, and forgets the path. Always true.
  bool close();
  bool isOpen() const { return opened_ && db_ != nullptr; }
  // The column key of enciphered values: `key` and `iv` of 16 bytes each,
  // given by the store's owner (no key is built into the engine). Both
  // empty (the default) turn deciphering off. Other sizes are refused
  // (false, logged) and the previous setting stays. The setting outlives
  // close and open; the deciphered-value cache does not.
  bool setColumnKey(const std::string& key, const std::string& iv);
  // The connection's decipher, or null without a column key.
  fsdata::ColumnDecipher* columnDecipher() const { return decipher_.get(); }
  // SQLite's code of the step that failed in the last open (SQLITE_OK after
  // a successful one): SQLITE_NOTADB for a file that is no store, or the
  // code of the file open itself (SQLITE_CANTOPEN, SQLITE_NOMEM, ...).
  int getOpenErrorCode() const { return open_error_; }

  // Prepares `sql` and binds `values`; no step is taken. Null when closed,
  // busy or when the statement does not prepare (logged). Text and blob
  // values are copied by the engine, so the values may be released as soon
  // as the call returns.
  std::unique_ptr<SqliteResultSet> execQuery(const char* sql, const SqliteValueList& values = {});
  // Prepares, binds and steps once. rc receives the prepare result, then
  // the step result. True when the step gave SQLITE_OK or SQLITE_DONE (a
  // statement yielding a row fails with SQLITE_ROW). Values must stay valid
  // for the call.
  //
  // A step that fails because the file cannot be written (full, read-only,
  // gone, an input/output error) is noted with the store faults
  // (store_faults.h), which say each cause once; a write that reaches the
  // file (a statement outside a transaction, or the commit of one that
  // wrote) ends the file's faults.
  bool execUpdate(const char* sql, int* rc, const SqliteValueList& values = {});
  bool beginTransaction(int* rc);
  bool endTransaction(int* rc);
  // Rolls back the transaction that is open, when one is: a commit that
  // failed may have ended it already. True when no transaction is open
  // afterwards.
  bool rollback();

  // Opens a blob handle on (table, column, rowid); flags 0 reads, any other
  // value writes. A read handle belongs to the connection's cache: its taker
  // uses it until the next read open of the same table and column (which
  // moves it to another row) and never closes it. A write handle belongs to
  // its taker, who closes it with closeBlob. Null when closed, busy or on
  // failure (rc receives SQLite's code).
  sqlite3_blob* openBlob(const char* table, const char* column, int64_t rowid, int32_t flags, int* rc);
  // Closes a write handle (or a read handle the caller took out of use for
  // good: it is forgotten by the cache). False for null or when closed.
  bool closeBlob(sqlite3_blob* blob);
  // Reads `size` bytes at `offset`; answers size, or 0 on failure.
  int readBlobInto(sqlite3_blob* blob, int offset, int size, char* buffer);
  // Reads into a new malloc'd buffer (the caller frees it). *length < 0
  // reads to the end; a range past the end is cut and *length updated.
  // Null with *length 0 when nothing can be read.
  char* readBlob(sqlite3_blob* blob, int offset, int* length, int* rc);
  // A row's whole blob through the cached read handle of (table, column), as
  // openBlob followed by readBlob to the end, in one call (the connection
  // taken once): the malloc'd bytes (the caller frees them), or null with
  // *length 0. *opened tells whether the handle opened; *rc receives the
  // open's code when it did not, else the read's.
  char* readRowBlob(const char* table, const char* column, int64_t rowid, int* length, bool* opened, int* rc);
  int getBlobBytes(sqlite3_blob* blob);
  // Writes `size` bytes at `offset`; answers size, or 0 on failure.
  int writeBlob(sqlite3_blob* blob, int offset, int size, const char* data);

  // VACUUM; closes every cached blob handle first.
  bool vacuumTable();
  // Records the wish for a soft heap limit and logs it. The limit is NOT
  // applied: SQLite's soft heap limit is process-wide and would also bind
  // every other database of the process. Always true.
  static bool setDBMaxMemCache(uint32_t bytes);

  // Whether the table, or with a non-empty column the table's column,
  // exists. Answers are cached per key until removeTableCache.
  bool tableExists(const char* table, const char* column, int* rc);
  void removeTableCache(const char* table, const char* column);

  int getChanges() const;
  int getErrorCode() const;
  // The engine's last error message, or null when closed.
  const char* getErrorMsg() const;
  SqliteValuePool* getValuePool() { return &pool_; }
  sqlite3* handle() const { return db_; }

 protected:
  // Deciphers one stored value for a result set: 0, or the decipher's
  // failure code (*plain is then empty).
  virtual int decipherColumnValue(const fsdata::ColumnCell& cell, const void* stored, size_t length,
                                  std::string* plain);

 private:
  friend class SqliteResultSet;
  class BusyScope;
  void forgetResultSet(SqliteResultSet* set);
  void closeCachedBlobs();
  // openBlob with the busy flag already taken.
  sqlite3_blob* openBlobTaken(const char* table, const char* column, int64_t rowid, int32_t flags, int* rc);

  std::atomic<bool> busy_{false};
  bool opened_ = false;
  int open_error_ = SQLITE_OK;
  sqlite3* db_ = nullptr;
  std::string path_;
  SqliteValuePool pool_;
  std::vector<SqliteResultSet*> result_sets_;
  // The cached read handles, one per (table, column): a connection reads
  // from few tables, so a short list compared in place beats a keyed map
  // (no key text is built per open).
  struct CachedReadBlob {
    std::string table;
    std::string column;
    sqlite3_blob* blob = nullptr;
  };
  std::vector<CachedReadBlob> read_blobs_;
  std::map<std::string, bool> exists_;
  std::unique_ptr<fsdata::ColumnDecipher> decipher_;
  // A statement of the open transaction changed the database.
  bool transactionWrote_ = false;
};
