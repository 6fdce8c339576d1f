// Building SQL text for the stores: identifiers (table and column names) are
// written quoted ("name", inner quotes doubled) and refused when empty or
// longer than kSqlMaxIdentifierLength; values never enter the text, they are
// bound as "?" parameters. Nothing is ever cut to fit a buffer.
#pragma once

#include <stddef.h>

#include <string>

// Longest table or column name the stores accept, in bytes.
constexpr size_t kSqlMaxIdentifierLength = 128;

// Appends the quoted identifier to *out. False (out unchanged) for null,
// empty or over-long names.
bool sqlAppendIdentifier(std::string* out, const char* name);
bool sqlAppendIdentifier(std::string* out, const std::string& name);
// The quoted identifier, or "" when refused.
std::string sqlQuoteIdentifier(const char* name);
bool sqlIdentifierAcceptable(const char* name);

// Non-null and non-empty.
inline bool sqlHasText(const char* text) { return text != nullptr && text[0] != '\0'; }
// The text, or "" for null.
inline const char* sqlSafeText(const char* text) { return text != nullptr ? text : ""; }
