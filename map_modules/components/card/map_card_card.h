// The map's card object: a card whose images come from the map's render
// context, looked up by the hash key of their name, and which answers the
// map's text rules (orvo layout, custom card, empty text sizes). Map cards
// have no canvas: their render nodes draw the views.
//
// One thread at a time (the map's logic thread).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/card/card.h"
#include "map_modules/components/card/card_bitmap.h"

namespace veld {
namespace card {

// An image as the render context holds it: RGBA pixels with their size,
// and the stretch segments and padding of a nine-patch when the decoder
// found one (padding in the order left, bottom, right, top). The pixels
// are width x height, row after row.
struct CardImageRecord {
  const uint8_t* pixels = nullptr;
  // Holds the pixels while the record lives (may be empty).
  std::shared_ptr<const void> owner;
  size_t byteLength = 0;
  uint16_t width = 0;
  uint16_t height = 0;
  bool ninePatch = false;
  std::vector<int32_t> stretchX;
  std::vector<int32_t> stretchY;
  int32_t padding[4] = {0, 0, 0, 0};
};

// The render context's image query: the images a card's views take their
// sizes and nine-patch frames from. The card resource manager answers it
// with the decoded images the view's texture cache holds under the name
// (MapCardResourceMgr); an image not there yet is none (the resource
// manager's own readiness sets wait for it).
class MapCardRenderContext {
 public:
  virtual ~MapCardRenderContext() = default;
  // The record of the image with this key (the hash key of `name`); false
  // when it holds none.
  virtual bool queryImage(uint64_t key, const std::string& name, CardImageRecord& record) const = 0;
};

// The images of a map card: the render context's images by the hash key
// of their name (veld::StringToHashKey), as new card bitmaps.
class MapCardImageProvider : public ImageSource {
 public:
  // `context` is shared with the provider; null (the wrapper's image flag
  // off): no images.
  explicit MapCardImageProvider(std::shared_ptr<const MapCardRenderContext> context) : m_context(std::move(context)) {}
  // Empty without a render context, a record or pixels, or when the
  // record's pixels are fewer than its size needs.
  BitmapHandle getImage(const std::string& url) override;

 private:
  std::shared_ptr<const MapCardRenderContext> m_context;
};

class MapCardCardImp : public Card {
 public:
  MapCardCardImp() = default;
  ~MapCardCardImp() override;

  // The provider's images (shared with whoever made it); without one the
  // card's own image source answers.
  void setImageProvider(std::shared_ptr<MapCardImageProvider> provider);
  ImageSource* getImageSource() const override;
  Canvas* getCanvas() const override { return nullptr; }
  void setOrvoTextLayout(bool on) { m_orvoTextLayout = on; }
  bool forcesOrvoTextLayout() const override { return m_orvoTextLayout; }
  void setCustom(bool on) { m_custom = on; }
  bool isCustom() const override { return m_custom; }
  void setKeepsEmptyTextSize(bool on) { m_keepEmptyTextSize = on; }
  bool keepsEmptyTextSize() const override { return m_keepEmptyTextSize; }

 private:
  std::shared_ptr<MapCardImageProvider> m_imageProvider;
  bool m_orvoTextLayout = false;
  bool m_custom = false;
  bool m_keepEmptyTextSize = false;
};

}  // namespace card
}  // namespace veld
