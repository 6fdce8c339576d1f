/*
 * Wraps one SQLite connection for running single statements, reading blobs and bracketing work in
 * transactions. A SQLiteValue carries a typed value to executeUpdate, which prepares, binds, steps
 * once and finalizes within the call. Blob handles stay with the caller, who passes them back for
 * reuse and closing. Statement calls return SQLite codes, which isSuccess and isBadFile classify.
 */
#include "map_data/lmkv/sqlite_wrapper.h"

#include <limits.h>
#include <sqlite3.h>
#include <stdarg.h>
#include <stdio.h>

#include <utility>

#include "map_data/base/data_log.h"
#include "qtk/host_hooks.h"

namespace lmkv {
namespace {

constexpr size_t kLogLineBytes = 1024;
constexpr int kPrimaryCodeMask = 0xff;

// Every failure of the wrapper goes to the data log and to the host's
// application log sink.
void logFailure(const char* function, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 3, 4)))
#endif
    ;

void logFailure(const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  data_engine::dataVReport(kLogTag, kLogLineBytes, function, line, format, args);
  va_end(args);
}

#define WRAPPER_FAIL(...) logFailure(__func__, __LINE__, __VA_ARGS__)

int bindValue(sqlite3_stmt* stmt, int index, const SQLiteValue& value) {
  if (!value.valid()) return SQLITE_TOOBIG;
  switch (value.type()) {
    case kValueNull:
      return sqlite3_bind_null(stmt, index);
    case kValueInt32:
    case kValueInt64:
      return sqlite3_bind_int64(stmt, index, value.integerValue());
    case kValueDouble:
      return sqlite3_bind_double(stmt, index, value.realValue());
    case kValueText:
      return sqlite3_bind_text(stmt, index, value.textValue().c_str(), -1, SQLITE_STATIC);
    case kValueBlob:
      // SQLITE_STATIC makes SQLite keep the pointer instead of copying, so the bytes must stay
      // alive and unchanged until the statement is finalized, which executeUpdate does before it
      // returns.
      return sqlite3_bind_blob(stmt, index, value.blobData(), value.blobLength(), SQLITE_STATIC);
    default:
      return SQLITE_MISMATCH;
  }
}

}  // namespace

SQLiteValue SQLiteValue::null() { return SQLiteValue(); }

SQLiteValue SQLiteValue::int32(int32_t value) {
  SQLiteValue v;
  v.type_ = kValueInt32;
  v.integer_ = value;
  return v;
}

SQLiteValue SQLiteValue::int64(int64_t value) {
  SQLiteValue v;
  v.type_ = kValueInt64;
  v.integer_ = value;
  return v;
}

SQLiteValue SQLiteValue::real(double value) {
  SQLiteValue v;
  v.type_ = kValueDouble;
  v.real_ = value;
  return v;
}

SQLiteValue SQLiteValue::text(std::string value) {
  SQLiteValue v;
  v.type_ = kValueText;
  v.text_ = std::move(value);
  return v;
}

SQLiteValue SQLiteValue::blob(const void* data, size_t size, bool copy) {
  SQLiteValue v;
  v.type_ = kValueBlob;
  // SQLite takes blob lengths as int, hence the INT_MAX limit. An invalid value is not reported
  // here; bindValue later turns it into SQLITE_TOOBIG.
  if (size > static_cast<size_t>(INT_MAX) || (data == nullptr && size != 0)) {
    v.valid_ = false;
    return v;
  }
  v.length_ = static_cast<int32_t>(size);
  if (copy) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    v.copy_.assign(bytes, bytes + size);
    v.copied_ = true;
  } else {
    // Only the pointer is kept, so the caller's buffer must outlive the executeUpdate call that
    // binds it.
    v.blob_ = data;
  }
  return v;
}

bool isSuccess(int rc) { return rc == SQLITE_OK || rc == SQLITE_DONE; }

bool isBadFile(int rc) {
  // Extended result codes keep the primary code in the low byte: SQLITE_CORRUPT_VTAB is 267, and
  // 267 & 0xff gives 11, SQLITE_CORRUPT.
  const int primary = rc & kPrimaryCodeMask;
  return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

SQLiteWrapper::SQLiteWrapper(const std::string& path) : path_(path) {}

SQLiteWrapper::~SQLiteWrapper() { close(); }

const char* SQLiteWrapper::message() const { return db_ != nullptr ? sqlite3_errmsg(db_) : "no connection"; }

bool SQLiteWrapper::open(int* result) {
  if (result != nullptr) *result = SQLITE_OK;
  if (db_ != nullptr) return true;
  sqlite3* db = nullptr;
  const int rc = sqlite3_open_v2(path_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (result != nullptr) *result = rc;
  if (rc != SQLITE_OK) {
    WRAPPER_FAIL("open error %d-%s\n", rc, path_.c_str());
    // SQLite usually hands back a handle even when opening fails, and it must still be closed;
    // closing null does nothing.
    sqlite3_close(db);
    return false;
  }
  db_ = db;
  return true;
}

bool SQLiteWrapper::close() {
  if (db_ != nullptr) {
    // sqlite3_close_v2 defers the close while a blob handle or statement is
    // still open; the store closes its blob handle first.
    sqlite3_close_v2(db_);
    db_ = nullptr;
  }
  return true;
}

int SQLiteWrapper::executeUpdate(const char* sql) { return executeUpdate(sql, SQLiteValuePool()); }

int SQLiteWrapper::executeUpdate(const char* sql, const SQLiteValuePool& values) {
  if (db_ == nullptr) return SQLITE_NOTADB;
  if (sql == nullptr) return SQLITE_MISUSE;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr);
  // An empty or comment-only string prepares with SQLITE_OK but yields no statement, so it is
  // reported as SQLITE_MISUSE.
  if (rc != SQLITE_OK || stmt == nullptr) {
    WRAPPER_FAIL("executeUpdate prepare %d-%s\n", rc, message());
    sqlite3_finalize(stmt);
    return rc != SQLITE_OK ? rc : SQLITE_MISUSE;
  }
  const int count = sqlite3_bind_parameter_count(stmt);
  // Too few values are refused because SQLite would read unbound parameters as NULL; surplus
  // values are ignored.
  if (static_cast<size_t>(count) > values.size()) {
    WRAPPER_FAIL("executeUpdate bind %d values for %d parameters\n", static_cast<int>(values.size()), count);
    sqlite3_finalize(stmt);
    return SQLITE_RANGE;
  }
  for (int i = 0; i < count; ++i) {
    rc = bindValue(stmt, i + 1, values[static_cast<size_t>(i)]);
    if (rc != SQLITE_OK) {
      WRAPPER_FAIL("executeUpdate bind %d-%d\n", i + 1, rc);
      sqlite3_finalize(stmt);
      return rc;
    }
  }
  rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  // SQLITE_ROW means the statement produced a row; it is returned without a log line, yet
  // isSuccess is false for it.
  if (!isSuccess(rc) && rc != SQLITE_ROW) WRAPPER_FAIL("executeUpdate step %d-%s\n", rc, message());
  return rc;
}

bool SQLiteWrapper::openBlob(const std::string& table, const std::string& column, int64_t rowid, int32_t flags,
                             sqlite3_blob** blob, int* rc) {
  if (blob == nullptr) return false;
  int result;
  if (db_ == nullptr) {
    result = SQLITE_NOTADB;
  } else if (*blob != nullptr) {
    // Reopening only moves the handle to another row. Table, column and flags are ignored, so to
    // change any of them the caller must close the handle and pass in null.
    result = sqlite3_blob_reopen(*blob, rowid);
  } else {
    result = sqlite3_blob_open(db_, "main", table.c_str(), column.c_str(), rowid, flags == kBlobWrite ? 1 : 0, blob);
  }
  if (result != SQLITE_OK) {
    WRAPPER_FAIL("Failed to openBlob %d-%s", result, message());
    // A failed reopen leaves the handle aborted, so it is closed and cleared, and the next call
    // opens afresh. Logging comes first because closing could replace the error message.
    if (*blob != nullptr) sqlite3_blob_close(*blob);
    *blob = nullptr;
  }
  if (rc != nullptr) *rc = result;
  return result == SQLITE_OK;
}

bool SQLiteWrapper::readBlob(sqlite3_blob* blob, void* buffer, size_t size, int* rc) {
  if (blob == nullptr) return false;
  int result = SQLITE_OK;
  if (size > static_cast<size_t>(INT_MAX)) {
    result = SQLITE_TOOBIG;
  } else if (size > 0) {
    result = sqlite3_blob_read(blob, buffer, static_cast<int>(size), 0);
  }
  if (result != SQLITE_OK) WRAPPER_FAIL("Failed to readBlob %d-%s", result, message());
  if (rc != nullptr) *rc = result;
  return result == SQLITE_OK;
}

int64_t SQLiteWrapper::blobBytes(sqlite3_blob* blob) const {
  if (blob == nullptr) return -1;
  return sqlite3_blob_bytes(blob);
}

bool SQLiteWrapper::closeBlob(sqlite3_blob* blob) {
  if (blob == nullptr) return false;
  // SQLite releases the handle even when this returns an error, so the pointer must not be used
  // again either way.
  const int rc = sqlite3_blob_close(blob);
  if (rc != SQLITE_OK) {
    WRAPPER_FAIL("Failed to closeBlob %d-%s", rc, message());
    return false;
  }
  return true;
}

// An exclusive transaction takes its lock at once, so a busy database shows up here and not
// halfway through the writes.
int SQLiteWrapper::beginTransaction() { return executeUpdate("begin exclusive transaction"); }

int SQLiteWrapper::endTransaction() { return executeUpdate("end transaction"); }

int SQLiteWrapper::rollbackTransaction() {
  // Autocommit is on when no transaction is open. SQLite may already have rolled back by itself,
  // for instance after a full disk, and another rollback would then fail, so this counts as
  // success.
  if (db_ == nullptr || sqlite3_get_autocommit(db_) != 0) return SQLITE_OK;
  return executeUpdate("rollback transaction");
}

}  // namespace lmkv
