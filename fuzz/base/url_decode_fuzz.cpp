// Percent-encoded URL components (resource URIs, query values) to bytes,
// and the escape of the result back.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "qtk/strings.h"

namespace {

// Longest input passed (the interface takes an int length).
constexpr size_t kUrlFuzzMaxBytes = size_t{1} << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kUrlFuzzMaxBytes) return 0;
  std::string decoded;
  if (!qtk::UrlDecodeComponent(reinterpret_cast<const char*>(data), static_cast<int>(size), &decoded)) return 0;
  std::string escaped;
  qtk::UrlEscapeComponent(decoded.data(), static_cast<int>(decoded.size()), &escaped);
  return 0;
}
