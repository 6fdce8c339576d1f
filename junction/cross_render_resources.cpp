/*
 * Holds the pixel and texture side of the junction view's cache. Images come from a settable
 * source, are kept whole by id, and leave as full copies or as cells cut from the kept copy.
 * Textures sit in a separate map behind a mutex, which the card image provider reads through the
 * manager's own lookup, so both see the same entries. Clearing the textures also forgets the names
 * noted as missing but keeps the fetched images.
 */
#include "junction/cross_render_resources.h"

#include <math.h>
#include <string.h>

#include "render/resources/texture_resource.h"

namespace {

constexpr float kCornerEpsilon = 1e-8f;
// Trace value of the texture resources the card image source hands out.
constexpr int32_t kCardImageTrace = 2024;
const vitrel::Vector2f kFullUVs[4] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}};

int32_t BytesPerPixel(int32_t format) { return format == kCrossImageRgba ? 4 : format == kCrossImageRgb ? 3 : 0; }

}  // namespace

bool SpriteCellUVs(const CrossSpriteSheet& sheet, int32_t cell, vitrel::Vector2f out[4]) {
  // The cell counts from 0 here, while CutImageCell counts from 1. Coordinates divide by the
  // sheet's full size, not by columns times cell size: cell 7 of the 512 sheet with 100-pixel
  // cells is column 2, row 1, so u runs from 200/512 to 300/512.
  if (cell < 0 || cell >= sheet.columns * sheet.rows) return false;
  const int32_t column = cell % sheet.columns;
  const int32_t row = cell / sheet.columns;
  const float uLow = static_cast<float>(column * sheet.cellWidth) / sheet.width;
  const float uHigh = static_cast<float>((column + 1) * sheet.cellWidth) / sheet.width;
  const float vLow = static_cast<float>(row * sheet.cellHeight) / sheet.height;
  const float vHigh = static_cast<float>((row + 1) * sheet.cellHeight) / sheet.height;
  out[0] = {uLow, vHigh};
  out[1] = {uHigh, vHigh};
  out[2] = {uLow, vLow};
  out[3] = {uHigh, vLow};
  return true;
}

const vitrel::Vector2f* FullTextureUVs() { return kFullUVs; }

// With base 4 the point (1, 0) matches the last corner and gives 7.
int32_t CornerIndex(int32_t base, float u, float v) {
  for (int32_t i = 0; i < 4; ++i) {
    if (fabsf(kFullUVs[i].x - u) <= kCornerEpsilon && fabsf(kFullUVs[i].y - v) <= kCornerEpsilon) return base + i;
  }
  return base;
}

bool CutImageCell(const CrossImage& image, int32_t cell, CrossImage* out) {
  const int32_t bpp = BytesPerPixel(image.format);
  if (bpp == 0 || cell < 1 || image.width <= 0 || image.height <= 0) return false;
  const int32_t columns = image.width / kCrossImageCellSize;
  const int32_t rows = image.height / kCrossImageCellSize;
  // This test also turns away images narrower or lower than one cell: their product is 0, so the
  // modulo and division by columns below never see zero. A 200 x 130 image holds 3 x 2 cells, and
  // the pixels left over at its edges belong to no cell.
  if (columns * rows < cell) return false;
  if (image.pixels.size() < static_cast<size_t>(image.width) * image.height * bpp) return false;
  const int32_t column = (cell - 1) % columns;
  const int32_t row = (cell - 1) / columns;
  out->width = out->height = kCrossImageCellSize;
  out->format = image.format;
  out->tag = image.tag;
  out->pixels.resize(static_cast<size_t>(kCrossImageCellSize) * kCrossImageCellSize * bpp);
  const size_t rowBytes = static_cast<size_t>(kCrossImageCellSize) * bpp;
  for (int32_t y = 0; y < kCrossImageCellSize; ++y) {
    // Rows are tightly packed, so the source advances by the image's width, the target by the
    // cell's. Cell 5 of a 200-pixel-wide, four-byte image is column 1, row 1 and starts at (64 *
    // 200 + 64) * 4 = 51,456.
    const size_t src = (static_cast<size_t>(row * kCrossImageCellSize + y) * image.width +
                        static_cast<size_t>(column) * kCrossImageCellSize) *
                       bpp;
    memcpy(out->pixels.data() + y * rowBytes, image.pixels.data() + src, rowBytes);
  }
  return true;
}

CZvVectorCrossRenderResourceManager::~CZvVectorCrossRenderResourceManager() {}

bool CZvVectorCrossRenderResourceManager::GetImage(uint32_t id, int32_t cell, bool alternate, CrossImage* out) {
  auto it = images_.find(id);
  if (it == images_.end()) {
    auto image = std::make_unique<CrossImage>();
    bool found = false;
    if (source_) {
      if (alternate) found = source_(id, kCrossImageKindAlternate, image.get());
      if (!found) found = source_(id, kCrossImageKindPlain, image.get());
    }
    if (!found) return false;
    it = images_.emplace(id, std::move(image)).first;
  }
  // Set on each request, so a cached image carries the current scene's tag, not the one it was
  // fetched under.
  it->second->tag = imageTag_;
  if (cell == 0) {
    *out = *it->second;
    return true;
  }
  return CutImageCell(*it->second, cell, out);
}

void CZvVectorCrossRenderResourceManager::PutTexture(uint64_t key, vitrel::Texture* texture) {
  std::lock_guard<std::mutex> lock(mutex_);
  // emplace leaves an existing entry alone: the first texture put under a key stays until
  // ClearTextures.
  textures_.emplace(key, vitrel::SmartPtr<vitrel::Texture>(texture));
}

vitrel::SmartPtr<vitrel::Texture> CZvVectorCrossRenderResourceManager::FindTexture(uint64_t key) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = textures_.find(key);
  return it != textures_.end() ? it->second : vitrel::SmartPtr<vitrel::Texture>();
}

void CZvVectorCrossRenderResourceManager::ClearTextures() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    textures_.clear();
  }
  missingNames_.clear();
}

size_t CZvVectorCrossRenderResourceManager::GetTextureCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return textures_.size();
}

CrossCardImageProvider* CZvVectorCrossRenderResourceManager::GetCardImageProvider() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!cardImageProvider_) cardImageProvider_ = std::make_unique<CrossCardImageProvider>(this);
  return cardImageProvider_.get();
}

vitrel::SmartPtr<zrc::CZvMapTexture> CrossCardImageProvider::GenerateTextureAsync(const std::string& uri,
                                                                                  zrc::CZvTexParamsEx& params,
                                                                                  ResType resType) {
  (void)uri;
  (void)resType;
  return FindTexture(params.textureId);
}

vitrel::SmartPtr<zrc::CZvMapTexture> CrossCardImageProvider::FindTexture(uint64_t textureId) {
  if (owner_ == nullptr) return vitrel::SmartPtr<zrc::CZvMapTexture>();
  vitrel::SmartPtr<vitrel::Texture> texture = owner_->FindTexture(textureId);
  if (!texture) return vitrel::SmartPtr<zrc::CZvMapTexture>();
  auto resource = vitrel::MakeSmart<vitrel::TextureResource>();
  if (!resource->SetTexture(texture.Get(), kCardImageTrace)) return vitrel::SmartPtr<zrc::CZvMapTexture>();
  // Only the wrappers are new on each call.
  auto holder = vitrel::MakeSmart<zrc::CZvMapTexture>(textureId, 0);
  holder->SetTexture(resource.Get());
  return holder;
}
