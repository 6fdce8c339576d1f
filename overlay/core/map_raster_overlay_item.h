// The raster overlay (code 9) and the raster item: one image drawn on a
// world-aligned rectangle (the raster bound, level-20 world units), rotated
// about its centre by the item's rotation, with an opacity per integer zoom
// level. The image comes from PNG bytes (handed over directly or inside a
// checksummed raster data blob that also carries the bound and the
// opacities) or from a texture of the view's overlay texture cache.
//
// Raster data blob (little-endian): CRC-32 of the bytes after it (4), the
// bound x0, y0, x1, y1 (int32 each), the opacities of levels 3 to 20 in
// percent (one signed byte each), the PNG length n (uint32), n PNG bytes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "canvas/overlay_mesh_builders.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "render/math/rectd.h"

namespace vitrel {
class Framework;
class Texture;
}  // namespace vitrel

namespace veld {

class CMapOverlayTexture;

// Blob layout.
inline constexpr int32_t kRasterBlobCrcOffset = 0;
inline constexpr int32_t kRasterBlobBoundOffset = 4;
inline constexpr int32_t kRasterBlobAlphaOffset = 20;
inline constexpr int32_t kRasterBlobAlphaCount = 18;
inline constexpr int32_t kRasterBlobPngLengthOffset = 38;
inline constexpr int32_t kRasterBlobHeaderSize = 42;
// Opacity levels: the list covers 0..21; only 3..20 can be set.
inline constexpr int32_t kRasterLevelCount = 22;
inline constexpr int32_t kRasterFirstSettableLevel = 3;
inline constexpr int32_t kRasterLastSettableLevel = 20;
inline constexpr float kRasterPercent = 100.0f;
// A PNG needs its signature at least.
inline constexpr int32_t kRasterMinPngSize = 8;
inline constexpr double kRasterMinAlpha = 1e-8;
inline constexpr double kRasterRadiansPerDegree = 0.017453292519943;

// The fields of a raster data blob.
struct RasterBlob {
  vitrel::Rectd bound;
  float alphas[kRasterBlobAlphaCount] = {};  // levels 3..20
  uint32_t pngLength = 0;
  const uint8_t* png = nullptr;  // inside the blob; null when the length does not match
};

// What parsing a blob found.
enum class RasterBlobResult : int32_t {
  kOk = 0,            // header and PNG
  kBadPngLength = 1,  // header only: the PNG length does not match the size
  kTooShort = 2,
  kBadCrc = 3,
};

// Reads a blob of `size` bytes; with kOk and kBadPngLength `out` holds the
// header (and for kOk the PNG).
RasterBlobResult ParseRasterBlob(const uint8_t* data, int32_t size, RasterBlob& out);

class MapRasterOverlay : public MapBaseOverlay {
 public:
  explicit MapRasterOverlay(bool lock);
};

class MapRasterOverlayItem : public MapBaseOverlayItem {
 public:
  MapRasterOverlayItem(int32_t priority, bool lock);
  ~MapRasterOverlayItem() override;

  void Layout(vitrel::LayoutParameter* layout) override;

  void setVisible(bool visible);
  bool isVisible() const;
  // A checksummed blob: a bad size or checksum changes nothing; a PNG
  // length that does not match applies bound and opacities only.
  void setRasterData(const void* data, int32_t size);
  void setRasterBound(const vitrel::Rectd& bound);
  vitrel::Rectd getRasterBound() const;
  // Levels 3..20 only.
  void setRasterAlpha(int32_t level, float alpha);
  // The stored opacity of a level; 0 outside 0..21.
  float getRasterAlpha(int32_t level) const;
  // At least 8 bytes; replaces the pending PNG (and, at the next texture
  // request, a texture built from an earlier one).
  void setRasterPng(const void* data, int32_t size);
  void setRasterTexture(int32_t textureId);

  // The texture source of the textured rectangle.
  vitrel::SmartPtr<vitrel::Texture> DoLoadTextureFunc(vitrel::Framework* framework);

  // State read by tests and diagnostics.
  int32_t getPendingPngSize() const;
  int32_t getRasterTextureId() const;
  // The decoded size of the built texture; false without one.
  bool getBuiltTextureSize(int32_t& width, int32_t& height) const;
  const canvas_2d::ImageQuadMeshBuilder& getImageQuad() const { return *m_rect; }
  // The last layout's transform (view-projection times the model transform
  // relative to the map centre), column-major.
  const float* getLastTransform() const { return m_transform; }

 private:
  bool createTexture(const uint8_t* data, int32_t size);
  IMapView* ownerView() const;

  bool m_visible = true;
  float m_alphas[kRasterLevelCount] = {};
  std::unique_ptr<uint8_t[]> m_png;
  int32_t m_pngSize = 0;
  int32_t m_textureId = -1;
  bool m_useLock;
  vitrel::SmartPtr<CMapOverlayTexture> m_texture;
  std::unique_ptr<canvas_2d::ImageQuadMeshBuilder> m_rect;
  vitrel::Rectd m_bound;
  float m_transform[16] = {};
};

}  // namespace veld
