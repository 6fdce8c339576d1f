// Asset names from resource requests, resolved under an assets root: a
// resolved path always stays below the root.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "app/assets_reader.h"
#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string name = fuzz::AsText(data, size);
  static const std::string kRoot = "/fuzz-assets";
  std::string path;
  if (!orvo_app::ResolveAssetPath(kRoot, name.c_str(), &path)) return 0;
  if (path.compare(0, kRoot.size() + 1, kRoot + "/") != 0) __builtin_trap();
  const std::string rest = path.substr(kRoot.size()) + "/";
  if (rest.find("/../") != std::string::npos || rest.find("/./") != std::string::npos ||
      rest.find("//") != std::string::npos) {
    __builtin_trap();
  }
  return 0;
}
