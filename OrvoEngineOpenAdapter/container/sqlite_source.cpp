#include "OrvoEngineOpenAdapter/container/sqlite_source.h"

#include <errno.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <memory>
#include <utility>

#include "app/space_monitor_config.h"
#include "app/storage_log.h"
#include "map_data/vfs/page_codec_vfs.h"

namespace orvo_app {
namespace db_container {

namespace {

constexpr char kSourceTag[] = "store";

const char* ConflictClause(ConflictAlgorithm conflict) {
  switch (conflict) {
    case ConflictAlgorithm::kRollback:
      return " OR ROLLBACK ";
    case ConflictAlgorithm::kAbort:
      return " OR ABORT ";
    case ConflictAlgorithm::kFail:
      return " OR FAIL ";
    case ConflictAlgorithm::kIgnore:
      return " OR IGNORE ";
    case ConflictAlgorithm::kReplace:
      return " OR REPLACE ";
    case ConflictAlgorithm::kNone:
      break;
  }
  return "";
}

// Binds `value` to placeholder `index` (1-based); kinds without a binding
// leave the placeholder NULL.
void Bind(sqlite3_stmt* stmt, int index, const ElementaryAny& value) {
  char c;
  int32_t i32;
  int64_t i64;
  float f32;
  double f64;
  std::string text;
  const void* data;
  size_t length;
  switch (value.kind()) {
    case ElementaryAny::kEmpty:
    case ElementaryAny::kNull:
      sqlite3_bind_null(stmt, index);
      break;
    case ElementaryAny::kChar:
      value.asChar(&c);
      sqlite3_bind_text(stmt, index, &c, 1, SQLITE_TRANSIENT);
      break;
    case ElementaryAny::kInt32:
      value.asInt32(&i32);
      sqlite3_bind_int64(stmt, index, i32);
      break;
    case ElementaryAny::kInt64:
      value.asInt64(&i64);
      sqlite3_bind_int64(stmt, index, i64);
      break;
    case ElementaryAny::kFloat:
      value.asFloat(&f32);
      sqlite3_bind_double(stmt, index, f32);
      break;
    case ElementaryAny::kDouble:
      value.asDouble(&f64);
      sqlite3_bind_double(stmt, index, f64);
      break;
    case ElementaryAny::kString: {
      ElementaryAny copy(value);
      copy.asString(&text);
      sqlite3_bind_text(stmt, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
      break;
    }
    case ElementaryAny::kBlob:
      value.asBlob(&data, &length);
      sqlite3_bind_blob64(stmt, index, data, length, SQLITE_TRANSIENT);
      break;
    default:
      break;  // 8-bit values, arrays and maps have no column form
  }
}

class SqliteCursor : public IDatabase::ICursor {
 public:
  explicit SqliteCursor(sqlite3_stmt* stmt) : stmt_(stmt) {}
  ~SqliteCursor() override { sqlite3_finalize(stmt_); }

  bool moveToNext() override {
    if (sqlite3_step(stmt_) != SQLITE_ROW) return false;
    ++position_;
    return true;
  }
  int32_t getColumnIndex(const char* name) override {
    if (name == nullptr) return -1;
    const int count = sqlite3_column_count(stmt_);
    for (int i = 0; i < count; ++i) {
      const char* column = sqlite3_column_name(stmt_, i);
      if (column != nullptr && std::string(column) == name) return i;
    }
    return -1;
  }
  int64_t getCount() override {
    // Step to the end, then back to where the caller was.
    int64_t rows = position_;
    while (sqlite3_step(stmt_) == SQLITE_ROW) ++rows;
    sqlite3_reset(stmt_);
    const int64_t keep = position_;
    position_ = 0;
    while (position_ < keep && moveToNext()) {
    }
    return rows;
  }
  ElementaryAny getValue(int32_t column) override {
    ElementaryAny value;
    if (column < 0 || column >= sqlite3_column_count(stmt_)) return value;
    switch (sqlite3_column_type(stmt_, column)) {
      case SQLITE_INTEGER:
        value.setInt64(sqlite3_column_int64(stmt_, column));
        break;
      case SQLITE_FLOAT:
        value.setDouble(sqlite3_column_double(stmt_, column));
        break;
      case SQLITE_TEXT: {
        const unsigned char* text = sqlite3_column_text(stmt_, column);
        const int length = sqlite3_column_bytes(stmt_, column);
        value.setString(std::string(reinterpret_cast<const char*>(text), static_cast<size_t>(length)));
        break;
      }
      case SQLITE_BLOB: {
        const void* data = sqlite3_column_blob(stmt_, column);
        value.setBlob(data, static_cast<size_t>(sqlite3_column_bytes(stmt_, column)));
        break;
      }
      default:
        break;
    }
    return value;
  }

 private:
  sqlite3_stmt* stmt_;
  int64_t position_ = 0;
};

}  // namespace

bool ensureParentDirectories(const std::string& filePath) {
  std::vector<std::string> prefixes;
  size_t from = std::string::npos;
  for (;;) {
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
    if (mkdir(it->c_str(), 0775) != 0 && errno != EEXIST) return false;
  }
  return true;
}

SqliteSource::SqliteSource(int64_t moduleToken, const std::string& path, std::string name, OpenMode mode,
                           const char* vfs)
    : moduleToken_(moduleToken), path_(path), name_(std::move(name)) {
  int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX;
  if (mode == OpenMode::kCreate) {
    ensureParentDirectories(path);
    flags |= SQLITE_OPEN_CREATE;
  }
  const int rc = sqlite3_open_v2(path.c_str(), &db_, flags, vfs);
  if (rc != SQLITE_OK) {
    failOpen("open db", rc);
    return;
  }
  sqlite3_extended_result_codes(db_, 0);
  sqlite3_update_hook(db_, &SqliteSource::onUpdate, this);
}

SqliteSource::~SqliteSource() {
  if (db_ != nullptr) sqlite3_close_v2(db_);
}

void SqliteSource::failOpen(const char* what, int64_t code) {
  ORVO_STORAGE_LOG_ERROR(kSourceTag, "VornSqliteSource::VornSqliteSource error in %s. path: %s, error: %ld\n", what,
                         path_.c_str(), static_cast<long>(code));
  if (db_ != nullptr) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void SqliteSource::onUpdate(void* self, int op, const char*, const char* table, long long rowId) {
  auto* source = static_cast<SqliteSource*>(self);
  if (source->listener_) source->listener_(op, table, rowId);
}

int64_t SqliteSource::run(const std::string& sql, const std::vector<const ElementaryAny*>& binds) {
  if (db_ == nullptr) return -1;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    ORVO_STORAGE_LOG_ERROR(kSourceTag, "prepare failed: %s (%s)", sqlite3_errmsg(db_), path_.c_str());
    sqlite3_finalize(stmt);
    return -1;
  }
  for (size_t i = 0; i < binds.size(); ++i) Bind(stmt, static_cast<int>(i + 1), *binds[i]);
  const int rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) {
    ORVO_STORAGE_LOG_ERROR(kSourceTag, "statement failed: %s (%s)", sqlite3_errmsg(db_), path_.c_str());
    return -1;
  }
  return sqlite3_changes(db_);
}

int64_t SqliteSource::insert(const char* table, ConflictAlgorithm conflict,
                             const std::map<std::string, ElementaryAny>& values) {
  if (table == nullptr || values.empty()) return -1;
  std::string sql = std::string("INSERT") + ConflictClause(conflict) + " INTO " + quoteSqlIdentifier(table) + " (";
  std::string marks;
  std::vector<const ElementaryAny*> binds;
  for (const auto& entry : values) {
    if (!binds.empty()) {
      sql += ",";
      marks += ",";
    }
    sql += quoteSqlIdentifier(entry.first);
    marks += "?";
    binds.push_back(&entry.second);
  }
  sql += ") VALUES (" + marks + ")";
  if (run(sql, binds) < 0) return -1;
  return sqlite3_last_insert_rowid(db_);
}

int64_t SqliteSource::del(const char* table, const char* where, const std::vector<ElementaryAny>& args) {
  if (table == nullptr) return -1;
  std::string sql = "DELETE FROM " + quoteSqlIdentifier(table);
  if (where != nullptr && *where != '\0') sql += std::string(" WHERE ") + where;
  std::vector<const ElementaryAny*> binds;
  for (const ElementaryAny& arg : args) binds.push_back(&arg);
  return run(sql, binds);
}

int64_t SqliteSource::update(const char* table, ConflictAlgorithm conflict,
                             const std::map<std::string, ElementaryAny>& values, const std::string& where,
                             const std::vector<ElementaryAny>& args) {
  if (table == nullptr || values.empty()) return 0;
  std::string sql = std::string("UPDATE") + ConflictClause(conflict) + " " + quoteSqlIdentifier(table) + " SET ";
  std::vector<const ElementaryAny*> binds;
  for (const auto& entry : values) {
    if (!binds.empty()) sql += ",";
    sql += quoteSqlIdentifier(entry.first) + "=?";
    binds.push_back(&entry.second);
  }
  if (!where.empty()) sql += " WHERE " + where;
  for (const ElementaryAny& arg : args) binds.push_back(&arg);
  const int64_t changed = run(sql, binds);
  return changed < 0 ? 0 : changed;
}

IDatabase::ICursor* SqliteSource::query(const char* sql, const std::vector<ElementaryAny>& args) {
  if (db_ == nullptr || sql == nullptr) return nullptr;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) != SQLITE_OK) {
    ORVO_STORAGE_LOG_ERROR(kSourceTag, "query failed: %s (%s)", sqlite3_errmsg(db_), path_.c_str());
    sqlite3_finalize(stmt);
    return nullptr;
  }
  for (size_t i = 0; i < args.size(); ++i) Bind(stmt, static_cast<int>(i + 1), args[i]);
  return std::make_unique<SqliteCursor>(stmt).release();  // owned by the caller until finalizeCursor
}

bool SqliteSource::executeSql(const char* sql) {
  if (db_ == nullptr || sql == nullptr) return false;
  char* error = nullptr;
  const int rc = sqlite3_exec(db_, sql, nullptr, nullptr, &error);
  if (rc != SQLITE_OK) {
    ORVO_STORAGE_LOG_ERROR(kSourceTag, "execute failed: %s (%s)", error ? error : "", path_.c_str());
  }
  sqlite3_free(error);
  return rc == SQLITE_OK;
}

void SqliteSource::finalizeCursor(ICursor* cursor) { std::unique_ptr<ICursor> owned(cursor); }

VornSqliteSource::VornSqliteSource(int64_t moduleToken, const std::string& path, std::string name,
                                   const std::string& keyMaterial, OpenMode mode)
    : SqliteSource(moduleToken, path, std::move(name), mode,
                   keyMaterial.empty() ? nullptr : fsdata::pageCodecVfsName()) {
  if (!isOpen() || keyMaterial.empty()) return;
  // The page key is the scrambled key material: anyone who knows the row's
  // path can derive it, so the codec obfuscates the file, nothing more.
  const std::string key = gc_dir_config::scramble(keyMaterial);
  const int rc = fsdata::pageCodecKey(handle(), key.data(), key.size());
  if (rc != SQLITE_OK) failOpen("key db", rc);
}

NdsSqliteSource::NdsSqliteSource(int64_t moduleToken, const std::string& path, std::string name, OpenMode mode)
    : SqliteSource(moduleToken, path, std::move(name), mode, nullptr) {}

}  // namespace db_container
}  // namespace orvo_app
