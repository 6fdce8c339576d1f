// UTF-8 text (names, labels, host strings) to UTF-16: both converters, into
// a buffer of the size they ask for and into one that is too small.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "qtk/strings.h"

namespace {

// A buffer too small for most texts: the converters must stop at its end.
constexpr int kShortBufferUnits = 4;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::AsText(data, size);
  const int needed = qtk::Utf8ToUtf16(text.c_str(), nullptr, 0, u'?');
  if (needed < 1) __builtin_trap();
  std::vector<char16_t> out(static_cast<size_t>(needed));
  const int written = qtk::Utf8ToUtf16(text.c_str(), out.data(), needed, u'?');
  if (written < 0 || written >= needed || out[static_cast<size_t>(written)] != 0) __builtin_trap();
  char16_t small[kShortBufferUnits];
  qtk::Utf8ToUtf16(text.c_str(), small, kShortBufferUnits, u'?');

  const int decode_needed = qtk::Utf8Decode(text.c_str(), nullptr, 0);
  if (decode_needed < 1) __builtin_trap();
  std::vector<char16_t> decoded(static_cast<size_t>(decode_needed));
  qtk::Utf8Decode(text.c_str(), decoded.data(), decode_needed);
  qtk::Utf8Decode(text.c_str(), small, kShortBufferUnits);
  return 0;
}
