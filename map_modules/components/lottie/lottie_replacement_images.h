// The replacement images of a Lottie component: image asset file names
// mapped to image URIs, resolved through the view's texture cache (a
// texture the cache holds under the key's hash or under the id it answered
// with before, else one it is asked to load by URI; a path URI needs a
// context id). Only ready textures are kept, with whether their pixels are
// premultiplied. An owner with overlay textures of its view (the 3D point
// item) also replaces images by texture id: each entry of its map names an
// asset by a key (see kLottieReplaceUserPhoto) and the overlay texture that
// replaces the asset's image, kept once the texture's pixels were handed to
// the GPU. Logic thread.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "lottie/lottie_play_context.h"

namespace zrc {
class IMapTextureCache;
}  // namespace zrc

namespace veld {

// What a replacement image's texture request carries: its GPU memory
// trace id, the value its texture resource is initialised with and its
// sampler preset.
inline constexpr int32_t kLottieImageTraceId = 2032;
inline constexpr int32_t kLottieImageResourceValue = 36;
inline constexpr int32_t kLottieImageSamplerPreset = 7;

// One replacement image: the asset's file name, the image's URI and the
// context id its request carries; the hash of the key is filled in by
// LottieReplacementImages::setUris.
struct LottieTextureUri {
  std::string key;
  std::string uri;
  int64_t contextId = 0;
  uint64_t hashKey = 0;
};

// The keys of an owner's id-to-id replacement map. Each names the image
// asset (by its id, or else its file name, in the document's assets) that
// the entry's overlay texture replaces: the own-position overlay's bubble
// shows the user's photo and its bubble picture.
inline constexpr int64_t kLottieReplaceUserPhoto = 1;
inline constexpr int64_t kLottieReplaceBubble = 2;
inline constexpr char kLottieReplaceUserPhotoAsset[] = "userphoto";
inline constexpr char kLottieReplaceBubbleAsset[] = "lottieBubble";

// The view's overlay textures as a Lottie component sees them, by id.
class ILottieOverlayTextures {
 public:
  virtual ~ILottieOverlayTextures() {}
  // The texture of `id` once its pixels are handed over for the GPU (asks
  // for that when they are not); false while they are not, or for an
  // unknown id.
  virtual bool findOverlayTexture(int64_t id, orvo::lottie::LottieReplaceTexture* out) = 0;
};

class LottieReplacementImages {
 public:
  // `owner` only names the component in the log lines.
  explicit LottieReplacementImages(const void* owner) : m_owner(owner) {}

  // The view's texture cache (not owned; null: nothing is resolved).
  void setProvider(zrc::IMapTextureCache* provider) { m_provider = provider; }
  zrc::IMapTextureCache* provider() const { return m_provider; }
  // The replacements from now on (each key's hash computed here).
  void setUris(const std::vector<LottieTextureUri>& uris);
  const std::vector<LottieTextureUri>& uris() const { return m_uris; }
  // The view's overlay textures (not owned; null: no texture id is
  // resolved).
  void setOverlayTextures(ILottieOverlayTextures* textures) { m_overlayTextures = textures; }
  // The id-to-id replacements from now on: key to overlay texture id;
  // unknown keys are logged and left out. Where a URI of the same name
  // replaced the asset, the URI's texture holds.
  void setTextureIds(const std::map<int64_t, int64_t>& ids);
  size_t textureIdCount() const { return m_textureIdEntries.size(); }
  // Resolves every replacement again; the map changes (and allocates) only
  // when what was resolved changed.
  void resolve();
  // The textures the last resolution kept, by asset file name.
  orvo::lottie::LottieReplaceTextureMap& textures() { return m_textures; }
  const orvo::lottie::LottieReplaceTextureMap& textures() const { return m_textures; }

 private:
  const void* m_owner;
  zrc::IMapTextureCache* m_provider = nullptr;
  std::vector<LottieTextureUri> m_uris;
  // Per replacement, the id the texture cache keeps its texture under (0
  // before it answered).
  std::vector<uint64_t> m_textureIds;
  ILottieOverlayTextures* m_overlayTextures = nullptr;
  // Asset name and overlay texture id of each id-to-id replacement.
  std::vector<std::pair<std::string, int64_t>> m_textureIdEntries;
  orvo::lottie::LottieReplaceTextureMap m_textures;
  // What one resolution found (kept for its capacity).
  std::vector<std::pair<const std::string*, orvo::lottie::LottieReplaceTexture>> m_resolved;
};

}  // namespace veld
