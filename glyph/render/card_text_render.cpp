/*
 * Turns laid-out text into textured quads, collected in batches by texture page, and hands
 * renderers for those batches to a layout. One path takes a span through CardTextRasters, which
 * refreshes its rasters when the renderer's cache version moves, and on to CardRasterTextRender,
 * so update, build and produceRenderers must follow each other in that order. The other,
 * CardGlyphTextRender, works glyph by glyph and remembers where each glyph lies in the atlas until
 * the version changes. Letters are kind-2 distance field quads and emoji kind-3 colour quads, and
 * the two are kept in separate batch maps throughout.
 */
#include "glyph/render/card_text_render.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <map>

#include "glyph/engine/glyph_engine.h"
#include "glyph/render/map_text_render.h"
#include "glyph/text/char_classes.h"
#include "render/math/color.h"

namespace zrc {

namespace {

// Tolerance for deciding that an alpha is 0 or 1; values this close are treated as equal.
constexpr float kCardEpsilon = 0.00001f;
// A border no wider than this gets no border colour, and therefore no halo quads.
constexpr float kCardStrokeThreshold = 0.1f;
constexpr float kCardSdfOutsetScale = 5.0f;
constexpr uint32_t kCardBoldMask = 0xFFF8;
constexpr uint32_t kCardBoldAbove = 599;
constexpr size_t kCardQuadIndexCount = 6;
// Floats of one glyph's quad (four corners x, y, z); most glyphs a render
// range reaches.
constexpr size_t kCardQuadFloats = 12;
// RenderRange positions are set through a cast to 16 bits, so glyph indices are limited to what
// such a field can hold.
constexpr size_t kCardMaxRangeGlyphs = 0xFFFF;
// Stands in for a null offset pointer, so that the colour code can read four values without
// testing each time.
const int32_t kCardNoOffsets[4] = {0, 0, 0, 0};
const uint8_t kCardNoHalo[4] = {0, 0, 0, 0};
// Where a colour run's key keeps its alpha.
constexpr unsigned kColorRunAlphaShift = 32;

// Raster rectangles: top, left, bottom, right.
constexpr int kCardTop = 0;
constexpr int kCardLeft = 1;
constexpr int kCardBottom = 2;
constexpr int kCardRight = 3;

// Byte offsets in a kind-2 record.
constexpr size_t kCardColorOffset = 12;
constexpr size_t kCardTexCoordOffset = 16;
constexpr size_t kCardBorderOffset = 24;
// The fields follow each other without gaps: position at 0 (12 bytes), colour at 12, texture
// coordinate at 16, border colour at 24 and three floats from 28 to 40. AddSdfQuad writes by these
// offsets, so a change here must agree with the batch's stride and vertex layout.
constexpr size_t kCardSdfOffset = 28;

uint8_t ClampByte(float v) {
  // Written as a negated comparison so that NaN, which fails every comparison, becomes 0 as well.
  // The cast below drops the fraction, so 254.9 gives 254.
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<uint8_t>(v);
}

bool IsWhiteSpaceGlyph(const glyph::GlyphCharacter& c) { return glyph::isWhiteSpace(c.firstUnit()); }

// The four corners of a rectangle grown by `outset`, top-left, bottom-left,
// bottom-right, top-right, at z = 0.
void RectCorners(float top, float left, float bottom, float right, float outset, float out[12]) {
  const float x0 = left - outset;
  const float x1 = right + outset;
  const float y0 = top - outset;
  const float y1 = bottom + outset;
  // This corner order is shared by TexCorners, GrowQuad and the batches; changing it in one place
  // would twist or flip the quads.
  const float c[12] = {x0, y0, 0, x0, y1, 0, x1, y1, 0, x1, y0, 0};
  memcpy(out, c, sizeof c);
}

// The corners of a raster's quad: a distance field's whole field (its box
// grown by the field's margin), any other raster grown by `outset`.
void RasterCorners(const glyph::TextLayoutRaster& raster, float outset, float out[12]) {
  const float* l = raster.layout;
  // A margin is a fraction of the box: 0.25 on a box 40 wide adds 10 at the left and at the right.
  // One positive margin is enough to choose this branch, and `outset` is then ignored.
  if (raster.fieldMargin[0] > 0.0f || raster.fieldMargin[1] > 0.0f) {
    const float ox = raster.fieldMargin[0] * (l[kCardRight] - l[kCardLeft]);
    const float oy = raster.fieldMargin[1] * (l[kCardBottom] - l[kCardTop]);
    RectCorners(l[kCardTop] - oy, l[kCardLeft] - ox, l[kCardBottom] + oy, l[kCardRight] + ox, 0.0f, out);
    return;
  }
  RectCorners(l[kCardTop], l[kCardLeft], l[kCardBottom], l[kCardRight], outset, out);
}

// Texture coordinates of the corners in the same order.
void TexCorners(const float* r, float out[8]) {
  const float c[8] = {r[kCardLeft],  r[kCardTop],    r[kCardLeft],  r[kCardBottom],
                      r[kCardRight], r[kCardBottom], r[kCardRight], r[kCardTop]};
  memcpy(out, c, sizeof c);
}

void Transform(const vitrel::Matrix4x4f* m, float corners[12]) {
  // No matrix means that the corners are already where they belong; CardRasterTextRender's colour
  // rasters come this way and get their matrix from the renderer.
  if (m == nullptr) return;
  for (int i = 0; i < 4; ++i) {
    const vitrel::Vector3f p =
        vitrel::Vector3f::TransformAffine(vitrel::Vector3f{corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]}, *m);
    corners[3 * i] = p.x;
    corners[3 * i + 1] = p.y;
    corners[3 * i + 2] = p.z;
  }
}

// Grows the quad `c` (top-left, bottom-left, bottom-right, top-right) along
// its own axes by `mx` of its width on the left and right and `my` of its
// height at the top and bottom: a glyph box becomes the box of its whole
// distance field, so the field's margin (where the halo fades) is drawn and
// the glyph keeps its size.
void GrowQuad(float c[12], float mx, float my) {
  // Both edge vectors are taken before the loop moves any corner. As they follow the quad's own
  // sides, a rotated quad grows correctly too. A 40 by 20 box with mx = 0.25 and my = 0.5 gets 10
  // more on each of its four sides; z is not changed.
  float u[2] = {c[9] - c[0], c[10] - c[1]};
  float v[2] = {c[3] - c[0], c[4] - c[1]};
  const float su[4] = {-1.0f, -1.0f, 1.0f, 1.0f};
  const float sv[4] = {-1.0f, 1.0f, 1.0f, -1.0f};
  for (int i = 0; i < 4; ++i) {
    c[3 * i] += su[i] * mx * u[0] + sv[i] * my * v[0];
    c[3 * i + 1] += su[i] * mx * u[1] + sv[i] * my * v[1];
  }
}

// A kind-2 quad; false when the batch's index budget is spent.
bool AddSdfQuad(TextRenderBatch& batch, const float corners[12], const float tex[8], const uint8_t fill[4],
                const uint8_t border[4], const float sdf[3]) {
  // The budget is tested before anything is written, so a quad goes into the batch whole or not at
  // all.
  if (!batch.canAppendIndices(kCardQuadIndexCount)) return false;
  uint8_t* quad = batch.reserveQuad(false);  // every byte is written below
  if (quad == nullptr) return false;
  for (int i = 0; i < 4; ++i) {
    uint8_t* v = quad + i * batch.stride();
    memcpy(v, corners + 3 * i, 3 * sizeof(float));
    memcpy(v + kCardColorOffset, fill, 4);
    memcpy(v + kCardTexCoordOffset, tex + 2 * i, 2 * sizeof(float));
    memcpy(v + kCardBorderOffset, border, 4);
    memcpy(v + kCardSdfOffset, sdf, 3 * sizeof(float));
  }
  return true;
}

// A kind-3 quad (position and texture coordinate).
bool AddColorQuad(TextRenderBatch& batch, const float corners[12], const float tex[8]) {
  // Tested once for the four vertices together, since a quad missing some of them could not be
  // drawn.
  if (!batch.canAppendIndices(kCardQuadIndexCount)) return false;
  for (int i = 0; i < 4; ++i) {
    batch.beginVertex();
    batch.setPosition(corners[3 * i], corners[3 * i + 1], corners[3 * i + 2]);
    batch.setTexCoord(tex[2 * i], tex[2 * i + 1]);
    batch.endVertex();
  }
  return true;
}

// Finds the batch of a key or makes it with the given kind. The map owns the batch, so the
// returned pointer is good only while the entry stays in the map. `kind` matters on creation
// alone; a batch that exists keeps the kind it has.
TextRenderBatch* BatchFor(OwnedTextBatchMap& map, uint64_t key, int kind, vitrel::Texture* texture) {
  vitrel::SmartPtr<TextRenderBatch>& slot = map[key];
  if (slot == nullptr) {
    // Adopt takes over the reference that the new object starts with, so none is left over when
    // the map drops the batch.
    slot = vitrel::SmartPtr<TextRenderBatch>::Adopt(new TextRenderBatch(0));
    slot->setVertexKind(kind);
  }
  // A batch that was emptied and had its texture set to null, as buildSpanInto does, picks up the
  // current texture here.
  if (slot->getTexture() == nullptr) slot->setTexture(texture);
  return slot.Get();
}

// The offset pair `i` of `offsets`, (0, 0) when missing.
void OffsetAt(const std::vector<float>& offsets, size_t i, float* x, float* y) {
  *x = 2 * i + 1 < offsets.size() ? offsets[2 * i] : 0.0f;
  *y = 2 * i + 1 < offsets.size() ? offsets[2 * i + 1] : 0.0f;
}

// Colour rasters as kind-3 quads: grown by `outset`, transformed, in the
// batches of their page at `alpha`.
void AddColorRasters(const glyph::TextLayoutRasterGroup& group, float outset, const vitrel::Matrix4x4f* transform,
                     float alpha, OwnedTextBatchMap& batches) {
  for (const auto& page : group) {
    for (const glyph::TextLayoutRaster& raster : page.second) {
      if (!raster.character.isEmoji()) continue;
      // Alpha is part of the key because a colour batch is drawn with one factor for all its
      // quads; runs of different alpha must not share one.
      TextRenderBatch* batch = BatchFor(batches, ColorRunKey(page.first, alpha), 3, raster.texture);
      float corners[12];
      float tex[8];
      RectCorners(raster.layout[kCardTop], raster.layout[kCardLeft], raster.layout[kCardBottom],
                  raster.layout[kCardRight], outset, corners);
      Transform(transform, corners);
      TexCorners(raster.texRect, tex);
      AddColorQuad(*batch, corners, tex);
    }
  }
}

}  // namespace

// Packs the alpha as a byte above the 32-bit page id. Alpha 0.5 rounds to 128 and is stored as 127
// in the upper part; ColorRunAlpha turns that back into 128 / 255, about 0.502. Alphas that round
// to the same byte share a batch.
uint64_t ColorRunKey(uint32_t texId, float alpha) {
  // Stored as the alpha's distance from opaque, so that full alpha leaves
  // the page's id as it is.
  const uint8_t a = fabsf(1.0f - alpha) > kCardEpsilon ? ClampByte(roundf(alpha * 255.0f)) : 255;
  return (uint64_t{static_cast<uint8_t>(255 - a)} << kColorRunAlphaShift) | texId;
}

float ColorRunAlpha(uint64_t key) {
  const uint8_t fade = static_cast<uint8_t>(key >> kColorRunAlphaShift);
  // Zero is answered with exactly 1, which matches the keys that are plain page ids.
  return fade == 0 ? 1.0f : static_cast<float>(255 - fade) / 255.0f;
}

// The mask clears the low three bits and everything above bit 15 before comparing: 607 becomes 600
// and counts as bold, 599 becomes 592 and does not.
bool IsCardBoldStyle(uint32_t styleWord) { return (styleWord & kCardBoldMask) > kCardBoldAbove; }

void PackCardColor(uint32_t argb, const int32_t offsets[4], float alpha, uint8_t out[4]) {
  float c[4];
  veld::ColorARGBToVector4f(argb, c);
  // Returns before the offsets are added, so that a positive offset cannot make an invisible
  // colour visible. The negated comparisons send NaN this way too.
  if (!(fabsf(alpha) > kCardEpsilon) || !(c[3] > kCardEpsilon)) {
    memset(out, 0, 4);
    return;
  }
  const int32_t* o = offsets != nullptr ? offsets : kCardNoOffsets;
  // An alpha other than 1 replaces the colour's own alpha and is not multiplied with it: 0.5 gives
  // 127 before the offset, however transparent the colour was.
  const float a = fabsf(1.0f - alpha) > kCardEpsilon ? alpha : c[3];
  // Offsets are added after scaling; the sums clamp to a byte.
  out[0] = ClampByte(floorf(c[0] * 255.0f) + static_cast<float>(o[0]));
  out[1] = ClampByte(floorf(c[1] * 255.0f) + static_cast<float>(o[1]));
  out[2] = ClampByte(floorf(c[2] * 255.0f) + static_cast<float>(o[2]));
  // Alpha takes its offset like the other channels, so the fourth offset can fade or strengthen a
  // colour.
  out[3] = ClampByte(floorf(a * 255.0f) + static_cast<float>(o[3]));
}

float CardQuadOutset(int32_t engineId, const CardTextStyle* style, float minOutset) {
  if (style == nullptr) return 0.0f;
  if (MapTextRender::hasSdfText(engineId)) {
    // With s1 = 8 and s0 = 20 the outset is 5 * 8 / 20 = 2; smaller results are raised to 1.
    // Testing s0 first avoids a division by zero.
    return style->s0 > 0.0f ? std::max(1.0f, kCardSdfOutsetScale * style->s1 / style->s0) : 1.0f;
  }
  // Without distance field text the quad must make room for the border itself, and for at least
  // `minOutset`.
  return std::max(style->borderWidth, minOutset);
}

// The letters' counterpart of CardColorPaint: both use the same base size, but this one sets the
// drawing mode and raster type, while the other leaves them at Paint's defaults.
glyph::Paint CardSdfPaint() {
  glyph::Paint paint;
  paint.drawingMode = 0;
  paint.rasterType = 1;
  paint.rasterSize = kCardGlyphBaseSize;
  return paint;
}

glyph::Paint CardColorPaint() {
  glyph::Paint paint;
  paint.rasterSize = kCardGlyphBaseSize;
  return paint;
}

// --- CardTextRasters ------------------------------------------------------------------

void CardTextRasters::setRenderer(glyph::RenderRS* renderer) {
  renderer_ = renderer;
  // Marks the rasters as belonging to no cache version, so that the next update builds them with
  // the new renderer.
  generation_ = -1;
}

void CardTextRasters::setText(const glyph::TextLayoutSpan& span) {
  // The span is copied, so the caller may change or drop its own afterwards.
  span_.assign(span);
  // New text: the rasters of the old one must not survive the next update.
  generation_ = -1;
  colorState_ = kColorUnknown;
}

void CardTextRasters::build(const std::vector<float>& lineOffsets, bool color, glyph::TextLayoutRasterGroup& group) {
  // Cleared before the offsets are checked: when their number does not fit the lines, the group
  // ends up empty instead of keeping old rasters.
  group.clear();
  const glyph::Paint paint = color ? CardColorPaint() : CardSdfPaint();
  // Needs exactly one x, y pair per line, so two lines take four floats. A span without lines uses
  // the first pair for all its glyphs in the branch below.
  if (!span_.lines.empty() && lineOffsets.size() == 2 * span_.lines.size()) {
    for (size_t i = 0; i < span_.lines.size(); ++i) {
      glyph::RenderRange range;
      range.start = span_.lines[i].start;
      range.count = span_.lines[i].count;
      const float x = lineOffsets[2 * i];
      const float y = lineOffsets[2 * i + 1];
      if (color) {
        renderer_->buildColorRasterGroup(span_.glyphs, range, x, y, group, paint);
      } else {
        renderer_->buildRasterGroup(span_.glyphs, range, x, y, 1.0f, 1.0f, group, paint);
      }
    }
  } else if (span_.lines.empty() && lineOffsets.size() >= 2) {
    if (color) {
      renderer_->buildColorRasterGroup(span_.glyphs, lineOffsets[0], lineOffsets[1], group, paint);
    } else {
      renderer_->buildRasterGroup(span_.glyphs, lineOffsets[0], lineOffsets[1], 1.0f, 1.0f, group, paint);
    }
  }
}

void CardTextRasters::update(const std::vector<float>& lineOffsets) {
  if (renderer_ == nullptr) return;
  const int32_t generation = renderer_->getCacheVersion();
  // The rasters are kept while the cache version is the same and the last build has been consumed.
  // Passing different `lineOffsets` is not in itself a reason to rebuild.
  if (generation == generation_ && !changed_) return;
  changed_ = true;
  build(lineOffsets, false, rasters_);
  // The glyphs are searched for emoji once per text; setText returns the state to unknown.
  // Rebuilds after a version change reuse the answer.
  if (colorState_ == kColorUnknown) {
    colorState_ = kColorAbsent;
    for (const glyph::TextLayoutGlyph& g : span_.glyphs) {
      if (g.character.isEmoji()) {
        colorState_ = kColorPresent;
        break;
      }
    }
  }
  if (colorState_ == kColorPresent) build(lineOffsets, true, colorRasters_);
  // Stores the version read before the build. Should building move the version, the next update
  // sees a difference and builds again.
  generation_ = generation;
}

// --- CardRasterTextRender -------------------------------------------------------------

CardRasterTextRender::~CardRasterTextRender() = default;

void CardRasterTextRender::setStyle(const CardTextStyle* style, float minOutset) {
  // Keeps the pointer and not a copy, so the style must outlive its use here. Batches that already
  // exist keep their colours until setColors or the next build.
  style_ = style;
  minOutset_ = minOutset;
  changed_ = true;
}

// Changes the colours of existing batches in place, which spares a rebuild of their geometry when
// a card merely fades. Null offset arrays count as four zeros.
void CardRasterTextRender::setColors(const int32_t fillOffsets[4], const int32_t borderOffsets[4], float alpha) {
  memcpy(fillOffsets_, fillOffsets != nullptr ? fillOffsets : kCardNoOffsets, sizeof fillOffsets_);
  memcpy(borderOffsets_, borderOffsets != nullptr ? borderOffsets : kCardNoOffsets, sizeof borderOffsets_);
  alpha_ = alpha;
  vitrel::RefQueue<vitrel::Renderer>& colors = builder_.colorQueue();
  // Colour glyphs carry no fill colour in their vertices, so their renderers take the alpha as a
  // factor.
  for (size_t i = 0; i < colors.Size(); ++i) static_cast<TextRendererBase*>(colors.GetAt(i))->setColorFactor(alpha);
  uint8_t fill[4] = {0, 0, 0, 0};
  uint8_t border[4] = {0, 0, 0, 0};
  if (style_ != nullptr) {
    PackCardColor(style_->fillColor, fillOffsets_, alpha_, fill);
    // A thinner border keeps the zero colour set above, which buildGlyphs and the batches treat as
    // no border.
    if (style_->borderWidth > kCardStrokeThreshold) PackCardColor(style_->borderColor, borderOffsets_, alpha_, border);
  }
  for (auto& entry : batches_) entry.second->recolor(fill, border);
  changed_ = true;
}

void CardRasterTextRender::buildBatches(const glyph::TextLayoutRasterGroup& group, bool color) {
  OwnedTextBatchMap& map = color ? colorBatches_ : batches_;
  map.clear();
  if (color) {
    const float outset = style_ != nullptr ? std::max(style_->borderWidth, minOutset_) : 0.0f;
    // Drawn at the render's alpha (setColors).
    AddColorRasters(group, outset, nullptr, 1.0f, map);
    return;
  }
  uint8_t fill[4] = {0, 0, 0, 0};
  uint8_t border[4] = {0, 0, 0, 0};
  float sdf[3] = {0.0f, 0.0f, 0.0f};
  if (style_ != nullptr) {
    PackCardColor(style_->fillColor, fillOffsets_, alpha_, fill);
    if (style_->borderWidth > kCardStrokeThreshold) PackCardColor(style_->borderColor, borderOffsets_, alpha_, border);
    sdf[0] = style_->s6;
    sdf[1] = style_->s1;
    sdf[2] = style_->borderWidth;
  }
  const float outset = CardQuadOutset(engineId_, style_, minOutset_);
  for (const auto& page : group) {
    // Skipping an empty page matters because front() on an empty vector is undefined; it also
    // avoids making a batch with nothing in it.
    if (page.second.empty()) continue;
    TextRenderBatch* batch = BatchFor(map, page.first, 2, page.second.front().texture);
    for (const glyph::TextLayoutRaster& raster : page.second) {
      // Emoji belong to the colour pass, and white space has nothing to draw.
      if (raster.character.isEmoji() || IsWhiteSpaceGlyph(raster.character)) continue;
      float corners[12];
      float tex[8];
      RasterCorners(raster, outset, corners);
      TexCorners(raster.texRect, tex);
      // A spent index budget ends this page's quads; the remaining pages have batches of their own
      // and go on.
      if (!AddSdfQuad(*batch, corners, tex, fill, border, sdf)) break;
    }
  }
}

void CardRasterTextRender::build(CardTextRasters& rasters) {
  // Runs after CardTextRasters::update and takes each build once. Clearing the flag at the end
  // tells update that the rasters were consumed, so a second render fed from the same object would
  // find no change.
  if (!rasters.changed()) return;
  changed_ = true;
  buildBatches(rasters.rasters(), false);
  buildBatches(rasters.colorRasters(), true);
  rasters.setChanged(false);
}

void CardRasterTextRender::produceRenderers(vitrel::LayoutParameter* layout, const vitrel::Matrix4x4f& matrix,
                                            bool stateFlag, bool secondFlag) {
  (void)secondFlag;
  vitrel::RenderSystem* renderSystem = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  if (renderSystem == nullptr) return;
  vitrel::RefQueue<vitrel::Renderer>& queue = builder_.queue();
  vitrel::RefQueue<vitrel::Renderer>& colors = builder_.colorQueue();
  size_t drawable = 0;
  // Batches without triangles are left out of the count, so an empty one does not make the queue
  // look outdated on every call.
  for (const auto& entry : batches_) drawable += entry.second->triangleCount() != 0 ? 1 : 0;
  if (changed_ || queue.Size() != drawable) {
    queue.Clear();
    builder_.BuildRasterRenderer(layout, batches_, stateFlag, dynamicParam_.Get(), queue);
  }
  // A colour renderer that could not be made or bound leaves this queue shorter than the map, so
  // the next call tries again.
  if (!colorBatches_.empty() && (changed_ || colors.Size() != colorBatches_.size())) {
    colors.Clear();
    for (const auto& entry : colorBatches_) {
      vitrel::SmartPtr<TextRendererBase> renderer =
          vitrel::SmartPtr<TextRendererBase>::Adopt(CreateColorGlyphRenderer(renderSystem));
      if (renderer == nullptr || !renderer->bindBatch(renderSystem, *entry.second)) continue;
      renderer->setRenderStateWord(stateFlag ? kTextRenderStateWord : 0);
      renderer->setColorFactor(alpha_);
      colors.Push(renderer.Get());
    }
  }
  changed_ = false;
  for (size_t i = 0; i < queue.Size(); ++i) {
    auto* renderer = static_cast<TextRendererBase*>(queue.GetAt(i));
    // Matrix and command token are set on every call, also for renderers kept from the last one,
    // so moving the card needs no rebuild.
    renderer->setMatrix(matrix.m);
    renderer->SetCommandToken(MakeTextToken(kTextCommandToken));
    layout->AddRenderer(renderer);
  }
  for (size_t i = 0; i < colors.Size(); ++i) {
    // Colour glyphs are added after the letters, under a command token of their own.
    auto* renderer = static_cast<TextRendererBase*>(colors.GetAt(i));
    renderer->setMatrix(matrix.m);
    renderer->SetCommandToken(MakeTextToken(kColorGlyphCommandToken));
    layout->AddRenderer(renderer);
  }
}

// --- CardGlyphTextRender --------------------------------------------------------------

CardGlyphTextRender::~CardGlyphTextRender() = default;

void CardGlyphTextRender::setEngine(int32_t engineId, glyph::RenderRS* renderer) {
  engineId_ = engineId;
  renderer_ = renderer;
  // The remembered places point into the previous renderer's textures and mean nothing to the new
  // one. Taking over the new version at once keeps checkGeneration from clearing a second time.
  cache_.clear();
  generation_ = renderer != nullptr ? renderer->getCacheVersion() : -1;
}

uint64_t CardGlyphTextRender::GlyphKey(const glyph::Context* context, const glyph::TextLayoutGlyph& glyph) {
  const glyph::Font font(context, glyph.fontCode);
  uint64_t key = font.hashWithCode(glyph.character.getCode());
  // Separates bold from regular glyphs, which are rasterized with different style words and so
  // must not share a cache entry.
  if (IsCardBoldStyle(font.getFaceWord().word)) key |= kCardBoldKeyBit;
  return key;
}

void CardGlyphTextRender::checkGeneration() {
  if (renderer_ == nullptr) return;
  const int32_t generation = renderer_->getCacheVersion();
  // Any difference counts, higher or lower, as the version is used as an identity and not as an
  // order.
  if (generation != generation_) {
    // The atlas was rebuilt: every cached place is stale.
    cache_.clear();
    generation_ = generation;
  }
}

namespace {

// The offset of every glyph: its line's pair, or the first pair.
void GlyphLineOffsets(const std::vector<glyph::TextLayoutGlyph>& glyphs,
                      const std::vector<glyph::TextLayoutLine>& lines, const std::vector<float>& lineOffsets,
                      std::vector<float>* offsetX, std::vector<float>* offsetY) {
  // Glyphs that no line covers keep the offset (0, 0).
  offsetX->assign(glyphs.size(), 0.0f);
  offsetY->assign(glyphs.size(), 0.0f);
  if (!lines.empty()) {
    for (size_t l = 0; l < lines.size(); ++l) {
      float x, y;
      OffsetAt(lineOffsets, l, &x, &y);
      // The line's range is cut at the glyph count, so a line reaching too far writes nothing
      // outside the two vectors.
      for (size_t i = lines[l].start; i < size_t{lines[l].start} + lines[l].count && i < glyphs.size(); ++i) {
        (*offsetX)[i] = x;
        (*offsetY)[i] = y;
      }
    }
  } else {
    float x, y;
    OffsetAt(lineOffsets, 0, &x, &y);
    std::fill(offsetX->begin(), offsetX->end(), x);
    std::fill(offsetY->begin(), offsetY->end(), y);
  }
}

}  // namespace

// Works in stages: gather the visible letters in scratch_, rasterize those missing from the cache
// in one request, write the quads of all placed letters, then treat the emoji. `corners` is null
// or holds 12 floats per glyph. The maps are added to and not cleared, so callers decide when old
// quads go. `alpha` acts on fill and border, `colorAlpha` on emoji.
void CardGlyphTextRender::buildGlyphs(const std::vector<glyph::TextLayoutGlyph>& glyphs,
                                      const std::vector<glyph::TextLayoutLine>& lines,
                                      const std::vector<float>& lineOffsets, const float* corners,
                                      const CardTextStyle* style, const vitrel::Matrix4x4f& transform,
                                      const int32_t fillOffsets[4], const int32_t borderOffsets[4], float alpha,
                                      float colorAlpha, float minOutset, OwnedTextBatchMap& haloBatches,
                                      OwnedTextBatchMap& batches, OwnedTextBatchMap& colorBatches) {
  // Reset before the early return, so that a call without a renderer does not report the result of
  // an earlier one.
  lastRequestCount_ = 0;
  lastPlacedAll_ = false;
  if (renderer_ == nullptr) return;
  // Must come before the first cache look-up, or quads could be given texture rectangles from an
  // atlas that no longer exists.
  checkGeneration();
  const glyph::Context* context = glyph::GlyphEngine::getContext(engineId_);
  const float baseSize = style != nullptr ? style->s0 : kCardGlyphBaseSize;

  std::vector<float> offsetX;
  std::vector<float> offsetY;
  GlyphLineOffsets(glyphs, lines, lineOffsets, &offsetX, &offsetY);

  scratch_.clear();
  bool hasColor = false;
  glyph::RasterInputParamList requests;
  std::map<uint32_t, glyph::Font> fonts;
  for (size_t i = 0; i < glyphs.size(); ++i) {
    const glyph::TextLayoutGlyph& g = glyphs[i];
    if (IsWhiteSpaceGlyph(g.character)) continue;
    if (g.character.isEmoji()) {
      hasColor = true;
      continue;
    }
    Scratch s;
    // Points into the caller's vector, so it is good for the length of this call only.
    s.glyph = &g;
    s.key = GlyphKey(context, g);
    s.positioned = corners != nullptr;
    // Indexed by the glyph's position in the full list, so the caller's array needs an entry for
    // white space and emoji too.
    if (s.positioned) memcpy(s.corners, corners + 12 * i, sizeof s.corners);
    if (cache_.count(s.key) != 0) {
      // The cache holds the glyph's place in the atlas, which serves every
      // size; the quad is the size this glyph was laid out at.
      if (!s.positioned) {
        RectCorners(g.y + offsetY[i], g.x + offsetX[i], g.y + offsetY[i] + g.metrics.h, g.x + offsetX[i] + g.metrics.w,
                    0.0f, s.corners);
      }
      s.placed = true;
    } else {
      // Glyphs of one font code share one request font, built on first need and kept in the map
      // for this call.
      auto font = fonts.find(g.fontCode);
      if (font == fonts.end()) {
        const glyph::Font source(context, g.fontCode);
        const uint32_t word = IsCardBoldStyle(source.getFaceWord().word) ? kCardBoldStyleWord : kCardRegularStyleWord;
        // The request uses the font's name with one of two style words and the base size, not the
        // size the glyph was laid out at; the quad supplies that size.
        font =
            fonts.emplace(g.fontCode, glyph::Font(context, source.getName(), glyph::FontStyle(word), baseSize)).first;
      }
      glyph::RasterInputParam request;
      request.font = font->second;
      // The slot this glyph takes in the push_back below, so it has to be read before that.
      // placeRasterResults finds the glyph by it. The cache is filled only later, so a new letter
      // occurring twice makes two requests, each with its own index.
      request.index = static_cast<uint32_t>(scratch_.size());
      request.key = s.key;
      request.drawingMode = 0;
      request.rasterType = 1;
      // Position, origin and size are read back from the results, where placeRasterResults works
      // out the rectangle.
      request.position[0] = g.x;
      request.position[1] = g.y;
      request.origin[0] = offsetX[i];
      request.origin[1] = offsetY[i];
      request.size[0] = g.metrics.w;
      request.size[1] = g.metrics.h;
      request.character = g.character;
      requests.push_back(request);
    }
    scratch_.push_back(s);
  }

  if (!requests.empty()) {
    lastRequestCount_ = requests.size();
    glyph::RasterOutputParamList results;
    renderer_->buildTextureGlyphs(requests, results);
    placeRasterResults(results);
  }

  uint8_t fill[4] = {0, 0, 0, 0};
  uint8_t border[4] = {0, 0, 0, 0};
  float sdf[3] = {0.0f, 0.0f, 0.0f};
  if (style != nullptr) {
    PackCardColor(style->fillColor, fillOffsets, alpha, fill);
    if (style->borderWidth > kCardStrokeThreshold) PackCardColor(style->borderColor, borderOffsets, alpha, border);
    sdf[0] = style->s6;
    sdf[1] = style->s1;
    sdf[2] = style->borderWidth;
  }
  // A halo needs both a visible border colour and a wide enough border; otherwise one quad carries
  // fill and border together.
  const bool halo = border[3] != 0 && sdf[2] > kCardStrokeThreshold;
  const float fillOnly[3] = {sdf[0], sdf[1], 0.0f};
  const float outset = CardQuadOutset(engineId_, style, minOutset);
  // Emoji are not kept in the cache but rasterized on each build, so a text containing one does
  // not count as fully placed.
  bool placedAll = !hasColor;
  uint32_t unplaced = 0;
  for (Scratch& s : scratch_) {
    // A letter the renderer could not place is left out this time. It is counted for
    // noteUnplacedGlyphs, and lastPlacedAll_ tells the caller that a later build may show more.
    if (!s.placed) {
      placedAll = false;
      ++unplaced;
      continue;
    }
    // The entry exists already: `placed` is set only where the key was found in the cache or has
    // just been stored there.
    const CachedGlyph& entry = cache_[s.key];
    if (entry.fieldMargin[0] > 0.0f || entry.fieldMargin[1] > 0.0f) {
      // The texture rectangle is the glyph's box with the field's margin.
      GrowQuad(s.corners, entry.fieldMargin[0], entry.fieldMargin[1]);
    } else if (!s.positioned) {
      // Grow the rectangle (top-left corner and bottom-right corner).
      s.corners[0] -= outset;
      // Elements 2, 5, 8 and 11 are z and stay as they are. Corners given by the caller do not
      // come here; without a field margin they are used at their own size.
      s.corners[1] -= outset;
      s.corners[3] -= outset;
      s.corners[4] += outset;
      s.corners[6] += outset;
      s.corners[7] += outset;
      s.corners[9] += outset;
      s.corners[10] -= outset;
    }
    // Comes after the growth, so margin and outset are measured in layout units and are scaled and
    // rotated together with the glyph.
    Transform(&transform, s.corners);
    float tex[8];
    TexCorners(entry.texRect, tex);
    if (halo) {
      // Every glyph's halo first, in the halo colour under the letter too,
      // then every letter without one: a neighbour's halo never covers a
      // letter.
      TextRenderBatch* under = BatchFor(haloBatches, entry.texId, 2, entry.texture);
      AddSdfQuad(*under, s.corners, tex, border, border, sdf);
      TextRenderBatch* over = BatchFor(batches, entry.texId, 2, entry.texture);
      AddSdfQuad(*over, s.corners, tex, fill, kCardNoHalo, fillOnly);
      continue;
    }
    TextRenderBatch* batch = BatchFor(batches, entry.texId, 2, entry.texture);
    // The return value is not needed: a quad that finds no room is simply not drawn, and the loop
    // goes on to glyphs of other pages.
    AddSdfQuad(*batch, s.corners, tex, fill, border, sdf);
  }
  lastPlacedAll_ = placedAll;
  if (unplaced > 0) renderer_->noteUnplacedGlyphs(unplaced);

  if (!hasColor) return;
  // Glyphs placed by the caller (along a line) have no line offsets: their
  // colour rasters go on their own quads, not at the layout's origin.
  if (corners != nullptr) {
    buildPositionedColorGlyphs(glyphs, corners, transform, colorAlpha, colorBatches);
  } else {
    buildColorGlyphs(glyphs, lines, lineOffsets, style, transform, minOutset, colorAlpha, colorBatches);
  }
}

void CardGlyphTextRender::buildPositionedColorGlyphs(const std::vector<glyph::TextLayoutGlyph>& glyphs,
                                                     const float* corners, const vitrel::Matrix4x4f& transform,
                                                     float alpha, OwnedTextBatchMap& colorBatches) {
  const glyph::Paint paint = CardColorPaint();
  // Limits the index so that the cast below cannot wrap; 65536 would otherwise become 0 and fetch
  // the first glyph's raster.
  const size_t count = std::min<size_t>(glyphs.size(), kCardMaxRangeGlyphs);
  for (size_t i = 0; i < count; ++i) {
    if (!glyphs[i].character.isEmoji()) continue;
    glyph::TextLayoutRasterGroup group;
    glyph::RenderRange range;
    range.start = static_cast<uint16_t>(i);
    range.count = 1;
    // One request per emoji, so that its raster can be matched with its own corners. The offsets
    // are 0 because the raster's layout rectangle is not used here, just its texture and texture
    // rectangle.
    renderer_->buildColorRasterGroup(glyphs, range, 0.0f, 0.0f, group, paint);
    for (const auto& page : group) {
      for (const glyph::TextLayoutRaster& raster : page.second) {
        if (!raster.character.isEmoji()) continue;
        float quad[kCardQuadFloats];
        memcpy(quad, corners + kCardQuadFloats * i, sizeof quad);
        Transform(&transform, quad);
        float tex[8];
        TexCorners(raster.texRect, tex);
        AddColorQuad(*BatchFor(colorBatches, ColorRunKey(page.first, alpha), 3, raster.texture), quad, tex);
      }
    }
  }
}

// The rasterized glyphs into the cache; every glyph they place is placed,
// with its rectangle where it has no corners of its own.
void CardGlyphTextRender::placeRasterResults(const glyph::RasterOutputParamList& results) {
  for (const glyph::RasterOutputParam& r : results) {
    // A result without a texture leaves its glyph unplaced, and an index outside scratch_ has no
    // glyph to place.
    if (r.texture == nullptr || r.index >= scratch_.size()) continue;
    Scratch& s = scratch_[r.index];
    CachedGlyph entry;
    entry.texture = r.texture;
    entry.texId = r.texId;
    memcpy(entry.texRect, r.texRect, sizeof entry.texRect);
    entry.fieldMargin[0] = r.fieldMargin[0];
    entry.fieldMargin[1] = r.fieldMargin[1];
    cache_[r.key] = entry;
    if (!s.positioned) {
      // A glyph at (12, 4) with origin (100, 50) and size 10 by 14 gets the box from (112, 54) to
      // (122, 68). The field margin is added later, when the quad is written.
      const float left = r.position[0] + r.origin[0];
      const float top = r.position[1] + r.origin[1];
      RectCorners(top, left, top + r.size[1], left + r.size[0], 0.0f, s.corners);
    }
    s.placed = true;
  }
}

// The colour (emoji) glyphs: rasters of each line at its offset, grown by
// the border width (at least `minOutset`).
void CardGlyphTextRender::buildColorGlyphs(const std::vector<glyph::TextLayoutGlyph>& glyphs,
                                           const std::vector<glyph::TextLayoutLine>& lines,
                                           const std::vector<float>& lineOffsets, const CardTextStyle* style,
                                           const vitrel::Matrix4x4f& transform, float minOutset, float alpha,
                                           OwnedTextBatchMap& colorBatches) {
  glyph::TextLayoutRasterGroup group;
  const glyph::Paint paint = CardColorPaint();
  if (!lines.empty()) {
    for (size_t l = 0; l < lines.size(); ++l) {
      float x, y;
      OffsetAt(lineOffsets, l, &x, &y);
      glyph::RenderRange range;
      range.start = lines[l].start;
      range.count = lines[l].count;
      // Every line adds to the same group, so the emoji of all lines on one page end up in one
      // batch.
      renderer_->buildColorRasterGroup(glyphs, range, x, y, group, paint);
    }
  } else {
    float x, y;
    OffsetAt(lineOffsets, 0, &x, &y);
    renderer_->buildColorRasterGroup(glyphs, x, y, group, paint);
  }
  const float colorOutset = style != nullptr ? std::max(style->borderWidth, minOutset) : 0.0f;
  AddColorRasters(group, colorOutset, &transform, alpha, colorBatches);
}

void CardGlyphTextRender::build(const glyph::TextLayoutSpan& span, const std::vector<float>& lineOffsets,
                                const CardTextStyle* style, const vitrel::Matrix4x4f& transform,
                                const int32_t fillOffsets[4], const int32_t borderOffsets[4], float alpha,
                                float minOutset) {
  // Adds to the member maps; reset empties them between texts, and produceRenderers or queueBuilt
  // draws what has gathered. Letters and emoji get the same alpha.
  buildGlyphs(span.glyphs, span.lines, lineOffsets, nullptr, style, transform, fillOffsets, borderOffsets, alpha, alpha,
              minOutset, haloBatches_, batches_, colorBatches_);
}

void CardGlyphTextRender::buildPositioned(const std::vector<glyph::TextLayoutGlyph>& glyphs,
                                          const std::vector<float>& corners, const CardTextStyle* style,
                                          const vitrel::Matrix4x4f& transform, float alpha) {
  // Each glyph needs four corners of three floats. With fewer, nothing is built, as buildGlyphs
  // reads the array without checking its length.
  if (corners.size() < 12 * glyphs.size()) return;
  buildGlyphs(glyphs, {}, {}, corners.data(), style, transform, kCardNoOffsets, kCardNoOffsets, alpha, alpha, 0.0f,
              haloBatches_, batches_, colorBatches_);
}

void CardGlyphTextRender::drawNow(vitrel::LayoutParameter* layout, const std::vector<glyph::TextLayoutGlyph>& glyphs,
                                  const std::vector<float>& corners, const CardTextStyle* style, float alpha) {
  if (layout == nullptr || corners.size() < 12 * glyphs.size()) return;
  // The maps are local, so whatever build has gathered in the members is left alone.
  OwnedTextBatchMap haloBatches;
  OwnedTextBatchMap batches;
  OwnedTextBatchMap colorBatches;
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
  buildGlyphs(glyphs, {}, {}, corners.data(), style, identity, kCardNoOffsets, kCardNoOffsets, alpha, alpha, 0.0f,
              haloBatches, batches, colorBatches);
  auto queue = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
  // The halos under every letter first.
  builder_.BuildRasterRenderer(layout, haloBatches, false, nullptr, *queue);
  builder_.BuildRasterRenderer(layout, batches, false, nullptr, *queue);
  for (size_t i = 0; i < queue->Size(); ++i) {
    auto* renderer = static_cast<TextRendererBase*>(queue->GetAt(i));
    renderer->setMatrix(identity.m);
    renderer->SetCommandToken(MakeTextToken(kTextCommandToken));
    layout->AddRenderer(renderer);
  }
}

namespace {

// Renderers of three batch maps (halos under every letter first, colour
// glyphs last, with `colorBlend` unless kColorGlyphOwnBlend) added to
// `layout` with `matrix`, `stencil` as their depth-stencil state and
// `token` as their command token.
void QueueSpanBatches(vitrel::LayoutParameter* layout, TextRendererBuilder& builder,
                      const OwnedTextBatchMap& haloBatches, const OwnedTextBatchMap& batches,
                      const OwnedTextBatchMap& colorBatches, const vitrel::Matrix4x4f& matrix,
                      const vitrel::DepthStencilDesc& stencil, const vitrel::CommandToken& token, int32_t colorBlend) {
  vitrel::RenderSystem* renderSystem = layout->GetRenderSystem();
  auto queue = vitrel::MakeSmart<vitrel::RefQueue<vitrel::Renderer>>();
  builder.BuildRasterRenderer(layout, haloBatches, false, nullptr, *queue);
  builder.BuildRasterRenderer(layout, batches, false, nullptr, *queue);
  for (const auto& entry : colorBatches) {
    // Maps that are reused between builds can hold emptied batches, which need no renderer.
    if (entry.second->triangleCount() == 0) continue;
    auto renderer = vitrel::SmartPtr<TextRendererBase>::Adopt(CreateColorGlyphRenderer(renderSystem));
    if (renderer == nullptr || !renderer->bindBatch(renderSystem, *entry.second)) continue;
    // The alpha a colour batch was keyed with is recovered here, as its vertices hold only
    // positions and texture coordinates.
    renderer->setColorFactor(ColorRunAlpha(entry.first));
    if (colorBlend != kColorGlyphOwnBlend) renderer->GetStateDescr().SetBlendPreset(colorBlend);
    queue->Push(renderer.Get());
  }
  for (size_t i = 0; i < queue->Size(); ++i) {
    auto* renderer = static_cast<TextRendererBase*>(queue->GetAt(i));
    renderer->setMatrix(matrix.m);
    // A preset would win over the description.
    renderer->GetStateDescr().SetDepthStencilPreset(vitrel::RenderStateDescr::kNoDepthStencilPreset);
    // One depth-stencil state and one token go to halos, letters and colour glyphs alike, so the
    // whole span is tested and ordered as a unit.
    renderer->GetStateDescr().SetDepthStencilDesc(stencil);
    renderer->SetCommandToken(token);
    layout->AddRenderer(renderer);
  }
}

}  // namespace

void CardGlyphTextRender::drawSpanNow(vitrel::LayoutParameter* layout, const glyph::TextLayoutSpan& span,
                                      const CardTextStyle* style, const vitrel::Matrix4x4f& transform,
                                      const int32_t fillOffsets[4], const int32_t borderOffsets[4], float alpha,
                                      const vitrel::DepthStencilDesc& stencil, const vitrel::CommandToken& token) {
  vitrel::RenderSystem* renderSystem = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  // Checked here because QueueSpanBatches uses the layout and its render system without a test.
  if (renderSystem == nullptr || span.glyphs.empty()) return;
  OwnedTextBatchMap haloBatches;
  OwnedTextBatchMap batches;
  OwnedTextBatchMap colorBatches;
  // Empty line offsets read as (0, 0), so the span is placed by `transform` alone. That matrix is
  // applied to the vertices, which is why the renderers get the identity below.
  buildGlyphs(span.glyphs, span.lines, {}, nullptr, style, transform,
              fillOffsets != nullptr ? fillOffsets : kCardNoOffsets,
              borderOffsets != nullptr ? borderOffsets : kCardNoOffsets, alpha, alpha, 0.0f, haloBatches, batches,
              colorBatches);
  QueueSpanBatches(layout, builder_, haloBatches, batches, colorBatches, vitrel::Matrix4x4f::Identity(), stencil, token,
                   kColorGlyphOwnBlend);
}

void CardGlyphTextRender::queueBuilt(vitrel::LayoutParameter* layout, const vitrel::Matrix4x4f& matrix,
                                     const vitrel::DepthStencilDesc& stencil, const vitrel::CommandToken& token,
                                     int32_t colorBlend) {
  if (layout == nullptr || layout->GetRenderSystem() == nullptr) return;
  // Draws the maps that build or buildPositioned filled and leaves them in place, so the same text
  // can be queued again. `matrix` is applied on top of the transform already in the vertices.
  QueueSpanBatches(layout, builder_, haloBatches_, batches_, colorBatches_, matrix, stencil, token, colorBlend);
}

void CardGlyphTextRender::buildSpanInto(const glyph::TextLayoutSpan& span, const CardTextStyle* style,
                                        const vitrel::Matrix4x4f& transform, const int32_t fillOffsets[4],
                                        const int32_t borderOffsets[4], float alpha, OwnedTextBatchMap& haloBatches,
                                        OwnedTextBatchMap& batches, OwnedTextBatchMap& colorBatches) {
  // The maps keep their batches (emptied) from call to call, so that a
  // caller building every frame does not make them again.
  for (OwnedTextBatchMap* map : {&haloBatches, &batches, &colorBatches}) {
    for (auto& entry : *map) {
      entry.second->clear();
      // Forgetting the texture lets BatchFor put in the page's present one, which may differ after
      // an atlas rebuild.
      entry.second->setTexture(nullptr);
    }
  }
  lastPlacedAll_ = false;
  if (span.glyphs.empty()) return;
  // The colour alpha is fixed at 1, so colour batches are keyed by page id alone and a fading text
  // finds the same batches again. The caller has to apply the fade to colour glyphs itself.
  buildGlyphs(
      span.glyphs, span.lines, {}, nullptr, style, transform, fillOffsets != nullptr ? fillOffsets : kCardNoOffsets,
      borderOffsets != nullptr ? borderOffsets : kCardNoOffsets, alpha, 1.0f, 0.0f, haloBatches, batches, colorBatches);
}

// Drops the gathered batches and the renderers made from them, but keeps the glyph cache unless
// the atlas version has moved, so that the next build needs few new rasters.
void CardGlyphTextRender::reset() {
  checkGeneration();
  scratch_.clear();
  haloBatches_.clear();
  batches_.clear();
  colorBatches_.clear();
  builder_.queue().Clear();
  builder_.colorQueue().Clear();
}

void CardGlyphTextRender::produceRenderers(vitrel::LayoutParameter* layout) {
  vitrel::RenderSystem* renderSystem = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  if (renderSystem == nullptr) return;
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
  vitrel::RefQueue<vitrel::Renderer>& queue = builder_.queue();
  vitrel::RefQueue<vitrel::Renderer>& colors = builder_.colorQueue();
  queue.Clear();
  colors.Clear();
  // The colour renderers go to their own queue, so making them first does not affect the drawing
  // order, which the two loops at the end decide.
  for (const auto& entry : colorBatches_) {
    auto renderer = vitrel::SmartPtr<TextRendererBase>::Adopt(CreateColorGlyphRenderer(renderSystem));
    if (renderer == nullptr || !renderer->bindBatch(renderSystem, *entry.second)) continue;
    renderer->setColorFactor(ColorRunAlpha(entry.first));
    colors.Push(renderer.Get());
  }
  // The halos under every letter first.
  builder_.BuildRasterRenderer(layout, haloBatches_, false, nullptr, queue);
  builder_.BuildRasterRenderer(layout, batches_, false, nullptr, queue);
  for (size_t i = 0; i < queue.Size(); ++i) {
    auto* renderer = static_cast<TextRendererBase*>(queue.GetAt(i));
    // The vertices were transformed while building, so the renderers must not move them again.
    renderer->setMatrix(identity.m);
    renderer->SetCommandToken(MakeTextToken(kTextCommandToken));
    layout->AddRenderer(renderer);
  }
  for (size_t i = 0; i < colors.Size(); ++i) {
    auto* renderer = static_cast<TextRendererBase*>(colors.GetAt(i));
    renderer->setMatrix(identity.m);
    renderer->SetCommandToken(MakeTextToken(kColorGlyphCommandToken));
    layout->AddRenderer(renderer);
  }
}

bool CardGlyphTextRender::builtFromCurrentAtlas() const {
  // generation_ holds the version seen at the last check. A difference means that the texture
  // rectangles in the batches may no longer match the atlas, and the text should be reset and
  // built again before it is reused.
  return renderer_ != nullptr && renderer_->getCacheVersion() == generation_;
}

void CardGlyphTextRender::queueProduced(vitrel::LayoutParameter* layout) {
  if (layout == nullptr) return;
  for (vitrel::RefQueue<vitrel::Renderer>* queue : {&builder_.queue(), &builder_.colorQueue()}) {
    // Adds the renderers of the last produceRenderers again, letters before colour glyphs, with
    // the matrix and tokens they were given there. Nothing is rebuilt, so builtFromCurrentAtlas
    // should be asked first.
    for (size_t i = 0; i < queue->Size(); ++i) layout->AddRenderer(queue->GetAt(i));
  }
}

}  // namespace zrc
