/*
 * Appends font metrics and glyph requests to a byte vector as a flat run of 32-bit integers and
 * counted byte strings. The fields carry no tags, so the order of the calls in the two Serialize
 * functions is the format itself, and a reader must take them in that order. UTF-16 text becomes
 * UTF-8 under two different rules: a character is cut short at its limits, while its run is either
 * sent whole or left out.
 */
#include "glyph/engine/glyph_request_bytes.h"

#include <math.h>
#include <string.h>

#include "glyph/text/char_classes.h"

namespace glyph {

namespace {

constexpr float kFixedScale = 1000.0f;

// Shifts an unsigned copy, so a negative value goes out as its plain bits, lowest byte first: 258
// gives 02 01 00 00 and -1 gives four FF bytes.
void PutInt(std::vector<uint8_t>* out, int32_t value) {
  const uint32_t bits = static_cast<uint32_t>(value);
  for (int shift = 0; shift < 32; shift += 8) out->push_back(static_cast<uint8_t>(bits >> shift));
}

// Truncates toward zero; values that do not fit (and NaN) give 0 or the
// nearest end of the range.
int32_t ToInt(float value) {
  if (isnan(value)) return 0;
  // As a float this limit is 2147483648, so the test catches exactly the values too large for the
  // cast below, which would be undefined for them.
  if (value >= 2147483647.0f) return INT32_MAX;
  if (value <= -2147483648.0f) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void PutBytes(std::vector<uint8_t>* out, const char* bytes, size_t count) {
  PutInt(out, static_cast<int32_t>(count));
  out->insert(out->end(), bytes, bytes + count);
}

// The character's UTF-8 form: of its first 31 units (up to a 0 unit), whole
// characters only, at most 63 bytes.
std::vector<char> RequestUtf8(const uint16_t* units, uint32_t count) {
  std::vector<char> bytes;
  if (units == nullptr) return bytes;
  if (count > kRequestMaxUnits) count = kRequestMaxUnits;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t codePoint = units[i];
    if (codePoint == 0) break;
    uint32_t used = 1;
    if (codePoint >= 0xD800 && codePoint < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      // Joins the two surrogates: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      used = 2;
    }
    char encoded[kUtf8MaxBytes];
    const int32_t length = encodeUtf8(codePoint, encoded);
    // Ends the conversion instead of skipping: with 62 bytes held, a two-byte character stops it
    // even if a one-byte character follows.
    if (length <= 0 || bytes.size() + static_cast<size_t>(length) > kRequestMaxUtf8Bytes) break;
    bytes.insert(bytes.end(), encoded, encoded + length);
    i += used - 1;
  }
  return bytes;
}

// The UTF-8 form of a request's run window, every unit converted (a lone
// surrogate makes none); empty without a window, for one longer than
// kRequestMaxContextUnits or one the character does not lie in.
std::vector<char> ContextUtf8(const GlyphDataRequest& request) {
  std::vector<char> bytes;
  const uint32_t count = request.contextCount;
  // The start is compared with count before count - contextStart is formed, so the unsigned
  // difference cannot wrap. With count 10 and start 8, a length of 3 fails because only 2 units
  // remain.
  if (request.context == nullptr || count == 0 || count > kRequestMaxContextUnits || request.contextLength == 0 ||
      request.contextStart > count || request.contextLength > count - request.contextStart) {
    return bytes;
  }
  const uint16_t* units = request.context;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t codePoint = units[i];
    if (codePoint >= 0xD800 && codePoint < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
      codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (codePoint >= 0xD800 && codePoint < 0xE000) {
      return std::vector<char>();
    }
    char encoded[kUtf8MaxBytes];
    const int32_t length = encodeUtf8(codePoint, encoded);
    if (length <= 0) return std::vector<char>();
    bytes.insert(bytes.end(), encoded, encoded + length);
  }
  return bytes;
}

// Searches within the field's size because a text that fills all 32 bytes has no terminator; its
// length is then 32.
size_t TextLength(const char (&text)[32]) {
  const void* end = memchr(text, 0, sizeof(text));
  return end != nullptr ? static_cast<size_t>(static_cast<const char*>(end) - text) : sizeof(text);
}

}  // namespace

void SerializeFontMetricsRequest(const FontMetricsRequest& request, std::vector<uint8_t>* out) {
  if (out == nullptr) return;
  PutInt(out, ToInt(request.size * kFixedScale));
  PutInt(out, static_cast<int32_t>(request.style != nullptr ? request.style->word : FontStyle::kDefault));
  // The flag keeps an empty name apart from no name: an empty one writes 1 and a count of 0, a
  // null one writes just 0.
  if (request.name != nullptr) {
    PutInt(out, 1);
    PutBytes(out, request.name, strlen(request.name));
  } else {
    PutInt(out, 0);
  }
  PutBytes(out, request.text, TextLength(request.text));
}

void SerializeGlyphDataRequest(const GlyphDataRequest& request, std::vector<uint8_t>* out) {
  if (out == nullptr) return;
  const std::vector<char> utf8 = RequestUtf8(request.units, request.count);
  PutBytes(out, utf8.data(), utf8.size());
  Font font = request.font;
  PutInt(out, static_cast<int32_t>(font.getFaceWord().word));
  PutInt(out, ToInt(font.getSize()));
  PutBytes(out, font.getName().data(), font.getName().size());
  const FontMetrics& metrics = font.getFontMetrics();
  PutInt(out, ToInt(metrics.at * kFixedScale));
  PutInt(out, ToInt(metrics.dt * kFixedScale));
  PutInt(out, ToInt(metrics.ld * kFixedScale));
  PutInt(out, ToInt(metrics.ht * kFixedScale));
  PutInt(out, request.drawingMode);
  PutInt(out, ToInt(request.stroke * kFixedScale));
  PutBytes(out, request.text, TextLength(request.text));
  PutInt(out, request.emoji);
  PutInt(out, request.distanceField);
  if (request.metrics != nullptr) {
    PutInt(out, 1);
    PutInt(out, ToInt(request.metrics->w));
    PutInt(out, ToInt(request.metrics->h));
    PutInt(out, ToInt(request.metrics->l * kFixedScale));
    PutInt(out, ToInt(request.metrics->t * kFixedScale));
    PutInt(out, ToInt(request.metrics->ad * kFixedScale));
  } else {
    PutInt(out, 0);
  }
  // The run window goes whole or not at all: its offsets are in its units.
  const std::vector<char> context = ContextUtf8(request);
  // Unlike the metrics above, a run that is left out writes no 0 flag; the bytes then end with the
  // metrics part.
  if (context.empty()) return;
  PutInt(out, 1);
  PutBytes(out, context.data(), context.size());
  // Start and length still count UTF-16 units although the window went out as UTF-8, so a reader
  // must count a four-byte character as two units.
  PutInt(out, static_cast<int32_t>(request.contextStart));
  PutInt(out, static_cast<int32_t>(request.contextLength));
  PutInt(out, request.rightToLeft != 0 ? 1 : 0);
}

}  // namespace glyph
