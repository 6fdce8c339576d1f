// The junction view's texture cache: provider images by id (whole, or cut
// into 64 x 64 cells), the two sprite sheets' cell coordinates, and the
// textures by the hash key of their name, kept once per data service.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "glyph/resource/map_texture_cache.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"
#include "render/system/texture.h"

// Image pixel formats of the provider.
inline constexpr int32_t kCrossImageRgba = 0;
inline constexpr int32_t kCrossImageRgb = 1;
// Cells of provider images.
inline constexpr int32_t kCrossImageCellSize = 64;
// Image kinds asked of the resource provider: the alternate (night) kind
// first when asked for, then the plain one.
inline constexpr int32_t kCrossImageKindAlternate = 12;
inline constexpr int32_t kCrossImageKindPlain = 11;
// The provider's own image (the sky band's).
inline constexpr int32_t kCrossImageKindProvider = 2;
// Image tag before the scene names one.
inline constexpr int32_t kCrossNoImageTag = -1;
// The default junction texture: 1 x 1, four bytes per pixel, white.
inline constexpr uint8_t kCrossDefaultTexturePixel[4] = {255, 255, 255, 255};
inline constexpr char kCrossDefaultTextureName[] = "file:///texture_assets/vmcross/default_2775.bmp";

struct CrossSpriteSheet {
  int32_t width;
  int32_t height;
  int32_t cellWidth;
  int32_t cellHeight;
  int32_t columns;
  int32_t rows;
};
inline constexpr CrossSpriteSheet kCrossSheetA = {512, 512, 100, 100, 5, 5};
inline constexpr CrossSpriteSheet kCrossSheetB = {225, 600, 45, 150, 5, 4};

// Texture coordinates of a cell in the order (uLow, vHigh), (uHigh, vHigh),
// (uLow, vLow), (uHigh, vLow); false for a cell outside the sheet.
bool SpriteCellUVs(const CrossSpriteSheet& sheet, int32_t cell, vitrel::Vector2f out[4]);
// (0, 1), (1, 1), (0, 0), (1, 0).
const vitrel::Vector2f* FullTextureUVs();
// base + the index of (u, v) among the corners of FullTextureUVs (within
// 1e-8), base for any other point.
int32_t CornerIndex(int32_t base, float u, float v);
// The key of a card background cell: the image key in the high 16 bits.
// Kept unsigned: keys from 32,768 on would overflow a signed shift.
inline uint32_t CardBackgroundKey(uint32_t key, uint32_t cell) { return (key << 16) | (cell & 0xFFFFu); }

struct CrossImage {
  std::vector<uint8_t> pixels;
  int32_t width = 0;
  int32_t height = 0;
  int32_t format = kCrossImageRgba;
  int32_t tag = kCrossNoImageTag;
};

// Cell `cell` (from 1, in rows) of `image` as a 64 x 64 image; false for a
// cell the image does not hold, a format other than 0 and 1, or pixels
// shorter than the image.
bool CutImageCell(const CrossImage& image, int32_t cell, CrossImage* out);

class CZvVectorCrossRenderResourceManager;

// The image source of the junction's card components: the card component's
// resource manager asks it for its images by the hash key of their name and
// gets the texture the manager keeps under that key (each answer a new
// holder over the same texture). Nothing is loaded from here: the card
// template step put every texture a card names into the manager first. The
// other operations of a texture cache hold nothing and answer empty.
//
// Threads: the card components' logic thread; the manager's texture map has
// its own lock.
class CrossCardImageProvider : public zrc::IMapTextureCache {
 public:
  explicit CrossCardImageProvider(CZvVectorCrossRenderResourceManager* owner) : owner_(owner) {}

  void Init(vitrel::Framework*, zrc::MapTextureResourceManager*, orvo_app::IResourceLoader*, zrc::RenderRequestFunc,
            zrc::RenderTimeFunc, zrc::LoaderThreadHop) override {}
  void Uninit() override {}
  vitrel::SmartPtr<zrc::CZvMapTexture> GenerateMaterialTextureAsync(zrc::CZvTexParamsEx&, int32_t, int32_t,
                                                                    const LoadTextureFunc&) override {
    return vitrel::SmartPtr<zrc::CZvMapTexture>();
  }
  std::shared_ptr<zrc::CZvMapImage> GenerateImageAsync(const std::string&, const zrc::CZvTexParamsEx&,
                                                       ResType) override {
    return nullptr;
  }
  // The texture under the request's texture id (the key of the name).
  vitrel::SmartPtr<zrc::CZvMapTexture> GenerateTextureAsync(const std::string& uri, zrc::CZvTexParamsEx& params,
                                                            ResType resType) override;
  vitrel::SmartPtr<zrc::CZvMapTexture> FindTexture(uint64_t textureId) override;
  void SetMemoryLimit(int32_t, int32_t) override {}
  void Reclaim(zrc::ReclaimParameter*, int32_t) override {}
  void AddLocalImage(const std::shared_ptr<zrc::CZvMapImage>&) override {}
  void RemoveLocalImage(const std::string&) override {}
  void RemoveImage(uint64_t) override {}
  size_t GetImageCount() override { return 0; }
  std::shared_ptr<zrc::CZvMapImage> GetLocalImage(const std::string&) override { return nullptr; }
  bool HasLocalImage(const std::string&) override { return false; }
  void ReclaimLocalImages(int64_t, int64_t) override {}
  void OnLoadFailed(uint64_t) override {}

 private:
  CZvVectorCrossRenderResourceManager* owner_;
};

class CZvVectorCrossRenderResourceManager : public vitrel::RefCounted {
 public:
  // The provider's image of an id and kind; false when it has none.
  using ImageSource = std::function<bool(uint32_t id, int32_t kind, CrossImage* out)>;

  CZvVectorCrossRenderResourceManager() = default;
  ~CZvVectorCrossRenderResourceManager() override;

  // Where the provider images come from: the scene sets the view's
  // resource files (junction/cross_resource_files.h), read through the
  // view's resource provider; a host or a test may set another source.
  void SetImageSource(ImageSource source) { source_ = std::move(source); }
  bool HasImageSource() const { return static_cast<bool>(source_); }
  // True the first time `name` is noted as missing (its caller logs it
  // then, once), false afterwards. A noted name is not read again until
  // the textures are cleared (the next junction).
  bool NoteMissingName(const std::string& name) { return missingNames_.insert(name).second; }
  bool IsMissingName(const std::string& name) const { return missingNames_.count(name) != 0; }
  // The image of `id` (cell 0 whole, else the 64 x 64 cell), fetched once
  // per id; false without one.
  bool GetImage(uint32_t id, int32_t cell, bool alternate, CrossImage* out);
  // The provider's own image; false without one.
  bool GetProviderImage(CrossImage* out) {
    return source_ && out != nullptr && source_(0, kCrossImageKindProvider, out);
  }
  bool GetSpriteUVs(const CrossSpriteSheet& sheet, int32_t cell, vitrel::Vector2f out[4]) const {
    return SpriteCellUVs(sheet, cell, out);
  }

  // Textures by the hash key of their name (guarded).
  void PutTexture(uint64_t key, vitrel::Texture* texture);
  vitrel::SmartPtr<vitrel::Texture> FindTexture(uint64_t key);
  void ClearTextures();
  size_t GetTextureCount();

  // The card components' image source over the texture map, made on first
  // use and kept with the manager.
  CrossCardImageProvider* GetCardImageProvider();

  void SetImageTag(int32_t tag) { imageTag_ = tag; }
  int32_t GetImageTag() const { return imageTag_; }
  bool IsTexturesDirty() const { return texturesDirty_; }
  void SetTexturesDirty(bool dirty) { texturesDirty_ = dirty; }

 private:
  std::mutex mutex_;
  ImageSource source_;
  std::unordered_map<uint32_t, std::unique_ptr<CrossImage>> images_;
  // Named images the view's files did not hold (logic thread).
  std::set<std::string> missingNames_;
  std::unordered_map<uint64_t, vitrel::SmartPtr<vitrel::Texture>> textures_;
  std::unique_ptr<CrossCardImageProvider> cardImageProvider_;
  int32_t imageTag_ = kCrossNoImageTag;
  bool texturesDirty_ = true;
};
