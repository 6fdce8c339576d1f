/*
 * Finds a font file under a system root for a wanted style. It first tries a fixed Roboto file,
 * bold or regular, in the fonts folder, and only when that is absent reads the XML font list and
 * takes the first entry that fits and whose file exists. File checks on fonts go through exists_,
 * which a caller can replace. The path is written only on success.
 */
#include "glyph/engine/system_font_finder.h"

#include <stdio.h>
#include <string.h>
#include <tinyxml2.h>

#include "qtk/path.h"
#include "qtk/strings.h"

namespace glyph {

namespace {

constexpr uint32_t kRegularWeight = 400;
constexpr uint32_t kBoldWeight = 700;
constexpr char kRegularFile[] = "Roboto-Regular.ttf";
constexpr char kBoldFile[] = "Roboto-Bold.ttf";

bool PathExists(const std::string& path) { return qtk::Path(path.c_str()).Exists(); }

// A plain file name: no folder part, nothing that leaves the folder.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != "..";
}

// The whole file; false when it cannot be read or exceeds 4 MB (no font
// list is that long).
bool ReadWholeFile(const std::string& path, std::string* text) {
  constexpr size_t kMaxListBytes = 4u << 20;
  FILE* file = fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char buffer[4096];
  size_t read = 0;
  bool ok = true;
  while ((read = fread(buffer, 1, sizeof(buffer), file)) > 0) {
    // Tested before the append, so text never grows past the limit; a list of exactly 4 MB is
    // still accepted.
    if (text->size() + read > kMaxListBytes) {
      ok = false;
      break;
    }
    text->append(buffer, read);
  }
  fclose(file);
  return ok;
}

bool IsColourFont(const std::string& name) {
  return name.find("Color") != std::string::npos || name.find("color") != std::string::npos;
}

}  // namespace

SystemFontFinder::SystemFontFinder(const std::string& root, ExistsFunction exists)
    : exists_(exists != nullptr ? exists : PathExists) {
  // Trailing slashes are dropped so that "/system/" and "/system" give the same "/system/fonts/".
  // The size test in the loop comes first because back() must not be called on an empty string.
  std::string base = root;
  while (base.size() > 1 && base.back() == '/') base.pop_back();
  fontsFolder_ = base + "/fonts/";
  fontListPath_ = base + "/etc/fonts.xml";
}

bool SystemFontFinder::find(std::string& path, const FontStyle& style) const {
  // The style's weight is reduced to two cases here because findInFontList compares weights for
  // equality: a style below the threshold searches for 400, any other for 700.
  const bool bold = style.weight() >= FontStyle::kBoldWeight;
  const std::string candidate = fontsFolder_ + (bold ? kBoldFile : kRegularFile);
  if (exists_(candidate)) {
    path = candidate;
    return true;
  }
  std::string list;
  if (!ReadWholeFile(fontListPath_, &list)) return false;
  return findInFontList(list.data(), list.size(), bold ? kBoldWeight : kRegularWeight, &path);
}

bool SystemFontFinder::findInFontList(const char* xml, size_t length, uint32_t weight, std::string* path) const {
  if (xml == nullptr || path == nullptr) return false;
  tinyxml2::XMLDocument document;
  if (document.Parse(xml, length) != tinyxml2::XML_SUCCESS) return false;
  const tinyxml2::XMLElement* root = document.RootElement();
  if (root == nullptr) return false;
  for (const tinyxml2::XMLElement* family = root->FirstChildElement(); family != nullptr;
       family = family->NextSiblingElement()) {
    if (strcmp(family->Name(), "family") != 0) continue;
    for (const tinyxml2::XMLElement* font = family->FirstChildElement(); font != nullptr;
         font = font->NextSiblingElement()) {
      const char* text = font->GetText();
      const char* style = font->Attribute("style");
      const char* weightText = font->Attribute("weight");
      // Both attributes must be present: an entry without a style is passed over, not taken as
      // normal. The null tests come first because strcmp and the number conversion need real
      // strings.
      if (text == nullptr || style == nullptr || strcmp(style, "normal") != 0 || weightText == nullptr) continue;
      if (qtk::StringToInt(weightText) != static_cast<int>(weight)) continue;
      std::string name = text;
      // Element text can carry the line breaks and indentation of the XML around the name, so it
      // is trimmed before the name is checked and joined to the folder.
      qtk::Trim(name);
      if (!IsPlainFileName(name) || IsColourFont(name)) continue;
      const std::string candidate = fontsFolder_ + name;
      // An entry whose file is absent does not end the search; later fonts and families are still
      // tried, in document order.
      if (exists_(candidate)) {
        *path = candidate;
        return true;
      }
    }
  }
  return false;
}

}  // namespace glyph
