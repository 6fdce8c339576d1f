// URL-encoded texts from the host decoded to UTF-16. Whatever the text, the
// result holds no more units than the text has bytes and no lone surrogate,
// and encoding the result's UTF-8 form again decodes to the same units.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "map_modules/business/smartmap/smart_map_text.h"
#include "qtk/strings.h"

namespace {

constexpr size_t kFuzzUrlDecodeMaxBytes = 64 * 1024;

bool wellFormed(const std::u16string& units) {
  for (size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF) return false;
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzUrlDecodeMaxBytes) return 0;
  const std::u16string units = veld::urlDecodeToUtf16(fuzz::AsText(data, size));
  if (units.size() > size || !wellFormed(units)) __builtin_trap();
  std::string utf8;
  if (!qtk::Utf16ToUtf8String(units.data(), units.size(), &utf8)) __builtin_trap();
  if (veld::urlDecodeToUtf16(veld::urlEncode(utf8)) != units) __builtin_trap();
  return 0;
}
