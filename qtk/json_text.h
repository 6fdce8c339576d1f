// The strict check of JSON text from outside (server answers, host
// documents) before a lenient tree parser reads it. A lenient parser takes
// text that is no JSON: raw control characters and NUL bytes inside
// strings (a key "code\0..." then reads as "code"), bytes after the value,
// a member named twice (the later one silently hidden or winning). The
// check reads the bytes once with RapidJSON's strict reader and answers
// whether they are exactly one JSON value (RFC 8259) with no key twice in
// any object, within a bounded nesting depth.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace qtk {

// Deepest nesting of objects and arrays the check accepts.
inline constexpr int32_t kJsonTextMaxDepth = 512;

struct JsonTextRules {
  // One NUL byte as the very last byte is taken as the terminator of a C
  // text handed over with its length, not as a byte after the value.
  bool terminatorAllowed = false;
};

// True when the `size` bytes at `text` are one JSON value, with white space
// around it only and every object's keys distinct. False otherwise, with a
// one-line reason in `reason` when it is not null (the byte offset and what
// was found there).
bool CheckJsonText(const uint8_t* text, size_t size, const JsonTextRules& rules, std::string* reason);
inline bool CheckJsonText(const std::string& text, std::string* reason = nullptr) {
  return CheckJsonText(reinterpret_cast<const uint8_t*>(text.data()), text.size(), JsonTextRules(), reason);
}

}  // namespace qtk
