#include "map_data/sqlite/data_kvdb.h"

#include <stdint.h>
#include <stdio.h>

#include <algorithm>
#include <unordered_set>

#include "map_data/base/data_log.h"
#include "map_data/sqlite/sql_text.h"
#include "map_data/sqlite/store_log.h"
#include "qtk/checksum.h"
#include "qtk/file.h"
#include "qtk/path.h"

namespace veld {

namespace {

constexpr const char* kTagKvdb = "kvdb";
constexpr uint32_t kLevel = data_engine::kDataLogInfo;
constexpr uint32_t kDamageLevel = data_engine::kDataLogError;
// The new file of a rebuild, next to the store file until it takes its
// place.
constexpr const char* kRebuildSuffix = "-rebuild";
constexpr const char* kJournalSuffix = "-journal";

std::string q(const char* name) { return sqlQuoteIdentifier(name); }

std::string createTableSql(const std::string& table) {
  return "CREATE TABLE IF NOT EXISTS " + q(table.c_str()) + "(" + q(kDataKVDBRowColumn) +
         " INTEGER PRIMARY KEY AUTOINCREMENT, " + q(kDataKVDBKeyColumn) + " TEXT NOT NULL UNIQUE, " +
         q(kDataKVDBValueColumn) + " TEXT, " + q(kDataKVDBCheckColumn) + " INTEGER)";
}

std::string insertSql(const std::string& table, bool withRow) {
  return "INSERT OR REPLACE INTO " + q(table.c_str()) + " (" + (withRow ? q(kDataKVDBRowColumn) + ", " : "") +
         q(kDataKVDBKeyColumn) + ", " + q(kDataKVDBValueColumn) + ", " + q(kDataKVDBCheckColumn) + ") values(" +
         (withRow ? "?," : "") + "?,?,?)";
}

bool readCompleted(int code) { return code == SQLITE_ROW || code == SQLITE_DONE; }

void removeIfPresent(const std::string& path) {
  qtk::File file(path);
  if (file.Exists()) file.Remove();
}

}  // namespace

uint32_t dataKVDBValueCheck(const std::string& key, const std::string& value) {
  // The key and the value apart: "ab" = "c" is not "a" = "bc".
  const uint8_t separator = 0;
  uint32_t crc = qtk::Crc32(key.data(), static_cast<uint32_t>(key.size()));
  crc = qtk::Crc32Update(crc, &separator, 1);
  return qtk::Crc32Update(crc, value.data(), static_cast<uint32_t>(value.size()));
}

// The rows of one table that could be read from a damaged file.
struct DataKVDBImp::Table {
  struct Row {
    int64_t aid = 0;
    std::string key;
    std::string value;
    bool valueNull = false;
    bool hasCheck = false;
    int64_t check = 0;
  };
  std::string name;
  std::vector<Row> rows;
};

// Holds the store's lock for one operation. A replacement noted meanwhile is
// reported when the operation ends, after the lock is released, so that the
// listener may use the store.
class DataKVDBImp::Operation {
 public:
  explicit Operation(DataKVDBImp& kv) : kv_(kv), lock_(kv.mutex_) {}
  ~Operation() {
    if (!kv_.report_pending_) return;
    kv_.report_pending_ = false;
    const DataKVDBRecoveryListener listener = kv_.listener_;
    const std::string path = kv_.path_;
    const DataKVDBRecovery recovery = kv_.last_recovery_;
    lock_.unlock();
    if (listener) listener(path, recovery);
  }
  Operation(const Operation&) = delete;
  Operation& operator=(const Operation&) = delete;

 private:
  DataKVDBImp& kv_;
  std::unique_lock<std::mutex> lock_;
};

bool dataKVDBFileIsBroken(int sqliteCode) {
  // Extended codes carry the primary code in their low byte.
  const int primary = sqliteCode & 0xff;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

std::unique_ptr<IDataKVDB> createDataKVDB() { return std::make_unique<DataKVDBImp>(); }

DataKVDBImp::~DataKVDBImp() {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_.reset();
}

std::string DataKVDBImp::path() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return path_;
}

void DataKVDBImp::setRecoveryListener(DataKVDBRecoveryListener listener) {
  std::lock_guard<std::mutex> lock(mutex_);
  listener_ = std::move(listener);
}

int DataKVDBImp::recoveryCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return recoveries_;
}

DataKVDBRecovery DataKVDBImp::lastRecovery() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return last_recovery_;
}

void DataKVDBImp::noteRecovery(int code, bool rebuilt, size_t keptRows) {
  ++recoveries_;
  last_recovery_.code = code;
  last_recovery_.rebuilt = rebuilt;
  last_recovery_.keptRows = keptRows;
  report_pending_ = true;
}

void DataKVDBImp::deleteFile() const {
  if (path_.empty()) return;
  qtk::File file(path_);
  if (file.Exists() && !file.Remove()) STORE_LOG(kLevel, kTagKvdb, "path=%s deleteFile error", path_.c_str());
  // The journal of a deleted store must not be replayed into the new one.
  removeIfPresent(path_ + kJournalSuffix);
}

bool DataKVDBImp::open(const char* dir, const char* name, const char* table) {
  if (dir == nullptr || name == nullptr) {
    STORE_LOG(kLevel, kTagKvdb, "doc=%p, name=%p, table=%p, false", static_cast<const void*>(dir),
              static_cast<const void*>(name), static_cast<const void*>(table));
    return false;
  }
  Operation operation(*this);
  if (handler_ != nullptr) {
    STORE_LOG(kLevel, kTagKvdb, "mFdHandler != NULL,false");
    return false;
  }
  if (!qtk::IsDirectory(dir)) qtk::CreateDirectory(dir, true, false);
  qtk::Path path(dir);
  if (!path.append(std::string(name))) {
    STORE_LOG(kLevel, kTagKvdb, "path=%s error false", name);
    return false;
  }
  path_ = path.Absolute();
  table_ = table != nullptr ? table : kDataKVDBDefaultTable;
  return openInner();
}

bool DataKVDBImp::openHandler(int* code) {
  *code = SQLITE_OK;
  if (!sqlIdentifierAcceptable(table_.c_str())) return false;
  handler_ = std::make_unique<SqliteStorageHandler>(path_.c_str(), kFDHandlerModeCloseNow);
  if (!handler_->open(nullptr, false)) {
    *code = handler_->database() != nullptr ? handler_->database()->getOpenErrorCode() : SQLITE_CANTOPEN;
    handler_.reset();
    return false;
  }
  // A damaged file may open and only fail at its first statement (the
  // handler then stays, for what can still be read); any other failure of
  // the CREATE does not change the outcome.
  int rc = SQLITE_OK;
  if (!handler_->execSql(createTableSql(table_).c_str(), &rc)) {
    if (dataKVDBFileIsBroken(rc)) {
      *code = rc;
      return false;
    }
    // The table could not be made (a full disk, a read-only file system;
    // the store says why once): without it nothing can be read or written,
    // so the open fails here, quietly, rather than every statement after it
    // failing on the missing table. The next open tries again.
    SqliteDatabase* db = handler_->database();
    if (db == nullptr || !db->tableExists(table_.c_str(), nullptr, nullptr)) {
      *code = rc;
      handler_.reset();
      return false;
    }
  }
  checked_ = ensureCheckColumn();
  return true;
}

bool DataKVDBImp::ensureCheckColumn() {
  SqliteDatabase* db = handler_ != nullptr ? handler_->database() : nullptr;
  if (db == nullptr) return false;
  if (db->tableExists(table_.c_str(), kDataKVDBCheckColumn, nullptr)) return true;
  // A table of an older build: its rows keep no check until rewritten.
  const std::string alter = "ALTER TABLE " + q(table_.c_str()) + " ADD COLUMN " + q(kDataKVDBCheckColumn) + " INTEGER";
  int rc = SQLITE_OK;
  if (!db->execUpdate(alter.c_str(), &rc)) return false;
  db->removeTableCache(table_.c_str(), kDataKVDBCheckColumn);
  return db->tableExists(table_.c_str(), kDataKVDBCheckColumn, nullptr);
}

bool DataKVDBImp::openInner() {
  if (path_.empty()) {
    STORE_LOG(kLevel, kTagKvdb, "path=%s error false", path_.c_str());
    return false;
  }
  STORE_LOG(kLevel, kTagKvdb, "path=%s", path_.c_str());
  int code = SQLITE_OK;
  bool ok = openHandler(&code);
  if (!ok && dataKVDBFileIsBroken(code)) {
    STORE_LOG(kDamageLevel, kTagKvdb, "path=%s broken (%d)", path_.c_str(), code);
    ok = recover(code);
  } else if (!ok) {
    handler_.reset();
  }
  STORE_LOG(kLevel, kTagKvdb, "open=%d", ok ? 1 : 0);
  return ok;
}

void DataKVDBImp::salvage(std::vector<Table>* tables) const {
  SqliteDatabase* db = handler_ != nullptr ? handler_->database() : nullptr;
  if (db == nullptr || !db->isOpen()) return;
  // A file cut short is shorter than its header says; SQLite then refuses
  // every read unless told to take the file as it is. Nothing is written
  // through this connection.
  db->execUpdate("PRAGMA writable_schema = ON", nullptr);
  std::vector<std::string> names;
  if (std::unique_ptr<SqliteResultSet> set = db->execQuery("select name from sqlite_master where type = 'table'")) {
    while (set->next(nullptr)) names.push_back(set->getString(0));
  }
  for (const std::string& name : names) {
    // SQLite's own tables are made again by the rows that need them.
    if (name.compare(0, 7, "sqlite_") == 0 || !sqlIdentifierAcceptable(name.c_str())) continue;
    // Tables of older builds have no check column.
    const bool withCheck = db->tableExists(name.c_str(), kDataKVDBCheckColumn, nullptr);
    const std::string columns = "select " + q(kDataKVDBRowColumn) + ", " + q(kDataKVDBKeyColumn) + ", " +
                                q(kDataKVDBValueColumn) + (withCheck ? ", " + q(kDataKVDBCheckColumn) : "");
    const std::string from = " from " + q(name.c_str()) + " where " + q(kDataKVDBRowColumn);
    const std::string order = " order by " + q(kDataKVDBRowColumn);
    const std::string scan = columns + from + " >= ?" + order;
    const std::string probe = "select " + q(kDataKVDBRowColumn) + from + " >= ?" + order + " limit 1";
    const std::string point = columns + from + " = ?";
    // The key index SQLite made for the key column holds the row number of
    // every key; reading only it never touches the table's pages.
    const std::string keyIndex = "sqlite_autoindex_" + name + "_1";
    const std::string indexScan = "select " + q(kDataKVDBRowColumn) + " from " + q(name.c_str()) + " indexed by " +
                                  q(keyIndex.c_str()) + " order by " + q(kDataKVDBKeyColumn);

    Table table;
    table.name = name;
    std::unordered_set<int64_t> taken;
    // Takes the current row of `set` (row number, key, value) when its key
    // is text.
    auto take = [&](const SqliteResultSet& set) {
      const int64_t aid = set.getInt64(0);
      if (set.getColumnType(1) != SQLITE_TEXT || !taken.insert(aid).second) return;
      Table::Row row;
      row.aid = aid;
      row.key = set.getString(1);
      row.valueNull = set.getColumnType(2) == SQLITE_NULL;
      if (!row.valueNull) row.value = set.getString(2);
      row.hasCheck = withCheck && set.getColumnType(3) == SQLITE_INTEGER;
      if (row.hasCheck) row.check = set.getInt64(3);
      // A value that fails its check is not carried over.
      if (row.hasCheck && (row.valueNull || row.check != dataKVDBValueCheck(row.key, row.value))) return;
      table.rows.push_back(std::move(row));
    };
    // Whether reading can start at row number `at`: the pages that lead to
    // it and the first row from it on can be read (or no row follows).
    auto readableFrom = [&](int64_t at) {
      SqliteValue at_value;
      at_value.setInt64(at);
      std::unique_ptr<SqliteResultSet> set = db->execQuery(probe.c_str(), {&at_value});
      int rc = SQLITE_ERROR;
      if (set != nullptr) set->next(&rc);
      return readCompleted(rc);
    };
    // The first row number from `start` on at which reading can start
    // again: steps that double from the last failed number, then halving
    // the gap. False when not even the end of the table can be reached.
    // Row numbers are walked as unsigned offsets, so that no step overflows.
    auto nextReadable = [&](int64_t start, int64_t* found) {
      if (readableFrom(start)) {
        *found = start;
        return true;
      }
      uint64_t failed = static_cast<uint64_t>(start);
      uint64_t readable = 0;
      uint64_t step = 1;
      for (;;) {
        const uint64_t room = static_cast<uint64_t>(INT64_MAX) - failed;
        if (room == 0) return false;
        const uint64_t probe_at = failed + std::min(step, room);
        if (readableFrom(static_cast<int64_t>(probe_at))) {
          readable = probe_at;
          break;
        }
        failed = probe_at;
        step = step > UINT64_MAX / 2 ? UINT64_MAX : step * 2;
      }
      while (readable - failed > 1) {
        const uint64_t middle = failed + (readable - failed) / 2;
        if (readableFrom(static_cast<int64_t>(middle))) {
          readable = middle;
        } else {
          failed = middle;
        }
      }
      *found = static_cast<int64_t>(readable);
      return true;
    };

    // The rows in row number order; a damaged stretch is stepped over to
    // the first row number from which the rows can be read again.
    bool shaped = false;
    int64_t at = INT64_MIN;
    for (;;) {
      SqliteValue at_value;
      at_value.setInt64(at);
      std::unique_ptr<SqliteResultSet> set = db->execQuery(scan.c_str(), {&at_value});
      if (set == nullptr) break;  // not a table of this shape
      shaped = true;
      int rc = SQLITE_DONE;
      int64_t last = at;
      bool any = false;
      while (set->next(&rc)) {
        last = set->getInt64(0);
        any = true;
        take(*set);
      }
      set.reset();
      if (!dataKVDBFileIsBroken(rc)) break;
      // The row after the last one read (or the one at `at`) cannot be
      // read; the walk goes on beyond it, always forward.
      const int64_t reached = any && last > at ? last : at;
      if (reached == INT64_MAX) break;
      if (!nextReadable(reached + 1, &at)) break;
    }

    // Rows the walk stepped over while reading them needs only their own
    // pages: every row number the key index names is read on its own.
    if (shaped && sqlIdentifierAcceptable(keyIndex.c_str())) {
      std::vector<int64_t> indexed;
      if (std::unique_ptr<SqliteResultSet> set = db->execQuery(indexScan.c_str())) {
        while (set->next(nullptr)) indexed.push_back(set->getInt64(0));
      }
      for (int64_t aid : indexed) {
        if (taken.count(aid) != 0) continue;
        SqliteValue aid_value;
        aid_value.setInt64(aid);
        std::unique_ptr<SqliteResultSet> set = db->execQuery(point.c_str(), {&aid_value});
        if (set != nullptr && set->next(nullptr)) take(*set);
      }
    }
    if (shaped || name == table_) tables->push_back(std::move(table));
  }
}

bool DataKVDBImp::replaceWith(const std::vector<Table>& tables) const {
  const std::string rebuilt = path_ + kRebuildSuffix;
  removeIfPresent(rebuilt);
  removeIfPresent(rebuilt + kJournalSuffix);
  bool ok = false;
  {
    SqliteStorageHandler fresh(rebuilt.c_str(), kFDHandlerModeCloseNow);
    SqliteDatabase* db = fresh.open(nullptr, false) ? fresh.database() : nullptr;
    int rc = SQLITE_OK;
    if (db != nullptr && db->beginTransaction(&rc)) {
      ok = true;
      for (const Table& table : tables) {
        ok = ok && db->execUpdate(createTableSql(table.name).c_str(), &rc);
        const std::string insert = insertSql(table.name, true);
        for (const Table::Row& row : table.rows) {
          if (!ok) break;
          SqliteValue aid;
          aid.setInt64(row.aid);
          SqliteValue key;
          key.setText(row.key);
          SqliteValue value;
          if (!row.valueNull) value.setText(row.value);
          // A row that had no check keeps none: nothing vouched for it.
          SqliteValue check;
          if (row.hasCheck) check.setInt64(row.check);
          ok = db->execUpdate(insert.c_str(), &rc, {&aid, &key, &value, &check});
        }
      }
      if (ok) {
        ok = db->endTransaction(&rc);
      } else {
        db->rollback();
      }
    }
  }
  if (ok) {
    // The damaged file's journal belongs to it, not to the new file.
    removeIfPresent(path_ + kJournalSuffix);
    ok = rename(rebuilt.c_str(), path_.c_str()) == 0;
  }
  if (!ok) {
    removeIfPresent(rebuilt);
    removeIfPresent(rebuilt + kJournalSuffix);
  }
  return ok;
}

bool DataKVDBImp::recover(int code) {
  std::vector<Table> tables;
  salvage(&tables);
  handler_.reset();
  size_t kept = 0;
  for (const Table& table : tables) kept += table.rows.size();
  bool rebuilt = kept > 0 && replaceWith(tables);
  if (!rebuilt) {
    kept = 0;
    deleteFile();
  }
  int again = SQLITE_OK;
  bool ok = openHandler(&again);
  if (!ok && rebuilt) {
    // The rebuilt file does not open either: start empty.
    handler_.reset();
    deleteFile();
    rebuilt = false;
    kept = 0;
    ok = openHandler(&again);
  }
  if (!ok) handler_.reset();
  if (rebuilt) {
    STORE_LOG(kDamageLevel, kTagKvdb, "path=%s damaged (%d), rebuilt with %zu rows", path_.c_str(), code, kept);
  } else {
    STORE_LOG(kDamageLevel, kTagKvdb, "path=%s damaged (%d), created anew", path_.c_str(), code);
  }
  noteRecovery(code, rebuilt, kept);
  return ok;
}

void DataKVDBImp::close() {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_.reset();
  STORE_LOG(kLevel, kTagKvdb, "close path=%s", path_.c_str());
}

bool DataKVDBImp::handlerReady(const char* function) const {
  if (handler_ == nullptr) {
    STORE_LOG(kLevel, kTagKvdb, "%s mFdHandler == NULL,false", function);
    return false;
  }
  if (!handler_->isOpen()) {
    STORE_LOG(kLevel, kTagKvdb, "%s mFdHandler not open,false", function);
    return false;
  }
  return true;
}

bool DataKVDBImp::writeChecked(const std::string& key, const std::string& value, int* rc) {
  SqliteDatabase* db = handler_->database();
  if (!checked_) {
    // A file that did not take the check column takes no checked value.
    const std::string sql = "INSERT OR REPLACE INTO " + q(table_.c_str()) + " (" + q(kDataKVDBKeyColumn) + ", " +
                            q(kDataKVDBValueColumn) + ") values(?,?)";
    return handler_->execSqlWithArgs(sql.c_str(), key, value, rc);
  }
  const std::string sql = insertSql(table_, false);
  SqliteValue keyValue;
  keyValue.setText(key);
  SqliteValue text;
  text.setText(value);
  SqliteValue check;
  check.setInt64(dataKVDBValueCheck(key, value));
  int code = SQLITE_OK;
  if (!db->beginTransaction(&code)) {
    *rc = code;
    return false;
  }
  const bool ok = db->execUpdate(sql.c_str(), &code, {&keyValue, &text, &check});
  int end = SQLITE_OK;
  if (!db->endTransaction(&end)) {
    db->rollback();
    *rc = ok ? end : code;
    return false;
  }
  *rc = code;
  return ok;
}

bool DataKVDBImp::readChecked(const std::string& key, std::string* value, bool* found, int* rc) {
  value->clear();
  *found = false;
  SqliteDatabase* db = handler_->database();
  const std::string sql = "select " + q(kDataKVDBValueColumn) + (checked_ ? ", " + q(kDataKVDBCheckColumn) : "") +
                          " from " + q(table_.c_str()) + " where " + q(kDataKVDBKeyColumn) + " = ?";
  SqliteValue keyValue;
  keyValue.setText(key);
  std::unique_ptr<SqliteResultSet> set = db->execQuery(sql.c_str(), {&keyValue});
  if (set == nullptr) {
    *rc = db->getErrorCode();
    return false;
  }
  int code = SQLITE_OK;
  if (!set->next(&code)) {
    *rc = code;
    return readCompleted(code);
  }
  *rc = code;
  if (set->getColumnType(0) != SQLITE_TEXT) return true;
  *value = set->getString(0);
  const bool hasCheck = checked_ && set->getColumnType(1) == SQLITE_INTEGER;
  const int64_t check = hasCheck ? set->getInt64(1) : 0;
  set.reset();
  if (!hasCheck || check == dataKVDBValueCheck(key, *value)) {
    *found = true;
    return true;
  }
  // Changed where SQLite could not see it: never handed out. Dropped, so
  // that the next read finds it absent without a word and its owner writes
  // it again.
  STORE_LOG(kDamageLevel, kTagKvdb, "path=%s key=%s: the value (%zu bytes) fails its check; answered absent, dropped",
            path_.c_str(), key.c_str(), value->size());
  value->clear();
  const std::string drop = "delete from " + q(table_.c_str()) + " where " + q(kDataKVDBKeyColumn) + "=?";
  int dropped = SQLITE_OK;
  handler_->execSqlWithArgs(drop.c_str(), key, std::string(), &dropped);
  return true;
}

bool DataKVDBImp::add(const std::string& key, const std::string& value) {
  if (key.empty()) {
    STORE_LOG(kLevel, kTagKvdb, "key empty,false");
    return false;
  }
  Operation operation(*this);
  if (!handlerReady(__func__)) return false;
  int rc = SQLITE_OK;
  bool ok = writeChecked(key, value, &rc);
  if (!ok && dataKVDBFileIsBroken(rc)) {
    STORE_LOG(kLevel, kTagKvdb, "db error,ret=%d(key=%s), sqlRet=%d", ok ? 1 : 0, key.c_str(), rc);
    if (recover(rc)) ok = writeChecked(key, value, &rc);
  }
  STORE_LOG(kLevel, kTagKvdb, "ret=%d(key=%s), sqlRet=%d", ok ? 1 : 0, key.c_str(), rc);
  return ok;
}

bool DataKVDBImp::remove(const std::string& key) {
  if (key.empty()) {
    STORE_LOG(kLevel, kTagKvdb, "key empty,false");
    return false;
  }
  Operation operation(*this);
  if (!handlerReady(__func__)) return false;
  const std::string sql = "delete from " + q(table_.c_str()) + " where " + q(kDataKVDBKeyColumn) + "=?";
  int rc = SQLITE_OK;
  // One statement in its own transaction, the key bound (the second text
  // has no parameter in this statement).
  bool ok = handler_->execSqlWithArgs(sql.c_str(), key, std::string(), &rc);
  if (!ok && dataKVDBFileIsBroken(rc) && recover(rc)) ok = handler_->execSqlWithArgs(sql.c_str(), key, "", &rc);
  STORE_LOG(kLevel, kTagKvdb, "ret=%d(key=%s), sqlRet=%d", ok ? 1 : 0, key.c_str(), rc);
  return ok;
}

bool DataKVDBImp::removeAll() {
  Operation operation(*this);
  if (!handlerReady(__func__)) return false;
  int rc = SQLITE_OK;
  bool ok = handler_->removeAllBlobData(table_.c_str(), &rc);
  if (!ok && dataKVDBFileIsBroken(rc) && recover(rc)) ok = handler_->removeAllBlobData(table_.c_str(), &rc);
  STORE_LOG(kLevel, kTagKvdb, "ret=%d, sqlRet=%d", ok ? 1 : 0, rc);
  return ok;
}

bool DataKVDBImp::get(const std::string& key, std::string& value) {
  value.clear();
  if (key.empty()) {
    STORE_LOG(kLevel, kTagKvdb, "key empty,false");
    return false;
  }
  Operation operation(*this);
  if (!handlerReady(__func__)) return false;
  int code = SQLITE_OK;
  auto lookup = [&] {
    bool found = false;
    readChecked(key, &value, &found, &code);
    return found;
  };
  bool ok = lookup();
  // Damage found by a read replaces the file before anything else is done
  // with it; the lookup then runs on the new file.
  if (dataKVDBFileIsBroken(code)) ok = recover(code) && lookup();
  STORE_LOG(kLevel, kTagKvdb, "ret=%d(key=%s) ", ok ? 1 : 0, key.c_str());
  return ok;
}

bool DataKVDBImp::getKeyList(std::vector<std::string>& keys) {
  keys.clear();
  Operation operation(*this);
  if (!handlerReady(__func__)) return false;
  const std::string column = q(kDataKVDBKeyColumn);
  auto list = [&] {
    keys.clear();
    auto texts = handler_->getTextList("", column.c_str(), table_.c_str());
    if (texts != nullptr) keys = std::move(*texts);
  };
  list();
  const int code = handler_->lastQueryCode();
  if (dataKVDBFileIsBroken(code)) {
    if (recover(code)) {
      list();
    } else {
      keys.clear();
    }
  }
  STORE_LOG(kLevel, kTagKvdb, "ret=%d, size=%d", keys.empty() ? 0 : 1, static_cast<int>(keys.size()));
  return !keys.empty();
}

bool DataKVDBImp::clear() {
  std::lock_guard<std::mutex> lock(mutex_);
  handler_.reset();
  deleteFile();
  path_.clear();
  return true;
}

}  // namespace veld
