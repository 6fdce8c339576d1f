// The image atlas proper: the packer, the place of every image by its
// 64-bit id and the atlas bitmap ("atlas_" + a process-wide number) that a
// rebuild fills from the placed images before it is uploaded.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>

#include "glyph/image_atlas/atlas_packer.h"
#include "glyph/resource/map_image.h"

namespace zrc {

// Where an image lies in the atlas. The pointer addImage returns stays valid
// until the image is reclaimed.
class AtlasPosition {
 public:
  virtual ~AtlasPosition() {}

  float atlasSize[2] = {0.0f, 0.0f};  // width, height in pixels
  // left x, top y, right x + w, bottom y + h (w, h: the image's own size)
  float pixelRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // The pixel rectangle over (width, height, width, height).
  float texRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class AtlasTexture {
 public:
  AtlasTexture(int32_t width, int32_t height);
  AtlasTexture(const AtlasTexture&) = delete;
  AtlasTexture& operator=(const AtlasTexture&) = delete;

  // Places `image` with a free column to its right and a free row below;
  // null when the atlas has no room.
  const AtlasPosition* addImage(const CZvMapImage& image);
  // Gives the image's region back and forgets its position.
  void removeImage(uint64_t id);
  const AtlasPosition* position(uint64_t id) const;
  const AtlasRegion* region(uint64_t id) const;

  AtlasPacker& packer() { return m_packer; }
  const AtlasPacker& packer() const { return m_packer; }
  CZvMapImage& bitmap() { return m_bitmap; }
  const CZvMapImage& bitmap() const { return m_bitmap; }

 private:
  struct Placement {
    AtlasPosition position;
    AtlasRegion* region = nullptr;
  };

  AtlasPacker m_packer;
  std::unordered_map<uint64_t, std::unique_ptr<Placement>> m_placements;
  CZvMapImage m_bitmap;
};

}  // namespace zrc
