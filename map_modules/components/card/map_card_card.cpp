/*
 * Copies images held by the map's render context into bitmaps of the card's own, and picks the
 * image source a map card answers with. getImage() queries the context by hash key and name,
 * checks the record, then copies its pixels; getImageSource() prefers the provider when one is
 * set.
 */
#include "map_modules/components/card/map_card_card.h"

#include <utility>

#include "glyph/text/string_hash_key.h"

namespace veld {
namespace card {

namespace {

// The record's padding order (left, bottom, right, top) as the nine-patch
// info's (left, right, top, bottom).
constexpr int32_t kPaddingOrder[4] = {0, 2, 3, 1};

}  // namespace

BitmapHandle MapCardImageProvider::getImage(const std::string& url) {
  if (m_context == nullptr) return BitmapHandle();
  CardImageRecord record;
  if (!m_context->queryImage(veld::StringToHashKey(url), url, record) || record.pixels == nullptr)
    return BitmapHandle();
  const size_t bytes = static_cast<size_t>(record.width) * record.height * kBitmapBytesPerPixel;
  // Keeps the copy below from reading past the record. Surplus bytes are accepted but not copied.
  if (bytes == 0 || record.byteLength < bytes) return BitmapHandle();
  BitmapHandle bitmap(new Bitmap(std::vector<uint8_t>(record.pixels, record.pixels + bytes)));
  bitmap->setFormat(kBitmapFormatRgba);
  bitmap->setWidth(record.width);
  bitmap->setHeight(record.height);
  if (record.ninePatch) {
    int32_t padding[4];
    // A record padding of {1, 2, 3, 4} becomes {1, 3, 4, 2}.
    for (int32_t i = 0; i < 4; ++i) padding[i] = record.padding[kPaddingOrder[i]];
    NinePatchInfo info;
    info.set(record.stretchX, record.stretchY, padding);
    bitmap->setNinePatchInfo(info);
    bitmap->setNinePatch(true);
  }
  return bitmap;
}

MapCardCardImp::~MapCardCardImp() { releaseAllTextures(); }

void MapCardCardImp::setImageProvider(std::shared_ptr<MapCardImageProvider> provider) {
  m_imageProvider = std::move(provider);
}

ImageSource* MapCardCardImp::getImageSource() const {
  return m_imageProvider ? m_imageProvider.get() : Card::getImageSource();
}

}  // namespace card
}  // namespace veld
