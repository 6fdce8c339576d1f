#include "glyph/image_atlas/atlas_texture.h"

#include <atomic>
#include <string>

#include "glyph/text/string_hash_key.h"

namespace zrc {

namespace {

std::atomic<uint32_t> g_atlasCount{0};

}  // namespace

AtlasTexture::AtlasTexture(int32_t width, int32_t height) : m_packer(width, height) {
  const std::string name = "atlas_" + std::to_string(g_atlasCount.fetch_add(1));
  m_bitmap.SetName(name, veld::StringToHashKey(name));
}

const AtlasPosition* AtlasTexture::addImage(const CZvMapImage& image) {
  const int32_t w = image.Width();
  const int32_t h = image.Height();
  const uint64_t id = image.GetId();
  AtlasRegion* region = m_packer.allocate(static_cast<int32_t>(static_cast<uint32_t>(id)), w + 1, h + 1);
  if (region != nullptr && region->refCount > 1) {
    // Another image whose id has the same low 32 bits holds this region:
    // sharing it would draw one image over the other. This image takes a
    // region of its own under an automatic id instead.
    m_packer.release(region);
    region = m_packer.allocate(-1, w + 1, h + 1);
  }
  if (region == nullptr) return nullptr;
  auto placement = std::make_unique<Placement>();
  placement->region = region;
  AtlasPosition& p = placement->position;
  p.atlasSize[0] = static_cast<float>(m_packer.width());
  p.atlasSize[1] = static_cast<float>(m_packer.height());
  p.pixelRect[0] = static_cast<float>(region->x);
  p.pixelRect[1] = static_cast<float>(region->y);
  p.pixelRect[2] = static_cast<float>(region->x + w);
  p.pixelRect[3] = static_cast<float>(region->y + h);
  for (int i = 0; i < 4; ++i) p.texRect[i] = p.pixelRect[i] / p.atlasSize[i % 2];
  auto& slot = m_placements[id];
  // A position already recorded for the id (the caller placed it twice)
  // keeps its region referenced by the packer until that region is freed.
  if (slot != nullptr) m_packer.release(slot->region);
  slot = std::move(placement);
  return &slot->position;
}

void AtlasTexture::removeImage(uint64_t id) {
  auto it = m_placements.find(id);
  if (it == m_placements.end()) return;
  m_packer.release(it->second->region);
  m_placements.erase(it);
}

const AtlasPosition* AtlasTexture::position(uint64_t id) const {
  auto it = m_placements.find(id);
  return it == m_placements.end() ? nullptr : &it->second->position;
}

const AtlasRegion* AtlasTexture::region(uint64_t id) const {
  auto it = m_placements.find(id);
  return it == m_placements.end() ? nullptr : it->second->region;
}

}  // namespace zrc
