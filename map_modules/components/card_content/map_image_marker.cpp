/*
 * Turns a texture and a view's rectangle into textured triangles and submits them through the
 * card's vertex batch, the frame's image batch or a renderer of its own. Setters store inputs and
 * mark the element dirty where built geometry can no longer be used; draw() then pulls the texture
 * from its source, drops stale geometry and buffers, rebuilds them and picks the route. The three
 * routes read the same cached vertex array and differ in who applies the matrix: the batches get
 * projected positions, while the own renderer usually gets the matrix itself. Inside draw() the
 * order matters, since switching the globe mode or taking a new source texture can set the dirty
 * flag that is tested right after.
 */
#include "map_modules/components/card_content/map_image_marker.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "canvas/card_renderers.h"
#include "glyph/resource/map_texture_cache.h"
#include "map_modules/components/card_content/card_content_constants.h"
#include "map_modules/components/card_content/card_render_utils.h"
#include "map_modules/components/card_content/map_card_vertex_batch.h"
#include "map_modules/components/card_content/map_image_batch_set.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "qtk/clock.h"
#include "qtk/geo_converter.h"
#include "render/base/cached_object.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/geometry/vector_path.h"
#include "render/handoff/command_system.h"
#include "render/resources/texture_resource.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"
#include "render/system/texture.h"

namespace veld {
namespace {

// PushVertex() must write exactly this many floats, because the loops over the vertex array step
// by it. The stride is 5 * 4 = 20 bytes and the texture coordinates start at byte 12, after x, y
// and z.
constexpr uint32_t kCardImageVertexFloats = 5;
constexpr uint32_t kCardImageVertexStride = kCardImageVertexFloats * sizeof(float);
constexpr uint32_t kCardImageTexcoordOffset = 3 * sizeof(float);
// Bytes per index, matching the uint16_t elements of CardImageGeometry::indexes.
constexpr uint8_t kCardImageIndexSize = 2;
constexpr double kCardProjectionEpsilon = 1e-13;
constexpr float kCardOffscreenPoint = -1000.0f;

void PushVertex(std::vector<float>* v, float x, float y, float u, float t) {
  v->push_back(x);
  v->push_back(y);
  v->push_back(0.0f);
  v->push_back(u);
  v->push_back(t);
}

// Quads of a grid of `cols` × `rows` vertices (two triangles each).
void GridIndexes(int32_t cols, int32_t rows, std::vector<uint16_t>* out) {
  // `cols` and `rows` count vertices, not cells, so fewer than two either way gives no triangles.
  // With 4 columns, r = 1 and c = 2 give a = 6 and below = 10, hence the triangles 6, 10, 11 and
  // 11, 7, 6.
  for (int32_t r = 0; r + 1 < rows; ++r) {
    for (int32_t c = 0; c + 1 < cols; ++c) {
      const uint16_t a = static_cast<uint16_t>(cols * r + c);
      const uint16_t below = static_cast<uint16_t>(a + cols);
      out->insert(out->end(), {a, below, static_cast<uint16_t>(below + 1), static_cast<uint16_t>(below + 1),
                               static_cast<uint16_t>(a + 1), a});
    }
  }
}

bool NearOne(float v) { return fabsf(v - 1.0f) <= kCardFloatEpsilon; }

// `v` (x, y, z) through the column-major matrix `m` with the perspective
// divide; a point at w = 0 goes far off screen.
void ProjectPoint(const float* m, const float* v, float out[3]) {
  const double px = m[0] * v[0] + m[4] * v[1] + m[8] * v[2] + m[12];
  const double py = m[1] * v[0] + m[5] * v[1] + m[9] * v[2] + m[13];
  const double pz = m[2] * v[0] + m[6] * v[1] + m[10] * v[2] + m[14];
  const double pw = m[3] * v[0] + m[7] * v[1] + m[11] * v[2] + m[15];
  // The divisor is tested before use so that no infinity or NaN gets into vertices that are handed
  // to a batch.
  if (fabs(pw) <= kCardProjectionEpsilon) {
    out[0] = out[1] = out[2] = kCardOffscreenPoint;
    return;
  }
  out[0] = static_cast<float>(px / pw);
  out[1] = static_cast<float>(py / pw);
  out[2] = static_cast<float>(pz / pw);
}

// The sphere point of the level-20 world point (x, y).
void WorldToSphere(double x, double y, double radius, double out[3]) {
  double lon = 0.0;
  double lat = 0.0;
  Pixel20ToLonLat(x, y, false, lon, lat);
  LonLatToSphere(lon, lat, 0.0, radius, out[0], out[1], out[2]);
}

}  // namespace

MapImageMarker::MapImageMarker() : MapShapeMarker() { setTypeCode(kCardElementImage); }
MapImageMarker::~MapImageMarker() {}

void MapImageMarker::setTexture(vitrel::Texture* texture, int32_t width, int32_t height, bool premultiplied,
                                float factor, const float* uvRect) {
  // Only a different texture, or a changed premultiplied flag further down, discards built
  // geometry here. The size, factor and UV rectangle are just stored and take effect at the next
  // rebuild.
  if (texture != m_texture.Get()) {
    m_texture = texture;
    markDirty();
  }
  // Negative sizes become 0, which the builders read as "size unknown": no nine-patch is built and
  // fitRect() falls back to stretching.
  m_texSize[0] = std::max(0, width);
  m_texSize[1] = std::max(0, height);
  setPremultiplied(premultiplied);
  if (fabsf(factor) > kCardFloatEpsilon) m_sizeFactor = factor;
  // Holding exactly four values is the sign that a window was given; takeSourceTexture() and
  // buildGeometry() test for that size and otherwise use the whole texture.
  if (uvRect != nullptr) m_uvRect.assign(uvRect, uvRect + 4);
}

// Asks the sources in the order in which takeSourceTexture() prefers them. A map texture that is
// still loading therefore makes the image not ready, even while m_texture still holds an earlier
// texture.
bool MapImageMarker::isTextureReady() const {
  if (m_mapTexture) return m_mapTexture->IsTextureReady();
  if (m_renderTexture) return static_cast<bool>(m_renderTexture->GetTexture());
  return m_texture.Get() != nullptr;
}

void MapImageMarker::setMapTexture(vitrel::RefCounted* texture) {
  // An object of another type casts to null, so passing one clears a map texture set before.
  auto* mapTexture = dynamic_cast<zrc::CZvMapTexture*>(texture);
  if (mapTexture == m_mapTexture.Get()) return;
  m_mapTexture = mapTexture;
  // Bit 0 of the state is the premultiplied flag. It is written directly because markDirty()
  // follows anyway, and takeSourceTexture() reads it again once the texture exists.
  if (mapTexture != nullptr) m_premultiplied = (mapTexture->GetStateFlag() & 1u) != 0;
  markDirty();
}

void MapImageMarker::setImageScale(float factor, const float* uvRect) {
  if (fabsf(factor) > kCardFloatEpsilon) m_sizeFactor = factor;
  if (uvRect != nullptr) m_uvRect.assign(uvRect, uvRect + 4);
}

void MapImageMarker::setRenderTexture(vitrel::RefCounted* texture, const float* uvRect, bool premultiplied,
                                      float factor) {
  auto* resource = dynamic_cast<vitrel::TextureResource*>(texture);
  if (resource != m_renderTexture.Get()) m_renderTexture = resource;
  m_premultiplied = premultiplied;
  // Marks dirty on each call, even for the same resource, so the flag, factor and UV rectangle
  // given here reach the next draw.
  markDirty();
  if (fabsf(factor) > kCardFloatEpsilon) m_sizeFactor = factor;
  if (uvRect != nullptr) m_uvRect.assign(uvRect, uvRect + 4);
}

// With neither a map texture nor a render texture the local pointer stays empty and the function
// returns early, which leaves a texture given through setTexture() in place. The same happens
// while a source has no texture yet.
void MapImageMarker::takeSourceTexture() {
  vitrel::SmartPtr<vitrel::Texture> texture;
  if (m_mapTexture) {
    // The state of a map texture is known once it has loaded.
    vitrel::SmartPtr<vitrel::TextureResource> resource = m_mapTexture->GetTexture();
    if (resource) texture = resource->GetTexture();
    if (texture) setPremultiplied((m_mapTexture->GetStateFlag() & 1u) != 0);
  } else if (m_renderTexture) {
    texture = m_renderTexture->GetTexture();
  }
  if (!texture || texture.Get() == m_texture.Get()) return;
  m_texture = texture;
  // Its size in texture pixels: that of the UV window (a sprite's cell of
  // its sheet).
  const vitrel::TextureDesc& desc = texture->GetDesc();
  float w = static_cast<float>(desc.width);
  float h = static_cast<float>(desc.height);
  if (m_uvRect.size() == 4) {
    // The window may run backwards (mirrored), hence the absolute values. A 512 x 256 sheet with
    // the window u 0.25 to 0.5 and v 0 to 0.5 gives a cell of 128 x 128.
    w *= fabsf(m_uvRect[1] - m_uvRect[0]);
    h *= fabsf(m_uvRect[3] - m_uvRect[2]);
  }
  m_texSize[0] = static_cast<int32_t>(std::min(w, static_cast<float>(INT32_MAX)));
  m_texSize[1] = static_cast<int32_t>(std::min(h, static_cast<float>(INT32_MAX)));
  markDirty();
}

void MapImageMarker::setPremultiplied(bool premultiplied) {
  // takeSourceTexture() calls this on every draw with a loaded map texture; without the early
  // return each of those draws would throw away the geometry and the buffers.
  if (premultiplied == m_premultiplied) return;
  m_premultiplied = premultiplied;
  markDirty();
}

void MapImageMarker::setGradientTriple(int32_t direction, uint32_t color1, uint32_t color2) {
  // Allocated on the first call, so getGradientTriple() returns null for an image that never had a
  // gradient.
  if (!m_gradient) m_gradient = std::make_unique<int32_t[]>(3);
  m_gradient[0] = direction;
  m_gradient[1] = static_cast<int32_t>(color1);
  m_gradient[2] = static_cast<int32_t>(color2);
}

void MapImageMarker::setTint(bool on, int32_t mode) {
  // No markDirty(): the flag and the mode are read when the colour and blend values are made at
  // draw time, and the geometry does not depend on them.
  m_tintFlag = on;
  m_tintMode = mode;
}

// Four zeros switch the animated tint off, as vertexColor() takes any nonzero component to mean
// that it is active.
void MapImageMarker::setAnimatedTint(const float rgba[4]) { std::copy(rgba, rgba + 4, m_tint); }

void MapImageMarker::setImageFactor(float factor) {
  // The factor shapes the two-band nine-patch, so a change needs a rebuild; differences within the
  // epsilon are ignored to spare one.
  if (fabsf(factor - m_imageFactor) <= kCardFloatEpsilon) return;
  m_imageFactor = factor;
  markDirty();
}

bool CardNinePatchFromMarks(const std::vector<int32_t>& xMarks, const std::vector<int32_t>& yMarks, int32_t width,
                            int32_t height, CardNinePatch* out) {
  if (out == nullptr || yMarks.size() != 2 || (xMarks.size() != 2 && xMarks.size() != 4)) return false;
  // Starting from 0 also rejects negative marks. Equal neighbours pass as an empty range, and a
  // mark equal to the side passes because the end of a range is exclusive: for a width of 40, {10,
  // 30} and {10, 40} are accepted, {30, 10} and {10, 41} are not.
  const auto ordered = [](const std::vector<int32_t>& marks, int32_t side) {
    int32_t last = 0;
    for (int32_t m : marks) {
      if (m < last || m > side) return false;
      last = m;
    }
    return true;
  };
  if (!ordered(xMarks, width) || !ordered(yMarks, height)) return false;
  // Filled in a local and copied out last, so `out` stays untouched on failure. The padding, and
  // for one band sx[2] and sx[3], keep their zeros.
  CardNinePatch np;
  np.kind = xMarks.size() == 2 ? kCardNinePatchOneBand : kCardNinePatchTwoBands;
  std::copy(xMarks.begin(), xMarks.end(), np.sx);
  np.sy[0] = yMarks[0];
  np.sy[1] = yMarks[1];
  *out = np;
  return true;
}

void MapImageMarker::setNinePatch(const CardNinePatch& ninePatch) {
  m_ninePatch = ninePatch;
  markDirty();
}

void MapImageMarker::setGlobe(bool globe) {
  if (globe == m_globe) return;
  m_globe = globe;
  markDirty();
}

void MapImageMarker::markCovered(bool covered) {
  if (!covered) {
    // Uncovering clears the whole count instead of taking one off. The count stops at 255, because
    // wrapping round to 0 would make isCovered() report false for a heavily overlapped image.
    m_covered = 0;
  } else if (m_covered < UINT8_MAX) {
    ++m_covered;
  }
}

bool MapImageMarker::isInvisible(const MapMarkerDrawState& state) const {
  // Judged by the draw state's alpha alone; the value stored by setAlpha() plays no part.
  return fabsf(state.alpha) <= kCardFloatEpsilon;
}

float MapImageMarker::getFlippedX() const {
  return getId() == kCardRotateImageId ? getX() : MapShapeMarker::getFlippedX();
}

float MapImageMarker::getFlippedY() const {
  return getId() == kCardRotateImageId ? getY() : MapShapeMarker::getFlippedY();
}

void MapImageMarker::vertexColor(float alpha, bool tintOverride, float out[4]) const {
  // Premultiplied texels already carry their own alpha in the colour, so fading has to scale red,
  // green and blue as well; straight texels fade through the alpha component only.
  for (int i = 0; i < 3; ++i) out[i] = m_premultiplied ? alpha : 1.0f;
  out[3] = alpha;
  const bool animated = m_tint[0] != 0.0f || m_tint[1] != 0.0f || m_tint[2] != 0.0f || m_tint[3] != 0.0f;
  // An animated tint applies even under `tintOverride`, which suppresses only the flag set by
  // setTint(). For a premultiplied image at alpha 0.5, a red of 0.2 in colorA() and an animated
  // red of 0.3 give 0.5 * (0.2 + 0.3) = 0.25.
  if (animated || (m_tintFlag && !tintOverride)) {
    for (int i = 0; i < 4; ++i) out[i] *= colorA()[i] + m_tint[i];
  }
}

bool MapImageMarker::buildNinePatch(CardImageGeometry* out) const {
  const CardNinePatch& np = m_ninePatch;
  const int32_t tw = m_texSize[0];
  const int32_t th = m_texSize[1];
  const bool twoBands = np.kind == kCardNinePatchTwoBands;
  // Stretch positions must be ordered within the texture.
  if (!(0 <= np.sy[0] && np.sy[0] <= np.sy[1] && np.sy[1] <= th && 0 <= np.sx[0] && np.sx[0] <= np.sx[1])) return false;
  if (twoBands ? !(np.sx[1] <= np.sx[2] && np.sx[2] <= np.sx[3] && np.sx[3] <= tw) : !(np.sx[1] <= tw)) return false;
  // The padding grows the rectangle outwards. Its order is left, right, bottom, top, so index 3
  // moves the upper edge: y = 100 and h = 50 with a bottom of 4 and a top of 6 become y = 94 and h
  // = 60.
  const float x = getX() - static_cast<float>(np.padding[0]);
  const float y = getY() - static_cast<float>(np.padding[3]);
  const float w = getWidth() + static_cast<float>(np.padding[0] + np.padding[1]);
  const float h = getHeight() + static_cast<float>(np.padding[3] + np.padding[2]);
  const float ftw = static_cast<float>(tw);
  const float fth = static_cast<float>(th);
  float e = m_sizeFactor;
  // A size factor of about 1 means that none was chosen. The scale then grows until the rectangle
  // is at least as large as the texture, so the fixed corners fit: 60 x 20 with a 40 x 40 texture
  // gives e = 2 and a drawn size of 120 x 40.
  if (NearOne(e)) {
    e = h < fth ? fth / h : 1.0f;
    if (w < ftw && ftw / w > e) e = ftw / w;
  }
  out->scale = e;
  float left = x * e;
  float top = y * e;
  float width = w * e;
  float height = h * e;
  // The image factor blends between the texture's own size (0) and the full scaled rectangle (1),
  // centred in that rectangle. With a scaled width of 100, a texture width of 40 and f = 0.5 the
  // result is 70 wide and starts 15 further right.
  if (twoBands) {
    const float f = m_imageFactor;
    const float grownW = ftw + (w * e - ftw) * f;
    const float grownH = fth + (h * e - fth) * f;
    left = x * e + (w * e - ftw) * (1.0f - f) * 0.5f;
    top = y * e + (h * e - fth) * (1.0f - f) * 0.5f;
    width = grownW;
    height = grownH;
  }
  const float right = left + width;
  const float bottom = top + height;
  std::vector<float> xs;
  std::vector<float> us;
  if (twoBands) {
    // The extra width is shared equally by the two bands, and the part between them keeps its
    // texture size. For width 100, texture width 40 and marks 10, 15, 25, 30, half is 30 and the
    // columns lie at 0, 10, 45, 55, 90 and 100 from the left.
    const float half = (width - ftw) * 0.5f;
    xs = {left,
          left + np.sx[0],
          left + np.sx[1] + half,
          right - (ftw - np.sx[3]) - half - static_cast<float>(np.sx[3] - np.sx[2]),
          right - (ftw - np.sx[3]),
          right};
    us = {0.0f, np.sx[0] / ftw, np.sx[1] / ftw, np.sx[2] / ftw, np.sx[3] / ftw, 1.0f};
  } else {
    // The outer columns keep their size in texture pixels and the middle takes the rest: texture
    // width 40, marks 10 and 30 and width 100 give 0, 10, 90 and 100 from the left.
    xs = {left, left + np.sx[0], right - (ftw - np.sx[1]), right};
    us = {0.0f, np.sx[0] / ftw, np.sx[1] / ftw, 1.0f};
  }
  const float ys[4] = {top, top + np.sy[0], bottom - (fth - np.sy[1]), bottom};
  // Texture v runs upwards while card y runs downwards, so the top row gets v = 1. A mark 10
  // pixels down a texture 40 high lies at v = 0.75.
  const float vs[4] = {1.0f, (fth - np.sy[0]) / fth, (fth - np.sy[1]) / fth, 0.0f};
  for (int r = 0; r < 4; ++r) {
    for (size_t c = 0; c < xs.size(); ++c) PushVertex(&out->vertices, xs[c], ys[r], us[c], vs[r]);
  }
  // Columns and rows count cells, one fewer than the vertices each way that GridIndexes() expects.
  out->columns = static_cast<int32_t>(xs.size()) - 1;
  out->rows = 3;
  GridIndexes(static_cast<int32_t>(xs.size()), 4, &out->indexes);
  return true;
}

void MapImageMarker::buildGlobe(const MapMarkerDrawState* state, CardImageGeometry* out) const {
  const float w = getWidth();
  const float h = getHeight();
  // Rounding up adds a narrower last cell, and the clamps on ox and oy below pin it to the edge: a
  // width of 70 gives 3 columns with vertices at 0, 30, 60 and 70.
  const int32_t cols = static_cast<int32_t>(ceilf(w / kCardGlobeCellPixels));
  const int32_t rows = static_cast<int32_t>(ceilf(h / kCardGlobeCellPixels));
  // One card pixel shows one texture pixel, so the image is not stretched to the rectangle. Across
  // a width of 70 a texture 100 wide reaches u = 0.7, and one 50 wide is clamped to u = 1 from
  // pixel 50 on. An unknown size stretches instead.
  const float su = m_texSize[0] > 0 ? static_cast<float>(m_texSize[0]) : w;
  const float sv = m_texSize[1] > 0 ? static_cast<float>(m_texSize[1]) : h;
  const bool sphere = state != nullptr && state->sphereRadius > 0.0f;
  double anchor[3] = {0.0, 0.0, 0.0};
  // Vertices are stored relative to this point. Subtracting in double before narrowing to float
  // keeps detail that would be lost in coordinates as large as the sphere's radius.
  if (sphere) WorldToSphere(state->worldPosition[0], state->worldPosition[1], state->sphereRadius, anchor);
  for (int32_t r = 0; r <= rows; ++r) {
    const float oy = std::min(h, static_cast<float>(r) * kCardGlobeCellPixels);
    for (int32_t c = 0; c <= cols; ++c) {
      const float ox = std::min(w, static_cast<float>(c) * kCardGlobeCellPixels);
      const float u = std::min(1.0f, ox / su);
      const float v = std::min(1.0f, 1.0f - oy / sv);
      if (!sphere) {
        PushVertex(&out->vertices, getX() + ox, getY() + oy, u, v);
        continue;
      }
      // World y grows southwards like card pixels.
      double p[3];
      // On the sphere the grid starts at the state's world position; the element's own x and y
      // enter only the flat variant above.
      WorldToSphere(state->worldPosition[0] + static_cast<double>(ox) * state->pixelToWorld,
                    state->worldPosition[1] + static_cast<double>(oy) * state->pixelToWorld, state->sphereRadius, p);
      out->vertices.insert(out->vertices.end(),
                           {static_cast<float>(p[0] - anchor[0]), static_cast<float>(p[1] - anchor[1]),
                            static_cast<float>(p[2] - anchor[2]), u, v});
    }
  }
  out->columns = cols;
  out->rows = rows;
  out->onSphere = sphere;
  // Kept so that draw() can tell when the anchor, the zoom factor or the radius has moved on and
  // this geometry must be rebuilt.
  if (sphere) {
    out->sphereAnchor[0] = state->worldPosition[0];
    out->sphereAnchor[1] = state->worldPosition[1];
    out->spherePixelToWorld = state->pixelToWorld;
    out->sphereRadius = state->sphereRadius;
  }
  GridIndexes(cols + 1, rows + 1, &out->indexes);
}

void MapImageMarker::fitRect(float rect[4], float uv[4]) const {
  float x = getX();
  float y = getY();
  float w = getWidth() * widthFactor();
  float h = getHeight();
  float u0 = 0.0f, u1 = 1.0f, v0 = 0.0f, v1 = 1.0f;
  // Height over width of the texture, compared with `o`, the same ratio of the rectangle. An
  // unknown width gives 0, which turns both fit modes into a plain stretch.
  const float c = m_texSize[0] > 0 ? static_cast<float>(m_texSize[1]) / static_cast<float>(m_texSize[0]) : 0.0f;
  const float o = h / w;
  // Shrinks one side and centres the image: a 200 x 100 texture (c = 0.5) in a 100 x 100 rectangle
  // (o = 1) is drawn 50 high, moved down by 25.
  if (getFitMode() == kCardFitInside && c > 0.0f) {
    if (c > o) {
      const float drawn = h / c;
      x += (w - drawn) * 0.5f;
      w = drawn;
    } else {
      const float drawn = w * c;
      y += (h - drawn) * 0.5f;
      h = drawn;
    }
  } else if (getFitMode() == kCardFitCover && c > 0.0f) {
    if (o < c) {
      const float share = o / c;
      v0 = (1.0f - share) * 0.5f;
      v1 = v0 + share;
    } else {
      const float share = c / o;
      u0 = (1.0f - share) * 0.5f;
      u1 = u0 + share;
    }
  }
  rect[0] = x;
  rect[1] = y;
  rect[2] = w;
  rect[3] = h;
  uv[0] = u0;
  uv[1] = u1;
  uv[2] = v0;
  uv[3] = v1;
}

bool MapImageMarker::buildRounded(CardImageGeometry* out, float density) const {
  const float fullW = getWidth() * widthFactor();
  const float fullH = getHeight();
  float radii[4];
  clampedRadii(fullW, fullH, radii);
  // With no corner above the sharp limit there is nothing to cut, and false lets buildGeometry()
  // use the cheaper four-vertex quad.
  if (!std::any_of(radii, radii + 4, [](float r) { return r > kCardSharpCornerRadius; })) return false;
  float rect[4];
  float uv[4];
  fitRect(rect, uv);
  // A fitted image loses the trimmed amount from its corners.
  const float trim = std::max(fullW - rect[2], fullH - rect[3]) * 0.5f;
  for (float& r : radii) r = std::max(0.0f, r - trim);
  const float w = rect[2];
  const float h = rect[3];
  // Written as a negated comparison so that NaN sizes fail too.
  if (!(w >= kCardMinGeometrySize && h >= kCardMinGeometrySize)) return false;
  float drawn[4];
  // After trimming, two corners on one side must still fit side by side, so no radius may exceed
  // half of either side.
  for (int i = 0; i < 4; ++i) drawn[i] = std::min(std::min(radii[i], w * 0.5f), h * 0.5f);
  std::unique_ptr<vitrel::VectorPath> path = CardRoundedRectPath(w, h, drawn, density > 0.0f ? density : 1.0f, 0.0f);
  std::vector<float> stroke, fill;
  std::vector<int32_t> strokeIndexes, fillIndexes;
  path->BuildPlain(&stroke, &strokeIndexes, &fill, &fillIndexes, vitrel::kPathBuildFill);
  const size_t count = fill.size() / 2;
  // The vertex count must fit the 16-bit indexes. An empty or too finely divided path is refused,
  // and the image is drawn with square corners.
  if (count == 0 || count > UINT16_MAX || fillIndexes.empty()) return false;
  for (size_t i = 0; i < count; ++i) {
    const float px = fill[2 * i];
    const float py = fill[2 * i + 1];
    // The path's points start at the drawn rectangle's corner, so dividing by its size gives 0 to
    // 1 with v turned upwards, which is then mapped into the texture window of the fit mode.
    const float u = px / w;
    const float v = (h - py) / h;
    PushVertex(&out->vertices, rect[0] + px, rect[1] + py, uv[0] + (uv[1] - uv[0]) * u, uv[2] + (uv[3] - uv[2]) * v);
  }
  out->indexes.reserve(fillIndexes.size());
  for (int32_t i : fillIndexes) {
    // `out` already holds vertices at this point; buildGeometry() resets it before building the
    // quad.
    if (i < 0 || static_cast<size_t>(i) >= count) return false;
    out->indexes.push_back(static_cast<uint16_t>(i));
  }
  out->columns = 1;
  out->rows = 1;
  return true;
}

void MapImageMarker::buildQuad(CardImageGeometry* out) const {
  float rect[4];
  float uv[4];
  fitRect(rect, uv);
  const float x = rect[0], y = rect[1], w = rect[2], h = rect[3];
  const float u0 = uv[0], u1 = uv[1], v0 = uv[2], v1 = uv[3];
  PushVertex(&out->vertices, x, y, u0, v1);
  PushVertex(&out->vertices, x + w, y, u1, v1);
  PushVertex(&out->vertices, x + w, y + h, u1, v0);
  PushVertex(&out->vertices, x, y + h, u0, v0);
  // Same winding as GridIndexes(): top left, bottom left, bottom right, then bottom right, top
  // right, top left.
  out->indexes = {0, 3, 2, 2, 1, 0};
  out->columns = 1;
  out->rows = 1;
}

CardImageGeometry MapImageMarker::buildGeometry(const MapMarkerDrawState* state, float density) const {
  CardImageGeometry out;
  const float w = getWidth();
  const float h = getHeight();
  // NaN needs its own test, since comparing it with the minimum is false and would let it through.
  if (isnan(w) || isnan(h) || w < kCardMinGeometrySize || h < kCardMinGeometrySize) return out;
  const bool ninePatch = m_ninePatch.kind != kCardNinePatchNone && m_texSize[0] > 0 && m_texSize[1] > 0;
  // The first shape that applies wins: nine-patch, globe grid, rounded rectangle, plain quad.
  // `out` is replaced before a fallback so that nothing from a failed attempt remains.
  if (!(ninePatch && buildNinePatch(&out))) {
    out = CardImageGeometry();
    if (m_globe) {
      buildGlobe(state, &out);
    } else if (!buildRounded(&out, density)) {
      out = CardImageGeometry();
      buildQuad(&out);
    }
  }
  // The builders produce coordinates over 0 to 1; this last step squeezes them into the UV window.
  // With u from 0.25 to 0.5, a local u of 0.5 becomes 0.375. The loop relies on the array holding
  // whole vertices.
  if (m_uvRect.size() == 4) {
    for (size_t i = 0; i + 4 < out.vertices.size() + 1; i += kCardImageVertexFloats) {
      out.vertices[i + 3] = m_uvRect[0] + (m_uvRect[1] - m_uvRect[0]) * out.vertices[i + 3];
      out.vertices[i + 4] = m_uvRect[2] + (m_uvRect[3] - m_uvRect[2]) * out.vertices[i + 4];
    }
  }
  return out;
}

void MapImageMarker::draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx) {
  if (state == nullptr) return;
  if (state->followGlobe && ctx != nullptr) setGlobe(ctx->globe);
  takeSourceTexture();
  // Draped cells follow their anchor and the zoom's pixel-to-world factor.
  const CardImageGeometry& g = m_geometry;
  // Exact comparison is right here because buildGlobe() copied these values from the state; a
  // placement that did not change compares equal and keeps the geometry.
  if (g.onSphere && (g.sphereAnchor[0] != state->worldPosition[0] || g.sphereAnchor[1] != state->worldPosition[1] ||
                     g.spherePixelToWorld != state->pixelToWorld || g.sphereRadius != state->sphereRadius)) {
    markDirty();
  }
  // Clearing the flag before the early returns below loses nothing: the rebuild is triggered by
  // empty geometry, so it happens in the first later draw that gets that far. The image scale
  // returns to 1 because the rebuild multiplies into it.
  if (isDirty()) {
    clearDirty();
    m_geometry = CardImageGeometry();
    m_vertexBuffer.Reset();
    m_indexBuffer.Reset();
    m_imageScale = 1.0f;
  }
  // Images of a card with a vertex batch draw in it, which needs the
  // texture's holder (its last use is kept fresh); clipped and draped
  // images keep their own stencil and depth states.
  const bool world = ctx != nullptr && ctx->worldMode;
  const bool cardBatch = ctx != nullptr && ctx->vertexBatch != nullptr && !isClipped() && !m_globe && !world;
  if (cardBatch && !m_holder) return;
  if (!isTextureReady()) return;
  if (m_geometry.vertices.empty()) {
    m_geometry = buildGeometry(state, ctx != nullptr ? ctx->pixelDensity : 1.0f);
    m_batchStamp.reset();
    if (m_geometry.vertices.empty()) return;
    m_imageScale *= m_geometry.scale;
    // The flat builders leave z at 0, and the draw depth goes into it here, at elements 2, 7, 12
    // and so on.
    if (!m_geometry.onSphere) {
      for (size_t i = 2; i < m_geometry.vertices.size(); i += kCardImageVertexFloats)
        m_geometry.vertices[i] = state->depth;
    }
  }
  // When the card's batch refuses the records, the image still gets drawn by one of the routes
  // below.
  if (cardBatch && drawCardBatch(*state, ctx)) return;
  const bool preTransformed = ctx != nullptr && ctx->preTransformed;
  // The frame's batch is passed over for pre-transformed, world-mode and framebuffer draws. When
  // the context sets batchExclusion, only images counted as covered still use it.
  const bool external = ctx != nullptr && ctx->imageBatch != nullptr && !preTransformed && !world &&
                        state->renderMode != kCardRenderModeFbo && !ctx->fboPass &&
                        (!ctx->batchExclusion || isCovered());
  if (external) {
    drawBatched(*state, ctx);
  } else {
    // Called before drawOwn() adds its renderer to the layout, so anything flushed here is
    // submitted ahead of this image.
    FlushCardBatch(layout, *state, ctx);
    drawOwn(layout, *state, preTransformed && !world, world ? ctx : nullptr);
  }
}

void MapImageMarker::drawBatched(const MapMarkerDrawState& state, MapMarkerRenderCtx* ctx) {
  float color[4];
  vertexColor(state.alpha, state.tintOverride, color);
  // The vertices go through a scratch array of the logic thread that keeps
  // its room: no allocation once it has grown to the largest image.
  static thread_local std::vector<CardBatchVertex> vertices;
  vertices.clear();
  const float* m = state.model;
  for (size_t i = 0; i + kCardImageVertexFloats <= m_geometry.vertices.size(); i += kCardImageVertexFloats) {
    const float* v = &m_geometry.vertices[i];
    CardBatchVertex out;
    // Images with different matrices share one batch, so the matrix is applied here on the CPU.
    ProjectPoint(m, v, out.position);
    out.texcoord[0] = v[3];
    out.texcoord[1] = v[4];
    std::copy(color, color + 4, out.color);
    out.blendMode = state.tintOverride ? 0.0f : static_cast<float>(m_tintMode);
    out.blendAlpha = state.alpha;
    vertices.push_back(out);
  }
  // The vertex array passed here is overwritten by the next image batched on this thread, so its
  // contents hold only until then.
  ctx->imageBatch->addQuads(m_texture.Get(), vertices.data(), static_cast<uint32_t>(vertices.size()),
                            m_geometry.indexes.data(), static_cast<uint32_t>(m_geometry.indexes.size()), m_covered,
                            kCardBatchNoPreset,
                            m_premultiplied ? kCardImageBlendPremultiplied : kCardImageBlendStraight);
}

bool MapImageMarker::drawCardBatch(const MapMarkerDrawState& state, MapMarkerRenderCtx* ctx) {
  const uint32_t n = static_cast<uint32_t>(m_geometry.vertices.size() / kCardImageVertexFloats);
  // Everything besides the geometry that shapes the records goes into this key, and each field is
  // set, the unused one too, so that the key never depends on an uninitialised value.
  BatchInputs inputs;
  memcpy(inputs.model, state.model, sizeof inputs.model);
  vertexColor(state.alpha, state.tintOverride, inputs.color);
  inputs.texture = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_texture.Get()));
  inputs.premultiplied = m_premultiplied ? 1u : 0u;
  inputs.unused = 0u;
  bool kept = false;
  float* out = ctx->vertexBatch->reserve(n, m_geometry.indexes.data(), static_cast<uint32_t>(m_geometry.indexes.size()),
                                         m_texture.Get(),
                                         m_premultiplied ? CardBatchColors::kPremultiplied : CardBatchColors::kStraight,
                                         m_batchStamp.keyFor(inputs), &kept);
  if (out == nullptr) return false;
  const float* color = inputs.color;
  // When reserve() reports the records as kept, the loop is skipped and those already in place are
  // used again.
  for (uint32_t i = 0; i < n && !kept; ++i) {
    const float* v = &m_geometry.vertices[i * kCardImageVertexFloats];
    float* r = out + i * kCardVertexFloats;
    // Position, 0, u, v, 0, colour, zeros; the type 0 of an image record.
    ProjectPoint(state.model, v, r);
    r[3] = 0.0f;
    r[4] = v[3];
    r[5] = v[4];
    r[6] = 0.0f;
    std::copy(color, color + 4, r + 7);
    r[11] = 0.0f;
    r[12] = 0.0f;
    r[13] = kCardVertexTypeImage;
  }
  // draw() has checked that the holder is set before coming here. The time is refreshed for kept
  // records too, since the texture is in use either way.
  m_holder->SetLastUseTime(qtk::WallClockMillis());
  CountCardImageDraw(true);
  return true;
}

void MapImageMarker::setTextureHolder(vitrel::CachedObject* holder) {
  if (holder == m_holder.Get()) return;
  m_holder = holder;
  markDirty();
}

void MapImageMarker::placeInWorld(const MapMarkerDrawState& state, const MapMarkerRenderCtx& ctx,
                                  std::vector<float>* vertices, float matrix[16]) {
  const float* m = state.model;
  // The element's origin as a world offset is the reference point.
  for (int i = 0; i < 3; ++i) m_worldReference[i] = m[12 + i];
  *vertices = m_geometry.vertices;
  float lo[3] = {0.0f, 0.0f, 0.0f};
  float hi[3] = {0.0f, 0.0f, 0.0f};
  for (size_t i = 0; i + kCardImageVertexFloats <= vertices->size(); i += kCardImageVertexFloats) {
    const float* v = &m_geometry.vertices[i];
    float* out = &(*vertices)[i];
    for (int k = 0; k < 3; ++k) {
      out[k] = m[k] * v[0] + m[4 + k] * v[1] + m[8 + k] * v[2];
      // The first vertex seeds both bounds; starting from the zeros would wrongly stretch the box
      // to include the reference point.
      lo[k] = i == 0 ? out[k] : std::min(lo[k], out[k]);
      hi[k] = i == 0 ? out[k] : std::max(hi[k], out[k]);
    }
  }
  std::copy(lo, lo + 3, m_worldBounds);
  std::copy(hi, hi + 3, m_worldBounds + 3);
  std::copy(state.worldPosition, state.worldPosition + 3, m_worldPosition);
  // From the eye to the reference point: the large world coordinates are
  // subtracted in double precision, so that the float offset stays exact.
  double d[3];
  // At 10,000,000 neighbouring floats are 1 apart, so a position of 10,000,000.25 would lose its
  // fraction. In double, minus an eye at 10,000,000 and plus a reference of 2, it gives 2.25,
  // which a float holds exactly.
  for (int k = 0; k < 3; ++k) d[k] = state.worldPosition[k] - ctx.worldEye[k] + m_worldReference[k];
  const float* vp = ctx.worldViewProjection;
  // The result is the view-projection matrix times a translation by d: the first three columns
  // stay as they are and only the fourth changes.
  memcpy(matrix, vp, 12 * sizeof(float));
  for (int r = 0; r < 4; ++r) {
    matrix[12 + r] = static_cast<float>(vp[r] * d[0] + vp[4 + r] * d[1] + vp[8 + r] * d[2] + vp[12 + r]);
  }
}

void MapImageMarker::drawOwn(vitrel::LayoutParameter* layout, const MapMarkerDrawState& state, bool preTransformed,
                             const MapMarkerRenderCtx* world) {
  vitrel::RenderSystem* rs = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  if (rs == nullptr) return;
  // Pre-transformed and world vertices change with the placement: fresh
  // buffers every frame.
  if (preTransformed || world != nullptr) {
    m_vertexBuffer.Reset();
    m_indexBuffer.Reset();
  }
  // Replaced in world mode on every draw, because the buffers were just reset and the block below
  // therefore always runs placeInWorld().
  float worldMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  if (!m_vertexBuffer || !m_indexBuffer) {
    std::vector<float> projected;
    const std::vector<float>* vertices = &m_geometry.vertices;
    if (world != nullptr) {
      placeInWorld(state, *world, &projected, worldMatrix);
      vertices = &projected;
    } else if (preTransformed) {
      projected = m_geometry.vertices;
      for (size_t i = 0; i + kCardImageVertexFloats <= projected.size(); i += kCardImageVertexFloats) {
        float p[3];
        // Reads from the untouched geometry and writes to the copy, so the cached vertices stay in
        // card space for the next draw.
        ProjectPoint(state.model, &m_geometry.vertices[i], p);
        std::copy(p, p + 3, &projected[i]);
      }
      vertices = &projected;
    }
    const uint32_t vertexBytes = static_cast<uint32_t>(vertices->size() * sizeof(float));
    const uint32_t indexBytes = static_cast<uint32_t>(m_geometry.indexes.size() * sizeof(uint16_t));
    m_vertexBuffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
        vitrel::CreateVertexBufferResource(rs, vertices->data(), vertexBytes, kCardBufferUsage, kCardBufferTraceId));
    m_indexBuffer = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
        rs, m_geometry.indexes.data(), indexBytes, kCardBufferUsage, kCardImageIndexSize, kCardBufferTraceId));
  }
  if (!m_vertexBuffer || !m_indexBuffer || !m_vertexBuffer->IsValid() || !m_indexBuffer->IsValid()) return;
  vitrel::SmartPtr<canvas_2d::CardImageRenderer> renderer = vitrel::MakeSmart<canvas_2d::CardImageRenderer>();
  if (!renderer->Initialize(rs) || renderer->GetRenderCommand() == nullptr) return;
  vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetOrCreateRenderGeometry();
  if (geometry == nullptr) return;
  if (geometry->Streams().Count() < canvas_2d::kCardImageStreams) {
    geometry->Streams().Resize(canvas_2d::kCardImageStreams);
  }
  // One interleaved buffer is bound twice: stream 0 reads positions from byte 0, stream 1 reads
  // texture coordinates from byte 12 with the same stride.
  geometry->Streams().SetStream(m_vertexBuffer.Get(), kCardImageVertexStride, 0, 0);
  geometry->Streams().SetStream(m_vertexBuffer.Get(), kCardImageVertexStride, kCardImageTexcoordOffset, 1);
  geometry->Indices().SetIndexBuffer(m_indexBuffer.Get());
  if (geometry->PartCount() == 0) return;
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, static_cast<uint32_t>(m_geometry.indexes.size() / 3), 0);
  vitrel::Texture* textures[1] = {m_texture.Get()};
  geometry->SetPartTextures(textures, 1, 0);
  vitrel::RenderStateDescr& states = renderer->GetStateDescr();
  states.SetBlendPreset(m_premultiplied ? kCardImageBlendPremultiplied : kCardImageBlendStraight);
  const bool fbo = state.renderMode == kCardRenderModeFbo;
  // Drawing to a framebuffer uses neither the clip nor the globe preset. Otherwise the globe
  // presets take precedence, with a variant of their own for clipped images.
  const bool clipped = isClipped() && !fbo;
  int32_t stencil = clipped ? kCardImageStencilClipped : kCardImageStencilNone;
  if (m_globe && !fbo) stencil = clipped ? kCardImageStencilGlobeClipped : kCardImageStencilGlobe;
  states.SetDepthStencilPreset(stencil);
  canvas_2d::CardImageRenderState* rstate = renderer->GetImageState();
  if (world != nullptr) {
    memcpy(rstate->mvp_matrix, worldMatrix, sizeof rstate->mvp_matrix);
  } else if (preTransformed) {
    // The vertices were already projected on the CPU; applying the model matrix again would
    // transform them twice.
    static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    memcpy(rstate->mvp_matrix, kIdentity, sizeof rstate->mvp_matrix);
  } else {
    memcpy(rstate->mvp_matrix, state.model, sizeof rstate->mvp_matrix);
  }
  vertexColor(state.alpha, state.tintOverride, rstate->color);
  rstate->blend_mode = state.tintOverride ? 0.0f : static_cast<float>(m_tintMode);
  rstate->blend_alpha = state.alpha;
  renderer->SetBlended(true);
  vitrel::CommandToken token(kCardShapeOrderKey);
  token.key = kCardImageTokenKey;
  // Adding the renderer's address gives live renderers with the same texture key different flags.
  token.flags = static_cast<int64_t>(getTextureKey() + reinterpret_cast<uintptr_t>(renderer.Get()));
  renderer->SetCommandToken(token);
  layout->AddRenderer(renderer.Get());
  CountCardImageDraw(false);
}

}  // namespace veld
