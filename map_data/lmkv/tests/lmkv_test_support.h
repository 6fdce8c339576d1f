// Test support of the lmkv tests: a temporary directory per test, a second
// SQLite connection that looks at a store file from outside, and buffers.
#pragma once

#include <sqlite3.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "map_data/lmkv/lmkv_buffer.h"
#include "qtk/path.h"
#include "qtk/tests/temp_dir.h"

namespace lmkv_test {

// A fresh directory below $TMPDIR (or /tmp), removed by the destructor.
using qtk_test::TempDir;

// An outside connection to a store file.
class Peek {
 public:
  explicit Peek(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      sqlite3_close(db_);
      db_ = nullptr;
    }
  }
  ~Peek() { sqlite3_close(db_); }
  Peek(const Peek&) = delete;
  Peek& operator=(const Peek&) = delete;

  bool ok() const { return db_ != nullptr; }
  sqlite3* db() const { return db_; }

  // The single integer a query gives, or -1.
  int64_t scalar(const char* sql) const {
    sqlite3_stmt* stmt = nullptr;
    int64_t value = -1;
    if (db_ != nullptr && sqlite3_prepare_v2(db_, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      value = sqlite3_column_int64(stmt, 0);
    }
    sqlite3_finalize(stmt);
    return value;
  }
  int exec(const char* sql) const { return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr); }

 private:
  sqlite3* db_ = nullptr;
};

inline void writeFile(const std::string& path, const std::string& bytes) {
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr) return;
  fwrite(bytes.data(), 1, bytes.size(), f);
  fclose(f);
}

inline bool fileExists(const std::string& path) { return qtk::Path(path).ExistsAny(); }

// A buffer holding a copy of `text`.
inline void fill(lmkv::Buffer& buffer, const std::string& text) { buffer.assign(text.data(), text.size(), false); }

// `size` bytes of a pattern that depends on `seed`.
inline std::string pattern(size_t size, int seed) {
  std::string s(size, '\0');
  for (size_t i = 0; i < size; ++i) s[i] = static_cast<char>('a' + (seed * 7 + static_cast<int>(i)) % 26);
  return s;
}

inline std::string text(const lmkv::Buffer& buffer) {
  return std::string(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(buffer.length()));
}

}  // namespace lmkv_test
