/*
 * Measures, copies, compares, formats and converts text held as C strings, std::string or
 * 0-terminated UTF-16. Most functions work alone and share only constant tables, so no order of
 * calls is needed except that a key filled by MakeSourceKey goes to ReleaseSourceKey. Both public
 * UTF-8 to UTF-16 functions run one internal converter, which walks the text twice, first to count
 * units and then to write them. The URL functions turn bytes into text through the character, hex
 * and UTF-8 helpers at the top. Functions with a fixed buffer cut the text to fit, while those
 * returning or filling a std::string size it themselves.
 */
#include "qtk/strings.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unicode/utf8.h>

bool StrEndsWith(const char* s, const char* suffix) {
  if (s == nullptr || suffix == nullptr) return false;
  size_t suffix_length = strlen(suffix);
  // An empty suffix answers false here, whereas qtk::EndsWith answers true for one.
  if (suffix_length == 0) return false;
  size_t length = strlen(s);
  // Must come before the memcmp: the lengths are unsigned, so length - suffix_length would wrap
  // and point far outside `s`.
  if (suffix_length > length) return false;
  return memcmp(s + length - suffix_length, suffix, suffix_length) == 0;
}

namespace qtk {

namespace {

// Longest text the URL component functions produce.
constexpr size_t kStringsUrlMaxLength = (size_t{1} << 30) - 1;

// Bytes a URL component keeps as they are: ! ( ) * - . 0-9 A-Z _ a-z ~.
bool StringsIsUrlUnescaped(unsigned char c) {
  if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  switch (c) {
    case '!':
    case '(':
    case ')':
    case '*':
    case '-':
    case '.':
    case '_':
    case '~':
      return true;
    default:
      return false;
  }
}

// Value of a hex digit, or -1.
int StringsHexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// A code point that may appear in interchanged text: not a surrogate, not one
// of U+FDD0..U+FDEF, not one whose low 16 bits are FFFE or FFFF.
bool StringsIsValidCharacter(int32_t c) {
  // U8_NEXT reports an ill-formed sequence as a negative code point, so this is also the test for
  // bad UTF-8 in UrlDecodeComponent.
  if (c < 0) return false;
  if (c < 0xD800) return true;
  if (c < 0xE000) return false;
  if (c >= 0xFDD0 && c <= 0xFDEF) return false;
  // The mask ignores the lowest bit and the plane, so one test catches both endings in every
  // plane: 0x1FFFF & 0xFFFE is 0xFFFE.
  if ((c & 0xFFFE) == 0xFFFE) return false;
  return c <= 0x10FFFF;
}

// Encodes one code point in the shortest form; U+20AC becomes E2 82 AC. It doesn't check for
// surrogates or values above U+10FFFF, so callers must sort those out first: Utf16ToUtf8String
// substitutes U+FFFD and UrlDecodeComponent asks StringsIsValidCharacter.
void StringsAppendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | ((c >> 18) & 0x07)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Continuation bytes have the bit form 10xxxxxx, 0x80 to 0xBF.
bool StringsIsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Shape of one UTF-8 sequence for the UTF-8 to UTF-16 conversions.
struct StringsUtf8Step {
  int bytes;  // bytes the sequence occupies; 0 ends the text
  int units;  // UTF-16 units it yields
};

// Looks at the sequence starting at `p` (inside a NUL-terminated text).
// Continuation bytes of 2- to 4-byte sequences are checked; the bytes of 5-
// and 6-byte sequences are only required to be present (not the terminator),
// so the walk never leaves the text.
StringsUtf8Step StringsUtf8Look(const unsigned char* p, bool accept_long) {
  unsigned char lead = p[0];
  if (lead == 0) return {0, 0};
  if (lead < 0x80) return {1, 1};
  int trail;
  int units = 1;
  bool checked = true;
  if ((lead & 0xE0) == 0xC0) {
    trail = 1;
  } else if ((lead & 0xF0) == 0xE0) {
    trail = 2;
  } else if (accept_long && (lead & 0xF8) == 0xF0) {
    trail = 3;
    // Code points above U+FFFF don't fit one UTF-16 unit, so a 4-byte sequence counts as a
    // surrogate pair.
    units = 2;
  } else if (accept_long && (lead & 0xFC) == 0xF8) {
    trail = 4;
    checked = false;
  } else if (accept_long && (lead & 0xFE) == 0xFC) {
    trail = 5;
    checked = false;
  } else {
    // Reached by a stray continuation byte, by FE or FF, and by every lead from F0 up when
    // accept_long is false. The caller sees the same {0, 0} as at the terminator, so the text
    // simply ends there.
    return {0, 0};
  }
  for (int i = 1; i <= trail; ++i) {
    // The terminator is never a continuation byte, so the checked form stops
    // there as well.
    if (checked ? !StringsIsContinuation(p[i]) : p[i] == 0) return {0, 0};
  }
  return {trail + 1, units};
}

// Both passes step with StringsUtf8Look, so they agree on where the text ends and on how many
// units it gives. Only the second pass writes, and it runs only when there is a buffer of at least
// one unit.
int StringsUtf8ToUtf16(const char* utf8, char16_t* output, int count, char16_t replacement, bool accept_long) {
  if (utf8 == nullptr) {
    if (output != nullptr && count > 0) {
      output[0] = 0;
      return 0;
    }
    return 1;
  }
  const unsigned char* text = reinterpret_cast<const unsigned char*>(utf8);

  // Counting pass.
  int64_t units = 0;
  for (const unsigned char* p = text;;) {
    StringsUtf8Step step = StringsUtf8Look(p, accept_long);
    if (step.bytes == 0) break;
    units += step.units;
    p += step.bytes;
  }
  if (output == nullptr || count <= 0) {
    // The count is kept in 64 bits and clamped here, as a very long text could need more units
    // than an int can hold.
    return units + 1 > INT32_MAX ? INT32_MAX : static_cast<int>(units + 1);
  }

  // One unit is held back for the terminator: a text of 5 units in a buffer of 4 gives a limit of
  // 3. The comparison is done in 64 bits, so the cast happens only when `units` is known to fit.
  const int limit = units < count - 1 ? static_cast<int>(units) : count - 1;
  int written = 0;
  const unsigned char* p = text;
  while (written < limit) {
    StringsUtf8Step step = StringsUtf8Look(p, accept_long);
    if (step.bytes == 0) break;  // cannot happen: the counting pass saw the units
    switch (step.bytes) {
      case 1:
        output[written++] = p[0];
        break;
      case 2:
        output[written++] = static_cast<char16_t>(((p[0] & 0x1F) << 6) | (p[1] & 0x3F));
        break;
      case 3:
        output[written++] = static_cast<char16_t>(((p[0] & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F));
        break;
      case 4:
        // 0xD7C0 is 0xD800 - (0x10000 >> 10), which takes the 0x10000 offset off within the same
        // sum. For F0 9F 98 80 (U+1F600) the bits give 0x7D, so the high unit is 0xD83D and the
        // low unit below is 0xDE00.
        output[written++] =
            static_cast<char16_t>(0xD7C0 + (((p[0] & 0x07) << 8) | ((p[1] & 0x3F) << 2) | ((p[2] >> 4) & 0x03)));
        // The high unit may have taken the last free place; without this test the low unit would
        // land where the terminator goes and the terminator one past the buffer.
        if (written < limit) {
          output[written++] = static_cast<char16_t>(0xDC00 | ((p[2] & 0x0F) << 6) | (p[3] & 0x3F));
        }
        break;
      default:
        output[written++] = replacement;
        break;
    }
    p += step.bytes;
  }
  output[written] = 0;
  return limit;
}

}  // namespace

// ---------------------------------------------------------------------------
// C strings

size_t StringLength(const char* s) { return strlen(s); }

// With a size of 8, a 7-byte text and any longer one both return 7, so the result alone doesn't
// tell whether the text was cut. The result never exceeds size - 1.
int FormatString(char* buffer, size_t size, const char* format, ...) {
  if (buffer == nullptr || size == 0 || format == nullptr) return -1;
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, size, format, args);
  va_end(args);
  buffer[size - 1] = '\0';
  const size_t cap = size - 1;
  if (n < 0 || static_cast<size_t>(n) >= size) {
    // After a failed format the buffer holds an empty text while the result is still size - 1, so
    // the result must not be taken as the text's length in that case.
    if (n < 0) buffer[0] = '\0';
    return cap > INT32_MAX ? INT32_MAX : static_cast<int>(cap);
  }
  return n;
}

// Unlike FormatString, the result may be size or more when the text was cut, and negative on
// failure. As with vsnprintf, a null buffer with size 0 only measures.
int FormatRaw(char* buffer, size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = vsnprintf(buffer, size, format, args);
  va_end(args);
  return n;
}

std::string FormatText(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string text = FormatTextV(format, args);
  va_end(args);
  return text;
}

// Formats twice, first with no buffer to learn the length and then into a string of that length.
std::string FormatTextV(const char* format, va_list args) {
  va_list measure;
  // vsnprintf uses up the va_list it is given, so measuring works on a copy and `args` is still
  // fresh for the second call.
  va_copy(measure, args);
  const int needed = vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (needed <= 0) return std::string();
  // The extra byte takes the terminator vsnprintf writes; the resize below drops it from the
  // string's length.
  std::string text(static_cast<size_t>(needed) + 1, '\0');
  vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(needed));
  return text;
}

// A result of size or more means the text was cut: "hello" into 4 bytes stores "hel" and returns
// 5.
int64_t StringCopy(char* destination, const char* source, size_t size) {
  if (destination == nullptr || source == nullptr) return -1;
  size_t length = strlen(source);
  if (size > 0) {
    size_t n = length < size - 1 ? length : size - 1;
    // memmove, so source and destination may overlap. The length was taken before anything is
    // overwritten.
    memmove(destination, source, n);
    destination[n] = '\0';
  }
  return static_cast<int64_t>(length);
}

// Appending "cdef" to "ab" in 5 bytes leaves room for 2, stores "abcd" and returns 6; as with
// StringCopy, a result of size or more means the text didn't fit.
int64_t StringAppend(char* destination, const char* source, size_t size) {
  if (destination == nullptr || source == nullptr) return -1;
  size_t source_length = strlen(source);
  // The search is bounded by `size`, so a destination without a terminator isn't read past its
  // buffer. A size of 0 also ends here.
  const void* nul = memchr(destination, '\0', size);
  if (nul == nullptr) return static_cast<int64_t>(size + source_length);
  size_t destination_length = static_cast<const char*>(nul) - destination;
  // Can't wrap, because the NUL was found inside the buffer and destination_length is thus at most
  // size - 1.
  size_t room = size - destination_length - 1;
  size_t n = source_length < room ? source_length : room;
  memmove(destination + destination_length, source, n);
  destination[destination_length + n] = '\0';
  return static_cast<int64_t>(destination_length + source_length);
}

char* StringCopyReturn(char* destination, const char* source, size_t size) {
  StringCopy(destination, source, size);
  return destination;
}

char* StringAppendReturn(char* destination, const char* source, size_t size) {
  StringAppend(destination, source, size);
  return destination;
}

int StringCompare(const char* a, const char* b) {
  // Also makes two null pointers equal. Otherwise both must be valid strings, as strcmp requires.
  if (a == b) return 0;
  return strcmp(a, b);
}

int StringCompareN(const char* a, const char* b, size_t n) {
  if (a == b) return 0;
  return strncmp(a, b, n);
}

const char* StringFind(const char* s, const char* pattern) { return strstr(s, pattern); }

const char* StringFindChar(const char* s, int c) { return strchr(s, c); }

// As with atoi, text that doesn't start with a number gives 0, which can't be told from a real
// "0".
int StringToInt(const char* s) { return atoi(s); }

// "ab" gives 1 * 31 + 97 = 128, then 128 * 31 + 98 = 4066. Null and the empty string both give 1.
// Bytes are read as unsigned, so the value is the same whether or not plain char is signed.
uint64_t StringHash(const char* s) {
  uint64_t h = 1;
  if (s == nullptr) return h;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(s); *p != 0; ++p) {
    h = h * 31 + *p;
  }
  return h;
}

bool MakeSourceKey(SourceKey* record, const char* file_path, int line) {
  if (record == nullptr) return false;
  constexpr size_t kMaxText = 127;
  const char* path = file_path != nullptr ? file_path : "";
  size_t length = strlen(path);

  // Start of the last two components: just after the second separator from
  // the end (or the start of the path).
  size_t start = 0;
  int separators = 0;
  for (size_t i = length; i > 0; --i) {
    if (path[i - 1] == '/' || path[i - 1] == '\\') {
      if (++separators == 2) {
        start = i;
        break;
      }
    }
  }
  while (path[start] == '/' || path[start] == '\\') ++start;

  // Enough for the longest 32-bit int, "-2147483648", at 11 characters plus the terminator.
  char number[16];
  int number_length = snprintf(number, sizeof(number), "%d", line);
  if (number_length < 0) return false;
  std::string text(number, static_cast<size_t>(number_length));
  text.append(path + start);
  // The cut comes before the hash, so the hash always matches the stored text; paths differing
  // only beyond the cut give equal keys.
  if (text.size() > kMaxText) text.resize(kMaxText);

  char* copy = static_cast<char*>(malloc(text.size() + 1));
  if (copy == nullptr) return false;
  memcpy(copy, text.c_str(), text.size() + 1);
  record->text = copy;
  record->hash = StringHash(copy);
  return true;
}

void ReleaseSourceKey(SourceKey* record) {
  if (record == nullptr) return;
  free(record->text);
  // Clearing the pointer makes a second release harmless, since free accepts null.
  record->text = nullptr;
  record->hash = 0;
}

// ---------------------------------------------------------------------------
// Standard strings

bool StartsWith(const std::string& s, const std::string& prefix) {
  return prefix.size() <= s.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool EndsWith(const std::string& s, const std::string& suffix) {
  return suffix.size() <= s.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

void ReplaceAll(std::string& s, const std::string& from, const std::string& to) {
  // find would match an empty string at every position, so the loop would not move forward in a
  // useful way.
  if (from.empty()) return;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    // Skipping the inserted text keeps the loop finite when `to` contains `from`, as in replacing
    // "a" with "aa".
    pos += to.size();
  }
}

namespace {
constexpr const char kStringsWhitespace[] = "\t\n\r ";
}  // namespace

void TrimLeft(std::string& s) {
  size_t first = s.find_first_not_of(kStringsWhitespace);
  // npos covers both an empty string and one made of whitespace alone.
  if (first == std::string::npos) {
    s.clear();
  } else {
    s.erase(0, first);
  }
}

void TrimRight(std::string& s) {
  size_t last = s.find_last_not_of(kStringsWhitespace);
  if (last == std::string::npos) {
    s.clear();
  } else {
    s.erase(last + 1);
  }
}

void Trim(std::string& s) {
  // The right end goes first so that the erase at the front has fewer bytes to shift.
  TrimRight(s);
  TrimLeft(s);
}

// ",a,,b," split at "," gives "", "a" and "b". Existing entries of `list` stay. With no separators
// at all, the whole of `s` becomes one piece.
void SplitString(const std::string& s, const std::string& separators, std::vector<std::string>& list) {
  size_t pos = 0;
  for (;;) {
    size_t next = s.find_first_of(separators, pos);
    if (next == std::string::npos) {
      list.push_back(s.substr(pos));
      return;
    }
    list.push_back(s.substr(pos, next - pos));
    // Jumps over the entire run of separators; reaching the end here means `s` ended in
    // separators, so no last piece is added.
    pos = s.find_first_not_of(separators, next);
    if (pos == std::string::npos) return;
  }
}

std::string StringPrintf(const char* format, ...) {
  if (format == nullptr || format[0] == '\0') return std::string();
  // A first guess that spares a second pass for short results; longer ones are formatted again at
  // the exact size.
  size_t size = strlen(format) + 20;
  std::string result(size, '\0');
  va_list args;
  va_start(args, format);
  va_list again;
  // The copy has to be taken before the first vsnprintf, which leaves `args` unusable for a retry.
  va_copy(again, args);
  int n = vsnprintf(&result[0], size, format, args);
  if (n >= 0 && static_cast<size_t>(n) >= size) {
    result.assign(static_cast<size_t>(n) + 1, '\0');
    n = vsnprintf(&result[0], result.size(), format, again);
  }
  va_end(again);
  va_end(args);
  if (n < 0) return std::string();
  result.resize(static_cast<size_t>(n));
  return result;
}

// ---------------------------------------------------------------------------
// UTF-16

size_t Utf16Length(const char16_t* s) {
  if (s == nullptr) return 0;
  size_t n = 0;
  while (s[n] != 0) ++n;
  return n;
}

// Units between the copied terminator and the last place keep their old content: "ab" with n = 6
// writes places 0, 1, 2 and 5 only. A cut may fall inside a surrogate pair.
char16_t* Utf16CopyN(char16_t* destination, const char16_t* source, int n) {
  if (destination == nullptr || source == nullptr || n <= 0) return destination;
  for (int i = 0; i < n - 1; ++i) {
    destination[i] = source[i];
    if (source[i] == 0) break;
  }
  destination[n - 1] = 0;
  return destination;
}

int Utf16Compare(const char16_t* a, const char16_t* b) {
  if (a == b) return 0;
  if (a == nullptr || b == nullptr) return -1;
  size_t i = 0;
  while (a[i] != 0 && a[i] == b[i]) ++i;
  // Two equal strings end here as well, with b[i] being 0, and so give 0.
  if (a[i] == 0) return -static_cast<int>(b[i]);
  return static_cast<int>(a[i]) - static_cast<int>(b[i]);
}

const char16_t* Utf16Find(const char16_t* s, const char16_t* pattern) {
  if (s == nullptr || pattern == nullptr || pattern[0] == 0) return s;
  // The inner loop can't run past the end of `s`: its terminator differs from every pattern unit
  // still to be matched.
  for (const char16_t* start = s; *start != 0; ++start) {
    size_t i = 0;
    while (pattern[i] != 0 && start[i] == pattern[i]) ++i;
    if (pattern[i] == 0) return start;
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Conversions

int Utf8ToUtf16(const char* utf8, char16_t* output, int count, char16_t replacement) {
  return StringsUtf8ToUtf16(utf8, output, count, replacement, true);
}

int Utf8Decode(const char* utf8, char16_t* output, int count) {
  return StringsUtf8ToUtf16(utf8, output, count, 0, false);
}

// Converts in one pass, with the same loop serving to count and to write; `write` decides which.
// Counting never stops early, whereas writing stops at the first character that doesn't fit.
int Utf16ToUtf8(const char16_t* utf16, char* output, int size) {
  const bool write = output != nullptr && size >= 1;
  if (utf16 == nullptr || utf16[0] == 0) {
    if (write) {
      output[0] = '\0';
      return 0;
    }
    return 1;
  }
  int64_t total = 0;
  for (size_t i = 0; utf16[i] != 0; ++i) {
    uint32_t u = utf16[i];
    uint32_t c = u;
    int bytes;
    if (u < 0x80) {
      bytes = 1;
    } else if (u < 0x800) {
      // Reading utf16[i + 1] stays inside the text because the current unit isn't the terminator.
      bytes = 2;
    } else if (u >= 0xD800 && u <= 0xDFFF && utf16[i + 1] >= 0xD800 && utf16[i + 1] <= 0xDFFF) {
      uint32_t low = utf16[i + 1];
      c = 0x10000 + (((u - 0xD800) << 10) | (low - 0xDC00));
      bytes = 4;
      ++i;
    } else {
      bytes = 3;
    }
    if (write) {
      // Characters are written whole or not at all. With size 4, 'a' followed by U+20AC would need
      // 4 bytes plus the terminator, so only "a" is written and 1 is returned.
      if (total + bytes > size - 1) break;
      unsigned char* out = reinterpret_cast<unsigned char*>(output) + total;
      switch (bytes) {
        case 1:
          out[0] = static_cast<unsigned char>(c);
          break;
        case 2:
          out[0] = static_cast<unsigned char>(0xC0 | (c >> 6));
          out[1] = static_cast<unsigned char>(0x80 | (c & 0x3F));
          break;
        case 3:
          out[0] = static_cast<unsigned char>(0xE0 | (c >> 12));
          out[1] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
          out[2] = static_cast<unsigned char>(0x80 | (c & 0x3F));
          break;
        default:
          out[0] = static_cast<unsigned char>(0xF0 | ((c >> 18) & 0x07));
          out[1] = static_cast<unsigned char>(0x80 | ((c >> 12) & 0x3F));
          out[2] = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
          out[3] = static_cast<unsigned char>(0x80 | (c & 0x3F));
          break;
      }
    }
    total += bytes;
  }
  if (write) {
    output[total] = '\0';
    return static_cast<int>(total);
  }
  return total + 1 > INT32_MAX ? INT32_MAX : static_cast<int>(total + 1);
}

// Takes an explicit count, so 0 units are converted like any other and don't end the text. A false
// result still leaves a complete output with U+FFFD in place of each bad unit.
bool Utf16ToUtf8String(const char16_t* utf16, size_t count, std::string* output) {
  if (output == nullptr) return false;
  output->clear();
  if (utf16 == nullptr || count == 0) return true;
  // The first unit serves as a hint for the whole text. Three bytes per unit is an upper bound,
  // since a surrogate pair gives 4 bytes for 2 units; a low guess only costs later growth.
  const size_t guess = utf16[0] >= 0x80 ? count * 3 : count;
  // Skips the reservation for counts whose tripled size would pass max_size, where reserve would
  // throw.
  if (count <= output->max_size() / 3) output->reserve(guess);
  bool valid = true;
  for (size_t i = 0; i < count; ++i) {
    uint32_t c = utf16[i];
    if (c >= 0xD800 && c <= 0xDFFF) {
      if (c <= 0xDBFF && i + 1 < count && utf16[i + 1] >= 0xDC00 && utf16[i + 1] <= 0xDFFF) {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The next unit is consumed
        // together with this one.
        c = 0x10000 + ((c - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
        ++i;
      } else {
        c = 0xFFFD;
        valid = false;
      }
    }
    StringsAppendUtf8(*output, c);
  }
  return valid;
}

bool UrlEscapeComponent(const char* bytes, int length, std::string* output) {
  if (output == nullptr) return false;
  if (bytes == nullptr || length < 0) length = 0;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes);
  // The exact size is worked out first, so an oversized text is refused before `output` is touched
  // and one reserve is enough. "a b" needs 5 bytes, as "a%20b". Text already in `output` doesn't
  // count toward the limit.
  size_t need = 0;
  for (int i = 0; i < length; ++i) need += StringsIsUrlUnescaped(in[i]) ? 1 : 3;
  if (need > kStringsUrlMaxLength) return false;
  static const char kHex[] = "0123456789ABCDEF";
  output->reserve(output->size() + need);
  for (int i = 0; i < length; ++i) {
    unsigned char c = in[i];
    if (StringsIsUrlUnescaped(c)) {
      output->push_back(static_cast<char>(c));
    } else {
      output->push_back('%');
      output->push_back(kHex[c >> 4]);
      output->push_back(kHex[c & 0x0F]);
    }
  }
  return true;
}

// Works in two steps, undoing the escapes into `work` and then walking that as UTF-8, because one
// character may be spread over several escapes: "%C3%A9" is a single character. Escapes are undone
// once, so "%2541" gives "%41", and '+' stays '+'.
bool UrlDecodeComponent(const char* bytes, int length, std::string* output) {
  if (output == nullptr) return false;
  if (bytes == nullptr || length < 0) length = 0;
  // The unescaped text is never longer than the input, and the re-validated
  // text never longer than the unescaped one.
  if (static_cast<size_t>(length) > kStringsUrlMaxLength) return false;
  const unsigned char* in = reinterpret_cast<const unsigned char*>(bytes);

  std::string work;
  work.reserve(static_cast<size_t>(length));
  for (int i = 0; i < length; ++i) {
    // Two more bytes must follow the '%', so a text ending in "%4" is copied as it is and nothing
    // past `length` is read.
    if (in[i] == '%' && length - i > 2) {
      int high = StringsHexValue(in[i + 1]);
      int low = StringsHexValue(in[i + 2]);
      if (high >= 0 && low >= 0) {
        work.push_back(static_cast<char>((high << 4) | low));
        i += 2;
        continue;
      }
    }
    work.push_back(static_cast<char>(in[i]));
  }

  const uint8_t* s = reinterpret_cast<const uint8_t*>(work.data());
  // Fits 32 bits because the length was checked against the limit above.
  const int32_t n = static_cast<int32_t>(work.size());
  output->reserve(output->size() + work.size());
  int32_t i = 0;
  while (i < n) {
    if (s[i] < 0x80) {
      output->push_back(static_cast<char>(s[i]));
      ++i;
      continue;
    }
    int32_t start = i;
    UChar32 c;
    // The macro moves `i` past the sequence it read, hence the saved `start` for copying
    // ill-formed bytes unchanged.
    U8_NEXT(s, i, n, c);
    if (StringsIsValidCharacter(c)) {
      StringsAppendUtf8(*output, static_cast<uint32_t>(c));
    } else {
      output->append(reinterpret_cast<const char*>(s + start), static_cast<size_t>(i - start));
    }
  }
  return true;
}

}  // namespace qtk
