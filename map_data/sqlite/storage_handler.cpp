/*
 * Stores blobs in SQLite tables under integer or text keys, and evicts rows by age and use count.
 * A handler does nothing useful until open() has created its database object; before that, the
 * calls that need it return false, null, zero, -1 or an empty buffer. Table and column names are
 * quoted into the SQL text while keys and data are bound, and single-statement writes go through
 * one shared transaction helper. Writes stamp a row's sort time, frequency updates raise its use
 * count, and the eviction methods read both to choose keys that a batched delete then removes. The
 * base class also keeps a file size under its own lock and tells a listener when the handler is
 * closed.
 */
#include "map_data/sqlite/storage_handler.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <mutex>
#include <unordered_set>

#include "map_data/base/data_log.h"
#include "map_data/sqlite/sql_text.h"
#include "map_data/sqlite/store_log.h"
#include "qtk/clock.h"
#include "qtk/file.h"

namespace {

constexpr const char* kTagCache = "cache";
constexpr const char* kTagSql = "sql";
constexpr const char* kFreqColumn = "freq";
// createBlobTable() takes the name of its sort column from the caller, but upsert(), the two-layer
// eviction and the frequency update use this fixed name. A table meant for them must be created
// with "st" as its sort column.
constexpr const char* kSortTimeColumn = "st";
// Width of the decay window of the age-and-weight eviction: 7 days in ms.
constexpr int64_t kDecayWindowMillis = 604800000;
// Keys per statement where a list of keys is bound as parameters; keeps
// every statement far below SQLite's parameter limit.
constexpr size_t kKeysPerStatement = 250;

// Quoted identifiers of one statement; ok() is false when any was refused.
class Names {
 public:
  // A refusal is remembered rather than returned, so callers can build a whole statement in one
  // expression and test ok() once. The text must not be run before that test, because a refused
  // name leaves it malformed.
  std::string operator()(const char* name) {
    std::string out;
    if (!sqlAppendIdentifier(&out, name)) ok_ = false;
    return out;
  }
  bool ok() const { return ok_; }

 private:
  bool ok_ = true;
};

// A count of 3 gives "?,?,?", and 0 gives empty text.
std::string placeholders(size_t count) {
  std::string text;
  for (size_t i = 0; i < count; ++i) text += i == 0 ? "?" : ",?";
  return text;
}

// Serves the log lines only; the deletes bind their keys instead of using this text. Keys 5 and 7
// give "5,7".
std::string joinKeys(const std::vector<int64_t>& keys) {
  std::string text;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) text += ",";
    text += std::to_string(keys[i]);
  }
  return text;
}

}  // namespace

// ---------------------------------------------------------------------------
// IDataStorageHandler

void IDataStorageHandler::close(bool) {
  // The callback comes last, and this function does not touch the object after it.
  if (listener_ != nullptr) listener_->onStorageHandlerReleased(this);
}

// Keeps the bare pointer without taking ownership, so the listener has to outlive its
// registration. Passing null turns the callback off.
bool IDataStorageHandler::setListener(IDataStorageHandlerListener* listener) {
  listener_ = listener;
  return true;
}

bool IDataStorageHandler::setDBMaxMemCache(uint32_t) { return false; }

void IDataStorageHandler::refreshFileSize() {
  // When there is no file to measure, the previous size stays as it was instead of dropping to
  // zero.
  if (path_.empty() || !qtk::PathExists(path_.c_str())) return;
  // The file is measured before the lock is taken, so readers of the size do not wait for the file
  // system.
  const int64_t size = qtk::FileSize(path_.c_str());
  std::unique_lock<std::shared_mutex> lock(size_lock_);
  // Clamps to the int32 range: a size of zero or below becomes 0, and a 3 GB file is stored as
  // INT32_MAX, 2147483647.
  file_size_ = size > 0 && size <= INT32_MAX ? static_cast<int32_t>(size) : (size > INT32_MAX ? INT32_MAX : 0);
}

int IDataStorageHandler::getFileSize() const {
  std::shared_lock<std::shared_mutex> lock(size_lock_);
  return file_size_;
}

void IDataStorageHandler::addFileSize(int delta) {
  std::unique_lock<std::shared_mutex> lock(size_lock_);
  // Adding in 64 bits keeps the sum from overflowing before it is clamped. A size of 100 with a
  // delta of -300 ends at 0, and 2147483000 plus 1000 ends at INT32_MAX.
  const int64_t sum = static_cast<int64_t>(file_size_) + delta;
  file_size_ = sum < 0 ? 0 : (sum > INT32_MAX ? INT32_MAX : static_cast<int32_t>(sum));
}

// ---------------------------------------------------------------------------
// SqliteStorageHandler: connection, statements, blobs

SqliteStorageHandler::SqliteStorageHandler(const char* path, FDHandlerMode mode) {
  // Only records the path; no file is touched until open().
  path_ = sqlSafeText(path);
  mode_ = mode;
}

SqliteStorageHandler::~SqliteStorageHandler() = default;

void SqliteStorageHandler::setClock(Clock clock) { clock_ = std::move(clock); }

// Stored sort times and eviction thresholds both come from here, so they stay comparable. A
// replaced clock must keep counting in milliseconds, the unit of the decay window.
int64_t SqliteStorageHandler::nowMillis() const { return clock_ ? clock_() : qtk::WallClockMillis(); }

// Can be called repeatedly. An absent or empty path keeps the stored one, and a path that differs
// from the current one closes the old database first. If the right database is already open, the
// call returns true and readOnly has no effect. The database object remains after a failed open,
// so a non-null db_ does not mean that the connection is open; isOpen() tests both.
bool SqliteStorageHandler::open(const char* path, bool readOnly) {
  const bool given = sqlHasText(path);
  if (db_ == nullptr) {
    db_ = std::make_unique<SqliteDatabase>();
    if (given && path_ != path) path_ = path;
  } else if (given && db_->getPath() != path) {
    db_->close();
    path_ = path;
  }
  if (db_->isOpen()) return true;
  return db_->openPath(path_.c_str(), readOnly);
}

bool SqliteStorageHandler::isOpen() const { return db_ != nullptr && db_->isOpen(); }

// Runs one statement in its own transaction. The caller must have checked db_ and must keep the
// bound values alive until this returns, since the list holds plain pointers. True needs both the
// statement and the end of the transaction to succeed.
bool SqliteStorageHandler::runInTransaction(const std::string& sql, const SqliteValueList& values, int* rc) {
  int code = SQLITE_OK;
  if (!db_->beginTransaction(&code)) {
    if (rc != nullptr) *rc = code;
    return false;
  }
  int statement_rc = SQLITE_OK;
  const bool ok = db_->execUpdate(sql.c_str(), &statement_rc, values);
  int end_rc = SQLITE_OK;
  // The transaction is ended even after a failed statement, so that the connection is free for the
  // next begin.
  const bool ended = db_->endTransaction(&end_rc);
  if (!ended) {
    // A transaction that did not end must not stay open on the connection.
    db_->rollback();
    // The first failure wins: an error of the statement is reported in preference to the error of
    // ending the transaction that followed it.
    if (rc != nullptr) *rc = ok ? end_rc : statement_rc;
    return false;
  }
  if (rc != nullptr) *rc = statement_rc;
  return ok;
}

bool SqliteStorageHandler::execSql(const char* sql, int* rc) {
  if (!sqlHasText(sql) || db_ == nullptr) return false;
  return runInTransaction(sql, {}, rc);
}

bool SqliteStorageHandler::execSqlWithArgs(const char* sql, const std::string& text1, const std::string& text2,
                                           int* rc) {
  // An empty text1 is refused, while an empty text2 is accepted and bound like any other value.
  if (!sqlHasText(sql) || text1.empty() || db_ == nullptr) return false;
  SqliteValuePool* pool = db_->getValuePool();
  // These locals own the pooled values, and the list passed below only borrows them. They have to
  // stay in scope until the statement has run.
  SqliteValuePool::Value first = pool->newTextValue(text1);
  SqliteValuePool::Value second = pool->newTextValue(text2);
  return runInTransaction(sql, {first.get(), second.get()}, rc);
}

bool SqliteStorageHandler::tableExists(const char* table, const char* column, int* rc) {
  return db_ != nullptr && db_->tableExists(table, column, rc);
}

// The caller owns the returned handle and gives it back through closeBlob().
sqlite3_blob* SqliteStorageHandler::openBlob(int64_t rowid, const char* column, const char* table, bool write,
                                             int* rc) {
  if (db_ == nullptr) return nullptr;
  return db_->openBlob(table, column, rowid, write ? 1 : 0, rc);
}

int SqliteStorageHandler::getBlobBytes(sqlite3_blob* blob) { return db_ == nullptr ? 0 : db_->getBlobBytes(blob); }

// Returns the raw bytes when there is no decoder. With one, only the part named kRoadTilePartName
// is returned, and the result is empty if the decoder did not produce it.
BinaryDataBuffer SqliteStorageHandler::readBlob(sqlite3_blob* blob, int offset, int length, const BmdBlobFunc& decoder,
                                                int* rc) {
  BinaryDataBuffer result;
  if (db_ == nullptr) return result;
  // A negative length reads to the end (the database measures the blob).
  int read = length < 0 ? -1 : length;
  // The length goes in and out: it holds the request before the call and the number of bytes read
  // after it. A requested length of 0 skips the read altogether, which leaves rc untouched.
  char* bytes = length != 0 ? db_->readBlob(blob, offset, &read, rc) : nullptr;
  if (bytes == nullptr || read < 1) {
    free(bytes);
    return result;
  }
  if (!decoder) {
    // The bytes are not freed on this path, because the result carries them from here on. On the
    // decoder path they are only input and are freed once the parts exist.
    result.setData(bytes, read);
    return result;
  }
  BinaryDataMap parts;
  decoder(bytes, static_cast<uint32_t>(read), &parts);
  free(bytes);
  auto road = parts.find(kRoadTilePartName);
  if (road != parts.end()) {
    result = road->second;
    // The part has to leave the map before the clean-up below, which would otherwise free the
    // buffer that the result now refers to.
    parts.erase(road);
  }
  // Parts nobody takes are freed here.
  freeBinaryDataMapBuffers(&parts);
  return result;
}

// Reads the blob of one row without the caller holding a blob handle. The flag opened starts as
// false, so it has a defined value even when there is no database, and it must not be null.
BinaryDataBuffer SqliteStorageHandler::readRowBlob(int64_t rowid, const char* column, const char* table, bool* opened,
                                                   int* rc) {
  BinaryDataBuffer result;
  *opened = false;
  if (db_ == nullptr) return result;
  int length = 0;
  char* bytes = db_->readRowBlob(table, column, rowid, &length, opened, rc);
  if (bytes == nullptr || length < 1) {
    free(bytes);
    return result;
  }
  result.setData(bytes, length);
  return result;
}

int SqliteStorageHandler::readBlobInto(sqlite3_blob* blob, int offset, int length, char* buffer) {
  if (db_ == nullptr) return 0;
  if (length < 0) {
    // A negative length means the rest of the blob: 100 bytes with offset 30 give 70, and an
    // offset of 120 gives 0 rather than a negative count. The caller's buffer must have room for
    // that many bytes.
    const int rest = db_->getBlobBytes(blob) - offset;
    length = rest > 0 ? rest : 0;
  }
  return db_->readBlobInto(blob, offset, length, buffer);
}

int SqliteStorageHandler::writeBlob(sqlite3_blob* blob, int offset, int length, const char* data) {
  if (db_ == nullptr) return 0;
  if (length < 0) {
    // A negative length overwrites from the offset to the blob's present end, so data must hold
    // that many bytes. SQLite cannot change a blob's size through such a handle; storing a longer
    // value takes an UPDATE of the row.
    const int rest = db_->getBlobBytes(blob) - offset;
    length = rest > 0 ? rest : 0;
  }
  return db_->writeBlob(blob, offset, length, data);
}

bool SqliteStorageHandler::closeBlob(sqlite3_blob* blob) { return db_ != nullptr && db_->closeBlob(blob); }

int SqliteStorageHandler::getChanges() { return db_ == nullptr ? 0 : db_->getChanges(); }

bool SqliteStorageHandler::vacuumTable() { return db_ != nullptr && db_->vacuumTable(); }

void SqliteStorageHandler::close(bool closeDatabase) {
  // With closeDatabase false the connection stays open and only the listener is told. After a real
  // close the database object is kept, so open() can use it again.
  if (closeDatabase && db_ != nullptr) db_->close();
  IDataStorageHandler::close(closeDatabase);
}

bool SqliteStorageHandler::setDBMaxMemCache(uint32_t bytes) {
  if (db_ == nullptr) return false;
  // The limit is set through a static call, so it is not tied to this handler's connection. The
  // check above only makes the call wait until open() has been used.
  SqliteDatabase::setDBMaxMemCache(bytes);
  return true;
}

// ---------------------------------------------------------------------------
// Writes

bool SqliteStorageHandler::upsert(const BinaryDataBuffer& data, const SqliteValue& key, const char* keyColumn,
                                  const char* blobColumn, const char* table, bool withFrequency, int* rc) {
  Names q;
  const std::string t = q(table);
  const std::string k = q(keyColumn);
  const std::string b = q(blobColumn);
  const std::string st = q(kSortTimeColumn);
  const std::string freq = q(kFreqColumn);
  // Checked before the transaction begins, so a refused name needs no rollback.
  if (!q.ok()) return false;
  SqliteValuePool* pool = db_->getValuePool();
  SqliteValuePool::Value now = pool->newInt64Value(nowMillis());
  SqliteValuePool::Value blob = pool->newBlobValue(data.getData(), static_cast<int>(data.getLength()), false, false);
  int code = SQLITE_OK;
  if (!db_->beginTransaction(&code)) {
    if (rc != nullptr) *rc = code;
    return false;
  }
  // The update is tried first so that an existing row keeps its use count; replacing the whole row
  // would lose it.
  const std::string update = "UPDATE " + t + " SET " + st + "=?, " + b + "=? WHERE " + k + "=?";
  bool ok = db_->execUpdate(update.c_str(), &code, {now.get(), blob.get(), &key});
  // No changed row means that the key is absent. The count belongs to the latest statement, so it
  // must be read before anything else runs on the connection.
  if (ok && db_->getChanges() == 0) {
    // With frequency, a new row starts at use count 0. Without it the column is left out, which
    // gives NULL in a table made by createBlobTable(), and the eviction queries treat NULL and 0
    // differently.
    const std::string insert =
        withFrequency
            ? "INSERT OR IGNORE INTO " + t + " (" + k + ", " + st + ", " + freq + ", " + b + ") VALUES (?,?,0,?)"
            : "INSERT OR IGNORE INTO " + t + " (" + k + ", " + st + ", " + b + ") VALUES (?,?,?)";
    ok = db_->execUpdate(insert.c_str(), &code, {&key, now.get(), blob.get()});
  }
  int end_rc = SQLITE_OK;
  if (!db_->endTransaction(&end_rc)) {
    db_->rollback();
    if (rc != nullptr) *rc = ok ? end_rc : code;
    return false;
  }
  if (rc != nullptr) *rc = code;
  return ok;
}

// Differs from updateBlobDataForKey() only when the key is absent: both then insert a row, but
// this one also sets its use count to 0. For an existing key both replace the blob and the sort
// time and leave the count alone.
bool SqliteStorageHandler::addBlobDataForKey(const BinaryDataBuffer& data, int64_t key, const char* keyColumn,
                                             const char* blobColumn, const char* table, int* rc) {
  if (db_ == nullptr) return false;
  SqliteValuePool::Value k = db_->getValuePool()->newInt64Value(key);
  return upsert(data, *k, keyColumn, blobColumn, table, true, rc);
}

bool SqliteStorageHandler::updateBlobDataForKey(const BinaryDataBuffer& data, int64_t key, const char* keyColumn,
                                                const char* blobColumn, const char* table, int* rc) {
  if (db_ == nullptr) return false;
  SqliteValuePool::Value k = db_->getValuePool()->newInt64Value(key);
  return upsert(data, *k, keyColumn, blobColumn, table, false, rc);
}

bool SqliteStorageHandler::addBlobDataForStringKey(const BinaryDataBuffer& data, const char* key, const char* keyColumn,
                                                   const char* blobColumn, const char* table, int* rc) {
  if (db_ == nullptr || key == nullptr) return false;
  SqliteValuePool::Value k = db_->getValuePool()->newTextValue(key);
  return upsert(data, *k, keyColumn, blobColumn, table, true, rc);
}

bool SqliteStorageHandler::updateBlobDataForStringKey(const BinaryDataBuffer& data, const char* key,
                                                      const char* keyColumn, const char* blobColumn, const char* table,
                                                      int* rc) {
  if (db_ == nullptr || key == nullptr) return false;
  SqliteValuePool::Value k = db_->getValuePool()->newTextValue(key);
  return upsert(data, *k, keyColumn, blobColumn, table, false, rc);
}

// A key that has no row is not reported as a failure, since the number of changed rows is not
// checked. The other single-key deletes and updates below behave the same way.
bool SqliteStorageHandler::removeBlobDataForKey(int64_t key, const char* keyColumn, const char* table, int* rc) {
  if (db_ == nullptr) return false;
  Names q;
  const std::string sql = "delete from " + q(table) + " where " + q(keyColumn) + " = ?";
  if (!q.ok()) return false;
  SqliteValuePool::Value k = db_->getValuePool()->newInt64Value(key);
  return runInTransaction(sql, {k.get()}, rc);
}

bool SqliteStorageHandler::removeBlobDataForStringKey(const char* key, const char* keyColumn, const char* table,
                                                      int* rc) {
  if (db_ == nullptr || key == nullptr) return false;
  Names q;
  const std::string sql = "delete from " + q(table) + " where " + q(keyColumn) + " = ?";
  if (!q.ok()) return false;
  SqliteValuePool::Value k = db_->getValuePool()->newTextValue(key);
  return runInTransaction(sql, {k.get()}, rc);
}

bool SqliteStorageHandler::removeAllBlobData(const char* table, int* rc) {
  if (db_ == nullptr) return false;
  Names q;
  const std::string sql = "delete from " + q(table);
  if (!q.ok()) return false;
  return runInTransaction(sql, {}, rc);
}

bool SqliteStorageHandler::modifySortValue(const char* table, const char* keyColumn, const char* column, int64_t key,
                                           int64_t value, int* rc) {
  if (db_ == nullptr) return false;
  Names q;
  const std::string sql = "update " + q(table) + " set " + q(column) + " = ? where " + q(keyColumn) + " = ?";
  if (!q.ok()) return false;
  SqliteValuePool* pool = db_->getValuePool();
  // The values are listed in the order of the question marks in the SQL: the new value first, then
  // the key.
  SqliteValuePool::Value v = pool->newInt64Value(value);
  SqliteValuePool::Value k = pool->newInt64Value(key);
  return runInTransaction(sql, {v.get(), k.get()}, rc);
}

// Adds one inside the statement, so no earlier read of the count is needed. The sort time stays as
// it was, unlike in updateTileDataFrquency(), which sets both.
bool SqliteStorageHandler::increaseFrequency(int64_t key, const char* table, const char* keyColumn, int* rc) {
  if (db_ == nullptr) return false;
  Names q;
  const std::string freq = q(kFreqColumn);
  const std::string sql = "UPDATE " + q(table) + " SET " + freq + "=" + freq + "+1 WHERE " + q(keyColumn) + "=?";
  if (!q.ok()) return false;
  SqliteValuePool::Value k = db_->getValuePool()->newInt64Value(key);
  return runInTransaction(sql, {k.get()}, rc);
}

bool SqliteStorageHandler::createBlobTable(const char* table, const char* keyColumn, const char* blobColumn,
                                           const char* sortColumn, int* rc, bool textKey) {
  if (db_ == nullptr) return false;
  Names q;
  // An INTEGER PRIMARY KEY is SQLite's rowid itself, so keys of such a table can be passed as the
  // rowid to openBlob() and readRowBlob(). A table with text keys has a separate rowid.
  std::string sql = "CREATE TABLE IF NOT EXISTS " + q(table) + "(" + q(keyColumn) +
                    (textKey ? " TEXT PRIMARY KEY, " : " INTEGER PRIMARY KEY, ");
  // The use count and the sort column come together or not at all; without a sort column the table
  // cannot serve upsert() or the eviction methods.
  if (sqlHasText(sortColumn)) sql += q(kFreqColumn) + " INTEGER, " + q(sortColumn) + " INTEGER, ";
  sql += q(blobColumn) + " BLOB)";
  bool ok = false;
  if (q.ok()) ok = runInTransaction(sql, {}, rc);
  // The cached entry for this table and column is dropped whether or not the statement succeeded,
  // so that later lookups do not rely on what was remembered before it.
  db_->removeTableCache(table, blobColumn);
  return ok;
}

bool SqliteStorageHandler::createMultiBlobTable(const char* table, const char* keyColumn,
                                                const std::vector<std::string>& blobColumns, const char* intColumn,
                                                int* rc) {
  if (db_ == nullptr || blobColumns.empty()) return false;
  Names q;
  std::string sql = "CREATE TABLE IF NOT EXISTS " + q(table) + "(" + q(keyColumn) + " INTEGER PRIMARY KEY, ";
  // This optional integer column can serve as the sort column of removeOldItemForCount(). No
  // use-count column is added for it, unlike in createBlobTable().
  if (sqlHasText(intColumn)) sql += q(intColumn) + " INTEGER, ";
  for (size_t i = 0; i < blobColumns.size(); ++i) {
    if (i > 0) sql += ",";
    std::string name;
    if (!sqlAppendIdentifier(&name, blobColumns[i])) return false;
    sql += name + " BLOB";
  }
  sql += ")";
  bool ok = false;
  if (q.ok()) ok = runInTransaction(sql, {}, rc);
  for (const std::string& column : blobColumns) db_->removeTableCache(table, column.c_str());
  return ok;
}

// ---------------------------------------------------------------------------
// Counting and eviction

int SqliteStorageHandler::getCount(const char*, const char* table, const char* condition, int* rc,
                                   const SqliteValueList& binds) {
  if (db_ == nullptr) return -1;
  Names q;
  std::string sql = "select (select count(*) from " + q(table);
  std::vector<SqlConditionValue> values;
  if (sqlHasText(condition)) {
    sql += " where ";
    // Values found in the condition are gathered separately and are bound together with the
    // caller's own binds.
    if (!sqlAppendCondition(&sql, condition, &values)) return -1;
  }
  sql += ") AS count";
  if (!q.ok()) return -1;
  // Declared before the result set, and therefore destroyed after it, so the bound values outlive
  // the query that uses them.
  BoundValues bound;
  std::unique_ptr<SqliteResultSet> set = db_->execQuery(sql.c_str(), bound.list(binds, values));
  if (set == nullptr) return -1;
  int count = 0;
  int step = SQLITE_OK;
  while (set->next(&step)) {
    if (set->getColumnCount() > 0 && set->getColumnType(0) == SQLITE_INTEGER) count = set->getInt(0);
  }
  if (rc != nullptr) *rc = step;
  return count;
}

// The table and column names are pasted in as they are, so callers must pass them already quoted.
// Returns the number of deleted rows, or -1 on failure.
int SqliteStorageHandler::deleteKeys(const std::string& table, const std::string& keyColumn,
                                     const std::vector<int64_t>& keys, bool transactionMustSucceed) {
  int code = SQLITE_OK;
  const bool began = db_->beginTransaction(&code);
  // If no transaction could be started, the flag decides between giving up and deleting without
  // one of its own. In the latter case a failing batch does not undo the batches before it.
  if (!began && transactionMustSucceed) return -1;
  int deleted = 0;
  bool ok = true;
  SqliteValuePool* pool = db_->getValuePool();
  for (size_t start = 0; ok && start < keys.size(); start += kKeysPerStatement) {
    // The last batch takes what is left: 600 keys are deleted in steps of 250, 250 and 100.
    const size_t n = std::min(kKeysPerStatement, keys.size() - start);
    const std::string sql = "delete from " + table + " where " + keyColumn + " in (" + placeholders(n) + ")";
    std::vector<SqliteValuePool::Value> held;
    SqliteValueList values;
    for (size_t i = 0; i < n; ++i) {
      // The list stores bare pointers, so this vector keeps the values alive until the batch has
      // run.
      held.push_back(pool->newInt64Value(keys[start + i]));
      values.push_back(held.back().get());
    }
    ok = db_->execUpdate(sql.c_str(), &code, values);
    if (ok) deleted += db_->getChanges();
  }
  if (began) {
    int end_rc = SQLITE_OK;
    if (!db_->endTransaction(&end_rc)) {
      // Rolled back: nothing was deleted.
      db_->rollback();
      return -1;
    }
  }
  return ok ? deleted : -1;
}

bool SqliteStorageHandler::removeOldItemForCount(const char* keyColumn, const char* sortColumn, const char* table,
                                                 int32_t count, std::vector<int64_t>* keys) {
  if (db_ == nullptr || count <= 0) return false;
  Names q;
  const std::string t = q(table);
  const std::string k = q(keyColumn);
  // The lowest sort values go first, up to count rows. There is no age limit here, so even recent
  // rows are taken if the table is small.
  const std::string sql = "select " + k + " from " + t + " order by " + q(sortColumn) + " asc limit ?";
  if (!q.ok()) return false;
  SqliteValue limit;
  limit.setInt(count);
  std::unique_ptr<SqliteResultSet> set = db_->execQuery(sql.c_str(), {&limit});
  if (set == nullptr) return false;
  std::vector<int64_t> collected;
  while (set->next(nullptr)) {
    const int columns = set->getColumnCount();
    for (int i = 0; i < columns; ++i) {
      if (set->getColumnType(i) == SQLITE_INTEGER) collected.push_back(set->getInt64(i));
    }
  }
  // The keys are handed over before the delete runs. The list therefore shows what was chosen, and
  // only the return value tells whether the delete worked. New keys are appended to what the
  // caller already had.
  if (keys != nullptr) keys->insert(keys->end(), collected.begin(), collected.end());
  if (collected.empty()) return false;
  STORE_LOG(data_engine::kDataLogInfo, kTagCache, "delete from %s where %s in (%s)", t.c_str(), k.c_str(),
            joinKeys(collected).c_str());
  return deleteKeys(t, k, collected, false) >= 0;
}

// Only rows whose sort time is more than ageMs in the past are candidates, so fewer than count may
// be removed. Returns the number deleted; 0 stands both for nothing to remove and for a failure.
int32_t SqliteStorageHandler::removeOldItemForCountARC(const char* keyColumn, const char* table, int64_t ageMs,
                                                       int32_t count, std::vector<int64_t>* keys) {
  if (db_ == nullptr || count <= 0) return 0;
  Names q;
  const std::string t = q(table);
  const std::string k = q(keyColumn);
  const std::string st = q(kSortTimeColumn);
  const std::string freq = q(kFreqColumn);
  if (!q.ok()) return 0;
  const int64_t now = nowMillis();
  const int64_t threshold = now - ageMs;
  std::vector<int64_t> collected;
  std::unordered_set<int64_t> seen;
  auto collect = [&](SqliteResultSet* set) {
    while (set->next(nullptr)) {
      const int columns = set->getColumnCount();
      for (int i = 0; i < columns; ++i) {
        if (set->getColumnType(i) != SQLITE_INTEGER) continue;
        const int64_t key = set->getInt64(i);
        // The set drops repeated keys, while the vector keeps the order in which rows were chosen.
        if (seen.insert(key).second) collected.push_back(key);
      }
    }
  };
  SqliteValue threshold_value;
  threshold_value.setInt64(threshold);
  SqliteValue limit_value;
  limit_value.setInt(count);
  // Layer 1: rows never used, oldest first.
  const std::string layer1 = "select " + k + " from " + t + " where " + st + " < ? and " + freq + " = 0 order by " +
                             freq + " asc, " + st + " asc limit ?";
  std::unique_ptr<SqliteResultSet> set = db_->execQuery(layer1.c_str(), {&threshold_value, &limit_value});
  if (set != nullptr) {
    collect(set.get());
    set.reset();
    const int32_t collected_count = static_cast<int32_t>(collected.size());
    // Layer 2 only fills the gap: with a count of 100 and 30 keys from layer 1, it may add at most
    // 70.
    if (collected_count < count) {
      // Layer 2: the rest by use count decayed over the window (lightest
      // first, equal weights oldest first). Layer 1 took every old row never
      // used, so layer 2 leaves those out.
      limit_value.setInt(count - collected_count);
      SqliteValue window;
      window.setInt64(kDecayWindowMillis);
      SqliteValue now_value;
      now_value.setInt64(now);
      // The weight is freq * (st + window - now) / window. A row used 10 times and one day old
      // weighs 10 * 6/7, about 8.6; one used 100 times but eight days old is past the window,
      // weighs 0 and goes sooner. The casts to REAL keep the fraction that integer division would
      // cut off. IS NOT 0 also admits rows whose count is NULL, which a plain comparison with 0
      // would leave out.
      const std::string layer2 = "SELECT " + k + " FROM " + t + " WHERE " + st + " < ?1 AND " + freq +
                                 " IS NOT 0 ORDER BY CASE WHEN (" + st + " + ?2 - ?3) > 0 THEN CAST(" + freq +
                                 " AS REAL) * CAST((" + st +
                                 " + ?2 - ?3) AS REAL) / CAST(?2 AS REAL) ELSE 0 END ASC, " + st + " ASC LIMIT ?4";
      STORE_LOG(data_engine::kDataLogInfo, kTagCache, "begin ARC remove layer 2 with decay weight: %s", layer2.c_str());
      // The list follows the parameter numbers, not their places in the text: ?2 and ?3 occur more
      // than once in the SQL but are bound once each.
      set = db_->execQuery(layer2.c_str(), {&threshold_value, &window, &now_value, &limit_value});
      if (set == nullptr) {
        STORE_LOG(data_engine::kDataLogWarning, kTagCache, "ARC remove layer 2 SQL failed, fallback to original logic");
        // Picks from the same rows but orders by the plain use count, then by age. Its unnumbered
        // parameters need only the threshold and the limit.
        const std::string fallback = "select " + k + " from " + t + " where " + st + " < ? and " + freq +
                                     " IS NOT 0 order by " + freq + " asc, " + st + " asc limit ?";
        set = db_->execQuery(fallback.c_str(), {&threshold_value, &limit_value});
      }
      if (set != nullptr) {
        STORE_LOG(data_engine::kDataLogInfo, kTagCache, "end ARC remove layer 2 with decay weight");
        collect(set.get());
        set.reset();
      }
    }
  }
  if (keys != nullptr) keys->insert(keys->end(), collected.begin(), collected.end());
  if (collected.empty()) return 0;
  STORE_LOG(data_engine::kDataLogInfo, kTagCache, "remove count=%d,delete from %s where %s in (%s)",
            static_cast<int>(collected.size()), t.c_str(), k.c_str(), joinKeys(collected).c_str());
  // Unlike removeOldItemForCount(), this insists on a transaction, so nothing is deleted when none
  // can be started.
  const int deleted = deleteKeys(t, k, collected, true);
  return deleted > 0 ? deleted : 0;
}

int SqliteStorageHandler::getRenderCacheUseless(const char*, const char* table, int64_t timeMs) {
  if (db_ == nullptr) return -1;
  Names q;
  const std::string st = q(kSortTimeColumn);
  // ?1 appears twice but is bound once. Rows older than the given time count whatever their use,
  // and newer ones only when their use count is 0.
  const std::string sql = "select count(*) from " + q(table) + " where (" + st + " < ?1) or (" + st + " > ?1 and " +
                          q(kFreqColumn) + " = 0)";
  if (!q.ok()) return -1;
  SqliteValue time_value;
  time_value.setInt64(timeMs);
  std::unique_ptr<SqliteResultSet> set = db_->execQuery(sql.c_str(), {&time_value});
  if (set == nullptr) return -1;
  int count = 0;
  while (set->next(nullptr)) {
    if (set->getColumnType(0) == SQLITE_INTEGER) count = set->getInt(0);
  }
  return count;
}

// Adds each delta to its row's use count and sets the row's sort time to now. Keys without a row
// are skipped, not inserted. All batches share one transaction when it could be started.
bool SqliteStorageHandler::updateTileDataFrquency(const char* keyColumn, const char* table,
                                                  const std::map<uint64_t, int32_t>& deltas) {
  if (db_ == nullptr || deltas.empty()) return false;
  Names q;
  const std::string t = q(table);
  const std::string k = q(keyColumn);
  const std::string freq = q(kFreqColumn);
  const std::string st = q(kSortTimeColumn);
  if (!q.ok()) return false;
  SqliteValue now;
  now.setInt64(nowMillis());
  SqliteValuePool* pool = db_->getValuePool();
  int code = SQLITE_OK;
  const bool began = db_->beginTransaction(&code);
  bool ok = true;
  auto it = deltas.begin();
  while (ok && it != deltas.end()) {
    // Keys and deltas are bound: ?1 is now, then (key, delta) pairs.
    std::vector<SqliteValuePool::Value> held;
    // The time takes slot ?1, so a full batch binds 1 + 2 * 250 = 501 values.
    SqliteValueList values{&now};
    std::string freq_case;
    std::string st_case;
    std::string in_list;
    std::string keys_text;
    for (size_t n = 0; n < kKeysPerStatement && it != deltas.end(); ++n, ++it) {
      // SQLite integers are signed: a key above INT64_MAX is stored as its
      // two's-complement value, which is what binding the same bits matches.
      held.push_back(pool->newInt64Value(static_cast<int64_t>(it->first)));
      SqliteValuePool::Value delta = pool->take(SqliteValue::kInt);
      delta->setInt(it->second);
      held.push_back(std::move(delta));
      // The number is taken before the value is added, so it names the slot the value is about to
      // fill: the first key becomes ?2 and its delta ?3, the next pair ?4 and ?5.
      const std::string key_param = "?" + std::to_string(values.size() + 1);
      // The delta was pushed last, so the key is the entry before it.
      values.push_back(held[held.size() - 2].get());
      const std::string delta_param = "?" + std::to_string(values.size() + 1);
      values.push_back(held.back().get());
      freq_case += " WHEN " + k + " = " + key_param + " THEN " + freq + "+" + delta_param;
      st_case += " WHEN " + k + " = " + key_param + " THEN ?1";
      if (!in_list.empty()) in_list += ",";
      in_list += key_param;
      if (!keys_text.empty()) keys_text += ",";
      // The log shows the key unsigned. For keys above INT64_MAX it differs from the stored
      // number: 18446744073709551615 is stored as -1.
      keys_text += std::to_string(it->first);
    }
    // For keys 7 and 9 the first part reads CASE WHEN k = ?2 THEN freq+?3 WHEN k = ?4 THEN freq+?5
    // END. Neither CASE has an ELSE, so a row matching no branch would get NULL in both columns;
    // the IN list must name exactly the keys of the branches.
    const std::string sql = "UPDATE " + t + " SET " + freq + " = CASE" + freq_case + " END, " + st + " = CASE" +
                            st_case + " END WHERE " + k + " IN (" + in_list + ")";
    STORE_LOG(data_engine::kDataLogInfo, kTagSql, "sql=%s keys=%s", sql.c_str(), keys_text.c_str());
    ok = db_->execUpdate(sql.c_str(), &code, values);
  }
  // Ended only if it was begun here. When ending fails, the rollback undoes every batch, so the
  // result is false even if all statements succeeded.
  if (began && !db_->endTransaction(&code)) {
    db_->rollback();
    return false;
  }
  return ok;
}
