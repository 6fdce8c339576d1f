// Where a Lottie player takes the images its animation names: a source
// backed by the zip archive the animation came in, or one that asks a
// provider of the embedding code (the map texture cache's local images).
// Sources are counted by the base library (qtk::RefBase) and shared between
// the player and whoever made them.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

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

class LottieResourceSource : public qtk::RefBase {
 public:
  // The image named `name`, or null.
  virtual std::shared_ptr<LottieImageAsset> GetImage(const std::string& name) = 0;

 protected:
  ~LottieResourceSource() override {}
};

// Images read from the entries of a zip archive (a copy of the archive's
// bytes is kept). An asset name is looked up as given and below "images/";
// PNG and JPEG entries are decoded, to RGBA or RGB.
class LottieZipResourceSource : public LottieResourceSource {
 public:
  // Entries larger than this are not read.
  static constexpr uint32_t kMaxEntryBytes = 16u << 20;

  LottieZipResourceSource() {}
  // False (nothing kept) for bytes that are no zip archive.
  bool Load(const uint8_t* bytes, size_t length);
  std::shared_ptr<LottieImageAsset> GetImage(const std::string& name) override;

 protected:
  ~LottieZipResourceSource() override {}

 private:
  std::vector<uint8_t> m_archive;
};

// One counted reference to a source.
class LottieSourceRef {
 public:
  LottieSourceRef() {}
  explicit LottieSourceRef(LottieResourceSource* source) : m_source(source) {
    if (m_source != nullptr) m_source->IncStrong(this);
  }
  ~LottieSourceRef() { Reset(); }
  LottieSourceRef(const LottieSourceRef& other) : LottieSourceRef(other.m_source) {}
  LottieSourceRef& operator=(const LottieSourceRef& other) {
    if (other.m_source != nullptr) other.m_source->IncStrong(this);
    Reset();
    m_source = other.m_source;
    return *this;
  }
  void Reset() {
    if (m_source != nullptr) m_source->DecStrong(this);
    m_source = nullptr;
  }
  LottieResourceSource* Get() const { return m_source; }

  // A new source of type T, held by the returned reference.
  template <typename T, typename... Args>
  static LottieSourceRef Make(T** made, Args&&... args) {
    T* source = new T(std::forward<Args>(args)...);
    if (made != nullptr) *made = source;
    return LottieSourceRef(source);
  }

 private:
  LottieResourceSource* m_source = nullptr;
};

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

 private:
  ~LottieProviderResourceSource() override {}
  LottieSourceRef m_provider;
};

}  // namespace lottie
}  // namespace orvo
