/*
 * Turns laid-out text into batches of textured quads and draws them. LayoutText() walks the lines,
 * has unknown glyphs rasterized by the glyph renderer, remembers where each glyph lies in its
 * texture, and appends one quad per glyph to the open batch; colour glyphs go into an image atlas
 * through a callback instead. A batch is closed when its indexes or its glyph texture slots run
 * out. Texture 0 of a batch is the image atlas and the glyph textures follow, so a vertex's type
 * is the number of its texture. Draw() closes the open batch and submits them in order, while
 * SetGlyphRenderer() drops them for a new round.
 */
#include "glyph/image_atlas/atlas_batch_builder.h"

#include <math.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <unordered_map>

#include "glyph/atlas/render_rs.h"
#include "glyph/engine/glyph_engine.h"
#include "render/base/current_time.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/math/color.h"

namespace zrc {

namespace {

constexpr int kVertexKind = 4;
constexpr float kZeroTolerance = 1e-8f;
// Style words of the request fonts: weight 700 or 400, width 5.
constexpr uint32_t kBoldStyleWord = 328380;
// The word is the width in the upper half and the weight in the lower: 5 x 65536 + 400 = 328080,
// and 300 more for bold.
constexpr uint32_t kRegularStyleWord = 328080;
// Two triangles that share the diagonal from top-left to bottom-right, for corners in the order
// ProjectCorners() writes.
constexpr uint16_t kQuadIndexes[6] = {0, 1, 2, 0, 2, 3};

// Offsets of the kind-4 elements: position, colour, texture coordinate,
// border colour, distance-field parameters, weights, type.
struct Kind4Offsets {
  uint32_t position, color, texCoord, border, sdf, weight, type;
};

// Reads seven offsets in the order of the fields, so the mesh must already have been set to kind
// 4.
Kind4Offsets OffsetsOf(const TextRenderBatch& mesh) {
  const uint32_t* o = mesh.elementOffsets();
  return Kind4Offsets{o[0], o[1], o[2], o[3], o[4], o[5], o[6]};
}

// Corners top-left, bottom-left, bottom-right, top-right of the rectangle
// (x0, y0)-(x1, y1), projected.
void ProjectCorners(const vitrel::Matrix4x4f& m, float x0, float y0, float x1, float y1, float out[12]) {
  const float xs[4] = {x0, x0, x1, x1};
  const float ys[4] = {y0, y1, y1, y0};
  for (int i = 0; i < 4; ++i) {
    const vitrel::Vector3f p = vitrel::Matrix4x4f::ProjectPoint(m, vitrel::Vector3f{xs[i], ys[i], 0.0f});
    out[i * 3] = p.x;
    out[i * 3 + 1] = p.y;
    out[i * 3 + 2] = p.z;
  }
}

// Texture coordinates of the corners from a rectangle top, left, bottom,
// right.
void CornerTexCoords(const float rect[4], float out[8]) {
  // Written in the same corner order as the positions; if one order changes, the other has to
  // follow or the image is turned or mirrored.
  const float t = rect[0], l = rect[1], b = rect[2], r = rect[3];
  const float uv[8] = {l, t, l, b, r, b, r, t};
  memcpy(out, uv, sizeof(uv));
}

bool AllZero(const int32_t v[4]) { return v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0; }

// One quad of four kind-4 vertices with its indexes into `mesh`.
void WriteQuad(TextRenderBatch& mesh, const float corners[12], const float uv[8], uint32_t color, uint32_t border,
               const AtlasTextStyle& style, float type) {
  // Read before the vertices are reserved: this is the number of the quad's first vertex, to which
  // the indexes 0 to 3 are relative.
  const size_t first = mesh.vertexCount();
  uint8_t* v = mesh.reserveVertices(4);
  const Kind4Offsets o = OffsetsOf(mesh);
  const float sdf[4] = {style.fontSize, style.sdfSpread, style.outlineWidth, 1.0f};
  const float weight[2] = {static_cast<float>(style.weight[0]), static_cast<float>(style.weight[1])};
  for (int i = 0; i < 4; ++i) {
    uint8_t* record = v + static_cast<size_t>(i) * mesh.stride();
    memcpy(record + o.position, corners + i * 3, 12);
    memcpy(record + o.color, &color, 4);
    memcpy(record + o.texCoord, uv + i * 2, 8);
    memcpy(record + o.border, &border, 4);
    memcpy(record + o.sdf, sdf, 16);
    memcpy(record + o.weight, weight, 8);
    memcpy(record + o.type, &type, 4);
  }
  mesh.appendIndices(kQuadIndexes, 6, static_cast<uint16_t>(first));
}

template <typename T>
void PutAt(std::vector<vitrel::SmartPtr<T>>& cache, size_t index, const vitrel::SmartPtr<T>& mesh) {
  // Glyphs may be stored out of step: index 4 in an empty cache makes five slots, of which the
  // first four stay unset.
  if (cache.size() <= index) cache.resize(index + 1);
  cache[index] = mesh;
}

template <typename T>
T* At(const std::vector<vitrel::SmartPtr<T>>& cache, size_t index) {
  // Null both past the end and for a slot that was skipped, so callers have one test for "not
  // cached".
  return index < cache.size() ? cache[index].Get() : nullptr;
}

}  // namespace

AtlasBatchBuilder::AtlasBatchBuilder() { std::fill(m_textureIds, m_textureIds + kAtlasGlyphTextureSlots, -1); }

AtlasBatchBuilder::~AtlasBatchBuilder() {
  ClearGlyphEntries();
  m_batches.clear();
  m_current.reset();
}

// Packs a colour with channel 0 in the lowest byte. The alpha factor scales the fourth channel
// alone; the others are not premultiplied. A fully transparent colour gives 0 at once, but not
// when there are offsets, as these may make it visible again.
uint32_t AtlasBatchBuilder::PackColor(uint32_t argb, float alpha, const int32_t adjust[4]) {
  float c[4];
  veld::ColorARGBToVector4f(argb, c);
  const float factor = fabsf(alpha - 1.0f) <= kZeroTolerance ? 1.0f : alpha;
  c[3] *= factor;
  if ((fabsf(factor) <= kZeroTolerance || fabsf(c[3]) <= kZeroTolerance) && AllZero(adjust)) return 0;
  uint32_t packed = 0;
  for (int i = 0; i < 4; ++i) {
    // Truncated, then held to a byte: an offset may push a channel past
    // either end.
    int32_t v = static_cast<int32_t>(c[i] * 255.0f + static_cast<float>(adjust[i]));
    // A channel of 0.5 with an offset of 200 gives 327 and is held to 255; with -200 it gives -72
    // and is held to 0. Without this, the shift below would spill into neighbouring channels.
    v = std::min(255, std::max(0, v));
    packed |= static_cast<uint32_t>(v) << (8 * i);
  }
  return packed;
}

// Replaces the open batch, so a batch worth keeping has to be moved out first, as CloseBatch()
// does. Slot numbers hold within one batch, so the slot table starts again with it.
void AtlasBatchBuilder::NewBatch() {
  m_current = std::make_unique<AtlasBatch>();
  m_current->mesh = vitrel::MakeSmart<TextRenderBatch>(1);
  m_current->mesh->setVertexKind(kVertexKind);
  std::fill(m_textureIds, m_textureIds + kAtlasGlyphTextureSlots, -1);
  m_textureCount = 0;
}

void AtlasBatchBuilder::CloseBatch() {
  if (m_current == nullptr) return;
  // Must come before NewBatch(), which sets the count back to 0; Draw() needs it to know which
  // texture slots are in use.
  m_current->glyphTextureCount = m_textureCount;
  m_batches.push_back(std::move(m_current));
  NewBatch();
}

// Leaves no open batch; the next EnsureRoom() or BindTexture() makes one. The glyph entries stay,
// so known glyphs need no new raster.
void AtlasBatchBuilder::ResetBatches() {
  m_batches.clear();
  m_current.reset();
  std::fill(m_textureIds, m_textureIds + kAtlasGlyphTextureSlots, -1);
  m_textureCount = 0;
}

void AtlasBatchBuilder::ClearGlyphEntries() { m_entries.clear(); }

// Afterwards there is an open batch with room for the indexes. It may be a new one, so meshes and
// slots obtained before the call may belong to a closed batch.
void AtlasBatchBuilder::EnsureRoom(size_t indexCount) {
  if (m_current == nullptr) {
    NewBatch();
    return;
  }
  if (!m_current->mesh->canAppendIndices(indexCount)) CloseBatch();
}

// Finds or assigns the texture's slot in the open batch. Id -1 stands for no glyph texture: the
// mesh is returned and the slot stays -1. Callers must write to the returned mesh, because a full
// slot table closes the batch that was open before.
TextRenderBatch* AtlasBatchBuilder::BindTexture(vitrel::Texture* texture, int32_t textureId, int32_t* slot) {
  if (m_current == nullptr) NewBatch();
  if (slot != nullptr) *slot = -1;
  if (textureId == -1) return m_current->mesh.Get();
  for (int32_t i = 0; i < m_textureCount; ++i) {
    if (m_textureIds[i] == textureId) {
      if (slot != nullptr) *slot = i;
      return m_current->mesh.Get();
    }
  }
  if (m_textureCount == kAtlasGlyphTextureSlots) CloseBatch();
  // After a close the count is 0 again, so a texture that found the table full gets slot 0 of the
  // new batch.
  const int32_t index = m_textureCount++;
  m_textureIds[index] = textureId;
  // One further on, because entry 0 is kept for the image atlas that Draw() fills in.
  m_current->textures[index + 1] = texture;
  if (slot != nullptr) *slot = index;
  return m_current->mesh.Get();
}

// Reserves raw vertices for the caller to fill. The indexes count from 0 within this block and are
// moved by the number of vertices already there. Negative counts, or indexes that are announced
// but null, return null and change nothing.
void* AtlasBatchBuilder::AllocVertices(int32_t vertexCount, int32_t indexCount, const uint16_t* indexes) {
  if (vertexCount < 0 || indexCount < 0 || (indexCount > 0 && indexes == nullptr)) return nullptr;
  EnsureRoom(static_cast<size_t>(indexCount));
  TextRenderBatch& mesh = *m_current->mesh;
  const size_t first = mesh.vertexCount();
  uint8_t* vertices = mesh.reserveVertices(static_cast<size_t>(vertexCount));
  mesh.appendIndices(indexes, static_cast<size_t>(indexCount), static_cast<uint16_t>(first));
  return vertices;
}

void AtlasBatchBuilder::SetGlyphRenderer(glyph::RenderRS* renderer) {
  qtk::AutoLock lock(&m_mutex);
  m_renderer = renderer;
  if (renderer != nullptr) {
    const int32_t version = renderer->getCacheVersion();
    // The entries hold textures and rectangles from the renderer's cache. Another version means
    // that these may no longer match, so they are dropped and the glyphs are requested again. With
    // a null renderer both entries and version are kept.
    if (version != m_cacheVersion) {
      m_cacheVersion = version;
      ClearGlyphEntries();
    }
  }
  ResetBatches();
}

// Calls back with a range of glyphs and its origin for each line. A span without lines is visited
// once as a whole, without alignment. The span must not be null; LayoutText() has checked it.
void AtlasBatchBuilder::ForEachLine(const AtlasTextRequest& request,
                                    const std::function<void(size_t, size_t, float, float)>& visit) {
  const glyph::TextLayoutSpan& span = *request.span;
  const float x = request.origin[0] + request.originOffset[0];
  const float y = request.origin[1] + request.originOffset[1];
  if (span.lines.empty()) {
    visit(0, span.glyphs.size(), x, y);
    return;
  }
  for (const glyph::TextLayoutLine& line : span.lines) {
    float dx = 0.0f;
    float dy = 0.0f;
    glyph::GetLineAlignOffset(line, request.alignRect, request.alignMode, request.alignParam, span.h, x, y, &dx, &dy);
    // Holds the line to the glyphs that exist: with 10 glyphs, start 8 and count 5 give 2 glyphs,
    // and start 12 gives none. Limiting the start first keeps the subtraction below from wrapping.
    const size_t start = std::min<size_t>(line.start, span.glyphs.size());
    const size_t count = std::min<size_t>(line.count, span.glyphs.size() - start);
    visit(start, count, x + dx, y + dy);
  }
}

void AtlasBatchBuilder::LayoutText(const AtlasTextRequest& request, AtlasQuadCache& quadCache,
                                   AtlasColorQuadCache& colorCache, const AtlasAddImage& add) {
  if (request.span == nullptr) return;
  LayoutGlyphs(request, quadCache);
  // Without this flag nothing is treated as a colour glyph: LayoutGlyphs() then takes emoji like
  // other characters.
  if (request.hasColorGlyphs) LayoutColorGlyphs(request, colorCache, add);
}

// Works in three steps: collect the quads of known glyphs and the requests for unknown ones, have
// the requests rasterized, then emit the quads in text order. The mutex is held for the first and
// last steps but not during rasterization.
void AtlasBatchBuilder::LayoutGlyphs(const AtlasTextRequest& request, AtlasQuadCache& quadCache) {
  const glyph::Context* context = glyph::GlyphEngine::getContext(1);
  const glyph::TextLayoutSpan& span = *request.span;
  std::vector<AtlasGlyphQuad> quads;
  glyph::RasterInputParamList requests;
  glyph::RenderRS* renderer = nullptr;
  {
    qtk::AutoLock lock(&m_mutex);
    renderer = m_renderer;
    ForEachLine(request, [&](size_t start, size_t count, float ox, float oy) {
      for (size_t i = start; i < start + count; ++i) {
        const glyph::TextLayoutGlyph& g = span.glyphs[i];
        if (request.hasColorGlyphs && g.character.isEmoji()) continue;
        const glyph::Font font(context, g.fontCode);
        // The mask leaves the weight without its lowest three bits: 700 becomes 696 and counts as
        // bold, 599 becomes 592 and does not. Bold thus starts at 600.
        const bool bold = (font.getFaceWord().word & 0xFFF8u) > 599u;
        // Bit 32 separates bold from regular, as the lower half depends on name and character: an
        // unnamed regular 'a' has key 97. The size is not part of the key, so an entry is shared
        // between sizes, and the quad takes its size from the layout metrics.
        const uint64_t key = (bold ? (uint64_t{1} << 32) : 0) | font.hashWithCode(g.character.getCode());
        AtlasGlyphQuad quad;
        quad.index = static_cast<uint32_t>(i);
        quad.position[0] = g.x;
        quad.position[1] = g.y;
        quad.origin[0] = ox;
        quad.origin[1] = oy;
        quad.size[0] = g.metrics.w;
        quad.size[1] = g.metrics.h;
        quad.key = key;
        if (m_entries.count(key) != 0) {
          quads.push_back(quad);
          continue;
        }
        glyph::RasterInputParam in;
        // The request keeps the face's name but reduces its style to one of two weights, in line
        // with the single bold bit of the key.
        in.font = glyph::Font(context, font.getName(), glyph::FontStyle(bold ? kBoldStyleWord : kRegularStyleWord),
                              request.style.fontSize);
        // Index, key, position, origin and size come back with the result, from which the quad is
        // rebuilt below.
        in.index = quad.index;
        in.key = key;
        in.position[0] = quad.position[0];
        in.position[1] = quad.position[1];
        in.origin[0] = ox;
        in.origin[1] = oy;
        in.size[0] = quad.size[0];
        in.size[1] = quad.size[1];
        in.userData = reinterpret_cast<uintptr_t>(g.userData);
        in.character = g.character;
        requests.push_back(std::move(in));
      }
    });
  }
  // Without a renderer the unknown glyphs are left out, while the known ones are still emitted.
  if (!requests.empty() && renderer != nullptr) {
    glyph::RasterOutputParamList results;
    renderer->buildTextureGlyphs(requests, results);
    qtk::AutoLock lock(&m_mutex);
    for (const glyph::RasterOutputParam& out : results) {
      if (out.texture == nullptr) continue;
      // A new character that occurs twice in the text was requested twice; its first result makes
      // the entry, and each result still gets its own quad.
      if (m_entries.count(out.key) == 0) {
        AtlasGlyphEntry entry;
        entry.textureId = static_cast<int32_t>(out.texId);
        entry.texture = out.texture;
        memcpy(entry.rect, out.texRect, sizeof(entry.rect));
        memcpy(entry.fieldMargin, out.fieldMargin, sizeof(entry.fieldMargin));
        m_entries.emplace(out.key, entry);
      }
      AtlasGlyphQuad quad;
      quad.index = out.index;
      quad.position[0] = out.position[0];
      quad.position[1] = out.position[1];
      quad.origin[0] = out.origin[0];
      quad.origin[1] = out.origin[1];
      quad.size[0] = out.size[0];
      quad.size[1] = out.size[1];
      quad.key = out.key;
      quads.push_back(quad);
    }
  }
  // Known glyphs were collected before the rasterized ones: in "abc" with a new b the list is a,
  // c, b. Sorting by index restores text order, which is also the drawing order.
  std::stable_sort(quads.begin(), quads.end(),
                   [](const AtlasGlyphQuad& a, const AtlasGlyphQuad& b) { return a.index < b.index; });
  qtk::AutoLock lock(&m_mutex);
  for (const AtlasGlyphQuad& quad : quads) {
    // Looked up again, since SetGlyphRenderer() may have emptied the table while the mutex was
    // free; such quads are skipped.
    auto it = m_entries.find(quad.key);
    if (it != m_entries.end()) EmitGlyphQuad(quad, it->second, request, quadCache);
  }
}

// Appends one glyph quad to the open batch; the caller holds the mutex.
void AtlasBatchBuilder::EmitGlyphQuad(const AtlasGlyphQuad& quad, const AtlasGlyphEntry& entry,
                                      const AtlasTextRequest& request, AtlasQuadCache& quadCache) {
  // Room for the six indexes has to be made before the texture is bound. The other way round, a
  // close here would leave the slot number pointing into the batch just closed.
  EnsureRoom(6);
  int32_t slot = -1;
  TextRenderBatch* mesh = BindTexture(entry.texture, entry.textureId, &slot);
  if (slot < 0) return;
  const bool field = entry.fieldMargin[0] > 0.0f || entry.fieldMargin[1] > 0.0f;
  // A distance field's quad is its whole field (the glyph's box and the
  // margin the halo fades in); other glyphs grow by the margin asked for.
  const float m = std::max(request.margin, request.style.outlineWidth);
  // The field's margin is a share of the glyph's box: 0.25 of a width of 20 adds 5 on the left and
  // 5 on the right.
  const float mx = field ? entry.fieldMargin[0] * quad.size[0] : m;
  const float my = field ? entry.fieldMargin[1] * quad.size[1] : m;
  const float x = quad.position[0] + quad.origin[0];
  const float y = quad.position[1] + quad.origin[1];
  float corners[12];
  ProjectCorners(request.projection, x - mx, y - my, x + quad.size[0] + mx, y + quad.size[1] + my, corners);
  float uv[8];
  CornerTexCoords(entry.rect, uv);
  const float type = static_cast<float>(slot + 1);
  // A cached quad gets new corners, texture coordinates and type, as the glyph may have moved or
  // landed in another slot. Its colours and style are not passed again, so a caller that changes
  // those has to empty the cache.
  if (TextRenderBatch* cached = At(quadCache, quad.index)) {
    cached->writeVertices(corners, uv, type);
    mesh->appendBatch(*cached);
    return;
  }
  const uint32_t fill = PackColor(request.style.fillColor, request.alpha, request.fillAdjust);
  const uint32_t outline = request.style.outlineWidth > 0.1f
                               ? PackColor(request.style.outlineColor, request.alpha, request.outlineAdjust)
                               : 0;
  // Built as a mesh of its own and then appended, so that the copy in the cache can be rewritten
  // at the next layout after the batch is gone.
  auto own = vitrel::MakeSmart<TextRenderBatch>(0);
  own->setVertexKind(kVertexKind);
  WriteQuad(*own, corners, uv, fill, outline, request.style, type);
  mesh->appendBatch(*own);
  PutAt(quadCache, quad.index, own);
}

void AtlasBatchBuilder::LayoutColorGlyphs(const AtlasTextRequest& request, AtlasColorQuadCache& colorCache,
                                          const AtlasAddImage& add) {
  // Counts colour glyphs across the lines; the number is the glyph's place in the cache and so
  // must not restart with each line.
  size_t colorIndex = 0;
  ForEachLine(request, [&](size_t start, size_t count, float ox, float oy) {
    LayoutColorGlyphRun(request, start, count, ox, oy, colorCache, add, &colorIndex);
  });
}

void AtlasBatchBuilder::LayoutColorGlyphRun(const AtlasTextRequest& request, size_t start, size_t count, float ox,
                                            float oy, AtlasColorQuadCache& colorCache, const AtlasAddImage& add,
                                            size_t* colorIndex) {
  const glyph::Context* context = glyph::GlyphEngine::getContext(1);
  const glyph::TextLayoutSpan& span = *request.span;
  // One request font for each font uid of this run, so that a row of emoji does not rebuild it
  // each time.
  std::unordered_map<uint32_t, glyph::Font> fonts;
  const bool reuse = !colorCache.empty();
  const float m = std::max(request.margin, request.style.outlineWidth);
  for (size_t i = start; i < start + count; ++i) {
    const glyph::TextLayoutGlyph& g = span.glyphs[i];
    if (!g.character.isEmoji()) continue;
    // Taken before anything can fail: a glyph skipped further down still uses up its number, and
    // those after it keep theirs from one layout to the next.
    const size_t number = (*colorIndex)++;
    EnsureRoom(6);
    const float top = g.insets[0], left = g.insets[1], bottom = g.insets[2], right = g.insets[3];
    const float x0 = g.x + ox + left - m;
    const float y0 = g.y + oy + top - m;
    const float x1 = g.x + ox + g.metrics.w - right - m;
    const float y1 = g.y + oy + g.metrics.h - bottom - m;
    float corners[12];
    ProjectCorners(request.projection, x0, y0, x1, y1, corners);
    TextRenderBatch* mesh = BindTexture(nullptr, -1, nullptr);
    if (reuse) {
      if (AtlasColorMesh* cached = At(colorCache, number)) {
        cached->writeVertices(corners, nullptr, 0.0f);
        mesh->appendBatch(*cached);
        continue;
      }
    }
    if (m_renderer == nullptr || !add) continue;
    auto found = fonts.find(g.fontCode);
    if (found == fonts.end()) {
      const glyph::Font base(context, g.fontCode);
      found = fonts
                  .emplace(g.fontCode, glyph::Font(context, base.getName(), glyph::FontStyle(kRegularStyleWord),
                                                   request.style.fontSize))
                  .first;
    }
    uint32_t key = 0;
    vitrel::SmartPtr<glyph::GlyphRasterPriv> raster =
        m_renderer->getGlyphRaster(found->second, g.character, 0, glyph::kRasterTypeBitmap, key);
    if (raster == nullptr || raster->raster.bitmap == nullptr || !raster->raster.bitmap->hasData()) continue;
    const glyph::GlyphBitmap& bitmap = *raster->raster.bitmap;
    // Four bytes per pixel, so 48 x 48 needs 9216. Starting with size_t makes the whole product
    // one of size_t.
    const size_t bytes = size_t{bitmap.width()} * bitmap.height() * 4;
    if (bytes == 0) continue;
    void* pixels = calloc(bytes, 1);
    if (pixels == nullptr) continue;
    bitmap.convertPixels(static_cast<uint8_t*>(pixels), bitmap.width(), bitmap.height(), bitmap.width(),
                         glyph::kPixelModeRgba, 0, 0);
    auto image = std::make_shared<CZvMapImage>();
    image->SetName(std::string(), key);
    // The image takes the buffer over. If it ends up without pixels it has not done so, and the
    // buffer is freed here.
    image->initWithRawData(pixels, bytes, bitmap.width(), bitmap.height(), false, vitrel::kDataBlockTakeOver);
    if (!image->HasPixels()) {
      free(pixels);
      continue;
    }
    image->SetTime(static_cast<uint64_t>(GetCurrentTimeSec()));
    const AtlasPosition* position = add(image);
    // No place in the atlas: the glyph is left out and not cached, so the next layout tries it
    // again.
    if (position == nullptr) continue;
    // The texture rectangle is the image's pixel rectangle cropped by the
    // insets (as parts of the glyph's box).
    const float w = position->pixelRect[2] - position->pixelRect[0];
    const float h = position->pixelRect[3] - position->pixelRect[1];
    const float bw = g.metrics.w, bh = g.metrics.h;
    // Insets are in layout units and the image in pixels, so they are carried over as shares of
    // the box. With a width of 20, a left inset of 5 is 0.25, which cuts 24 pixels from an image
    // 96 wide. A box without width gives 0 instead of a division by zero.
    const float fl = fabsf(bw) > kZeroTolerance ? left / bw : 0.0f;
    const float fr = fabsf(bw) > kZeroTolerance ? right / bw : 0.0f;
    const float ft = fabsf(bh) > kZeroTolerance ? top / bh : 0.0f;
    const float fb = fabsf(bh) > kZeroTolerance ? bottom / bh : 0.0f;
    // Reordered from left, top, right, bottom to the top, left, bottom, right that
    // CornerTexCoords() expects, and divided by the atlas size.
    const float rect[4] = {(position->pixelRect[1] + h * ft) / position->atlasSize[1],
                           (position->pixelRect[0] + w * fl) / position->atlasSize[0],
                           (position->pixelRect[3] - h * fb) / position->atlasSize[1],
                           (position->pixelRect[2] - w * fr) / position->atlasSize[0]};
    float uv[8];
    CornerTexCoords(rect, uv);
    const uint32_t fill = PackColor(request.style.fillColor, request.alpha, request.fillAdjust);
    auto own = vitrel::MakeSmart<AtlasColorMesh>();
    own->setVertexKind(kVertexKind);
    own->imageId = image->GetId();
    // Type 0 selects the image atlas, and the border colour is 0, so no outline colour is passed
    // on.
    WriteQuad(*own, corners, uv, fill, 0, request.style, 0.0f);
    mesh->appendBatch(*own);
    PutAt(colorCache, number, own);
  }
}

// Submits the batches and returns how many were drawn. They are kept afterwards, so another call
// draws them again until ResetBatches() runs.
size_t AtlasBatchBuilder::Draw(vitrel::LayoutParameter* parameter, vitrel::Texture* atlasTexture) {
  qtk::AutoLock lock(&m_mutex);
  // An open batch without vertices is left open and not submitted. Unlike CloseBatch(), no new
  // batch is made here.
  if (m_current != nullptr && m_current->mesh->vertexCount() != 0) {
    m_current->glyphTextureCount = m_textureCount;
    m_batches.push_back(std::move(m_current));
    m_current.reset();
    std::fill(m_textureIds, m_textureIds + kAtlasGlyphTextureSlots, -1);
    m_textureCount = 0;
  }
  const float depth = vitrel::LayoutParameter::GetFrameDepthBase();
  const vitrel::Matrix4x4f identity = vitrel::Matrix4x4f::Identity();
  size_t drawn = 0;
  for (auto& batch : m_batches) {
    batch->textures[0] = atlasTexture;
    // Fills the unused slots with the atlas, so that each one has a texture: with two glyph
    // textures, entries 1 and 2 stay and those from 3 on are filled.
    for (int32_t i = batch->glyphTextureCount + 1; i < kAtlasBatchTextures; ++i) batch->textures[i] = atlasTexture;
    // A draw callback takes the place of the built-in renderer and is counted each time; the
    // renderer's batches count when build() succeeds.
    if (m_draw) {
      m_draw(parameter, identity, batch->mesh.Get(), batch->textures, kAtlasBatchTextures, 0, depth);
      ++drawn;
    } else if (m_textRenderer.build(parameter, identity, *batch->mesh, batch->textures, kAtlasBatchTextures, false,
                                    depth)) {
      ++drawn;
    }
  }
  return drawn;
}

}  // namespace zrc
