// Render targets of the pipeline and the render objects that switch between
// them.
//
// RenderTexture describes a texture that can be attached to a frame buffer
// (its GPU texture is made on first use); AttachmentSet groups up to ten of
// them by attachment slot; RenderFrameBuffer owns the GPU render target that
// a set is bound to and rebuilds it only when the set outgrows it. The
// steps "switch to a target", "set the viewport", "clear", "scissor", "copy
// a texture" and "leave the target" are ordinary render objects queued into
// a stage's render queue: they are built on the logic thread and do their
// work in Render on the render thread, in queue order.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>

#include "render/base/ref_counted.h"
#include "render/math/math.h"
#include "render/scene/render_obj_pool.h"
#include "render/scene/renderer.h"
#include "render/system/render_states.h"
#include "render/system/render_system.h"
#include "render/system/render_target.h"
#include "render/system/texture_desc.h"

namespace vitrel {

class SharedTexture;
class Texture;

// Graphics format codes used by the pipeline's targets.
inline constexpr uint32_t kGraphicsFormatRGBA8 = 1050644;
inline constexpr uint32_t kGraphicsFormatRGBA16F = 1049348;
inline constexpr uint32_t kGraphicsFormatDepth16 = 10487827;
inline constexpr uint32_t kGraphicsFormatDepth32F = 10487829;
inline constexpr uint32_t kGraphicsFormatStencil8 = 10487832;
inline constexpr uint32_t kGraphicsFormatDepth24Stencil8 = 10487830;
inline constexpr uint32_t kGraphicsFormatR8 = 4196369;
inline constexpr uint32_t kGraphicsFormatRGB8 = 2099219;
inline constexpr uint32_t kGraphicsFormatRGBA8Alt = 5244948;
// The format code of the screen.
inline constexpr uint32_t kScreenFormat = kGraphicsFormatRGB8;

// Texture kinds and usage values of render textures.
inline constexpr uint32_t kRenderTextureKind2D = 7;
inline constexpr uint32_t kRenderTextureKindCube = 9;
inline constexpr uint32_t kRenderTextureUsageColor = 4;
inline constexpr uint32_t kRenderTextureUsageDepth = 8;

// Device storage that several render textures of one description draw into
// and sample, each through a texture object of its own (so each keeps its
// own sampler): passes whose use of a target does not overlap within the
// frame take turns on one storage instead of holding one each. Made on the
// logic thread; its storage is made on the render thread by the first
// texture that needs it.
class RenderTextureStorage : public RefCounted {
 public:
  // A single-level 2-D texture's storage, described as RenderTexture
  // describes one.
  RenderTextureStorage(uint32_t format, uint16_t width, uint16_t height, uint32_t usage);
  ~RenderTextureStorage() override;
  RenderTextureStorage(const RenderTextureStorage&) = delete;
  RenderTextureStorage& operator=(const RenderTextureStorage&) = delete;

  // Render thread: the storage, made from the description on the first call.
  // Null when the render system makes no shared storage or it cannot be made
  // (asked again next time); the textures then make storage of their own.
  SharedTexture* Ensure(RenderSystem* render_system);

  const TextureDesc& GetDesc() const { return desc_; }

 private:
  TextureDesc desc_;
  SmartPtr<SharedTexture> shared_;
};

// A texture that can be attached to a frame buffer.
class RenderTexture : public RefCounted {
 public:
  // The texture description is filled from the arguments (kind 9 for a cube
  // map, bit 16 for mip levels, the usage value as the role, trace id 10);
  // the sampler description is copied.
  RenderTexture(bool cube, uint32_t format, uint16_t width, uint16_t height, const SamplerDesc& sampler, bool mip,
                uint32_t usage);
  // As above, adopting `texture` (a reference is taken) instead of creating
  // one.
  RenderTexture(bool cube, uint32_t format, uint16_t width, uint16_t height, const SamplerDesc& sampler, bool mip,
                uint32_t usage, Texture* texture);
  // A texture on `storage` (taken with a reference; of its description)
  // sampled with `sampler`.
  RenderTexture(RenderTextureStorage* storage, const SamplerDesc& sampler);
  ~RenderTexture() override;
  RenderTexture(const RenderTexture&) = delete;
  RenderTexture& operator=(const RenderTexture&) = delete;

  // Render thread: creates the GPU texture when there is none, creates its
  // storage from the description when it has none (backs it with the shared
  // storage of a texture made on one), and gives it the sampler state of the
  // stored sampler description. False (the GPU texture released, tried
  // again next time) when the storage cannot be made or without a render
  // system.
  bool EnsureCreated(RenderSystem* render_system);

  Texture* GetTexture() const { return texture_.Get(); }
  const TextureDesc& GetDesc() const { return desc_; }
  const SamplerDesc& GetSampler() const { return sampler_; }
  uint16_t GetWidth() const { return desc_.width; }
  uint16_t GetHeight() const { return desc_.height; }
  uint32_t GetFormat() const { return desc_.format; }
  bool IsCube() const { return desc_.resource_type == kRenderTextureKindCube; }
  bool HasMips() const { return (desc_.usage & TextureDesc::kUsageMipmaps) != 0; }
  // The storage shared with other textures (null: the texture's own).
  RenderTextureStorage* GetStorage() const { return storage_.Get(); }

 private:
  TextureDesc desc_;
  SamplerDesc sampler_;
  SmartPtr<Texture> texture_;
  SmartPtr<RenderTextureStorage> storage_;
};

// Up to ten textures by attachment slot: 0-7 colour, 8 depth, 9 stencil.
struct AttachmentSet {
  static constexpr int32_t kSlotCount = 10;

  AttachmentSet() { Init(); }
  ~AttachmentSet() { Release(); }
  AttachmentSet(const AttachmentSet& other);
  AttachmentSet& operator=(const AttachmentSet& other);

  // Count 0, every slot empty, every value -1.
  void Init();
  // Ignored for a null texture or a slot outside 0-9; otherwise stores the
  // texture and the value and counts the call.
  void Set(int32_t slot, RenderTexture* texture, int32_t value);
  // Drops the ten references (count and values kept).
  void Release();

  RenderTexture* Get(int32_t slot) const { return slot >= 0 && slot < kSlotCount ? textures[slot].Get() : nullptr; }
  bool HasTextures() const { return count > 0; }

  int32_t count = 0;
  SmartPtr<RenderTexture> textures[kSlotCount];
  int32_t values[kSlotCount];
};

// Bits of a frame buffer's keep and store mask.
inline constexpr int32_t kKeepColor = 0x01;
inline constexpr int32_t kKeepDepth = 0x02;
inline constexpr int32_t kKeepStencil = 0x04;
inline constexpr int32_t kStoreColor = 0x10;
inline constexpr int32_t kStoreDepth = 0x20;
inline constexpr int32_t kStoreStencil = 0x40;

// Depth and stencil modes (low byte depth, next byte stencil).
inline constexpr int32_t kDepthModeNone = 1;
inline constexpr int32_t kDepthMode32F = 4;
inline constexpr int32_t kStencilModeNone = 1;
// Neither depth nor stencil of its own.
inline constexpr int32_t kDepthStencilNone = 257;

// The GPU render target that attachment sets are bound to.
class RenderFrameBuffer : public RefCounted {
 public:
  RenderFrameBuffer(bool multisample, int32_t depth_stencil_mode, int32_t keep_store_mask, int32_t option);
  ~RenderFrameBuffer() override;
  RenderFrameBuffer(const RenderFrameBuffer&) = delete;
  RenderFrameBuffer& operator=(const RenderFrameBuffer&) = delete;

  // Render thread: binds `set` (see the .cpp): rebuilds the render target
  // when the set outgrows it or gains a slot, updates it otherwise, begins
  // rendering and sets the viewport to the smallest texture size of the set.
  // An empty set does nothing.
  virtual void Bind(RenderDrawParameter* parameter, const AttachmentSet& set, bool allow_multisample);
  // Ends rendering on the render target.
  virtual void EndRender();

  bool IsMultisample() const { return multisample_ != 0; }
  // Samples a pixel of a multisampled frame buffer's storage (0: the
  // render system's least); set on the logic thread, read when binding.
  void SetSamples(uint8_t samples) { samples_.store(samples, std::memory_order_relaxed); }
  uint8_t GetSamples() const { return samples_.load(std::memory_order_relaxed); }
  int32_t GetDepthStencilMode() const { return depth_stencil_mode_; }
  // The mask and the rebuild flag are set on the logic thread while the
  // render thread binds.
  int32_t GetKeepStoreMask() const { return keep_store_mask_.load(std::memory_order_relaxed); }
  void SetKeepStoreMask(int32_t mask) { keep_store_mask_.store(mask, std::memory_order_relaxed); }
  int32_t GetOption() const { return option_; }
  uint16_t GetWidth() const { return width_; }
  uint16_t GetHeight() const { return height_; }
  RenderTarget* GetRenderTarget() const { return target_.Get(); }
  const AttachmentSet& GetCurrentSet() const { return current_; }
  void SetRebuild() { rebuild_.store(1, std::memory_order_relaxed); }
  // Number of times the render target was (re)created and updated.
  int32_t GetCreateCount() const { return create_count_; }
  int32_t GetUpdateCount() const { return update_count_; }

  // Applies the keep and store mask to attachment records (bit 27 when the
  // kind's content need not be kept, bit 25 cleared when it is stored).
  static void ApplyMasks(RenderTargetAttach* records, uint32_t count, int32_t mask);

 private:
  uint8_t multisample_;
  std::atomic<uint8_t> samples_{0};
  int32_t depth_stencil_mode_;
  std::atomic<int32_t> keep_store_mask_;
  int32_t option_;
  uint16_t width_ = 0;
  uint16_t height_ = 0;
  SmartPtr<RenderTarget> target_;
  AttachmentSet current_;
  std::atomic<uint8_t> rebuild_{0};
  int32_t create_count_ = 0;
  int32_t update_count_ = 0;
};

// Binds a frame buffer with an attachment set.
class BeginTargetRenderObj : public PooledRenderObj {
 public:
  BeginTargetRenderObj(RenderFrameBuffer* frame_buffer, const AttachmentSet& set, int32_t pass_tag,
                       uint8_t allow_multisample);
  void Render(RenderDrawParameter* parameter) override;

  RenderFrameBuffer* GetFrameBuffer() const { return frame_buffer_.Get(); }
  const AttachmentSet& GetSet() const { return set_; }
  int32_t GetPassTag() const { return pass_tag_; }
  uint8_t GetAllowMultisample() const { return allow_multisample_; }

 protected:
  // The frame buffer and the set's textures.
  void DropHeld() override {
    frame_buffer_.Reset();
    set_.Release();
  }

 private:
  SmartPtr<RenderFrameBuffer> frame_buffer_;
  AttachmentSet set_;
  int32_t pass_tag_;
  uint8_t allow_multisample_;
};

// Ends rendering into a frame buffer.
class EndTargetRenderObj : public PooledRenderObj {
 public:
  EndTargetRenderObj(RenderFrameBuffer* frame_buffer, int32_t pass_tag);
  void Render(RenderDrawParameter* parameter) override;

  RenderFrameBuffer* GetFrameBuffer() const { return frame_buffer_.Get(); }
  int32_t GetPassTag() const { return pass_tag_; }

 protected:
  void DropHeld() override { frame_buffer_.Reset(); }

 private:
  SmartPtr<RenderFrameBuffer> frame_buffer_;
  int32_t pass_tag_;
};

// One colour of a list clear: attachment number, then the colour.
struct ClearEntry {
  int32_t attachment;
  float color[4];
};

// Clears the bound target: natively, or by drawing a quad (quad flag).
class ClearRenderObj : public PooledRenderObj {
 public:
  static constexpr int32_t kMaxColors = 8;

  // Single colour for attachment 0.
  ClearRenderObj(int32_t mask, const Vector4f& color, int32_t stencil, uint8_t quad, float depth);
  // A list of (attachment, colour) entries; entries beyond 8 are dropped.
  ClearRenderObj(int32_t mask, const ClearEntry* entries, int32_t count, int32_t stencil, uint8_t quad, float depth);
  void Render(RenderDrawParameter* parameter) override;

  // One colour for attachment 0 and the colour bit in the mask.
  bool IsSingle() const { return color_count_ == 1 && attachments_[0] == 0 && (mask_ & 1) != 0; }
  int32_t GetMask() const { return mask_; }
  int32_t GetColorCount() const { return color_count_; }
  const Vector4f& GetColor(int32_t i) const { return colors_[i]; }
  int32_t GetAttachment(int32_t i) const { return attachments_[i]; }
  float GetDepthValue() const { return depth_; }
  int32_t GetStencil() const { return stencil_; }
  uint8_t GetQuad() const { return quad_; }

 private:
  int32_t mask_;
  Vector4f colors_[kMaxColors];
  int32_t attachments_[kMaxColors] = {};
  int8_t color_count_ = 0;
  float depth_;
  int32_t stencil_;
  uint8_t quad_;
};

// A clear that a layout object queues with its renderers (through the
// layout parameter), so that it runs at its draw order among them: clears
// the bound target natively with the mask's buffers (kClearColor,
// kClearDepth, kClearStencil) and the given values.
class ClearCommand : public Renderer {
 public:
  ClearCommand(uint32_t mask, const Vector4f& color, int32_t stencil, float depth)
      : mask_(mask), color_(color), stencil_(stencil), depth_(depth) {}
  void Render(RenderDrawParameter* parameter) override;

  uint32_t GetMask() const { return mask_; }
  const Vector4f& GetColor() const { return color_; }
  int32_t GetStencil() const { return stencil_; }
  float GetDepthValue() const { return depth_; }

 private:
  uint32_t mask_;
  Vector4f color_;
  int32_t stencil_;
  float depth_;
};

// Sets the render system's viewport.
class ViewportRenderObj : public PooledRenderObj {
 public:
  explicit ViewportRenderObj(const Viewport& viewport) : viewport_(viewport) {}
  void Render(RenderDrawParameter* parameter) override;
  const Viewport& GetViewport() const { return viewport_; }

 private:
  Viewport viewport_;
};

// Applies a scissor rectangle (none: the state without scissor).
class ScissorRenderObj : public PooledRenderObj {
 public:
  // `rect` may be null (no scissor).
  explicit ScissorRenderObj(const ScissorRect* rect = nullptr);
  ~ScissorRenderObj() override;
  void Render(RenderDrawParameter* parameter) override;

  // Copies the rectangle; null: none.
  void SetRect(const ScissorRect* rect);
  const ScissorRect* GetRect() const { return has_rect_ ? &rect_ : nullptr; }

 protected:
  void ApplyScissor(RenderSystem* render_system);

  ScissorRect rect_;
  bool has_rect_ = false;
};

// Pushes the scissor state, then applies the rectangle.
class PushScissorRenderObj : public ScissorRenderObj {
 public:
  explicit PushScissorRenderObj(const ScissorRect* rect = nullptr) : ScissorRenderObj(rect) {}
  void Render(RenderDrawParameter* parameter) override;
};

// Pops the render system's state stack.
class PopStateRenderObj : public ScissorRenderObj {
 public:
  explicit PopStateRenderObj(const ScissorRect* rect = nullptr) : ScissorRenderObj(rect) {}
  void Render(RenderDrawParameter* parameter) override;
};

// A rectangle of a texture: an explicit GPU texture, else a render
// texture's.
class RenderTextureRegion : public RefCounted {
 public:
  RenderTextureRegion(int32_t left, int32_t top, int32_t right, int32_t bottom, Texture* texture,
                      RenderTexture* render_texture);
  ~RenderTextureRegion() override;
  RenderTextureRegion(const RenderTextureRegion&) = delete;
  RenderTextureRegion& operator=(const RenderTextureRegion&) = delete;

  Texture* GetExplicitTexture() const { return texture_.Get(); }
  RenderTexture* GetRenderTexture() const { return render_texture_.Get(); }
  // The explicit texture, else the render texture's GPU texture (or null).
  Texture* GetTexture() const;

  int32_t left;
  int32_t top;
  int32_t right;
  int32_t bottom;

 private:
  SmartPtr<Texture> texture_;
  SmartPtr<RenderTexture> render_texture_;
};

// Draws a texture region as a textured quad into a destination viewport.
class CopyTextureRenderObj : public RenderObj {
 public:
  CopyTextureRenderObj(RenderTextureRegion* region, const Viewport& viewport, uint8_t blend);
  void Render(RenderDrawParameter* parameter) override;

  RenderTextureRegion* GetRegion() const { return region_.Get(); }
  const Viewport& GetViewport() const { return viewport_; }
  uint8_t GetBlend() const { return blend_; }

  // The orthographic matrix of a w x h destination (column-major).
  static void OrthoMatrix(int16_t width, int16_t height, float out[16]);

 private:
  SmartPtr<RenderTextureRegion> region_;
  Viewport viewport_;
  uint8_t blend_;
};

// Copies the depth of a frame buffer's target within one viewport into the
// depth of the target being drawn within another of the same size (the
// render system's CopyDepthFrom); where the back end cannot, clears the
// drawn target's depth (to 1) instead.
class CopyDepthRenderObj : public RenderObj {
 public:
  CopyDepthRenderObj(RenderFrameBuffer* source, const Viewport& from, const Viewport& to)
      : source_(source), from_(from), to_(to) {}
  void Render(RenderDrawParameter* parameter) override;

  // Whether this object copies `source` from `from` to `to` (the pipeline
  // keeps one object while they stay and submits it every frame).
  bool Copies(const RenderFrameBuffer* source, const Viewport& from, const Viewport& to) const;

 private:
  SmartPtr<RenderFrameBuffer> source_;
  Viewport from_;
  Viewport to_;
};

// Viewport and colour format of the pass being drawn, shared by the
// pipeline; later draws of the pass read them.
class PassRecord : public RefCounted {
 public:
  PassRecord() = default;
  Viewport viewport;
  int32_t format = 0;
};

// Writes a viewport and a format code into a pass record when drawn.
class PassStateRenderObj : public PooledRenderObj {
 public:
  PassStateRenderObj(PassRecord* record, const Viewport& viewport, int32_t format);
  void Render(RenderDrawParameter* parameter) override;

  PassRecord* GetRecord() const { return record_.Get(); }
  const Viewport& GetViewport() const { return viewport_; }
  int32_t GetFormat() const { return format_; }

 protected:
  void DropHeld() override { record_.Reset(); }

 private:
  SmartPtr<PassRecord> record_;
  Viewport viewport_;
  int32_t format_;
};

}  // namespace vitrel
