/*
 * Turns a renderer's recorded state into a draw. Setters on the state description only store
 * values and raise dirty bits; Renderer::Render has Update resolve the marked groups into the
 * command's parameter set, publishes the resolved technique, lets the derived class bind its
 * uniforms and then passes the command to the render system. A derived class must have set a
 * command before the draw, and the geometry helpers do nothing until then. The SetPass functions
 * at the end write those uniforms and skip values that have not changed.
 */
#include "render/scene/renderer.h"

#include <math.h>
#include <string.h>

#include "render/system/render_geometry.h"
#include "render/system/render_manager.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"

namespace vitrel {

// --- RenderStateDescr --------------------------------------------------------

RenderStateDescr::RenderStateDescr() {
  // Renderers fill (mode 0) and cull back faces unless told otherwise; the
  // rest of the description keeps its defaults.
  rasterizer_.fill_mode = 0;
  // Both modes are written straight to the fields, so no dirty bit is raised: until the rasterizer
  // group is marked, Update leaves the command's rasterizer state as it is.
  rasterizer_.cull_mode = 2;
}

RenderStateDescr::~RenderStateDescr() = default;

// Storing a descriptor does not reset the preset index, and Update prefers a valid preset. After
// SetBlendPreset(3), a later SetBlendDesc still resolves to preset 3 until
// SetBlendPreset(kNoBlendPreset) is called. The rasterizer and depth-stencil pairs work the same
// way.
void RenderStateDescr::SetBlendDesc(const BlendDesc& desc) { Assign(&blend_, desc, kDirtyBlend); }
void RenderStateDescr::SetBlendPreset(int32_t index) { Assign(&blend_index_, index, kDirtyBlend); }
void RenderStateDescr::SetRasterizerDesc(const RasterizerDesc& desc) { Assign(&rasterizer_, desc, kDirtyRasterizer); }
void RenderStateDescr::SetRasterizerPreset(int32_t index) { Assign(&rasterizer_index_, index, kDirtyRasterizer); }
void RenderStateDescr::SetDepthStencilDesc(const DepthStencilDesc& desc) {
  Assign(&depth_stencil_, desc, kDirtyDepthStencil);
}
void RenderStateDescr::SetDepthStencilPreset(int32_t index) {
  Assign(&depth_stencil_index_, index, kDirtyDepthStencil);
}
// Keeps the bare pointer without taking a reference, so the layout must stay alive at least until
// Update has passed it on.
void RenderStateDescr::SetVertexLayout(VertexLayout* layout) { Assign(&layout_, layout, kDirtyVertexLayout); }
void RenderStateDescr::SetTechniqueId(uint64_t id) { Assign(&technique_id_, id, kDirtyTechnique); }

// Serves both sampler lists. The array only grows, and its old entries need no saving because all
// n are overwritten. With capacity 4 and n = 2, entries 2 and 3 keep stale values, so readers must
// stop at the count.
void RenderStateDescr::CopySamplers(std::unique_ptr<SamplerDesc[]>* array, uint32_t* count, uint32_t* capacity,
                                    const SamplerDesc* samplers, uint32_t n) {
  if (n > *capacity) {
    // New entries start as the default description.
    *array = std::make_unique<SamplerDesc[]>(n);
    *capacity = n;
  }
  for (uint32_t i = 0; i < n; ++i) (*array)[i] = samplers[i];
  *count = n;
}

void RenderStateDescr::SetSamplers(const SamplerDesc* samplers, uint32_t count) {
  // Count 0 returns before anything is marked, so an earlier list stays in force and cannot be
  // emptied this way.
  if (samplers == nullptr || count == 0) return;
  CopySamplers(&samplers_, &sampler_count_, &sampler_capacity_, samplers, count);
  dirty_ |= kDirtySamplers;
}

void RenderStateDescr::SetPipelineSamplers(const SamplerDesc* samplers, uint32_t count) {
  if (samplers == nullptr || count == 0) return;
  CopySamplers(&pipeline_samplers_, &pipeline_sampler_count_, &pipeline_sampler_capacity_, samplers, count);
  dirty_ |= kDirtyPipelineSamplers;
}

// Looks up the technique before the other groups, so a failed lookup returns with nothing else in
// the parameter set touched. The dirty bits are cleared together at the very end, once each marked
// group has been resolved.
bool RenderStateDescr::Update(RenderManager* manager, RenderCommand* command) {
  if (manager == nullptr || command == nullptr) {
    VITREL_FATAL(kLogTagCore, "RenderStateDescr Update: manager %p command %p", static_cast<void*>(manager),
                 static_cast<void*>(command));
  }
  if (dirty_ == 0) return true;
  ShaderParameterSet* set = command->GetShaderParameterSet();

  if ((dirty_ & kDirtyTechnique) != 0) {
    Technique* technique = manager->FindTechnique(technique_id_);
    if (technique == nullptr || technique->GetPassCount() == 0) {
      VITREL_LOGI(kLogTagCore, "RenderStateDescr Update:technique is invalid tracdId:%u", trace_id_);
    }
    // Returning here keeps all dirty bits, so the next draw repeats the lookup. A technique that
    // exists but has no passes is logged above and still accepted.
    if (technique == nullptr) return false;
    set->technique = technique;
    set->dirty = 1;
  }
  if ((dirty_ & kDirtyBlend) != 0) {
    // The unsigned cast sends negative indices to the descriptor along with 13 and above: -1
    // becomes 4294967295, which is greater than 12. The rasterizer and depth-stencil choices below
    // rely on the same cast.
    set->blend = static_cast<uint32_t>(blend_index_) <= 12 ? manager->GetBlendStateByIndex(blend_index_)
                                                           : manager->GetBlendState(blend_);
  }
  if ((dirty_ & kDirtyRasterizer) != 0) {
    set->rasterizer = static_cast<uint32_t>(rasterizer_index_) <= 4
                          ? manager->GetRasterizerStateByIndex(rasterizer_index_)
                          : manager->GetRasterizerState(rasterizer_);
  }
  if ((dirty_ & kDirtyVertexLayout) != 0) set->layout = layout_;
  if ((dirty_ & kDirtyDepthStencil) != 0) {
    set->depth_stencil = static_cast<uint32_t>(depth_stencil_index_) <= 17
                             ? manager->GetDepthStencilStateByIndex(depth_stencil_index_)
                             : manager->GetDepthStencilState(depth_stencil_);
  }
  if ((dirty_ & kDirtySamplers) != 0) {
    set->samplers.resize(sampler_count_);
    for (uint32_t i = 0; i < sampler_count_; ++i) set->samplers[i] = manager->GetSamplerState(samplers_[i]);
  }
  if ((dirty_ & kDirtyPipelineSamplers) != 0) {
    set->pipeline_samplers.resize(pipeline_sampler_count_);
    for (uint32_t i = 0; i < pipeline_sampler_count_; ++i) {
      set->pipeline_samplers[i] = manager->GetSamplerState(pipeline_samplers_[i]);
    }
  }
  dirty_ = 0;
  return true;
}

// --- DynamicParam ------------------------------------------------------------

DynamicParam::DynamicParam() {
  static const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  memcpy(matrix_, kIdentity, sizeof matrix_);
}

DynamicParam::~DynamicParam() = default;

void DynamicParam::SetMatrix(const float* matrix) {
  // Copies all 16 floats, so the caller's buffer may go afterwards; null keeps the previous
  // matrix.
  if (matrix != nullptr) memcpy(matrix_, matrix, sizeof matrix_);
}

// --- Renderer ----------------------------------------------------------------

Renderer::Renderer() {
  kind_ = 1;
  SetFlagWord(kDefaultFlagWord);
}

// Releases the command first; left to member destruction, it would go only after the parameter
// objects declared below it.
Renderer::~Renderer() { command_.Reset(); }

void Renderer::SetRenderCommand(RenderCommand* command) {
  // The held command again: the renderer keeps the one reference it has.
  if (command != command_.Get()) command_ = SmartPtr<RenderCommand>::Adopt(command);
}

RenderObjGroup::RenderObjGroup() = default;
RenderObjGroup::~RenderObjGroup() = default;

void RenderObjGroup::Render(RenderDrawParameter* parameter) {
  // An object's Render must not append to or clear this group, as either would invalidate the
  // running iteration.
  for (const SmartPtr<RenderObj>& object : objects_) object->Render(parameter);
}

void RenderObjGroup::Append(RenderObj* object) {
  if (object != nullptr) objects_.emplace_back(object);
}

void Renderer::Render(RenderDrawParameter* parameter) {
  // A null parameter or render system carries through to a null manager, so one test below covers
  // all three. That test also checks the command before calling Update, which stops the process on
  // null.
  RenderSystem* render_system = parameter != nullptr ? parameter->render_system : nullptr;
  RenderManager* manager = render_system != nullptr ? render_system->GetRenderManager() : nullptr;
  const CommandToken& token = GetCommandToken();
  // A renderer drawn before its Initialize has no command to resolve into:
  // it takes the failure path like a renderer without a technique.
  if (manager == nullptr || command_ == nullptr || !state_.Update(manager, command_.Get())) {
    VITREL_REPORT(kLogTagCore, "Renderer error init:%d tech:%lu dirty=%u id:%llu,tag:%llu,flag:%llu",
                  static_cast<int>(initialized_), static_cast<unsigned long>(state_.GetTechniqueId()),
                  static_cast<unsigned>(state_.GetDirty()), static_cast<unsigned long long>(token.key),
                  static_cast<unsigned long long>(token.order), static_cast<unsigned long long>(token.flags));
    return;
  }
  parameter->technique_set = 1;
  // Must precede BindParameters, which reaches the uniform tables through this technique's passes.
  parameter->technique = command_->GetShaderParameterSet()->technique;
  // A false answer from either call skips the draw without a log entry. The base BindParameters
  // returns false, so a renderer that does not override it draws nothing.
  if (!IsReady(parameter) || !BindParameters(parameter)) return;
  GPUOperateResult code = render_system->Render(command_.Get());
  if (code != 0) {
    VITREL_LOGI(kLogTagCore, "Renderer render error code:%d id:%llu,tag:%llu,flag:%llu", code,
                static_cast<unsigned long long>(token.key), static_cast<unsigned long long>(token.order),
                static_cast<unsigned long long>(token.flags));
  }
  command_->GetOrCreateRenderGeometry();
}

void Renderer::SetBoundingBox(const AABBox3d& box) {
  // A box stored here is not carried over when a command arrives; once the command has a geometry,
  // GetBoundingBox answers with that geometry's box instead.
  if (command_ == nullptr) {
    RenderObj::SetBoundingBox(box);
    return;
  }
  command_->GetOrCreateRenderGeometry()->Box() = box;
}

const AABBox3d& Renderer::GetBoundingBox() const {
  // Asks for the geometry without creating it, so reading the box has no side effect. The returned
  // reference points into the geometry or this object and lives no longer than its owner.
  RenderGeometry* geometry = command_ != nullptr ? command_->GetRenderGeometry() : nullptr;
  return geometry != nullptr ? geometry->Box() : RenderObj::GetBoundingBox();
}

void Renderer::SetCommandToken(const CommandToken& token) {
  RenderObj::SetCommandToken(token);
  if (command_ != nullptr) {
    const CommandToken& held = command_->GetCommandToken();
    // A repeated token does not reach the command. A token set before the command exists is passed
    // on only by a later call.
    if (held.key != token.key || held.order != token.order || held.flags != token.flags) {
      command_->SetCommandToken(token);
    }
  }
  // Needs the base call above, which derives the order from the token: a token order of 0x1234567
  // gives order and trace id 0x234567.
  state_.SetTraceId(static_cast<uint32_t>(GetOrder()));
}

void Renderer::SetDrawArrays(uint16_t part, uint32_t first, uint32_t count) {
  if (command_ == nullptr) return;
  RenderGeometry* geometry = command_->GetOrCreateRenderGeometry();
  // Grows the part list and never shrinks it: part 2 on a geometry with one part raises the count
  // to 3.
  if (part >= geometry->PartCount()) geometry->SetPartCount(static_cast<uint16_t>(part + 1));
  // The kind of range is decided at the time of the call, so an indexed renderer has to set its
  // index buffer first.
  if (geometry->Indices().GetSource() != kStreamSourceNone) {
    geometry->SetIndexRange(kPrimitiveTriangles, 0, first, count, part);
  } else {
    geometry->SetArrayRange(kPrimitiveTriangles, first, count, part);
  }
}

void Renderer::SetIndexBuffer(IndexBuffer* buffer) {
  if (command_ == nullptr) return;
  command_->GetOrCreateRenderGeometry()->Indices().SetIndexBuffer(buffer);
}

maco::MaterialParam* Renderer::CreateRenderState() { return new maco::MaterialParam(); }

maco::MaterialParam* Renderer::GetOrCreateRenderState() {
  // CreateRenderState is virtual, so the derived class picks the record's type. Adopt takes over
  // the reference the new object was born with instead of adding a second one.
  if (render_state_.Get() == nullptr) render_state_ = SmartPtr<maco::MaterialParam>::Adopt(CreateRenderState());
  return render_state_.Get();
}

// --- pass parameters ---------------------------------------------------------

namespace {

// Writes `floats` floats into member `member` of the pass's stage table.
// `exact`: compare bytes instead of components with tolerance.
void RendererSetPassMember(TechniquePass* pass, uint32_t stage, uint32_t member, const float* value, uint32_t floats,
                           bool exact) {
  ShaderParameter* table = pass != nullptr ? pass->GetStageParameter(stage) : nullptr;
  // Writes with no matching table, member or value are dropped silently, so a renderer can offer a
  // uniform that the current technique lacks.
  if (table == nullptr || member >= table->GetMemberCount() || value == nullptr) return;
  const ShaderMember& m = table->GetMember(member);
  if (m.type == kShaderParamTexture) {
    VITREL_FATAL(kLogTagCore, "pass parameter %s is a texture", m.name.c_str());
  }
  const uint32_t length = floats * static_cast<uint32_t>(sizeof(float));
  // Only a clean member can be skipped; one already marked dirty goes straight to the write below.
  if (!table->IsExplicitLayout() && m.dirty == 0) {
    const uint8_t* stored = table->GetMemberData(member);
    // Compares just the bytes both sides have: a vec4 of 16 bytes against a 12-byte member
    // compares 12.
    const uint32_t compared = length < m.byte_size ? length : m.byte_size;
    if (stored != nullptr) {
      bool equal;
      if (exact) {
        // Stricter than the tolerance test: 0.0 and -0.0 count as different here.
        equal = memcmp(stored, value, compared) == 0;
      } else {
        equal = true;
        for (uint32_t i = 0; i < compared / sizeof(float) && equal; ++i) {
          float old_value;
          memcpy(&old_value, stored + i * sizeof(float), sizeof(float));
          // Near 1.0 neighbouring floats lie about 6e-8 or more apart, so only equal values pass;
          // the tolerance matters for tiny values, such as 2e-9 against 0. NaN fails the test and
          // is therefore written. The comparison is with the stored value, so small steps add up
          // until one is written.
          equal = fabs(static_cast<double>(old_value) - static_cast<double>(value[i])) <= 1e-8;
        }
      }
      if (equal) return;
    }
  }
  // The table copies (and marks the member and itself dirty) unless the
  // bytes are already equal.
  table->SetMember(member, value, length);
}

}  // namespace

void SetPassMat4(TechniquePass* pass, uint32_t stage, uint32_t member, const float* value) {
  RendererSetPassMember(pass, stage, member, value, 16, true);
}

void SetPassVec4(TechniquePass* pass, uint32_t stage, uint32_t member, const float* value) {
  RendererSetPassMember(pass, stage, member, value, 4, false);
}

void SetPassVec3(TechniquePass* pass, uint32_t stage, uint32_t member, const float* value) {
  RendererSetPassMember(pass, stage, member, value, 3, false);
}

void SetPassVec2(TechniquePass* pass, uint32_t stage, uint32_t member, const float* value) {
  RendererSetPassMember(pass, stage, member, value, 2, false);
}

void SetPassFloat(TechniquePass* pass, uint32_t stage, uint32_t member, const float* value) {
  RendererSetPassMember(pass, stage, member, value, 1, false);
}

// The tolerance test would miss integer changes: the bits of 1 and 2 read as floats are about
// 1.4e-45 and 2.8e-45, far closer than 1e-8.
void SetPassInt(TechniquePass* pass, uint32_t stage, uint32_t member, const int32_t* value) {
  // Integers compare exactly: the byte compare of the matrix form.
  RendererSetPassMember(pass, stage, member, reinterpret_cast<const float*>(value), 1, true);
}

// The division rounds down to whole components: 18 bytes give 4 floats, so 16 bytes are passed on.
// One component outside the tolerance causes the whole array to be written.
void SetPassArray(TechniquePass* pass, uint32_t stage, uint32_t member, const void* value, uint32_t byte_count) {
  RendererSetPassMember(pass, stage, member, static_cast<const float*>(value),
                        byte_count / static_cast<uint32_t>(sizeof(float)), false);
}

}  // namespace vitrel
