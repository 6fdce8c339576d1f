/*
 * Keeps a list of images and a packed atlas in step and turns them into one texture when the set
 * has changed. addImage and reclaim alter both and raise m_dirty; the texture itself stays as it
 * is until Update, which rebuilds it and then draws the text batches with it. In a layout pass
 * SetGlyphRenderer comes first, then images, vertices and texts, then Update. Ids taken out by
 * reclaim are remembered until Update ends, so IsPositionStale can report them in between.
 */
#include "glyph/image_atlas/atlas_controller.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include "glyph/resource/resource_log.h"
#include "qtk/codec/pixel_format.h"
#include "render/base/current_time.h"
#include "render/resources/texture_resource.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace zrc {

namespace {

constexpr char kTagAtlas[] = "atlas";
// Neighbouring floats from 1 upwards lie further apart than this, so for such pixel coordinates
// the test amounts to equality.
constexpr float kPositionTolerance = 1e-8f;

// Gives the bitmap `w` x `h` zeroed RGBA pixels (name and id stay).
void ZeroBitmap(CZvMapImage& bitmap, uint16_t w, uint16_t h) {
  // Widened before multiplying: the full atlas needs 1024 * 1024 * 4 = 4194304 bytes, the idle
  // bitmap 64 * 64 * 4 = 16384.
  const size_t bytes = size_t{w} * h * 4;
  void* pixels = calloc(bytes, 1);
  // Without memory the bitmap keeps its former size and pixels.
  if (pixels == nullptr) return;
  bitmap.initWithRawData(pixels, bytes, w, h, false, vitrel::kDataBlockTakeOver);
}

}  // namespace

AtlasController::AtlasController(AtlasRenderContext* owner, Clock clock) : m_owner(owner), m_clock(std::move(clock)) {
  ZeroBitmap(m_atlas.bitmap(), kIdleBitmapSide, kIdleBitmapSide);
  // Counting starts at construction, so the first reclaim pass cannot run until more than 300
  // seconds later.
  m_lastReclaim = Now();
}

AtlasController::~AtlasController() {
  if (m_owner != nullptr) {
    for (uint64_t id : m_pendingTextureIds) m_owner->RemoveTextureResource(id);
  }
}

int64_t AtlasController::Now() const { return m_clock ? m_clock() : GetCurrentTimeSec(); }

void AtlasController::SetGlyphRenderer(glyph::RenderRS* renderer) { m_batchBuilder.SetGlyphRenderer(renderer); }

void* AtlasController::AllocVertices(int32_t vertexCount, int32_t indexCount, const uint16_t* indexes) {
  return m_batchBuilder.AllocVertices(vertexCount, indexCount, indexes);
}

void AtlasController::LayoutText(const AtlasTextRequest& request, AtlasQuadCache& quadCache,
                                 AtlasColorQuadCache& colorCache) {
  // Images of colour glyphs enter through the same addImage as icons, with the same size limit, id
  // check and dirty mark.
  m_batchBuilder.LayoutText(request, quadCache, colorCache,
                            [this](const std::shared_ptr<CZvMapImage>& image) { return addImage(image); });
}

const AtlasPosition* AtlasController::addImage(const std::shared_ptr<CZvMapImage>& image) {
  if (image == nullptr) return nullptr;
  const uint64_t id = image->GetId();
  // The id alone decides: new pixels under a known id are ignored, the atlas is not marked, and
  // atlasRect of the image passed in is not written.
  if (m_images.Find(id) != nullptr) return m_atlas.position(id);
  const unsigned w = image->Width();
  const unsigned h = image->Height();
  if (w >= kMaxImageSide || h >= kMaxImageSide) {
    ZRC_RES_REPORT(kTagAtlas,
                   "atlas add image (width or height) >= 512, imageCount:%lu, url: %s, width: %u, height: %u",
                   static_cast<unsigned long>(m_images.Count()), image->GetName().c_str(), w, h);
    return nullptr;
  }
  const AtlasPosition* position = m_atlas.addImage(*image);
  if (position == nullptr) {
    ZRC_RES_REPORT(kTagAtlas, "atlas is full, imageCount:%lu, url: %s, width: %u, height: %u",
                   static_cast<unsigned long>(m_images.Count()), image->GetName().c_str(), w, h);
    return nullptr;
  }
  // Listed only after the atlas has found room, so a refused image leaves no entry behind and a
  // later call tries again.
  m_images.InsertIfAbsent(image);
  m_dirty = 1;
  // IsPositionStale reads left and top back from this copy when compareWithImage is set.
  memcpy(image->atlasRect, position->pixelRect, sizeof(image->atlasRect));
  return position;
}

void AtlasController::TouchImage(uint64_t imageId) {
  if (std::shared_ptr<CZvMapImage> image = m_images.Find(imageId)) image->SetTime(static_cast<uint64_t>(Now()));
}

bool AtlasController::IsPositionStale(uint64_t imageId, float expectedLeft, float expectedTop, bool compareWithImage) {
  // Comes before the position lookup: an id reclaimed and added again before the next Update has a
  // position, perhaps even the old one, but still counts as stale.
  if (m_reclaimedIds.count(imageId) != 0) return true;
  const AtlasPosition* position = m_atlas.position(imageId);
  if (position == nullptr) return true;
  float left = expectedLeft;
  float top = expectedTop;
  if (compareWithImage) {
    std::shared_ptr<CZvMapImage> image = m_images.Find(imageId);
    if (image == nullptr) return true;
    left = image->atlasRect[0];
    top = image->atlasRect[1];
  }
  // Written as a negated <= so that a NaN coordinate counts as stale too.
  return !(fabsf(position->pixelRect[0] - left) <= kPositionTolerance &&
           fabsf(position->pixelRect[1] - top) <= kPositionTolerance);
}

bool AtlasController::reclaim(IMapTextureCache* textureCache) {
  const int64_t now = Now();
  // A difference of exactly 300 still waits, 301 runs. A clock set back gives a negative
  // difference and also waits.
  if (now - m_lastReclaim <= kReclaimSeconds) return false;
  // Set even if nothing turns out to be expired, so an image can outlive its 300 seconds. With
  // passes at 301 and 602, one last used at 2 is 299 seconds old at the first and goes at the
  // second.
  m_lastReclaim = now;
  m_reclaimedIds.clear();
  const unsigned long cacheCount = textureCache != nullptr ? textureCache->GetImageCount() : 0;
  ZRC_RES_LOGI(kTagAtlas, "atlas reclaim begin imageCount:%lu, getAtlasImageCount:%lu",
               static_cast<unsigned long>(m_images.Count()), cacheCount);
  std::vector<uint64_t> expired;
  m_images.TakeExpired(static_cast<uint64_t>(now), static_cast<uint64_t>(kReclaimSeconds), &expired);
  if (expired.empty()) return false;
  ZRC_RES_LOGI(kTagAtlas, "atlas reclaim running imageCount:%lu, vecDelImgIdCount:%d, getAtlasImageCount:%lu",
               static_cast<unsigned long>(m_images.Count()), static_cast<int>(expired.size()), cacheCount);
  for (uint64_t id : expired) {
    m_atlas.removeImage(id);
    if (textureCache != nullptr) textureCache->RemoveImage(id);
    m_reclaimedIds.insert(id);
  }
  ZRC_RES_LOGI(kTagAtlas, "atlas reclaim end imageCount:%lu, vecDelImgIdCount:%d, getAtlasImageCount:%lu",
               static_cast<unsigned long>(m_images.Count()), static_cast<int>(expired.size()),
               textureCache != nullptr ? static_cast<unsigned long>(textureCache->GetImageCount()) : 0ul);
  m_dirty = 1;
  return true;
}

void AtlasController::RebuildTexture() {
  m_dirty = 0;
  m_texture.Reset();
  // With no images left there is no texture, and Update passes null to Draw.
  if (m_images.Count() == 0 || m_owner == nullptr) return;
  CZvMapImage& bitmap = m_atlas.bitmap();
  const AtlasPacker& packer = m_atlas.packer();
  // Redrawn on zeroed pixels: what a reclaimed image left would otherwise
  // show in the free margin of an image that reuses its region.
  ZeroBitmap(bitmap, static_cast<uint16_t>(packer.width()), static_cast<uint16_t>(packer.height()));
  m_images.ForEach([&](uint64_t id, const std::shared_ptr<CZvMapImage>& image) {
    const AtlasRegion* region = m_atlas.region(id);
    if (region == nullptr) return;
    CZvMapImage::CopyRect(*image, bitmap, ImagePoint{}, ImagePoint{region->x, region->y}, image->Width(),
                          image->Height());
  });
  const MapImagePixels& pixels = bitmap.Pixels();
  vitrel::RenderSystem* renderSystem = m_owner->GetRenderSystem();
  if (pixels.data.data() != nullptr && pixels.data.size() != 0 && renderSystem != nullptr) {
    vitrel::ImageData image;
    // Copied because the bitmap shrinks to its idle size at the end of this method, while the
    // queued resource still needs the full pixels.
    image.data.SetData(pixels.data.data(), pixels.data.size(), vitrel::kDataBlockCopy);
    image.width = pixels.width;
    image.height = pixels.height;
    image.format = vitrel::kPixelFormatRGBA8;
    vitrel::SmartPtr<vitrel::Texture> texture = vitrel::SmartPtr<vitrel::Texture>::Adopt(renderSystem->CreateTexture());
    auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
    if (texture != nullptr && resource->Initialize(texture.Get(), image, false, kTraceId, vitrel::GPU_RES_TEXTURE)) {
      resource->SetSamplerPreset(kSamplerPreset);
      // The texture becomes current only once its resource is queued; otherwise m_texture stays
      // null from the reset above. The bitmap keeps its id, so successive rebuilds queue under the
      // same one, and Update has to remove the entry before the next rebuild.
      if (m_owner->QueueTextureResource(bitmap.GetId(), resource.Get())) {
        m_texture = texture;
        m_pendingTextureIds.push_back(bitmap.GetId());
      }
    }
  }
  // Only the upload needed the full pixels.
  ZeroBitmap(bitmap, kIdleBitmapSide, kIdleBitmapSide);
}

void AtlasController::Update(vitrel::LayoutParameter* parameter) {
  // Goes before Draw so that the batches bind the texture that holds the images added in this
  // pass. An unchanged set reuses the previous texture.
  if (m_dirty != 0) RebuildTexture();
  m_batchBuilder.Draw(parameter, m_texture.Get());
  if (m_owner != nullptr) {
    // The queue entries are kept until Draw has returned.
    for (uint64_t id : m_pendingTextureIds) m_owner->RemoveTextureResource(id);
  }
  m_pendingTextureIds.clear();
  m_reclaimedIds.clear();
}

}  // namespace zrc
