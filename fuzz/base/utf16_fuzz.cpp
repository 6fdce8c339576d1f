// UTF-16 text (wide strings from the host) to UTF-8: the terminated
// converter sized by its own answer and cut short, and the counted one.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"
#include "qtk/strings.h"

namespace {

// A buffer too small for most texts: the converter must stop at its end.
constexpr size_t kShortBufferBytes = 5;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::u16string units = fuzz::AsUtf16(data, size);
  const int needed = qtk::Utf16ToUtf8(units.c_str(), nullptr, 0);
  if (needed < 1) __builtin_trap();
  std::vector<char> out(static_cast<size_t>(needed));
  const int written = qtk::Utf16ToUtf8(units.c_str(), out.data(), needed);
  if (written < 0 || written >= needed || out[static_cast<size_t>(written)] != '\0') __builtin_trap();
  char small[kShortBufferBytes];
  qtk::Utf16ToUtf8(units.c_str(), small, static_cast<int>(sizeof(small)));

  std::string counted;
  qtk::Utf16ToUtf8String(units.data(), units.size(), &counted);
  return 0;
}
