// File-system paths from the host (data and resource directories, file
// URIs): parsed, normalised, and a second half appended to a rooted base.
// A normalised rooted path keeps its root and no "." or ".." component.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "qtk/path.h"

namespace {

// True when a component of the "/"-joined `text` is "." or "..".
bool PathHasDotComponent(const std::string& text) {
  const std::string padded = "/" + text + "/";
  return padded.find("/./") != std::string::npos || padded.find("/../") != std::string::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::AsText(data, size);
  const size_t half = text.size() / 2;
  qtk::Path path(text.substr(0, half).c_str());
  const std::string normal = path.ToString();
  path.Components();
  path.Parent().ToString();
  if (path.IsRooted()) {
    if (normal.compare(0, path.root().size(), path.root()) != 0) __builtin_trap();
    if (PathHasDotComponent(normal.substr(path.root().size()))) __builtin_trap();
  }

  qtk::Path base("/fuzz/base");
  if (base.append(text.substr(half))) {
    const std::string joined = base.ToString();
    if (joined.compare(0, 1, "/") != 0 || PathHasDotComponent(joined.substr(1))) __builtin_trap();
  }
  return 0;
}
