// Render objects: everything the render pipeline draws. A render object is
// reference counted (biased count, see ref_counted.h), carries a 32-bit flag
// word, a depth value, a double-precision bounding box and a draw-order
// token, and draws in Render. Renderers are the render objects that layout
// objects hand to the layout parameter each frame: each draws one render
// command with a technique, whose render states its RenderStateDescr names.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "render/base/log.h"
#include "render/base/ref_counted.h"
#include "render/handoff/command_system.h"
#include "render/math/math.h"
#include "render/scene/material_param.h"
#include "render/system/render_states.h"

namespace vitrel {

class IndexBuffer;
class RenderCommand;
class RenderManager;
class RenderSystem;
class SamplerState;
class Technique;
class TechniquePass;
class VertexLayout;

// What every Render call receives: the render system to draw with, and the
// parameter set of the renderer being drawn. Renderer::Render sets
// `technique_set` to 1 and `technique` to the technique its command resolved:
// the technique's passes carry the stages' parameter tables, so pass 0 is
// the pass parameter set that BindParameters writes.
struct RenderDrawParameter {
  RenderSystem* render_system = nullptr;
  int32_t technique_set = 0;
  Technique* technique = nullptr;
};

class RenderObj {
 public:
  // Bit of the render-flag byte that marks a blended renderer. The
  // render-flag byte is byte 2 of the flag word, so the bit is 0x80000 there.
  static constexpr uint8_t kFlagBlended = 0x08;
  static constexpr int kRenderFlagShift = 16;
  // Flag word of a new render object.
  static constexpr uint32_t kDefaultFlagWord = 1;
  // Depth of a new render object (overwritten when it is queued).
  static constexpr float kDefaultDepth = 1000.0f;
  // Bits of the token's order that form the object's order.
  static constexpr uint64_t kOrderMask = 0xFFFFFF;

  // Count at the bias (the creator's reference), an empty box, depth 1000.
  RenderObj() : ref_count_(kRefCountBias) {}
  // Leaves the count at 0, so late uses of a destroyed object trap.
  virtual ~RenderObj() { ref_count_.store(0, std::memory_order_relaxed); }
  RenderObj(const RenderObj&) = delete;
  RenderObj& operator=(const RenderObj&) = delete;

  // Adds a reference; a count at or below 16,010,910 stops the process.
  virtual void AddRef() {
    int32_t count = ref_count_.load(std::memory_order_relaxed);
    if (count < kRefCountBias) {
      VITREL_FATAL(kLogTagCore, "AddRef on a released render object %p (count %d)", static_cast<void*>(this), count);
    }
    ref_count_.fetch_add(1, std::memory_order_acq_rel);
  }
  // Drops a reference; the one that finds the count at 16,010,911 deletes the
  // object. A count below 16,010,911 stops the process.
  virtual void Release() {
    if (DropReference()) delete this;
  }
  // Draws the object (render thread). Base: nothing.
  virtual void Render(RenderDrawParameter* parameter) { (void)parameter; }
  virtual void SetBoundingBox(const AABBox3d& box) { box_ = box; }
  virtual const AABBox3d& GetBoundingBox() const { return box_; }
  // Stores the draw-order token and its low 24 bits as the order.
  virtual void SetCommandToken(const CommandToken& token) {
    token_ = token;
    order_ = static_cast<int32_t>(static_cast<uint64_t>(token.order) & kOrderMask);
  }

  int32_t GetRefCount() const { return ref_count_.load(std::memory_order_acquire); }

  // The 32-bit flag word. Renderers carry the render pipeline's renderer
  // bits here (0x2 lit, 0x10 pre-pass, 0x100 casts shadows, ...).
  uint32_t GetFlagWord() const { return flag_word_; }
  void SetFlagWord(uint32_t flags) { flag_word_ = flags; }

  // The render-flag byte (byte 2 of the flag word).
  uint8_t GetRenderFlags() const { return static_cast<uint8_t>(flag_word_ >> kRenderFlagShift); }
  void SetRenderFlags(uint8_t flags) {
    flag_word_ = (flag_word_ & ~(0xFFu << kRenderFlagShift)) | (static_cast<uint32_t>(flags) << kRenderFlagShift);
  }
  bool IsBlended() const { return (GetRenderFlags() & kFlagBlended) != 0; }
  void SetBlended(bool blended) {
    const uint8_t flags = GetRenderFlags();
    SetRenderFlags(static_cast<uint8_t>(blended ? (flags | kFlagBlended) : (flags & ~kFlagBlended)));
  }

  float GetDepth() const { return depth_; }
  void SetDepth(float depth) { depth_ = depth; }

  const CommandToken& GetCommandToken() const { return token_; }
  int32_t GetOrder() const { return order_; }
  const std::string& GetName() const { return name_; }
  void SetName(const std::string& name) { name_ = name; }
  // 1 for renderers, 0 for other render objects.
  uint16_t GetKind() const { return kind_; }

 protected:
  // The reference-dropping half of Release: a count below 16,010,911 stops
  // the process; true when the caller dropped the last reference (and must
  // delete the object).
  bool DropReference() {
    int32_t count = ref_count_.load(std::memory_order_relaxed);
    if (count < kRefCountBias) {
      VITREL_FATAL(kLogTagCore, "Release on a released render object %p (count %d)", static_cast<void*>(this), count);
    }
    return ref_count_.fetch_sub(1, std::memory_order_acq_rel) == kRefCountBias;
  }

  uint16_t kind_ = 0;

 private:
  std::atomic<int32_t> ref_count_;
  uint32_t flag_word_ = kDefaultFlagWord;
  float depth_ = kDefaultDepth;
  AABBox3d box_;
  std::string name_;
  CommandToken token_;
  int32_t order_ = 0;
};

// Which technique and which blend, rasterizer, depth-stencil and sampler
// states a render command needs. Setters (logic thread) mark what changed;
// Update (render thread) resolves the changes through the render manager
// into the command's ShaderParameterSet and clears the marks.
class RenderStateDescr {
 public:
  // Dirty flags.
  static constexpr int32_t kDirtyBlend = 0x1;
  static constexpr int32_t kDirtyRasterizer = 0x2;
  static constexpr int32_t kDirtyVertexLayout = 0x4;
  static constexpr int32_t kDirtyDepthStencil = 0x8;
  static constexpr int32_t kDirtySamplers = 0x10;
  static constexpr int32_t kDirtyPipelineSamplers = 0x20;
  static constexpr int32_t kDirtyTechnique = 0x100;
  // Preset indices meaning "no preset: use the descriptor".
  static constexpr int32_t kNoBlendPreset = 13;
  static constexpr int32_t kNoRasterizerPreset = 5;
  static constexpr int32_t kNoDepthStencilPreset = 18;
  static constexpr uint64_t kNoTechnique = UINT64_MAX;

  RenderStateDescr();
  ~RenderStateDescr();
  RenderStateDescr(const RenderStateDescr&) = delete;
  RenderStateDescr& operator=(const RenderStateDescr&) = delete;

  // Resolves the dirty parts into the command's parameter set; see the
  // .cpp. A null manager or command stops the process.
  bool Update(RenderManager* manager, RenderCommand* command);

  void SetBlendDesc(const BlendDesc& desc);
  // 0-12 a preset; 13 the descriptor.
  void SetBlendPreset(int32_t index);
  void SetRasterizerDesc(const RasterizerDesc& desc);
  // 0-4 a preset; 5 the descriptor.
  void SetRasterizerPreset(int32_t index);
  void SetDepthStencilDesc(const DepthStencilDesc& desc);
  // 0-17 a preset; 18 the descriptor.
  void SetDepthStencilPreset(int32_t index);
  void SetVertexLayout(VertexLayout* layout);
  void SetTechniqueId(uint64_t id);
  // Copy `count` sampler descriptions (growing the owned array when needed);
  // a null array or count 0 does nothing.
  void SetSamplers(const SamplerDesc* samplers, uint32_t count);
  void SetPipelineSamplers(const SamplerDesc* samplers, uint32_t count);

  const BlendDesc& GetBlendDesc() const { return blend_; }
  int32_t GetBlendPreset() const { return blend_index_; }
  const RasterizerDesc& GetRasterizerDesc() const { return rasterizer_; }
  int32_t GetRasterizerPreset() const { return rasterizer_index_; }
  const DepthStencilDesc& GetDepthStencilDesc() const { return depth_stencil_; }
  int32_t GetDepthStencilPreset() const { return depth_stencil_index_; }
  VertexLayout* GetVertexLayout() const { return layout_; }
  uint64_t GetTechniqueId() const { return technique_id_; }
  const SamplerDesc* GetSamplers() const { return samplers_.get(); }
  uint32_t GetSamplerCount() const { return sampler_count_; }
  const SamplerDesc* GetPipelineSamplers() const { return pipeline_samplers_.get(); }
  uint32_t GetPipelineSamplerCount() const { return pipeline_sampler_count_; }
  int32_t GetDirty() const { return dirty_; }
  void SetDirty(int32_t flags) { dirty_ |= flags; }
  uint32_t GetTraceId() const { return trace_id_; }
  void SetTraceId(uint32_t id) { trace_id_ = id; }

 private:
  static void CopySamplers(std::unique_ptr<SamplerDesc[]>* array, uint32_t* count, uint32_t* capacity,
                           const SamplerDesc* samplers, uint32_t n);
  // Stores `value` in `field` and marks the state group `flag` changed.
  template <typename T>
  void Assign(T* field, const T& value, int32_t flag) {
    *field = value;
    dirty_ |= flag;
  }

  BlendDesc blend_;
  int32_t blend_index_ = kNoBlendPreset;
  VertexLayout* layout_ = nullptr;  // borrowed
  RasterizerDesc rasterizer_;
  int32_t rasterizer_index_ = kNoRasterizerPreset;
  DepthStencilDesc depth_stencil_;
  int32_t depth_stencil_index_ = kNoDepthStencilPreset;
  std::unique_ptr<SamplerDesc[]> samplers_;
  uint32_t sampler_count_ = 0;
  uint32_t sampler_capacity_ = 0;
  std::unique_ptr<SamplerDesc[]> pipeline_samplers_;
  uint32_t pipeline_sampler_count_ = 0;
  uint32_t pipeline_sampler_capacity_ = 0;
  uint64_t technique_id_ = kNoTechnique;
  int32_t dirty_ = 0;
  uint32_t trace_id_ = 0;
};

// What the render pipeline keeps per renderer besides the flag word: the
// lighting byte (bit 0: per-vertex lighting only), the enabled and culled
// bytes that the frame's culling maintains (an enabled renderer marked culled
// is left out), the light mask (ANDed with each light's layer mask), the
// reflection strength, the fog-parameter index, the reflection height and
// the light value.
struct RendererPipelineState {
  uint8_t lighting = 0;
  uint8_t enabled = 1;
  uint8_t culled = 0;
  int32_t light_mask = -1;
  float reflection_strength = 0.0f;
  int32_t fog_index = -1;
  // Lighting values a light style writes besides the mask and the
  // reflection strength: the reflection height and the light value.
  float reflection_height = -1.0f;
  float light_value = 1.0f;
};

// A counted source of a renderer's matrix that its owner changes from frame
// to frame (a card's placement): renderers that hold one copy its current
// matrix into their own before they draw.
class DynamicParam : public RefCounted {
 public:
  // The identity.
  DynamicParam();
  ~DynamicParam() override;

  void SetMatrix(const float* matrix);
  const float* GetMatrix() const { return matrix_; }

 private:
  float matrix_[16];
};

// A render object drawn with one render command and a technique. Layout
// objects create renderers, and the layout pass routes them into render
// queues. Derived renderers implement Initialize (take a command from the
// render system, size its streams, set the technique id) and BindParameters
// (write uniform values into the technique pass's tables).
class Renderer : public RenderObj {
 public:
  // Flag word 1, not initialised, no parameter object.
  Renderer();
  // Releases the parameter objects, the render command and the parameter
  // record.
  ~Renderer() override;

  // Resolves the state description, binds the parameters and has the render
  // system draw the command.
  void Render(RenderDrawParameter* parameter) override;
  // Act on the box of the command's geometry (the own box while there is no
  // command).
  void SetBoundingBox(const AABBox3d& box) override;
  const AABBox3d& GetBoundingBox() const override;
  // Also copies the token into the command and the order into the state
  // description's trace id.
  void SetCommandToken(const CommandToken& token) override;

  // Derived renderers: when not yet initialised, take a render command from
  // `render_system` (CreateRenderObject), size its vertex streams, set the
  // technique id and mark the renderer initialised. Base: false, nothing.
  virtual bool Initialize(RenderSystem* render_system) {
    (void)render_system;
    return false;
  }
  // Derived renderers write their uniform values into the technique pass's
  // tables and answer whether to draw. Base: false (nothing to draw with).
  virtual bool BindParameters(RenderDrawParameter* parameter) {
    (void)parameter;
    return false;
  }
  virtual bool IsReady(RenderDrawParameter* parameter) {
    (void)parameter;
    return true;
  }
  // A new per-renderer parameter record (one reference for the caller).
  // Base: a maco::MaterialParam with its defaults.
  virtual maco::MaterialParam* CreateRenderState();
  // The renderer's parameter record: made by CreateRenderState on the first
  // call and kept for the renderer's life.
  maco::MaterialParam* GetOrCreateRenderState();

  // Geometry helpers over the command's render geometry (made on first
  // use); each does nothing before Initialize gave the renderer a command.
  // Part `part` draws `count` triangles from `first`: index values from
  // `first` when an index stream is set, else vertices.
  void SetDrawArrays(uint16_t part, uint32_t first, uint32_t count);
  // Binds `buffer` (one reference) as the index stream; its index count is
  // its byte size over its index size.
  void SetIndexBuffer(IndexBuffer* buffer);

  // The renderer's dynamic parameter: a reference to the new one is taken,
  // the old one released; null clears.
  void SetDynamicParam(DynamicParam* param) { dynamic_param_ = param; }
  DynamicParam* GetDynamicParam() const { return dynamic_param_.Get(); }

  // The bloom-source flag among the render-object flags: a renderer that
  // carries it writes a brightness output the pipeline's custom bloom step
  // blurs, and the step runs in a frame (with its setting on) only when a
  // renderer queued for the frame carries it.
  static constexpr uint32_t kFlagBloomSource = 0x80;
  void SetBloomSource(bool source) {
    SetFlagWord(source ? (GetFlagWord() | kFlagBloomSource) : (GetFlagWord() & ~kFlagBloomSource));
  }
  bool IsBloomSource() const { return (GetFlagWord() & kFlagBloomSource) != 0; }

  RenderStateDescr& GetStateDescr() { return state_; }
  const RenderStateDescr& GetStateDescr() const { return state_; }
  RenderCommand* GetRenderCommand() const { return command_.Get(); }
  bool IsInitialized() const { return initialized_ != 0; }

  RendererPipelineState& PipelineState() { return pipeline_state_; }
  const RendererPipelineState& PipelineState() const { return pipeline_state_; }

  // Optional parameter objects that a renderer brings along for the light
  // passes (renderers that set them also set flag 0x1000): its image-based
  // lighting object, its environment object and its colour-adjustment
  // object. Each setter takes a reference and releases the previous object;
  // null clears.
  void SetIblObject(RefCounted* object) { ibl_object_ = object; }
  void SetEnvironmentObject(RefCounted* object) { environment_object_ = object; }
  void SetColorAdjustmentObject(RefCounted* object) { color_adjustment_object_ = object; }
  RefCounted* GetIblObject() const { return ibl_object_.Get(); }
  RefCounted* GetEnvironmentObject() const { return environment_object_.Get(); }
  RefCounted* GetColorAdjustmentObject() const { return color_adjustment_object_.Get(); }

 protected:
  // Takes `command` (the caller's reference), releasing the previous one.
  void SetRenderCommand(RenderCommand* command);
  void SetInitialized(bool value) { initialized_ = value ? 1 : 0; }

  RenderStateDescr state_;
  SmartPtr<maco::MaterialParam> render_state_;
  SmartPtr<RenderCommand> command_;  // back to the pool on release
  // Spare fields for derived renderers.
  SmartPtr<RefCounted> extra_[4];
  int32_t int_a_ = 0;
  int32_t int_b_ = -1;
  float float_a_ = -1.0f;
  uint8_t byte_a_ = 0;
  uint32_t flags_ = 0x80000000u;
  uint8_t initialized_ = 0;
  float float_b_ = 1.0f;

 private:
  RendererPipelineState pipeline_state_;
  SmartPtr<RefCounted> ibl_object_;
  SmartPtr<RefCounted> environment_object_;
  SmartPtr<RefCounted> color_adjustment_object_;
  SmartPtr<DynamicParam> dynamic_param_;
};

// A render object that plays a sequence of render objects in order (an
// off-screen step recorded with its target commands and its renderers). A
// pipeline pass that dispatches renderers itself (lit renderers through its
// light-pass wrappers) expands a group in place instead of drawing it whole.
class RenderObjGroup : public RenderObj {
 public:
  RenderObjGroup();
  ~RenderObjGroup() override;
  void Render(RenderDrawParameter* parameter) override;
  // Appends `object` with a reference; null does nothing.
  void Append(RenderObj* object);
  // Drops every object (the storage is kept).
  void Clear() { objects_.clear(); }
  size_t Count() const { return objects_.size(); }
  RenderObj* At(size_t index) const { return index < objects_.size() ? objects_[index].Get() : nullptr; }

 private:
  std::vector<SmartPtr<RenderObj>> objects_;
};

// Write one member of a technique pass's stage table (stage 0 vertex, 1
// pixel). Nothing happens without a table for the stage or for a member
// index at or beyond the member count; a texture member stops the process.
// Without an explicit layout a clean member whose value is unchanged stays
// clean: matrices compare byte for byte, vectors and floats per component
// with tolerance 1e-8.
void SetPassMat4(TechniquePass* pass, uint32_t stage, uint32_t member, const float* value);
void SetPassVec4(TechniquePass* pass, uint32_t stage, uint32_t member, const float* value);
void SetPassVec3(TechniquePass* pass, uint32_t stage, uint32_t member, const float* value);
void SetPassVec2(TechniquePass* pass, uint32_t stage, uint32_t member, const float* value);
void SetPassFloat(TechniquePass* pass, uint32_t stage, uint32_t member, const float* value);
// An integer member: unchanged values (compared exactly) leave a clean
// member clean.
void SetPassInt(TechniquePass* pass, uint32_t stage, uint32_t member, const int32_t* value);
// An array member from `byte_count` bytes of 32-bit components (vec4 arrays
// and the like), compared per component with tolerance 1e-8; at most the
// member's size is written.
void SetPassArray(TechniquePass* pass, uint32_t stage, uint32_t member, const void* value, uint32_t byte_count);

}  // namespace vitrel
