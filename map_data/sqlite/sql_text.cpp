#include "map_data/sqlite/sql_text.h"

#include <string.h>

bool sqlIdentifierAcceptable(const char* name) {
  if (name == nullptr) return false;
  const size_t length = strlen(name);
  return length > 0 && length <= kSqlMaxIdentifierLength;
}

bool sqlAppendIdentifier(std::string* out, const char* name) {
  if (out == nullptr || !sqlIdentifierAcceptable(name)) return false;
  out->push_back('"');
  for (const char* p = name; *p != '\0'; ++p) {
    if (*p == '"') out->push_back('"');
    out->push_back(*p);
  }
  out->push_back('"');
  return true;
}

bool sqlAppendIdentifier(std::string* out, const std::string& name) {
  // An embedded NUL would make the name mean something else.
  if (name.find('\0') != std::string::npos) return false;
  return sqlAppendIdentifier(out, name.c_str());
}

std::string sqlQuoteIdentifier(const char* name) {
  std::string out;
  sqlAppendIdentifier(&out, name);
  return out;
}
