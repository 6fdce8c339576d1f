#include "qtk/json_text.h"

#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>
#include <stdio.h>

#include <vector>

namespace qtk {

namespace {

// One value and no more (the bytes after it are looked at here), strings
// valid UTF-8; raw control characters, NaN and infinities are refused by
// the reader's default grammar.
constexpr unsigned kJsonTextParseFlags = rapidjson::kParseStopWhenDoneFlag | rapidjson::kParseValidateEncodingFlag;
constexpr size_t kReasonBytes = 160;
constexpr size_t kKeyShownBytes = 40;

bool IsJsonBlank(uint8_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Tracks the open containers: the nesting depth and the keys seen so far in
// every open object.
class StrictHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, StrictHandler> {
 public:
  bool Default() { return true; }
  bool StartObject() {
    objects_.emplace_back();
    kinds_.push_back(true);
    return Deeper();
  }
  bool Key(const char* text, rapidjson::SizeType length, bool) {
    std::vector<std::string>& keys = objects_.back();
    const std::string key(text, length);
    for (const std::string& seen : keys) {
      if (seen == key) {
        duplicate_ = key;
        return false;
      }
    }
    keys.push_back(key);
    return true;
  }
  bool EndObject(rapidjson::SizeType) {
    objects_.pop_back();
    kinds_.pop_back();
    return true;
  }
  bool StartArray() {
    kinds_.push_back(false);
    return Deeper();
  }
  bool EndArray(rapidjson::SizeType) {
    kinds_.pop_back();
    return true;
  }

  const std::string& duplicate() const { return duplicate_; }
  bool tooDeep() const { return tooDeep_; }

 private:
  bool Deeper() {
    tooDeep_ = kinds_.size() > static_cast<size_t>(kJsonTextMaxDepth);
    return !tooDeep_;
  }

  std::vector<std::vector<std::string>> objects_;
  std::vector<bool> kinds_;  // true: an object
  std::string duplicate_;
  bool tooDeep_ = false;
};

void SetReason(std::string* reason, const char* format, size_t offset, const char* what) {
  if (reason == nullptr) return;
  char text[kReasonBytes];
  snprintf(text, sizeof text, format, offset, what);
  *reason = text;
}

}  // namespace

bool CheckJsonText(const uint8_t* text, size_t size, const JsonTextRules& rules, std::string* reason) {
  if (reason != nullptr) reason->clear();
  if (text == nullptr || size == 0) {
    SetReason(reason, "offset %zu: %s", 0, "no text");
    return false;
  }
  size_t end = size;
  if (rules.terminatorAllowed && text[size - 1] == '\0') --end;
  rapidjson::MemoryStream stream(reinterpret_cast<const char*>(text), end);
  rapidjson::Reader reader;
  StrictHandler handler;
  const rapidjson::ParseResult result = reader.Parse<kJsonTextParseFlags>(stream, handler);
  if (result.IsError()) {
    if (!handler.duplicate().empty()) {
      const std::string shown = handler.duplicate().substr(0, kKeyShownBytes);
      SetReason(reason, "offset %zu: the key \"%s\" is given twice", result.Offset(), shown.c_str());
    } else if (handler.tooDeep()) {
      SetReason(reason, "offset %zu: %s", result.Offset(), "nested too deep");
    } else {
      SetReason(reason, "offset %zu: %s", result.Offset(), rapidjson::GetParseError_En(result.Code()));
    }
    return false;
  }
  // The reader stops after the value: only white space may follow it (a
  // NUL byte inside the bytes reads as their end to the reader, so it is
  // looked for here).
  size_t at = stream.Tell();
  while (at < end && IsJsonBlank(text[at])) ++at;
  if (at != end) {
    SetReason(reason, "offset %zu: %s", at, "bytes after the value");
    return false;
  }
  return true;
}

}  // namespace qtk
