/*
 * Builds the JSON and query texts that the smart map sends, reads the encoded texts it receives,
 * and maps packed numbers, anchors and style indexes to display values. The JSON builders share
 * small writer helpers that keep odd strings and numbers valid, and the decoders first recover raw
 * bytes, then interpret them. Malformed input leads to a fallback value, a replacement character
 * or a shortened result rather than an error report. The functions are independent of each other's
 * call order, because what they carry over lives in the caller's arguments.
 */
#include "map_modules/business/smartmap/smart_map_text.h"

#include <math.h>
#include <rapidjson/reader.h>

#include "map_modules/business/smartmap/smart_map_text_constants.h"
#include "qtk/dyobj_json.h"
#include "qtk/strings.h"
#include "render/system/technique.h"

namespace veld {

namespace {

using qtk::dyobj::DyobjJsonBuffer;
using qtk::dyobj::DyobjJsonWriter;

constexpr char16_t kReplacementCharacter = 0xFFFD;

void writeKey(DyobjJsonWriter& writer, const char* key) { writer.Key(key); }

void writeText(DyobjJsonWriter& writer, const std::string& text) {
  // The explicit length keeps text after an embedded NUL, which a plain C string call would cut
  // off.
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
}

// JSON has no spelling for NaN or infinity, and a key must be followed by a value, so 0 takes
// their place.
void writeNumber(DyobjJsonWriter& writer, double value) { writer.Double(isfinite(value) ? value : 0.0); }

bool isSingleJsonValue(const std::string& json) {
  // The stream below ends at the first NUL, so anything behind one would be embedded without
  // having been parsed.
  if (json.find('\0') != std::string::npos) return false;
  rapidjson::Reader reader;
  rapidjson::BaseReaderHandler<> handler;
  rapidjson::StringStream stream(json.c_str());
  // Iterative parsing: nesting depth costs no stack.
  return !reader.Parse<rapidjson::kParseIterativeFlag>(stream, handler).IsError();
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The index of a character in the base64 alphabet, or -1.
int base64Index(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == kSmartMapBase64Alphabet[62]) return 62;
  if (c == kSmartMapBase64Alphabet[63]) return 63;
  return -1;
}

// Appends the UTF-16 form of UTF-8 bytes; an ill-formed sequence (the
// longest start of a well-formed one, or one byte) gives one U+FFFD.
void appendUtf8AsUtf16(const std::string& bytes, std::u16string& out) {
  const size_t n = bytes.size();
  size_t i = 0;
  while (i < n) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative and
    // pass for ASCII.
    const uint8_t lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80) {
      out.push_back(lead);
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t code = 0;
    // Bounds for the next continuation byte. Some leads narrow them for the second byte only,
    // which is where overlong forms, surrogates and too large codes show.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0F;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07;
      if (lead == 0xF0) low = 0x90;   // no overlong forms
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    } else {
      // A stray continuation byte, 0xC0, 0xC1 or anything above 0xF4 cannot start a sequence.
      out.push_back(kReplacementCharacter);
      ++i;
      continue;
    }
    size_t taken = 1;
    bool complete = true;
    while (taken < length) {
      if (i + taken >= n) {
        complete = false;
        break;
      }
      const uint8_t c = static_cast<uint8_t>(bytes[i + taken]);
      if (c < low || c > high) {
        complete = false;
        break;
      }
      // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      code = (code << 6) | (c & 0x3F);
      low = 0x80;
      high = 0xBF;
      ++taken;
    }
    // Skips only the accepted bytes, so the byte that broke a sequence is read again as a lead: E2
    // 82 41 gives U+FFFD and then "A".
    i += taken;
    if (!complete) {
      out.push_back(kReplacementCharacter);
    } else if (code >= 0x10000) {
      // Codes above the 16-bit range become a surrogate pair: U+1F600 leaves 0xF600, whose upper
      // bits give 0xD83D and lower ten bits 0xDE00.
      code -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (code >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (code & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
}

}  // namespace

std::string makeMapStateJson(int32_t mapMode, int32_t mapTime, int32_t mapState, bool service) {
  DyobjJsonBuffer buffer;
  DyobjJsonWriter writer(buffer);
  writer.StartObject();
  writeKey(writer, "mapMode");
  writer.Int(mapMode);
  writeKey(writer, "mapTime");
  writer.Int(mapTime);
  writeKey(writer, "mapState");
  writer.Int(mapState);
  if (service) {
    writeKey(writer, "service");
    writer.String(kMapStateServiceValue);
  }
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string makeMapActiveJson(int32_t active) {
  DyobjJsonBuffer buffer;
  DyobjJsonWriter writer(buffer);
  writer.StartObject();
  writeKey(writer, "mapActive");
  writer.Int(active);
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string wrapCustomJson(const std::string& json) {
  // The text goes in byte for byte, keeping its spacing and number spelling. Empty text is not a
  // JSON value, so it takes the path below and becomes an empty string.
  if (isSingleJsonValue(json)) return "{\"customJson\":" + json + "}";
  DyobjJsonBuffer buffer;
  DyobjJsonWriter writer(buffer);
  writer.StartObject();
  writeKey(writer, "customJson");
  writeText(writer, json);
  writer.EndObject();
  return std::string(buffer.GetString(), buffer.GetSize());
}

std::string makeCategoryQuery(const std::string& categoryId, int64_t sceneId) {
  // Encoding keeps a "&" or "=" inside the id from being read as a further query field.
  return qtk::StringPrintf("type=%d&category_id=", kCategoryQueryType) + urlEncode(categoryId) +
         qtk::StringPrintf("&scene_id=%lld", static_cast<long long>(sceneId));
}

std::string makeClickFragment(const std::string& clickId, const std::string& fc, double x, double y, double z,
                              int32_t type) {
  DyobjJsonBuffer buffer;
  DyobjJsonWriter writer(buffer);
  writer.StartObject();
  writeKey(writer, "click_id");
  writeText(writer, clickId);
  writeKey(writer, "fc");
  writeText(writer, fc);
  writeKey(writer, "x");
  writeNumber(writer, x);
  writeKey(writer, "y");
  writeNumber(writer, y);
  writeKey(writer, "z");
  writeNumber(writer, z);
  writeKey(writer, "type");
  writer.Int(type);
  writer.EndObject();
  // The object's members without its braces, after a comma.
  std::string members(buffer.GetString() + 1, buffer.GetSize() - 2);
  // The leading comma means the fragment fits only behind an existing member and before the
  // closing brace of an object.
  return "," + members;
}

std::string joinWithComma(const std::string& first, const std::string& second) { return first + "," + second; }

size_t splitNonEmpty(std::vector<std::string>& out, const std::string& text, const std::string& separator) {
  if (text.empty() || separator.empty()) return 0;
  size_t count = 0;
  size_t start = 0;
  // Reaching the end sets start past text.size(), because the separator is not empty, and that
  // ends the loop. "a,,b" cut at "," appends "a" and "b" and answers 2; pieces already in out
  // stay.
  while (start <= text.size()) {
    size_t at = text.find(separator, start);
    if (at == std::string::npos) at = text.size();
    if (at > start) {
      out.push_back(text.substr(start, at - start));
      ++count;
    }
    start = at + separator.size();
  }
  return count;
}

std::string& replaceAll(std::string& text, const std::string& pattern, const std::string& replacement) {
  if (pattern.empty()) return text;
  size_t at = text.find(pattern);
  while (at != std::string::npos) {
    text.replace(at, pattern.size(), replacement);
    // Searching on behind the inserted text is what lets "a" be replaced by "aa" without looping
    // forever.
    at = text.find(pattern, at + replacement.size());
  }
  return text;
}

std::string urlEncode(const std::string& text) {
  std::string out;
  // The escaper takes an int length, so longer text gives an empty result instead of a wrapped
  // length.
  if (text.size() > static_cast<size_t>(INT32_MAX)) return out;
  if (!qtk::UrlEscapeComponent(text.data(), static_cast<int>(text.size()), &out)) out.clear();
  return out;
}

std::u16string urlDecodeToUtf16(const std::string& text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // The bound requires both digits to be present: "%41%4" becomes "A%4". A "+" is not turned
    // into a space.
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 && hexValue(text[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2])));
      i += 2;
    } else {
      bytes.push_back(text[i]);
    }
  }
  // Conversion waits until all escapes are bytes, since one character may span several of them, as
  // in "%E2%82%AC".
  std::u16string out;
  out.reserve(bytes.size());
  appendUtf8AsUtf16(bytes, out);
  return out;
}

std::vector<uint8_t> decodeVariantBase64(const std::string& text) {
  std::vector<uint8_t> out;
  // An upper bound for the output: 10 characters reserve 8 bytes and yield at most 7.
  out.reserve(text.size() / 4 * 3 + 2);
  uint32_t group = 0;
  int32_t filled = 0;
  for (char c : text) {
    const int index = base64Index(c);
    if (index < 0) break;  // "=" or a character outside the alphabet
    group = (group << 6) | static_cast<uint32_t>(index);
    if (++filled == 4) {
      out.push_back(static_cast<uint8_t>(group >> 16));
      out.push_back(static_cast<uint8_t>(group >> 8));
      out.push_back(static_cast<uint8_t>(group));
      group = 0;
      filled = 0;
    }
  }
  // An unfinished group holds 12 or 18 bits, and the low 4 or 2 are padding to shift out. "TQ"
  // gives 1232, and 1232 >> 4 is 77, "M"; "TWE" gives the two bytes of "Ma".
  if (filled == 2) {
    out.push_back(static_cast<uint8_t>(group >> 4));
  } else if (filled == 3) {
    out.push_back(static_cast<uint8_t>(group >> 10));
    out.push_back(static_cast<uint8_t>(group >> 2));
  }
  return out;
}

uint32_t nextSmartId() { return vitrel::NextUniqueId() + kSmartIdOffset; }

void accumulateSeconds(float& total, float& last, float current) {
  // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
  if (!(current > 0.0f && current < kAccumulateSecondsLimit)) return;
  // Adds the previous reading, so the newest one stays in last until the next accepted call.
  // Starting from zeros, 2000 and then 3000 leave total at 2 and last at 3000.
  total += last / kMillisecondsPerSecond;
  last = current;
}

float decodePackedValue(int32_t packed, float& first, float& second) {
  second = static_cast<float>(packed % kPackedValueDivisor);
  const int32_t q = packed / kPackedValueDivisor;
  // 4250 gives q = 4, so first is 410 and second 250; 20005 lies past the table and gives 20 and
  // 5. Truncation sends -500 to q = 0, hence entry 0 with second = -500.
  first = q >= 0 && q < kPackedValueTableSize ? kPackedValueTable[q] : static_cast<float>(q);
  return first;
}

int32_t anchorToDirection(float x, float y) {
  const double dx = x;
  const double dy = y;
  // Must run on the raw values: clamping would turn the unset mark into 0 and report the
  // upper-left corner. Both fractions have to be unset.
  if (fabs(dx - kAnchorUnset) <= kAnchorUnsetTolerance && fabs(dy - kAnchorUnset) <= kAnchorUnsetTolerance) {
    return kDirectionNone;
  }
  // NaN clamps to 0 like a value below the range.
  const double cx = dx >= 0.0 ? (dx <= 1.0 ? dx : 1.0) : 0.0;
  const double cy = dy >= 0.0 ? (dy <= 1.0 ? dy : 1.0) : 0.0;
  auto near = [](double a, double b) { return fabs(a - b) <= kAnchorTolerance; };
  // Edge midpoints come before the quadrants, otherwise (0, 0.5000005) would count as lower left
  // instead of left.
  if (near(cx, 0.0) && near(cy, 0.5)) return kDirectionLeft;
  if (near(cx, 1.0) && near(cy, 0.5)) return kDirectionRight;
  if (near(cx, 0.5) && near(cy, 1.0)) return kDirectionBottom;
  if (near(cx, 0.5) && near(cy, 0.0)) return kDirectionTop;
  if (cx < 0.5 && cy > 0.5) return kDirectionLowerLeft;
  if (cx > 0.5 && cy > 0.5) return kDirectionLowerRight;
  if (cx > 0.5 && cy < 0.5) return kDirectionUpperRight;
  if (cx < 0.5 && cy < 0.5) return kDirectionUpperLeft;
  // Left for points on a centre line away from the edge midpoints, such as (0.5, 0.5) or (0.3,
  // 0.5).
  return kDirectionUnknown;
}

int32_t weightForIndex(int32_t index) {
  // Index 4 gives 400, while -1 and 11 fall outside the table and give 700.
  return index >= 0 && index < kWeightTableSize ? kWeightTable[index] : kWeightDefault;
}

}  // namespace veld
