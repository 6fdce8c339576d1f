// The image element of a card: a texture drawn into a view's rectangle
// (image and progress views, icons, sprite frames, nine-patch
// backgrounds), stretched, fitted or cropped, as a one- or two-band
// nine-patch, or cut into 30-pixel cells when it is draped over the globe;
// premultiplied or straight alpha, tinted. It draws into the frame's image
// batch when the card allows it, else through a card image renderer of its
// own.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "map_modules/components/card_content/map_card_vertex_batch.h"
#include "map_modules/components/card_content/map_shape_marker.h"

namespace vitrel {
class Texture;
class TextureResource;
}  // namespace vitrel

namespace zrc {
class CZvMapTexture;
}  // namespace zrc

namespace veld {

// Nine-patch kinds.
inline constexpr int32_t kCardNinePatchNone = 0;
inline constexpr int32_t kCardNinePatchOneBand = 1;
inline constexpr int32_t kCardNinePatchTwoBands = 2;
// Fit modes of image content.
inline constexpr uint8_t kCardFitStretch = 0;
inline constexpr uint8_t kCardFitInside = 1;
inline constexpr uint8_t kCardFitCover = 2;
// The cell size of globe-draped images.
inline constexpr float kCardGlobeCellPixels = 30.0f;
// The image that never flips (a rotating indicator).
inline constexpr char kCardRotateImageId[] = "rotate_img";
// Depth-stencil presets of image draws.
inline constexpr int32_t kCardImageStencilNone = 0;
inline constexpr int32_t kCardImageStencilClipped = 16;
inline constexpr int32_t kCardImageStencilGlobe = 7;
inline constexpr int32_t kCardImageStencilGlobeClipped = 11;
// The image renderer's command token key.
inline constexpr int64_t kCardImageTokenKey = 0x000F4242010324B9LL;

struct CardNinePatch {
  int32_t kind = kCardNinePatchNone;
  int32_t sx[4] = {0, 0, 0, 0};       // horizontal stretch positions (texture pixels)
  int32_t sy[2] = {0, 0};             // vertical stretch positions
  int32_t padding[4] = {0, 0, 0, 0};  // left, right, bottom, top
};

// The grid of a texture's stretch marks (each range its first position and
// the one after its last, in texture pixels): one range each way is kind
// 1, two ranges across and one down kind 2. False, leaving `out` alone,
// for other counts or marks outside the texture's `width` x `height` or out
// of order.
bool CardNinePatchFromMarks(const std::vector<int32_t>& xMarks, const std::vector<int32_t>& yMarks, int32_t width,
                            int32_t height, CardNinePatch* out);

// CPU geometry of an image: x, y, z, u, v per vertex and 16-bit indexes.
struct CardImageGeometry {
  std::vector<float> vertices;
  std::vector<uint16_t> indexes;
  int32_t columns = 0;  // cells of a grid (nine-patch or globe)
  int32_t rows = 0;
  float scale = 1.0f;  // the nine-patch scale e
  // Positions are points on the globe relative to the element's anchor
  // (their z is not the draw depth), built for this anchor, pixel-to-world
  // factor and radius.
  bool onSphere = false;
  double sphereAnchor[2] = {0.0, 0.0};
  float spherePixelToWorld = 0.0f;
  float sphereRadius = 0.0f;
};

class MapImageMarker : public MapShapeMarker {
 public:
  MapImageMarker();
  ~MapImageMarker() override;

  // The texture (a reference is kept) with its size in texture pixels; the
  // UV rectangle (u0, u1, v0, v1) or null for the whole texture; a size
  // factor of 0 keeps the previous one.
  void setTexture(vitrel::Texture* texture, int32_t width, int32_t height, bool premultiplied, float factor,
                  const float* uvRect);
  void setPremultiplied(bool premultiplied);
  bool isPremultiplied() const { return m_premultiplied; }
  void setTintColor(uint32_t rgba) { m_tintColor = rgba; }
  void setGradientTriple(int32_t direction, uint32_t color1, uint32_t color2);
  void setTint(bool on, int32_t mode);
  bool tinted() const { return m_tintFlag; }
  int32_t tintMode() const { return m_tintMode; }
  void setAnimatedTint(const float rgba[4]);
  void setImageFactor(float factor);
  float imageFactor() const { return m_imageFactor; }
  void setNinePatch(const CardNinePatch& ninePatch);
  // A nine-patch source whose stretch marks come with its texture (the
  // image source's "#ninepatch" marker).
  void setTextureNinePatch(bool on) { m_textureNinePatch = on; }
  bool takesTextureNinePatch() const { return m_textureNinePatch; }
  const CardNinePatch& ninePatch() const { return m_ninePatch; }
  void setGlobe(bool globe);
  float imageScale() const { return m_imageScale; }
  float imageAlpha() const { return m_imageAlpha; }

  void setAlpha(float alpha) override { m_imageAlpha = alpha; }
  void markCovered(bool covered) override;
  bool isCovered() const override { return m_covered != 0; }
  // How often the image was counted as overlapped (its own count included),
  // and whether later nodes over it count.
  int32_t overlapCount() const { return m_covered; }
  // The image's place in the frames of an image or progress view with
  // several images (index 0 of 1 for a single image).
  void setFrame(int32_t index, int32_t count) {
    m_frameIndex = index;
    m_frameCount = count;
  }
  int32_t frameIndex() const { return m_frameIndex; }
  int32_t frameCount() const { return m_frameCount; }
  void setTracksOverlaps(bool on) { m_tracksOverlaps = on; }
  bool tracksOverlaps() const { return m_tracksOverlaps; }
  void setSecondaryAnimation(bool on) override { m_secondary = on; }
  bool usesSecondaryAnimation() const override { return m_secondary; }
  uint32_t getTintColor() const override { return m_tintColor; }
  const int32_t* getGradientTriple() const override { return m_gradient ? m_gradient.get() : nullptr; }
  // The map texture's readiness when a map texture is set, else whether a
  // render texture (or a texture) is set.
  bool isTextureReady() const override;
  // A map texture of the texture cache (other objects count as none): the
  // preferred source of the image's texture, its premultiplied flag taken
  // from the texture's state; dirty when it differs.
  void setMapTexture(vitrel::RefCounted* texture) override;
  // The size factor (unless within 1e-8 of 0) and the UV rectangle (when
  // given); no rebuild.
  void setImageScale(float factor, const float* uvRect) override;
  // A render texture resource (other objects count as none), used without
  // a map texture, with its UV rectangle, premultiplied flag and size
  // factor; dirty when the texture differs.
  void setRenderTexture(vitrel::RefCounted* texture, const float* uvRect, bool premultiplied, float factor) override;
  // Replaces the holder; dirty when it differs.
  void setTextureHolder(vitrel::CachedObject* holder) override;
  vitrel::CachedObject* textureHolder() const { return m_holder.Get(); }
  bool isInvisible(const MapMarkerDrawState& state) const override;
  float getFlippedX() const override;
  float getFlippedY() const override;
  void draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx) override;
  vitrel::Texture* texture() const { return m_texture.Get(); }

  // The geometry for the current rectangle and texture size (empty when
  // the rectangle is below 1e-7 or the texture has no size). A globe image
  // is draped over the sphere of the draw state's radius around the
  // state's world position; without a state or a radius its cells stay
  // flat. Rounded corners are cut at the pixel density `density` (as
  // the shapes' are).
  CardImageGeometry buildGeometry(const MapMarkerDrawState* state = nullptr, float density = 1.0f) const;
  // The vertex colour at draw alpha `alpha`.
  void vertexColor(float alpha, bool tintOverride, float out[4]) const;
  // The geometry the last draw used.
  const CardImageGeometry& drawnGeometry() const { return m_geometry; }
  // The last world-mode draw: the world position it was drawn at, the
  // reference point its vertices are relative to (a world offset from that
  // position) and the minimum and maximum of those vertices.
  const double* worldPosition() const { return m_worldPosition; }
  const float* worldReference() const { return m_worldReference; }
  const float* worldBounds() const { return m_worldBounds; }

 private:
  // The texture of the map texture or render texture when it changed, with
  // its size.
  void takeSourceTexture();
  bool buildNinePatch(CardImageGeometry* out) const;
  void buildGlobe(const MapMarkerDrawState* state, CardImageGeometry* out) const;
  // The fit mode's drawn rectangle (x, y, w, h) and texture window (u0, u1,
  // v0, v1) for the rectangle with the width factor applied.
  void fitRect(float rect[4], float uv[4]) const;
  bool buildRounded(CardImageGeometry* out, float density) const;
  void buildQuad(CardImageGeometry* out) const;
  void drawOwn(vitrel::LayoutParameter* layout, const MapMarkerDrawState& state, bool preTransformed,
               const MapMarkerRenderCtx* world);
  // The world-mode vertices (relative to the reference point) and the
  // renderer's matrix; records the reference point and bounds.
  void placeInWorld(const MapMarkerDrawState& state, const MapMarkerRenderCtx& ctx, std::vector<float>* vertices,
                    float matrix[16]);
  void drawBatched(const MapMarkerDrawState& state, MapMarkerRenderCtx* ctx);
  // Into the card's vertex batch; false when the batch refused the records.
  bool drawCardBatch(const MapMarkerDrawState& state, MapMarkerRenderCtx* ctx);

  bool m_premultiplied = false;
  bool m_globe = false;
  bool m_secondary = false;
  bool m_tintFlag = false;
  bool m_textureNinePatch = false;
  int32_t m_tintMode = 0;
  uint32_t m_tintColor = 0;
  std::unique_ptr<int32_t[]> m_gradient;
  // The texture drawn: the one set, or the one of the map texture or the
  // render texture resource (taken when drawn).
  vitrel::SmartPtr<vitrel::Texture> m_texture;
  vitrel::SmartPtr<zrc::CZvMapTexture> m_mapTexture;
  vitrel::SmartPtr<vitrel::TextureResource> m_renderTexture;
  vitrel::SmartPtr<vitrel::CachedObject> m_holder;
  int32_t m_texSize[2] = {0, 0};
  std::vector<float> m_uvRect;
  CardNinePatch m_ninePatch;
  float m_imageScale = 1.0f;
  float m_sizeFactor = 1.0f;
  uint8_t m_covered = 0;
  bool m_tracksOverlaps = false;
  int32_t m_frameIndex = 0;
  int32_t m_frameCount = 1;
  float m_imageFactor = 1.0f;
  float m_imageAlpha = 1.0f;
  float m_tint[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  CardImageGeometry m_geometry;
  // What the card batch's records are made from besides the geometry (a
  // rebuilt geometry takes a new key).
  struct BatchInputs {
    float model[16];
    float color[4];
    uint64_t texture;
    uint32_t premultiplied;
    uint32_t unused;
  };
  CardRecordStamp<BatchInputs> m_batchStamp;
  double m_worldPosition[3] = {0.0, 0.0, 0.0};
  float m_worldReference[3] = {0.0f, 0.0f, 0.0f};
  float m_worldBounds[6] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  vitrel::SmartPtr<vitrel::VertexBuffer> m_vertexBuffer;
  vitrel::SmartPtr<vitrel::IndexBuffer> m_indexBuffer;
};

// The card toolkit's name for the image element.
using MapMarkerImage = MapImageMarker;

}  // namespace veld
