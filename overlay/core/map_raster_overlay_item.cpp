/*
 * Lays a raster image over a map rectangle, with an opacity for each zoom level and a rotation
 * about the centre. setRasterData checks and splits a packed blob and passes its parts to the
 * single setters. PNG bytes are only stored at first: DoLoadTextureFunc, which the quad builder
 * calls for its texture, decodes them later and hands out the result, or falls back to a shared
 * texture id. Layout picks the opacity, skips what is off screen and builds the transform.
 * Setters, Layout and the loader share their state under the item's lock, which they take again
 * while already holding it, so it must allow re-entry.
 */
#include "overlay/core/map_raster_overlay_item.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <limits>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/core/overlay_numeric.h"
#include "overlay/core/render/map_overlay_texture.h"
#include "qtk/checksum.h"
#include "render/framework/framework.h"
#include "render/system/texture.h"

namespace veld {

namespace {

constexpr char kRasterTag[] = "overlay.raster";
constexpr char kRasterTextureName[] = "raster";
constexpr int32_t kMatrixSize = 16;
constexpr float kColorMax = 255.0f;

#define RASTER_LOCKED() ItemLock itemLock_(this, __LINE__)
#define RASTER_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

// Least significant byte first, put together byte by byte, so neither the alignment of `p` nor the
// host's byte order matters: 01 02 00 00 gives 513.
uint32_t ReadU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

int32_t ReadI32(const uint8_t* p) {
  const uint32_t u = ReadU32(p);
  int32_t v;
  // Copies the bits unchanged, so FF FF FF FF reads as -1.
  memcpy(&v, &u, sizeof(v));
  return v;
}

// Column-major 4x4 product out = a x b.
void MulMatrix(const double a[kMatrixSize], const double b[kMatrixSize], double out[kMatrixSize]) {
  // The result is collected in a local array, so `out` may be the same array as `a` or `b`.
  double r[kMatrixSize];
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      double s = 0.0;
      // Element (row, column) lies at column * 4 + row, so this multiplies a row of `a` by a
      // column of `b`.
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = s;
    }
  memcpy(out, r, sizeof(r));
}

// White at `alpha` as 0xAARRGGBB.
uint32_t PackWhite(float alpha) {
  // Without the clamp an alpha of 1.5 would give 383 (0x17F), and the shift would cut that to
  // 0x7F, about half opaque.
  const float a = std::min(std::max(alpha, 0.0f), 1.0f);
  // Rounded, not cut: 0.5 gives 127.5, then 128, and the colour 0x80FFFFFF.
  const uint32_t alphaByte = static_cast<uint32_t>(lroundf(a * kColorMax));
  return (alphaByte << 24) | 0x00FFFFFFu;
}

}  // namespace

RasterBlobResult ParseRasterBlob(const uint8_t* data, int32_t size, RasterBlob& out) {
  // Comes before all else, since the header reads below and the size given to the checksum rely on
  // this minimum. On this result, and on a bad checksum, `out` is untouched.
  if (data == nullptr || size < kRasterBlobHeaderSize) return RasterBlobResult::kTooShort;
  const uint32_t stored = ReadU32(data + kRasterBlobCrcOffset);
  // Covers everything from the bound to the end of the buffer, the PNG bytes included, so extra
  // bytes at the end change it too.
  const uint32_t computed =
      qtk::Crc32(data + kRasterBlobBoundOffset, static_cast<uint32_t>(size - kRasterBlobBoundOffset));
  if (stored != computed) return RasterBlobResult::kBadCrc;
  const uint8_t* b = data + kRasterBlobBoundOffset;
  out.bound.minX = ReadI32(b);
  out.bound.minY = ReadI32(b + 4);
  out.bound.maxX = ReadI32(b + 8);
  out.bound.maxY = ReadI32(b + 12);
  // The bytes are signed percentages: 0xFF is read as -1, not as 255.
  for (int32_t i = 0; i < kRasterBlobAlphaCount; ++i)
    out.alphas[i] = static_cast<float>(static_cast<int8_t>(data[kRasterBlobAlphaOffset + i])) / kRasterPercent;
  out.pngLength = ReadU32(data + kRasterBlobPngLengthOffset);
  // Summed in 64 bits, because a length close to 4294967295 would wrap round in 32 bits and could
  // match a small size.
  const uint64_t expected = static_cast<uint64_t>(out.pngLength) + kRasterBlobHeaderSize;
  if (expected != static_cast<uint64_t>(size)) {
    // The bound and the opacities are already filled in and remain usable; only the picture is
    // missing.
    out.png = nullptr;
    return RasterBlobResult::kBadPngLength;
  }
  // Points into the caller's buffer without copying, so it is valid only as long as `data` is.
  out.png = data + kRasterBlobHeaderSize;
  return RasterBlobResult::kOk;
}

// ---------------------------------------------------------------------------

MapRasterOverlay::MapRasterOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeRaster, lock) {
  VELD_LOGI(kRasterTag, "[this=%p]useLock=%d", static_cast<void*>(this), lock ? 1 : 0);
}

MapRasterOverlayItem::MapRasterOverlayItem(int32_t priority, bool lock)
    : MapBaseOverlayItem(priority, lock), m_useLock(lock) {
  VELD_LOGI(kRasterTag, "[this=%p]priority=%d, useLock=%d", static_cast<void*>(this), priority, lock ? 1 : 0);
  addItemType(kMapOverlayItemTypeRaster);
  // The builder asks for the texture through this callback, which ignores the name and always goes
  // to the item's own loader.
  m_rect = std::make_unique<canvas_2d::ImageQuadMeshBuilder>(
      [this](vitrel::Framework* framework, const std::string&) { return DoLoadTextureFunc(framework); });
  m_rect->setMeshKind(canvas_2d::kMeshKindImageQuad);
}

MapRasterOverlayItem::~MapRasterOverlayItem() {
  VELD_LOGI(kRasterTag, "[this=%p]_rasterPngData=%p, _rasterTexture=%p", static_cast<void*>(this),
            static_cast<void*>(m_png.get()), static_cast<void*>(m_texture.Get()));
  RASTER_LOCKED();
  m_png.reset();
  m_pngSize = 0;
  m_texture = nullptr;
  // The builder's callback refers to this item, so the builder is dropped while the other members
  // still exist.
  m_rect.reset();
}

IMapView* MapRasterOverlayItem::ownerView() const {
  MapBaseOverlay* owner = getOwnerUnlocked();
  return owner != nullptr ? owner->getMapView() : nullptr;
}

void MapRasterOverlayItem::setVisible(bool visible) {
  VELD_LOGI(kRasterTag, "[this=%p]visible=%d", static_cast<void*>(this), visible ? 1 : 0);
  RASTER_LOCKED();
  m_visible = visible;
}

bool MapRasterOverlayItem::isVisible() const {
  RASTER_LOCKED_READ();
  return m_visible;
}

void MapRasterOverlayItem::setRasterData(const void* data, int32_t size) {
  VELD_LOGI(kRasterTag, "[this=%p]data=%p, dataSize=%d", static_cast<void*>(this), data, size);
  // Held across all the setters below, so a layout on another thread cannot see the new bound with
  // the old opacities.
  RASTER_LOCKED();
  RasterBlob blob;
  const RasterBlobResult result = ParseRasterBlob(static_cast<const uint8_t*>(data), size, blob);
  switch (result) {
    case RasterBlobResult::kTooShort:
      VELD_LOGI(kRasterTag, "[this=%p]data=%p, dataSize=%d", static_cast<void*>(this), data, size);
      return;
    // The size was checked before the checksum, so `data` is not null here and computing the
    // checksum again stays in range.
    case RasterBlobResult::kBadCrc: {
      const uint8_t* bytes = static_cast<const uint8_t*>(data);
      VELD_LOGI(kRasterTag, "[this=%p]CRC32=%d, crc32=%d", static_cast<void*>(this),
                static_cast<int32_t>(
                    qtk::Crc32(bytes + kRasterBlobBoundOffset, static_cast<uint32_t>(size - kRasterBlobBoundOffset))),
                ReadI32(bytes));
      return;
    }
    // A wrong PNG length does not void the blob: the bound and the opacities are applied, and the
    // picture the item already has stays.
    case RasterBlobResult::kOk:
    case RasterBlobResult::kBadPngLength:
      break;
  }
  setRasterBound(blob.bound);
  // Entry 0 of the blob belongs to the first settable level, so the index is shifted.
  for (int32_t i = 0; i < kRasterBlobAlphaCount; ++i) setRasterAlpha(i + kRasterFirstSettableLevel, blob.alphas[i]);
  if (result == RasterBlobResult::kOk) {
    // The cast is lossless: the length plus the header equals `size`, which is itself an int32_t.
    setRasterPng(blob.png, static_cast<int32_t>(blob.pngLength));
  } else {
    VELD_LOGI(kRasterTag, "[this=%p]pngDataSize=%d, dataLeft=%d", static_cast<void*>(this),
              static_cast<int32_t>(blob.pngLength), size - kRasterBlobHeaderSize);
  }
}

void MapRasterOverlayItem::setRasterBound(const vitrel::Rectd& bound) {
  VELD_LOGI(kRasterTag, "[this=%p]bound=(%f,%f,%f,%f)", static_cast<void*>(this), bound.minX, bound.minY, bound.maxX,
            bound.maxY);
  RASTER_LOCKED();
  m_bound = bound;
  // The bound is kept twice, here for the mesh and in m_bound for the centre and the off-screen
  // test in Layout. Change both together.
  m_rect->setRect(bound.minX, bound.minY, bound.maxX, bound.maxY);
}

vitrel::Rectd MapRasterOverlayItem::getRasterBound() const {
  RASTER_LOCKED_READ();
  return m_bound;
}

void MapRasterOverlayItem::setRasterAlpha(int32_t level, float alpha) {
  VELD_LOGI(kRasterTag, "[this=%p]level=%d, alpha=%f", static_cast<void*>(this), level, alpha);
  RASTER_LOCKED();
  // Levels outside the settable range are ignored without an error. The getter also reads the
  // levels below it, and gives 0 outside the list.
  if (level < kRasterFirstSettableLevel || level > kRasterLastSettableLevel) return;
  m_alphas[level] = alpha;
}

float MapRasterOverlayItem::getRasterAlpha(int32_t level) const {
  RASTER_LOCKED_READ();
  return level >= 0 && level < kRasterLevelCount ? m_alphas[level] : 0.0f;
}

void MapRasterOverlayItem::setRasterPng(const void* data, int32_t size) {
  VELD_LOGI(kRasterTag, "[this=%p]pngData=%p, pngDataSize=%d", static_cast<void*>(this), data, size);
  RASTER_LOCKED();
  // A refused call leaves PNG bytes that are still waiting as they were.
  if (data == nullptr || size < kRasterMinPngSize) {
    VELD_LOGI(kRasterTag, "[this=%p]pngData=%p, pngDataSize=%d", static_cast<void*>(this), data, size);
    return;
  }
  // The nothrow form returns null when memory runs out, so the old bytes survive that as well.
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[static_cast<size_t>(size)]);
  if (!copy) return;
  memcpy(copy.get(), data, static_cast<size_t>(size));
  // Replaces bytes that were never decoded; only the last PNG set before the next load becomes a
  // texture.
  m_png = std::move(copy);
  m_pngSize = size;
}

void MapRasterOverlayItem::setRasterTexture(int32_t textureId) {
  VELD_LOGI(kRasterTag, "[this=%p]texture=%d", static_cast<void*>(this), textureId);
  RASTER_LOCKED();
  // Takes effect only while the item has no texture decoded from a PNG, because DoLoadTextureFunc
  // prefers that one.
  m_textureId = textureId;
}

int32_t MapRasterOverlayItem::getPendingPngSize() const {
  RASTER_LOCKED_READ();
  return m_pngSize;
}

int32_t MapRasterOverlayItem::getRasterTextureId() const {
  RASTER_LOCKED_READ();
  return m_textureId;
}

bool MapRasterOverlayItem::getBuiltTextureSize(int32_t& width, int32_t& height) const {
  RASTER_LOCKED_READ();
  // The output values are left untouched when there is no texture yet.
  if (!m_texture) return false;
  m_texture->getSize(width, height);
  return true;
}

// Takes no lock of its own; DoLoadTextureFunc calls it with the item's lock held.
bool MapRasterOverlayItem::createTexture(const uint8_t* data, int32_t size) {
  IMapView* view = ownerView();
  if (view == nullptr) {
    VELD_LOGI(kRasterTag, "[this=%p]mapView == NULL", static_cast<void*>(this));
    return false;
  }
  if (data == nullptr || size < kRasterMinPngSize) {
    VELD_LOGI(kRasterTag, "[this=%p]data=%p, dataSize=%d", static_cast<void*>(this), static_cast<const void*>(data),
              size);
    return false;
  }
  // The old texture goes before the new image is tried, so after a failed decode the texture id is
  // used and not the outdated picture.
  m_texture = nullptr;
  vitrel::Framework* framework = view->GetMapEnv();
  auto texture = vitrel::MakeSmart<CMapOverlayTexture>(framework != nullptr ? framework->GetRenderSystem() : nullptr);
  texture->setResID(kOverlayTextureInvalidResID, m_useLock);
  texture->setName(kRasterTextureName);
  OverlayTextureParam param;
  // The bytes are borrowed for this call only: DoLoadTextureFunc frees them as soon as it returns.
  param.dataBuffer = data;
  param.dataSize = size;
  param.iconType = kOverlayIconPNG;
  if (!texture->setTextureParam(param, true)) {
    // An image that does not decode is no texture: a texture id may still
    // stand in.
    VELD_LOGI(kRasterTag, "[this=%p]data=%p, dataSize=%d", static_cast<void*>(this), static_cast<const void*>(data),
              size);
    return false;
  }
  VELD_LOGI(kRasterTag, "[this=%p]textureWidth=%d, textureHeight=%d", static_cast<void*>(this), param.width,
            param.height);
  m_texture = texture;
  return true;
}

vitrel::SmartPtr<vitrel::Texture> MapRasterOverlayItem::DoLoadTextureFunc(vitrel::Framework* /*framework*/) {
  RASTER_LOCKED();
  IMapView* view = ownerView();
  // Leaves before the PNG is touched, so the bytes wait until the item has a view.
  if (view == nullptr) return vitrel::SmartPtr<vitrel::Texture>();
  // Pending PNG bytes become the texture, also over one built before.
  if (m_png && m_pngSize >= kRasterMinPngSize) {
    createTexture(m_png.get(), m_pngSize);
    // Freed whether or not the decode succeeded, so a broken image is tried once and not again at
    // every load.
    m_png.reset();
    m_pngSize = 0;
  }
  vitrel::SmartPtr<IOverlayTexture> overlayTexture;
  if (m_texture) {
    // The decoded pixels go to the view's resource queue once; until the
    // render side created the texture it is drawn as not yet there.
    m_texture->uploadTexture(view);
    vitrel::SmartPtr<vitrel::Texture> texture = m_texture->GetTexture();
    // While this is still null the texture id is not tried, so a shared texture does not stand in
    // for a picture that is being uploaded.
    if (texture) return texture;
  } else if (m_textureId >= 0) {
    vitrel::SmartPtr<OverlayTextureHandler> handler = GetMapBusinessMessageFacet(view);
    if (handler) overlayTexture = handler->findTexture(m_textureId);
    if (overlayTexture) {
      vitrel::SmartPtr<vitrel::Texture> texture = overlayTexture->GetTexture();
      if (texture) return texture;
    }
  }
  VELD_LOGI(kRasterTag, "[this=%p]_rasterTexture=%p, overlayTexture=%p, _rasterTextureId=%d", static_cast<void*>(this),
            static_cast<void*>(m_texture.Get()), static_cast<void*>(overlayTexture.Get()), m_textureId);
  return vitrel::SmartPtr<vitrel::Texture>();
}

void MapRasterOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  RASTER_LOCKED();
  // Waiting PNG bytes count as a source, because they are decoded only when the layout below makes
  // the builder ask for its texture. Without this a new item would never get that far.
  const bool hasSource = m_texture || m_textureId >= 0 || (m_png && m_pngSize >= kRasterMinPngSize);
  if (!m_visible || !hasSource) {
    VELD_LOGI(kRasterTag,
              "[this=%p]_visible=%d, _rasterPngData=%p, _rasterPngDataSize=%d, _rasterTextureId=%d, _rasterTexture=%p",
              static_cast<void*>(this), m_visible ? 1 : 0, static_cast<void*>(m_png.get()), m_pngSize, m_textureId,
              static_cast<void*>(m_texture.Get()));
    return;
  }
  IMapView* view = ownerView();
  if (view == nullptr) return;
  IMapViewPosture* posture = view->getPosture();
  if (posture == nullptr) return;
  const float zoom = posture->getZoomLevel();
  if (!isfinite(zoom)) return;
  // Levels outside the list have no opacity: nothing is drawn there.
  const int32_t level = zoom >= 0.0f && zoom < static_cast<float>(kRasterLevelCount) ? static_cast<int32_t>(zoom) : -1;
  const float levelAlpha = level >= 0 ? m_alphas[level] : 0.0f;
  const float alpha = static_cast<float>(getAlpha() * levelAlpha);
  // Negated so that a NaN opacity ends here too, along with one too faint to show.
  if (!(alpha >= kRasterMinAlpha)) {
    VELD_LOGI(kRasterTag, "[this=%p]alpha=%f, getAlpha()=%f, _rasterAlphaList[level]=%f, level=%d",
              static_cast<void*>(this), alpha, getAlpha(), levelAlpha, level);
    return;
  }
  const vitrel::Rectd bound = m_bound;
  // Checked before the casts, since converting a double that the integer type cannot hold is
  // undefined.
  if (!FitsInt32(bound.minX) || !FitsInt32(bound.minY) || !FitsInt32(bound.maxX) || !FitsInt32(bound.maxY)) return;
  // 64 bits keep the sums below from overflowing: 2147483000 + 2147483600 does not fit in 32.
  const int64_t x0 = static_cast<int64_t>(bound.minX);
  const int64_t y0 = static_cast<int64_t>(bound.minY);
  const int64_t x1 = static_cast<int64_t>(bound.maxX);
  const int64_t y1 = static_cast<int64_t>(bound.maxY);
  // Whole-number division: edges at 10 and 15 give a centre of 12.
  const double cx = static_cast<double>((x0 + x1) / 2);
  const double cy = static_cast<double>((y0 + y1) / 2);
  const double angle = getRotateAngle() * kRasterRadiansPerDegree;
  const double cosA = cos(angle);
  const double sinA = sin(angle);
  // Corners rotated about the centre, onto the screen.
  const double corners[4][2] = {{static_cast<double>(x0), static_cast<double>(y0)},
                                {static_cast<double>(x1), static_cast<double>(y0)},
                                {static_cast<double>(x1), static_cast<double>(y1)},
                                {static_cast<double>(x0), static_cast<double>(y1)}};
  // Starts at the opposite extremes, so the first corner replaces all four values.
  float minX = std::numeric_limits<float>::max();
  float minY = std::numeric_limits<float>::max();
  float maxX = std::numeric_limits<float>::lowest();
  float maxY = std::numeric_limits<float>::lowest();
  for (const auto& corner : corners) {
    const double dx = corner[0] - cx;
    const double dy = corner[1] - cy;
    // A quarter turn moves a corner at (10, 0) from the centre to (0, 10).
    const double wx = cx + dx * cosA - dy * sinA;
    const double wy = cy + dx * sinA + dy * cosA;
    float sx = 0.0f;
    float sy = 0.0f;
    // If one corner cannot be projected the box would be incomplete, so nothing is drawn.
    if (!posture->worldToScreen(wx, wy, 0.0, sx, sy)) return;
    minX = std::min(minX, sx);
    minY = std::min(minY, sy);
    maxX = std::max(maxX, sx);
    maxY = std::max(maxY, sy);
  }
  float screenW = 0.0f;
  float screenH = 0.0f;
  posture->getScreenSize(screenW, screenH);
  // Tests the box around the rotated corners. It can keep an image whose box alone reaches the
  // screen, but a corner on the edge is never dropped.
  if (maxX < 0.0f || maxY < 0.0f || minX > screenW || minY > screenH) return;
  // The transform of vertices given relative to the bound's centre: the
  // centre's offset from the map centre is taken in doubles first.
  double mapX = 0.0;
  double mapY = 0.0;
  posture->getMapCenter(mapX, mapY);
  float vp[kMatrixSize];
  posture->getViewProjectionMatrix(vp);
  double vpd[kMatrixSize];
  // Widened so that the product is computed in doubles. World coordinates are large: near
  // 200000000 a float moves in steps of 16.
  for (int i = 0; i < kMatrixSize; ++i) vpd[i] = vp[i];
  // Stored by columns: the first two hold the rotation, the last the shift from the map centre to
  // the image centre.
  const double model[kMatrixSize] = {cosA, sinA, 0, 0, -sinA, cosA, 0, 0, 0, 0, 1, 0, cx - mapX, cy - mapY, 0, 1};
  double full[kMatrixSize];
  // The model matrix stands on the right, so vertices are rotated and shifted before the view
  // projection applies.
  MulMatrix(vpd, model, full);
  for (int i = 0; i < kMatrixSize; ++i) m_transform[i] = static_cast<float>(full[i]);
  m_rect->setColor(PackWhite(alpha));
  // `cx` and `cy` must be the centre used in `model`, because the vertices are given relative to
  // it.
  m_rect->layout(layout, view->GetMapEnv(), m_transform, cx, cy);
}

}  // namespace veld
