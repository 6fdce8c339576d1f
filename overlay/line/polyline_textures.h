// The textures of a polyline: the line and border textures (by id or by
// name) with the ones resolved for the view, the extra pair, the texture
// layouts of the line and of the border, whether the line is drawn
// textured and whether the border takes its texture. The host's setters and
// getters take the item's lock; the build and the draw on the logic thread
// use the reference accessors without it.
// The body reads the item that holds it:
// map_polyline_overlay_item_textures.cpp.
#pragma once

#include <stdint.h>

#include <string>

#include "overlay/line/polyline_constants.h"
#include "render/base/ref_counted.h"
#include "render/system/texture.h"

namespace veld {

class IMapView;
class IOverlayTexture;
class MapPolylineOverlayItem;

// Texture coordinates of the line texture and its repeat length (pixels).
struct PolylineTextureLayout {
  float uA = 0.0f;
  float vA = 0.0f;
  float uB = 0.0f;
  float vB = 0.0f;
  float repeatLength = 0.0f;
  uint8_t flag = 0;
};

// A line texture and a border texture, each by id among the view's overlay
// textures (kPolylineNoTexture: none) or by name through the resource
// manager.
struct PolylineTexturePair {
  int32_t lineTextureId = kPolylineNoTexture;
  int32_t borderTextureId = kPolylineNoTexture;
  std::string lineTextureName;
  std::string borderTextureName;
};

// A texture loaded by name through the view's texture cache, once it is
// there, with its image's size (0 x 0 when the resource keeps no image).
struct NamedLineTexture {
  vitrel::SmartPtr<vitrel::Texture> texture;
  bool premultiplied = false;
  int32_t width = 0;
  int32_t height = 0;
};

// Looks `name` up in the view's texture cache, which requests it (once,
// with `requestKind`) when it does not hold it yet; false while it is not
// loaded.
bool LoadNamedLineTexture(IMapView* view, const std::string& name, int32_t requestKind, NamedLineTexture* out);

class PolylineTextures {
 public:
  explicit PolylineTextures(MapPolylineOverlayItem& item);
  ~PolylineTextures();
  PolylineTextures(const PolylineTextures&) = delete;
  PolylineTextures& operator=(const PolylineTextures&) = delete;

  // Locked. A changed texture is resolved afresh and both passes are
  // filled again at the next draw.
  void setLineTextures(const PolylineTexturePair& textures);
  PolylineTexturePair getLineTextures() const;                 // locked
  void setExtraTextures(const PolylineTexturePair& textures);  // locked
  PolylineTexturePair getExtraTextures() const;                // locked
  void setBorderTextureEnabled(bool enabled);                  // locked
  bool isBorderTextureEnabled() const;                         // locked
  // Locked; the mesh is built again.
  void setTextured(bool textured);
  bool isTextured() const { return m_textured; }
  PolylineTextureLayout getTextureLayout() const;  // locked

  // The state itself, for the item's setters (which hold the lock) and the
  // logic thread's build and draw.
  PolylineTextureLayout& layout() { return m_layout; }
  float* borderLayout() { return m_borderLayout; }
  PolylineTexturePair& lines() { return m_lines; }
  vitrel::SmartPtr<IOverlayTexture>& cachedLine() { return m_cachedLine; }
  vitrel::SmartPtr<IOverlayTexture>& cachedBorder() { return m_cachedBorder; }
  bool borderEnabled() const { return m_borderEnabled; }
  // Uploads the resolved textures again before a draw: an upload the
  // resource queue dropped uncreated is committed once more (an uploaded
  // texture asks nothing else).
  void keepUploaded(IMapView* view);

 private:
  MapPolylineOverlayItem& m_item;
  PolylineTextureLayout m_layout;
  float m_borderLayout[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  PolylineTexturePair m_lines;
  PolylineTexturePair m_extra;
  vitrel::SmartPtr<IOverlayTexture> m_cachedLine;
  vitrel::SmartPtr<IOverlayTexture> m_cachedBorder;
  bool m_textured = false;
  bool m_borderEnabled = true;
};

}  // namespace veld
