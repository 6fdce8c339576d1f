// Text on map cards, drawn with signed-distance glyphs: every glyph of a
// laid-out span is rendered once into the glyph atlas at the base size 48
// and drawn as a quad scaled to the text's size, with fill colour, border
// colour and border width passed to the distance-field technique. Colour
// glyphs (emoji) cannot be drawn that way and become plain textured quads
// in batches of their own.
//
//   CardTextRasters       the rasters of one card text, kept across frames
//                         and rebuilt when the atlas generation changes
//   CardRasterTextRender  quads and renderers from those rasters
//   CardGlyphTextRender   quads straight from a span through the atlas's
//                         batched texture-glyph look-up, with a glyph cache
//                         that lives until the atlas generation changes
//
// Threads: logic thread only (card layout); the raster renderer and its
// atlas guard themselves.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <unordered_map>
#include <vector>

#include "glyph/atlas/render_rs.h"
#include "glyph/layout/text_layout_span.h"
#include "glyph/render/text_render_batch.h"
#include "glyph/render/text_renderers.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/handoff/command_system.h"
#include "render/math/math.h"
#include "render/system/render_states.h"

namespace zrc {

// The card code's text style.
struct CardTextStyle {
  float s0 = 48.0f;          // base size of the distance atlas
  float s1 = 0.0f;           // displayed size
  uint32_t fillColor = 0;    // 0xAARRGGBB
  uint32_t borderColor = 0;  // 0xAARRGGBB
  float borderWidth = 0.0f;
  uint32_t styleWord = 328080;
  float s6 = 0.0f;  // weight offset of the distance-field edge
};

// Base size of card glyphs in the atlas, and the style words of their
// regular and bold fonts.
inline constexpr float kCardGlyphBaseSize = 48.0f;
inline constexpr uint32_t kCardRegularStyleWord = 328080;
inline constexpr uint32_t kCardBoldStyleWord = 328380;
// Bit of a card glyph key that marks a bold font.
inline constexpr uint64_t kCardBoldKeyBit = uint64_t{1} << 32;

// The blend preset of colour glyphs that keep their renderer's own
// (straight alpha over what is drawn).
inline constexpr int32_t kColorGlyphOwnBlend = -1;

// Whether a style word is bold: its weight bits (low three cleared) above
// 599.
bool IsCardBoldStyle(uint32_t styleWord);

// Bytes r, g, b, a of `argb` times 255 plus the offsets (clamped to
// 0..255); the alpha is `alpha` unless it is 1 (within 0.00001). All 0 when
// |alpha| <= 0.00001 or the colour's own alpha <= 0.00001.
void PackCardColor(uint32_t argb, const int32_t offsets[4], float alpha, uint8_t out[4]);

// The outset of a card quad: max(1, 5 s1 / s0) when the glyph engine of
// `engineId` draws distance fields, else max(border width, minOutset); 0
// without a style.
float CardQuadOutset(int32_t engineId, const CardTextStyle* style, float minOutset);

// The paints of card glyphs: distance-field rasters and colour rasters at
// the base size.
glyph::Paint CardSdfPaint();
glyph::Paint CardColorPaint();

class CardTextRasters {
 public:
  // Colour states.
  static constexpr int kColorUnknown = 0;
  static constexpr int kColorPresent = 1;
  static constexpr int kColorAbsent = 2;

  CardTextRasters() = default;
  virtual ~CardTextRasters() = default;
  CardTextRasters(const CardTextRasters&) = delete;
  CardTextRasters& operator=(const CardTextRasters&) = delete;

  // Not owned.
  virtual void setRenderer(glyph::RenderRS* renderer);
  // Copies `span`; the rasters are rebuilt at the next update.
  virtual void setText(const glyph::TextLayoutSpan& span);
  // Rebuilds the rasters when the atlas generation moved or the changed
  // flag is set. `lineOffsets` holds an (x, y) pair per line; a span
  // without lines takes the first pair for all its glyphs.
  virtual void update(const std::vector<float>& lineOffsets);
  virtual void setChanged(bool changed) { changed_ = changed; }

  bool changed() const { return changed_; }
  int32_t generation() const { return generation_; }
  int colorState() const { return colorState_; }
  const glyph::TextLayoutRasterGroup& rasters() const { return rasters_; }
  const glyph::TextLayoutRasterGroup& colorRasters() const { return colorRasters_; }
  const glyph::TextLayoutSpan& span() const { return span_; }

 private:
  void build(const std::vector<float>& lineOffsets, bool color, glyph::TextLayoutRasterGroup& group);

  glyph::RenderRS* renderer_ = nullptr;
  int32_t generation_ = -1;
  int colorState_ = kColorUnknown;
  glyph::TextLayoutRasterGroup rasters_;
  glyph::TextLayoutRasterGroup colorRasters_;
  glyph::TextLayoutSpan span_;
  bool changed_ = false;
};

// Batches by texture id (colour glyphs by ColorRunKey), owned.
using OwnedTextBatchMap = std::unordered_map<uint64_t, vitrel::SmartPtr<TextRenderBatch>>;

// The key of the colour glyphs of one page drawn at one alpha: the text
// of many cards shares a glyph render, each card's emoji at its card's
// alpha, and a colour renderer draws its whole batch at one alpha. At full
// alpha the key is the page's id. The alpha is kept to a byte.
uint64_t ColorRunKey(uint32_t texId, float alpha);
// The alpha a colour run's key was made with (0..1).
float ColorRunAlpha(uint64_t key);

class CardRasterTextRender {
 public:
  CardRasterTextRender() = default;
  virtual ~CardRasterTextRender();
  CardRasterTextRender(const CardRasterTextRender&) = delete;
  CardRasterTextRender& operator=(const CardRasterTextRender&) = delete;

  virtual void setEngineId(int32_t engineId) { engineId_ = engineId; }
  // The style (not owned; null: none) and the minimum outset of quads.
  void setStyle(const CardTextStyle* style, float minOutset = 0.0f);
  // Every colour renderer takes `alpha`; the ordinary batches are
  // recoloured with the style's colours packed with the offsets and alpha.
  virtual void setColors(const int32_t fillOffsets[4], const int32_t borderOffsets[4], float alpha);
  // The matrix source of the ordinary renderers (one reference).
  virtual void setDynamicParam(vitrel::DynamicParam* param) { dynamicParam_ = param; }
  // Rebuilds both batch maps from `rasters` when they changed (and clears
  // their changed flag).
  virtual void build(CardTextRasters& rasters);
  // Renderers (rebuilt when changed or out of step with the batches) added
  // to `layout` with `matrix` and the text command tokens.
  virtual void produceRenderers(vitrel::LayoutParameter* layout, const vitrel::Matrix4x4f& matrix, bool stateFlag,
                                bool secondFlag);

  const OwnedTextBatchMap& batches() const { return batches_; }
  const OwnedTextBatchMap& colorBatches() const { return colorBatches_; }
  TextRendererBuilder& builder() { return builder_; }
  bool changed() const { return changed_; }

 private:
  void buildBatches(const glyph::TextLayoutRasterGroup& group, bool color);

  vitrel::SmartPtr<vitrel::DynamicParam> dynamicParam_;
  int32_t engineId_ = 0;
  const CardTextStyle* style_ = nullptr;
  float minOutset_ = 0.0f;
  int32_t fillOffsets_[4] = {0, 0, 0, 0};
  int32_t borderOffsets_[4] = {0, 0, 0, 0};
  float alpha_ = 1.0f;
  OwnedTextBatchMap batches_;
  OwnedTextBatchMap colorBatches_;
  TextRendererBuilder builder_;
  bool changed_ = false;
};

class CardGlyphTextRender {
 public:
  // One glyph of the cache: its page and texture rectangle (top, left,
  // bottom, right). The raster is the glyph at the atlas's base size, so
  // one entry serves the glyph at every size; the size of its quad is that
  // of the glyph being drawn.
  struct CachedGlyph {
    vitrel::Texture* texture = nullptr;
    uint32_t texId = 0;
    float texRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // A distance field's margin as a share of the glyph's box (x, y).
    float fieldMargin[2] = {0.0f, 0.0f};
  };

  CardGlyphTextRender() = default;
  virtual ~CardGlyphTextRender();
  CardGlyphTextRender(const CardGlyphTextRender&) = delete;
  CardGlyphTextRender& operator=(const CardGlyphTextRender&) = delete;

  // The engine id and its raster renderer (not owned).
  virtual void setEngine(int32_t engineId, glyph::RenderRS* renderer);
  // Quads of the span's glyphs into the batches, every corner transformed
  // by `transform`; glyphs missing from the cache are asked of the atlas in
  // one call. A colour glyph adds the span's colour glyphs as kind-3 quads
  // in the run of `alpha` (ColorRunKey), drawn at that alpha.
  virtual void build(const glyph::TextLayoutSpan& span, const std::vector<float>& lineOffsets,
                     const CardTextStyle* style, const vitrel::Matrix4x4f& transform, const int32_t fillOffsets[4],
                     const int32_t borderOffsets[4], float alpha, float minOutset);
  // As build, each glyph with its quad's four corners (twelve floats a
  // glyph, top-left, bottom-left, bottom-right, top-right), no lines or
  // offsets.
  virtual void buildPositioned(const std::vector<glyph::TextLayoutGlyph>& glyphs, const std::vector<float>& corners,
                               const CardTextStyle* style, const vitrel::Matrix4x4f& transform, float alpha);
  // Builds positioned glyphs into batches of its own and adds their
  // renderers to `layout` at once with the identity matrix.
  virtual void drawNow(vitrel::LayoutParameter* layout, const std::vector<glyph::TextLayoutGlyph>& glyphs,
                       const std::vector<float>& corners, const CardTextStyle* style, float alpha);
  // Builds the span into batches of its own and adds their renderers to
  // `layout` at once (halos, letters, then colour glyphs) with `stencil` as
  // their depth-stencil state and `token` as their command token: text that
  // keeps its place among the renderers around it, such as text drawn
  // through a clip mask before the mask is erased.
  virtual void drawSpanNow(vitrel::LayoutParameter* layout, const glyph::TextLayoutSpan& span,
                           const CardTextStyle* style, const vitrel::Matrix4x4f& transform,
                           const int32_t fillOffsets[4], const int32_t borderOffsets[4], float alpha,
                           const vitrel::DepthStencilDesc& stencil, const vitrel::CommandToken& token);
  // Renderers of what the last build left in this render's batches (halos,
  // letters, then colour glyphs), added to `layout` with `matrix`,
  // `stencil` and `token`, the colour glyphs with the blend preset
  // `colorBlend` (kColorGlyphOwnBlend: their renderer's own); the batches
  // stay as they are, so text that did not change is queued again without
  // a new build.
  virtual void queueBuilt(vitrel::LayoutParameter* layout, const vitrel::Matrix4x4f& matrix,
                          const vitrel::DepthStencilDesc& stencil, const vitrel::CommandToken& token,
                          int32_t colorBlend = kColorGlyphOwnBlend);
  // Builds the span into the caller's batch maps (halos of every glyph in
  // `haloBatches`, letters in `batches`, colour glyphs in `colorBatches`;
  // the batches they hold are emptied first and kept), every corner
  // transformed by `transform`: text that the caller draws with records
  // of its own. The colour glyphs are keyed at full alpha whatever
  // `alpha` is: the caller draws them at the alpha it gave.
  virtual void buildSpanInto(const glyph::TextLayoutSpan& span, const CardTextStyle* style,
                             const vitrel::Matrix4x4f& transform, const int32_t fillOffsets[4],
                             const int32_t borderOffsets[4], float alpha, OwnedTextBatchMap& haloBatches,
                             OwnedTextBatchMap& batches, OwnedTextBatchMap& colorBatches);
  // Empties the glyph cache when the atlas generation changed; always
  // empties the scratch records, both batch maps and both queues.
  virtual void reset();
  // Colour batches as colour glyph renderers (each at its run's alpha),
  // halo and ordinary batches as raster text renderers (every halo before
  // every letter), added to `layout` with the identity matrix.
  virtual void produceRenderers(vitrel::LayoutParameter* layout);
  // The renderers the last produceRenderers made, added to `layout` again
  // as they are (text that did not change since).
  void queueProduced(vitrel::LayoutParameter* layout);
  // Whether the atlas is still the one the last build placed its glyphs
  // from (false without a renderer).
  bool builtFromCurrentAtlas() const;

  // The card glyph key of `glyph`: the glyph key of its character in the
  // font of its fontCode, with kCardBoldKeyBit for a bold font.
  static uint64_t GlyphKey(const glyph::Context* context, const glyph::TextLayoutGlyph& glyph);

  const OwnedTextBatchMap& haloBatches() const { return haloBatches_; }
  const OwnedTextBatchMap& batches() const { return batches_; }
  const OwnedTextBatchMap& colorBatches() const { return colorBatches_; }
  size_t cachedGlyphCount() const { return cache_.size(); }
  // Texture-glyph requests sent by the last build.
  size_t lastRequestCount() const { return lastRequestCount_; }
  // Whether the last build placed every glyph of its text from the atlas:
  // no glyph left out for want of a raster and no colour glyph (whose
  // rasters come from pages of their own). False before any build.
  bool lastBuildPlacedAll() const { return lastPlacedAll_; }
  TextRendererBuilder& builder() { return builder_; }

 private:
  // One glyph to draw: its quad corners (x, y, z each) before the
  // transform, its cache key, and whether its rectangle is known.
  struct Scratch {
    const glyph::TextLayoutGlyph* glyph = nullptr;
    uint64_t key = 0;
    float corners[12] = {};
    bool placed = false;
    bool positioned = false;
  };

  void checkGeneration();
  // The steps of buildGlyphs.
  void placeRasterResults(const glyph::RasterOutputParamList& results);
  void buildColorGlyphs(const std::vector<glyph::TextLayoutGlyph>& glyphs,
                        const std::vector<glyph::TextLayoutLine>& lines, const std::vector<float>& lineOffsets,
                        const CardTextStyle* style, const vitrel::Matrix4x4f& transform, float minOutset, float alpha,
                        OwnedTextBatchMap& colorBatches);
  // The colour glyphs of a positioned build: each raster on its glyph's
  // own quad (`corners`, 12 floats per glyph), in the run of `alpha`.
  void buildPositionedColorGlyphs(const std::vector<glyph::TextLayoutGlyph>& glyphs, const float* corners,
                                  const vitrel::Matrix4x4f& transform, float alpha, OwnedTextBatchMap& colorBatches);
  // `colorAlpha`: the run the colour glyphs go in.
  void buildGlyphs(const std::vector<glyph::TextLayoutGlyph>& glyphs, const std::vector<glyph::TextLayoutLine>& lines,
                   const std::vector<float>& lineOffsets, const float* corners, const CardTextStyle* style,
                   const vitrel::Matrix4x4f& transform, const int32_t fillOffsets[4], const int32_t borderOffsets[4],
                   float alpha, float colorAlpha, float minOutset, OwnedTextBatchMap& haloBatches,
                   OwnedTextBatchMap& batches, OwnedTextBatchMap& colorBatches);

  std::unordered_map<uint64_t, CachedGlyph> cache_;
  // With a halo: the glyphs' halos (drawn first) and, in batches_, the
  // letters without one; without a halo only batches_.
  OwnedTextBatchMap haloBatches_;
  OwnedTextBatchMap batches_;
  OwnedTextBatchMap colorBatches_;
  std::vector<Scratch> scratch_;
  int32_t engineId_ = 0;
  glyph::RenderRS* renderer_ = nullptr;
  int32_t generation_ = -1;
  size_t lastRequestCount_ = 0;
  bool lastPlacedAll_ = false;
  TextRendererBuilder builder_;
};

}  // namespace zrc
