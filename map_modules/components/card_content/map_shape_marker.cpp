/*
 * Turns rounded rectangles and polylines of a card into antialiased triangle meshes and draws them
 * in one of two ways. A shape outside the clip mask is transformed on the CPU and written into the
 * card's shared vertex batch; clipped shapes, clip writers, lines and shapes the batch refuses get
 * GPU buffers and a renderer of their own. Setters mark an element dirty, and the next draw
 * releases its geometry and rebuilds it. Model and colours travel each frame through a parameter
 * block that the renderer reads in IsReady. The batch has to be flushed before a separate renderer
 * is queued, or the drawing order would change.
 */
#include "map_modules/components/card_content/map_shape_marker.h"

#include <math.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>

#include "map_modules/components/card_content/card_content_constants.h"
#include "map_modules/components/card_content/card_render_utils.h"
#include "map_modules/components/card_content/map_card_vertex_batch.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/geometry/vector_path.h"
#include "render/handoff/command_system.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"

namespace veld {
namespace {

constexpr float kCardPi = 3.14159265358979f;
constexpr uint8_t kCardShapeIndexSize = 4;
// Divides an index buffer's byte size into its triangle count: 3 indexes of 4 bytes are 12 bytes,
// so 600 bytes hold 50 triangles.
constexpr uint32_t kCardShapeTriangleBytes = 3 * kCardShapeIndexSize;
// Round caps and joins for shapes, butt caps and the default join for
// lines.
constexpr int32_t kCardShapeStyle = 1;
constexpr int32_t kCardLineStyle = 0;

// Differences within the epsilon count as equal, which spares the setters a rebuild. A NaN
// compares false here, so such a value is ignored as well.
bool Changed(float a, float b) { return fabsf(a - b) > kCardFloatEpsilon; }

bool UsableSize(float v) { return !isnan(v) && v >= kCardMinGeometrySize; }

// Vertices (x + dx, y + dy, 0, e0, e1): the first vertices without edge
// attributes are interior.
void AppendVertices(const std::vector<float>& positions, const std::vector<float>& uvs, size_t interior, float dx,
                    float dy, std::vector<float>* out) {
  const size_t n = positions.size() / 2;
  out->clear();
  out->reserve(n * kCardShapeVertexFloats);
  for (size_t i = 0; i < n; ++i) {
    // A vertex past the end of `uvs` is treated as interior too, which keeps the two reads below
    // in range.
    const bool inside = i < interior || 2 * i + 1 >= uvs.size();
    out->push_back(positions[2 * i] + dx);
    out->push_back(positions[2 * i + 1] + dy);
    out->push_back(0.0f);
    // Both edge slots get the marker value that BuildBatchMesh and EdgeShare later recognise as
    // interior, so no fade is applied there.
    out->push_back(inside ? kCardInteriorEdge : uvs[2 * i]);
    out->push_back(inside ? kCardInteriorEdge : uvs[2 * i + 1]);
  }
}

// Adds to what `out` already holds, so the caller clears it first; `base` shifts the indexes when
// vertices precede this mesh.
void AppendIndexes(const std::vector<int32_t>& indexes, size_t base, std::vector<uint32_t>* out) {
  for (int32_t index : indexes) out->push_back(static_cast<uint32_t>(index) + static_cast<uint32_t>(base));
}

// GPU buffers from the CPU geometry, which is then freed.
bool Upload(vitrel::RenderSystem* rs, CardShapeGeometry* g) {
  if (g->vertices.empty() || g->indexes.empty()) return false;
  const uint32_t vertexBytes = static_cast<uint32_t>(g->vertices.size() * sizeof(float));
  const uint32_t indexBytes = static_cast<uint32_t>(g->indexes.size() * sizeof(uint32_t));
  g->vertexBuffer = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
      vitrel::CreateVertexBufferResource(rs, g->vertices.data(), vertexBytes, kCardBufferUsage, kCardBufferTraceId));
  g->indexBuffer = vitrel::SmartPtr<vitrel::IndexBuffer>::Adopt(vitrel::CreateIndexBufferResource(
      rs, g->indexes.data(), indexBytes, kCardBufferUsage, kCardShapeIndexSize, kCardBufferTraceId));
  // Swapping with a temporary gives the memory back, whereas clear() would keep the capacity for
  // as long as the element lives.
  std::vector<float>().swap(g->vertices);
  std::vector<uint32_t>().swap(g->indexes);
  // Non-null buffers are enough here; whether they are usable yet is tested by MakeRenderer
  // through IsValid().
  return g->vertexBuffer && g->indexBuffer;
}

// The renderer over the geometry's buffers (made once both are ready).
bool MakeRenderer(vitrel::RenderSystem* rs, MapCardParamBuffers* params, const float rect[4], uint32_t gradient,
                  const vitrel::DepthStencilDesc& stencil, bool stencilPreset, bool fboMode, CardShapeGeometry* g) {
  // The rectangle, gradient mode, blend and stencil below are set once, when the renderer is made.
  // A later change of them reaches the screen only after release() has dropped this renderer.
  if (g->renderer) return true;
  // Buffers that are not valid yet make this draw fail without harm to the geometry: the element
  // keeps them and tries again on its next draw.
  if (!g->vertexBuffer || !g->indexBuffer || !g->vertexBuffer->IsValid() || !g->indexBuffer->IsValid()) return false;
  vitrel::SmartPtr<MapCardShapeRenderer> renderer = vitrel::MakeSmart<MapCardShapeRenderer>(params);
  if (!renderer->Initialize(rs) || renderer->GetRenderCommand() == nullptr) return false;
  vitrel::RenderGeometry* geometry = renderer->GetRenderCommand()->GetOrCreateRenderGeometry();
  if (geometry == nullptr) return false;
  if (geometry->Streams().Count() < canvas_2d::kCardShapeStreams) {
    geometry->Streams().Resize(canvas_2d::kCardShapeStreams);
  }
  // One interleaved buffer feeds both streams: stream 0 starts at the position, stream 1 at the
  // edge attributes, and the shared stride steps both to the next vertex.
  geometry->Streams().SetStream(g->vertexBuffer.Get(), kCardShapeVertexStride, 0, 0);
  geometry->Streams().SetStream(g->vertexBuffer.Get(), kCardShapeVertexStride, kCardShapeEdgeOffset, 1);
  geometry->Indices().SetIndexBuffer(g->indexBuffer.Get());
  if (geometry->PartCount() == 0) return false;
  geometry->SetIndexRange(vitrel::kPrimitiveTriangles, 0, 0, g->indexBuffer->GetSize() / kCardShapeTriangleBytes, 0);
  canvas_2d::CardShapeRenderState* state = renderer->GetShapeState();
  state->aa[0] = g->sizeValues[0];
  state->aa[1] = g->sizeValues[1];
  memcpy(state->rect, rect, sizeof state->rect);
  state->color_mode = static_cast<int32_t>(gradient);
  renderer->GetStateDescr().SetBlendPreset(fboMode ? kCardShapeBlendPresetFbo : kCardShapeBlendPreset);
  // Lines take the preset, so the descriptor they pass is not read; shapes bring the one from
  // CardShapeStencil.
  if (stencilPreset) {
    renderer->GetStateDescr().SetDepthStencilPreset(0);
  } else {
    renderer->GetStateDescr().SetDepthStencilDesc(stencil);
  }
  renderer->SetBlended(true);
  // Stored last, so that a failure above leaves the renderer null and the next call starts afresh.
  g->renderer = renderer;
  return true;
}

// Writes placement and colours for this frame and queues the renderer.
void QueueRenderer(vitrel::LayoutParameter* layout, const MapMarkerDrawState& state, MapMarkerRenderCtx* ctx,
                   MapCardParamBuffers* params, const float colorA[4], const float colorB[4], int64_t orderKey,
                   int64_t tokenKey, uint64_t textureKey, CardShapeGeometry* g) {
  // Only this block changes from frame to frame; MapCardShapeRenderer::IsReady copies it into the
  // shader state, so moving or fading an element needs no new mesh.
  MapCardParamBlock& block = params->writeBlock();
  memcpy(block.model, state.model, sizeof block.model);
  for (int i = 0; i < 3; ++i) {
    block.colorA[i] = colorA[i];
    block.colorB[i] = colorB[i];
  }
  // The draw alpha scales the alpha channel alone, and the colour channels stay as set: 0.8 under
  // a draw alpha of 0.5 becomes 0.4.
  block.colorA[3] = colorA[3] * state.alpha;
  block.colorB[3] = colorB[3] * state.alpha;
  if (ctx != nullptr && ctx->updateList != nullptr)
    ctx->updateList->push_back(vitrel::SmartPtr<MapCardParamBuffers>(params));
  vitrel::CommandToken token(orderKey);
  token.key = tokenKey;
  // The renderer's address is mixed in, so two live renderers with the same texture key still get
  // different flags.
  token.flags = static_cast<int64_t>(textureKey + reinterpret_cast<uintptr_t>(g->renderer.Get()));
  g->renderer->SetCommandToken(token);
  if (layout != nullptr) layout->AddRenderer(g->renderer.Get());
}

// The antialiased mesh of `path` placed at (dx, dy): its filled interior when
// `filled`, else its outline, on the CPU.
void BuildAntialiasedMesh(vitrel::VectorPath* path, bool filled, float dx, float dy, CardShapeGeometry* g) {
  std::vector<float> positions, uvs, fillPositions, fillUvs;
  std::vector<int32_t> indexes, fillIndexes;
  float multiplier = 1.0f;
  float reserved = -1.0f;
  g->indexes.clear();
  if (filled) {
    // The interior comes first; its vertices carry no edge attributes.
    std::vector<float> plain, plainFill;
    std::vector<int32_t> plainIndexes, plainFillIndexes;
    // This build is made only for its vertex count: plainFill.size() / 2 tells AppendVertices how
    // many leading vertices of the antialiased fill are interior. Both builds must therefore use
    // the same path and the same fill flag.
    path->BuildPlain(&plain, &plainIndexes, &plainFill, &plainFillIndexes, vitrel::kPathBuildFill);
    path->BuildAntialiased(&positions, &indexes, &uvs, &fillPositions, &fillIndexes, &fillUvs, &multiplier, &reserved,
                           vitrel::kPathBuildFill);
    AppendVertices(fillPositions, fillUvs, plainFill.size() / 2, dx, dy, &g->vertices);
    AppendIndexes(fillIndexes, 0, &g->indexes);
  } else {
    // The stroke mesh is taken from the first three outputs; the fill outputs are not used, and no
    // vertex is declared interior up front.
    path->BuildAntialiased(&positions, &indexes, &uvs, &fillPositions, &fillIndexes, &fillUvs, &multiplier, &reserved,
                           vitrel::kPathBuildStroke);
    AppendVertices(positions, uvs, 0, dx, dy, &g->vertices);
    AppendIndexes(indexes, 0, &g->indexes);
  }
  // The multiplier sets how steep the edge fade is. It goes to the shader state for separate
  // drawing, and to the cuts and EdgeShare for the batch.
  g->sizeValues[0] = multiplier;
  g->sizeValues[1] = reserved;
}

// The antialiased mesh uploaded into `g`.
bool BuildAndUpload(vitrel::RenderSystem* rs, vitrel::VectorPath* path, bool filled, float dx, float dy,
                    CardShapeGeometry* g) {
  BuildAntialiasedMesh(path, filled, dx, dy, g);
  return Upload(rs, g);
}

// A vertex of the shape geometry (x, y, z, e0, e1).
struct EdgeVertex {
  float f[kCardShapeVertexFloats];
};

// Interpolates position and edge attributes alike, so a vertex made by a cut fades as the original
// triangle did at that spot.
EdgeVertex Between(const EdgeVertex& a, const EdgeVertex& b, float t) {
  EdgeVertex out;
  for (uint32_t i = 0; i < kCardShapeVertexFloats; ++i) out.f[i] = a.f[i] + (b.f[i] - a.f[i]) * t;
  return out;
}

// The part of the convex polygon `in` on one side of e0 = `at` (above it
// when `keepAbove`), into `out`.
void ClipAtEdgeValue(const std::vector<EdgeVertex>& in, float at, bool keepAbove, std::vector<EdgeVertex>* out) {
  // Cleared before `in` is read, so the two must be different vectors.
  out->clear();
  const size_t n = in.size();
  for (size_t i = 0; i < n; ++i) {
    const EdgeVertex& a = in[i];
    const EdgeVertex& b = in[(i + 1) % n];
    const float da = keepAbove ? a.f[3] - at : at - a.f[3];
    const float db = keepAbove ? b.f[3] - at : at - b.f[3];
    // A corner exactly on the cut has distance 0 and is kept on both sides, so neighbouring bands
    // meet without a gap.
    if (da >= 0.0f) out->push_back(a);
    // The edge crosses the cut when just one end is below zero, so da - db cannot be 0. Going from
    // e0 = 0 to e0 = 1 with a cut at 0.25, da is -0.25 and db is 0.75, which gives t = 0.25.
    if ((da < 0.0f) != (db < 0.0f)) out->push_back(Between(a, b, da / (da - db)));
  }
}

// The antialiased mesh for the card's vertex batch: CPU vertices with their
// edge attributes, 16-bit indexes. The batch technique fades the fringe
// through vertex colours, which change linearly over a triangle, while the
// shape technique's fade changes its slope across the fringe (rising from
// the outer side, flat or peaking at the middle, falling to the inner side):
// fringe triangles are cut at those turns, so that the vertex colours give
// the same fade.
bool BuildBatchMesh(vitrel::VectorPath* path, bool filled, float dx, float dy, CardShapeGeometry* g) {
  // Starts from the same mesh as the uploaded variant, with 32-bit indexes; they are narrowed only
  // after the final vertex count is known.
  BuildAntialiasedMesh(path, filled, dx, dy, g);
  const size_t n = g->vertices.size() / kCardShapeVertexFloats;
  g->batchIndexes.clear();
  if (n == 0 || g->indexes.empty() || g->indexes.size() % 3 != 0) return false;
  for (uint32_t index : g->indexes) {
    // One index out of range rejects the whole mesh, since the lookups below use the indexes
    // unchecked. The shape is then drawn through its own buffers.
    if (index >= n) return false;
  }
  const float multiplier = g->sizeValues[0];
  float cuts[3];
  size_t cutCount = 0;
  // The fade of EdgeShare reaches full strength at 0.5 / multiplier and leaves it at the mirrored
  // value. A multiplier of 2 gives cuts at 0.25, 0.5 and 0.75; at 1 or less there is no flat part,
  // so the peak at 0.5 is the only turn.
  if (multiplier > 1.0f) {
    cuts[cutCount++] = 0.5f / multiplier;
    cuts[cutCount++] = 0.5f;
    cuts[cutCount++] = 1.0f - 0.5f / multiplier;
  } else {
    cuts[cutCount++] = 0.5f;
  }
  // Vertices of the triangles kept whole come over once each.
  std::vector<float> vertices;
  // Maps an old vertex number to its new one, with UINT32_MAX for vertices not copied yet. Sharing
  // them keeps the total low, which matters for the vertex limit below.
  std::vector<uint32_t> moved(n, UINT32_MAX);
  auto keep = [&](uint32_t i) {
    if (moved[i] == UINT32_MAX) {
      moved[i] = static_cast<uint32_t>(vertices.size() / kCardShapeVertexFloats);
      const float* f = &g->vertices[i * kCardShapeVertexFloats];
      vertices.insert(vertices.end(), f, f + kCardShapeVertexFloats);
    }
    return moved[i];
  };
  std::vector<uint32_t> indexes;
  indexes.reserve(g->indexes.size());
  std::vector<EdgeVertex> triangle, above, band;
  auto at = [&](uint32_t i) {
    EdgeVertex v;
    std::copy(&g->vertices[i * kCardShapeVertexFloats],
              &g->vertices[i * kCardShapeVertexFloats] + kCardShapeVertexFloats, v.f);
    return v;
  };
  for (size_t t = 0; t < g->indexes.size(); t += 3) {
    const uint32_t* tri = &g->indexes[t];
    // A triangle is cut only if none of its corners has the interior marker. One interior corner
    // is enough to keep it whole, because interpolating from the marker value would put the cuts
    // at meaningless places.
    bool fringe = true;
    for (int k = 0; k < 3; ++k)
      fringe = fringe && !(g->vertices[tri[k] * kCardShapeVertexFloats + 3] > kCardEdgeInteriorFloor);
    if (!fringe) {
      for (int k = 0; k < 3; ++k) indexes.push_back(keep(tri[k]));
      continue;
    }
    // The bands between the cuts, each a convex polygon fanned into
    // triangles.
    triangle = {at(tri[0]), at(tri[1]), at(tri[2])};
    // One band more than there are cuts: with three cuts, c = 0 lies below the first, c = 1 and 2
    // lie between two cuts, and c = 3 lies above the last.
    for (size_t c = 0; c <= cutCount; ++c) {
      band = triangle;
      if (c > 0) {
        ClipAtEdgeValue(band, cuts[c - 1], true, &above);
        band.swap(above);
      }
      // The first clip may leave nothing, in which case the second is skipped and the size test
      // below drops the band.
      if (c < cutCount && band.size() >= 3) {
        ClipAtEdgeValue(band, cuts[c], false, &above);
        band.swap(above);
      }
      if (band.size() < 3) continue;
      // Each band gets its own copies of its corners; nothing is shared with the neighbouring
      // bands or with the vertices kept whole.
      const uint32_t first = static_cast<uint32_t>(vertices.size() / kCardShapeVertexFloats);
      for (const EdgeVertex& v : band) vertices.insert(vertices.end(), v.f, v.f + kCardShapeVertexFloats);
      // A fan around the first corner, valid because a clipped triangle stays convex: four corners
      // give the triangles 0 1 2 and 0 2 3.
      for (uint32_t k = 1; k + 1 < band.size(); ++k) {
        indexes.push_back(first);
        indexes.push_back(first + k);
        indexes.push_back(first + k + 1);
      }
    }
  }
  const size_t total = vertices.size() / kCardShapeVertexFloats;
  // Has to come before the indexes are narrowed to 16 bits. On failure batchIndexes is still
  // empty, which makes draw release the geometry and take the separate path.
  if (total > kCardVertexMaxPerSegment) return false;
  g->vertices.swap(vertices);
  g->batchIndexes.reserve(indexes.size());
  for (uint32_t index : indexes) g->batchIndexes.push_back(static_cast<uint16_t>(index));
  // With the 32-bit indexes gone, this mesh can serve the batch only; falling back to GPU buffers
  // means building it again.
  std::vector<uint32_t>().swap(g->indexes);
  return true;
}

// The share of a vertex's colour the shape technique lets through at its
// edge attributes (e0 across the fringe, e1 along it; interior vertices
// carry values above 5): the batch technique fades the fringe through its
// vertex colours instead.
float EdgeShare(float e0, float e1, float multiplier) {
  if (e0 > kCardEdgeInteriorFloor && e1 > kCardEdgeInteriorFloor) return 1.0f;
  // Zero on the two sides of the fringe and highest in its middle. With a multiplier of 2, e0 =
  // 0.125 gives (1 - 0.75) * 2 = 0.5, and e0 = 0.25 already reaches 1. An e1 below 1 lowers the
  // result further.
  const float across = std::min(1.0f, (1.0f - fabsf(2.0f * e0 - 1.0f)) * multiplier);
  return std::max(0.0f, across * std::min(1.0f, e1));
}

// r | g << 8 | b << 16 | a << 24, each channel x 255 truncated, alpha
// times the draw alpha (and the colour too when `premultiplied`); as the
// float the record holds there.
float PackedColor(const float rgba[4], float alpha, bool premultiplied) {
  // Clamping comes first, so that a value out of range cannot spill into the next channel's bits.
  // The cast truncates: 0.5 becomes 127.
  auto channel = [](float v) {
    const float c = std::min(std::max(v, 0.0f), 1.0f) * 255.0f;
    return static_cast<uint32_t>(c);
  };
  const float a = std::min(std::max(rgba[3] * alpha, 0.0f), 1.0f);
  const float k = premultiplied ? a : 1.0f;
  // Opaque red at a draw alpha of 0.5 packs to 0x7F0000FF, or to 0x7F00007F when premultiplied.
  const uint32_t packed =
      channel(rgba[0] * k) | channel(rgba[1] * k) << 8 | channel(rgba[2] * k) << 16 | channel(a) << 24;
  float out = 0.0f;
  // Copies the bits as they are; a numeric conversion to float would round the value and lose
  // channel data.
  memcpy(&out, &packed, sizeof out);
  return out;
}

// A gradient mode of the element's rectangle (y down) as the batch sees it
// through `m`: a mirrored axis turns its two directions round.
float BatchGradientMode(uint32_t mode, const float m[16]) {
  // 3 - mode swaps modes 1 and 2, and 7 - mode swaps 3 and 4. With m[5] negative, mode 1 becomes
  // 2; with m[0] negative, mode 4 becomes 3. Other modes pass through unchanged.
  if (m[5] < 0.0f && (mode == 1 || mode == 2)) return static_cast<float>(3 - mode);
  if (m[0] < 0.0f && (mode == 3 || mode == 4)) return static_cast<float>(7 - mode);
  return static_cast<float>(mode);
}

// The paint of a shape or line: one colour, or two with a gradient mode.
void PaintSolid(const float rgba[4], float colorA[4], uint32_t* mode) {
  // colorB keeps its old value, so writeBatch passes the first colour twice when the mode is none.
  std::copy(rgba, rgba + 4, colorA);
  *mode = kCardGradientNone;
}

void PaintGradient(const float rgbaA[4], const float rgbaB[4], uint32_t mode, float colorA[4], float colorB[4],
                   uint32_t* modeOut) {
  std::copy(rgbaA, rgbaA + 4, colorA);
  std::copy(rgbaB, rgbaB + 4, colorB);
  *modeOut = mode;
}

// A paint of one fully transparent colour draws nothing.
bool IsClearSolid(uint32_t mode, const float colorA[4]) {
  // A gradient does not count as clear, even when both of its colours are fully transparent.
  return mode == kCardGradientNone && fabsf(colorA[3]) <= kCardFloatEpsilon;
}

}  // namespace

// Walks the outline clockwise with y down, starting just after the top-left corner. The radii come
// as bottom-left, bottom-right, top-right, top-left and must already fit the size, as clampedRadii
// ensures; larger ones would make the sides run backwards. A non-zero radius at or below the
// sharp-corner limit gets no arc, and the next line bridges the small gap.
std::unique_ptr<vitrel::VectorPath> CardRoundedRectPath(float w, float h, const float radii[4], float density,
                                                        float strokeWidth) {
  const float bl = radii[0], br = radii[1], tr = radii[2], tl = radii[3];
  std::unique_ptr<vitrel::VectorPath> path = vitrel::CreateVectorPath();
  path->SetDevicePixelRatio(density);
  path->SetLineCap(kCardShapeStyle);
  path->SetLineJoin(kCardShapeStyle);
  path->SetStrokeWidth(strokeWidth);
  path->MoveTo(tl, 0.0f);
  path->LineTo(w - tr, 0.0f);
  // Angle 0 points right and angles grow clockwise, as y runs down: this arc leads from the top
  // edge at 1.5 pi to the right edge at 0.
  if (tr > kCardSharpCornerRadius) path->Arc(vitrel::kPathClockwise, w - tr, tr, tr, 1.5f * kCardPi, 0.0f);
  path->LineTo(w, h - br);
  if (br > kCardSharpCornerRadius) path->Arc(vitrel::kPathClockwise, w - br, h - br, br, 0.0f, 0.5f * kCardPi);
  path->LineTo(bl, h);
  if (bl > kCardSharpCornerRadius) path->Arc(vitrel::kPathClockwise, bl, h - bl, bl, 0.5f * kCardPi, kCardPi);
  path->LineTo(0.0f, tl);
  if (tl > kCardSharpCornerRadius) path->Arc(vitrel::kPathClockwise, tl, tl, tl, kCardPi, 1.5f * kCardPi);
  path->ClosePath();
  return path;
}

// To be called before a renderer is added to the layout directly, so that shapes collected earlier
// are queued before it. Without a context, without a batch or with an empty batch it does nothing.
void FlushCardBatch(vitrel::LayoutParameter* layout, const MapMarkerDrawState& state, MapMarkerRenderCtx* ctx) {
  if (ctx == nullptr || ctx->vertexBatch == nullptr || ctx->vertexBatch->empty()) return;
  ctx->vertexBatch->flush(layout, state.renderMode == kCardRenderModeFbo);
}

vitrel::DepthStencilDesc CardShapeStencil(bool fboMode, bool clipped, uint8_t clipRole) {
  vitrel::DepthStencilDesc desc;
  desc.depth_test = 0;
  desc.depth_write = 0;
  vitrel::StencilFaceDesc face;
  // The order of the tests sets the priority: frame buffer mode turns the stencil off even for
  // clipped elements, and being clipped wins over a clip role of the element's own.
  if (fboMode || (!clipped && clipRole == kCardClipNone)) {
    face.enable = 0;
    face.reference = 0;
    face.read_mask = 0xFFFF;
    face.write_mask = 0xFFFF;
    face.compare = vitrel::kCompareAlways;
    face.pass_op = vitrel::kStencilOpKeep;
  } else if (clipped) {
    // A clipped element draws only where the masked stencil value equals the reference, and it
    // leaves the mask as it is.
    face.enable = 1;
    face.reference = kCardClipStencilRef;
    face.read_mask = kCardClipReadMask;
    face.write_mask = 0xFFFF;
    face.compare = vitrel::kCompareEqual;
    face.pass_op = vitrel::kStencilOpKeep;
  } else {
    // A clip shape passes everywhere and changes the mask under it: the write role stores the
    // reference, any remaining role sets it back to zero.
    face.enable = 1;
    face.reference = kCardClipStencilRef;
    face.read_mask = kCardClipReadMask;
    face.write_mask = kCardClipWriteMask;
    face.compare = vitrel::kCompareAlways;
    face.pass_op = clipRole == kCardClipWrite ? vitrel::kStencilOpReplace : vitrel::kStencilOpZero;
  }
  face.stencil_fail_op = vitrel::kStencilOpKeep;
  face.depth_fail_op = vitrel::kStencilOpKeep;
  // Both faces get the same rules, so a mirrored model, which reverses the winding, is masked in
  // the same way.
  desc.front = face;
  desc.back = face;
  return desc;
}

MapCardShapeRenderer::MapCardShapeRenderer(MapCardParamBuffers* params) : m_params(params) {}
MapCardShapeRenderer::~MapCardShapeRenderer() {}

bool MapCardShapeRenderer::IsReady(vitrel::RenderDrawParameter* parameter) {
  (void)parameter;
  if (m_params) {
    // Acquired before the block is read, so that the copies below take what QueueRenderer last
    // handed over. They overwrite the model and both colours each time.
    m_params->acquire();
    const MapCardParamBlock& block = m_params->renderBlock();
    canvas_2d::CardShapeRenderState* state = GetShapeState();
    memcpy(state->mvp_matrix, block.model, sizeof block.model);
    memcpy(state->color_from, block.colorA, sizeof block.colorA);
    memcpy(state->color_to, block.colorB, sizeof block.colorB);
  }
  return true;
}

// Drops the CPU mesh, the GPU buffers and the renderer together, since the renderer's settings
// belong to these buffers. sizeValues stays and is rewritten by the next build.
void CardShapeGeometry::release() {
  vertices.clear();
  indexes.clear();
  batchIndexes.clear();
  vertexBuffer.Reset();
  indexBuffer.Reset();
  renderer.Reset();
}

MapShapeMarker::MapShapeMarker()
    : MapMarkerBase(kCardElementShape), m_params(vitrel::MakeSmart<MapCardParamBuffers>(kCardParamsLocked)) {}
MapShapeMarker::~MapShapeMarker() {}

void MapShapeMarker::setRect(float x, float y, float width, float height) {
  m_rect[0] = x;
  m_rect[1] = y;
  m_rect[2] = width;
  m_rect[3] = height;
  // Marks dirty even when the values are unchanged, so a repeated call costs a rebuild at the next
  // draw.
  markDirty();
}

void MapShapeMarker::setCornerRadii(float bottomLeft, float bottomRight, float topRight, float topLeft) {
  m_radii[0] = bottomLeft;
  m_radii[1] = bottomRight;
  m_radii[2] = topRight;
  m_radii[3] = topLeft;
  markDirty();
}

void MapShapeMarker::setColor(const float rgba[4]) {
  // A new paint may change the gradient mode, which is fixed in the renderer, so the geometry is
  // dropped along with it.
  PaintSolid(rgba, m_colorA, &m_gradientMode);
  markDirty();
}

void MapShapeMarker::setGradient(const float rgbaA[4], const float rgbaB[4], uint32_t mode) {
  PaintGradient(rgbaA, rgbaB, mode, m_colorA, m_colorB, &m_gradientMode);
  markDirty();
}

void MapShapeMarker::setFilled(bool filled) {
  if (filled == m_filled) return;
  m_filled = filled;
  markDirty();
}

void MapShapeMarker::setStrokeWidth(float width) {
  if (!Changed(width, m_strokeWidth)) return;
  m_strokeWidth = width;
  markDirty();
}

void MapShapeMarker::setWidthFactor(float factor) {
  if (!Changed(factor, m_widthFactor)) return;
  m_widthFactor = factor;
  markDirty();
}

float MapShapeMarker::getFlippedX() const {
  if (m_flipMode == kCardFlipHorizontal || m_flipMode == kCardFlipHorizontalReferenced) {
    // Mirrors the span about the axis and returns its new left edge: with the axis at 100, x = 10
    // and width 30 the result is 200 - 10 - 30 = 160, for a span of 160 to 190.
    return 2.0f * m_flipAxis - m_rect[0] - m_rect[2];
  }
  return getX();
}

float MapShapeMarker::getFlippedY() const {
  if (m_flipMode == kCardFlipVertical || m_flipMode == kCardFlipVerticalReferenced) {
    // The same mirroring for the vertical modes; m_flipAxis is read as a y position here.
    return 2.0f * m_flipAxis - m_rect[1] - m_rect[3];
  }
  return getY();
}

bool MapShapeMarker::getBounds(const float* refWidth, const float* refHeight, float out[4], bool flipY) const {
  (void)refWidth;
  (void)refHeight;
  // Written as negated comparisons so that a NaN size fails as well. The width factor is not
  // applied to these bounds.
  if (!(m_rect[2] > 0.0f) || !(m_rect[3] > 0.0f) || out == nullptr) return false;
  out[0] = m_rect[0];
  out[2] = m_rect[0] + m_rect[2];
  if (flipY) {
    // Negating y swaps top and bottom, so the far edge comes first to keep out[1] below out[3]: y
    // = 20 with height 50 gives -70 and -20.
    out[1] = -(m_rect[1] + m_rect[3]);
    out[3] = -m_rect[1];
  } else {
    out[1] = m_rect[1];
    out[3] = m_rect[1] + m_rect[3];
  }
  return true;
}

bool MapShapeMarker::isInvisible(const MapMarkerDrawState& state) const {
  // A clip shape does its work through the stencil, so it has to be drawn even when its paint is
  // fully transparent.
  if (m_clipRole != kCardClipNone) return false;
  if (fabsf(state.alpha) <= kCardFloatEpsilon) return true;
  return IsClearSolid(m_gradientMode, m_colorA);
}

void MapShapeMarker::clampedRadii(float w, float h, float out[4]) const {
  // Half the shorter side is the upper limit, so two corners on one side cannot overlap: a radius
  // of 30 in a 40 x 100 rectangle becomes 20. Negative radii become 0.
  for (int i = 0; i < 4; ++i) out[i] = std::min(std::min(std::max(m_radii[i], 0.0f), w * 0.5f), h * 0.5f);
}

bool MapShapeMarker::buildGeometry(vitrel::RenderSystem* rs, float density) {
  // The factor scales the width only and leaves x in place, so the shape grows or shrinks at its
  // right side.
  const float w = m_rect[2] * m_widthFactor;
  const float h = m_rect[3];
  if (rs == nullptr || !UsableSize(w) || !UsableSize(h)) return false;
  float r[4];
  clampedRadii(w, h, r);
  // An outline lies inside its rectangle, as a view's border does: its
  // path runs half the stroke width in from the edges (else the outer half
  // would stand outside the card and be cut off in its frame buffer).
  const float inset = !m_filled && m_strokeWidth > 0.0f ? m_strokeWidth * 0.5f : 0.0f;
  // A 100 wide outline with a stroke of 4 and a radius of 10 gets a path 96 wide with a radius of
  // 8, moved in by 2. If too little would remain inside, the path falls back to the rectangle's
  // own edge.
  if (inset > 0.0f && UsableSize(w - 2.0f * inset) && UsableSize(h - 2.0f * inset)) {
    for (float& radius : r) radius = std::max(radius - inset, 0.0f);
    std::unique_ptr<vitrel::VectorPath> path =
        CardRoundedRectPath(w - 2.0f * inset, h - 2.0f * inset, r, density, m_strokeWidth);
    return BuildAndUpload(rs, path.get(), m_filled, m_rect[0] + inset, m_rect[1] + inset, &m_geometry);
  }
  std::unique_ptr<vitrel::VectorPath> path = CardRoundedRectPath(w, h, r, density, m_strokeWidth);

  return BuildAndUpload(rs, path.get(), m_filled, m_rect[0], m_rect[1], &m_geometry);
}

// The same sizes, radii and inset as in buildGeometry, but without a render system, since the mesh
// stays on the CPU. The two have to change together, or a shape would look different depending on
// how it is drawn.
bool MapShapeMarker::buildBatchGeometry(float density) {
  const float w = m_rect[2] * m_widthFactor;
  const float h = m_rect[3];
  if (!UsableSize(w) || !UsableSize(h)) return false;
  float r[4];
  clampedRadii(w, h, r);
  const float inset = !m_filled && m_strokeWidth > 0.0f ? m_strokeWidth * 0.5f : 0.0f;
  if (inset > 0.0f && UsableSize(w - 2.0f * inset) && UsableSize(h - 2.0f * inset)) {
    for (float& radius : r) radius = std::max(radius - inset, 0.0f);
    std::unique_ptr<vitrel::VectorPath> path =
        CardRoundedRectPath(w - 2.0f * inset, h - 2.0f * inset, r, density, m_strokeWidth);
    return BuildBatchMesh(path.get(), m_filled, m_rect[0] + inset, m_rect[1] + inset, &m_geometry);
  }
  std::unique_ptr<vitrel::VectorPath> path = CardRoundedRectPath(w, h, r, density, m_strokeWidth);
  return BuildBatchMesh(path.get(), m_filled, m_rect[0], m_rect[1], &m_geometry);
}

bool MapShapeMarker::writeBatch(const MapMarkerDrawState& state, MapMarkerRenderCtx* ctx) {
  const std::vector<float>& v = m_geometry.vertices;
  const uint32_t n = static_cast<uint32_t>(v.size() / kCardShapeVertexFloats);
  const float* colorB = m_gradientMode == kCardGradientNone ? m_colorA : m_colorB;
  // Holds what the records below depend on apart from the mesh itself, whose rebuild resets the
  // stamp in draw. A new input to the records has to be added here too, or old records could be
  // kept although it changed.
  BatchInputs inputs;
  memcpy(inputs.model, state.model, sizeof inputs.model);
  inputs.alpha = state.alpha;
  memcpy(inputs.rect, m_rect, sizeof inputs.rect);
  inputs.widthFactor = m_widthFactor;
  memcpy(inputs.colorA, m_colorA, sizeof inputs.colorA);
  memcpy(inputs.colorB, colorB, sizeof inputs.colorB);
  inputs.gradientMode = m_gradientMode;
  bool kept = false;
  float* out = ctx->vertexBatch->reserve(n, m_geometry.batchIndexes.data(),
                                         static_cast<uint32_t>(m_geometry.batchIndexes.size()), nullptr,
                                         CardBatchColors::kAny, m_batchStamp.keyFor(inputs), &kept);
  // The batch did not take the shape; draw then releases this mesh and renders the shape
  // separately.
  if (out == nullptr) return false;
  // The records in place still match the inputs, so writing them again is skipped.
  if (kept) return true;
  const float* m = state.model;
  // The gradient rectangle in the space the records are in.
  const float x0 = m_rect[0], y0 = m_rect[1];
  const float x1 = x0 + m_rect[2] * m_widthFactor, y1 = y0 + m_rect[3];
  // Two opposite corners are taken through the model, because the records hold transformed
  // positions and the gradient has to be measured in the same space.
  const float cx0 = m[0] * x0 + m[4] * y0 + m[12], cy0 = m[1] * x0 + m[5] * y0 + m[13];
  const float cx1 = m[0] * x1 + m[4] * y1 + m[12], cy1 = m[1] * x1 + m[5] * y1 + m[13];
  // Asked after the reservation, since the answer refers to it; it decides how PackedColor writes
  // the colours.
  const bool premultiplied = ctx->vertexBatch->reservedPremultiplied();
  const float mode = BatchGradientMode(m_gradientMode, m);
  const float multiplier = m_geometry.sizeValues[0];
  for (uint32_t i = 0; i < n; ++i) {
    const float* p = &v[i * kCardShapeVertexFloats];
    float* r = out + i * kCardVertexFloats;
    // The fade goes into the alpha of both colours, so a gradient fades at its edges just as a
    // single colour does.
    const float alpha = state.alpha * EdgeShare(p[3], p[4], multiplier);
    r[0] = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
    r[1] = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
    r[2] = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
    r[3] = PackedColor(m_colorA, alpha, premultiplied);
    r[4] = p[3];
    r[5] = p[4];
    r[6] = PackedColor(colorB, alpha, premultiplied);
    // A mirroring model swaps the corners, hence the minimum here and the absolute size below:
    // with m[0] = -1 and no shift, 10 to 40 becomes a left edge of -40 and a width of 30.
    r[7] = std::min(cx0, cx1);
    r[8] = std::min(cy0, cy1);
    r[9] = fabsf(cx1 - cx0);
    r[10] = fabsf(cy1 - cy0);
    r[11] = mode;
    r[12] = mode;
    r[13] = kCardVertexTypeShape;
  }
  return true;
}

void MapShapeMarker::draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx) {
  if (state == nullptr) return;
  if (isDirty()) {
    // Cleared before the rebuild; if building fails, the empty geometry itself makes the next draw
    // try again.
    clearDirty();
    m_geometry.release();
  }
  // Shapes of a card with a vertex batch go into it, except those that
  // take part in the clip mask: their stencil state is their own.
  const bool batched = ctx != nullptr && ctx->vertexBatch != nullptr && m_clipRole == kCardClipNone && !isClipped();
  if (batched) {
    // GPU buffers mean the shape was last drawn separately; they are freed before a mesh for the
    // batch is made.
    if (m_geometry.vertexBuffer) m_geometry.release();
    const float density = ctx->pixelDensity;
    bool built = !m_geometry.batchIndexes.empty();
    if (!built && buildBatchGeometry(density)) {
      built = true;
      // A new mesh can have the same rectangle and colours as the old one, so the stamp must not
      // let old records pass as current.
      m_batchStamp.reset();
    }
    if (built && writeBatch(*state, ctx)) {
      CountCardShapeDraw();
      return;
    }
    // Refused by the batch: the shape draws on its own.
    m_geometry.release();
  } else if (!batched && !m_geometry.batchIndexes.empty()) {
    // The shape has left the batch, for instance by becoming clipped, and its CPU mesh is of no
    // use to the separate path.
    m_geometry.release();
  }
  FlushCardBatch(layout, *state, ctx);
  vitrel::RenderSystem* rs = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  if (!m_geometry.vertexBuffer || !m_geometry.indexBuffer) {
    // Without a context the density is taken as 1, and without a layout there is no render system,
    // so the build fails and nothing is queued.
    if (!buildGeometry(rs, ctx != nullptr ? ctx->pixelDensity : 1.0f)) return;
  }
  queue(layout, state, ctx);
}

void MapShapeMarker::queue(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx) {
  vitrel::RenderSystem* rs = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  // Uses the same scaled width as the mesh, so the gradient spans the visible shape.
  const float rect[4] = {m_rect[0], m_rect[1], m_rect[2] * m_widthFactor, m_rect[3]};
  const bool fboMode = state->renderMode == kCardRenderModeFbo;
  const vitrel::DepthStencilDesc stencil = CardShapeStencil(fboMode, isClipped(), m_clipRole);
  // Covers buffers that are not ready yet too; the shape is then left out of this frame and not
  // counted.
  if (!MakeRenderer(rs, m_params.Get(), rect, m_gradientMode, stencil, false, fboMode, &m_geometry)) return;
  QueueRenderer(layout, *state, ctx, m_params.Get(), m_colorA, m_colorB, kCardShapeOrderKey, kCardShapeTokenKey,
                getTextureKey(), &m_geometry);
  CountCardShapeDraw();
}

MapLineMarker::MapLineMarker()
    : MapMarkerBase(kCardElementLine), m_params(vitrel::MakeSmart<MapCardParamBuffers>(kCardParamsLocked)) {}
MapLineMarker::~MapLineMarker() {}

void MapLineMarker::setPoints(const std::vector<Point>& points) {
  m_points = points;
  markDirty();
}

void MapLineMarker::setOrigin(const double origin[3]) { std::copy(origin, origin + 3, m_origin); }

void MapLineMarker::setStartPoint(bool on, const int32_t point[2]) {
  m_hasStart = on;
  // A null point changes only the flag and keeps the earlier coordinates.
  if (point != nullptr) {
    m_start[0] = point[0];
    m_start[1] = point[1];
  }
}

void MapLineMarker::setColor(const float rgba[4]) {
  PaintSolid(rgba, m_colorA, &m_gradientMode);
  markDirty();
}

void MapLineMarker::setGradient(const float rgbaA[4], const float rgbaB[4], uint32_t mode) {
  PaintGradient(rgbaA, rgbaB, mode, m_colorA, m_colorB, &m_gradientMode);
  markDirty();
}

void MapLineMarker::setLineWidth(float width) {
  if (!Changed(width, m_lineWidth)) return;
  m_lineWidth = width;
  markDirty();
}

bool MapLineMarker::isInvisible(const MapMarkerDrawState& state) const {
  // An element without points counts as invisible whatever its paint, which matches buildGeometry
  // refusing it.
  if (m_points.empty() || fabsf(state.alpha) <= kCardFloatEpsilon) return true;
  return IsClearSolid(m_gradientMode, m_colorA);
}

bool MapLineMarker::buildGeometry(vitrel::RenderSystem* rs, const MapMarkerDrawState& state, float density) {
  if (rs == nullptr || !UsableSize(m_lineWidth) || m_points.empty()) return false;
  std::unique_ptr<vitrel::VectorPath> path = vitrel::CreateVectorPath();
  path->SetDevicePixelRatio(density);
  path->SetLineCap(kCardLineStyle);
  path->SetLineJoin(kCardLineStyle);
  path->SetStrokeWidth(m_lineWidth);
  auto place = [&](int32_t px, int32_t py, bool move) {
    // x is subtracted from the offset while y is added, so the line is mirrored horizontally. With
    // offsets 100 and 50, origin 10 and 20 and point 5 and 7, x is 100 - 15 = 85 and y is 27 + 50
    // = 77. The sums are made in double and narrowed last, so a large origin costs little
    // precision.
    const double x = static_cast<double>(state.offsets[0]) - (m_origin[0] + px);
    const double y = m_origin[1] + py + static_cast<double>(state.offsets[1]);
    if (move) {
      path->MoveTo(static_cast<float>(x), static_cast<float>(y));
    } else {
      path->LineTo(static_cast<float>(x), static_cast<float>(y));
    }
  };
  size_t first = 0;
  // With a start point, every entry of m_points becomes a line target; otherwise the first entry
  // opens the path and the loop begins at the second.
  if (m_hasStart) {
    place(m_start[0], m_start[1], true);
  } else {
    place(m_points[0].first, m_points[0].second, true);
    first = 1;
  }
  for (size_t i = first; i < m_points.size(); ++i) place(m_points[i].first, m_points[i].second, false);
  path->ClosePath();
  const bool uploaded = BuildAndUpload(rs, path.get(), false, 0.0f, 0.0f, &m_geometry);
  float b[4];
  path->GetBounds(b);
  m_bounds[0] = b[0];
  m_bounds[1] = b[1];
  // The path reports left, top, right and bottom, while the renderer's rectangle wants width and
  // height: 10 to 110 is stored as 10 and 100.
  m_bounds[2] = b[2] - b[0];
  m_bounds[3] = b[3] - b[1];
  return uploaded;
}

void MapLineMarker::draw(vitrel::LayoutParameter* layout, MapMarkerDrawState* state, MapMarkerRenderCtx* ctx) {
  if (state == nullptr) return;
  if (isDirty()) {
    clearDirty();
    m_geometry.release();
  }
  vitrel::RenderSystem* rs = layout != nullptr ? layout->GetRenderSystem() : nullptr;
  if (!m_geometry.vertexBuffer || !m_geometry.indexBuffer) {
    if (!buildGeometry(rs, *state, ctx != nullptr ? ctx->pixelDensity : 1.0f)) return;
  }
  // m_bounds is filled by buildGeometry, so it must have run before this. The empty descriptor
  // only fills the argument, as `true` selects the preset.
  if (!MakeRenderer(rs, m_params.Get(), m_bounds, m_gradientMode, vitrel::DepthStencilDesc(), true,
                    state->renderMode == kCardRenderModeFbo, &m_geometry)) {
    return;
  }
  // Flushed only once the renderer exists, so a line that cannot be drawn yet does not split the
  // batch.
  FlushCardBatch(layout, *state, ctx);
  QueueRenderer(layout, *state, ctx, m_params.Get(), m_colorA, m_colorB, kCardLineOrderKey, 0, getTextureKey(),
                &m_geometry);
}

}  // namespace veld
