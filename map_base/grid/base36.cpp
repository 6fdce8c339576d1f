#include "map_base/grid/base36.h"

#include <string.h>

namespace maco {

namespace {
constexpr uint64_t kBase36Radix = 36;
constexpr uint64_t kFirstLetterDigit = 10;
}  // namespace

uint64_t DecodeBase36(const char* text) {
  if (text == nullptr) return 0;
  const size_t length = strnlen(text, kMaxBase36Digits + 1);
  if (length > static_cast<size_t>(kMaxBase36Digits)) return 0;
  uint64_t value = 0;
  for (size_t i = 0; i < length; ++i) {
    const char c = text[i];
    uint64_t digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<uint64_t>(c - '0');
    if (c >= 'A' && c <= 'Z') digit = kFirstLetterDigit + static_cast<uint64_t>(c - 'A');
    value = value * kBase36Radix + digit;
  }
  return value;
}

}  // namespace maco
