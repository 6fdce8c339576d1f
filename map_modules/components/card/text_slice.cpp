/*
 * Implements searching, cutting and comparing on a pointer and a length, without copying text
 * until splitToStrings makes owned strings. Cuts and pieces are new slices into the same bytes, so
 * they depend on the original buffer and not on the slice they came from. Scans are bounded by the
 * stored length, since a cut piece usually has no terminator at its end.
 */
#include "map_modules/components/card/text_slice.h"

#include <string.h>

namespace veld {
namespace card {

namespace {

bool IsTrimmed(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ' || c == '"'; }

// Compares against the ASCII range directly, so the locale has no influence and bytes above 0x7F
// pass through unchanged.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

TextSlice::TextSlice(const char* text) {
  // Leaves the member defaults in place, so data_ is not null and the memcmp calls below get a
  // valid pointer even for length 0.
  if (text == nullptr) return;
  data_ = text;
  length_ = Clamp(strlen(text));
}

TextSlice::TextSlice(const std::string& text) : data_(text.c_str()), length_(Clamp(text.size())) {}

TextSlice TextSlice::sub(int32_t pos, int32_t count) const {
  // An out-of-range position restarts at 0 instead of failing: sub(40000, 2) on "abc" gives "ab".
  if (pos < 0 || pos > kMaxLength) pos = 0;
  if (count < 0 || count > kMaxLength) count = 0;
  // Both values are at most 32767 here, so the sum cannot overflow.
  if (pos + count > length_) return TextSlice();
  return TextSlice(data_ + pos, count);
}

TextSlice TextSlice::from(int32_t pos) const {
  // Unlike sub, a negative position gives an empty slice; a position equal to the length gives one
  // too.
  if (pos < 0 || pos > length_) return TextSlice();
  return TextSlice(data_ + pos, length_ - pos);
}

TextSlice TextSlice::trim() const {
  int32_t begin = 0;
  int32_t end = length_;
  while (begin < end && IsTrimmed(data_[begin])) ++begin;
  while (end > begin && IsTrimmed(data_[end - 1])) --end;
  return TextSlice(data_ + begin, end - begin);
}

int32_t TextSlice::indexOf(char ch, int32_t pos) const {
  for (int32_t i = pos < 0 ? 0 : pos; i < length_; ++i) {
    if (data_[i] == ch) return i;
  }
  return -1;
}

int32_t TextSlice::indexOf(const TextSlice& text) const {
  if (text.empty()) return 0;
  // Without this check `last` would lie before the start of the data.
  if (text.length_ > length_) return -1;
  const char first = text.data_[0];
  // The last place where the whole text still fits, itself included in the search.
  const char* last = data_ + (length_ - text.length_);
  for (const char* at = data_; at <= last; ++at) {
    // Jumps to the next byte that could begin a match. Looking for "url" in "icon:url", `last` is
    // at 5, so the first call scans 6 bytes.
    at = static_cast<const char*>(memchr(at, first, static_cast<size_t>(last - at + 1)));
    if (at == nullptr) return -1;
    if (memcmp(at, text.data_, static_cast<size_t>(text.length_)) == 0) return static_cast<int32_t>(at - data_);
  }
  return -1;
}

int32_t TextSlice::lastIndexOf(char ch) const {
  for (int32_t i = length_ - 1; i >= 0; --i) {
    if (data_[i] == ch) return i;
  }
  return -1;
}

bool TextSlice::startsWith(const TextSlice& prefix) const {
  return prefix.length_ <= length_ && memcmp(data_, prefix.data_, static_cast<size_t>(prefix.length_)) == 0;
}

void TextSlice::split(char separator, std::vector<TextSlice>& out) const {
  int32_t start = 0;
  for (int32_t i = 0; i < length_; ++i) {
    if (data_[i] != separator) continue;
    out.emplace_back(data_ + start, i - start);
    start = i + 1;
  }
  // A trailing separator leaves `start` equal to the length, which drops the empty last piece; an
  // empty slice appends nothing for the same reason.
  if (start < length_) out.emplace_back(data_ + start, length_ - start);
}

void TextSlice::splitOnce(char separator, std::vector<TextSlice>& out) const {
  const int32_t at = indexOf(separator);
  if (at < 0) return;
  out.emplace_back(data_, at);
  out.emplace_back(data_ + at + 1, length_ - at - 1);
}

bool TextSlice::less(const TextSlice& other) const {
  const int32_t shorter = length_ < other.length_ ? length_ : other.length_;
  // Only the common length is compared; memcmp treats bytes as unsigned, and the lengths decide
  // when that part is equal.
  const int order = memcmp(data_, other.data_, static_cast<size_t>(shorter));
  if (order != 0) return order < 0;
  return length_ < other.length_;
}

bool namesEqual(const TextSlice& slice, const TextSlice& name) {
  // Also keeps name[i] within bounds in the loop.
  if (slice.length() != name.length()) return false;
  for (int32_t i = 0; i < slice.length(); ++i) {
    if (Lower(slice[i]) != Lower(name[i])) return false;
  }
  return true;
}

void splitToStrings(const TextSlice& slice, char separator, std::vector<std::string>& out) {
  std::vector<TextSlice> pieces;
  slice.split(separator, pieces);
  for (const TextSlice& piece : pieces) out.push_back(piece.toString());
}

}  // namespace card
}  // namespace veld
