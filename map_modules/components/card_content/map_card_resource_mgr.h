// The card resource manager: turns the image sources of a card's place
// elements into textures through the view's texture cache and keeps the
// readiness of the images the card waits for. A card draws only once every
// image it waits for has arrived; an image that is not ready is asked for
// again on the next layout pass. Logic thread only.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "glyph/resource/map_texture_cache.h"
#include "map_modules/components/card/map_card_card.h"
#include "map_modules/components/card_content/card_image_source.h"
#include "render/base/ref_counted.h"
#include "render/system/texture.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {
namespace card {
class View;
}  // namespace card
}  // namespace veld

namespace veld {

class MapMarkerBase;
struct MapMarkerRenderCtx;

// A resolved sprite or local image: cell size, the sprite's own scale, the
// premultiplied flag, the uv rectangle {uMin, uMax, vMin, vMax} and the
// sheet's texture.
struct MapCardMappingTextureInfo {
  int32_t width = 0;
  int32_t height = 0;
  int32_t scale = 0;
  uint8_t stateFlag = 0;
  float uv[4] = {0.0f, 1.0f, 0.0f, 1.0f};
  vitrel::SmartPtr<vitrel::Texture> texture;
  // The texture cache's entry of the sheet (null for textures of elsewhere).
  vitrel::SmartPtr<zrc::CZvMapTexture> mapTexture;
};

// What the prepare steps size the card's images by: the card's pixel
// density D, the engine's screen density S, the scale C of the card's
// first wrapper (1 without one), a further factor F and a flag.
struct MapCardMetrics {
  float cardDensity = 1.0f;
  float screenDensity = 1.0f;
  float cardScale = 1.0f;
  float factor = 1.0f;
  bool flag = false;
};

// A background image as the texture cache reported it: its pixel ratio
// (the display scale of the file it was loaded from), size and nine-patch data (padding left,
// bottom, right, top; stretch marks in content pixels).
struct MapCardBackgroundRecord {
  float pixelRatio = 1.0f;
  uint32_t width = 0;
  uint32_t height = 0;
  int32_t padding[4] = {0, 0, 0, 0};
  std::vector<int32_t> xMarks;
  std::vector<int32_t> yMarks;
};

// Called when a prepare step finds everything it waits for arrived.
using MapCardPrepareDone = std::function<void()>;

// Rewrites sources of the card's script context.
class IMapCardUrlRewriter {
 public:
  virtual ~IMapCardUrlRewriter() = default;
  virtual bool handles(const std::string& source) const = 0;
  virtual std::string rewrite(const std::string& source, int64_t wyxContextId) const = 0;
};

class MapCardResourceMgr : public card::MapCardRenderContext {
 public:
  MapCardResourceMgr() = default;
  MapCardResourceMgr(const MapCardResourceMgr&) = delete;
  MapCardResourceMgr& operator=(const MapCardResourceMgr&) = delete;

  uint64_t makeImageKey(const std::string& source) const { return MakeCardImageKey(source, m_keyNamespace); }
  bool isAllReady() { return m_backgroundReady.isAllReady() && m_imageReady.isAllReady(); }
  void clearReadiness();
  // Fills the readiness sets from the card's view tree: "#ninepatch"
  // backgrounds of the root and its groups without stretch insets, and
  // image views sized in points; true while something is still awaited.
  bool registerResources(const card::View& root);
  // The card changed a view's content: the old source leaves its set, the
  // new one joins (an image view's only when it is sized in points).
  void replaceBackgroundKey(const std::string& oldSource, const std::string& newSource);
  void replaceImageKey(const card::View& view, const std::string& oldSource, const std::string& newSource);
  // Views the card toolkit marked for sized image-service sources, once
  // laid out with a size: their style width and height (whole numbers) go
  // into their background, image and svg sources through the toolkit's
  // image-service rewriting; every source that changed is set again.
  void applyImageSizes(card::View& root) const;
  // Appends every background, image and svg source of the tree.
  void collectImageUrls(const card::View& root, std::vector<std::string>* out) const;
  // The tree's sources to load ahead: URLs (every source with
  // treatAllAsUrls, else paths, assets, files and web images) and numeric
  // resource ids; other sources are ignored.
  void collectPreloads(const card::View& root);
  const std::set<int32_t>& preloadIds() const { return m_preloadIds; }
  const std::vector<std::string>& preloadUrls() const { return m_preloadUrls; }
  MapCardReadySet& backgroundReady() { return m_backgroundReady; }
  MapCardReadySet& imageReady() { return m_imageReady; }

  // Resolves the element's image: true once it has its texture (or has no
  // source); false while the texture is not ready or when the source cannot
  // be loaded (a path source without a script context logs
  // "wyxContextId error:%ld img:%s"). Local sprites come from the
  // context's sprite callback first, then from the sprite table; with the
  // context's image sink the decoded image goes to the sink instead.
  bool buildUrlImage(vitrel::Framework* framework, float density, bool rewrite, MapMarkerBase* element,
                     MapMarkerRenderCtx* ctx);
  // The two steps of the layout pass. Backgrounds: every "#ninepatch"
  // background of the root and its groups is looked up in the background
  // records (and, with `load`, asked of the texture cache); one that is
  // there becomes the view's background image with its size, stretch data
  // and scale. Images: every image view whose source is awaited gets its
  // texture's size as its image, at D / ratio (D / 2 for images without a
  // ratio of 2 or more) over F. Each step answers true (calling `done`
  // when it got the last of its images) once nothing of its kind is
  // awaited; without a texture cache only local sprites (resolved when
  // drawn) arrive.
  bool prepareBackgrounds(card::View& root, bool load, const MapCardMetrics& metrics, const MapCardPrepareDone& done);
  bool prepareImages(card::View& root, const MapCardMetrics& metrics, const MapCardPrepareDone& done);
  // The record of a background key, null before it arrived.
  const MapCardBackgroundRecord* backgroundRecord(uint64_t key) const;
  // The render context of the card's views (the wrappers' image
  // provider): the decoded RGBA image the texture cache holds under
  // `name`, with its nine-patch data; false without a texture cache or
  // such an image.
  bool queryImage(uint64_t key, const std::string& name, card::CardImageRecord& record) const override;
  // A local sprite of the sprite table; false unless its sheet is ready.
  bool getLocalSpriteTexture(vitrel::Framework* framework, const MapMarkerBase* element,
                             MapCardMappingTextureInfo* info);

  void setTreatAllAsUrls(bool on) { m_treatAllAsUrls = on; }
  void setRequestFlag(bool on) { m_requestFlag = on; }
  void setTextureCache(zrc::IMapTextureCache* cache) { m_textureCache = cache; }
  void setWyxContextId(int64_t id) { m_wyxContextId = id; }
  void setKeyNamespace(const std::string& ns) { m_keyNamespace = ns; }
  void setUrlRewriter(IMapCardUrlRewriter* rewriter) {
    if (rewriter != m_urlRewriter) m_urlRewriter = rewriter;
  }
  // The host's sprite provider handed to the render context's sprite
  // callback (not owned), with its argument.
  void setSpriteProvider(const void* provider) { m_spriteProvider = provider; }
  void setSpriteProviderArg(uint16_t arg) { m_spriteProviderArg = arg; }
  void setImageScale(float scale) { m_imageScale = scale; }
  void setBackgroundRatio(float ratio) { m_backgroundRatio = ratio; }
  float backgroundRatio() const { return m_backgroundRatio; }
  void addSprite(const std::string& iconName, const CardSpriteSheet& sheet) { m_spriteTable[iconName] = sheet; }
  void addLocalImage(const std::string& source, const MapCardMappingTextureInfo& info) { m_localImages[source] = info; }

 private:
  // The element's texture from `info`, scaled by `scale`.
  static bool giveTexture(MapMarkerBase* element, const MapCardMappingTextureInfo& info, float scale);
  void registerView(const card::View& view);
  void addPreload(const std::string& source);
  // The source a texture request for `original` asks for (nine-patch marker
  // off, rewritten); false for a path source without a script context.
  bool requestSource(const std::string& original, std::string* source, bool* ninePatch) const;
  // The ready texture of a prepare request, else null.
  vitrel::SmartPtr<zrc::CZvMapTexture> requestReady(const std::string& source, bool ninePatch,
                                                    int32_t imageCompression);
  bool prepareBackground(card::View& view, bool load, const MapCardMetrics& metrics);

  bool m_treatAllAsUrls = false;
  bool m_requestFlag = false;
  std::map<uint64_t, MapCardBackgroundRecord> m_backgroundCache;
  zrc::IMapTextureCache* m_textureCache = nullptr;
  std::set<int32_t> m_preloadIds;
  std::vector<std::string> m_preloadUrls;
  std::unordered_map<std::string, MapCardMappingTextureInfo> m_localImages;
  int64_t m_wyxContextId = 0;
  std::string m_keyNamespace;
  std::unordered_map<std::string, CardSpriteSheet> m_spriteTable;
  IMapCardUrlRewriter* m_urlRewriter = nullptr;
  const void* m_spriteProvider = nullptr;
  uint16_t m_spriteProviderArg = 0;
  float m_backgroundRatio = 1.0f;
  float m_imageScale = 1.0f;
  MapCardReadySet m_backgroundReady;
  MapCardReadySet m_imageReady;
};

}  // namespace veld
