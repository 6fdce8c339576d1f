/*
 * Turns laid-out glyph rasters into textured quads and adds a renderer for them to a layout.
 * fillRasterQuads writes four raw vertex records per accepted glyph into a batch, and
 * renderRasters binds that batch and one texture to a new renderer; drawRasters runs the two in
 * turn. The batch carries everything between the steps, so it must be filled before it is
 * rendered. Across calls the object keeps its engine id, the optional queue and matrix source, and
 * the renderer pool it looks up on first need.
 */
#include "glyph/render/map_text_render.h"

#include <math.h>
#include <stddef.h>
#include <string.h>

#include <algorithm>

#include "glyph/engine/glyph_engine.h"
#include "glyph/text/char_classes.h"
#include "render/framework/framework.h"
#include "render/math/camera.h"
#include "render/math/color.h"
#include "render/system/render_system.h"

namespace zrc {

namespace {

constexpr float kEpsilon = 0.00001f;
constexpr float kByteMax = 255.0f;
constexpr float kStrokeThreshold = 0.1f;
constexpr float kSdfOutsetScale = 5.0f;
constexpr size_t kQuadIndexCount = 6;

// Byte offsets in a kind-2 record.
constexpr size_t kPositionOffset = 0;
constexpr size_t kColorOffset = 12;
constexpr size_t kTexCoordOffset = 16;
constexpr size_t kBorderOffset = 24;
constexpr size_t kSdfOffset = 28;

// Raster rectangles: top, left, bottom, right.
constexpr int kTop = 0;
constexpr int kLeft = 1;
constexpr int kBottom = 2;
constexpr int kRight = 3;

uint8_t ToByte(float channel) {
  const float v = channel * kByteMax;
  // Written as a negated test so that NaN also gives 0; converting NaN or an out-of-range float to
  // a byte is undefined. In range the value is truncated: 0.5 gives 127.5, stored as 127.
  if (!(v > 0.0f)) return 0;
  if (v >= kByteMax) return 255;
  return static_cast<uint8_t>(v);
}

// One kind-2 record as it lies in the batch.
struct SdfVertex {
  float position[3];
  uint8_t color[4];
  float texCoord[2];
  uint8_t border[4];
  float sdf[3];
};
// Records are copied into the batch as raw bytes, 40 apart, so padding or a reordered field would
// shift every attribute after it.
static_assert(sizeof(SdfVertex) == 40, "kind-2 record");
static_assert(offsetof(SdfVertex, position) == kPositionOffset && offsetof(SdfVertex, color) == kColorOffset &&
                  offsetof(SdfVertex, texCoord) == kTexCoordOffset && offsetof(SdfVertex, border) == kBorderOffset &&
                  offsetof(SdfVertex, sdf) == kSdfOffset,
              "kind-2 offsets");

// The style's record, then the corner's position and texture coordinate
// over it (the record itself is not written here: reading back a record
// just written in pieces would stall every copy).
void WriteVertex(uint8_t* v, const SdfVertex& record, float x, float y, float u, float t) {
  memcpy(v, &record, sizeof record);
  memcpy(v + kPositionOffset, &x, sizeof x);
  // Only x and y are replaced; z stays as it is in the record, which fillRasterQuads leaves at 0.
  memcpy(v + kPositionOffset + sizeof(float), &y, sizeof y);
  memcpy(v + kTexCoordOffset, &u, sizeof u);
  memcpy(v + kTexCoordOffset + sizeof(float), &t, sizeof t);
}

}  // namespace

MapTextRender::~MapTextRender() = default;

bool MapTextRender::hasSdfText(int32_t engineId) {
  const glyph::GlyphEngine* engine = glyph::GlyphEngine::getEngine(engineId);
  return engine != nullptr && engine->getParam().harfBuzz;
}

void MapTextRender::PackColor(uint32_t argb, float alpha, bool enabled, uint8_t out[4]) {
  float c[4];
  veld::ColorARGBToVector4f(argb, c);
  // The negated comparisons also send a NaN alpha to the all-zero result.
  if (!enabled || !(fabsf(alpha) > kEpsilon) || !(c[3] > kEpsilon)) {
    memset(out, 0, 4);
    return;
  }
  out[0] = ToByte(c[0]);
  out[1] = ToByte(c[1]);
  out[2] = ToByte(c[2]);
  // The given alpha replaces the colour's own and is not multiplied with it: alpha 0.5 on a colour
  // with alpha 0x40 stores 127.
  out[3] = ToByte(fabsf(1.0f - alpha) > kEpsilon ? alpha : c[3]);
}

size_t MapTextRender::fillRasterQuads(const std::vector<glyph::TextLayoutRaster>& rasters, TextRenderBatch& batch,
                                      bool skipColorGlyphs, float minOutset, float alpha) const {
  if (rasters.empty()) return 0;
  if (batch.vertexKind() != 2) batch.setVertexKind(2);
  const bool sdf = hasSdfText(engineId_);
  size_t quads = 0;
  // The attributes of the style last seen: the glyphs of a text share one.
  const TextRasterStyle* seen = nullptr;
  SdfVertex record = {};
  float outset = 0.0f;
  for (const glyph::TextLayoutRaster& raster : rasters) {
    if (skipColorGlyphs && raster.character.isEmoji()) continue;
    if (glyph::isWhiteSpace(raster.character.firstUnit())) continue;
    // The user data is untyped, so whoever fills the rasters must point it at a TextRasterStyle or
    // leave it null.
    const auto* style = static_cast<const TextRasterStyle*>(raster.userData);
    if (style == nullptr) continue;
    // Stops instead of skipping, because each quad needs the same six indices: once one does not
    // fit, no later one will.
    if (!batch.canAppendIndices(kQuadIndexCount)) break;

    // Styles are compared by address, so a style must not change during the call. The order A, A,
    // B, A packs three times.
    if (style != seen) {
      seen = style;
      PackColor(style->fillColor, alpha, true, record.color);
      // A stroke of 0.1 or less gets an all-zero border.
      PackColor(style->borderColor, alpha, style->strokeWidth > kStrokeThreshold, record.border);
      outset = std::max(style->strokeWidth, minOutset);
      // Replaces the stroke-based outset, so minOutset has no effect for these engines. With s0
      // 24, an s1 of 12 gives 5 x 12 / 24 = 2.5, while an s1 of 4 gives 0.83, raised to 1. The
      // test on s0 avoids a division by zero.
      if (sdf) outset = style->s0 > 0.0f ? std::max(1.0f, kSdfOutsetScale * style->s1 / style->s0) : 1.0f;
      record.sdf[0] = style->s6;
      record.sdf[1] = style->s1;
      record.sdf[2] = style->strokeWidth;
    }

    const float* l = raster.layout;
    const float* t = raster.texRect;
    // A distance field's quad is its whole field: the glyph's box grown by
    // the field's margin, in which the halo fades.
    const bool field = raster.fieldMargin[0] > 0.0f || raster.fieldMargin[1] > 0.0f;
    // The margin is a fraction of the glyph's box: a box 20 wide with margin 0.25 grows by 5 on
    // each side, to 30. If only one axis has a margin, the other does not grow at all, since the
    // outset is not used for a field.
    const float ox = field ? raster.fieldMargin[0] * (l[kRight] - l[kLeft]) : outset;
    const float oy = field ? raster.fieldMargin[1] * (l[kBottom] - l[kTop]) : outset;
    const float top = l[kTop] - oy;
    const float left = l[kLeft] - ox;
    const float bottom = l[kBottom] + oy;
    const float right = l[kRight] + ox;
    // Every byte of the four records is written below.
    uint8_t* quad = batch.reserveQuad(false);
    if (quad == nullptr) break;
    // The corners run round the quad: left top, left bottom, right bottom, right top. The texture
    // rectangle is used ungrown, so it is stretched over the grown quad.
    WriteVertex(quad, record, left, top, t[kLeft], t[kTop]);
    WriteVertex(quad + sizeof(SdfVertex), record, left, bottom, t[kLeft], t[kBottom]);
    WriteVertex(quad + 2 * sizeof(SdfVertex), record, right, bottom, t[kRight], t[kBottom]);
    WriteVertex(quad + 3 * sizeof(SdfVertex), record, right, top, t[kRight], t[kTop]);
    ++quads;
  }
  return quads;
}

void MapTextRender::drawRasters(vitrel::LayoutParameter* layout, const std::vector<glyph::TextLayoutRaster>& rasters,
                                const vitrel::Matrix4x4f& matrix, TextRenderBatch* batch, bool skipColorGlyphs,
                                bool stateFlag, float minOutset, float alpha) {
  if (rasters.empty()) return;
  vitrel::SmartPtr<TextRenderBatch> temporary;
  if (batch == nullptr) {
    temporary = vitrel::SmartPtr<TextRenderBatch>::Adopt(new TextRenderBatch(0));
    // The smart pointer is declared outside this block to keep the temporary batch alive until
    // renderRasters returns.
    batch = temporary.Get();
  }
  // The count can be ignored: renderRasters refuses a batch without triangles, and quads already
  // in a passed batch are drawn along with the new ones.
  fillRasterQuads(rasters, *batch, skipColorGlyphs, minOutset, alpha);
  renderRasters(layout, rasters, matrix, *batch, vitrel::LayoutParameter::GetFrameDepthBase(), stateFlag, false);
}

bool MapTextRender::renderRasters(vitrel::LayoutParameter* layout, const std::vector<glyph::TextLayoutRaster>& rasters,
                                  const vitrel::Matrix4x4f& matrix, TextRenderBatch& batch, float depth, bool stateFlag,
                                  bool secondFlag) {
  (void)secondFlag;
  vitrel::RenderSystem* renderSystem = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  // One texture serves the whole batch, so all its rasters must lie on the first raster's page.
  vitrel::Texture* texture = rasters.empty() ? batch.getTexture() : rasters.front().texture;
  if (renderSystem == nullptr || texture == nullptr || batch.triangleCount() == 0) return false;
  batch.setTexture(texture);

  auto renderer = vitrel::SmartPtr<TextRasterRenderer>::Adopt(new TextRasterRenderer(1));
  if (queue_ == nullptr) {
    // Looked up once and kept, so later calls use the pool of the first layout's framework. The
    // layout cannot be null here, as the render system came from it.
    if (pool_ == nullptr) pool_ = FindOrCreateTextRendererPool(layout->GetFramework(), kTextRendererPoolService);
    renderer->bindPool(pool_.Get());
  }
  if (!renderer->Initialize(renderSystem)) return false;
  if (dynamicParam_ != nullptr) renderer->SetDynamicParam(dynamicParam_.Get());
  renderer->setMatrix(matrix.m);

  vitrel::Camera* camera =
      layout->GetFramework() != nullptr ? layout->GetFramework()->GetCamera() : layout->GetCamera();
  if (static_cast<int32_t>(renderSystem->GetVersion()) == kProcessorTransformSystem && camera != nullptr) {
    // Positions relative to the camera, so that floats keep their precision
    // far from the world origin.
    const double* ref = batch.referencePosition();
    const vitrel::Vector3f origin = camera->WorldToLocal(ref[0], ref[1], ref[2]);
    // The matrix goes into the positions here, so the renderer's matrix, set above, must be
    // replaced below or it would apply twice.
    batch.transformPositions(matrix, origin);
    const vitrel::Vector3d eye = camera->GetOrigin();
    vitrel::Matrix4x4f local = vitrel::Matrix4x4f::Identity();
    // Subtracted as doubles before narrowing: a reference at 100000010 and an eye at 100000000
    // give exactly 10, whereas floats of that size are 8 apart.
    local.m[12] = static_cast<float>(ref[0] - eye.x);
    local.m[13] = static_cast<float>(ref[1] - eye.y);
    local.m[14] = static_cast<float>(ref[2] - eye.z);
    renderer->setMatrix(local.m);
    // Read after transformPositions, so that the box is taken from the batch in its transformed
    // state; the three lower limits come before the three upper ones.
    const float* b = batch.bounds();
    renderer->SetBoundingBox(vitrel::AABBox3d(vitrel::Vector3d(b[0], b[1], b[2]), vitrel::Vector3d(b[3], b[4], b[5])));
  }
  if (!renderer->bindBatch(renderSystem, batch)) return false;
  // Queued only once it has something to draw.
  if (queue_ != nullptr) queue_->Push(renderer.Get());
  renderer->setRenderStateWord(stateFlag ? kTextRenderStateWord : 0);
  renderer->SetCommandToken(MakeTextToken(kTextCommandToken));
  // The layout gets the renderer in either case; the queue only takes the place of the pool.
  AddRendererAtDepth(layout, renderer.Get(), depth);
  return true;
}

}  // namespace zrc
