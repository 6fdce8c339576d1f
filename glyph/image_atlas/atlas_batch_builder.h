// The text batches of the image atlas: laid-out texts become one textured
// quad per glyph (vertex kind 4). Plain glyphs sample the glyph texture
// cache's pages through the glyph raster renderer; colour glyphs are
// rasterised once into images that go into the image atlas. A batch holds
// up to seven textures: slot 0 is the image atlas, slots 1 to 6 glyph pages;
// the quad's type element names its slot. Every glyph quad is also kept as a
// small mesh of its own in the caller's caches so that the next layout of
// the same text only re-projects it.
//
// Threads: the mutex guards the glyph entries and the batches for
// SetGlyphRenderer, the plain-glyph layout and Draw (the layout lets go of
// it while the renderer builds texture glyphs). The colour glyph path and
// AllocVertices belong to the thread that lays out (the logic thread).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "glyph/image_atlas/atlas_texture.h"
#include "glyph/layout/text_layout_span.h"
#include "glyph/render/text_render_batch.h"
#include "glyph/render/text_renderers.h"
#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace glyph {
class RenderRS;
}  // namespace glyph

namespace vitrel {
class LayoutParameter;
class Texture;
}  // namespace vitrel

namespace zrc {

// The glyph slots of one batch (slot 0, the atlas, comes on top).
inline constexpr int32_t kAtlasGlyphTextureSlots = 6;
inline constexpr int32_t kAtlasBatchTextures = kAtlasGlyphTextureSlots + 1;

// A glyph's texture as the batches bind it.
struct AtlasGlyphEntry {
  int32_t textureId = -1;
  vitrel::Texture* texture = nullptr;
  float rect[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // top, left, bottom, right, normalised
  // A distance field's margin as a share of the glyph's box (x, y).
  float fieldMargin[2] = {0.0f, 0.0f};
};

struct AtlasBatch {
  vitrel::Texture* textures[kAtlasBatchTextures] = {};
  vitrel::SmartPtr<TextRenderBatch> mesh;
  int32_t glyphTextureCount = 0;
};

// A colour glyph's quad; it also names the atlas image it samples.
class AtlasColorMesh : public TextRenderBatch {
 public:
  uint64_t imageId = 0;
};

// The caller's quad meshes of one text, by glyph index (plain glyphs) or by
// the running number of colour glyphs (null where none was built).
using AtlasQuadCache = std::vector<vitrel::SmartPtr<TextRenderBatch>>;
using AtlasColorQuadCache = std::vector<vitrel::SmartPtr<AtlasColorMesh>>;

struct AtlasTextStyle {
  float fontSize = 0.0f;
  float sdfSpread = 0.0f;  // the second distance-field value
  uint32_t fillColor = 0;  // 0xAARRGGBB
  uint32_t outlineColor = 0;
  float outlineWidth = 0.0f;
  int32_t weight[2] = {0, 0};  // the shader's weight parameters
};

struct AtlasTextRequest {
  const glyph::TextLayoutSpan* span = nullptr;
  AtlasTextStyle style;
  // Added to the 0-255 channels r, g, b, a.
  int32_t fillAdjust[4] = {0, 0, 0, 0};
  int32_t outlineAdjust[4] = {0, 0, 0, 0};
  vitrel::Matrix4x4f projection = vitrel::Matrix4x4f::Identity();
  int32_t alignMode = 0;
  float alignParam = 0.0f;
  float alignRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // left, top, right, bottom
  // The text origin is the sum of the two.
  float origin[2] = {0.0f, 0.0f};
  float originOffset[2] = {0.0f, 0.0f};
  float alpha = 1.0f;
  float margin = 0.0f;
  bool hasColorGlyphs = false;
};

// A plain glyph waiting to be emitted.
struct AtlasGlyphQuad {
  uint32_t index = 0;
  float position[2] = {0.0f, 0.0f};
  float origin[2] = {0.0f, 0.0f};
  float size[2] = {0.0f, 0.0f};
  uint64_t key = 0;
};

// Places an image in the atlas (the controller's addImage).
using AtlasAddImage = std::function<const AtlasPosition*(const std::shared_ptr<CZvMapImage>& image)>;

// Hands one closed batch to the render engine in place of the atlas text
// renderer (tests watch the batches through it): layout parameter, matrix,
// batch, textures and their count, flag and frame depth base.
using AtlasBatchDraw =
    std::function<void(vitrel::LayoutParameter* parameter, const vitrel::Matrix4x4f& matrix, TextRenderBatch* batch,
                       vitrel::Texture* const* textures, int32_t count, int32_t flag, float depth)>;

class AtlasBatchBuilder {
 public:
  AtlasBatchBuilder();
  ~AtlasBatchBuilder();
  AtlasBatchBuilder(const AtlasBatchBuilder&) = delete;
  AtlasBatchBuilder& operator=(const AtlasBatchBuilder&) = delete;

  // The start of a layout pass: keeps the renderer, forgets every glyph
  // entry when the renderer's cache version changed, and throws the closed
  // batches of the previous pass away.
  void SetGlyphRenderer(glyph::RenderRS* renderer);
  // Room for `vertexCount` kind-4 vertices in the current batch (the
  // caller fills them; texture slot 0 samples the atlas) and the indexes,
  // each raised by the first reserved vertex.
  void* AllocVertices(int32_t vertexCount, int32_t indexCount, const uint16_t* indexes);
  void LayoutText(const AtlasTextRequest& request, AtlasQuadCache& quadCache, AtlasColorQuadCache& colorCache,
                  const AtlasAddImage& add);
  // Closes the current batch and draws every closed batch through the atlas
  // text renderer (one renderer each, added to `parameter`) with
  // `atlasTexture` in slot 0 and in the unused slots. Returns the batches
  // drawn; with a draw step set, the batches handed to it.
  size_t Draw(vitrel::LayoutParameter* parameter, vitrel::Texture* atlasTexture);

  // Replaces the atlas text renderer; an empty step restores it.
  void SetBatchDraw(AtlasBatchDraw draw) { m_draw = std::move(draw); }

  // Closes the current batch when `indexCount` more would pass the 16-bit
  // budget.
  void EnsureRoom(size_t indexCount);
  // The current mesh after `texture` (id `textureId`; -1: no texture) has a
  // slot in the current batch, opening a new batch when all six glyph slots
  // are taken; `slot` receives the slot index (0-5), -1 for id -1.
  TextRenderBatch* BindTexture(vitrel::Texture* texture, int32_t textureId, int32_t* slot);

  // The closed batches (the current one is closed by Draw).
  const std::vector<std::unique_ptr<AtlasBatch>>& batches() const { return m_batches; }
  const AtlasBatch* currentBatch() const { return m_current.get(); }
  size_t glyphEntryCount() const { return m_entries.size(); }

  // The packed bytes r, g, b, a of `argb` under `alpha` with `adjust` added
  // to the channels (see the .cpp).
  static uint32_t PackColor(uint32_t argb, float alpha, const int32_t adjust[4]);

 private:
  void NewBatch();
  void CloseBatch();
  void ResetBatches();
  void ClearGlyphEntries();
  void LayoutGlyphs(const AtlasTextRequest& request, AtlasQuadCache& quadCache);
  void EmitGlyphQuad(const AtlasGlyphQuad& quad, const AtlasGlyphEntry& entry, const AtlasTextRequest& request,
                     AtlasQuadCache& quadCache);
  void LayoutColorGlyphs(const AtlasTextRequest& request, AtlasColorQuadCache& colorCache, const AtlasAddImage& add);
  void LayoutColorGlyphRun(const AtlasTextRequest& request, size_t start, size_t count, float ox, float oy,
                           AtlasColorQuadCache& colorCache, const AtlasAddImage& add, size_t* colorIndex);
  // Calls `visit(start, count, ox, oy)` per line (or once for a span
  // without lines) with the line's origin.
  void ForEachLine(const AtlasTextRequest& request, const std::function<void(size_t, size_t, float, float)>& visit);

  std::vector<std::unique_ptr<AtlasBatch>> m_batches;
  int32_t m_textureIds[kAtlasGlyphTextureSlots];
  int32_t m_textureCount = 0;
  std::unique_ptr<AtlasBatch> m_current;
  glyph::RenderRS* m_renderer = nullptr;
  int32_t m_cacheVersion = -1;
  std::map<uint64_t, AtlasGlyphEntry> m_entries;
  qtk::Mutex m_mutex;
  AtlasBatchDraw m_draw;
  AtlasTextRenderer m_textRenderer;
};

}  // namespace zrc
