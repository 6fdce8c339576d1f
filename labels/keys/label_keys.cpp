/*
 * Builds the 64-bit keys and the readable ids of labels. Each key function formats its inputs into
 * a fixed stack buffer and passes that buffer with snprintf's result to KeyOfFormatted, so the
 * format string decides which labels share a key. The id functions count in UTF-16 units: they
 * copy the text first, add a tail prepared in a byte buffer, and write the terminator last. No
 * state is kept between calls.
 */
#include "labels/keys/label_keys.h"

#include <inttypes.h>
#include <stdio.h>

#include "glyph/text/string_hash_key.h"
#include "qtk/strings.h"

namespace veld {

namespace {

constexpr int32_t kPoiKeyBytes = 512;
constexpr int32_t kTextKeyBytes = 256;
constexpr int32_t kIdTailBytes = 256;
constexpr int32_t kBase36 = 36;
// The largest 64-bit id has 13 digits in base 36, so this bound is never what ends the digit loop.
constexpr int32_t kMaxBase36Digits = 20;

// The key of the first `written` bytes of `buffer` (snprintf's result,
// clamped to what the buffer holds).
uint64_t KeyOfFormatted(const char* buffer, int written, int32_t size) {
  if (written < 0) written = 0;
  // snprintf returns the length the whole string would have had. For 300 bytes formatted into 256
  // it returns 300, and hashing that many would read past the buffer; the clamp gives 255, which
  // leaves out the terminator.
  if (written > size - 1) written = size - 1;
  HashState state;
  HashString64(buffer, written, &state);
  return MakeLabelKey(state);
}

// UTF-8 form of a zero-terminated UTF-16 text into `bytes` (empty for null).
void TextToUtf8(const char16_t* text, char* bytes, int32_t size) {
  bytes[0] = '\0';
  if (text != nullptr) qtk::Utf16ToUtf8(text, bytes, size);
}

// Copies the text, at most `limit` units; returns the units copied.
int32_t CopyText(char16_t* out, const char16_t* text, int32_t limit) {
  // No terminator is written here; the callers add it once the tail is in place.
  int32_t n = 0;
  if (text == nullptr) return 0;
  while (n < limit && text[n] != 0) {
    out[n] = text[n];
    ++n;
  }
  return n;
}

// Appends the ASCII tail unit by unit while fewer than `limit` units are
// written; returns the new unit count.
int32_t AppendAscii(char16_t* out, int32_t n, int32_t limit, const char* tail) {
  // The cast keeps a byte above 0x7F from being sign-extended where char is signed.
  for (const char* p = tail; *p != '\0' && n < limit; ++p) out[n++] = static_cast<unsigned char>(*p);
  return n;
}

}  // namespace

uint64_t MakePoiKey(uint32_t styleIndex, uint32_t labelType, uint32_t classCode, const std::string& cardName) {
  char buffer[kPoiKeyBytes];
  // The hexadecimal fields take 56 bytes and the space one more, so at most the first 454 bytes of
  // the name take part in the key.
  const int written = snprintf(buffer, sizeof(buffer), "%.8X%.8X%.8X%.8X%.8X%.16" PRIx64 " %s", styleIndex, 0u, 0u,
                               labelType, classCode, static_cast<uint64_t>(0), cardName.c_str());
  return KeyOfFormatted(buffer, written, kPoiKeyBytes);
}

uint64_t MakeTextKey(int32_t anchorX, int32_t anchorY, uint32_t labelType, uint64_t featureId, const char16_t* text) {
  char utf8[kTextKeyBytes];
  char buffer[kTextKeyBytes];
  int written = 0;
  if (featureId == 0) {
    TextToUtf8(text, utf8, kTextKeyBytes);
    // The fields take 40 bytes, which leaves at most 215 bytes of the text in the key.
    written = snprintf(buffer, sizeof(buffer), "%.8X%.8X%.8X%.16" PRIX64 "%s", static_cast<uint32_t>(anchorX),
                       static_cast<uint32_t>(anchorY), labelType, featureId, utf8);
  } else {
    written = snprintf(buffer, sizeof(buffer), "%.8X%.8X%.8X%.16" PRIX64 "%s", 0u, 0u, 0u, featureId, "");
  }
  return KeyOfFormatted(buffer, written, kTextKeyBytes);
}

uint64_t MakeCollisionKey(uint32_t labelType, const char16_t* text) {
  char utf8[kTextKeyBytes];
  char buffer[kTextKeyBytes];
  TextToUtf8(text, utf8, kTextKeyBytes);
  const int written = snprintf(buffer, sizeof(buffer), "%.8X%s", labelType, utf8);
  return KeyOfFormatted(buffer, written, kTextKeyBytes);
}

char16_t* MakeIdString(char16_t* out, int32_t capacityBytes, int32_t type, int32_t x, int32_t y, int32_t z,
                       uint64_t featureId, int32_t g, const char16_t* text) {
  const int32_t cap = capacityBytes / 2;
  if (out == nullptr || cap < 1) return out;
  // One unit is held back for the terminator, so n stays at or below cap - 1 and out[n] is inside
  // the buffer.
  int32_t n = CopyText(out, text, cap - 1);
  char tail[kIdTailBytes];
  if (featureId != 0) {
    char digits[kMaxBase36Digits];
    int32_t count = 0;
    // The remainders come lowest digit first: 46 gives 'A' and then '1', and the next loop turns
    // them round to "1A".
    for (uint64_t v = featureId; v != 0 && count < kMaxBase36Digits; v /= kBase36) {
      const int32_t d = static_cast<int32_t>(v % kBase36);
      digits[count++] = static_cast<char>(d < 10 ? '0' + d : 'A' + d - 10);
    }
    int32_t at = 0;
    while (count > 0) tail[at++] = digits[--count];
    if (type == kIdStringHexType) {
      snprintf(tail + at, sizeof(tail) - at, "-%x", kIdStringHexType);
    } else {
      snprintf(tail + at, sizeof(tail) - at, "-%d", g);
    }
    // The tail is UTF-8 by contract; the converter stops at the capacity.
    n += qtk::Utf8ToUtf16(tail, out + n, cap - n, u'\xFFFD');
  } else if (text == nullptr) {
    // Nothing was copied for a null text, so this form has no leading comma.
    snprintf(tail, sizeof(tail), "%d,%d,%d,%d", g, x, y, z);
    n = AppendAscii(out, n, cap - 1, tail);
  } else if (n < cap - 1) {
    snprintf(tail, sizeof(tail), ",%d,%d,%d,%d", g, x, y, z);
    n = AppendAscii(out, n, cap - 1, tail);
  }
  out[n] = 0;
  return out + n;
}

char16_t* MakeIdStringWithValues(char16_t* out, int32_t capacityBytes, const char16_t* text, const int32_t* values,
                                 int32_t count) {
  const int32_t cap = capacityBytes / 2;
  if (out == nullptr || cap < 1) return out;
  int32_t n = CopyText(out, text, cap - 1);
  char tail[kIdTailBytes];
  int32_t used = 0;
  tail[0] = '\0';
  for (int32_t i = 0; values != nullptr && i < count; ++i) {
    const int32_t room = kIdTailBytes - used;
    const int written = snprintf(tail + used, static_cast<size_t>(room), ",%d", values[i]);
    if (written < 0 || written >= room) {
      // The failed snprintf may have left part of a number behind; ending the tail at `used` drops
      // that piece whole.
      tail[used] = '\0';
      break;
    }
    used += written;
  }
  // The capacity of `out` can still cut the tail in the middle of a number.
  n = AppendAscii(out, n, cap - 1, tail);
  out[n] = 0;
  return out + n;
}

bool IsTemplateKey(const std::string& text) {
  // The length test comes first because back() needs a non-empty string; it also turns down "${}",
  // which has no name inside.
  return text.size() > 3 && text.compare(0, 2, "${") == 0 && text.back() == '}';
}

}  // namespace veld
