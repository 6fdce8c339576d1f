/*
 * Turns comma-separated decimal text into 32-bit integers; a piece with no leading number becomes
 * 0 rather than an error. The terminated-text overload measures the text and hands it to the
 * counted one, which cuts it at commas and lets ParseLeadingInt read each piece within its own
 * bounds.
 */
#include "map_base/core/keys/number_list.h"

#include <string.h>

namespace maco {

namespace {
constexpr char kListSeparator = ',';
constexpr int64_t kDecimalBase = 10;

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
}  // namespace

int32_t ParseLeadingInt(const char* text, size_t length) {
  if (text == nullptr) return 0;
  size_t i = 0;
  while (i < length && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < length && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  // Accumulated as a magnitude that stops growing once it passes the range.
  const int64_t limit = negative ? -int64_t{INT32_MIN} : int64_t{INT32_MAX};
  int64_t value = 0;
  for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * kDecimalBase + (text[i] - '0');
    // Clamping after each digit keeps the next multiplication inside 64 bits however many digits
    // follow.
    if (value > limit) value = limit;
  }
  return static_cast<int32_t>(negative ? -value : value);
}

bool ParseNumberList(const char* text, size_t length, std::vector<int32_t>* out) {
  if (text == nullptr || out == nullptr) return false;
  size_t start = 0;
  while (start < length) {
    const void* found = memchr(text + start, kListSeparator, length - start);
    const size_t end = found ? static_cast<size_t>(static_cast<const char*>(found) - text) : length;
    out->push_back(ParseLeadingInt(text + start, end - start));
    // Steps over the comma. For "4,,7," the pieces give 4, 0 and 7; start then equals length and
    // the loop ends.
    start = end + 1;
  }
  return true;
}

bool ParseNumberList(const char* text, std::vector<int32_t>* out) {
  if (text == nullptr) return false;
  return ParseNumberList(text, strlen(text), out);
}

}  // namespace maco
