// Where a Lottie player takes the images its animation names: a source
// backed by the zip archive the animation came in, or one that asks a
// provider of the embedding code (the map texture cache's local images).
// Sources are counted by the base library (qtk::RefBase) and shared between
// the player and whoever made them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lottie/lottie_ref.h"
#include "qtk/refcount.h"

namespace orvo {
namespace lottie {

// One decoded image of an animation.
struct LottieImageAsset {
  // Pixel formats of an asset.
  static constexpr int32_t kFormatRGB = 3;
  static constexpr int32_t kFormatRGBA = 4;

  std::string name;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // rows packed
  int32_t format = kFormatRGBA;
};

// How the tiles of an image asset are laid out (the custom-texture query's
// mode): side by side from the left, or stacked from the top.
inline constexpr int32_t kLottieTilesSideBySide = 1;
inline constexpr int32_t kLottieTilesStacked = 2;

class LottieResourceSource : public qtk::RefBase {
 public:
  // The image named `name`, or null.
  virtual std::shared_ptr<LottieImageAsset> GetImage(const std::string& name) = 0;
  // Whether the asset file `name` is drawn from tiles instead of its own
  // image: true with the tiles' image names (each one a GetImage name) in
  // drawing order and their layout (kLottieTilesSideBySide or
  // kLottieTilesStacked). The base source has none.
  virtual bool GetCustomTextures(const std::string& name, std::vector<std::string>* names, int32_t* mode) {
    (void)name;
    (void)names;
    (void)mode;
    return false;
  }

 protected:
  ~LottieResourceSource() override {}
};

// The ".png" images of a resource package, read once by the package
// reader and kept by file name; an asset name is looked up by its file name
// (the last piece of its path) and decoded to RGBA or RGB when asked for.
class LottieZipResourceSource : public LottieResourceSource {
 public:
  LottieZipResourceSource() {}
  // False (nothing kept) for bytes that are no zip archive.
  bool Load(const uint8_t* bytes, size_t length);
  std::shared_ptr<LottieImageAsset> GetImage(const std::string& name) override;

 protected:
  ~LottieZipResourceSource() override;

 private:
  std::mutex m_mutex;
  std::map<std::string, std::vector<uint8_t>> m_images;
};

// One counted reference to a source.
using LottieSourceRef = LottieRef<LottieResourceSource>;

// Asks a provider of the embedding code first (the map texture cache's
// local images) and the archive it was loaded with after it.
class LottieProviderResourceSource : public LottieZipResourceSource {
 public:
  explicit LottieProviderResourceSource(LottieResourceSource* provider) : m_provider(provider) {}
  std::shared_ptr<LottieImageAsset> GetImage(const std::string& name) override {
    if (m_provider.Get() != nullptr) {
      if (std::shared_ptr<LottieImageAsset> image = m_provider.Get()->GetImage(name)) return image;
    }
    return LottieZipResourceSource::GetImage(name);
  }
  // The provider alone says which assets are tiled.
  bool GetCustomTextures(const std::string& name, std::vector<std::string>* names, int32_t* mode) override {
    return m_provider.Get() != nullptr && m_provider.Get()->GetCustomTextures(name, names, mode);
  }

 private:
  ~LottieProviderResourceSource() override {}
  LottieSourceRef m_provider;
};

}  // namespace lottie
}  // namespace orvo
