/*
 * Cuts views out of text without copying bytes, so each result points into the same storage as its
 * source. Lengths pass through one clamp, and an unusable one gives an empty view, not an error.
 */
#include "map_modules/components/string_piece.h"

#include <string.h>
#include <strings.h>

namespace veld {
namespace card {

namespace {

bool IsTrimmed(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '"'; }

}  // namespace

StringPiece::StringPiece(const char* text) {
  // Leaves the defaults, so data() is still a valid empty string.
  if (text == nullptr) return;
  data_ = text;
  length_ = Clamp(strlen(text));
}

StringPiece::StringPiece(const char* data, int32_t length) {
  if (data == nullptr || length < 0) return;
  data_ = data;
  length_ = Clamp(static_cast<size_t>(length));
}

StringPiece::StringPiece(const std::string& text) : data_(text.c_str()), length_(Clamp(text.size())) {}

StringPiece StringPiece::substr(int32_t pos, int32_t len) const {
  // A bad offset becomes 0 and does not fail: substr(-1, 3) of "abcd" is "abc". With both values
  // at most 32767, the sum below cannot overflow.
  if (pos < 0 || pos > kMaxLength) pos = 0;
  if (len < 0 || len > kMaxLength) len = 0;
  if (pos + len > length_) return StringPiece();
  return StringPiece(data_ + pos, len);
}

StringPiece StringPiece::trim() const {
  int32_t begin = 0;
  int32_t end = length_;
  while (begin < end && IsTrimmed(data_[begin])) ++begin;
  while (end > begin && IsTrimmed(data_[end - 1])) --end;
  return StringPiece(data_ + begin, end - begin);
}

void StringPiece::split(char ch, std::vector<StringPiece>& out) const {
  int32_t start = 0;
  for (int32_t i = 0; i < length_; ++i) {
    if (data_[i] != ch) continue;
    out.emplace_back(data_ + start, i - start);
    start = i + 1;
  }
  // "a,,b," appends "a", "" and "b"; an empty view appends nothing. `out` is not cleared first.
  if (start < length_) out.emplace_back(data_ + start, length_ - start);
}

int32_t StringPiece::find(char ch) const {
  for (int32_t i = 0; i < length_; ++i) {
    if (data_[i] == ch) return i;
  }
  return -1;
}

int32_t StringPiece::rfind(char ch) const {
  for (int32_t i = length_ - 1; i >= 0; --i) {
    if (data_[i] == ch) return i;
  }
  return -1;
}

int StringPiece::compareNoCase(const char* text) const {
  // Null compares like empty text, so a non-empty view ranks after it.
  if (text == nullptr) return length_ == 0 ? 0 : 1;
  return strncasecmp(data_, text, static_cast<size_t>(length_));
}

}  // namespace card
}  // namespace veld
