// Chooses a system font file for a style from the Android system fonts
// below a root folder: "fonts/Roboto-Regular.ttf" (weights below 600) or
// "fonts/Roboto-Bold.ttf" when present, else the first suitable entry of the
// font list "etc/fonts.xml". Colour fonts are never chosen.
//
// The font list is outside input: its file names are taken only as plain
// names inside the fonts folder (a name with a '/' or a ".." part is
// skipped). Stateless; any thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "glyph/engine/glyph_font.h"

namespace glyph {

class SystemFontFinder {
 public:
  static constexpr char kDefaultRoot[] = "/system";
  // True when a file exists at the path.
  using ExistsFunction = bool (*)(const std::string& path);

  explicit SystemFontFinder(const std::string& root, ExistsFunction exists = nullptr);

  // The file for `style`: sets `path` and answers true, else leaves it.
  bool find(std::string& path, const FontStyle& style) const;

  // The first qualifying file of a font list text for a weight of 400 or
  // 700: the child elements of each "family" element of the root, with
  // style "normal", that weight and a file name (not a colour font) that
  // exists in the fonts folder. False for a text that does not parse.
  bool findInFontList(const char* xml, size_t length, uint32_t weight, std::string* path) const;

  const std::string& fontsFolder() const { return fontsFolder_; }
  const std::string& fontListPath() const { return fontListPath_; }

 private:
  std::string fontsFolder_;   // with its trailing '/'
  std::string fontListPath_;  // root + "/etc/fonts.xml"
  ExistsFunction exists_;
};

}  // namespace glyph
