// Base classes of the numbered stages of the render pipeline.
//
// Every stage has an id, an enabled switch with enable and disable hooks and
// a stage node whose render queue receives the render objects that the
// stage's per-frame work (Run, logic thread) creates. Two bases sit on it:
//  - DelegatingStage hands its work to a custom pass;
//  - RenderToTargetStage opens and closes an offscreen target (or a screen
//    rectangle) with a viewport, a clear and a scissor around the pass of a
//    derived stage (the post-effect stages).
// RenderObjAllocator is the small per-kind allocator that stages keep for
// the render objects they create each frame.
#pragma once

#include <stdint.h>

#include <optional>
#include <utility>

#include "render/base/ref_counted.h"
#include "render/math/math.h"
#include "render/pipeline/render_targets.h"
#include "render/scene/render_obj_pool.h"
#include "render/system/render_system.h"

namespace vitrel {

class CustomPass;
class PipelineContext;
class RenderFrameBuffer;
class RenderObj;
class RenderTexture;
class StageNode;
class StageRegistry;
class Texture;
struct AttachmentSet;

// Frame slots: heap cells owned by the pipeline whose addresses stages keep,
// so that a value stored later is seen by every holder.
typedef std::optional<Vector4f> ClearColorSlot;
typedef SmartPtr<RenderTexture> TextureSlot;
typedef SmartPtr<RenderFrameBuffer> FrameBufferSlot;
typedef SmartPtr<Texture> GpuTextureSlot;

class PipelineStage : public RefCounted {
 public:
  // Creates the stage's node (sort mode 0, id 0).
  PipelineStage();
  // Clears and releases the stage node when there is one.
  ~PipelineStage() override;
  PipelineStage(const PipelineStage&) = delete;
  PipelineStage& operator=(const PipelineStage&) = delete;

  // Hooks of SetEnabled; nothing in the base.
  virtual void OnEnable() {}
  virtual void OnDisable() {}
  // The per-frame work (logic thread).
  virtual void Run() = 0;

  // Calls OnEnable (true) or OnDisable (false) when the value changes, then
  // stores it. The same value calls neither hook.
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_ != 0; }
  // Calls Run.
  void Execute() { Run(); }
  // Stores the stage id, which is also the node's id.
  void SetId(int32_t id);
  int32_t GetId() const { return id_; }

  // Set by the pipeline when it adds the stage.
  void SetContext(PipelineContext* context) { context_ = context; }
  PipelineContext* GetContext() const { return context_; }
  void SetRegistry(StageRegistry* registry) { registry_ = registry; }
  StageRegistry* GetRegistry() const { return registry_; }
  StageNode* GetNode() const { return node_.Get(); }
  StageNode* GetStageNode() const { return node_.Get(); }

  // Queues `object` into the stage node's queue of the registry's current
  // write index (the queue takes a reference; the caller keeps its own).
  // Nothing happens without a node or a registry.
  virtual void Submit(RenderObj* object);
  // Queues an object the caller created; the creator's reference goes with
  // `object`.
  void SubmitCreated(SmartPtr<RenderObj> object);
  // Queues the switch to `frame_buffer` with `set` (a BeginTargetRenderObj
  // of the stage's pool).
  void SubmitBeginTarget(RenderFrameBuffer* frame_buffer, const AttachmentSet& set, int32_t pass_tag,
                         uint8_t allow_multisample);
  // Queues a new T(args...) of `pool`.
  template <class T, class... Args>
  void SubmitPooled(RenderObjPool<T>& pool, Args&&... args) {
    SubmitCreated(pool.Make(std::forward<Args>(args)...));
  }

 protected:
  // Replaces the node (the old one is cleared and released).
  void SetNode(SmartPtr<StageNode> node);

  int32_t id_ = 0;
  uint8_t enabled_ = 0;
  PipelineContext* context_ = nullptr;
  SmartPtr<StageNode> node_;
  StageRegistry* registry_ = nullptr;
  // The target, viewport, clear and scissor steps the stage queues every
  // frame.
  RenderObjPool<BeginTargetRenderObj> begin_targets_;
  RenderObjPool<EndTargetRenderObj> end_targets_;
  RenderObjPool<ViewportRenderObj> viewports_;
  RenderObjPool<ClearRenderObj> clears_;
  RenderObjPool<PushScissorRenderObj> push_scissors_;
  RenderObjPool<PopStateRenderObj> pop_states_;
};

// A stage that hands its enable, disable and per-frame calls to a custom
// pass.
class DelegatingStage : public PipelineStage {
 public:
  // `delegate` is borrowed: the custom pass owns this stage.
  explicit DelegatingStage(CustomPass* delegate);
  ~DelegatingStage() override;

  void OnEnable() override;
  void OnDisable() override;
  // Kind-0 delegates: Update. Other kinds: the data pointer goes to the
  // delegate as its output map, then Process(&input, output, null).
  void Run() override;

  // Sets the input and output values (read through the given addresses) and
  // the data pointer in one call; an address that is the member itself
  // leaves that member alone.
  void SetLinks(void* const* input, void* const* output, void* data);
  void* GetInput() const { return input_; }
  void* GetOutput() const { return output_; }
  void* GetData() const { return data_; }
  CustomPass* GetDelegate() const { return delegate_; }

 private:
  void* input_ = nullptr;
  void* output_ = nullptr;
  CustomPass* delegate_;
  void* data_ = nullptr;
};

// Base of the stages that draw into an output frame buffer or, without
// target textures, into the screen rectangle.
class RenderToTargetStage : public PipelineStage {
 public:
  // Pass tag of the begin and end objects of this base.
  static constexpr int32_t kPassTag = 6;

  RenderToTargetStage();
  ~RenderToTargetStage() override;

  // Clears the explicit-viewport flag, then RunPass.
  void Run() override;
  virtual void RunPass() = 0;

  // The pipeline's shared inputs (slots owned by the pipeline; any may be
  // null): clear colour, screen viewport, white texture, output frame
  // buffer, quad-clear flag.
  void SetSharedInputs(const ClearColorSlot* clear_color, const Viewport* screen_viewport,
                       const GpuTextureSlot* white_texture, const FrameBufferSlot* frame_buffer,
                       const uint8_t* quad_clear);

  // With textures in `set`: bind the output frame buffer with the set, set
  // the viewport (the stage viewport, sized from slot 0's texture unless a
  // derived pass filled it), clear colour, depth and stencil. With an empty
  // set: screen viewport, clear (as a quad when the pipeline says so) and a
  // pushed scissor to the screen rectangle.
  void BeginTarget(const AttachmentSet& set);
  // Ends the output frame buffer, or pops the scissor state of an empty set.
  void EndTarget(const AttachmentSet& set);

  // The clear colour of the next BeginTarget: the slot's colour, else opaque
  // black.
  Vector4f GetClearColor() const;

  Viewport& GetViewport() { return viewport_; }
  void SetExplicitViewport(bool value) { explicit_viewport_ = value ? 1 : 0; }
  bool HasExplicitViewport() const { return explicit_viewport_ != 0; }
  const GpuTextureSlot* GetWhiteTextureSlot() const { return white_texture_; }

 protected:
  Viewport viewport_;
  uint8_t explicit_viewport_ = 0;
  const ClearColorSlot* clear_color_ = nullptr;
  const Viewport* screen_viewport_ = nullptr;
  const GpuTextureSlot* white_texture_ = nullptr;
  const FrameBufferSlot* frame_buffer_ = nullptr;
  const uint8_t* quad_clear_ = nullptr;
};

// Allocator of one kind of per-frame render object. Objects made through it
// keep a reference to it until their final release; they are allocated on
// the heap and never return to the block list, which only ever holds
// blocks handed to it for caching.
class RenderObjAllocator : public RefCounted {
 public:
  static constexpr uint16_t kLightPassCapacity = 128;
  static constexpr uint16_t kPostEffectCapacity = 4;

  explicit RenderObjAllocator(uint16_t capacity);
  ~RenderObjAllocator() override;

  // Keep flag set: 0 and nothing changes. Otherwise frees every cached
  // block, returns the counter and resets it.
  virtual int32_t Trim();

  // Constructs a T with this allocator as its first argument (the object
  // takes the allocator reference it keeps) and marks the allocator used.
  template <class T, class... Args>
  SmartPtr<T> Create(Args&&... args) {
    used_ = 1;
    return MakeSmart<T>(this, static_cast<Args&&>(args)...);
  }

  bool IsUsed() const { return used_ != 0; }
  // Marks the allocator used (for an object made elsewhere with it) and
  // answers it.
  RenderObjAllocator* MarkUsed() {
    used_ = 1;
    return this;
  }
  void SetKeep(bool keep) { keep_ = keep ? 1 : 0; }
  uint16_t GetCapacity() const { return capacity_; }
  uint16_t GetBlockCount() const { return block_count_; }
  int32_t GetCounter() const { return counter_; }
  void AddToCounter(int32_t n) { counter_ += n; }
  // Hands a block (from MemAlloc-like heap memory, malloc'd) to the cache;
  // false when the cache is full (the caller keeps it).
  bool CacheBlock(void* block);

 private:
  void FreeBlocks();

  int32_t counter_ = 0;
  uint8_t used_ = 0;
  void** blocks_ = nullptr;
  uint16_t block_count_ = 0;
  uint16_t capacity_;
  int32_t keep_ = 0;
};

}  // namespace vitrel
