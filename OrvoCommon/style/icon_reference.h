// Icon references of the custom style file: a small JSON text whose "src"
// holds a local icon URL (local://localpath/<id>?iconName=<name>&x=..&y=..
// &w=..&h=..) and whose "style" holds CSS-like declarations (a background
// image URL, height and width).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

namespace orvo_common {

// What a reference sets; an output no pattern sets keeps its value.
struct IconReference {
  std::string iconName;
  int32_t iconId = 0;
  int32_t scaleHeight = 0;  // the height declaration, for the icon's scale
  int32_t atlasX = 0;
  int32_t atlasY = 0;
  int32_t atlasW = 0;
  int32_t atlasH = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Reads the reference in `text` (`size` bytes, up to a NUL) into `out`;
// `background` also reads "style"'s background-image URL, which overrides
// what "src" gave. A number beyond 32 bits leaves its output as it was.
void parseIconReference(const char* text, size_t size, bool background, IconReference* out);

}  // namespace orvo_common
