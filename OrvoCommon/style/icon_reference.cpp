/*
 * Parses a small JSON text and fills an icon reference from its "src" and "style" members, using
 * hand-written matchers in place of regular expressions. The matchers return views into the
 * searched text, and numbers and names are copied to the output only after a whole pattern has
 * matched. "src" is read first and "style" second, so values from the style win where both give
 * one.
 */
#include "OrvoCommon/style/icon_reference.h"

#include <string.h>

#include <string_view>

#include "OrvoCommon/style/small_json.h"

namespace orvo_common {
namespace {

// The texts the reference patterns are made of.
constexpr std::string_view kLocalIconPrefix = "local://localpath/";
constexpr std::string_view kIconNameKey = "?iconName=";
constexpr std::string_view kBackgroundUrlPrefix = "background-image:url(";
constexpr std::string_view kHeightKey = "height:";
constexpr std::string_view kWidthKey = ";width:";

bool IconIsDigit(char c) { return c >= '0' && c <= '9'; }
bool IconIsWordChar(char c) { return IconIsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }

// The run of characters from `at` that `accept` takes.
template <typename Accept>
size_t RunLength(std::string_view text, size_t at, Accept accept) {
  // A start at the end of the text gives a run of 0, so callers need no bounds check of their own.
  size_t end = at;
  while (end < text.size() && accept(text[end])) ++end;
  return end - at;
}

// A decimal run into 32 bits; false when it does not fit.
bool Int32Of(std::string_view digits, int32_t* out) {
  int64_t value = 0;
  for (char c : digits) {
    value = value * 10 + (c - '0');
    // Checked after every digit, so the 64-bit value cannot overflow however long the run is:
    // 2147483647 passes, 2147483648 fails.
    if (value > INT32_MAX) return false;
  }
  *out = static_cast<int32_t>(value);
  return true;
}

void SetNumber(std::string_view digits, int32_t* out) {
  int32_t value = 0;
  if (Int32Of(digits, &value)) *out = value;
}

// local://localpath/(\d+)<tail>\?iconName=(\w+), leftmost; `zeroTail`
// allows dots and zeros between the number and the question mark.
bool FindIconUrl(std::string_view text, bool zeroTail, std::string_view* id, std::string_view* name, size_t* end) {
  // A candidate that fails part-way is dropped and the search resumes one character on, so a
  // broken URL does not hide a good one behind it.
  for (size_t at = text.find(kLocalIconPrefix); at != std::string_view::npos;
       at = text.find(kLocalIconPrefix, at + 1)) {
    size_t p = at + kLocalIconPrefix.size();
    size_t digits = RunLength(text, p, IconIsDigit);
    if (digits == 0) continue;
    size_t q = p + digits;
    // With "7.00?iconName=a" the digits give 7 and this skips ".00". In "70?iconName=a" the digit
    // run has already taken the zero, so the id stays 70.
    if (zeroTail) q += RunLength(text, q, [](char c) { return c == '.' || c == '0'; });
    if (text.substr(q, kIconNameKey.size()) != kIconNameKey) continue;
    size_t n = q + kIconNameKey.size();
    size_t word = RunLength(text, n, IconIsWordChar);
    if (word == 0) continue;
    *id = text.substr(p, digits);
    *name = text.substr(n, word);
    *end = n + word;
    return true;
  }
  return false;
}

// [&?]<key>=(\d+), leftmost.
bool FindParameter(std::string_view text, char key, std::string_view* digits) {
  // The bound keeps text[i + 2] in range; a text shorter than three characters never enters the
  // loop.
  for (size_t i = 0; i + 3 <= text.size(); ++i) {
    if ((text[i] != '&' && text[i] != '?') || text[i + 1] != key || text[i + 2] != '=') continue;
    size_t run = RunLength(text, i + 3, IconIsDigit);
    if (run == 0) continue;
    *digits = text.substr(i + 3, run);
    return true;
  }
  return false;
}

void ReadRectangle(std::string_view url, IconReference* out) {
  struct {
    char key;
    int32_t* field;
  } params[] = {{'x', &out->atlasX}, {'y', &out->atlasY}, {'w', &out->atlasW}, {'h', &out->atlasH}};
  // Each parameter is searched from the start of the URL, so their order is free and a missing one
  // leaves its field alone. "&w=24" sets atlasW, while "&width=24" does not, because "=" must
  // follow the key at once.
  for (const auto& param : params) {
    std::string_view digits;
    if (FindParameter(url, param.key, &digits)) SetNumber(digits, param.field);
  }
}

void ReadIcon(std::string_view id, std::string_view name, IconReference* out) {
  SetNumber(id, &out->iconId);
  out->iconName.assign(name.data(), name.size());
}

// background-image:url((local://localpath/(\d+)\?iconName=(\w+)[^)]*)\),
// leftmost; `url` is the part between the parentheses.
bool FindBackground(std::string_view text, std::string_view* url, std::string_view* id, std::string_view* name) {
  for (size_t at = text.find(kBackgroundUrlPrefix); at != std::string_view::npos;
       at = text.find(kBackgroundUrlPrefix, at + 1)) {
    size_t start = at + kBackgroundUrlPrefix.size();
    std::string_view rest = text.substr(start);
    size_t end = 0;
    if (rest.substr(0, kLocalIconPrefix.size()) != kLocalIconPrefix) continue;
    // The URL must start right at the parenthesis: search only that start.
    if (!FindIconUrl(rest.substr(0, rest.find(')')), false, id, name, &end)) continue;
    // FindIconUrl may have skipped a malformed URL at the start and matched a later one. The id is
    // a view into the same characters, so comparing addresses shows whether the match began right
    // at the parenthesis.
    if (id->data() != rest.data() + kLocalIconPrefix.size()) continue;
    size_t close = rest.find(')', end);
    if (close == std::string_view::npos) continue;
    *url = rest.substr(0, close);
    return true;
  }
  // The id and name may already hold a rejected candidate here, so callers read them only after
  // true.
  return false;
}

// height:(\d+);width:(\d+);, leftmost.
void ReadSize(std::string_view style, IconReference* out) {
  for (size_t at = style.find(kHeightKey); at != std::string_view::npos; at = style.find(kHeightKey, at + 1)) {
    size_t h = at + kHeightKey.size();
    size_t hRun = RunLength(style, h, IconIsDigit);
    // The two declarations must be adjacent, height first and without spaces:
    // "height:48;width:32;" gives 48 and 32, while the reverse order matches nothing.
    if (hRun == 0 || style.substr(h + hRun, kWidthKey.size()) != kWidthKey) continue;
    size_t w = h + hRun + kWidthKey.size();
    size_t wRun = RunLength(style, w, IconIsDigit);
    // The closing semicolon is required, and the length test before it keeps the index inside the
    // text.
    if (wRun == 0 || w + wRun >= style.size() || style[w + wRun] != ';') continue;
    int32_t height = 0;
    if (Int32Of(style.substr(h, hRun), &height)) {
      out->scaleHeight = height;
      out->height = height;
    }
    // Independent of the height: a height too large for 32 bits still lets the width through.
    SetNumber(style.substr(w, wRun), &out->width);
    return;
  }
}

}  // namespace

void parseIconReference(const char* text, size_t size, bool background, IconReference* out) {
  if (out == nullptr) return;
  SmallJsonDocument document;
  const JsonNode* root = document.parse(text, size);
  if (root == nullptr) return;
  if (const char* src = jsonMemberText(root, "src")) {
    std::string_view id;
    std::string_view name;
    size_t end = 0;
    std::string_view url(src);
    if (FindIconUrl(url, true, &id, &name, &end)) {
      ReadIcon(id, name, out);
      ReadRectangle(url, out);
    }
  }
  if (const char* styleText = jsonMemberText(root, "style")) {
    std::string_view style(styleText);
    std::string_view url;
    std::string_view id;
    std::string_view name;
    if (background && FindBackground(style, &url, &id, &name)) {
      // Overrides field by field: if this URL has no "&x=", the atlasX taken from "src" stays.
      ReadIcon(id, name, out);
      ReadRectangle(url, out);
    }
    // Runs whatever `background` says; the flag governs only the image URL.
    ReadSize(style, out);
  }
}

}  // namespace orvo_common
