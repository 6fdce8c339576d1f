/*
 * Percent-encodes and decodes text, joins parameters into a query string, and renders a whole
 * request as readable text. The functions keep no state, and encoding and the body dump share one
 * table of hex digits.
 */
#include "map_data/online/http_request_params.h"

#include <stdio.h>

namespace fsdata {
namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";
constexpr int kHexBase = 16;
constexpr int kNibbleBits = 4;
constexpr unsigned kNibbleMask = 0xF;
constexpr size_t kEscapeLength = 3;  // "%XX"
constexpr unsigned char kFirstPrintable = 0x20;
constexpr unsigned char kLastPrintable = 0x7E;

// Compares ASCII ranges directly, so the result does not depend on the locale as isalnum would.
bool isUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  // -1 cannot be a digit value, so percentDecode can tell a malformed escape from "%00".
  return -1;
}

void dumpMap(std::string& out, const char* name, const std::map<std::string, std::string>& map) {
  out += name;
  out += ": ";
  out += std::to_string(map.size());
  out += "\n";
  for (const auto& entry : map) {
    out += "  ";
    out += entry.first;
    out += " = ";
    out += entry.second;
    out += "\n";
  }
}

void dumpNumber(std::string& out, const char* name, int64_t value) {
  out += name;
  out += ": ";
  out += std::to_string(value);
  out += "\n";
}

}  // namespace

std::string percentEncode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    // Unsigned, so that bytes from 0x80 up are not sign-extended by the shift. Text is escaped
    // byte by byte: a space becomes "%20", and the two UTF-8 bytes C3 A9 become "%C3%A9".
    const unsigned char c = static_cast<unsigned char>(ch);
    if (isUnreserved(c)) {
      out += ch;
    } else {
      out += '%';
      out += kHexDigits[(c >> kNibbleBits) & kNibbleMask];
      out += kHexDigits[c & kNibbleMask];
    }
  }
  return out;
}

// Decodes in one pass, so "%2541" gives "%41" and not "A". Malformed or cut-off escapes such as
// "%zz" or "%4" are kept as they stand, and '+' is not turned into a space.
std::string percentDecode(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && text.size() - i >= kEscapeLength) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * kHexBase + low);
        // Skips the two digits; the loop's own ++i steps over the '%'. In "%2F" the digits 2 and
        // 15 give 2 * 16 + 15 = 47, which is '/'.
        i += kEscapeLength - 1;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// The map's sorted order makes the result repeatable: b=2 and a="x y" give "a=x%20y&b=2". Both
// sides are encoded, so an '&' or '=' inside a value cannot pass for a separator.
std::string encodeParams(const std::map<std::string, std::string>& params) {
  std::string out;
  for (const auto& entry : params) {
    if (!out.empty()) out += '&';
    out += percentEncode(entry.first);
    out += '=';
    out += percentEncode(entry.second);
  }
  return out;
}

std::string dumpRequestParams(const RequestParams& params) {
  std::string out;
  dumpNumber(out, "requestKind", params.requestKind);
  dumpNumber(out, "method", params.method);
  out += "url: " + params.url + "\n";
  dumpMap(out, "headers", params.headers);
  dumpMap(out, "urlParams", params.urlParams);
  dumpNumber(out, "noCompress", params.noCompress);
  dumpNumber(out, "bodyFromParams", params.bodyFromParams);
  dumpMap(out, "params", params.params);
  dumpNumber(out, "timeoutSetting", params.timeoutSetting);
  dumpNumber(out, "priorityLevel", params.priorityLevel);
  dumpNumber(out, "serviceCode", params.serviceCode);
  out += "signParams:";
  for (const std::string& name : params.signParams) out += " " + name;
  out += "\nomitParams:";
  for (const std::string& name : params.omitParams) out += " " + name;
  out += "\n";
  // A null body counts as length 0 whatever bodyLength says, which keeps the loop below from
  // reading through it.
  const uint64_t bodyLength = params.body != nullptr ? params.bodyLength : 0;
  dumpNumber(out, "body length", static_cast<int64_t>(bodyLength));
  if (bodyLength != 0) {
    // Printable bytes as they are, the rest escaped, all on one line.
    out += "body: ";
    for (uint64_t i = 0; i < bodyLength; ++i) {
      const unsigned char c = params.body[i];
      const char ch = static_cast<char>(c);
      if (c == '\n') {
        out += "\\n";
      } else if (c == '\t') {
        out += "\\t";
      } else if (c == '\\') {
        // Doubled so that a backslash followed by 'n' in the body can be told from a real line
        // break, which is written as "\n".
        out += "\\\\";
      } else if (c >= kFirstPrintable && c <= kLastPrintable) {
        out += ch;
      } else {
        out += "\\x";
        out += kHexDigits[(c >> kNibbleBits) & kNibbleMask];
        out += kHexDigits[c & kNibbleMask];
      }
    }
    out += "\n";
  }
  return out;
}

}  // namespace fsdata
