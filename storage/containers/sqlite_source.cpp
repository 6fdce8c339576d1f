/*
 * Runs one SQLite connection behind the IDatabase interface. Inserts, deletes and updates build
 * SQL text, gather their arguments in the order of its marks and meet in change(), which prepares,
 * binds, steps and finalizes. Cursors and blobs are handed out as plain pointers but stay owned
 * through sets until given back or until the source is destroyed. Changed rows return through
 * SQLite's update hook to the registered listeners. A failed open leaves db_ null, which the calls
 * that use the connection test first. The two subclasses differ in the file layer they open
 * through.
 */
#include "storage/containers/sqlite_source.h"

#include <errno.h>
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <utility>

#include "app/storage_log.h"
#include "storage/space_monitor_config.h"
#include "storage/vfs/nds_store_layer.h"
#include "storage/vfs/page_codec_vfs.h"

namespace orvo_app {
namespace db_container {

namespace {

constexpr char kSourceTag[] = "store";
constexpr char kMainDatabase[] = "main";

// The SQL text of a setting; `fallback` for a setting without a row.
template <typename Setting, size_t N>
const char* SqlOf(const std::pair<Setting, const char*> (&rows)[N], Setting setting, const char* fallback) {
  for (const auto& row : rows) {
    if (row.first == setting) return row.second;
  }
  return fallback;
}

// The spaces on both sides let a clause stand between the keywords of a statement: "INSERT" + " OR
// IGNORE " + " INTO ". The doubled space means nothing to SQL.
constexpr std::pair<ConflictAlgorithm, const char*> kConflictClauses[] = {
    {ConflictAlgorithm::kRollback, " OR ROLLBACK "}, {ConflictAlgorithm::kAbort, " OR ABORT "},
    {ConflictAlgorithm::kFail, " OR FAIL "},         {ConflictAlgorithm::kIgnore, " OR IGNORE "},
    {ConflictAlgorithm::kReplace, " OR REPLACE "},
};

constexpr std::pair<TransactionType, const char*> kTransactionStarts[] = {
    {TransactionType::kExclusive, "BEGIN EXCLUSIVE;"},
    {TransactionType::kImmediate, "BEGIN IMMEDIATE;"},
};

// An algorithm without a row adds no clause, which leaves SQLite's default conflict handling in
// force.
const char* ConflictClause(ConflictAlgorithm conflict) { return SqlOf(kConflictClauses, conflict, ""); }

// The plain BEGIN of the fallback is a deferred transaction: it takes no lock until the first read
// or write.
const char* TransactionSql(TransactionType type) { return SqlOf(kTransactionStarts, type, "BEGIN;"); }

// A heap copy of `length` bytes (plus a NUL), released by SQLite with free.
char* HeapCopy(const void* data, size_t length) {
  // Must be malloc, since the binds pass free as the destructor. The extra byte also makes a copy
  // of length 0 a real, non-null buffer, which bindArgs needs for empty blobs.
  char* copy = static_cast<char*>(malloc(length + 1));
  if (copy == nullptr) return nullptr;
  if (length > 0) memcpy(copy, data, length);
  copy[length] = '\0';
  return copy;
}

// The scalar `read` gives of `value`; zero when the value is of another
// kind.
template <typename T>
T ScalarOf(const ElementaryAny& value, bool (ElementaryAny::*read)(T*) const) {
  T out = 0;
  (value.*read)(&out);
  return out;
}

// A cursor over one prepared statement, which it owns and finalizes. SQLite only steps forward, so
// any other move resets the statement and steps again from the start. position_ is -1 before the
// first row, and hasRow_ tells whether column values may be read now.
class SqliteCursor : public IDatabase::ICursor {
 public:
  SqliteCursor(sqlite3* db, sqlite3_stmt* statement, std::string path)
      : db_(db), statement_(statement), path_(std::move(path)) {}
  ~SqliteCursor() override { sqlite3_finalize(statement_); }

  bool isValid() override { return hasRow_; }
  bool moveToNext() override {
    if (sqlite3_step(statement_) == SQLITE_ROW) {
      ++position_;
      hasRow_ = true;
      return true;
    }
    hasRow_ = false;
    return false;
  }
  // Costs a full rewind: from row 5 the statement is reset and stepped five times to reach row 4.
  // From -1 the target is -2, which moveToPosition refuses.
  bool moveToPrevious() override { return moveToPosition(position_ - 1); }
  bool moveToFirst() override { return moveToPosition(0); }
  int64_t getColumnCount() override {
    loadColumnNames();
    return static_cast<int64_t>(columnNames_.size());
  }
  int64_t getColumnIndex(const char* name) override {
    loadColumnNames();
    if (name == nullptr) return -1;
    for (size_t i = 0; i < columnNames_.size(); ++i) {
      if (columnNames_[i] == name) return static_cast<int64_t>(i);
    }
    return -1;
  }
  std::string getColumnName(int64_t index) override {
    loadColumnNames();
    // An index outside the loaded names gives an empty string; that includes every index as long
    // as no row has been current and the list is empty.
    if (index < 0 || index >= static_cast<int64_t>(columnNames_.size())) return std::string();
    return columnNames_[static_cast<size_t>(index)];
  }
  std::string getTableName() override {
    loadColumnNames();
    // Takes the first result column that comes straight from a table. Computed columns have no
    // table name, so a query such as SELECT count(*) gives an empty string.
    for (size_t i = 0; i < columnNames_.size(); ++i) {
      const char* table = sqlite3_column_table_name(statement_, static_cast<int>(i));
      if (table != nullptr) return table;
    }
    return std::string();
  }
  // Reads the key column of the current row. The result is -1 when the key is not among the result
  // columns, when no row is current, or when the value does not read as an integer.
  int64_t getRowId() override {
    findKeyColumn();
    if (keyColumn_ < 0) return -1;
    int64_t rowId = -1;
    if (!getValue(static_cast<int>(keyColumn_)).asInt64(&rowId)) return -1;
    return rowId;
  }
  std::string getPrimaryKeyName() override {
    findKeyColumn();
    return keyName_;
  }
  std::string getPath() override { return path_; }
  // Counts by running the whole statement once, then returns to the row the cursor was on. With 3
  // rows and the cursor on row 1, it steps through all three, then resets and steps twice to stand
  // on row 1 again.
  int64_t getCount() override {
    const int32_t remembered = position_;
    // Zero stands for "not counted yet", so an empty result is run again on each call, while any
    // other count is reused.
    if (rowCount_ == 0) {
      sqlite3_reset(statement_);
      while (sqlite3_step(statement_) == SQLITE_ROW) ++rowCount_;
      hasRow_ = false;
      position_ = -1;
    }
    moveToPosition(remembered < rowCount_ ? remembered : -1);
    return rowCount_;
  }
  int64_t getPosition() override { return position_; }
  ElementaryAny getValue(int index) override {
    ElementaryAny value;
    value.setNull();
    if (!hasRow_) return value;
    loadColumnNames();
    // SQLite leaves a column read with an out-of-range index undefined, so the index is checked
    // here and the caller gets a null value.
    if (index < 0 || index >= static_cast<int>(columnNames_.size())) return value;
    switch (sqlite3_column_type(statement_, index)) {
      case SQLITE_INTEGER:
        value.setInt64(sqlite3_column_int64(statement_, index));
        break;
      case SQLITE_FLOAT:
        value.setDouble(sqlite3_column_double(statement_, index));
        break;
      case SQLITE_TEXT: {
        const unsigned char* text = sqlite3_column_text(statement_, index);
        if (text == nullptr) break;
        // Asked after sqlite3_column_text, so the length is that of the UTF-8 text just fetched.
        // Passing it on keeps text with NUL bytes inside whole.
        const int length = sqlite3_column_bytes(statement_, index);
        value.setString(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
        break;
      }
      case SQLITE_BLOB:
        value.setBlob(sqlite3_column_blob(statement_, index),
                      static_cast<size_t>(sqlite3_column_bytes(statement_, index)));
        break;
      default:
        break;
    }
    return value;
  }

 private:
  // Rewinds and steps to row `p`; -1 rewinds to before the first row (no
  // row is current then).
  bool moveToPosition(int32_t p) {
    if (p < -1) return false;
    position_ = -1;
    // A reset reports the error of the last failed step. The move then fails with position_ at -1,
    // but the statement has been rewound and a later move can start afresh.
    if (sqlite3_reset(statement_) != SQLITE_OK) {
      hasRow_ = false;
      return false;
    }
    // Starts at -1, so reaching row p takes p + 1 steps: three for p = 2. If the rows run out
    // first, position_ stays on the last row reached and no row is current.
    while (position_ < p) {
      if (sqlite3_step(statement_) != SQLITE_ROW) {
        hasRow_ = false;
        return false;
      }
      ++position_;
    }
    hasRow_ = p >= 0;
    return true;
  }
  void loadColumnNames() {
    // Names are read once and only while a row is current, so column count, index and name lookups
    // find nothing before the first move.
    if (!columnNames_.empty() || !hasRow_) return;
    const int count = sqlite3_column_count(statement_);
    for (int i = 0; i < count; ++i) {
      const char* name = sqlite3_column_name(statement_, i);
      if (name == nullptr) {
        // Drops a partly filled list: a non-empty one counts as complete and would never be loaded
        // again.
        columnNames_.clear();
        return;
      }
      columnNames_.push_back(name);
    }
  }
  // Looks the table's primary-key column up and finds it among the result
  // columns by its origin (a key column left out of the result, or renamed
  // by an expression, gives no row id). A failed lookup is repeated on the
  // next call.
  void findKeyColumn() {
    if (keyLookedUp_) return;
    // Also fills columnNames_, which the search at the end of this method runs over. Without a
    // current row the table name is empty and the lookup waits for a later call.
    const std::string table = getTableName();
    if (table.empty()) return;
    const std::string sql = "PRAGMA table_info(" + quoteSqlIdentifier(table) + ")";
    sqlite3_stmt* info = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &info, nullptr) != SQLITE_OK || info == nullptr) {
      sqlite3_finalize(info);
      return;
    }
    keyLookedUp_ = true;
    while (sqlite3_step(info) == SQLITE_ROW) {
      // Column 5 of table_info is the 1-based place within the primary key, 0 for other columns.
      // For a key over several columns this picks the first of them.
      if (sqlite3_column_int(info, 5) == 1) {
        const unsigned char* name = sqlite3_column_text(info, 1);
        // Copied into a string before the finalize below, which frees the text.
        keyName_ = name == nullptr ? std::string() : reinterpret_cast<const char*>(name);
        break;
      }
    }
    sqlite3_finalize(info);
    if (keyName_.empty()) return;
    for (size_t i = 0; i < columnNames_.size(); ++i) {
      const char* origin = sqlite3_column_origin_name(statement_, static_cast<int>(i));
      const char* from = sqlite3_column_table_name(statement_, static_cast<int>(i));
      // The table has to match as well as the name: in a join, both tables may have a column
      // called "id", and only the one from the first named table is the key looked up here.
      if (origin != nullptr && from != nullptr && keyName_ == origin && table == from) {
        keyColumn_ = static_cast<int64_t>(i);
        return;
      }
    }
  }

  sqlite3* db_;
  sqlite3_stmt* statement_;
  std::string path_;
  std::vector<std::string> columnNames_;
  bool hasRow_ = false;
  int32_t position_ = -1;
  int32_t rowCount_ = 0;
  int64_t keyColumn_ = -1;  // index among the result columns
  bool keyLookedUp_ = false;
  std::string keyName_;
};

// Owns an open blob handle. Reads and writes are all or nothing: they return `count` on success
// and 0 on any error, including a range that reaches past the end. SQLite's blob writes cannot
// change the size, so getSize() stays what it was at the open.
class SqliteBlob : public IDatabase::IBlob {
 public:
  SqliteBlob(sqlite3* db, sqlite3_blob* blob) : db_(db), blob_(blob) {}
  ~SqliteBlob() override { sqlite3_blob_close(blob_); }

  bool isValid() override { return db_ != nullptr && blob_ != nullptr; }
  int read(int offset, int count, void* buffer) override {
    if (blob_ == nullptr || buffer == nullptr) return 0;
    return sqlite3_blob_read(blob_, buffer, count, offset) == SQLITE_OK ? count : 0;
  }
  int write(int offset, int count, const void* buffer) override {
    if (blob_ == nullptr || buffer == nullptr) return 0;
    return sqlite3_blob_write(blob_, buffer, count, offset) == SQLITE_OK ? count : 0;
  }
  int64_t getSize() override { return blob_ == nullptr ? 0 : sqlite3_blob_bytes(blob_); }

 private:
  sqlite3* db_;
  sqlite3_blob* blob_;
};

}  // namespace

// Builds, for values {a, b} with kReplace, INSERT OR REPLACE INTO t(a,b) VALUES (?,?) with the
// names quoted. The columns follow the map's key order, and insert() walks the same map for the
// arguments, so each mark meets its own value.
std::string insertSql(const char* table, ConflictAlgorithm conflict,
                      const std::map<std::string, ElementaryAny>& values) {
  std::string sql;
  sql.reserve(512);
  sql += "INSERT";
  sql += ConflictClause(conflict);
  sql += " INTO ";
  sql += quoteSqlIdentifier(table);
  sql += "(";
  std::string marks;
  for (const auto& entry : values) {
    // `marks` is empty only for the first column, so one test places the commas of both lists.
    if (!marks.empty()) {
      sql += ",";
      marks += ",";
    }
    sql += quoteSqlIdentifier(entry.first);
    marks += "?";
  }
  sql += ") VALUES (" + marks + ")";
  return sql;
}

// Builds, for values {a, b} and the clause "id=?", UPDATE t SET a=?,b=? WHERE id=?, so the marks
// of the values come before those of the clause. An empty clause updates every row. The clause is
// inserted as it is, without quoting.
std::string updateSql(const char* table, ConflictAlgorithm conflict, const std::map<std::string, ElementaryAny>& values,
                      const std::string& whereClause) {
  std::string sql = "UPDATE ";
  sql += ConflictClause(conflict);
  sql += quoteSqlIdentifier(table);
  sql += " SET ";
  bool first = true;
  for (const auto& entry : values) {
    if (!first) sql += ",";
    first = false;
    sql += quoteSqlIdentifier(entry.first) + "=?";
  }
  if (!whereClause.empty()) sql += " WHERE " + whereClause;
  return sql;
}

// A null clause deletes every row of the table. Any other clause is appended as it is.
std::string deleteSql(const char* table, const char* whereClause) {
  std::string sql = "DELETE FROM " + quoteSqlIdentifier(table);
  if (whereClause != nullptr) sql += std::string(" WHERE ") + whereClause;
  return sql;
}

// Creates the missing directories above a file; the last part of the path is taken as the file
// name and is not created. A name without a slash, or directly under the root, needs nothing and
// gives true.
bool ensureParentDirectories(const std::string& filePath) {
  std::vector<std::string> prefixes;
  size_t from = std::string::npos;
  for (;;) {
    // Walks the slashes from the right. "/a/b/c.db" gives "/a/b", then "/a", and stops at the
    // leading slash. The loop below runs backwards, so that "/a" exists before "/a/b" is made.
    const size_t hit = filePath.rfind('/', from);
    if (hit == std::string::npos || hit == 0) break;
    prefixes.push_back(filePath.substr(0, hit));
    from = hit - 1;
  }
  for (auto it = prefixes.rbegin(); it != prefixes.rend(); ++it) {
    struct stat st;
    if (stat(it->c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
      continue;
    }
    // EEXIST is accepted because another thread or process may create the directory between the
    // stat and this call.
    if (mkdir(it->c_str(), 0775) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// `fullPath` is the file on disk, while `path` is kept as the name used in later log lines.
// `openName`, when not empty, replaces `fullPath` as the name given to SQLite. `build` and `api`
// serve as prefixes in the log texts.
SqliteSource::SqliteSource(int64_t module, const std::string& fullPath, std::string path, OpenMode mode,
                           const char* vfs, const char* build, const char* api, const std::string& openName)
    : module_(module), path_(std::move(path)), build_(build), api_(api) {
  // Without kCreate a missing file makes the open fail instead of producing an empty database.
  int flags = SQLITE_OPEN_READWRITE;
  if (mode == OpenMode::kCreate) {
    ensureParentDirectories(fullPath);  // a failure shows in the open
    flags |= SQLITE_OPEN_CREATE;
  }
  // Lets SQLite parse the name as a "file:" URI; a plain path is opened without asking for that.
  if (!openName.empty()) flags |= SQLITE_OPEN_URI;
  const int rc = sqlite3_open_v2(openName.empty() ? fullPath.c_str() : openName.c_str(), &db_, flags, vfs);
  // SQLite can return a handle even for a failed open; failOpen closes it and resets db_.
  if (rc != SQLITE_OK || db_ == nullptr) {
    failOpen(fullPath, rc);
    return;
  }
  // Keeps result codes to the primary ones, so the comparisons and logged numbers here do not meet
  // extended variants.
  sqlite3_extended_result_codes(db_, 0);
  // The hook receives this object as a raw pointer, so the destructor has to take it off before
  // the object goes.
  sqlite3_update_hook(db_, &SqliteSource::onUpdateHook, this);
}

SqliteSource::~SqliteSource() {
  // A statement or blob still open would make the close fail and keep the
  // connection (and its file lock) alive for good.
  for (ICursor* cursor : cursors_) std::unique_ptr<ICursor> owned(cursor);
  cursors_.clear();
  for (IBlob* blob : blobs_) std::unique_ptr<IBlob> owned(blob);
  blobs_.clear();
  if (db_ == nullptr) return;
  // Comes before the close: if the connection outlives this object through sqlite3_close_v2 below,
  // it no longer points here.
  sqlite3_update_hook(db_, nullptr, nullptr);
  if (sqlite3_close(db_) != SQLITE_OK) {
    ORVO_STORAGE_LOG_ERROR(kSourceTag, "%sSqliteSource::~%sSqliteSource error in %s_sqlite3_close db. path: %s\n",
                           build_, build_, api_, path_.c_str());
    sqlite3_close_v2(db_);  // closes once what still holds it is released
  }
  db_ = nullptr;
}

// Leaves the source in the same state for every failed open, including a key refused after SQLite
// had opened the file: logged, closed and db_ null.
void SqliteSource::failOpen(const std::string& fullPath, int64_t code) {
  ORVO_STORAGE_LOG_ERROR(kSourceTag, "%sSqliteSource::%sSqliteSource error in open db. path: %s, error: %ld\n", build_,
                         build_, fullPath.c_str(), static_cast<long>(code));
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

// SQLite calls this for each changed row, in the middle of the running statement, so a listener
// must not use this connection from here. The listener set is copied under listenerLock_ and
// called without it; that mutex is not recursive, and a listener that adds or removes one would
// otherwise block itself.
void SqliteSource::onUpdateHook(void* self, int op, const char* database, const char* table, long long rowId) {
  auto* source = static_cast<SqliteSource*>(self);
  std::set<IUpdateListener*> listeners;
  {
    std::lock_guard<std::mutex> lock(source->listenerLock_);
    listeners = source->listeners_;
  }
  // Changes in temporary or attached databases carry another name and are not reported.
  if (database == nullptr || strcmp(database, kMainDatabase) != 0) return;
  if (table == nullptr) {
    ORVO_STORAGE_LOG_ERROR(kSourceTag, "%sSqliteSource::onUpdateHook table name is null, do nothing.", source->build_);
    return;
  }
  UpdateType type;
  switch (op) {
    case SQLITE_INSERT:
      type = UpdateType::kInsert;
      break;
    case SQLITE_DELETE:
      type = UpdateType::kDelete;
      break;
    case SQLITE_UPDATE:
      type = UpdateType::kUpdate;
      break;
    default:
      ORVO_STORAGE_LOG_ERROR(kSourceTag, "%sSqliteSource::onUpdateHook unrecognized operation %d", source->build_, op);
      return;
  }
  for (IUpdateListener* listener : listeners) listener->onUpdate(type, table, rowId);
}

// Runs one transaction statement and tells whether it succeeded. `logType` selects the log text
// with the transaction type, which only a begin has; for the others `type` is unused.
bool SqliteSource::runTransactionStatement(const char* sql, const char* op, bool logType, int64_t type) {
  if (db_ == nullptr) return false;
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  // Only the numeric code is logged, so the message is freed on both paths; freeing null does
  // nothing.
  sqlite3_free(error);
  if (rc == SQLITE_OK) return true;
  if (logType) {
    ORVO_STORAGE_LOG_ERROR(kSourceTag,
                           "%sSqliteSource::%s error in %s_sqlite3_exec. path: %s, transaction type:%ld, error: %ld\n",
                           build_, op, api_, path_.c_str(), static_cast<long>(type), static_cast<long>(rc));
  } else {
    ORVO_STORAGE_LOG_ERROR(kSourceTag, "%sSqliteSource::%s error in %s_sqlite3_exec. path: %s, error: %ld\n", build_,
                           op, api_, path_.c_str(), static_cast<long>(rc));
  }
  return false;
}

void SqliteSource::beginTransaction(TransactionType type) {
  // The flag follows success only. A second begin inside a transaction is rejected by SQLite and
  // leaves the flag true, as the first transaction is still open.
  if (runTransactionStatement(TransactionSql(type), "beginTransaction", true, static_cast<int64_t>(type))) {
    inTransaction_ = true;
  }
}

void SqliteSource::commitTransaction() {
  if (runTransactionStatement("COMMIT TRANSACTION;", "commitTransaction", false, 0)) inTransaction_ = false;
}

void SqliteSource::rollbackTransaction() {
  if (runTransactionStatement("ROLLBACK TRANSACTION;", "rollbackTransaction", false, 0)) inTransaction_ = false;
}

// Binds args[0] to mark 1, args[1] to mark 2 and so on, as SQLite counts from 1. It stops at the
// first failure, and marks not reached stay NULL. The arguments are pointers, so the vectors or
// maps they point into must live until the call returns.
bool SqliteSource::bindArgs(sqlite3_stmt* statement, const std::vector<const ElementaryAny*>& args) {
  for (size_t i = 0; i < args.size(); ++i) {
    const int index = static_cast<int>(i + 1);
    const ElementaryAny& arg = *args[i];
    const char* call = nullptr;
    int rc = SQLITE_OK;
    switch (arg.kind()) {
      case ElementaryAny::kEmpty:
      case ElementaryAny::kNull:
        call = "bind_null";
        rc = sqlite3_bind_null(statement, index);
        break;
      case ElementaryAny::kChar: {
        const char c = ScalarOf(arg, &ElementaryAny::asChar);
        call = "bind_text";
        // The length of -1 makes SQLite measure up to the NUL that HeapCopy added.
        rc = sqlite3_bind_text(statement, index, HeapCopy(&c, 1), -1, free);
        break;
      }
      case ElementaryAny::kInt32:
        call = "bind_int";
        rc = sqlite3_bind_int(statement, index, ScalarOf(arg, &ElementaryAny::asInt32));
        break;
      case ElementaryAny::kInt64:
        call = "bind_int64";
        rc = sqlite3_bind_int64(statement, index, ScalarOf(arg, &ElementaryAny::asInt64));
        break;
      case ElementaryAny::kFloat:
        call = "bind_double";
        rc = sqlite3_bind_double(statement, index, ScalarOf(arg, &ElementaryAny::asFloat));
        break;
      case ElementaryAny::kDouble:
        call = "bind_double";
        rc = sqlite3_bind_double(statement, index, ScalarOf(arg, &ElementaryAny::asDouble));
        break;
      case ElementaryAny::kString: {
        ElementaryAny copy(arg);
        std::string text;
        copy.asString(&text);
        call = "bind_text";
        rc = sqlite3_bind_text(statement, index, HeapCopy(text.c_str(), strlen(text.c_str())), -1, free);
        break;
      }
      case ElementaryAny::kBlob: {
        const void* data = nullptr;
        size_t length = 0;
        arg.asBlob(&data, &length);
        call = "bind_blob";
        // HeapCopy returns a real buffer even for length 0, so an empty blob is stored as an empty
        // blob; a null pointer would store NULL.
        rc = sqlite3_bind_blob64(statement, index, HeapCopy(data, length), length, free);
        break;
      }
      default:
        break;  // 8-bit values, arrays and maps have no column form: left NULL
    }
    if (rc != SQLITE_OK) {
      ORVO_STORAGE_LOG_ERROR(kSourceTag,
                             "%sSqliteSource::bindArgs error in %s_sqlite3_%s. path: %s, arg type: %ld, error: %ld\n",
                             build_, api_, call, path_.c_str(), static_cast<long>(arg.kind()), static_cast<long>(rc));
      return false;
    }
  }
  return true;
}

// The common path of insert, del and update; `op` only names the caller in the log. It returns 0
// without a connection or when the text cannot be prepared.
int64_t SqliteSource::change(const char* op, const std::string& sql, const std::vector<const ElementaryAny*>& args) {
  if (db_ == nullptr) return 0;
  sqlite3_stmt* statement = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &statement, nullptr);
  if (rc != SQLITE_OK || statement == nullptr) {
    ORVO_STORAGE_LOG_ERROR(kSourceTag,
                           "%sSqliteSource::%s error in %s_sqlite3_prepare_v2. path: %s, sql:%s, error: %ld\n", build_,
                           op, api_, path_.c_str(), sql.c_str(), static_cast<long>(rc));
    sqlite3_finalize(statement);
    return 0;
  }
  bindArgs(statement, args);  // runs whatever the binding gave
  rc = sqlite3_step(statement);
  if (rc != SQLITE_OK && rc != SQLITE_DONE) {
    ORVO_STORAGE_LOG_ERROR(kSourceTag, "%sSqliteSource::%s error in %s_sqlite3_step. path: %s, sql:%s, error: %ld\n",
                           build_, op, api_, path_.c_str(), sql.c_str(), static_cast<long>(rc));
  }
  // Finalize repeats the error of a failed step, so one failure writes both the step log and this
  // one.
  rc = sqlite3_finalize(statement);
  if (rc != SQLITE_OK) {
    ORVO_STORAGE_LOG_ERROR(kSourceTag,
                           "%sSqliteSource::%s error in %s_sqlite3_finalize. path: %s, sql:%s, error: %ld\n", build_,
                           op, api_, path_.c_str(), sql.c_str(), static_cast<long>(rc));
  }
  // A number of rows, also for insert: a plain one-row insert gives 1, not the id of the new row.
  return sqlite3_changes(db_);
}

int64_t SqliteSource::insert(const char* table, ConflictAlgorithm conflict,
                             const std::map<std::string, ElementaryAny>& values) {
  if (table == nullptr) return 0;
  std::vector<const ElementaryAny*> args;
  for (const auto& entry : values) args.push_back(&entry.second);
  return change("insert", insertSql(table, conflict, values), args);
}

int64_t SqliteSource::del(const char* table, const char* whereClause, const std::vector<ElementaryAny>& whereArgs) {
  if (table == nullptr) return 0;
  std::vector<const ElementaryAny*> args;
  for (const ElementaryAny& arg : whereArgs) args.push_back(&arg);
  return change("del", deleteSql(table, whereClause), args);
}

int64_t SqliteSource::update(const char* table, ConflictAlgorithm conflict,
                             const std::map<std::string, ElementaryAny>& values, const std::string& whereClause,
                             const std::vector<ElementaryAny>& whereArgs) {
  if (table == nullptr) return 0;
  std::vector<const ElementaryAny*> args;
  for (const auto& entry : values) args.push_back(&entry.second);
  // Appended after the values because the clause follows SET in the text. With two values and one
  // clause argument, the latter becomes mark 3.
  for (const ElementaryAny& arg : whereArgs) args.push_back(&arg);
  return change("update", updateSql(table, conflict, values, whereClause), args);
}

// Returns a cursor standing before the first row, so the caller has to move it before reading.
// Nothing runs until then, and an error while running shows as a move that returns false.
IDatabase::ICursor* SqliteSource::query(const char* sql, const std::vector<ElementaryAny>& args) {
  if (db_ == nullptr || sql == nullptr) return nullptr;
  sqlite3_stmt* statement = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql, -1, &statement, nullptr);
  if (rc != SQLITE_OK || statement == nullptr) {
    ORVO_STORAGE_LOG_ERROR(kSourceTag,
                           "%sSqliteSource::query error in %s_sqlite3_prepare_v2. path: %s, sql:%s, error: %ld\n",
                           build_, api_, path_.c_str(), sql, static_cast<long>(rc));
    sqlite3_finalize(statement);
    return nullptr;
  }
  std::vector<const ElementaryAny*> binds;
  for (const ElementaryAny& arg : args) binds.push_back(&arg);
  bindArgs(statement, binds);
  auto cursor = std::make_unique<SqliteCursor>(db_, statement, path_);
  cursors_.insert(cursor.get());
  return cursor.release();  // owned through cursors_ until finalizeCursor
}

// Runs text that may hold several statements; rows they produce are dropped, as no callback is
// given.
bool SqliteSource::executeSql(const char* sql) {
  if (db_ == nullptr || sql == nullptr) return false;
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  sqlite3_free(error);
  if (rc != SQLITE_OK) {
    ORVO_STORAGE_LOG_ERROR(kSourceTag,
                           "%sSqliteSource::executeSql error in %s_sqlite3_exec. path: %s, sql:%s, error: %ld\n",
                           build_, api_, path_.c_str(), sql, static_cast<long>(rc));
    return false;
  }
  return true;
}

void SqliteSource::finalizeCursor(ICursor* cursor) {
  // Only pointers still in the set are deleted. Null or a cursor from another source is ignored,
  // and erasing first means the destructor will not delete this one again.
  if (cursor == nullptr || cursors_.erase(cursor) == 0) return;
  std::unique_ptr<ICursor> owned(cursor);
}

// Opens one value of the row `rowId` in the main database for direct access; attached databases
// cannot be reached this way. Any type other than kReadOnly opens it for writing too.
IDatabase::IBlob* SqliteSource::openBlob(const char* table, const char* column, int64_t rowId, BlobType type) {
  if (db_ == nullptr || table == nullptr || column == nullptr) return nullptr;
  sqlite3_blob* handle = nullptr;
  const int rc =
      sqlite3_blob_open(db_, kMainDatabase, table, column, rowId, type == BlobType::kReadOnly ? 0 : 1, &handle);
  if (rc != SQLITE_OK || handle == nullptr) {
    ORVO_STORAGE_LOG_ERROR(
        kSourceTag,
        "%sSqliteSource::openBlob error in %s_sqlite3_blob_open. path: %s, table: %s, column:%s, rowId: %ld, , error: %ld\n",
        build_, api_, path_.c_str(), table, column, static_cast<long>(rowId), static_cast<long>(rc));
    if (handle != nullptr) sqlite3_blob_close(handle);
    return nullptr;
  }
  auto blob = std::make_unique<SqliteBlob>(db_, handle);
  blobs_.insert(blob.get());
  return blob.release();  // owned through blobs_ until closeBlob
}

void SqliteSource::closeBlob(IBlob* blob) {
  // Same rule as in finalizeCursor: a blob not in the set is left alone.
  if (blob == nullptr || blobs_.erase(blob) == 0) return;
  std::unique_ptr<IBlob> owned(blob);
}

// SQLite refuses VACUUM inside an open transaction; such a failure is logged by executeSql and not
// reported to the caller.
void SqliteSource::vacuum() { executeSql("VACUUM;"); }

void SqliteSource::addUpdateListener(IUpdateListener* listener) {
  if (listener == nullptr) return;
  std::lock_guard<std::mutex> lock(listenerLock_);
  // A set, so adding the same listener twice still gives it one call per changed row, and one
  // removal is enough.
  listeners_.insert(listener);
}

void SqliteSource::removeUpdateListener(IUpdateListener* listener) {
  std::lock_guard<std::mutex> lock(listenerLock_);
  listeners_.erase(listener);
}

// An empty key text means a plain file through the default VFS. Otherwise the file opens through
// the page codec's VFS and gets its key in the body.
VornSqliteSource::VornSqliteSource(int64_t module, const std::string& fullPath, std::string path,
                                   const std::string& keyText, OpenMode mode)
    : SqliteSource(module, fullPath, std::move(path), mode, keyText.empty() ? nullptr : fsdata::pageCodecVfsName(),
                   "Vorn", "vorn") {
  if (!isOpen() || keyText.empty()) return;
  // The page key is the scrambled key text: anyone who knows the row's
  // path can derive it, so the codec obfuscates the file, nothing more.
  const std::string key = gc_dir_config::scramble(keyText);
  // Has to come before the first statement, since that is when SQLite starts reading pages; the
  // open itself and the hook set by the base class read none.
  const int rc = fsdata::pageCodecKey(handle(), key.data(), key.size());
  if (rc != SQLITE_OK) failOpen(fullPath, rc);
}

namespace {

// A layer name no VFS has: the open fails before the file is touched.
constexpr char kRefusedVfs[] = "nds-no-compression-layer";

// The file layer a navigation-data file opens through: the data layer's
// choice once it registered its store layers, else the default VFS (and a
// container asked for cannot be made).
const char* NdsVfs(const std::string& fullPath, const std::string& compression) {
  const fsdata::NdsVfsChooser chooser = fsdata::ndsVfsChooser();
  if (chooser != nullptr) return chooser(fullPath.c_str(), compression.c_str());
  // With no chooser registered, a file without compression can still open normally, while one that
  // asks for compression must fail rather than be created as an ordinary database.
  return compression.empty() ? nullptr : kRefusedVfs;
}

// Appends `text` to `uri` with every byte but letters, digits, '/', '.',
// '-' and '_' escaped.
void AppendEscaped(const std::string& text, std::string* uri) {
  for (char c : text) {
    // '?', '#', '&' and '%' have a meaning in a URI, so a path containing them would otherwise be
    // cut or misread.
    const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                       c == '.' || c == '-' || c == '_';
    if (plain) {
      uri->push_back(c);
      continue;
    }
    char escaped[4];
    // The cast keeps bytes above 127 from being sign-extended: 0xC3 becomes "%C3", not
    // "%FFFFFFC3". A space gives "%20"; with the final NUL that fills the four chars exactly.
    snprintf(escaped, sizeof(escaped), "%%%02X", static_cast<unsigned char>(c));
    uri->append(escaped);
  }
}

// "file:" URI of `fullPath` asking for a container of `compression` (a
// name the layer does not know is refused by the open); empty for none.
std::string NdsOpenName(const std::string& fullPath, const std::string& compression) {
  if (compression.empty()) return std::string();
  // The path "/d/a b.nds" with the compression "abc" becomes "file:/d/a%20b.nds?jq=abc".
  std::string uri = "file:";
  AppendEscaped(fullPath, &uri);
  uri += "?jq=";
  AppendEscaped(compression, &uri);
  return uri;
}

}  // namespace

// Settles the layer and the name before the base class opens the file, so the body has nothing
// left to do. Without compression the open name is empty and the base uses `fullPath` directly;
// with it, `fullPath` still serves for creating directories and for the open error log.
NdsSqliteSource::NdsSqliteSource(int64_t module, const std::string& fullPath, std::string path, OpenMode mode,
                                 const std::string& compression)
    : SqliteSource(module, fullPath, std::move(path), mode, NdsVfs(fullPath, compression), "Nds", "nds",
                   NdsOpenName(fullPath, compression)) {}

}  // namespace db_container
}  // namespace orvo_app
