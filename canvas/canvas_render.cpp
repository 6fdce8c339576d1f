/*
 * Records 2D canvas drawing as a list of calls and replays them in recording order when Flush
 * runs. The recording methods copy vertices, path ranges and paint blocks into growable arrays and
 * tie them to a call by offset, since the arrays may move as they grow. Flush uploads the vertices
 * once, binds target and scissor for each call and passes it to DrawCall, which splits it into
 * passes for DrawPass. Fills and clips count winding in the stencil, while the clip itself lives
 * in the target's depth buffer. Flush ends by emptying the arrays but keeps their memory.
 */
#include "canvas/canvas_render.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <type_traits>

#include "canvas/canvas_technique_library.h"
#include "canvas/canvas_texture_codes.h"
#include "render/pipeline/stage_registry.h"
#include "render/system/gpu_buffer.h"
#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_states.h"
#include "render/system/render_target.h"
#include "render/system/technique.h"
#include "render/system/texture.h"
#include "techniques/materials/material_renderer.h"

namespace canvas_2d {
namespace {

static_assert(std::is_trivially_copyable<CanvasDrawCall>::value, "calls are moved by realloc");
static_assert(std::is_trivially_copyable<CallPath>::value, "call paths are moved by realloc");
// Three position floats, then two texture coordinates. Flush feeds the array to the buffer as it
// is and sets both streams from this size, so padding or a new field would shift what the vertex
// shader reads.
static_assert(sizeof(RenderVertex) == 20, "five floats a vertex");

constexpr int32_t kMinCalls = 128;
constexpr int32_t kMinPaths = 128;
constexpr int32_t kMinVertices = 4096;
constexpr int32_t kCoverVertices = 4;
// Degenerate vertices that join two strips into one.
constexpr int32_t kJoinVertices = 2;
constexpr uint8_t kRenderStreamCount = 2;
constexpr uint32_t kVertexBytes = sizeof(RenderVertex);
constexpr uint32_t kTexcoordOffset = 3 * sizeof(float);
constexpr uint32_t kVertexUsage = vitrel::kBufferResidencyGpu | vitrel::kBufferFrequencyDynamic;
constexpr uint32_t kPushViewportAndScissor = vitrel::kPushViewport | vitrel::kPushScissor;
// Named canvases compete for ids 2 to 9; id 1 serves unnamed ones and those that find no free id.
constexpr int32_t kFirstNamedTraceId = 2;
constexpr int32_t kLastNamedTraceId = 9;
constexpr int32_t kDefaultTraceId = 1;
constexpr float kCoverU = 0.5f;
constexpr float kCoverV = 1.0f;
// In clip space 1 becomes window depth 1.0 and -1 becomes 0.0, because BindTarget sets the depth
// range to 0..1. Ordinary draws are stored at 0 and land between them, at 0.5.
constexpr float kClipDepth = 1.0f;
constexpr float kClipOutsideDepth = -1.0f;
// Larger than a viewport side can be, as those are 16-bit values of at most 32767.
constexpr float kClipReach = 32768.0f;
constexpr uint32_t kRenderImageBlockBytes = 32;
// Uniform blocks start on 16-byte boundaries.
constexpr int32_t kBlockAlign = 16;
constexpr uint32_t kFrontClockwise = 0;
constexpr uint32_t kFrontCounterClockwise = 1;

// Grows `*array` to hold `need` elements; false when the reallocation fails.
template <typename T>
bool Grow(T** array, int32_t* capacity, int32_t need, int32_t minimum) {
  if (need <= *capacity) return true;
  // Half the old capacity goes on top of the need, so that small requests don't reallocate each
  // time: with 128 calls held, the 129th asks for 129 + 64 = 193. The sum is 64-bit so that it can
  // be checked before it is narrowed.
  const int64_t grown = static_cast<int64_t>(std::max(need, minimum)) + *capacity / 2;
  // Keeps the size in bytes within INT32_MAX; for 20-byte vertices that allows 107374182 elements.
  if (grown > INT32_MAX / static_cast<int64_t>(sizeof(T))) return false;
  void* p = realloc(*array, static_cast<size_t>(grown) * sizeof(T));
  // A failed realloc leaves the old block in place, and pointer and capacity are still unchanged
  // here, so what was recorded before stays usable.
  if (p == nullptr) return false;
  *array = static_cast<T*>(p);
  *capacity = static_cast<int32_t>(grown);
  return true;
}

// The reference is 0 for each face made here, so "equal" means a count of zero and "not equal" any
// other count.
vitrel::StencilFaceDesc Face(uint8_t enable, uint32_t compare, uint32_t fail, uint32_t depth_fail, uint32_t pass,
                             uint16_t mask) {
  vitrel::StencilFaceDesc f;
  f.enable = enable;
  f.reference = 0;
  f.read_mask = mask;
  f.write_mask = mask;
  f.compare = compare;
  f.stencil_fail_op = fail;
  f.depth_fail_op = depth_fail;
  f.pass_op = pass;
  return f;
}

// A call expects to find the stencil at zero. The winding and stroke-base modes leave counts
// behind, so a later pass of the same call has to zero them with one of the two reset modes.
enum StencilMode : int32_t {
  kStencilOff,
  kStencilWinding,
  kStencilOutside,
  kStencilInsideReset,
  kStencilStrokeBase,
  kStencilReset,
};

// Sets the stencil faces only; DrawPass fills in the depth test on the result.
vitrel::DepthStencilDesc StencilDesc(StencilMode mode) {
  using namespace vitrel;
  constexpr uint16_t kMask = 0xFF;
  DepthStencilDesc d;
  switch (mode) {
    case kStencilOff:
      d.front = d.back = Face(0, kCompareAlways, kStencilOpKeep, kStencilOpKeep, kStencilOpKeep, 0xFFFF);
      break;
    // Front triangles add one and back triangles take one away. The wrap keeps the sum independent
    // of drawing order: a back triangle drawn first takes 0 to 255 and a front one brings it back
    // to 0, where a clamped count would end at 1.
    case kStencilWinding:
      d.front = Face(1, kCompareAlways, kStencilOpKeep, kStencilOpKeep, kStencilOpIncrementWrap, kMask);
      d.back = Face(1, kCompareAlways, kStencilOpKeep, kStencilOpKeep, kStencilOpDecrementWrap, kMask);
      break;
    case kStencilOutside:
      d.front = d.back = Face(1, kCompareEqual, kStencilOpKeep, kStencilOpKeep, kStencilOpKeep, kMask);
      break;
    // Zero is written on all three outcomes, so pixels that fail the depth test against a clip are
    // cleaned up too and don't leak a count into the next call.
    case kStencilInsideReset:
      d.front = d.back = Face(1, kCompareNotEqual, kStencilOpZero, kStencilOpZero, kStencilOpZero, kMask);
      break;
    // The first fragment on a pixel finds 0 and raises it to 1; later ones of the same stroke find
    // 1 and fail. A translucent stroke that crosses itself is therefore blended once per pixel.
    case kStencilStrokeBase:
      d.front = d.back = Face(1, kCompareEqual, kStencilOpKeep, kStencilOpKeep, kStencilOpIncrement, kMask);
      break;
    case kStencilReset:
      d.front = d.back = Face(1, kCompareAlways, kStencilOpZero, kStencilOpZero, kStencilOpZero, kMask);
      break;
  }
  return d;
}

}  // namespace

// Clip passes choose one of the last two modes, since they build the depth values that the first
// mode tests against.
enum PassDepth : int32_t {
  kDepthByClip,
  kDepthOff,
  kDepthWriteAlways,
};

// One pass of a call: technique and block, states and draw parts.
struct CanvasRender::Pass {
  uint64_t technique = 0;
  // -1 means that the technique gets no paint block; DrawPass then leaves that parameter alone.
  int32_t uniform_offset = -1;
  int32_t uniform_size = 0;
  StencilMode stencil = kStencilOff;
  bool colour = true;
  uint32_t front_face = kFrontCounterClockwise;
  // Depth: tested where the target holds a clip (the default), off, or
  // written everywhere the pass draws.
  int32_t depth = kDepthByClip;
  // Draw parts: vertex ranges (first, count).
  const int32_t* firsts = nullptr;
  // Both range pointers are borrowed, at times from locals of DrawCall. That is enough because
  // DrawPass reads the numbers out before it returns.
  const int32_t* counts = nullptr;
  int32_t stride = 1;  // ints between consecutive ranges
  int32_t part_count = 0;
  // Textures of every part.
  vitrel::Texture* const* textures = nullptr;
  uint32_t texture_count = 0;
  // Has to be set before DrawPass, which dereferences it for the blend factors.
  const RenderCompositeOperationState* composite = nullptr;
};

// Turns one blend bit into the factor code for BlendDesc. A value that isn't exactly one of the
// listed bits answers -1, on which DrawPass replaces all four factors.
int32_t BlendFactorOfBit(uint32_t bit) {
  switch (bit) {
    case kBlendZero:
      return 0;
    case kBlendOne:
      return 1;
    case kBlendSrcColor:
      return 2;
    case kBlendOneMinusSrcColor:
      return 3;
    case kBlendSrcAlpha:
      return 4;
    case kBlendOneMinusSrcAlpha:
      return 5;
    case kBlendDstAlpha:
      return 6;
    case kBlendOneMinusDstAlpha:
      return 7;
    case kBlendDstColor:
      return 8;
    case kBlendOneMinusDstColor:
      return 9;
    case kBlendSrcAlphaSaturate:
      return 10;
    default:
      return -1;
  }
}

// Takes the fan's vertices alternately from both ends, so that a strip covers the same convex
// outline. For n = 5 the order is 0, 1, 4, 2, 3, which gives the triangles 0-1-4, 1-4-2 and 4-2-3.
// Up to three vertices need no reordering.
int32_t FanToStripIndex(int32_t k, int32_t n) {
  if (n < 4 || k < 2) return k;
  return (k % 2) == 0 ? n - k / 2 : (k + 1) / 2;
}

CanvasRender::CanvasRender() = default;

CanvasRender::~CanvasRender() { Release(); }

bool CanvasRender::Init(vitrel::RenderSystem* rs, const std::string& name) {
  rs_ = rs;
  // A null render system still counts as success: calls can be recorded, and Flush discards them
  // undrawn.
  if (rs_ == nullptr) return true;
  // A repeated Init keeps the command it has; after Release a new one is made.
  if (!command_) {
    command_ = vitrel::SmartPtr<vitrel::RenderCommand>::Adopt(rs_->CreateRenderObject());
    if (command_) {
      vitrel::RenderGeometry* geometry = command_->GetOrCreateRenderGeometry();
      geometry->Reset(1);
      // Two streams read the one vertex buffer, positions and texture coordinates; Flush attaches
      // them once the buffer exists.
      geometry->Streams().Resize(kRenderStreamCount);
    }
  }
  const std::string trace = "canvas" + name;
  if (name.empty()) {
    trace_id_ = kDefaultTraceId;
    rs_->SetGraphTraceInfo(kDefaultTraceId, trace);
  } else {
    // Takes the first id that the render system accepts and stops there, so that one canvas holds
    // at most one of the eight named ids.
    for (int32_t id = kFirstNamedTraceId; id <= kLastNamedTraceId; ++id) {
      if (rs_->SetGraphTraceInfo(static_cast<uint16_t>(id), trace)) {
        trace_id_ = id;
        break;
      }
    }
    // The value 0x7FFFFFFF stands for "no id yet". It is still there when ids 2 to 9 were all
    // refused, and the canvas then falls back to id 1.
    if (trace_id_ == 0x7FFFFFFF) trace_id_ = kDefaultTraceId;
  }
  return true;
}

namespace {

// `count` fan-order vertices as a strip at `out`, at depth z.
void StoreStrip(RenderVertex* out, const RenderVertex* fan, int32_t count, float z) {
  for (int32_t k = 0; k < count; ++k) {
    // `out` and `fan` must not overlap: with five vertices out[2] takes fan[4], and out[3] then
    // still needs the old fan[2].
    out[k] = fan[FanToStripIndex(k, count)];
    out[k].z = z;
  }
}

// `count` vertices as they are at `out`, at depth z.
void StoreCopy(RenderVertex* out, const RenderVertex* vertices, int32_t count, float z) {
  for (int32_t k = 0; k < count; ++k) {
    out[k] = vertices[k];
    out[k].z = z;
  }
}

// The quad covering `bounds` at `out`, at depth z.
void WriteCoverQuad(RenderVertex* out, const float bounds[4], float z) {
  const float min_x = bounds[0], min_y = bounds[1], max_x = bounds[2], max_y = bounds[3];
  // Corners in strip order, the two right ones first, so the two triangles share the diagonal
  // between (max_x, min_y) and (min_x, max_y). The texture coordinates are equal at all corners
  // and so don't vary across the quad.
  const RenderVertex quad[kCoverVertices] = {{max_x, max_y, z, kCoverU, kCoverV},
                                             {max_x, min_y, z, kCoverU, kCoverV},
                                             {min_x, max_y, z, kCoverU, kCoverV},
                                             {min_x, min_y, z, kCoverU, kCoverV}};
  memcpy(out, quad, sizeof quad);
}

// A viewport value as the render system keeps it: within 16 bits, NaN 0.
int16_t ViewportValue(float v) {
  // NaN alone is unequal to itself. It is caught here because converting it to an integer is
  // undefined, as is converting a float out of range, hence the clamp below: 40000 becomes 32767.
  if (!(v == v)) return 0;
  return static_cast<int16_t>(std::min(std::max(v, static_cast<float>(INT16_MIN)), static_cast<float>(INT16_MAX)));
}
}  // namespace

void CanvasRender::SetViewport(float x, float y, float width, float height) {
  // This viewport applies to calls whose target isn't found or can't be pushed. BindTarget reads
  // it during Flush, so a change also affects calls recorded earlier but not yet flushed.
  default_viewport_.x = ViewportValue(x);
  default_viewport_.y = ViewportValue(y);
  default_viewport_.width = ViewportValue(width);
  default_viewport_.height = ViewportValue(height);
}

// --- reservations --------------------------------------------------------------

CanvasDrawCall* CanvasRender::AllocCall() {
  // The returned pointer holds until the next AllocCall, which may move the array. Paths, vertices
  // and uniforms live in arrays of their own and can grow while a call is being filled in.
  if (!Grow(&calls_, &call_capacity_, call_count_ + 1, kMinCalls)) return nullptr;
  CanvasDrawCall* call = &calls_[call_count_++];
  *call = CanvasDrawCall();
  // -1 marks what has not been given yet; a block offset left at -1 tells DrawPass to upload no
  // block.
  call->uniform_offset_a = -1;
  call->uniform_offset_b = -1;
  call->vertex_base = -1;
  call->vertex_count = -1;
  return call;
}

// Answers an index rather than a pointer, since a later reservation may move the array. Zero paths
// are valid and answer the current end; -1 means failure.
int32_t CanvasRender::AllocPaths(int32_t n) {
  if (n < 0 || !Grow(&paths_, &path_capacity_, path_count_ + n, kMinPaths)) return -1;
  const int32_t first = path_count_;
  path_count_ += n;
  return first;
}

// The reserved vertices are not initialised; the caller writes them. Consecutive reservations are
// adjacent, which MergeGlyphQuad relies on to lengthen the last call.
int32_t CanvasRender::AllocVertices(int32_t n) {
  if (n < 0 || !Grow(&vertices_, &vertex_capacity_, vertex_count_ + n, kMinVertices)) return -1;
  const int32_t first = vertex_count_;
  vertex_count_ += n;
  return first;
}

int32_t CanvasRender::AllocUniforms(int32_t n) {
  // Blocks start aligned so that they can be read as float vectors.
  const int32_t start = (uniform_count_ + kBlockAlign - 1) / kBlockAlign * kBlockAlign;
  // The padding counts as used space: with 40 bytes taken, a block of 32 starts at 48 and the
  // count becomes 80.
  if (n < 0 || !Grow(&uniforms_, &uniform_capacity_, start + n, 0)) return -1;
  uniform_count_ = start + n;
  return start;
}

// Reserves and fills the paint block for one pass. `offset` and `size` are written on success
// alone, so a caller's -1 survives a failure.
bool CanvasRender::MakeBlock(uint64_t technique, const CanvasBrush& brush, float stroke_width, float fringe,
                             float threshold, int32_t* offset, int32_t* size) {
  const uint32_t bytes = PaintBlockSize(technique);
  // A technique with a block size of zero can't be recorded through here; passes that need no
  // block leave their offset at -1 instead.
  if (bytes == 0) return false;
  PaintImage image;
  const PaintImage* image_ptr = nullptr;
  if (brush.image_id != 0) {
    const CanvasTexture* t = FindTexture(brush.image_id);
    // An image id without a texture fails the block, and the recording methods then drop the whole
    // call.
    if (t == nullptr) return false;
    image.kind = t->kind;
    image.flags = t->flags;
    image_ptr = &image;
  }
  const int32_t at = AllocUniforms(static_cast<int32_t>(bytes));
  if (at < 0) return false;
  // The address is formed after AllocUniforms, because that call may have moved `uniforms_`.
  if (!FillPaintBlock(technique, brush, stroke_width, fringe, threshold, image_ptr, uniforms_ + at)) return false;
  *offset = at;
  *size = static_cast<int32_t>(bytes);
  return true;
}

void CanvasRender::SetCallScissor(CanvasDrawCall* call, const CanvasBrush& brush) {
  call->scissor_enabled = brush.scissor_enabled ? 1 : 0;
  if (brush.scissor_enabled) memcpy(call->scissor, brush.scissor, sizeof call->scissor);
}

// Writes each path's fill (strip order) and fringe ranges from the call's
// vertex base; answers the next free vertex.
int32_t CanvasRender::RecordPathRanges(CanvasDrawCall* call, const CanvasSubPath* paths, int32_t path_count, float z,
                                       bool keep_orientation, bool fills, bool join) {
  // The caller must have reserved room through ReservePathVertices: vertices are written from here
  // onwards for each fill, fringe and join.
  int32_t next = call->vertex_base;
  for (int32_t i = 0; i < path_count; ++i) {
    const CanvasSubPath& p = paths[i];
    CallPath& out = paths_[call->path_offset + i];
    // Starts from the default ranges, which stay in place for a fill or fringe that this path
    // doesn't have.
    out = CallPath();
    if (keep_orientation) out.counter_clockwise = p.area > 0.0f ? 1 : 0;
    // A count without a pointer, or the reverse, is treated as nothing to draw.
    const bool has_fill = fills && p.fill_count > 0 && p.fill != nullptr;
    const bool has_fringe = p.stroke_count > 0 && p.stroke != nullptr;
    if (has_fill) {
      out.fill_first = next;
      out.fill_count = p.fill_count;
      StoreStrip(vertices_ + next, p.fill, p.fill_count, z);
      next += p.fill_count;
    }
    // With vertex base 100, a fill of 4 and a fringe of 10, the fill takes 100 to 103, the join
    // 104 and 105, and the fringe 106 to 115. The joined range then starts at 100 and holds 4 + 2
    // + 10 = 16 vertices.
    if (join && has_fill && has_fringe) {
      // Two degenerate triangles carry the strip from the fill's last
      // vertex to the fringe's first: fill and fringe are one strip.
      vertices_[next] = vertices_[next - 1];
      vertices_[next + 1] = p.stroke[0];
      vertices_[next + 1].z = z;
      // A call has room for one joined range, so `join` belongs to calls with a single path;
      // RenderFill requests it in that case alone.
      call->triangle_offset = out.fill_first;
      call->triangle_count = p.fill_count + kJoinVertices + p.stroke_count;
      next += kJoinVertices;
    }
    if (has_fringe) {
      out.fringe_first = next;
      out.fringe_count = p.stroke_count;
      StoreCopy(vertices_ + next, p.stroke, p.stroke_count, z);
      next += p.stroke_count;
    }
  }
  return next;
}

namespace {

// Whether one path's fill and fringe can be drawn as one strip.
bool Joinable(const CanvasSubPath& p) {
  // Has to agree with the fill and fringe tests in RecordPathRanges, since the room for the two
  // join vertices is reserved on this answer.
  return p.fill_count > 0 && p.fill != nullptr && p.stroke_count > 0 && p.stroke != nullptr;
}

// Adds in 64 bits and answers -1 beyond half of INT32_MAX, which leaves headroom for the few extra
// vertices that callers add. Negative counts add nothing. Counts without a pointer are included,
// so the result can exceed what is written but not fall short.
int32_t SumVertices(const CanvasSubPath* paths, int32_t count) {
  int64_t total = 0;
  for (int32_t i = 0; i < count; ++i) {
    total += std::max(paths[i].fill_count, 0) + std::max(paths[i].stroke_count, 0);
  }
  return total > INT32_MAX / 2 ? -1 : static_cast<int32_t>(total);
}

}  // namespace

CanvasDrawCall* CanvasRender::BeginPathCall(int32_t type, int32_t target_id, const CanvasBrush& brush,
                                            const RenderCompositeOperationState& composite, int32_t image_id,
                                            const CanvasSubPath* paths, int32_t path_count) {
  // No paths at all is valid, even with a null pointer; a clip without paths uses this.
  if (path_count < 0 || (path_count > 0 && paths == nullptr)) return nullptr;
  CanvasDrawCall* call = AllocCall();
  if (call == nullptr) return nullptr;
  call->type = type;
  call->target_id = target_id;
  // Reserved after the call, so a failure here has to take the call back. The pointer `call` stays
  // valid because only the path array can move.
  const int32_t first_path = AllocPaths(path_count);
  if (first_path < 0) {
    DropCall();
    return nullptr;
  }
  call->path_offset = first_path;
  call->path_count = path_count;
  call->image_count = 1;
  call->composite = composite;
  call->image_ids[0] = image_id;
  SetCallScissor(call, brush);
  return call;
}

bool CanvasRender::StoreCallStrip(CanvasDrawCall* call, const RenderVertex* vertices, int32_t count) {
  const int32_t base = AllocVertices(count);
  if (base < 0) return false;
  // The drawn range equals the stored range; MergeGlyphQuad checks for this before it appends to a
  // call.
  call->triangle_offset = call->vertex_base = base;
  call->triangle_count = call->vertex_count = count;
  // Depth 0 puts the strip at window depth 0.5, between the open and cut values of a clip.
  StoreStrip(vertices_ + base, vertices, count, 0.0f);
  return true;
}

bool CanvasRender::ReservePathVertices(CanvasDrawCall* call, const CanvasSubPath* paths, int32_t path_count,
                                       int32_t extra) {
  const int32_t sum = SumVertices(paths, path_count);
  // `extra` is for vertices the paths don't supply themselves: cover quads or the join of a convex
  // fill.
  const int32_t base = sum < 0 ? -1 : AllocVertices(sum + extra);
  if (base < 0) return false;
  call->vertex_base = base;
  call->vertex_count = sum + extra;
  return true;
}

// --- recording -----------------------------------------------------------------

void CanvasRender::RenderFill(int32_t target_id, const CanvasBrush& brush,
                              const RenderCompositeOperationState& composite, const CanvasSubPath* paths,
                              int32_t path_count, const float bounds[4], float fringe) {
  // Null means that nothing was recorded, and the fill is silently left out. From here on each
  // failure drops the call, so Flush doesn't meet a half-built one.
  CanvasDrawCall* call = BeginPathCall(kCallFill, target_id, brush, composite, brush.image_id, paths, path_count);
  if (call == nullptr) return;
  call->triangle_count = kCoverVertices;
  // A convex fill's fringe is drawn with the fill's paint: both go into one
  // strip (the joined range), drawn at once when fringes are on.
  int32_t extra = kCoverVertices;
  bool join = false;
  // A single convex path overlaps itself nowhere, so it can be painted directly without counting
  // winding in the stencil, and it needs no cover quad.
  if (path_count == 1 && paths[0].convex) {
    call->type = kCallConvexFill;
    // Stays 0 unless RecordPathRanges joins fill and fringe. DrawCall reads 0 as "draw the two
    // ranges separately".
    call->triangle_count = 0;
    join = Joinable(paths[0]);
    extra = join ? kJoinVertices : 0;
  }
  if (!ReservePathVertices(call, paths, path_count, extra)) return DropCall();
  const int32_t next = RecordPathRanges(call, paths, path_count, 0.0f, true, true, join);
  const uint64_t technique = ChooseTechnique(brush, false);
  if (call->type == kCallFill) {
    // The cover quad comes right behind the path vertices, in the four places reserved as extra.
    call->triangle_offset = next;
    WriteCoverQuad(vertices_ + next, bounds, 0.0f);
    // The stencil passes use technique a without a block, since they write no colour. The paint
    // belongs to technique b, for the fringe and the cover quad.
    call->technique_a = CANVAS_TECH_SIMPLE;
    call->technique_b = technique;
    if (!MakeBlock(technique, brush, fringe, fringe, -1.0f, &call->uniform_offset_b, &call->uniform_size_b)) {
      return DropCall();
    }
  } else {
    call->technique_a = technique;
    if (!MakeBlock(technique, brush, fringe, fringe, -1.0f, &call->uniform_offset_a, &call->uniform_size_a)) {
      return DropCall();
    }
  }
}

void CanvasRender::RenderStroke(int32_t target_id, const CanvasBrush& brush,
                                const RenderCompositeOperationState& composite, const CanvasSubPath* paths,
                                int32_t path_count, float fringe, float stroke_width) {
  CanvasDrawCall* call = BeginPathCall(kCallStroke, target_id, brush, composite, brush.image_id, paths, path_count);
  if (call == nullptr) return;
  if (!ReservePathVertices(call, paths, path_count, 0)) return DropCall();
  // A stroke's geometry is all in the fringe ranges, so fills are left out even where a path has
  // one.
  RecordPathRanges(call, paths, path_count, 0.0f, false, false);
  const uint64_t technique = ChooseTechnique(brush, false);
  call->technique_a = technique;
  if (!MakeBlock(technique, brush, stroke_width, fringe, -1.0f, &call->uniform_offset_a, &call->uniform_size_a)) {
    return DropCall();
  }
  // Stencil strokes are drawn with two blocks that differ in the threshold. DrawCall reads the
  // same flag at flush time, so it must not be switched on between recording and Flush: the second
  // block would be missing.
  if ((flags_ & kRenderFlagStencilStrokes) != 0) {
    call->technique_b = technique;
    if (!MakeBlock(technique, brush, stroke_width, fringe, kStencilStrokeThreshold, &call->uniform_offset_b,
                   &call->uniform_size_b)) {
      return DropCall();
    }
  }
}

void CanvasRender::RenderGlyphQuad(int32_t target_id, const CanvasBrush& brush,
                                   const RenderCompositeOperationState& composite, int32_t image_id,
                                   const RenderVertex* vertices, int32_t count) {
  if (count < 0 || (count > 0 && vertices == nullptr)) return;
  // Consecutive quads of one paint and atlas are gathered into the last call, which saves a draw
  // per glyph quad. Where that isn't possible, a call of its own follows.
  if (count > 0 && MergeGlyphQuad(target_id, brush, composite, image_id, vertices, count)) return;
  CanvasDrawCall* call = AllocCall();
  if (call == nullptr) return;
  call->type = kCallGlyphQuad;
  call->target_id = target_id;
  call->composite = composite;
  SetCallScissor(call, brush);
  call->image_ids[0] = image_id;
  call->image_count = 1;
  // A gradient brush can bring an image of its own, which goes second behind the glyph image.
  // MergeGlyphQuad refuses gradient brushes, so merged calls have one image.
  if (brush.gradient != nullptr) {
    call->image_ids[1] = brush.image_id;
    call->image_count = 2;
  }
  if (!StoreCallStrip(call, vertices, count)) return DropCall();
  // The glyph paint's image is the atlas, not the brush's pattern.
  CanvasBrush glyph = brush;
  // With the id cleared, MakeBlock looks up no pattern texture and can't fail on a missing one.
  if (brush.gradient == nullptr) glyph.image_id = 0;
  call->technique_a = ChooseTechnique(brush, true);
  if (!MakeBlock(call->technique_a, glyph, 0.0f, 0.0f, 0.0f, &call->uniform_offset_a, &call->uniform_size_a)) {
    return DropCall();
  }
}

bool CanvasRender::MergeGlyphQuad(int32_t target_id, const CanvasBrush& brush,
                                  const RenderCompositeOperationState& composite, int32_t image_id,
                                  const RenderVertex* vertices, int32_t count) {
  // Only onto the last call, of the same texture, target, composite,
  // scissor and paint, whose vertices end the vertex array.
  if (call_count_ == 0 || brush.gradient != nullptr) return false;
  // The reference survives the reservations below, as those grow the uniform and vertex arrays but
  // not the calls.
  CanvasDrawCall& last = calls_[call_count_ - 1];
  if (last.type != kCallGlyphQuad || last.image_count != 1 || last.image_ids[0] != image_id ||
      last.target_id != target_id || last.vertex_base + last.vertex_count != vertex_count_ ||
      last.triangle_offset != last.vertex_base || last.triangle_count != last.vertex_count ||
      memcmp(&last.composite, &composite, sizeof composite) != 0) {
    return false;
  }
  // Normalised to 0 or 1, the form SetCallScissor stores. The rectangles are compared only when
  // scissoring is on.
  const uint8_t scissor = brush.scissor_enabled ? 1 : 0;
  if (last.scissor_enabled != scissor ||
      (scissor != 0 && memcmp(last.scissor, brush.scissor, sizeof last.scissor) != 0)) {
    return false;
  }
  CanvasBrush glyph = brush;
  glyph.image_id = 0;
  if (ChooseTechnique(brush, true) != last.technique_a) return false;
  // The paint block is made and compared with the last call's, then given
  // back.
  const int32_t uniforms_before = uniform_count_;
  int32_t offset = -1, size = 0;
  // MakeBlock may move the uniform array, so both blocks are addressed by offset afterwards.
  const bool made = MakeBlock(last.technique_a, glyph, 0.0f, 0.0f, 0.0f, &offset, &size);
  const bool same = made && size == last.uniform_size_a && last.uniform_offset_a >= 0 &&
                    memcmp(uniforms_ + offset, uniforms_ + last.uniform_offset_a, static_cast<size_t>(size)) == 0;
  // Restoring the count releases the trial block whether or not it matched, since the last call
  // already holds an equal one.
  uniform_count_ = uniforms_before;
  if (!same) return false;
  const int32_t at = AllocVertices(kJoinVertices + count);
  if (at < 0) return false;
  // With a last call of 6 vertices at 10 to 15 and 6 new ones, `at` is 16: 16 repeats 15, 17
  // repeats 18, and the new strip fills 18 to 23. The call then holds 6 + 2 + 6 = 14 vertices. The
  // repeated corners make triangles without area, so nothing shows between the quads.
  StoreStrip(vertices_ + (at + kJoinVertices), vertices, count, 0.0f);
  vertices_[at] = vertices_[at - 1];
  vertices_[at + 1] = vertices_[at + kJoinVertices];
  last.vertex_count += kJoinVertices + count;
  last.triangle_count = last.vertex_count;
  return true;
}

void CanvasRender::RenderImage(int32_t target_id, const CanvasBrush& brush,
                               const RenderCompositeOperationState& composite, const float tint[4], int32_t image_id,
                               const RenderVertex* vertices, int32_t count) {
  if (image_id <= 0 || count < 0 || (count > 0 && vertices == nullptr)) return;
  // The texture is needed now for its premultiplied flag, and DrawCall looks it up again by id
  // when it draws.
  const CanvasTexture* texture = FindTexture(image_id);
  if (texture == nullptr) return;
  CanvasDrawCall* call = AllocCall();
  if (call == nullptr) return;
  call->type = kCallImageQuad;
  call->image_ids[0] = image_id;
  call->target_id = target_id;
  call->image_count = 1;
  call->composite = composite;
  SetCallScissor(call, brush);
  if (!StoreCallStrip(call, vertices, count)) return DropCall();
  call->technique_a = CANVAS_TECH_IMG;
  const int32_t at = AllocUniforms(kRenderImageBlockBytes);
  if (at < 0) return DropCall();
  // The tint's colour is multiplied by its alpha: (1, 0.5, 0, 0.5) is stored as (0.5, 0.25, 0,
  // 0.5). The fifth float is 1 for textures whose colour isn't premultiplied yet, 0 otherwise; the
  // remaining three are zero.
  float block[kRenderImageBlockBytes / sizeof(float)] = {tint[0] * tint[3], tint[1] * tint[3], tint[2] * tint[3],
                                                         tint[3],
                                                         (texture->flags & kImageFlagPremultiplied) != 0 ? 0.0f : 1.0f};
  memcpy(uniforms_ + at, block, sizeof block);
  call->uniform_offset_a = at;
  call->uniform_size_a = kRenderImageBlockBytes;
}

void CanvasRender::RenderClearColour(int32_t target_id) {
  CanvasDrawCall* call = AllocCall();
  if (call == nullptr) return;
  // Clears are recorded like draws so that they keep their place among them. Flush runs them even
  // if the list holds no vertices at all.
  call->type = kCallClearColour;
  call->target_id = target_id;
  call->vertex_base = 0;
  call->vertex_count = 0;
}

void CanvasRender::RenderClipReset(int32_t target_id) {
  CanvasDrawCall* call = AllocCall();
  if (call == nullptr) return;
  call->type = kCallClipReset;
  call->target_id = target_id;
  call->vertex_base = 0;
  call->vertex_count = 0;
}

void CanvasRender::RenderClip(int32_t target_id, const CanvasBrush& brush, const float bounds[4],
                              const CanvasSubPath* paths, int32_t path_count, float fringe) {
  // The clip only writes the stencil: no colour reaches the target.
  const RenderCompositeOperationState stencil_only = {kBlendZero, kBlendOne, kBlendZero, kBlendOne};
  CanvasDrawCall* call = BeginPathCall(kCallClip, target_id, brush, stencil_only, 0, paths, path_count);
  if (call == nullptr) return;
  call->triangle_count = kCoverVertices;
  // Room for two quads behind the paths: the shape's bounds and the one that covers everything.
  if (!ReservePathVertices(call, paths, path_count, 2 * kCoverVertices)) return DropCall();
  const int32_t next = RecordPathRanges(call, paths, path_count, kClipDepth, false, true);
  call->triangle_offset = next;
  WriteCoverQuad(vertices_ + next, bounds, kClipDepth);
  // Everything a target can hold, at window depth 0: what lies outside
  // the shape is cut with it.
  const float everywhere[4] = {-kClipReach, -kClipReach, kClipReach, kClipReach};
  // DrawCall finds this quad four vertices after the cover range, so the two must stay adjacent
  // and in this order.
  WriteCoverQuad(vertices_ + (next + kCoverVertices), everywhere, kClipOutsideDepth);
  call->technique_a = CANVAS_TECH_SIMPLE;
  call->technique_b = CANVAS_TECH_FILLGRAD;
  CanvasBrush plain = brush;
  // Image and gradient are taken out because the clip writes no colour; without an id, MakeBlock
  // has no texture to look up.
  plain.image_id = 0;
  plain.gradient = nullptr;
  if (!MakeBlock(CANVAS_TECH_FILLGRAD, plain, fringe, fringe, -1.0f, &call->uniform_offset_b, &call->uniform_size_b)) {
    return DropCall();
  }
}

void CanvasRender::RenderCallback(int32_t target_id, const CanvasBrush& brush, RenderCallbackFn callback,
                                  void* user_data) {
  CanvasDrawCall* call = AllocCall();
  if (call == nullptr) return;
  call->target_id = target_id;
  SetCallScissor(call, brush);
  call->callback = callback;
  call->user_data = user_data;
  // A callback call has no vertices or blocks. DrawCall runs the callback in its turn, with the
  // call's target bound.
  call->type = kCallCallback;
  call->vertex_base = 0;
  call->vertex_count = 0;
}

// --- flush ---------------------------------------------------------------------

void CanvasRender::Flush(int32_t frame_index) {
  // Without a render system or command the calls are not drawn, yet the arrays are still emptied
  // at the end, so they don't pile up from frame to frame.
  if (call_count_ > 0 && rs_ != nullptr && command_) {
    vitrel::SetGlobalParameter(kProgressMarkerKey, kProgressMarkerCanvas);
    const uint32_t bytes = static_cast<uint32_t>(vertex_count_) * kVertexBytes;
    // Remains true when there are no vertices, so that clears and callbacks still run.
    bool have_vertices = true;
    if (bytes > 0) {
      if (!vertex_buffer_ || vertex_buffer_->GetSize() < bytes) {
        // Sized by the array's capacity, not its current count, so the buffer is recreated only
        // after the array itself has grown.
        const uint32_t size = static_cast<uint32_t>(vertex_capacity_) * kVertexBytes;
        vertex_buffer_ = vitrel::SmartPtr<vitrel::VertexBuffer>::Adopt(
            vitrel::CreateVertexBufferResource(rs_, size, kVertexUsage, trace_id_));
        vitrel::RenderGeometry* geometry = command_->GetOrCreateRenderGeometry();
        geometry->Streams().Resize(kRenderStreamCount);
        // Both streams step 20 bytes through the same buffer; the second starts at byte 12, behind
        // the position.
        geometry->Streams().SetStream(vertex_buffer_.Get(), kVertexBytes, 0, 0);
        geometry->Streams().SetStream(vertex_buffer_.Get(), kVertexBytes, kTexcoordOffset, 1);
      }
      have_vertices = vertex_buffer_ && vertex_buffer_->IsValid() && vertex_buffer_->Write(0, vertices_, bytes) == 0;
      if (have_vertices) ++uploads_;
    }
    if (have_vertices) {
      rs_->PushState(kPushViewportAndScissor);
      for (int32_t i = 0; i < call_count_; ++i) {
        const CanvasDrawCall& call = calls_[i];
        // Has to come before ApplyScissor, which needs the height of the bound target.
        BindTarget(call.target_id);
        ApplyScissor(call);
        // The low 24 bits hold the frame index plus the call's position, and the canvas id base
        // sits above them. The flags begin at 1, and DrawPass raises them by one after each pass
        // it renders.
        vitrel::CommandToken token(((frame_index + i) & 0xFFFFFF) | (kCanvasObjectIdBase << 24));
        token.key = (static_cast<int64_t>(frame_index + i) & 0xFFFFFF) | (kCanvasObjectIdBase << 24);
        token.flags = 1;
        command_->SetCommandToken(token);
        vitrel::StoreGlobalCommandToken(vitrel::kDiagnosticDrawnToken, token);
        DrawCall(call);
      }
      rs_->PopState();
      UnbindTarget();
      // Makes the first call of the next Flush bind afresh. Otherwise BindTarget would take an
      // equal id as already bound and leave out the push and the viewport.
      bound_target_id_ = kNoTargetBound;
    }
  }
  // Recorded offsets are void from here on. The capacity stays, so later frames of similar size
  // don't allocate.
  vertex_count_ = 0;
  path_count_ = 0;
  call_count_ = 0;
  uniform_count_ = 0;
}

void CanvasRender::UnbindTarget() {
  // The entry is null when the default target is in use; nothing was pushed then, and nothing may
  // be popped.
  if (bound_entry_ != nullptr) {
    rs_->PopRenderTarget(bound_entry_->target.Get());
    bound_entry_ = nullptr;
  }
}

void CanvasRender::BindTarget(int32_t target_id) {
  // Runs of calls on one target share a single bind.
  if (target_id == bound_target_id_) return;
  UnbindTarget();
  ++target_binds_;
  vitrel::Viewport viewport = default_viewport_;
  auto it = targets_.find(target_id);
  // If the id is unknown or the push is refused, the call goes to the default target with the
  // viewport from SetViewport.
  if (it != targets_.end() && it->second.target && rs_->PushRenderTarget(it->second.target.Get())) {
    bound_entry_ = &it->second;
    vitrel::Texture* colour = it->second.target->GetAttachmentTexture(vitrel::kAttachColor0);
    viewport = vitrel::Viewport();
    if (colour != nullptr) {
      viewport.width = static_cast<int16_t>(colour->GetDesc().width);
      viewport.height = static_cast<int16_t>(colour->GetDesc().height);
    }
  }
  // The clip depends on this range: it turns the stored depths -1, 0 and 1 into 0.0, 0.5 and 1.0.
  viewport.min_depth = 0.0f;
  viewport.max_depth = 1.0f;
  rs_->SetViewport(viewport);
  target_width_ = viewport.width;
  target_height_ = viewport.height;
  bound_target_id_ = target_id;
}

void CanvasRender::ApplyScissor(const CanvasDrawCall& call) {
  scissor_state_ = nullptr;
  if (call.scissor_enabled == 0) return;
  vitrel::ScissorRect rect;
  rect.x = static_cast<int16_t>(static_cast<int32_t>(call.scissor[0]));
  // The canvas measures y from the top and the scissor state from the bottom. In a target 600
  // high, a rectangle at y = 100 with height 50 starts at 600 - 100 - 50 = 450.
  rect.y = static_cast<int16_t>(static_cast<int32_t>(target_height_ - call.scissor[1] - call.scissor[3]));
  rect.width = static_cast<int16_t>(static_cast<int32_t>(call.scissor[2]));
  rect.height = static_cast<int16_t>(static_cast<int32_t>(call.scissor[3]));
  scissor_state_ = rs_->GetRenderManager()->GetSingleScissorState(rect);
}

// Each target carries its own clip flag, next to the depth buffer that holds the clip; the default
// target uses `default_clip_`.
uint8_t& CanvasRender::ClipFlagOfBound() { return bound_entry_ != nullptr ? bound_entry_->clip : default_clip_; }

bool CanvasRender::GetTargetClip(int32_t target_id) const {
  auto it = targets_.find(target_id);
  return it != targets_.end() ? it->second.clip != 0 : default_clip_ != 0;
}

void CanvasRender::DrawPass(const Pass& pass) {
  vitrel::RenderManager* rm = rs_->GetRenderManager();
  vitrel::Technique* technique = rm->FindTechnique(pass.technique);
  // A pass whose technique can't be found is skipped, and the call's other passes still run.
  if (technique == nullptr || technique->GetPassCount() == 0) return;
  vitrel::TechniquePass* tp = technique->GetPass(0);
  if (tp == nullptr) return;
  const float size[2] = {target_width_, target_height_};
  // The target size accompanies each pass, because techniques are shared and the target may have
  // changed since the last use.
  vitrel::MaterialSetVector2(tp, 0, 0, size);
  if (pass.uniform_offset != -1) {
    vitrel::MaterialSetArray(tp, 1, 0, uniforms_ + pass.uniform_offset, static_cast<uint32_t>(pass.uniform_size));
  }
  vitrel::RenderGeometry* geometry = command_->GetOrCreateRenderGeometry();
  geometry->SetPartCount(static_cast<uint16_t>(std::max(pass.part_count, 1)));
  for (int32_t i = 0; i < pass.part_count; ++i) {
    const int32_t first = pass.firsts[i * pass.stride];
    const int32_t count = pass.counts[i * pass.stride];
    // A strip of n vertices has n - 2 triangles, so 10 vertices give 8. Fewer than three draw
    // nothing, but the part is still set so that part numbers keep matching the paths.
    const uint32_t primitives = count >= 3 ? static_cast<uint32_t>(count - 2) : 0;
    geometry->SetArrayRange(vitrel::kPrimitiveTriangleStrip, static_cast<uint32_t>(std::max(first, 0)), primitives,
                            static_cast<uint16_t>(i));
    geometry->SetPartTextures(pass.textures, pass.texture_count, static_cast<uint16_t>(i));
  }
  // Without parts, an explicit empty range replaces the one left by the previous pass, which would
  // otherwise be drawn again.
  if (pass.part_count == 0) geometry->SetArrayRange(vitrel::kPrimitiveTriangleStrip, 0, 0, 0);

  vitrel::BlendDesc blend;
  // Passes that only write stencil or depth turn off all four channels.
  const uint8_t write = pass.colour ? 1 : 0;
  blend.write_red = blend.write_green = blend.write_blue = blend.write_alpha = write;
  blend.enable = 1;
  blend.color_op = blend.alpha_op = 0;
  const RenderCompositeOperationState& c = *pass.composite;
  int32_t f[4] = {BlendFactorOfBit(c.src_color), BlendFactorOfBit(c.dst_color), BlendFactorOfBit(c.src_alpha),
                  BlendFactorOfBit(c.dst_alpha)};
  // One unknown factor replaces the whole set with codes 1 and 5, one and one minus source alpha:
  // "source over" for premultiplied colour.
  if (f[0] < 0 || f[1] < 0 || f[2] < 0 || f[3] < 0) {
    const int32_t over[4] = {1, 5, 1, 5};
    memcpy(f, over, sizeof f);
  }
  blend.color_src = static_cast<uint32_t>(f[0]);
  blend.color_dst = static_cast<uint32_t>(f[1]);
  blend.alpha_src = static_cast<uint32_t>(f[2]);
  blend.alpha_dst = static_cast<uint32_t>(f[3]);

  vitrel::RasterizerDesc raster;
  raster.fill_mode = 2;
  raster.cull_mode = 0;
  raster.front_face = static_cast<uint16_t>(pass.front_face);

  vitrel::DepthStencilDesc depth = StencilDesc(pass.stencil);
  if (pass.depth == kDepthWriteAlways) {
    depth.depth_test = 1;
    depth.depth_write = 1;
    depth.depth_compare = vitrel::kCompareAlways;
  } else if (pass.depth == kDepthOff) {
    depth.depth_test = 0;
    depth.depth_write = 0;
  } else {
    // With a clip present, draws at 0.5 pass where the buffer holds 1.0 and fail where it holds
    // 0.0. Depth isn't written, so drawing leaves the clip as it was.
    depth.depth_test = ClipFlagOfBound() != 0 ? 1 : 0;
    depth.depth_write = 0;
    depth.depth_compare = vitrel::kCompareLess;
  }

  vitrel::ShaderParameterSet* set = command_->GetShaderParameterSet();
  set->technique = technique;
  set->blend = rm->GetBlendState(blend);
  set->rasterizer = rm->GetRasterizerState(raster);
  set->depth_stencil = rm->GetDepthStencilState(depth);
  command_->SetMode(vitrel::RenderCommand::kModeTechnique);
  command_->SetScissorState(scissor_state_);
  rs_->Render(command_.Get());
  vitrel::CommandToken token = command_->GetCommandToken();
  // Tells the passes of one call apart: a fill of two paths with fringes renders four passes,
  // which carry the flags 1, 2, 3 and 4.
  token.flags += 1;
  command_->SetCommandToken(token);
}

void CanvasRender::DrawCall(const CanvasDrawCall& call) {
  vitrel::Texture* textured[2] = {nullptr, nullptr};
  uint32_t textured_count = 0;
  // A render target call keeps a target's id in this field rather than a texture's, and resolves
  // it in its own case.
  if (call.type != kCallRenderTarget) {
    const CanvasTexture* t = FindTexture(call.image_ids[0]);
    if (t != nullptr && t->texture) textured[textured_count++] = t->texture.Get();
  }
  Pass pass;
  pass.composite = &call.composite;
  const CallPath* paths = paths_ + call.path_offset;
  // DrawPass walks the ranges as plain ints, so the step from one path to the next is the size of
  // CallPath counted in ints.
  const int32_t path_stride = static_cast<int32_t>(sizeof(CallPath) / sizeof(int32_t));
  static_assert(sizeof(CallPath) % sizeof(int32_t) == 0, "ranges are read as int arrays");
  const int32_t cover_first = call.triangle_offset;
  const int32_t cover_count = call.triangle_count;
  const auto fill_ranges = [&](Pass* p) {
    p->firsts = &paths[0].fill_first;
    p->counts = &paths[0].fill_count;
    p->stride = path_stride;
    p->part_count = call.path_count;
  };
  const auto fringe_ranges = [&](Pass* p) {
    p->firsts = &paths[0].fringe_first;
    p->counts = &paths[0].fringe_count;
    p->stride = path_stride;
    p->part_count = call.path_count;
  };
  const auto cover_range = [&](Pass* p) {
    p->firsts = &cover_first;
    p->counts = &cover_count;
    p->stride = 1;
    p->part_count = 1;
  };
  const auto textures = [&](Pass* p) {
    p->textures = textured;
    p->texture_count = textured_count;
  };
  const auto block_a = [&](Pass* p) {
    p->technique = call.technique_a;
    p->uniform_offset = call.uniform_offset_a;
    p->uniform_size = call.uniform_size_a;
  };
  const auto block_b = [&](Pass* p) {
    p->technique = call.technique_b;
    p->uniform_offset = call.uniform_offset_b;
    p->uniform_size = call.uniform_size_b;
  };
  const bool fringes = (flags_ & kRenderFlagFringes) != 0;

  switch (call.type) {
    case kCallFill: {
      for (int32_t i = 0; i < call.path_count; ++i) {
        Pass a = pass;
        a.technique = call.technique_a;
        a.stencil = kStencilWinding;
        a.colour = false;
        a.front_face = paths[i].counter_clockwise != 0 ? kFrontCounterClockwise : kFrontClockwise;
        a.firsts = &paths[i].fill_first;
        a.counts = &paths[i].fill_count;
        a.part_count = 1;
        DrawPass(a);
      }
      // Fringes go before the cover quad: they are limited to pixels with a zero count, and the
      // cover pass erases the counts.
      if (fringes) {
        Pass b = pass;
        block_b(&b);
        b.stencil = kStencilOutside;
        fringe_ranges(&b);
        textures(&b);
        DrawPass(b);
      }
      Pass c = pass;
      block_b(&c);
      // Paints the bounds where the count isn't zero and zeroes the stencil in the same pass,
      // ready for the next call.
      c.stencil = kStencilInsideReset;
      cover_range(&c);
      textures(&c);
      DrawPass(c);
      break;
    }
    case kCallConvexFill: {
      Pass a = pass;
      block_a(&a);
      fill_ranges(&a);
      textures(&a);
      // The joined strip holds fill and fringe, so one pass is enough. With fringes off, the
      // fill's own range is drawn instead.
      if (fringes && call.triangle_count > 0) {
        cover_range(&a);
        DrawPass(a);
        break;
      }
      DrawPass(a);
      // A fill drawn to its sides (a pixel-aligned rectangle) has no fringe.
      if (fringes && call.path_count > 0 && paths[0].fringe_count > 0) {
        Pass b = a;
        fringe_ranges(&b);
        DrawPass(b);
      }
      break;
    }
    case kCallStroke: {
      if ((flags_ & kRenderFlagStencilStrokes) != 0) {
        Pass a = pass;
        block_b(&a);
        // Three passes: the body paints each pixel once and marks it, the fringe fills in pixels
        // that are still unmarked, and the last pass zeroes the stencil under the same geometry
        // without writing colour.
        a.stencil = kStencilStrokeBase;
        fringe_ranges(&a);
        textures(&a);
        DrawPass(a);
        Pass b = a;
        block_a(&b);
        b.stencil = kStencilOutside;
        DrawPass(b);
        Pass c = b;
        c.stencil = kStencilReset;
        c.colour = false;
        DrawPass(c);
      } else {
        Pass a = pass;
        block_a(&a);
        fringe_ranges(&a);
        textures(&a);
        DrawPass(a);
      }
      break;
    }
    case kCallGlyphQuad: {
      vitrel::Texture* list[2] = {nullptr, nullptr};
      uint32_t n = 0;
      for (int32_t i = 0; i < call.image_count && i < 2; ++i) {
        const CanvasTexture* t = FindTexture(call.image_ids[i]);
        // Textures that aren't found are left out, and those behind them move up a place.
        if (t != nullptr && t->texture) list[n++] = t->texture.Get();
      }
      Pass a = pass;
      block_a(&a);
      cover_range(&a);
      a.textures = list;
      a.texture_count = n;
      DrawPass(a);
      break;
    }
    case kCallImageQuad: {
      Pass a = pass;
      block_a(&a);
      cover_range(&a);
      textures(&a);
      DrawPass(a);
      break;
    }
    case kCallClearColour:
      rs_->Clear(vitrel::kClearColor, vitrel::Vector4f{0.0f, 0.0f, 0.0f, 0.0f}, 0, 0.0f);
      break;
    case kCallClipReset: {
      uint8_t& clip = ClipFlagOfBound();
      // The value cleared to doesn't matter, as dropping the flag switches the depth test off and
      // the next clip starts with a clear to 1.0.
      if (clip != 0) {
        rs_->Clear(vitrel::kClearDepth, vitrel::Vector4f{0.0f, 0.0f, 0.0f, 0.0f}, 0, 0.0f);
        clip = 0;
      }
      break;
    }
    case kCallClip: {
      // The clip is kept in the depth buffer: 1.0 where later draws (at
      // 0.5, compare less) pass, 0.0 where they are cut. A first clip
      // starts from an open buffer; each clip then cuts away what lies
      // outside its shape, so that nested clips intersect.
      uint8_t& clip = ClipFlagOfBound();
      if (clip == 0) rs_->Clear(vitrel::kClearDepth, vitrel::Vector4f{0.0f, 0.0f, 0.0f, 0.0f}, 0, 1.0f);
      if (call.path_count >= 1) {
        Pass a = pass;
        a.technique = call.technique_a;
        a.stencil = kStencilWinding;
        a.colour = false;
        // The shape lies at window depth 1.0 and would fail a "less" test against an open buffer
        // at 1.0, so the test has to be off for the winding to be counted.
        a.depth = kDepthOff;
        fill_ranges(&a);
        DrawPass(a);
      }
      const int32_t outside_first = cover_first + kCoverVertices;
      Pass b = pass;
      // Writes depth 0.0 where the count is zero. Inside the shape the old depth stays, so what an
      // earlier clip cut remains cut. Without paths no count exists, and the whole target is cut.
      b.technique = call.technique_a;
      b.stencil = kStencilOutside;
      b.colour = false;
      b.depth = kDepthWriteAlways;
      b.firsts = &outside_first;
      b.counts = &cover_count;
      b.part_count = 1;
      DrawPass(b);
      // Only erases the winding counts within the bounds; colour and depth stay untouched.
      if (call.path_count >= 1) {
        Pass c = pass;
        block_b(&c);
        c.stencil = kStencilInsideReset;
        c.colour = false;
        c.depth = kDepthOff;
        cover_range(&c);
        textures(&c);
        DrawPass(c);
      }
      clip = 1;
      break;
    }
    case kCallRenderTarget: {
      vitrel::Texture* source = GetRenderTargetTexture(call.image_ids[0]);
      // A target without a texture makes the call do nothing.
      if (source == nullptr) break;
      vitrel::SamplerDesc sampler;
      // Nearest filtering keeps texels unblended for an exact copy; other copies are filtered
      // linearly.
      sampler.filter = call.exact_copy != 0 ? kSamplerFilterNearest : kSamplerFilterLinear;
      sampler.wrap_s = sampler.wrap_t = kSamplerWrapClamp;
      source->SetSamplerState(rs_->GetRenderManager()->GetSamplerState(sampler));
      Pass a = pass;
      block_a(&a);
      cover_range(&a);
      a.textures = &source;
      a.texture_count = 1;
      DrawPass(a);
      break;
    }
    case kCallCallback: {
      // A callback that answers true has the render system reset its state before the next call is
      // drawn.
      if (call.callback != nullptr && call.callback(call.user_data, &call)) rs_->ResetState();
      break;
    }
    default:
      break;
  }
}

void CanvasRender::Release() {
  // Has to precede clearing `targets_`, since the bound entry points into that map and its target
  // must still be there to be popped.
  UnbindTarget();
  bound_target_id_ = kNoTargetBound;
  command_.Reset();
  vertex_buffer_.Reset();
  textures_.clear();
  targets_.clear();
  free(paths_);
  free(vertices_);
  free(uniforms_);
  free(calls_);
  // With pointers, capacities and counts at zero, Release can run again from the destructor, and
  // recording can start over from empty arrays.
  paths_ = nullptr;
  vertices_ = nullptr;
  uniforms_ = nullptr;
  calls_ = nullptr;
  path_capacity_ = vertex_capacity_ = uniform_capacity_ = call_capacity_ = 0;
  path_count_ = vertex_count_ = uniform_count_ = call_count_ = 0;
}

}  // namespace canvas_2d
