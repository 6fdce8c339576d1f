// Resource URIs from outside text: the bytes are parsed with and without
// the character check, every component is read back, and the text is taken
// as a query and as a server URL. Whatever the bytes, every stored range
// lies inside the text, the ranges follow the component bits, and a text
// that fails the check leaves the URI empty.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>

#include <map>
#include <string>

#include "fuzz/fuzz_input.h"
#include "glyph/resource/uri.h"

namespace {

constexpr size_t kUriFuzzMaxBytes = 4096;

void CheckUri(bool ok) {
  if (!ok) abort();
}

void ReadBack(const zrc::Uri& uri) {
  const std::string& text = uri.text();
  int present = 0;
  for (uint32_t bit = 1; bit <= 0x100; bit <<= 1) {
    if ((uri.flags() & bit) != 0) ++present;
    const uint64_t range = uri.GetComponentRange(bit);
    const uint64_t offset = static_cast<uint32_t>(range);
    const uint64_t length = range >> 32;
    CheckUri(offset + length <= text.size());
    CheckUri(uri.GetComponent(bit).size() == length);
  }
  CheckUri(static_cast<size_t>(present) == uri.ranges().size());
  CheckUri((uri.flags() & 0x1FFF1200u) == 0);
  static_cast<void>(uri.GetScheme());
  const std::string host = uri.GetHost();
  CheckUri(host.size() <= text.size());
  CheckUri(uri.GetFileName().size() <= uri.GetPath().size());
  static_cast<void>(uri.GetQuery());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kUriFuzzMaxBytes) return 0;
  const std::string text = fuzz::AsText(data, size);

  const zrc::Uri checked(text);
  if (!zrc::Uri::IsValidText(text)) {
    CheckUri(checked.text().empty() && checked.flags() == 0 && checked.ranges().empty());
  } else {
    CheckUri(checked.text() == text);
  }
  ReadBack(checked);
  zrc::Uri unchecked;
  unchecked.Parse(text, false);
  CheckUri(unchecked.text() == text);
  ReadBack(unchecked);

  for (bool atFirstEqual : {false, true}) {
    std::map<std::string, std::string> params;
    zrc::Uri::ParseQueryParams(text, params, atFirstEqual);
    for (const auto& pair : params) CheckUri(pair.first.size() + pair.second.size() <= text.size());
  }
  const int32_t value = size >= 4 ? static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 | data[3] << 24) : 0;
  const std::string replaced = zrc::ReplaceRenderTime(text, value);
  CheckUri(replaced.size() <= text.size() + 11);
  static_cast<void>(zrc::UriIsAssetOrFile(text) + zrc::UriIsLocal(text) + zrc::UriIsHttpOrGlobalImage(text) +
                    zrc::UriIsPath(text));
  return 0;
}
