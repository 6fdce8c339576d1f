/*
 * Answers image requests from one map for each kind of key, and on a miss asks the style's
 * resource provider or, for names, the host icon service. Only an image with pixels enters a map,
 * so a failed request is asked again next time. The host service sits in a process-wide slot
 * behind a mutex, while the maps have no lock of their own.
 */
#include "OrvoCommon/style/gl_overlay_image_cache.h"

#include <mutex>
#include <utility>

namespace {

std::mutex& HostIconMutex() {
  static std::mutex mutex;
  return mutex;
}

std::shared_ptr<GLHostIconSource>& HostIconSlot() {
  static std::shared_ptr<GLHostIconSource> source;
  return source;
}

bool HasPixels(const std::shared_ptr<GLOverlayImage>& image) { return image != nullptr && !image->empty(); }

}  // namespace

void SetGLHostIconSource(std::shared_ptr<GLHostIconSource> source) {
  std::lock_guard<std::mutex> lock(HostIconMutex());
  HostIconSlot() = std::move(source);
}

// Returns its own reference, so the caller can go on using the service after another thread
// replaces it.
std::shared_ptr<GLHostIconSource> GetGLHostIconSource() {
  std::lock_guard<std::mutex> lock(HostIconMutex());
  return HostIconSlot();
}

std::shared_ptr<GLOverlayResourceProvider> GLOverlayImageCache::Provider() const {
  return style_ != nullptr ? style_->ResourceProvider() : nullptr;
}

std::shared_ptr<GLOverlayImage> GLOverlayImageCache::GetImageById(int32_t id) {
  // A hit is answered before the provider is looked up, so stored images are still served when
  // there is no provider.
  auto found = byId_.find(id);
  if (found != byId_.end()) return found->second;
  std::shared_ptr<GLOverlayResourceProvider> provider = Provider();
  if (provider == nullptr) return nullptr;
  std::shared_ptr<GLOverlayImage> image =
      id >= 0 && id < kGLLineImageIdCount ? provider->GetLineImage(id) : provider->GetBuiltInImage(id);
  if (!HasPixels(image)) return nullptr;
  byId_.emplace(id, image);
  return image;
}

std::shared_ptr<GLOverlayImage> GLOverlayImageCache::GetImageByName(const std::string& name) {
  auto found = byName_.find(name);
  if (found != byName_.end()) return found->second;
  if (Provider() == nullptr) return nullptr;
  std::shared_ptr<GLHostIconSource> host = GetGLHostIconSource();
  if (host == nullptr) return nullptr;
  std::shared_ptr<GLOverlayImage> image = host->GetIconImage(name);
  if (!HasPixels(image)) return nullptr;
  byName_.emplace(name, image);
  return image;
}

std::string GLOverlayImageCache::SymbolKey(const GLImageRequest& symbol) {
  // The length in front of the content keeps a "|" inside it from passing for a separator: "a|1"
  // is written as "3:a|1".
  std::string key = std::to_string(symbol.type) + "|" + std::to_string(symbol.color) + "|" +
                    std::to_string(symbol.radius) + "|" + std::to_string(symbol.content.size()) + ":" + symbol.content +
                    "|" + std::to_string(symbol.fontSize);
  for (double channel : symbol.rgba) key += "|" + std::to_string(channel);
  return key;
}

std::shared_ptr<GLOverlayImage> GLOverlayImageCache::GetImageForSymbol(const GLImageRequest& symbol) {
  // Unlike the other two lookups, this one returns null without a provider even for a stored
  // symbol.
  std::shared_ptr<GLOverlayResourceProvider> provider = Provider();
  if (provider == nullptr) return nullptr;
  std::string key = SymbolKey(symbol);
  auto found = bySymbol_.find(key);
  if (found != bySymbol_.end()) return found->second;
  std::shared_ptr<GLOverlayImage> image = provider->GetImageForRequest(symbol);
  if (!HasPixels(image)) return nullptr;
  bySymbol_.emplace(std::move(key), image);
  return image;
}
