// A non-owning view of a piece of text: a pointer and a length, for the
// card attribute parsers. Lengths and offsets of 32768 or more are taken as
// 0, so a view never reaches further than a card attribute can be long.
//
// The viewed bytes must outlive the view. Any thread; a view is a value.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace veld {
namespace card {

class StringPiece {
 public:
  // Longest view; longer lengths and offsets count as 0.
  static constexpr int32_t kMaxLength = 32767;

  StringPiece() = default;
  // The terminated text (null: empty).
  StringPiece(const char* text);  // NOLINT(google-explicit-constructor): a view of a literal
  StringPiece(const char* data, int32_t length);
  StringPiece(const std::string& text);  // NOLINT(google-explicit-constructor)

  const char* data() const { return data_; }
  int32_t length() const { return length_; }
  bool empty() const { return length_ == 0; }
  char operator[](int32_t i) const { return data_[i]; }

  // `len` bytes from `pos`; empty when the view is shorter than pos + len.
  StringPiece substr(int32_t pos, int32_t len) const;
  // Without leading and trailing tab, line feed, form feed, carriage return,
  // space and double quote.
  StringPiece trim() const;
  // Appends every piece between separators `ch`, empty inner pieces
  // included; an empty last piece is left out.
  void split(char ch, std::vector<StringPiece>& out) const;
  // Index of the first (last) `ch`, -1 when absent.
  int32_t find(char ch) const;
  int32_t rfind(char ch) const;
  // strncasecmp of the view's own length against `text`: 0 when the view's
  // bytes equal the start of `text` without regard to case.
  int compareNoCase(const char* text) const;
  std::string toString() const { return std::string(data_, static_cast<size_t>(length_)); }
  explicit operator std::string() const { return toString(); }

 private:
  static int32_t Clamp(size_t length) {
    return length > static_cast<size_t>(kMaxLength) ? 0 : static_cast<int32_t>(length);
  }

  const char* data_ = "";
  int32_t length_ = 0;
};

inline bool operator==(const StringPiece& a, const StringPiece& b) {
  return a.length() == b.length() && a.toString() == b.toString();
}

}  // namespace card
}  // namespace veld
