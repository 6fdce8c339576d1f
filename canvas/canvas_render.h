// The back end of the 2D canvas: filled and stroked paths, glyph and image
// quads, clip shapes, render-target copies and user callbacks are recorded
// as draw calls with their vertices, per-path ranges and paint uniform
// bytes, and executed in order by Flush at the end of the frame.
//
// Every call is drawn with one render command whose technique, states,
// vertex ranges, textures and parameters are rewritten for every pass, from
// one vertex buffer uploaded once a frame. Fills of any path (concave,
// self-intersecting, several contours) go through the stencil buffer with
// non-zero winding; clips are shapes in the depth buffer. Render thread
// only; no lock.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "canvas/canvas_paint.h"
#include "canvas/canvas_path.h"
#include "render/base/ref_counted.h"
#include "render/system/render_system.h"

namespace vitrel {
class RenderCommand;
class RenderTarget;
class Texture;
class VertexBuffer;
}  // namespace vitrel

namespace canvas_2d {

enum CallType : int32_t {
  kCallFill = 1,
  kCallConvexFill = 2,
  kCallStroke = 3,
  kCallGlyphQuad = 4,
  kCallImageQuad = 5,
  kCallClipReset = 6,
  kCallClip = 7,
  kCallRenderTarget = 8,
  kCallCallback = 9,
  kCallClearColour = 10,
};

// Renderer flags.
inline constexpr uint8_t kRenderFlagFringes = 1;
inline constexpr uint8_t kRenderFlagStencilStrokes = 2;

// The target id that names no target (none bound yet).
inline constexpr int32_t kNoTargetBound = static_cast<int32_t>(0x80000001u);
inline constexpr int32_t kCallImageSlots = 8;
// Threshold of the second pass of a stencil stroke: 1 - 0.5/255.
inline constexpr float kStencilStrokeThreshold = 1.0f - 0.5f / 255.0f;
// Object ids of the canvas's draws carry this above their 24 order bits.
inline constexpr int64_t kCanvasObjectIdBase = 3000000;
// The global progress marker the canvas sets while it flushes.
inline constexpr int32_t kProgressMarkerKey = 1;
inline constexpr int64_t kProgressMarkerCanvas = 10;

struct CanvasDrawCall;
// A user callback; true when it changed GL state behind the render system.
typedef bool (*RenderCallbackFn)(void* user_data, const CanvasDrawCall* call);

struct CanvasDrawCall {
  int32_t type = 0;
  int32_t image_ids[kCallImageSlots] = {};
  int32_t image_count = 0;
  int32_t path_offset = 0;
  int32_t path_count = 0;
  int32_t triangle_offset = 0;
  int32_t triangle_count = 0;
  uint64_t technique_a = 0;
  int32_t uniform_offset_a = -1;
  int32_t uniform_size_a = 0;
  uint64_t technique_b = 0;
  int32_t uniform_offset_b = -1;
  int32_t uniform_size_b = 0;
  RenderCompositeOperationState composite;
  int32_t target_id = 0;
  float scissor[4] = {0, 0, 0, 0};
  uint8_t scissor_enabled = 0;
  RenderCallbackFn callback = nullptr;
  void* user_data = nullptr;
  int32_t vertex_base = -1;
  int32_t vertex_count = -1;
  // A render target drawn texel for pixel (no scaling, on whole pixels):
  // sampled nearest, which gives the same pixels at a fraction of the cost.
  uint8_t exact_copy = 0;
};

struct CallPath {
  int32_t fill_first = 0;
  int32_t fill_count = 0;
  int32_t fringe_first = 0;
  int32_t fringe_count = 0;
  uint8_t counter_clockwise = 0;
};

// A texture of the canvas's table.
struct CanvasTexture {
  vitrel::SmartPtr<vitrel::Texture> texture;
  int32_t kind = 0;    // kTextureKind*
  uint32_t flags = 0;  // kImageFlag*
  int32_t width = 0;
  int32_t height = 0;
};

// An offscreen target of the canvas: colour RGBA 8, depth 16, stencil 8.
struct RenderTargetEntry {
  vitrel::SmartPtr<vitrel::RenderTarget> target;
  float scale = 1.0f;
  uint8_t clip = 0;
};

// Pixels handed to a read-back's callback: RGBA rows, top row first.
typedef void (*CanvasPixelCallback)(const uint8_t* pixels, int32_t width, int32_t height, void* user_data);

// Read-backs larger than this on a side are refused.
inline constexpr int32_t kMaxReadSide = 0xFFFF;

class CanvasRender {
 public:
  CanvasRender();
  ~CanvasRender();
  CanvasRender(const CanvasRender&) = delete;
  CanvasRender& operator=(const CanvasRender&) = delete;

  // Binds to `rs` and creates the render command and vertex buffer; the
  // trace slot is "canvas" + name. Always true.
  bool Init(vitrel::RenderSystem* rs, const std::string& name);
  void SetViewport(float x, float y, float width, float height);
  void SetFlags(uint8_t flags) { flags_ = flags; }
  uint8_t GetFlags() const { return flags_; }

  void RenderFill(int32_t target_id, const CanvasBrush& brush, const RenderCompositeOperationState& composite,
                  const CanvasSubPath* paths, int32_t path_count, const float bounds[4], float fringe);
  void RenderStroke(int32_t target_id, const CanvasBrush& brush, const RenderCompositeOperationState& composite,
                    const CanvasSubPath* paths, int32_t path_count, float fringe, float stroke_width);
  // Vertices in fan order.
  void RenderGlyphQuad(int32_t target_id, const CanvasBrush& brush, const RenderCompositeOperationState& composite,
                       int32_t image_id, const RenderVertex* vertices, int32_t count);
  void RenderImage(int32_t target_id, const CanvasBrush& brush, const RenderCompositeOperationState& composite,
                   const float tint[4], int32_t image_id, const RenderVertex* vertices, int32_t count);
  void RenderClipReset(int32_t target_id);
  // Clears the colour of the whole target to transparent (no shading).
  void RenderClearColour(int32_t target_id);
  void RenderClip(int32_t target_id, const CanvasBrush& brush, const float bounds[4], const CanvasSubPath* paths,
                  int32_t path_count, float fringe);
  void RenderCallback(int32_t target_id, const CanvasBrush& brush, RenderCallbackFn callback, void* user_data);

  // Executes and discards every recorded call.
  void Flush(int32_t frame_index);
  // Releases the engine objects, textures and targets.
  void Release();

  // --- textures -------------------------------------------------------------
  // A new texture of `kind` from tightly packed pixels (null: uninitialised);
  // its id (> 0), or 0 when the texture cannot be made.
  int32_t CreateTexture(int32_t kind, int32_t width, int32_t height, uint32_t flags, const uint8_t* pixels);
  void DeleteTexture(int32_t id);
  const CanvasTexture* FindTexture(int32_t id) const;
  // Replaces the texels of (x, y, width, height) of texture `id` with
  // tightly packed pixels of its kind; false for a missing texture or a
  // rectangle outside it.
  bool UpdateTexture(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels);
  // An engine texture in the table until ReleaseAdoptedTextures (after the
  // flush that draws it): its id, or 0 for null or when ids ran out.
  int32_t AdoptTexture(vitrel::Texture* texture, bool premultiplied);
  void ReleaseAdoptedTextures();

  // --- render targets -------------------------------------------------------
  bool CreateRenderTarget(int32_t id, float width, float height, float scale);
  void DestroyRenderTarget(int32_t id);
  void SwapRenderTargets(int32_t a, int32_t b);
  // Width and height of the colour attachment; 0, 0 when missing.
  void GetRenderTargetSize(int32_t id, float* width, float* height) const;
  bool GetRenderTargetScale(int32_t id, float* out) const;
  vitrel::Texture* GetRenderTargetTexture(int32_t id) const;
  // Whether the quad draws target `src_id` texel for pixel.
  bool IsExactCopy(int32_t src_id, const RenderVertex* vertices, int32_t count) const;
  // Records a copy of target `src_id` into `dst_id` over `vertices` (fan).
  void DrawRenderTarget(int32_t dst_id, int32_t src_id, const CanvasBrush& brush,
                        const RenderCompositeOperationState& composite, const RenderVertex* vertices, int32_t count);
  // Reads (x, y, width, height) of target `id` (canvas rows, top first),
  // clamped to the target; false for a missing target, an empty or
  // oversized rectangle or a failed read. Call between frames.
  bool GetRenderTargetData(CanvasPixelCallback callback, void* user_data, int32_t id, int32_t x, int32_t y,
                           int32_t width, int32_t height);

  // --- inspection -----------------------------------------------------------
  int32_t GetCallCount() const { return call_count_; }
  const CanvasDrawCall* GetCall(int32_t i) const { return i >= 0 && i < call_count_ ? &calls_[i] : nullptr; }
  const CallPath* GetCallPath(int32_t i) const { return i >= 0 && i < path_count_ ? &paths_[i] : nullptr; }
  const RenderVertex* GetVertex(int32_t i) const { return i >= 0 && i < vertex_count_ ? &vertices_[i] : nullptr; }
  int32_t GetVertexCount() const { return vertex_count_; }
  // The uniform block at `offset` as floats (null out of range).
  const float* GetUniformFloats(int32_t offset) const {
    return offset >= 0 && offset < uniform_count_ ? reinterpret_cast<const float*>(uniforms_ + offset) : nullptr;
  }
  // Counters since Init: vertex uploads and target binds by Flush.
  int64_t GetUploadCount() const { return uploads_; }
  int64_t GetTargetBindCount() const { return target_binds_; }
  int32_t GetTraceId() const { return trace_id_; }
  bool GetTargetClip(int32_t target_id) const;

 private:
  struct Pass;

  CanvasDrawCall* AllocCall();
  int32_t AllocPaths(int32_t n);
  int32_t AllocVertices(int32_t n);
  int32_t AllocUniforms(int32_t n);
  void DropCall() { --call_count_; }
  // Adds a glyph quad to the last call when that draws the same texture
  // with the same target, composite, scissor and paint: the two strips
  // become one. False when it cannot.
  bool MergeGlyphQuad(int32_t target_id, const CanvasBrush& brush, const RenderCompositeOperationState& composite,
                      int32_t image_id, const RenderVertex* vertices, int32_t count);
  // The paint block of `technique` for `brush` into the uniform bytes; false
  // when it cannot be made.
  bool MakeBlock(uint64_t technique, const CanvasBrush& brush, float stroke_width, float fringe, float threshold,
                 int32_t* offset, int32_t* size);
  void SetCallScissor(CanvasDrawCall* call, const CanvasBrush& brush);
  // A new call of `type` over `path_count` paths, its path range reserved,
  // one image, the composite and the brush's scissor set; null when the
  // paths are missing or nothing more can be reserved.
  CanvasDrawCall* BeginPathCall(int32_t type, int32_t target_id, const CanvasBrush& brush,
                                const RenderCompositeOperationState& composite, int32_t image_id,
                                const CanvasSubPath* paths, int32_t path_count);
  // The call's vertex range: the paths' vertices and `extra` more. False
  // when the count overflows or cannot be reserved.
  bool ReservePathVertices(CanvasDrawCall* call, const CanvasSubPath* paths, int32_t path_count, int32_t extra);
  // The call's vertices and triangles: the `count` fan-order vertices as a
  // strip. False when they cannot be reserved.
  bool StoreCallStrip(CanvasDrawCall* call, const RenderVertex* vertices, int32_t count);
  // `join`: a single path's fill and fringe become one strip, its range the
  // call's triangle range.
  int32_t RecordPathRanges(CanvasDrawCall* call, const CanvasSubPath* paths, int32_t path_count, float z,
                           bool keep_orientation, bool fills, bool join = false);

  void BindTarget(int32_t target_id);
  void UnbindTarget();
  void ApplyScissor(const CanvasDrawCall& call);
  void DrawCall(const CanvasDrawCall& call);
  void DrawPass(const Pass& pass);
  uint8_t& ClipFlagOfBound();

  vitrel::RenderSystem* rs_ = nullptr;
  std::unordered_map<int32_t, CanvasTexture> textures_;
  int32_t last_texture_id_ = 0;
  std::vector<int32_t> adopted_;
  std::unordered_map<int32_t, RenderTargetEntry> targets_;
  int32_t bound_target_id_ = kNoTargetBound;
  RenderTargetEntry* bound_entry_ = nullptr;
  vitrel::Viewport default_viewport_;
  vitrel::SmartPtr<vitrel::RenderCommand> command_;
  vitrel::SmartPtr<vitrel::VertexBuffer> vertex_buffer_;
  vitrel::ScissorState* scissor_state_ = nullptr;  // borrowed from the render manager
  float target_width_ = 0.0f;
  float target_height_ = 0.0f;
  uint8_t flags_ = 0;
  uint8_t default_clip_ = 0;

  CanvasDrawCall* calls_ = nullptr;
  int32_t call_capacity_ = 0;
  int32_t call_count_ = 0;
  CallPath* paths_ = nullptr;
  int32_t path_capacity_ = 0;
  int32_t path_count_ = 0;
  RenderVertex* vertices_ = nullptr;
  int32_t vertex_capacity_ = 0;
  int32_t vertex_count_ = 0;
  uint8_t* uniforms_ = nullptr;
  int32_t uniform_capacity_ = 0;
  int32_t uniform_count_ = 0;
  int32_t trace_id_ = 0x7FFFFFFF;

  int64_t uploads_ = 0;
  int64_t target_binds_ = 0;
};

// Engine blend factor of a composite bit; -1 for a value that is no single
// listed bit.
int32_t BlendFactorOfBit(uint32_t bit);
// Index of the vertex at strip position k of an n-vertex fan.
int32_t FanToStripIndex(int32_t k, int32_t n);

}  // namespace canvas_2d
