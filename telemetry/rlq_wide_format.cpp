#include "telemetry/rlq_wide_format.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <climits>

namespace rlq {

namespace {

constexpr char kLowerDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
constexpr char kUpperDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Widths and precisions beyond this are taken as this (the output is
// bounded by the capacity anyway; this keeps the parse from overflowing).
constexpr int kMaxFieldWidth = 1 << 20;
// A pointer without a width is zero-padded to this many characters.
constexpr int kPointerDefaultWidth = 8;
// Longest text of one floating-point conversion.
constexpr size_t kFloatBufferSize = 64;
// Longest digit run of a 64-bit integer (octal).
constexpr size_t kDigitBufferSize = 24;
// Bytes of a dotted address and a hardware address.
constexpr int kInetBytes = 4;
constexpr int kHardwareBytes = 6;

constexpr char16_t kReplacementCharacter = 0xFFFD;

// Units go out until only the NUL's place is left.
class Writer {
 public:
  Writer(char16_t* out, size_t capacity) : out_(out), capacity_(capacity) {}
  bool full() const { return capacity_ == 0 || n_ + 1 >= capacity_; }
  bool put(char16_t unit) {
    if (full()) return false;
    out_[n_++] = unit;
    return true;
  }
  bool putAscii(const char* text, size_t length) {
    for (size_t i = 0; i < length; ++i) {
      if (!put(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
  }
  bool pad(char16_t unit, int count) {
    for (int i = 0; i < count; ++i) {
      if (!put(unit)) return false;
    }
    return true;
  }
  size_t finish() {
    if (capacity_ > 0) out_[n_] = 0;
    return n_;
  }

 private:
  char16_t* out_;
  size_t capacity_;
  size_t n_ = 0;
};

struct Spec {
  bool left = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  bool zero = false;
  int width = 0;
  int precision = -1;  // none
  int length = 0;      // 'h', 'l', 'L', or 'q' for "ll"
};

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

int clampWidth(long long value) { return value > kMaxFieldWidth ? kMaxFieldWidth : static_cast<int>(value); }

// Parses digits at *p; advances past them.
int parseNumber(const char16_t** p) {
  long long value = 0;
  while (isDigit(**p)) {
    value = value * 10 + (**p - u'0');
    if (value > kMaxFieldWidth) value = kMaxFieldWidth;
    ++*p;
  }
  return static_cast<int>(value);
}

// Writes `text` padded to the width (spaces; right-justified unless "-").
bool writePadded(Writer& w, const Spec& spec, const char16_t* text, int length) {
  const int fill = spec.width > length ? spec.width - length : 0;
  if (!spec.left && !w.pad(u' ', fill)) return false;
  for (int i = 0; i < length; ++i) {
    if (!w.put(text[i])) return false;
  }
  return spec.left ? w.pad(u' ', fill) : true;
}

bool writePaddedAscii(Writer& w, const Spec& spec, const char* text, int length) {
  const int fill = spec.width > length ? spec.width - length : 0;
  if (!spec.left && !w.pad(u' ', fill)) return false;
  if (!w.putAscii(text, static_cast<size_t>(length))) return false;
  return spec.left ? w.pad(u' ', fill) : true;
}

// The integer layout of printf: sign, prefix, precision zeros, digits.
bool writeInteger(Writer& w, const Spec& spec, uint64_t magnitude, bool negative, bool isSigned, unsigned base,
                  bool upper, const char* prefix) {
  const char* digits = upper ? kUpperDigits : kLowerDigits;
  char buffer[kDigitBufferSize];
  int count = 0;
  do {
    buffer[count++] = digits[magnitude % base];
    magnitude /= base;
  } while (magnitude != 0);
  char sign = 0;
  if (isSigned) {
    if (negative) {
      sign = '-';
    } else if (spec.plus) {
      sign = '+';
    } else if (spec.space) {
      sign = ' ';
    }
  }
  const int prefixLength = static_cast<int>(strlen(prefix));
  const int precisionZeros = spec.precision > count ? spec.precision - count : 0;
  const int body = (sign != 0 ? 1 : 0) + prefixLength + precisionZeros + count;
  const int fill = spec.width > body ? spec.width - body : 0;
  const bool zeroFill = spec.zero && !spec.left;
  if (!spec.left && !zeroFill && !w.pad(u' ', fill)) return false;
  if (sign != 0 && !w.put(static_cast<char16_t>(sign))) return false;
  if (!w.putAscii(prefix, static_cast<size_t>(prefixLength))) return false;
  if (zeroFill && !w.pad(u'0', fill)) return false;
  if (!w.pad(u'0', precisionZeros)) return false;
  for (int i = count - 1; i >= 0; --i) {
    if (!w.put(static_cast<unsigned char>(buffer[i]))) return false;
  }
  return spec.left ? w.pad(u' ', fill) : true;
}

bool writeFloat(Writer& w, const Spec& spec, double value) {
  // The layout of printf's "f" with the same flags, width and precision.
  char format[16];
  size_t f = 0;
  format[f++] = '%';
  if (spec.left) format[f++] = '-';
  if (spec.plus) format[f++] = '+';
  if (spec.space) format[f++] = ' ';
  if (spec.alternate) format[f++] = '#';
  if (spec.zero) format[f++] = '0';
  format[f++] = '*';
  format[f++] = '.';
  format[f++] = '*';
  format[f++] = 'f';
  format[f] = '\0';
  char buffer[kFloatBufferSize];
  const int width = spec.width < static_cast<int>(kFloatBufferSize) ? spec.width : kFloatBufferSize - 1;
  const int maxPrecision = static_cast<int>(kFloatBufferSize) - 1;
  const int precision = spec.precision < 0 ? 6 : (spec.precision > maxPrecision ? maxPrecision : spec.precision);
  int n = snprintf(buffer, sizeof(buffer), format, width, precision, value);
  if (n < 0) return true;
  if (n >= static_cast<int>(sizeof(buffer))) n = sizeof(buffer) - 1;
  return w.putAscii(buffer, static_cast<size_t>(n));
}

bool writeAddress(Writer& w, const Spec& spec, const unsigned char* bytes, bool hardware, bool upper) {
  if (bytes == nullptr) return writePaddedAscii(w, spec, "null", 4);
  char buffer[32];
  int n = 0;
  if (hardware) {
    for (int i = 0; i < kHardwareBytes; ++i) {
      n += snprintf(buffer + n, sizeof(buffer) - n, upper ? "%s%02X" : "%s%02x", i == 0 ? "" : ":", bytes[i]);
    }
  } else {
    n = snprintf(buffer, sizeof(buffer), "%u.%u.%u.%u", bytes[0], bytes[1], bytes[2], bytes[3]);
  }
  static_assert(kInetBytes == 4, "dotted address of four bytes");
  return writePaddedAscii(w, spec, buffer, n);
}

uint64_t readUnsigned(const Spec& spec, va_list& args) {
  if (spec.length == 'q') return va_arg(args, unsigned long long);
  const unsigned value = va_arg(args, unsigned);
  return spec.length == 'h' ? static_cast<uint16_t>(value) : value;
}

int64_t readSigned(const Spec& spec, va_list& args) {
  if (spec.length == 'q') return va_arg(args, long long);
  const int value = va_arg(args, int);
  return spec.length == 'h' ? static_cast<int16_t>(value) : value;
}

}  // namespace

size_t wideFormatV(char16_t* out, size_t capacity, const char16_t* format, va_list args) {
  Writer w(out, capacity);
  if (out == nullptr) return 0;
  if (format == nullptr) return w.finish();
  va_list ap;
  va_copy(ap, args);
  const char16_t* p = format;
  while (*p != 0 && !w.full()) {
    if (*p != u'%') {
      w.put(*p++);
      continue;
    }
    ++p;
    Spec spec;
    for (;; ++p) {
      if (*p == u'-') {
        spec.left = true;
      } else if (*p == u'+') {
        spec.plus = true;
      } else if (*p == u' ') {
        spec.space = true;
      } else if (*p == u'#') {
        spec.alternate = true;
      } else if (*p == u'0') {
        spec.zero = true;
      } else {
        break;
      }
    }
    if (*p == u'*') {
      ++p;
      const int value = va_arg(ap, int);
      if (value < 0) {
        spec.left = true;
        spec.width = clampWidth(-static_cast<long long>(value));
      } else {
        spec.width = clampWidth(value);
      }
    } else {
      spec.width = parseNumber(&p);
    }
    if (*p == u'.') {
      ++p;
      if (*p == u'*') {
        ++p;
        const int value = va_arg(ap, int);
        spec.precision = value < 0 ? 0 : clampWidth(value);
      } else {
        spec.precision = parseNumber(&p);
      }
    }
    if (*p == u'h') {
      spec.length = 'h';
      ++p;
    } else if (*p == u'l') {
      ++p;
      spec.length = 'l';
      if (*p == u'l') {
        spec.length = 'q';
        ++p;
      }
    } else if (*p == u'L') {
      spec.length = 'L';
      ++p;
    }
    const char16_t conversion = *p;
    if (conversion == 0) break;
    ++p;
    switch (conversion) {
      case u'd':
      case u'i': {
        const int64_t value = readSigned(spec, ap);
        const uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        writeInteger(w, spec, magnitude, value < 0, true, 10, false, "");
        break;
      }
      case u'u':
        writeInteger(w, spec, readUnsigned(spec, ap), false, false, 10, false, "");
        break;
      case u'o': {
        const uint64_t value = readUnsigned(spec, ap);
        writeInteger(w, spec, value, false, false, 8, false, spec.alternate && value != 0 ? "0" : "");
        break;
      }
      case u'x':
      case u'X': {
        const bool upper = conversion == u'X';
        writeInteger(w, spec, readUnsigned(spec, ap), false, false, 16, upper,
                     spec.alternate ? (upper ? "0X" : "0x") : "");
        break;
      }
      case u'p': {
        const uint64_t value = reinterpret_cast<uintptr_t>(va_arg(ap, void*));
        Spec pointer = spec;
        if (pointer.width == 0) {
          pointer.width = kPointerDefaultWidth;
          pointer.zero = true;
          pointer.left = false;
        }
        writeInteger(w, pointer, value, false, false, 16, false, "0x");
        break;
      }
      case u'c': {
        const char16_t unit = static_cast<char16_t>(va_arg(ap, int));
        writePadded(w, spec, &unit, 1);
        break;
      }
      case u's': {
        const char16_t* text = va_arg(ap, const char16_t*);
        if (text == nullptr) {
          static const char16_t kNull[] = u"null";
          text = kNull;
        }
        int length = 0;
        while ((spec.precision < 0 || length < spec.precision) && text[length] != 0 && length < INT_MAX) ++length;
        writePadded(w, spec, text, length);
        break;
      }
      case u'f':
        writeFloat(w, spec, va_arg(ap, double));
        break;
      case u'a':
      case u'A':
        writeAddress(w, spec, va_arg(ap, const unsigned char*), spec.length == 'l', conversion == u'A');
        break;
      case u'%':
        w.put(u'%');
        break;
      default:
        if (w.put(u'%')) w.put(conversion);
        break;
    }
  }
  va_end(ap);
  return w.finish();
}

size_t wideFormat(char16_t* out, size_t capacity, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const size_t n = wideFormatV(out, capacity, format, args);
  va_end(args);
  return n;
}

int utf16ToUtf8(const char16_t* text, char* out, int capacity) {
  const bool counting = out == nullptr || capacity <= 0;
  int n = 0;
  if (text != nullptr) {
    for (size_t i = 0; text[i] != 0; ++i) {
      uint32_t cp = text[i];
      if (cp >= 0xD800 && cp <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
        cp = 0x10000 + (((cp - 0xD800) << 10) | (static_cast<uint32_t>(text[i + 1]) - 0xDC00));
        ++i;
      } else if (cp >= 0xD800 && cp <= 0xDFFF) {
        cp = kReplacementCharacter;
      }
      unsigned char bytes[4];
      int length;
      if (cp < 0x80) {
        bytes[0] = static_cast<unsigned char>(cp);
        length = 1;
      } else if (cp < 0x800) {
        bytes[0] = static_cast<unsigned char>(0xC0 | (cp >> 6));
        bytes[1] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        length = 2;
      } else if (cp < 0x10000) {
        bytes[0] = static_cast<unsigned char>(0xE0 | (cp >> 12));
        bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        length = 3;
      } else {
        bytes[0] = static_cast<unsigned char>(0xF0 | (cp >> 18));
        bytes[1] = static_cast<unsigned char>(0x80 | ((cp >> 12) & 0x3F));
        bytes[2] = static_cast<unsigned char>(0x80 | ((cp >> 6) & 0x3F));
        bytes[3] = static_cast<unsigned char>(0x80 | (cp & 0x3F));
        length = 4;
      }
      if (!counting) {
        if (n + length + 1 > capacity) break;
        memcpy(out + n, bytes, static_cast<size_t>(length));
      } else if (n > INT_MAX - length - 1) {
        break;
      }
      n += length;
    }
  }
  if (counting) return n + 1;
  out[n] = '\0';
  return n;
}

}  // namespace rlq
