// A non-owning slice of text: a pointer and a length, for the card style
// parsers and the map's label components. Lengths, positions and counts of
// 32768 or more count as 0, so a slice never reaches further than a card
// style text can be long.
//
// The sliced bytes must outlive the slice. Any thread; a slice is a value.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace veld {
namespace card {

class TextSlice {
 public:
  // Longest slice; longer lengths, positions and counts count as 0.
  static constexpr int32_t kMaxLength = 32767;

  TextSlice() = default;
  // The terminated text (null: empty).
  TextSlice(const char* text);  // NOLINT(google-explicit-constructor): a slice of a literal
  TextSlice(const char* data, int32_t length) {
    if (data == nullptr || length < 0) return;
    data_ = data;
    length_ = Clamp(static_cast<size_t>(length));
  }
  TextSlice(const std::string& text);  // NOLINT(google-explicit-constructor)

  const char* data() const { return data_; }
  int32_t length() const { return length_; }
  bool empty() const { return length_ == 0; }
  char operator[](int32_t i) const { return data_[i]; }

  // `count` bytes from `pos`; empty when the slice is shorter than
  // pos + count.
  TextSlice sub(int32_t pos, int32_t count) const;
  // From `pos` to the end; empty when `pos` is past the end.
  TextSlice from(int32_t pos) const;
  // Without leading and trailing tab, line feed, form feed, carriage return,
  // space and double quote.
  TextSlice trim() const;
  // Index of the first `ch` (at or after `pos`), of the first occurrence of
  // `text` (an empty text is found at 0), or of the last `ch`; -1 when
  // absent.
  int32_t indexOf(char ch) const { return indexOf(ch, 0); }
  int32_t indexOf(char ch, int32_t pos) const;
  int32_t indexOf(const TextSlice& text) const;
  int32_t lastIndexOf(char ch) const;
  bool contains(const TextSlice& text) const { return indexOf(text) >= 0; }
  bool startsWith(const TextSlice& prefix) const;
  // Appends every piece between separators, empty inner pieces included; an
  // empty last piece is left out.
  void split(char separator, std::vector<TextSlice>& out) const;
  // The pieces before and after the first separator; none without one.
  void splitOnce(char separator, std::vector<TextSlice>& out) const;
  // Byte-wise order of unsigned bytes; a shorter prefix orders first.
  bool less(const TextSlice& other) const;
  bool equals(const TextSlice& other) const {
    return length_ == other.length_ && (length_ == 0 || memcmp(data_, other.data_, static_cast<size_t>(length_)) == 0);
  }

  std::string toString() const { return std::string(data_, static_cast<size_t>(length_)); }
  explicit operator std::string() const { return toString(); }

 private:
  static int32_t Clamp(size_t length) {
    return length > static_cast<size_t>(kMaxLength) ? 0 : static_cast<int32_t>(length);
  }

  const char* data_ = "";
  int32_t length_ = 0;
};

inline bool operator==(const TextSlice& a, const TextSlice& b) { return a.equals(b); }
inline bool operator!=(const TextSlice& a, const TextSlice& b) { return !a.equals(b); }

// Orders slices for ordered maps keyed by slices.
struct TextSliceLess {
  bool operator()(const TextSlice& a, const TextSlice& b) const { return a.less(b); }
};

// Same length and the same bytes without regard to ASCII case.
bool namesEqual(const TextSlice& slice, const TextSlice& name);

// Appends the pieces of `slice` between separators (as split) as owned
// strings.
void splitToStrings(const TextSlice& slice, char separator, std::vector<std::string>& out);

}  // namespace card
}  // namespace veld
