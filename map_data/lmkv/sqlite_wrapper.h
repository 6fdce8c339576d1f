// The lmkv store's own thin SQLite connection: one connection per store,
// statements run one at a time with values bound by position, and blobs read
// whole through an incremental blob handle that the store keeps and
// re-points from row to row. The owning store's lock serialises every call.
//
// Result codes are SQLite's; 0 (SQLITE_OK) and 101 (SQLITE_DONE) mean
// success everywhere in lmkv. Failures are logged to the data log (error
// level) and to the host's application log sink.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_data/lmkv/lmkv_constants.h"

struct sqlite3;
struct sqlite3_blob;

namespace lmkv {

// One value bound to a statement parameter (type codes in lmkv_constants.h).
class SQLiteValue {
 public:
  static SQLiteValue null();
  static SQLiteValue int32(int32_t value);
  static SQLiteValue int64(int64_t value);
  static SQLiteValue real(double value);
  static SQLiteValue text(std::string value);
  // With `copy` the value keeps its own copy of the bytes; without, it
  // refers to the caller's bytes, which must outlive the statement. More
  // than INT32_MAX bytes make a value that no statement accepts.
  static SQLiteValue blob(const void* data, size_t size, bool copy);

  uint32_t type() const { return type_; }
  int64_t integerValue() const { return integer_; }
  double realValue() const { return real_; }
  const std::string& textValue() const { return text_; }
  const void* blobData() const { return copied_ ? static_cast<const void*>(copy_.data()) : blob_; }
  int32_t blobLength() const { return length_; }
  bool valid() const { return valid_; }

 private:
  SQLiteValue() = default;

  uint32_t type_ = kValueNull;
  int64_t integer_ = 0;
  double real_ = 0.0;
  std::string text_;
  const void* blob_ = nullptr;
  std::vector<uint8_t> copy_;
  bool copied_ = false;
  int32_t length_ = 0;
  bool valid_ = true;
};

// The values of one statement, in parameter order.
using SQLiteValuePool = std::vector<SQLiteValue>;

bool isSuccess(int rc);
// SQLITE_NOTADB or SQLITE_CORRUPT (extended codes folded): the file itself is
// bad, the only results after which a store file may be thrown away.
bool isBadFile(int rc);

class SQLiteWrapper {
 public:
  explicit SQLiteWrapper(const std::string& path);
  ~SQLiteWrapper();
  SQLiteWrapper(const SQLiteWrapper&) = delete;
  SQLiteWrapper& operator=(const SQLiteWrapper&) = delete;

  // Opens (creating when missing) the file at the path for reading and
  // writing. False, logged, when it cannot be opened; `rc` (when given)
  // receives the engine's result.
  bool open(int* rc = nullptr);
  // Closes the connection when there is one; true.
  bool close();
  bool isOpen() const { return db_ != nullptr; }
  const std::string& path() const { return path_; }

  // Prepares `sql` whole, binds parameters 1..n from `values` in order and
  // steps once. Returns the step's result (101 on success, 100 when a query
  // gave a row), the prepare
  // error, 26 without a connection, SQLITE_RANGE when `values` holds fewer
  // values than the statement has parameters (nothing runs), or
  // SQLITE_TOOBIG for a value that cannot be bound. Extra values are
  // ignored.
  int executeUpdate(const char* sql, const SQLiteValuePool& values);
  int executeUpdate(const char* sql);

  // Opens a blob handle on `rowid` of table.column (flags: kBlobRead or
  // kBlobWrite), or re-points `*blob` when it already holds one. On failure
  // the handle is closed and `*blob` set to null. `rc` receives the result.
  bool openBlob(const std::string& table, const std::string& column, int64_t rowid, int32_t flags, sqlite3_blob** blob,
                int* rc);
  // Reads `size` bytes from offset 0.
  bool readBlob(sqlite3_blob* blob, void* buffer, size_t size, int* rc);
  // Size of the blob the handle points at; -1 for a null handle.
  int64_t blobBytes(sqlite3_blob* blob) const;
  bool closeBlob(sqlite3_blob* blob);

  int beginTransaction();
  int endTransaction();
  int rollbackTransaction();

 private:
  const char* message() const;

  std::string path_;
  sqlite3* db_ = nullptr;
};

}  // namespace lmkv
