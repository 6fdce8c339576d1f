// The textures of MapPolylineOverlayItem (PolylineTextures), kept with the item
// that holds them and marking its queues and mesh for a rebuild; the class is
// declared below the item, its body built on it.
#include "glyph/resource/map_texture_cache.h"
#include "glyph/resource/resource_params.h"
#include "glyph/text/string_hash_key.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/business/overlay_texture_types.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/line/polyline_layout_constants.h"
#include "overlay/line/polyline_textures.h"

namespace veld {

// Returns false until the texture can be drawn, so a caller has to ask again on a later pass. The
// request goes out under the hash of the name, and the name itself goes along for the load.
bool LoadNamedLineTexture(IMapView* view, const std::string& name, int32_t requestKind, NamedLineTexture* out) {
  zrc::MapTextureCache* cache = view != nullptr ? view->getTextureCache() : nullptr;
  if (cache == nullptr || name.empty()) return false;
  zrc::CZvTexParamsEx params;
  params.textureId = StringToHashKey(name);
  params.requestValue = requestKind;
  params.requestFlag = kPolylineTextureRequestFlag;
  vitrel::SmartPtr<zrc::CZvMapTexture> texture =
      cache->GenerateTextureAsync(name, params, zrc::IMapTextureCache::kResTypeImage);
  // The request is asynchronous: a texture still loading ends here with out untouched.
  if (!texture || !texture->IsTextureReady()) return false;
  vitrel::SmartPtr<vitrel::TextureResource> resource = texture->GetTexture();
  if (!resource) return false;
  out->texture = resource->GetTexture();
  out->premultiplied = texture->GetStateFlag() != 0;
  // Width and height are written only when the resource still has its image. Otherwise out keeps
  // the values the caller put there, so they should be initialised before the call.
  if (const vitrel::ImageData* image = resource->GetImage()) {
    out->width = static_cast<int32_t>(image->width);
    out->height = static_cast<int32_t>(image->height);
  }
  return static_cast<bool>(out->texture);
}

// Declares a named lock that lives to the end of the enclosing scope, so it belongs at the top of
// a method body. It is the item's own lock, shared with the rest of the item.
#define TEXTURES_LOCKED() MapBaseOverlayItem::ItemLock itemLock_(&m_item, __LINE__)
#define TEXTURES_LOCKED_READ() \
  MapBaseOverlayItem::ItemLock itemLock_(&m_item, __LINE__, MapBaseOverlayItem::ItemLock::kRead)

PolylineTextures::PolylineTextures(MapPolylineOverlayItem& item) : m_item(item) {}

PolylineTextures::~PolylineTextures() = default;

// Line and border are compared separately, by id and by name. If only the border name differs, the
// cached border is dropped and the cached line texture stays in use.
void PolylineTextures::setLineTextures(const PolylineTexturePair& textures) {
  TEXTURES_LOCKED();
  // Another texture is resolved afresh and drawn at the next draw.
  if (textures.lineTextureId != m_lines.lineTextureId || textures.lineTextureName != m_lines.lineTextureName) {
    m_cachedLine.Reset();
    m_item.markQueuesDirty();
  }
  if (textures.borderTextureId != m_lines.borderTextureId || textures.borderTextureName != m_lines.borderTextureName) {
    m_cachedBorder.Reset();
    m_item.markQueuesDirty();
  }
  // Stored last, because the comparisons above need the previous pair.
  m_lines = textures;
}

// Passes on only what is cached at the moment; a texture dropped by setLineTextures is left out
// until it is resolved again.
void PolylineTextures::keepUploaded(IMapView* view) {
  if (m_cachedLine) m_cachedLine->uploadTexture(view);
  if (m_cachedBorder) m_cachedBorder->uploadTexture(view);
}

// Hands back a copy made under the read lock, so the caller can use it after the lock is gone.
PolylineTexturePair PolylineTextures::getLineTextures() const {
  TEXTURES_LOCKED_READ();
  return m_lines;
}

void PolylineTextures::setExtraTextures(const PolylineTexturePair& textures) {
  TEXTURES_LOCKED();
  m_extra = textures;
}

PolylineTexturePair PolylineTextures::getExtraTextures() const {
  TEXTURES_LOCKED_READ();
  return m_extra;
}

void PolylineTextures::setBorderTextureEnabled(bool enabled) {
  TEXTURES_LOCKED();
  m_borderEnabled = enabled;
}

bool PolylineTextures::isBorderTextureEnabled() const {
  TEXTURES_LOCKED_READ();
  return m_borderEnabled;
}

void PolylineTextures::setTextured(bool textured) {
  TEXTURES_LOCKED();
  m_textured = textured;
  // The mesh is invalidated on every call, even when the value stays the same, so repeated calls
  // cost a rebuild.
  m_item.setMeshValid(false);
}

PolylineTextureLayout PolylineTextures::getTextureLayout() const {
  TEXTURES_LOCKED_READ();
  return m_layout;
}

}  // namespace veld
