// The texts that the smart map reads from the host and hands on: the custom
// JSON it wraps, the category ids of its queries, the lists it splits and
// the templates it fills. The first byte picks the separator and the
// pattern; the rest is the text. Whatever the text, the wrapped JSON parses,
// the query's category id carries no "&" or "=" of its own, the split pieces are
// non-empty and hold no separator, and a replacement leaves no pattern
// behind that the replacement did not bring.
#include <rapidjson/document.h>
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "map_modules/business/smartmap/smart_map_text.h"

namespace {

constexpr size_t kFuzzSmartTextMaxBytes = 16 * 1024;
constexpr char kQueryPrefix[] = "type=1&category_id=";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > kFuzzSmartTextMaxBytes) return 0;
  const std::string separator(1, static_cast<char>(data[0]));
  const std::string text = fuzz::AsText(data + 1, size - 1);

  const std::string wrapped = veld::wrapCustomJson(text);
  rapidjson::Document document;
  document.Parse<rapidjson::kParseIterativeFlag>(wrapped.c_str());
  if (document.HasParseError() || !document.IsObject() || !document.HasMember("customJson")) __builtin_trap();

  const std::string query = veld::makeCategoryQuery(text, -1);
  const size_t end = query.rfind("&scene_id=");
  if (query.compare(0, sizeof(kQueryPrefix) - 1, kQueryPrefix) != 0 || end == std::string::npos) __builtin_trap();
  const std::string id = query.substr(sizeof(kQueryPrefix) - 1, end - (sizeof(kQueryPrefix) - 1));
  if (id.find('&') != std::string::npos || id.find('=') != std::string::npos) __builtin_trap();

  std::vector<std::string> pieces;
  const size_t count = veld::splitNonEmpty(pieces, text, separator);
  if (count != pieces.size()) __builtin_trap();
  for (const std::string& piece : pieces) {
    if (piece.empty() || piece.find(separator) != std::string::npos) __builtin_trap();
  }

  std::string replaced = text;
  veld::replaceAll(replaced, separator, "");
  if (replaced.find(separator) != std::string::npos) __builtin_trap();
  return 0;
}
