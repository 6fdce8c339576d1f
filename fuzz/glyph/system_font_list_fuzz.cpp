// The Android system font list (etc/fonts.xml) as the glyph engine reads it
// to choose a system font file. Whatever the bytes, a chosen file is a plain
// name inside the fonts folder, is no colour font, and every name the lookup
// asks about lies inside that folder.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

#include "glyph/engine/system_font_finder.h"

namespace {

constexpr size_t kFuzzFontListMaxBytes = 256 * 1024;
constexpr char kFuzzFontRoot[] = "/fuzz-root";
constexpr char kFuzzFontsFolder[] = "/fuzz-root/fonts/";

bool InsideFontsFolder(const std::string& path) {
  const size_t prefix = strlen(kFuzzFontsFolder);
  if (path.compare(0, prefix, kFuzzFontsFolder) != 0) return false;
  const std::string name = path.substr(prefix);
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// Every file exists, so the first qualifying entry is taken; each name
// asked about must already be inside the folder.
bool EveryFileExists(const std::string& path) {
  if (!InsideFontsFolder(path)) __builtin_trap();
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kFuzzFontListMaxBytes) return 0;
  const glyph::SystemFontFinder finder(kFuzzFontRoot, EveryFileExists);
  for (uint32_t weight : {400u, 700u}) {
    std::string path;
    if (!finder.findInFontList(reinterpret_cast<const char*>(data), size, weight, &path)) continue;
    if (!InsideFontsFolder(path)) __builtin_trap();
    if (path.find("Color") != std::string::npos || path.find("color") != std::string::npos) __builtin_trap();
  }
  return 0;
}
