// The database interface of the application layer's containers: the
// database sources and the recording wrapper that the database container
// hands out implement it.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "qtk/elementary_any.h"

namespace orvo_app {

// The conflict clause of an insert or update.
enum class ConflictAlgorithm : int32_t {
  kNone = 0,
  kRollback = 1,
  kAbort = 2,
  kFail = 3,
  kIgnore = 4,
  kReplace = 5,
};

// How beginTransaction starts a transaction.
enum class TransactionType : int32_t {
  kExclusive = 0,  // "BEGIN EXCLUSIVE;"
  kImmediate = 1,  // "BEGIN IMMEDIATE;"
  kDeferred = 2,   // "BEGIN;"
};

// openBlob: 0 read-only, anything else read and write.
enum class BlobType : int32_t {
  kReadOnly = 0,
  kReadWrite = 1,
};

// What an update listener is told.
enum class UpdateType : int32_t {
  kInsert = 0,
  kDelete = 1,
  kUpdate = 2,
};

// An integer and a text value for the calls' column values and arguments.
inline ElementaryAny Int64Value(int64_t value) {
  ElementaryAny v;
  v.setInt64(value);
  return v;
}

inline ElementaryAny TextValue(const std::string& value) {
  ElementaryAny v;
  v.setString(value);
  return v;
}

// Values bound by the sources: kinds 0 and 1 as NULL, 2 as a one-character
// text, 3 and 4 as integers, 5 and 6 as reals, 7 as text, 9 as a blob;
// kinds 8, 10 and 11 are skipped (their placeholder stays NULL).
// Table and column names are quoted as identifiers by the sources; where
// clauses and query texts are the caller's own SQL with "?" placeholders.
class IDatabase {
 public:
  class ICursor {
   public:
    virtual ~ICursor() {}
    // The cursor stands on a row.
    virtual bool isValid() = 0;
    // True when the next row was reached.
    virtual bool moveToNext() = 0;
    virtual bool moveToPrevious() = 0;
    virtual bool moveToFirst() = 0;
    // The columns of the result; 0 (and no names) while no row is current.
    virtual int64_t getColumnCount() = 0;
    // -1 when the result has no column of that name (case-sensitive).
    virtual int64_t getColumnIndex(const char* name) = 0;
    // "" for an index outside the columns.
    virtual std::string getColumnName(int64_t index) = 0;
    // The table the first result column with an origin comes from; "".
    virtual std::string getTableName() = 0;
    // The current row's integer primary key, else -1.
    virtual int64_t getRowId() = 0;
    // The name of the table's primary-key column; "" when there is none.
    virtual std::string getPrimaryKeyName() = 0;
    virtual std::string getPath() = 0;
    // The number of rows of the result; the cursor stays on its row.
    virtual int64_t getCount() = 0;
    // Index of the current row, -1 before the first.
    virtual int64_t getPosition() = 0;
    // An integer column as kind 4, a real as 6, a text as 7, a blob as 9
    // viewing the cursor's memory (valid until the cursor moves); NULL, an
    // index outside the columns or no current row as kind 1.
    virtual ElementaryAny getValue(int index) = 0;
  };

  // An incremental blob handle of one row's column.
  class IBlob {
   public:
    virtual ~IBlob() {}
    virtual bool isValid() = 0;
    // `count` on success, 0 on any failure.
    virtual int read(int offset, int count, void* buffer) = 0;
    virtual int write(int offset, int count, const void* buffer) = 0;
    virtual int64_t getSize() = 0;
  };

  // Told of every row a statement of the connection inserts, deletes or
  // updates in its main database, on the thread that runs the statement.
  class IUpdateListener {
   public:
    virtual ~IUpdateListener() {}
    virtual void onUpdate(UpdateType type, const char* table, int64_t rowId) = 0;
  };

  virtual ~IDatabase() {}
  virtual bool isOpen() = 0;
  virtual int64_t getModule() = 0;
  // The relative path the database was made for.
  virtual std::string getPath() = 0;
  virtual int64_t getReserved() = 0;
  virtual void beginTransaction(TransactionType type) = 0;
  virtual void commitTransaction() = 0;
  virtual void rollbackTransaction() = 0;
  virtual bool inTransaction() = 0;
  // The changing operations answer the rows the statement changed; 0 when
  // it could not be prepared (or `table` is null).
  virtual int64_t insert(const char* table, ConflictAlgorithm conflict,
                         const std::map<std::string, ElementaryAny>& values) = 0;
  // A null `whereClause` deletes every row.
  virtual int64_t del(const char* table, const char* whereClause, const std::vector<ElementaryAny>& whereArgs) = 0;
  // An empty `whereClause` changes every row.
  virtual int64_t update(const char* table, ConflictAlgorithm conflict,
                         const std::map<std::string, ElementaryAny>& values, const std::string& whereClause,
                         const std::vector<ElementaryAny>& whereArgs) = 0;
  // Null when the statement does not prepare. The cursor belongs to the
  // database: give it back through finalizeCursor, never delete it.
  virtual ICursor* query(const char* sql, const std::vector<ElementaryAny>& args) = 0;
  virtual bool executeSql(const char* sql) = 0;
  // A cursor this database did not hand out (or null) is ignored by the
  // sources.
  virtual void finalizeCursor(ICursor* cursor) = 0;
  // Null on failure. The blob belongs to the database: give it back
  // through closeBlob.
  virtual IBlob* openBlob(const char* table, const char* column, int64_t rowId, BlobType type) = 0;
  virtual void closeBlob(IBlob* blob) = 0;
  virtual void vacuum() = 0;
  // Not owned; adding one twice keeps one entry.
  virtual void addUpdateListener(IUpdateListener* listener) = 0;
  virtual void removeUpdateListener(IUpdateListener* listener) = 0;
};

// `name` as a quoted SQL identifier ("a""b" for a"b), so a name taken from
// outside can never change what a statement does.
inline std::string quoteSqlIdentifier(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

}  // namespace orvo_app
