// The base64 variant of the map service's smart-map payloads. Whatever the
// text, the bytes are at most three for every four characters read, and the
// bytes encoded again with the standard encoder decode back to themselves.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "fuzz/fuzz_input.h"
#include "map_modules/business/smartmap/smart_map_text.h"
#include "qtk/checksum.h"

namespace {

constexpr size_t kFuzzBase64MaxBytes = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzBase64MaxBytes) return 0;
  const std::vector<uint8_t> bytes = veld::decodeVariantBase64(fuzz::AsText(data, size));
  if (bytes.size() > size / 4 * 3 + 2) __builtin_trap();
  std::vector<char> text(bytes.size() / 3 * 4 + 8);
  if (qtk::Base64Encode(bytes.data(), bytes.size(), text.data(), text.size()) < 0) __builtin_trap();
  if (veld::decodeVariantBase64(text.data()) != bytes) __builtin_trap();
  return 0;
}
