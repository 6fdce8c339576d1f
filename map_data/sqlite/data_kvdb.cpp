#include "map_data/sqlite/data_kvdb.h"

#include "map_data/base/data_log.h"
#include "map_data/sqlite/sql_text.h"
#include "map_data/sqlite/store_log.h"
#include "qtk/file.h"
#include "qtk/path.h"

namespace veld {

namespace {

constexpr const char* kTagKvdb = "kvdb";
constexpr uint32_t kLevel = data_engine::kDataLogInfo;

std::string q(const char* name) { return sqlQuoteIdentifier(name); }

}  // namespace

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

void DataKVDBImp::deleteFile() const {
  if (path_.empty()) return;
  qtk::File file(path_);
  if (file.Exists() && !file.Remove()) STORE_LOG(kLevel, kTagKvdb, "path=%s deleteFile error", path_.c_str());
  // The journal of a deleted store must not be replayed into the new one.
  qtk::File journal(path_ + "-journal");
  if (journal.Exists()) journal.Remove();
}

bool DataKVDBImp::open(const char* dir, const char* name, const char* table) {
  if (dir == nullptr || name == nullptr) {
    STORE_LOG(kLevel, kTagKvdb, "doc=%p, name=%p, table=%p, false", static_cast<const void*>(dir),
              static_cast<const void*>(name), static_cast<const void*>(table));
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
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

bool DataKVDBImp::openInner() {
  if (path_.empty()) {
    STORE_LOG(kLevel, kTagKvdb, "path=%s error false", path_.c_str());
    return false;
  }
  STORE_LOG(kLevel, kTagKvdb, "path=%s", path_.c_str());
  const std::string create = "CREATE TABLE IF NOT EXISTS " + q(table_.c_str()) + "(" + q(kDataKVDBRowColumn) +
                             " INTEGER PRIMARY KEY AUTOINCREMENT, " + q(kDataKVDBKeyColumn) +
                             " TEXT NOT NULL UNIQUE, " + q(kDataKVDBValueColumn) + " TEXT)";
  bool ok = false;
  int code = SQLITE_OK;
  if (sqlIdentifierAcceptable(table_.c_str())) {
    handler_ = std::make_unique<SqliteStorageHandler>(path_.c_str(), kFDHandlerModeCloseNow);
    ok = handler_->open(nullptr, false);
    if (ok) {
      // A damaged file may open and only fail at its first statement.
      if (!handler_->execSql(create.c_str(), &code) && dataKVDBFileIsBroken(code)) ok = false;
    } else if (handler_->database() != nullptr) {
      code = handler_->database()->getOpenErrorCode();
    }
  }
  if (!ok) {
    handler_.reset();
    if (dataKVDBFileIsBroken(code)) {
      STORE_LOG(kLevel, kTagKvdb, "path=%s broken (%d), deleted", path_.c_str(), code);
      deleteFile();
    }
  }
  STORE_LOG(kLevel, kTagKvdb, "open=%d", ok ? 1 : 0);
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

bool DataKVDBImp::write(const std::string& sql, const std::string& key, const std::string& value, int* rc) {
  return handler_->execSqlWithArgs(sql.c_str(), key, value, rc);
}

bool DataKVDBImp::add(const std::string& key, const std::string& value) {
  if (key.empty()) {
    STORE_LOG(kLevel, kTagKvdb, "key empty,false");
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!handlerReady(__func__)) return false;
  const std::string sql = "INSERT OR REPLACE INTO " + q(table_.c_str()) + " (" + q(kDataKVDBKeyColumn) + ", " +
                          q(kDataKVDBValueColumn) + ") values(?,?)";
  int rc = SQLITE_OK;
  bool ok = write(sql, key, value, &rc);
  if (!ok && dataKVDBFileIsBroken(rc)) {
    STORE_LOG(kLevel, kTagKvdb, "db error,ret=%d(key=%s), sqlRet=%d", ok ? 1 : 0, key.c_str(), rc);
    handler_.reset();
    deleteFile();
    if (openInner()) ok = write(sql, key, value, &rc);
  }
  STORE_LOG(kLevel, kTagKvdb, "ret=%d(key=%s), sqlRet=%d", ok ? 1 : 0, key.c_str(), rc);
  return ok;
}

bool DataKVDBImp::remove(const std::string& key) {
  if (key.empty()) {
    STORE_LOG(kLevel, kTagKvdb, "key empty,false");
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!handlerReady(__func__)) return false;
  const std::string sql = "delete from " + q(table_.c_str()) + " where " + q(kDataKVDBKeyColumn) + "=?";
  int rc = SQLITE_OK;
  // One statement in its own transaction, the key bound (the second text
  // has no parameter in this statement).
  const bool ok = handler_->execSqlWithArgs(sql.c_str(), key, std::string(), &rc);
  STORE_LOG(kLevel, kTagKvdb, "ret=%d(key=%s), sqlRet=%d", ok ? 1 : 0, key.c_str(), rc);
  return ok;
}

bool DataKVDBImp::removeAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!handlerReady(__func__)) return false;
  int rc = SQLITE_OK;
  const bool ok = handler_->removeAllBlobData(table_.c_str(), &rc);
  STORE_LOG(kLevel, kTagKvdb, "ret=%d, sqlRet=%d", ok ? 1 : 0, rc);
  return ok;
}

bool DataKVDBImp::get(const std::string& key, std::string& value) {
  value.clear();
  if (key.empty()) {
    STORE_LOG(kLevel, kTagKvdb, "key empty,false");
    return false;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  if (!handlerReady(__func__)) return false;
  const std::string condition = q(kDataKVDBKeyColumn) + " = ?";
  auto texts = handler_->getTextList(condition.c_str(), q(kDataKVDBValueColumn).c_str(), table_.c_str(),
                                     std::vector<std::string>{key});
  const bool ok = texts != nullptr && !texts->empty();
  if (ok) value = texts->front();
  STORE_LOG(kLevel, kTagKvdb, "ret=%d(key=%s) ", ok ? 1 : 0, key.c_str());
  return ok;
}

bool DataKVDBImp::getKeyList(std::vector<std::string>& keys) {
  keys.clear();
  std::lock_guard<std::mutex> lock(mutex_);
  if (!handlerReady(__func__)) return false;
  auto texts = handler_->getTextList("", q(kDataKVDBKeyColumn).c_str(), table_.c_str());
  if (texts != nullptr) keys = std::move(*texts);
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
