// Building SQL text for the stores: identifiers (table and column names) are
// written quoted ("name", inner quotes doubled) and refused when empty or
// longer than kSqlMaxIdentifierLength; values never enter the text, they are
// bound as "?" parameters. Nothing is ever cut to fit a buffer.
//
// The fragments that the query family takes from its callers (column lists,
// orderings, conditions) are read against a small grammar and written anew:
// every name quoted as an identifier, every value a bound parameter. A
// fragment outside the grammar is refused, so no caller can make a
// statement do anything but select named columns of one table under
// comparisons of columns with values.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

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

// Column lists: "" or "*" (every column), or items separated by commas, each
// a name with an optional alias ("name" or "name AS alias"); names bare
// (letters, digits, "_", not starting with a digit) or double-quoted.
// Appends the list with every name quoted; false (out unchanged) otherwise.
bool sqlAppendColumnList(std::string* out, const char* columns);

// Orderings: items separated by commas, each a name optionally followed by
// ASC or DESC. Appends it with every name quoted; false otherwise (an empty
// ordering too).
bool sqlAppendOrdering(std::string* out, const char* ordering);

// A value of a rewritten condition, in parameter order: the caller's value
// for one of its "?" (the caller's values in order), or a literal of the
// condition's text, which is bound instead of written.
struct SqlConditionValue {
  enum Kind { kCallerValue, kInteger, kReal, kText };
  Kind kind = kCallerValue;
  size_t callerIndex = 0;  // kCallerValue
  int64_t integer = 0;     // kInteger
  double real = 0;         // kReal
  std::string text;        // kText
};

// Conditions: comparisons joined by AND, OR, NOT and parentheses. A
// comparison is an operand, then one of = == != <> < <= > >= and an
// operand, or [NOT] IN (operand, ...), [NOT] BETWEEN operand AND operand,
// IS [NOT] NULL. An operand is a name (bare or double-quoted), "?", an
// integer or decimal number (optionally negative) or a text in single
// quotes. Keywords in any case. Appends the condition with names quoted and
// every "?" and literal written as "?", and fills *values with what each
// parameter binds; false (out and values unchanged) for anything else:
// functions, subqueries, other tables, comments, several statements,
// numbered or named parameters.
bool sqlAppendCondition(std::string* out, const char* condition, std::vector<SqlConditionValue>* values);
