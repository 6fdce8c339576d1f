/*
 * Wraps one SQLite connection to a store file together with its statements, result sets, bound
 * values and blob handles. A query is compiled and bound by the database and then stepped by the
 * result set it returns, whose getters decipher enciphered columns on the way out. Updates run to
 * their end inside one call and report write faults. The database keeps a list of its open result
 * sets and a cache of read blob handles, because close() has to end them before the connection
 * goes. An atomic busy flag makes overlapping statement and blob-open calls fail at once instead
 * of waiting.
 */
#include "map_data/sqlite/sqlite_database.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <algorithm>

#include "map_data/base/data_log.h"
#include "map_data/sqlite/sql_text.h"
#include "map_data/sqlite/store_faults.h"
#include "map_data/sqlite/store_log.h"
#include "map_data/vfs/store_vfs.h"
#include "qtk/file.h"

namespace {

constexpr const char* kTagSqlite = "sqlite3";
constexpr const char* kTagNone = "";
constexpr const char* kReadKeyPart = "::r::";
constexpr const char* kWriteKeyPart = "::w::";
constexpr const char* kExistsKeyPart = "::";
// SQLite then does not wait for the disk at commits, which makes writes faster; a power loss can
// cost recent data or damage the file.
constexpr const char* kSynchronousOff = "PRAGMA synchronous = OFF; ";
// Takes the file lock at the start, so a conflict with another connection shows at the begin and
// not in the middle of a batch.
constexpr const char* kBeginExclusive = "begin exclusive transaction";
constexpr const char* kEndTransaction = "end transaction";
constexpr const char* kRollbackSql = "rollback";
// Names of this form are URIs, not paths.
constexpr const char* kUriPrefix = "file:";

constexpr const char* kVacuum = "VACUUM; ";
constexpr const char* kColumnsOfTable = "select name from pragma_table_info(?)";
constexpr const char* kTableByName = "select name from sqlite_master where type='table' and tbl_name = ?";

// True when `name` spells `cached` (a name taken from a C text, so without
// a NUL inside): compared in place, as it is once per blob open.
bool sameName(const std::string& cached, const char* name) {
  const size_t length = cached.size();
  const char* text = cached.data();
  // A shorter name differs at its NUL at the latest: no read past its end.
  for (size_t i = 0; i < length; ++i) {
    if (name[i] != text[i]) return false;
  }
  return name[length] == '\0';
}

// Every store file opens through the stores' VFS (the engine's page-1
// header over the compressing page layer); SQLite's default VFS stays
// untouched for the other databases of the process. Null when the VFS could
// not be registered: the open then fails instead of writing plain files.
const char* storeVfsName() { return fsdata::registerStoreVfs() == SQLITE_OK ? fsdata::kStoreVfsName : nullptr; }

}  // namespace

// ---------------------------------------------------------------------------
// SqliteValue

SqliteValue::~SqliteValue() { dropBlob(); }

// Only owned_blob_ is freed; blob_ may point to bytes of the caller. free() accepts null, so this
// also works on a value without a blob.
void SqliteValue::dropBlob() {
  free(owned_blob_);
  owned_blob_ = nullptr;
  blob_ = nullptr;
  blob_length_ = 0;
}

void SqliteValue::setNull() {
  dropBlob();
  text_.clear();
  type_ = kNull;
}

// Like the other setters it goes through setNull() first, so a reused value keeps nothing of its
// former content.
void SqliteValue::setInt(int32_t v) {
  setNull();
  type_ = kInt;
  int_ = v;
}

void SqliteValue::setInt64(int64_t v) {
  setNull();
  type_ = kInt64;
  int_ = v;
}

void SqliteValue::setDouble(double v) {
  setNull();
  type_ = kDouble;
  double_ = v;
}

void SqliteValue::setText(const char* text) {
  setNull();
  type_ = kText;
  // A null pointer becomes the empty text, not SQL NULL; setNull() is the way to bind NULL.
  text_ = sqlSafeText(text);
}

void SqliteValue::setText(const std::string& text) {
  setNull();
  type_ = kText;
  text_ = text;
}

// With copy the value makes its own bytes and own is not looked at. Without copy the value takes
// over malloc memory if own is set, and otherwise borrows bytes that have to outlive its use.
// Memory handed over must come from malloc because dropBlob() releases it with free().
void SqliteValue::setBlob(const void* data, int length, bool copy, bool own) {
  setNull();
  type_ = kBlob;
  // The type is already kBlob here, so empty input stays a blob without bytes and does not turn
  // into NULL.
  if (data == nullptr || length <= 0) return;
  if (copy) {
    void* bytes = malloc(static_cast<size_t>(length));
    if (bytes == nullptr) return;
    memcpy(bytes, data, static_cast<size_t>(length));
    owned_blob_ = bytes;
    blob_ = bytes;
  } else {
    blob_ = data;
    if (own) owned_blob_ = const_cast<void*>(data);
  }
  blob_length_ = length;
}

// The index counts from 1, as in SQLite. With transient SQLite copies text and blob bytes during
// the call; without it this value must stay unchanged until the statement is finished or bound
// anew.
int SqliteValue::bind(sqlite3_stmt* stmt, int index, bool transient) const {
  sqlite3_destructor_type keep = transient ? SQLITE_TRANSIENT : SQLITE_STATIC;
  switch (type_) {
    case kNull:
      return sqlite3_bind_null(stmt, index);
    case kInt:
      return sqlite3_bind_int(stmt, index, static_cast<int>(int_));
    case kInt64:
      return sqlite3_bind_int64(stmt, index, int_);
    case kDouble:
      return sqlite3_bind_double(stmt, index, double_);
    case kText:
      // The length is passed, so a text with a NUL inside is bound whole.
      return sqlite3_bind_text(stmt, index, text_.c_str(), static_cast<int>(text_.size()), keep);
    case kBlob:
      // sqlite3_bind_blob would bind NULL for a null pointer; a zero-length zeroblob keeps the
      // column an empty blob.
      if (blob_ == nullptr) return sqlite3_bind_zeroblob(stmt, index, 0);
      return sqlite3_bind_blob(stmt, index, blob_, blob_length_, keep);
  }
  return SQLITE_OK;
}

// ---------------------------------------------------------------------------
// SqliteValuePool

void SqliteValuePool::Returner::operator()(SqliteValue* value) const {
  // Runs as the deleter of a pooled value. The local owner deletes the value when there is no pool
  // to give it back to.
  std::unique_ptr<SqliteValue> owned(value);
  if (pool != nullptr && owned) pool->release(std::move(owned));
}

SqliteValuePool::Value SqliteValuePool::take(SqliteValue::Type type) {
  auto& list = idle_[type];
  std::unique_ptr<SqliteValue> value;
  if (!list.empty()) {
    value = std::move(list.back());
    list.pop_back();
  } else {
    value = std::make_unique<SqliteValue>();
  }
  // The deleter holds a plain pointer to this pool, so the pool has to outlive the values it hands
  // out.
  return Value(value.release(), Returner{this});
}

SqliteValuePool::Value SqliteValuePool::newInt64Value(int64_t v) {
  Value value = take(SqliteValue::kInt64);
  value->setInt64(v);
  return value;
}

SqliteValuePool::Value SqliteValuePool::newTextValue(const char* text) {
  Value value = take(SqliteValue::kText);
  value->setText(text);
  return value;
}

SqliteValuePool::Value SqliteValuePool::newTextValue(const std::string& text) {
  Value value = take(SqliteValue::kText);
  value->setText(text);
  return value;
}

SqliteValuePool::Value SqliteValuePool::newBlobValue(const void* data, int length, bool copy, bool own) {
  Value value = take(SqliteValue::kBlob);
  value->setBlob(data, length, copy, own);
  return value;
}

void SqliteValuePool::release(std::unique_ptr<SqliteValue> value) {
  if (!value) return;
  // Read before setNull(), which would change it to kNull and send a text or blob value to the
  // wrong list.
  const SqliteValue::Type type = value->type();
  // A released value keeps no caller bytes alive or referenced.
  if (type == SqliteValue::kBlob || type == SqliteValue::kText) {
    value->setNull();
  }
  // The type it was taken for decides its list.
  idle_[type].push_back(std::move(value));
}

size_t SqliteValuePool::idleCount(SqliteValue::Type type) const {
  // find() is used because operator[] would add an empty list and cannot be called in a const
  // method.
  auto it = idle_.find(type);
  return it == idle_.end() ? 0 : it->second.size();
}

// ---------------------------------------------------------------------------
// SqliteStatement / SqliteResultSet

SqliteStatement::~SqliteStatement() { sqlite3_finalize(stmt_); }

// db is not owned. The SQL text is kept for the log line of a value that cannot be deciphered.
SqliteResultSet::SqliteResultSet(SqliteDatabase* db, std::unique_ptr<SqliteStatement> statement, const char* sql)
    : db_(db), statement_(std::move(statement)), sql_(sqlSafeText(sql)) {}

SqliteResultSet::~SqliteResultSet() { close(); }

// Leaves the database's list first, so that close() there does not meet a pointer to a finished
// set. Repeated calls do no harm: db_ and statement_ are null after the first.
void SqliteResultSet::close() {
  if (db_ != nullptr) {
    db_->forgetResultSet(this);
    db_ = nullptr;
  }
  sql_.clear();
  plain_.clear();
  statement_.reset();
}

bool SqliteResultSet::next(int* rc) {
  if (statement_ == nullptr) {
    if (rc != nullptr) *rc = SQLITE_MISUSE;
    return false;
  }
  // The deciphered copies belong to the row being left; keeping them would return old values for
  // the new row.
  plain_.clear();
  const int result = sqlite3_step(statement_->get());
  if (rc != nullptr) *rc = result;
  if (result == SQLITE_ROW) return true;
  // The end of the rows and an error both close the set, after which the getters return their
  // defaults. *rc tells them apart: SQLITE_DONE at the end, another code on an error.
  close();
  return false;
}

// Counts by running the query through and rewinding it. The current row is lost, and the following
// next() starts at the first row again, so call this before reading. The cost grows with the
// number of rows.
int SqliteResultSet::getRowCount() {
  if (statement_ == nullptr) return 0;
  sqlite3_stmt* stmt = statement_->get();
  plain_.clear();
  if (sqlite3_reset(stmt) != SQLITE_OK) return 0;
  int count = 0;
  while (sqlite3_step(stmt) == SQLITE_ROW) ++count;
  sqlite3_reset(stmt);
  return count;
}

int SqliteResultSet::getColumnCount() const {
  return statement_ == nullptr ? 0 : sqlite3_column_count(statement_->get());
}

// SQLite leaves the result undefined for a column index out of range, so the getters ask here
// first. A closed set has no column in range.
bool SqliteResultSet::columnInRange(int i) const {
  return statement_ != nullptr && i >= 0 && i < sqlite3_column_count(statement_->get());
}

// The 0 for a missing column is none of SQLite's type codes, which run from 1 to 5.
int SqliteResultSet::getColumnType(int i) const {
  return columnInRange(i) ? sqlite3_column_type(statement_->get(), i) : 0;
}

std::string SqliteResultSet::getColumnName(int i) const {
  return columnInRange(i) ? std::string(sqlSafeText(sqlite3_column_name(statement_->get(), i))) : std::string();
}

int32_t SqliteResultSet::getInt(int i) const { return columnInRange(i) ? sqlite3_column_int(statement_->get(), i) : 0; }

int64_t SqliteResultSet::getInt64(int i) const {
  return columnInRange(i) ? sqlite3_column_int64(statement_->get(), i) : 0;
}

double SqliteResultSet::getDouble(int i) const {
  return columnInRange(i) ? sqlite3_column_double(statement_->get(), i) : 0.0;
}

// Needs an open statement and a valid index, which plainValue() gets from the checks in the public
// getters.
fsdata::ColumnCell SqliteResultSet::cellOf(int i) const {
  sqlite3_stmt* stmt = statement_->get();
  fsdata::ColumnCell cell;
  // The cell names the stored column (database, table, column of the
  // schema), not the result column: queries selecting it under other names
  // or positions share its cached value. Values without a stored column
  // (expressions) are never cached.
  const char* database = sqlite3_column_database_name(stmt, i);
  const char* table = sqlite3_column_table_name(stmt, i);
  const char* column = sqlite3_column_origin_name(stmt, i);
  if (database == nullptr || table == nullptr || column == nullptr) return cell;
  // The NUL between the parts keeps different names apart: "ab" with "c" and "a" with "bc" would
  // otherwise give the same key.
  cell.table.append(database).push_back('\0');
  cell.table.append(table).push_back('\0');
  cell.table.append(column);
  // Rows are known only from the caller's rowid column of the same table,
  // and only outside transactions: a rollback restores stored values
  // without any change the decipher's cache could see.
  const int r = rowid_column_;
  if (r < 0 || r >= sqlite3_column_count(stmt) || sqlite3_column_type(stmt, r) != SQLITE_INTEGER ||
      sqlite3_get_autocommit(sqlite3_db_handle(stmt)) == 0) {
    return cell;
  }
  const char* rowDatabase = sqlite3_column_database_name(stmt, r);
  const char* rowTable = sqlite3_column_table_name(stmt, r);
  // In a join the rowid column may come from another table, and its number would then name the
  // wrong row.
  if (rowDatabase == nullptr || rowTable == nullptr || strcmp(rowDatabase, database) != 0 ||
      strcmp(rowTable, table) != 0) {
    return cell;
  }
  cell.rowid = sqlite3_column_int64(stmt, r);
  return cell;
}

// Returns null when the value is to be read as stored: no key set, a number or NULL, or bytes that
// are not enciphered. Otherwise the pointer leads into plain_ and ends at the next row or at
// close().
const std::string* SqliteResultSet::plainValue(int i) const {
  if (db_ == nullptr || db_->decipher_ == nullptr) return nullptr;
  // A second getter on the same column of this row reuses the text and does not decipher again.
  auto copied = plain_.find(i);
  if (copied != plain_.end()) return &copied->second;
  sqlite3_stmt* stmt = statement_->get();
  const int type = sqlite3_column_type(stmt, i);
  if (type != SQLITE_TEXT && type != SQLITE_BLOB) return nullptr;
  const void* stored = sqlite3_column_blob(stmt, i);
  const int bytes = sqlite3_column_bytes(stmt, i);
  if (stored == nullptr || bytes <= 0 || !fsdata::ColumnDecipher::isEnciphered(stored, static_cast<size_t>(bytes))) {
    return nullptr;
  }
  // The entry is made before deciphering and stays, empty, after a failure. The getters then
  // return an empty value instead of enciphered bytes, and the failure is logged once for this row
  // and column.
  std::string& plain = plain_[i];
  const fsdata::ColumnCell cell = cellOf(i);
  const int rc = db_->decipherColumnValue(cell, stored, static_cast<size_t>(bytes), &plain);
  if (rc != 0) {
    plain.clear();
    STORE_LOG_HOST(data_engine::kDataLogError, kTagSqlite, "column value not deciphered, rc: %d, column: %d, Sql : %s",
                   rc, i, sql_.c_str());
  }
  return &plain;
}

// NULL, a closed set and a bad index all give the empty text, so callers need no null check. The
// pointer is borrowed; copy the text to keep it beyond next() or close().
const char* SqliteResultSet::getText(int i) const {
  if (!columnInRange(i) || sqlite3_column_type(statement_->get(), i) == SQLITE_NULL) return "";
  if (const std::string* plain = plainValue(i)) return plain->c_str();
  const unsigned char* text = sqlite3_column_text(statement_->get(), i);
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

std::string SqliteResultSet::getString(int i) const {
  if (!columnInRange(i) || sqlite3_column_type(statement_->get(), i) == SQLITE_NULL) return std::string();
  if (const std::string* plain = plainValue(i)) return *plain;
  // The text is fetched before its length, because sqlite3_column_text may convert the value and
  // change the byte count.
  const unsigned char* text = sqlite3_column_text(statement_->get(), i);
  if (text == nullptr) return std::string();
  const int bytes = sqlite3_column_bytes(statement_->get(), i);
  return std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(bytes > 0 ? bytes : 0));
}

// Every null return leaves *size at 0, and an empty blob is answered like NULL. The bytes stay
// with the set and must not be freed.
const void* SqliteResultSet::getBlob(int i, int* size) const {
  if (size != nullptr) *size = 0;
  if (!columnInRange(i) || sqlite3_column_type(statement_->get(), i) == SQLITE_NULL) return nullptr;
  if (const std::string* plain = plainValue(i)) {
    if (plain->empty()) return nullptr;
    if (size != nullptr) *size = static_cast<int>(plain->size());
    return plain->data();
  }
  const void* data = sqlite3_column_blob(statement_->get(), i);
  const int bytes = sqlite3_column_bytes(statement_->get(), i);
  if (data == nullptr || bytes <= 0) return nullptr;
  if (size != nullptr) *size = bytes;
  return data;
}

// ---------------------------------------------------------------------------
// SqliteDatabase

// Sets the busy flag for one call when it is free (one atomic step); a call
// that finds it set does nothing.
class SqliteDatabase::BusyScope {
 public:
  // The flag is not recursive: a method that holds it must not call another one that takes it.
  // This is why readRowBlob uses openBlobTaken and not openBlob.
  explicit BusyScope(std::atomic<bool>* flag) : flag_(flag) {
    bool expected = false;
    acquired_ = flag_->compare_exchange_strong(expected, true, std::memory_order_acq_rel);
  }
  ~BusyScope() {
    // Only the scope that set the flag clears it; otherwise a refused call would end the
    // protection of the running one.
    if (acquired_) flag_->store(false, std::memory_order_release);
  }
  bool acquired() const { return acquired_; }

 private:
  std::atomic<bool>* flag_;
  bool acquired_ = false;
};

SqliteDatabase::SqliteDatabase(const char* path) : path_(sqlSafeText(path)) {}

SqliteDatabase::~SqliteDatabase() { close(); }

// open() keeps a connection that already exists, so changing to another file needs close() first.
bool SqliteDatabase::openPath(const char* path, bool readOnly) {
  path_ = sqlSafeText(path);
  return open(readOnly);
}

bool SqliteDatabase::open(bool readOnly) {
  STORE_LOG(data_engine::kDataLogInfo, kTagNone, "enter SqliteDatabase::open readOnly:%d", readOnly ? 1 : 0);
  if (db_ != nullptr) {
    STORE_LOG(data_engine::kDataLogInfo, kTagNone, "leave SqliteDatabase::open mDB exist");
    return opened_;
  }
  if (path_.empty()) {
    STORE_LOG(data_engine::kDataLogInfo, kTagNone, "leave SqliteDatabase::open mDBPath is NULL");
    open_error_ = SQLITE_CANTOPEN;
    opened_ = false;
    return false;
  }
  // URI names ("file:...?jq=zstd") let a caller ask for a compressed
  // container when the file is created.
  const int flags = (readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE)) | SQLITE_OPEN_URI;
  const char* vfs = storeVfsName();
  sqlite3* db = nullptr;
  // Without the VFS no handle is made and the code is SQLITE_CANTOPEN; the retry below is then
  // skipped because db is null.
  int rc = vfs != nullptr ? sqlite3_open_v2(path_.c_str(), &db, flags, vfs) : SQLITE_CANTOPEN;
  if (rc == SQLITE_CANTOPEN && !readOnly && db != nullptr && sqlite3_system_errno(db) == ENOENT &&
      path_.compare(0, strlen(kUriPrefix), kUriPrefix) != 0) {
    // Its folder is gone (deleted while the engine ran): made again, so
    // that the store is made anew where it was.
    const size_t slash = path_.find_last_of('/');
    // For "/data/a/b.db" the last slash is at 7 and "/data/a" is created. A file directly under
    // the root has its slash at 0 and no folder to make.
    if (slash != std::string::npos && slash > 0 &&
        qtk::CreateDirectory(path_.substr(0, slash).c_str(), true, false) == 0) {
      // sqlite3_open_v2 usually returns a handle even when it fails, so the first one is closed
      // before the variable is used again.
      sqlite3_close_v2(db);
      db = nullptr;
      rc = sqlite3_open_v2(path_.c_str(), &db, flags, vfs);
    }
  }
  open_error_ = rc;
  if (rc != SQLITE_OK) {
    // A store that cannot be made or opened for writing says why once.
    const veld::StoreFaultCause cause = readOnly ? veld::StoreFaultCause::kNone : veld::StoreFaultCauseOfSqlite(rc);
    // Read while the handle still exists; after sqlite3_close_v2 the system error could no longer
    // be asked for.
    const int sysErrno = db != nullptr ? sqlite3_system_errno(db) : 0;
    if (cause == veld::StoreFaultCause::kNone) {
      STORE_LOG_HOST(data_engine::kDataLogError, kTagSqlite, "open failed!ErrorCode: %d, Path: %s", rc, path_.c_str());
    } else {
      veld::NoteStoreFault(path_, veld::StoreFaultCauseOfErrno(sysErrno, cause), sysErrno, "open");
    }
    sqlite3_close_v2(db);
    db_ = nullptr;
    opened_ = false;
    return false;
  }
  STORE_LOG(data_engine::kDataLogInfo, kTagNone, "SqliteDatabase::open: mDB %p, %s", static_cast<void*>(db),
            path_.c_str());
  // No busy handler: a file locked by another connection fails at once and
  // the code reaches the store's owner.
  rc = sqlite3_exec(db, kSynchronousOff, nullptr, nullptr, nullptr);
  if (rc == SQLITE_NOTADB) {
    open_error_ = rc;
    STORE_LOG_HOST(data_engine::kDataLogError, kTagSqlite, "SQLITE_NOTADB, Path: %s", path_.c_str());
    sqlite3_close_v2(db);
    db_ = nullptr;
    opened_ = false;
    return false;
  }
  db_ = db;
  STORE_LOG(data_engine::kDataLogInfo, kTagNone, "leave SqliteDatabase::open");
  opened_ = true;
  return true;
}

// Two empty strings switch deciphering off. A wrong size is refused before decipher_ is touched,
// so an earlier key stays in force.
bool SqliteDatabase::setColumnKey(const std::string& key, const std::string& iv) {
  if (key.empty() && iv.empty()) {
    decipher_.reset();
    return true;
  }
  if (key.size() != fsdata::kColumnKeySize || iv.size() != fsdata::kColumnKeySize) {
    STORE_LOG_HOST(data_engine::kDataLogError, kTagSqlite,
                   "column key refused, key: %zu bytes, iv: %zu bytes, Path: %s", key.size(), iv.size(), path_.c_str());
    return false;
  }
  decipher_ = std::make_unique<fsdata::ColumnDecipher>(reinterpret_cast<const uint8_t*>(key.data()),
                                                       reinterpret_cast<const uint8_t*>(iv.data()));
  return true;
}

int SqliteDatabase::decipherColumnValue(const fsdata::ColumnCell& cell, const void* stored, size_t length,
                                        std::string* plain) {
  if (decipher_ == nullptr) {
    plain->clear();
    return SQLITE_MISUSE;
  }
  return decipher_->value(db_, cell, stored, length, plain);
}

// These handles hold on to the connection: with one left open, sqlite3_close_v2 would put off the
// real closing of the file.
void SqliteDatabase::closeCachedBlobs() {
  for (CachedReadBlob& entry : read_blobs_) sqlite3_blob_close(entry.blob);
  read_blobs_.clear();
}

bool SqliteDatabase::close() {
  STORE_LOG(data_engine::kDataLogInfo, kTagNone, "enter SqliteDatabase::close mDB %p", static_cast<void*>(db_));
  std::vector<SqliteResultSet*> sets;
  // The list is emptied into a local one first, so the loop does not walk a vector that
  // forgetResultSet() could change.
  sets.swap(result_sets_);
  for (SqliteResultSet* set : sets) {
    set->detach();
    set->close();
  }
  if (!path_.empty()) {
    STORE_LOG(data_engine::kDataLogInfo, kTagNone, "SqliteDatabase::close:%s", path_.c_str());
    // The path is gone after this, so open() alone fails with SQLITE_CANTOPEN until openPath()
    // gives a new one.
    path_.clear();
  }
  // A later connection may get the same handle address and change counts.
  if (decipher_ != nullptr) decipher_->invalidate();
  if (db_ != nullptr) {
    opened_ = false;
    // The next file may have other tables, so answers about this one must not survive.
    exists_.clear();
    closeCachedBlobs();
    sqlite3_close_v2(db_);
    STORE_LOG(data_engine::kDataLogInfo, kTagNone, "leave SqliteDatabase::close");
    db_ = nullptr;
  } else {
    STORE_LOG(data_engine::kDataLogInfo, kTagNone, "leave SqliteDatabase::close mDB=NULL");
  }
  return true;
}

void SqliteDatabase::forgetResultSet(SqliteResultSet* set) {
  // A set that is not in the list is no error; during close() the list has already been emptied.
  auto it = std::find(result_sets_.begin(), result_sets_.end(), set);
  if (it != result_sets_.end()) result_sets_.erase(it);
}

namespace {

// Goes by the parameters of the statement, not by the values given. With three "?" and two values
// the third is bound as NULL; surplus values are ignored.
void bindAll(sqlite3_stmt* stmt, const SqliteValueList& values, bool transient) {
  const int count = sqlite3_bind_parameter_count(stmt);
  for (int i = 1; i <= count; ++i) {
    const size_t slot = static_cast<size_t>(i - 1);
    const SqliteValue* value = slot < values.size() ? values[slot] : nullptr;
    if (value == nullptr) {
      sqlite3_bind_null(stmt, i);
    } else {
      value->bind(stmt, i, transient);
    }
  }
}

}  // namespace

// Compiles and binds but does not step, so errors of the running query appear in the set's next().
// The busy flag is given back on return and does not cover the reading of the rows. Null means a
// closed database, no SQL, a busy connection or a failed compile.
std::unique_ptr<SqliteResultSet> SqliteDatabase::execQuery(const char* sql, const SqliteValueList& values) {
  if (!isOpen() || sql == nullptr) return nullptr;
  BusyScope busy(&busy_);
  if (!busy.acquired()) return nullptr;
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
  // SQL that is empty or just a comment compiles with SQLITE_OK but without a statement, hence the
  // second test.
  if (rc != SQLITE_OK || stmt == nullptr) {
    STORE_LOG_HOST(data_engine::kDataLogError, kTagSqlite, "ExecQuery ErrorCode: %d \"%s\", Sql : %s, Path : %s",
                   sqlite3_errcode(db_), sqlSafeText(sqlite3_errmsg(db_)), sql, path_.c_str());
    sqlite3_finalize(stmt);
    return nullptr;
  }
  // The rows are read after this call, when the caller's values may be gone, so SQLite has to copy
  // them.
  bindAll(stmt, values, true);
  auto set = std::make_unique<SqliteResultSet>(this, std::make_unique<SqliteStatement>(stmt), sql);
  // The registration lets close() finalize a statement whose set is still held by a caller.
  result_sets_.push_back(set.get());
  STORE_LOG(data_engine::kDataLogInfo, kTagSqlite, "pStmt:%p, mDB:%p, sql:%s", static_cast<void*>(stmt),
            static_cast<void*>(db_), sql);
  return set;
}

// Runs one statement to its end. sqlite3_prepare_v2 compiles up to the first semicolon, so for "a;
// b" the second part is not run. *rc stays untouched when the call is refused as busy, closed or
// without SQL.
bool SqliteDatabase::execUpdate(const char* sql, int* rc, const SqliteValueList& values) {
  BusyScope busy(&busy_);
  if (!isOpen() || sql == nullptr || !busy.acquired()) {
    STORE_LOG(data_engine::kDataLogInfo, kTagNone, "SqliteDatabase::execUpdate bExit true sql %s", sqlSafeText(sql));
    return false;
  }
  sqlite3_stmt* stmt = nullptr;
  int result = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
  if (rc != nullptr) *rc = result;
  if (result != SQLITE_OK || stmt == nullptr) {
    STORE_LOG_HOST(data_engine::kDataLogError, kTagSqlite, "ExecUpdate ErrorCode: %d \"%s\", Sql : %s, Path : %s",
                   sqlite3_errcode(db_), sqlSafeText(sqlite3_errmsg(db_)), sql, path_.c_str());
    sqlite3_finalize(stmt);
    STORE_LOG(data_engine::kDataLogInfo, kTagNone, "SqliteDatabase::execUpdate bExit true sql %s", sql);
    return false;
  }
  // No copies are needed here, because the statement is finalized before the caller's values can
  // go away.
  bindAll(stmt, values, false);
  // Has to be asked before the statement is finalized further down.
  const bool changes = sqlite3_stmt_readonly(stmt) == 0;
  result = sqlite3_step(stmt);
  // Schema changes, VACUUM (which may renumber rows) and rollbacks move no
  // change count; any update empties the deciphered-value cache.
  if (decipher_ != nullptr) decipher_->invalidate();
  if (rc != nullptr) *rc = result;
  const bool stepped = result == SQLITE_OK || result == SQLITE_DONE;
  if (!stepped) {
    // Both codes are read before other calls on this connection can replace them.
    const int sysErrno = sqlite3_system_errno(db_);
    veld::StoreFaultCause cause = veld::StoreFaultCauseOfSqlite(sqlite3_extended_errcode(db_));
    // An input/output error of a file that is gone or does not take writes.
    if (cause == veld::StoreFaultCause::kIo) cause = veld::StoreFaultCauseOfErrno(sysErrno, cause);
    if (cause == veld::StoreFaultCause::kNone) {
      STORE_LOG_HOST(data_engine::kDataLogError, kTagSqlite,
                     "ExecUpdate step rc: %d ErrorCode : %d \"%s\", Sql : %s, Path : %s", result, sqlite3_errcode(db_),
                     sqlSafeText(sqlite3_errmsg(db_)), sql, path_.c_str());
    } else {
      // Said once per cause: the next tiles fail alike.
      veld::NoteStoreFault(path_, cause, sysErrno, "write");
    }
  } else {
    // Remembered over several calls: in begin, insert, end the insert sets the mark, and the end,
    // which changes no rows itself, finds autocommit on again and reports the write as done.
    if (changes) transactionWrote_ = true;
    if (sqlite3_get_autocommit(db_) != 0) {
      // Outside a transaction now: what was written reached the file,
      // unless the statement rolled it back.
      if (transactionWrote_ && strncasecmp(sql, kRollbackSql, strlen(kRollbackSql)) != 0) {
        veld::NoteStoreWriteOk(path_);
      }
      transactionWrote_ = false;
    }
  }
  // A failed statement can make SQLite roll back by itself. Clearing the mark then keeps a later
  // success from counting the lost rows as written.
  if (sqlite3_get_autocommit(db_) != 0) transactionWrote_ = false;
  sqlite3_finalize(stmt);
  STORE_LOG(data_engine::kDataLogInfo, kTagSqlite, "pStmt:%p, mDB:%p, sql:%s", static_cast<void*>(stmt),
            static_cast<void*>(db_), sql);
  return result == SQLITE_OK || result == SQLITE_DONE;
}

// Fails inside an open transaction, since SQLite does not nest BEGIN.
bool SqliteDatabase::beginTransaction(int* rc) { return execUpdate(kBeginExclusive, rc); }

// True means that no transaction is open afterwards, also when there was none to begin with, so it
// can be called after any failure.
bool SqliteDatabase::rollback() {
  if (!isOpen()) return true;
  if (sqlite3_get_autocommit(db_) != 0) {
    transactionWrote_ = false;
    return true;
  }
  execUpdate(kRollbackSql, nullptr);
  // The state of the connection decides, not the result of the statement: a rollback refused as
  // busy leaves the transaction open and gives false.
  return sqlite3_get_autocommit(db_) != 0;
}

// A commit that fails, for instance on a locked file, can leave the transaction open, so the
// caller follows a false with rollback(), as WriteBatch does.
bool SqliteDatabase::endTransaction(int* rc) {
  if (!isOpen()) return false;
  if (sqlite3_get_autocommit(db_) != 0) {
    // A statement that failed (a full disk) rolled the transaction back
    // already and said why: there is nothing to commit.
    if (rc != nullptr) *rc = sqlite3_errcode(db_) != SQLITE_OK ? sqlite3_errcode(db_) : SQLITE_ERROR;
    transactionWrote_ = false;
    return false;
  }
  return execUpdate(kEndTransaction, rc);
}

// With flags 0 the handle is shared: the next read open of the same table and column moves this
// very handle to another row. Finish reading one row before opening the next. *rc is not written
// when the call is refused up front.
sqlite3_blob* SqliteDatabase::openBlob(const char* table, const char* column, int64_t rowid, int32_t flags, int* rc) {
  if (!isOpen() || table == nullptr || column == nullptr) return nullptr;
  BusyScope busy(&busy_);
  if (!busy.acquired()) return nullptr;
  return openBlobTaken(table, column, rowid, flags, rc);
}

// Opens and reads with one taking of the busy flag. *opened tells a row that could not be opened
// from one whose blob is empty, since both return null. The bytes are to be released with free();
// length and opened must not be null. The handle stays in the cache and is not closed here.
char* SqliteDatabase::readRowBlob(const char* table, const char* column, int64_t rowid, int* length, bool* opened,
                                  int* rc) {
  *length = 0;
  *opened = false;
  if (!isOpen() || table == nullptr || column == nullptr) return nullptr;
  BusyScope busy(&busy_);
  if (!busy.acquired()) return nullptr;
  sqlite3_blob* blob = openBlobTaken(table, column, rowid, 0, rc);
  if (blob == nullptr) return nullptr;
  *opened = true;
  if (rc != nullptr) *rc = 0;
  *length = -1;
  return readBlob(blob, 0, length, rc);
}

// Expects the busy flag to be held and the names to be non-null, as both callers make sure.
sqlite3_blob* SqliteDatabase::openBlobTaken(const char* table, const char* column, int64_t rowid, int32_t flags,
                                            int* rc) {
  const char* mode = flags == 0 ? kReadKeyPart : kWriteKeyPart;
  // Only read handles are cached; a write handle is always opened anew.
  if (flags == 0) {
    for (auto cached = read_blobs_.begin(); cached != read_blobs_.end(); ++cached) {
      if (!sameName(cached->table, table) || !sameName(cached->column, column)) continue;
      sqlite3_blob* blob = cached->blob;
      // Moving an open handle to another row saves the look-up of table and column that a fresh
      // open needs.
      const int result = sqlite3_blob_reopen(blob, rowid);
      if (rc != nullptr) *rc = result;
      if (result == SQLITE_OK) return blob;
      // SQLITE_ERROR is also what a missing row gives. The two branches differ in log level alone.
      if (result == SQLITE_ERROR) {
        STORE_LOG(data_engine::kDataLogInfo, kTagSqlite, "blob reopen failed!%s%s%s:%lld, ErrorCode : %d \"%s\"", table,
                  mode, column, static_cast<long long>(rowid), result, sqlSafeText(sqlite3_errmsg(db_)));
      } else {
        STORE_LOG(data_engine::kDataLogDebug, kTagSqlite, "blob reopen error!%s%s%s:%lld, ErrorCode : %d \"%s\"", table,
                  mode, column, static_cast<long long>(rowid), result, sqlSafeText(sqlite3_errmsg(db_)));
      }
      // A handle whose reopen failed is dead for SQLite and would fail from then on, so it leaves
      // the cache; the next read opens a new one.
      read_blobs_.erase(cached);
      sqlite3_blob_close(blob);
      return nullptr;
    }
  }
  sqlite3_blob* blob = nullptr;
  const int result = sqlite3_blob_open(db_, nullptr, table, column, rowid, flags == 0 ? 0 : 1, &blob);
  if (rc != nullptr) *rc = result;
  if (result == SQLITE_OK && blob != nullptr) {
    // From here on the cache closes the handle, unless closeBlob() takes it out before.
    if (flags == 0) read_blobs_.push_back(CachedReadBlob{table, column, blob});
    return blob;
  }
  if (result == SQLITE_ERROR) {
    STORE_LOG(data_engine::kDataLogInfo, kTagSqlite, "blob open failed!%s%s%s:%lld, ErrorCode : %d \"%s\"", table, mode,
              column, static_cast<long long>(rowid), result, sqlSafeText(sqlite3_errmsg(db_)));
  } else {
    STORE_LOG(data_engine::kDataLogDebug, kTagSqlite, "blob open error!%s%s%s:%lld, ErrorCode : %d \"%s\"", table, mode,
              column, static_cast<long long>(rowid), result, sqlSafeText(sqlite3_errmsg(db_)));
  }
  // Reached also when the open failed, in case a handle was set nonetheless.
  if (blob != nullptr) sqlite3_blob_close(blob);
  return nullptr;
}

// After close() this returns false and does nothing; cached read handles were closed there
// already.
bool SqliteDatabase::closeBlob(sqlite3_blob* blob) {
  if (blob == nullptr || !isOpen()) return false;
  // A cached read handle closed by its taker must not stay in the cache.
  for (auto it = read_blobs_.begin(); it != read_blobs_.end(); ++it) {
    if (it->blob == blob) {
      read_blobs_.erase(it);
      break;
    }
  }
  sqlite3_blob_close(blob);
  return true;
}

// Returns size or 0, never a part: a range beyond the end of the blob makes sqlite3_blob_read
// fail. readBlob() shortens such a range instead.
int SqliteDatabase::readBlobInto(sqlite3_blob* blob, int offset, int size, char* buffer) {
  if (!isOpen() || blob == nullptr || buffer == nullptr || offset < 0 || size <= 0) return 0;
  return sqlite3_blob_read(blob, buffer, size, offset) == SQLITE_OK ? size : 0;
}

char* SqliteDatabase::readBlob(sqlite3_blob* blob, int offset, int* length, int* rc) {
  // *length is the wish on entry and the count on return. A negative wish or a null pointer asks
  // for everything from offset on.
  int wanted_in = length != nullptr ? *length : -1;
  if (length != nullptr) *length = 0;
  if (!isOpen() || blob == nullptr || offset < 0) return nullptr;
  const int n = sqlite3_blob_bytes(blob);
  // With 100 bytes, offset 90 and a wish of 50, the limit below leaves 10.
  int wanted = wanted_in < 0 ? n : wanted_in;
  if (offset >= n) return nullptr;
  // Compare without overflow: offset + wanted may exceed INT_MAX.
  if (wanted > n - offset) wanted = n - offset;
  if (wanted <= 0) return nullptr;
  // The caller owns the result and releases it with free(). *rc is written only once a read has
  // been tried.
  char* bytes = static_cast<char*>(malloc(static_cast<size_t>(wanted)));
  if (bytes == nullptr) return nullptr;
  const int result = sqlite3_blob_read(blob, bytes, wanted, offset);
  if (rc != nullptr) *rc = result;
  if (result != SQLITE_OK) {
    free(bytes);
    return nullptr;
  }
  if (length != nullptr) *length = wanted;
  return bytes;
}

int SqliteDatabase::getBlobBytes(sqlite3_blob* blob) {
  if (!isOpen() || blob == nullptr) return 0;
  return sqlite3_blob_bytes(blob);
}

// Needs a handle opened with flags other than 0. A blob handle cannot change the size of the blob,
// so a range beyond its end fails and gives 0.
int SqliteDatabase::writeBlob(sqlite3_blob* blob, int offset, int size, const char* data) {
  if (!isOpen() || blob == nullptr || data == nullptr || offset < 0 || size <= 0) return 0;
  return sqlite3_blob_write(blob, data, size, offset) == SQLITE_OK ? size : 0;
}

bool SqliteDatabase::vacuumTable() {
  if (!isOpen()) return false;
  // VACUUM fails while statements are active on the connection, and an open blob handle counts as
  // one. It also fails inside a transaction.
  closeCachedBlobs();
  const int rc = sqlite3_exec(db_, kVacuum, nullptr, nullptr, nullptr);
  if (decipher_ != nullptr) decipher_->invalidate();
  if (rc == SQLITE_OK) return true;
  STORE_LOG_HOST(data_engine::kDataLogError, kTagSqlite, "vacuumTable failed, Path: %s, error:%d(%s)", path_.c_str(),
                 rc, sqlSafeText(sqlite3_errmsg(db_)));
  return false;
}

// The -1 passed below only asks for the current limit and does not change it.
bool SqliteDatabase::setDBMaxMemCache(uint32_t bytes) {
  // SQLite's soft heap limit binds every connection of the process (the
  // application-data databases too), so the stores do not set it.
  STORE_LOG(data_engine::kDataLogInfo, kTagNone, "soft heap limit %u not applied, current value:%lld", bytes,
            static_cast<long long>(sqlite3_soft_heap_limit64(-1)));
  return true;
}

bool SqliteDatabase::tableExists(const char* table, const char* column, int* rc) {
  if (table == nullptr || table[0] == '\0' || !isOpen()) return false;
  const bool with_column = column != nullptr && column[0] != '\0';
  // A table is cached under its name and a column with the separator between: "tiles" and
  // "tiles::data".
  std::string key = table;
  if (with_column) {
    key += kExistsKeyPart;
    key += column;
  }
  auto cached = exists_.find(key);
  // A cached answer leaves *rc untouched. "No" is cached as well, so code that creates a table or
  // column has to call removeTableCache() before asking again.
  if (cached != exists_.end()) return cached->second;
  bool found = false;
  SqliteValue name;
  name.setText(table);
  // The query by table name compares exactly, including case, and finds tables but not views.
  std::unique_ptr<SqliteResultSet> set = execQuery(with_column ? kColumnsOfTable : kTableByName, {&name});
  if (set != nullptr) {
    int step = SQLITE_OK;
    while (set->next(&step)) {
      if (!with_column) {
        found = true;
        break;
      }
      // Column names compare without regard to ASCII case, as in SQLite.
      if (set->getColumnType(0) == SQLITE_TEXT && strcasecmp(set->getText(0), column) == 0) {
        found = true;
        break;
      }
    }
    // The last step is reported: SQLITE_ROW when the search stopped at a match, SQLITE_DONE when
    // the rows ran out.
    if (rc != nullptr) *rc = step;
    // Ends a query that was left at a match; an unfinished statement would keep its read lock on
    // the file.
    set->close();
    // Only an answer read from the schema is kept: a query that did not
    // run (busy connection) says nothing about the table.
    exists_[key] = found;
  }
  return found;
}

// Removes one key. Given only the table, entries of its columns such as "tiles::data" stay and
// need calls of their own.
void SqliteDatabase::removeTableCache(const char* table, const char* column) {
  if (table == nullptr) return;
  std::string key = table;
  if (column != nullptr && column[0] != '\0') {
    key += kExistsKeyPart;
    key += column;
  }
  exists_.erase(key);
}

// Counts the rows of the latest INSERT, UPDATE or DELETE, not those of a whole transaction.
int SqliteDatabase::getChanges() const { return isOpen() ? sqlite3_changes(db_) : 0; }

int SqliteDatabase::getErrorCode() const { return isOpen() ? sqlite3_errcode(db_) : 0; }

// The text belongs to SQLite and may be overwritten by the next call on the connection, so copy it
// to keep it. Null when closed, which is why the log lines here pass such texts through
// sqlSafeText.
const char* SqliteDatabase::getErrorMsg() const { return isOpen() ? sqlite3_errmsg(db_) : nullptr; }
