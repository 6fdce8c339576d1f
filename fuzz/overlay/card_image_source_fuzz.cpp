// Card image sources from outside input: each line is an image source
// (URL, "#ninepatch" part, local sprite reference with its query, svg
// source); the first four bytes of a line, when it has them, are also read
// as a tint. Every source is keyed (with and without a namespace), cut at
// its nine-patch part, read as a sprite reference and placed in a fixed
// sprite sheet in both modes, and coloured as an svg source. Whatever the
// text, keys keep bit 63 clear, a cell lies inside its sheet, colour texts
// have their fixed forms, and nothing is read outside a buffer (ASan).
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "fuzz/fuzz_input.h"
#include "map_modules/components/card_content/card_image_source.h"

namespace {

constexpr size_t kCardImageSourceFuzzMaxBytes = 1 << 14;

void CheckImageSource(bool ok) {
  if (!ok) abort();
}

void CheckCell(const veld::CardSpriteSheet& sheet, const veld::CardSpriteRequest& request) {
  veld::CardSpriteCell cell;
  if (!veld::ComputeCardSpriteCell(sheet, request, &cell)) return;
  CheckImageSource(cell.width > 0 && cell.width <= sheet.sheetWidth);
  CheckImageSource(cell.height > 0 && cell.height <= sheet.sheetHeight);
  CheckImageSource(cell.uv[0] >= 0.0f && cell.uv[0] <= cell.uv[1] && cell.uv[1] <= 1.0f + 1e-6f);
  CheckImageSource(cell.uv[2] >= 0.0f && cell.uv[2] <= cell.uv[3] && cell.uv[3] <= 1.0f + 1e-6f);
}

void OneSource(const std::string& source) {
  CheckImageSource((veld::MakeCardImageKey(source, "") >> 63) == 0);
  CheckImageSource((veld::MakeCardImageKey(source, "fuzz") >> 63) == 0);
  bool had = false;
  const std::string stripped = veld::CardStripNinePatch(source, &had);
  CheckImageSource(stripped.size() <= source.size());
  CheckImageSource(had == (source.find("#ninepatch") != std::string::npos));
  veld::CardSpriteRequest request;
  if (veld::ParseCardSpriteRequest(source, &request)) {
    CheckImageSource(!request.iconName.empty());
    veld::CardSpriteSheet sheet;
    sheet.sheetWidth = 256;
    sheet.sheetHeight = 128;
    sheet.cellWidth = 32;
    sheet.cellHeight = 32;
    CheckCell(sheet, request);
    request.gridMode = !request.gridMode;
    CheckCell(sheet, request);
  }
  uint32_t tint = 0;
  if (source.size() >= sizeof tint) memcpy(&tint, source.data(), sizeof tint);
  const std::string tinted = veld::CardSvgColorText(tint, nullptr);
  CheckImageSource(tint == 0 ? tinted.empty() : tinted.size() == 9 && tinted[0] == '#');
  const int32_t triple[3] = {static_cast<int32_t>(source.size() % 5), static_cast<int32_t>(tint), 0};
  const std::string gradient = veld::CardSvgColorText(0, triple);
  CheckImageSource(tint == 0 ? gradient.empty() : gradient.compare(0, 16, "linear-gradient(") == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kCardImageSourceFuzzMaxBytes) return 0;
  const std::string input = fuzz::AsText(data, size);
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    OneSource(input.substr(start, end - start));
    start = end + 1;
  }
  return 0;
}
