// The vertex batch of one card: the card's shapes (and images) written as
// 56-byte records of the atlas-text vertex kind, already in clip space, so
// that a card draws with a few draws of the icon text technique instead of
// one renderer per element. Records of shapes end in type -1, of images in
// type 0, of glyphs in the type of their glyph page (1 to 6). A segment
// holds at most 65,535 vertices, one image texture, six glyph pages and one
// kind of colour (straight, or premultiplied by alpha as some image
// textures and every glyph are); a new one starts before any would be
// passed. Shapes write their colours in the kind of the segment they join.
// Logic thread only.
#pragma once

#include <stdint.h>
#include <string.h>

#include <type_traits>
#include <vector>

#include "glyph/render/card_text_render.h"
#include "glyph/render/text_render_batch.h"
#include "glyph/render/text_renderers.h"
#include "render/base/ref_counted.h"

namespace glyph {
class RenderRS;
}  // namespace glyph

namespace vitrel {
class LayoutParameter;
class RenderSystem;
class Texture;
}  // namespace vitrel

namespace veld {

// One record of the batch (the atlas-text kind 4).
inline constexpr uint32_t kCardVertexFloats = 14;
inline constexpr uint32_t kCardVertexBytes = kCardVertexFloats * sizeof(float);
inline constexpr uint32_t kCardVertexMaxPerSegment = 65535;
// The record's type: a shape vertex or an image vertex.
inline constexpr float kCardVertexTypeShape = -1.0f;
inline constexpr float kCardVertexTypeImage = 0.0f;
// Blend presets of image draws.
inline constexpr int32_t kCardImageBlendPremultiplied = 4;
inline constexpr int32_t kCardImageBlendStraight = 2;
// The shape renderer's blend preset.
inline constexpr int32_t kCardShapeBlendPreset = 12;
// Into a card's frame buffer: colour as on screen, alpha composed over the
// target's (the target starts transparent, and its texture is drawn with
// the alpha it holds).
inline constexpr int32_t kCardShapeBlendPresetFbo = 10;
// The shape's command token.
inline constexpr int64_t kCardShapeOrderKey = 2000001;
inline constexpr int64_t kCardShapeTokenKey = 0x000F4242030324B8LL;
// Glyph pages a segment samples (types 1 to 6).
inline constexpr uint32_t kCardBatchGlyphPages = 6;
// Segments a batch keeps between clears: past them, with everything
// flushed, it starts over from its first (a caller that never clears).
inline constexpr size_t kCardBatchSegmentLimit = 64;

// The colours a reserve writes: shapes join any segment (and write its
// kind), images ask for the kind of their texture.
enum class CardBatchColors : uint8_t { kAny, kStraight, kPremultiplied };

// Records of no key: written every time, and a segment holding any is
// compared byte for byte with what its renderer drew.
inline constexpr uint64_t kCardRecordNoKey = 0;
// A key no records had before (process-wide, any thread).
uint64_t NextCardRecordKey();

// The key of an element's records: the same while the inputs they are
// made from stay the same, a new one when any changes. `Inputs` is a plain
// struct of 4- or 8-byte fields (no padding), compared bytewise.
template <typename Inputs>
class CardRecordStamp {
  static_assert(std::is_trivially_copyable<Inputs>::value, "inputs are compared bytewise");

 public:
  uint64_t keyFor(const Inputs& inputs) {
    if (m_key == kCardRecordNoKey || memcmp(&inputs, &m_inputs, sizeof inputs) != 0) {
      memcpy(&m_inputs, &inputs, sizeof inputs);
      m_key = NextCardRecordKey();
    }
    return m_key;
  }
  // The next keyFor() takes a new key (what the records are made from
  // changed outside the inputs, e.g. the geometry was rebuilt).
  void reset() { m_key = kCardRecordNoKey; }

 private:
  Inputs m_inputs{};
  uint64_t m_key = kCardRecordNoKey;
};

// A card text's records as a batch last wrote them, held by the text so
// that a still text keeps them: the key of the inputs they were built
// from (with the glyph source and its atlas version) and, per glyph page
// reserved, the reservation's key, page, counts and indexes. A text keeps
// its records only when every glyph came from the atlas.
struct CardTextRecords {
  struct Part {
    uint64_t key = kCardRecordNoKey;
    // Halo records of the page (drawn before every letter) or letters.
    bool halo = false;
    uint32_t texId = 0;
    vitrel::SmartPtr<vitrel::Texture> page;
    uint32_t vertexCount = 0;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
  };
  uint64_t key = kCardRecordNoKey;
  const glyph::RenderRS* raster = nullptr;
  int32_t engineId = 0;
  int32_t atlasVersion = 0;
  std::vector<Part> parts;
  std::vector<uint16_t> indexes;

  CardTextRecords();
  ~CardTextRecords();
  CardTextRecords(const CardTextRecords&) = delete;
  CardTextRecords& operator=(const CardTextRecords&) = delete;
  // The next text builds and writes its records again.
  void forget();
};

class MapCardVertexBatch {
 public:
  MapCardVertexBatch();
  ~MapCardVertexBatch();
  MapCardVertexBatch(const MapCardVertexBatch&) = delete;
  MapCardVertexBatch& operator=(const MapCardVertexBatch&) = delete;

  // Room for `vertexCount` records and the triangles `indexes` (indexes
  // into those records; the batch adds the vertices before them). Records
  // of no key come zeroed; keyed ones are not (their caller writes every
  // float, and no buffer is cleared only to be overwritten). Images pass
  // their texture and colour kind: a segment keeps one of each. Null, with
  // nothing changed, for no vertices or indexes, an index count that is no
  // multiple of 3, an index past the vertices or more vertices than a
  // segment holds. The pointer stays valid until the next reserve;
  // reservedPremultiplied() tells the kind of colours it takes.
  //
  // With a `key` (records of equal keys are equal, see CardRecordStamp)
  // the batch may answer `*kept` true: the records at this place are still
  // those of that key from the last frame (every reservation before it in
  // the segment was kept too), and the caller writes nothing. An unchanged
  // card thus rewrites no record and, at flush, queues the renderer it
  // made before without comparing its records.
  float* reserve(uint32_t vertexCount, const uint16_t* indexes, uint32_t indexCount, vitrel::Texture* texture,
                 CardBatchColors colors = CardBatchColors::kAny, uint64_t key = kCardRecordNoKey, bool* kept = nullptr);
  bool reservedPremultiplied() const { return m_used > m_first && m_segments[m_used - 1].premultiplied; }

  // The glyphs of card texts: the glyph engine and its raster renderer
  // (not owned). Without a raster renderer the batch takes no text.
  void setGlyphSource(int32_t engineId, glyph::RenderRS* raster);
  bool acceptsText() const { return m_raster != nullptr; }
  // A laid-out text at its place among the card's records: the halo of
  // every glyph, then every letter (premultiplied records of the glyph
  // pages, drawn as the card's text renderers draw them), then colour
  // glyphs (image records of their page, straight). `transform` takes the
  // span's glyph quads to clip space. False when the batch takes no text
  // or refused a record (what it took before stays).
  //
  // With a `key` of the text's own inputs (span, style, transform,
  // colours, alpha; see CardRecordStamp) and the text's `records`: while
  // the key, the glyph source and its atlas version are those the records
  // were written under, the text builds no glyphs, and its records stay
  // where they were as far as the batch keeps them (reserve's `kept`);
  // those it does not keep are built and written again.
  bool addText(const glyph::TextLayoutSpan& span, const zrc::CardTextStyle& style, const vitrel::Matrix4x4f& transform,
               const int32_t fillOffsets[4], const int32_t borderOffsets[4], float alpha,
               uint64_t key = kCardRecordNoKey, CardTextRecords* records = nullptr);
  // Glyph builds of texts so far (a kept text builds none).
  size_t textBuilds() const { return m_textBuilds; }

  // The records of a batch of distance-field glyphs (kind 2, its texture
  // the glyph page): premultiplied, of the page's type in the segment. And
  // of a batch of colour glyphs (kind 3, its texture the colour page):
  // straight image records, the texels times (1, 1, 1, alpha). False, with
  // nothing added, for another kind, no texture or records the batch
  // refuses; true for a batch without triangles.
  bool addGlyphRecords(const zrc::TextRenderBatch& glyphs);
  bool addColorGlyphRecords(const zrc::TextRenderBatch& glyphs, float alpha);

  // One renderer per filled segment into `layout`, in the order of the
  // card's elements (the shapes' command order, blended as the shapes are:
  // into a frame buffer when `fboMode`); empties the batch, keeping its
  // arrays. Segments of premultiplied colours blend as premultiplied
  // images do. A segment that holds what it held at the last flush (an
  // unchanged card) queues the renderer it made then again: no new
  // renderer, no new buffers. Returns the renderers queued.
  int32_t flush(vitrel::LayoutParameter* layout, bool fboMode);

  size_t segmentCount() const { return m_used - m_first; }
  // The segment `i` (< segmentCount()).
  const zrc::TextRenderBatch& segment(size_t i) const { return *m_segments[m_first + i].batch; }
  vitrel::Texture* segmentTexture(size_t i) const { return m_segments[m_first + i].texture.Get(); }
  // The glyph pages of segment `i`: its records of type t sample page t - 1.
  uint32_t segmentPageCount(size_t i) const { return m_segments[m_first + i].pageCount; }
  vitrel::Texture* segmentPage(size_t i, uint32_t page) const {
    return page < kCardBatchGlyphPages ? m_segments[m_first + i].pages[page].Get() : nullptr;
  }
  bool segmentPremultiplied(size_t i) const { return m_segments[m_first + i].premultiplied; }
  bool empty() const { return m_used == m_first; }
  // The renderers made by the flushes so far.
  size_t renderersMade() const { return m_renderersMade; }
  // The records reserved so far: written by their callers, or kept from
  // the frame before.
  size_t recordsWritten() const { return m_recordsWritten; }
  size_t recordsKept() const { return m_recordsKept; }
  // The segments the batch keeps (in use or for later frames).
  size_t keptSegments() const { return m_segments.size(); }
  // Empties the batch for a new frame. The segments of one frame follow
  // one another across its flushes (a card flushes before each element
  // that draws by itself), so that each keeps its renderer from frame to
  // frame.
  void clear();

 private:
  struct Segment {
    vitrel::SmartPtr<zrc::TextRenderBatch> batch;
    vitrel::SmartPtr<vitrel::Texture> texture;
    vitrel::SmartPtr<vitrel::Texture> pages[kCardBatchGlyphPages];
    uint32_t pageCount = 0;
    bool premultiplied = false;
    // Whether a record fixed the kind of colours yet.
    bool colorsFixed = false;
    // The reservations the records are of: this frame's first
    // `reservations` (all kept from the frame before while `intact`), then
    // those of the frame before not reached yet.
    struct Reservation {
      uint64_t key;
      uint32_t vertices;
      uint32_t indexes;
    };
    std::vector<Reservation> log;
    size_t reservations = 0;
    bool intact = true;
    // Records of no key this frame.
    bool unkeyed = false;
    // Records written since the renderer was made.
    bool written = true;
    // The renderer of the last flush and what it drew: its reservations,
    // and its bytes when some records had no key.
    vitrel::SmartPtr<zrc::IconTextRenderer> renderer;
    vitrel::SmartPtr<vitrel::Texture> drawnTexture;
    vitrel::Texture* drawnPages[kCardBatchGlyphPages] = {};
    int32_t drawnBlend = -1;
    size_t drawnReservations = 0;
    size_t drawnVertexCount = 0;
    size_t drawnIndexCount = 0;
    bool drawnBytesKept = false;
    std::vector<uint8_t> drawnVertices;
    std::vector<uint16_t> drawnIndexes;
  };
  // Whether the segment holds what its renderer drew with `texture` and
  // `blend`.
  static bool drawsAsBefore(const Segment& segment, vitrel::Texture* texture, int32_t blend);
  Segment& startSegment();
  static void emptySegment(Segment& segment);
  // reserve(), a glyph page of the records too: `type` gets their type.
  float* reserveRecords(uint32_t vertexCount, const uint16_t* indexes, uint32_t indexCount, vitrel::Texture* texture,
                        CardBatchColors colors, vitrel::Texture* page, float* type, uint64_t key, bool* kept,
                        bool zero);

  // addGlyphRecords, its reservation keyed and noted in `records` when
  // given (`halo`, `texId`: where the build put the glyphs).
  bool addGlyphPart(const zrc::TextRenderBatch& glyphs, CardTextRecords* records, bool halo, uint32_t texId);
  static void writeGlyphRecords(float* out, const zrc::TextRenderBatch& glyphs, float type);
  void buildText(const glyph::TextLayoutSpan& span, const zrc::CardTextStyle& style,
                 const vitrel::Matrix4x4f& transform, const int32_t fillOffsets[4], const int32_t borderOffsets[4],
                 float alpha);
  // The text of `records` again: each part reserved under its key, the
  // parts the batch did not keep written from a new build.
  bool replayText(const glyph::TextLayoutSpan& span, const zrc::CardTextStyle& style,
                  const vitrel::Matrix4x4f& transform, const int32_t fillOffsets[4], const int32_t borderOffsets[4],
                  float alpha, CardTextRecords& records);

  // A 1 × 1 white texture for segments without an image (made once).
  vitrel::Texture* blankTexture(vitrel::RenderSystem* rs);

  std::vector<Segment> m_segments;
  // The segments of this frame in use, from the first not flushed yet.
  size_t m_used = 0;
  size_t m_first = 0;
  size_t m_renderersMade = 0;
  size_t m_recordsWritten = 0;
  size_t m_recordsKept = 0;
  vitrel::SmartPtr<vitrel::Texture> m_blank;
  // The glyphs of texts, and their batches kept from text to text.
  glyph::RenderRS* m_raster = nullptr;
  int32_t m_glyphEngine = 0;
  bool m_glyphSourceSet = false;
  size_t m_textBuilds = 0;
  zrc::CardGlyphTextRender m_glyphs;
  zrc::OwnedTextBatchMap m_haloBatches;
  zrc::OwnedTextBatchMap m_letterBatches;
  zrc::OwnedTextBatchMap m_colorBatches;
};

}  // namespace veld
