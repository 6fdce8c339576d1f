/*
 * Converts between 64-bit values and their base-36 text by repeated division and multiplication. A
 * value of 36^10 or more encodes to over ten digits, which the decoder turns into 0, so only
 * smaller values survive a round trip.
 */
#include "map_base/core/keys/base36.h"

#include <string.h>

namespace maco {

namespace {
constexpr uint64_t kBase36Radix = 36;
constexpr uint64_t kFirstLetterDigit = 10;
}  // namespace

void EncodeBase36(uint64_t value, char* out) {
  if (value == 0 || out == nullptr) return;
  memset(out, 0, kBase36BufferSize);
  // Division yields the lowest digit first, so digits collect here and are then reversed: 46 gives
  // 'A', then '1', and is written as "1A".
  char digits[kBase36BufferSize];
  int count = 0;
  for (; value != 0; value /= kBase36Radix) {
    const uint64_t digit = value % kBase36Radix;
    digits[count++] = static_cast<char>(digit < kFirstLetterDigit ? '0' + digit : 'A' + (digit - kFirstLetterDigit));
  }
  for (int i = 0; i < count; ++i) out[i] = digits[count - 1 - i];
}

uint64_t DecodeBase36(const char* text) {
  if (text == nullptr) return 0;
  // Scanning one character past the limit tells an overlong text from a full one. Ten digits stay
  // below 36^10, so `value` cannot overflow.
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
