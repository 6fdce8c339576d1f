// The database interface of the application layer's containers: the
// database sources and the recording wrapper that the database container
// hands out implement it.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include "app/elementary_any.h"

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
    // True while a row is there.
    virtual bool moveToNext() = 0;
    // -1 when the result has no column of that name.
    virtual int32_t getColumnIndex(const char* name) = 0;
    // The number of rows of the result (steps through it and back).
    virtual int64_t getCount() = 0;
    // An integer column as kind 4, a real as 6, a text as 7, a blob as 9
    // viewing the cursor's memory (valid until the cursor moves); anything
    // else empty.
    virtual ElementaryAny getValue(int32_t column) = 0;
  };

  virtual ~IDatabase() {}
  // The path text the database was constructed with.
  virtual const std::string& getPath() const = 0;
  // The new row id, or -1 when the statement fails.
  virtual int64_t insert(const char* table, ConflictAlgorithm conflict,
                         const std::map<std::string, ElementaryAny>& values) = 0;
  // The number of deleted rows, or -1 when the statement fails.
  virtual int64_t del(const char* table, const char* where, const std::vector<ElementaryAny>& args) = 0;
  // The number of changed rows (0 when the statement fails).
  virtual int64_t update(const char* table, ConflictAlgorithm conflict,
                         const std::map<std::string, ElementaryAny>& values, const std::string& where,
                         const std::vector<ElementaryAny>& args) = 0;
  // Null when the statement does not prepare. Give it back through
  // finalizeCursor.
  virtual ICursor* query(const char* sql, const std::vector<ElementaryAny>& args) = 0;
  virtual bool executeSql(const char* sql) = 0;
  virtual void finalizeCursor(ICursor* cursor) = 0;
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
