// SQL fragments of the stores' query family (column lists, orderings and
// conditions from callers): the bytes are read as each kind of fragment. A
// fragment that is accepted is written with quoted names and "?" for every
// value: outside its quoted names the text holds only keywords, operators,
// "?", commas, parentheses and "*", one value per "?", and written again it
// reads the same.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "map_data/sqlite/sql_text.h"

namespace {

constexpr size_t kFuzzFragmentMaxBytes = 4096;

// Outside double-quoted names: no digit, no literal, no comment, no second
// statement. Answers the number of "?".
size_t CheckWritten(const std::string& text) {
  size_t params = 0;
  bool quoted = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        if (i + 1 < text.size() && text[i + 1] == '"') {
          ++i;
        } else {
          quoted = false;
        }
      }
      continue;
    }
    if (c == '"') {
      quoted = true;
    } else if (c == '?') {
      ++params;
    } else if (!((c >= 'A' && c <= 'Z') || c == ' ' || c == ',' || c == '(' || c == ')' || c == '*' || c == '=' ||
                 c == '!' || c == '<' || c == '>')) {
      abort();
    }
  }
  if (quoted) abort();
  return params;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzFragmentMaxBytes) return 0;
  const std::string input(reinterpret_cast<const char*>(data), size);
  const char* text = input.c_str();  // up to the first NUL, as callers pass it

  std::string columns;
  if (sqlAppendColumnList(&columns, text)) {
    if (CheckWritten(columns) != 0) abort();
    std::string again;
    if (!sqlAppendColumnList(&again, columns.c_str()) || again != columns) abort();
  }

  std::string ordering;
  if (sqlAppendOrdering(&ordering, text)) {
    if (CheckWritten(ordering) != 0) abort();
    std::string again;
    if (!sqlAppendOrdering(&again, ordering.c_str()) || again != ordering) abort();
  }

  std::string condition;
  std::vector<SqlConditionValue> values;
  if (sqlAppendCondition(&condition, text, &values)) {
    if (CheckWritten(condition) != values.size()) abort();
    size_t caller = 0;
    for (const SqlConditionValue& value : values) {
      if (value.kind == SqlConditionValue::kCallerValue && value.callerIndex != caller++) abort();
    }
    std::string again;
    std::vector<SqlConditionValue> againValues;
    if (!sqlAppendCondition(&again, condition.c_str(), &againValues) || again != condition) abort();
    if (againValues.size() != values.size()) abort();
    for (const SqlConditionValue& value : againValues) {
      if (value.kind != SqlConditionValue::kCallerValue) abort();
    }
  } else if (!condition.empty() || !values.empty()) {
    abort();  // a refused condition leaves both as they were
  }
  return 0;
}
