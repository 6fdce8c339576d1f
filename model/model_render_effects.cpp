/*
 * Lends out and takes back reusable render effects, and writes a batch's material values and joint
 * matrices into the shader stage tables at draw time. An effect leaves the pool through Take, is
 * filled through its ModelEffectParams, and returns through Recycle when its last reference is
 * released. Types 0 to 2 share a BindMaterial that finds members by name and supplies the palette
 * as a uniform buffer; type 3 overrides it with fixed member positions and a plain array. A new
 * variant or border goes through ChangeTechniqueKey and so needs another preparation. The pool's
 * lock guards its lists and attached flag, not the effects.
 */
#include "model/model_render_effects.h"

#include <string.h>

#include <utility>

#include "model/model_log.h"
#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"
#include "render/system/technique.h"

namespace renderer {

// Fills the matrices and toon values that the class leaves without an initialiser. All 250 palette
// slots become identity, so a slot that no batch has written holds a valid matrix instead of
// indeterminate floats.
ModelEffectParams::ModelEffectParams() {
  maco::SetIdentityMatrix(texture_transform);
  maco::SetIdentityMatrix(view_projection);
  maco::SetIdentityMatrix(view_matrix);
  memcpy(toon_light_direction, kToonLightDirection, sizeof toon_light_direction);
  memcpy(toon_light_color, kToonLightColor, sizeof toon_light_color);
  memcpy(toon_steps, kToonSteps, sizeof toon_steps);
  memcpy(toon_base_color, kToonBaseColor, sizeof toon_base_color);
  memcpy(toon_first_shade, kToonFirstShadeColor, sizeof toon_first_shade);
  memcpy(toon_second_shade, kToonSecondShadeColor, sizeof toon_second_shade);
  for (float* matrix : palette) maco::SetIdentityMatrix(matrix);
}

ModelEffectParams::~ModelEffectParams() = default;

// --- the pool ------------------------------------------------------------------------

RenderEffectPool::RenderEffectPool() = default;
RenderEffectPool::~RenderEffectPool() = default;

// Idle effects are lent first in, first out: Recycle appends at the back and this takes the front.
// The lock covers only the list; the resets run after it, when the effect already belongs to the
// caller alone.
vitrel::SmartPtr<PooledModelRenderEffect> RenderEffectPool::Take(uint32_t type) {
  vitrel::SmartPtr<PooledModelRenderEffect> effect;
  {
    qtk::AutoLock hold(lock_);
    // The range test must stay first, as it keeps an unknown type from indexing past the array.
    if (type >= kRenderEffectTypeCount || idle_[type].empty()) return nullptr;
    effect = std::move(idle_[type].front());
    idle_[type].erase(idle_[type].begin());
  }
  effect->ClearStencilTest();
  // Bits outside the reset mask survive: a flag word of 0x41481 comes out as 0x1.
  effect->SetFlagWord(effect->GetFlagWord() & ~kRenderEffectResetFlags);
  effect->SetIblObject(nullptr);
  effect->SetEnvironmentObject(nullptr);
  effect->SetColorAdjustmentObject(nullptr);
  return effect;
}

// On true the caller must not touch the effect again, because another thread may already have
// taken it from the list.
bool RenderEffectPool::Recycle(PooledModelRenderEffect* effect) {
  const uint32_t type = effect->GetEffectType();
  qtk::AutoLock hold(lock_);
  // Tested under the same lock as the append, so Detach cannot empty the lists in between and
  // leave this effect behind in a detached pool.
  if (!attached_ || type >= kRenderEffectTypeCount) return false;
  // The releasing caller's reference, which was the last one, becomes the
  // pool's.
  idle_[type].push_back(vitrel::SmartPtr<PooledModelRenderEffect>::Adopt(effect));
  return true;
}

// An idle effect and its pool hold counted references to each other, so they would keep each other
// alive without this call. The lists are swapped into locals first because releasing an effect
// leads into Recycle, which takes the lock itself.
void RenderEffectPool::Detach() {
  std::vector<vitrel::SmartPtr<PooledModelRenderEffect>> idle[kRenderEffectTypeCount];
  {
    qtk::AutoLock hold(lock_);
    attached_ = false;
    for (uint32_t type = 0; type < kRenderEffectTypeCount; ++type) idle[type].swap(idle_[type]);
  }
  // Released outside the lock: each release finds the pool detached and
  // deletes its effect.
}

// The answer can be out of date once the lock is dropped; Recycle therefore makes its own test.
bool RenderEffectPool::IsAttached() const {
  qtk::AutoLock hold(lock_);
  return attached_;
}

size_t RenderEffectPool::IdleCount(uint32_t type) const {
  qtk::AutoLock hold(lock_);
  return type < kRenderEffectTypeCount ? idle_[type].size() : 0;
}

// --- the pooled base ---------------------------------------------------------------------

PooledModelRenderEffect::PooledModelRenderEffect(uint32_t type, uint8_t streams, uint64_t technique_key)
    : vitrel::MaterialRendererBase(vitrel::StreamKind(streams, &technique_key_), nullptr),
      type_(type),
      technique_key_(technique_key) {}

PooledModelRenderEffect::~PooledModelRenderEffect() = default;

// When the pool accepts the effect, the base release is skipped. The count then still stands for
// one reference, which the pool now owns and Take later passes on.
void PooledModelRenderEffect::Release() {
  // A count at the bias: the caller holds the last reference.
  if (GetRefCount() == vitrel::kRefCountBias && pool_ && pool_->Recycle(this)) return;
  vitrel::MaterialRendererBase::Release();
}

// Detach hands the new block over with its reference, which the caller has to own. GetParams and
// both BindMaterial versions cast the base pointer down without a check and rely on the block
// being made here.
maco::MaterialParam* PooledModelRenderEffect::CreateRenderState() {
  return vitrel::MakeSmart<ModelEffectParams>().Detach();
}

bool PooledModelRenderEffect::PrepareTechnique(vitrel::RenderSystem* render_system) {
  return Initialize(render_system);
}

namespace {

// Stage tables of a pass: the vertex stage's own, the pixel stage's own.
constexpr uint32_t kVertexStage = 0;
constexpr uint32_t kPixelStage = 1;
constexpr const char* kEffectLogModule = "model";
constexpr const char* kEffectLogTag = "render effect";
// Trace id of the palette buffers.
constexpr int32_t kPaletteTraceId = 32;
// Member type of a block reference (the texture-object type).
constexpr int32_t kBlockReferenceMember = vitrel::kShaderParamTexture;
// The PBR stages' exposure and their normal and occlusion strengths.
constexpr float kPbrExposure = 1.0f;
constexpr float kPbrNormalScale = 1.0f;
constexpr float kPbrOcclusionStrength = 1.0f;

const float kZeroVector[4] = {0.0f, 0.0f, 0.0f, 0.0f};
const float kNoInflation = 0.0f;
const int32_t kZeroInt = 0;

// Writes `bytes` of `value` into the member named `name`; nothing when the
// table lacks it.
void SetNamed(vitrel::ShaderParameter* table, const char* name, const void* value, uint32_t bytes) {
  if (table == nullptr) return;
  const int32_t index = table->FindMember(name);
  // A reference member is set through SetBlockReference, so plain value bytes must not be written
  // over it, even when the name matches.
  if (index < 0 || table->GetMember(static_cast<uint32_t>(index)).type == kBlockReferenceMember) return;
  table->SetMember(static_cast<uint32_t>(index), value, bytes);
}

void SetNamedVector(vitrel::ShaderParameter* table, const char* name, const float* value) {
  SetNamed(table, name, value, 4 * sizeof(float));
}
void SetNamedMatrix(vitrel::ShaderParameter* table, const char* name, const float* value) {
  SetNamed(table, name, value, kMatrixFloats * sizeof(float));
}
void SetNamedFloat(vitrel::ShaderParameter* table, const char* name, float value) {
  SetNamed(table, name, &value, sizeof value);
}
void SetNamedInt(vitrel::ShaderParameter* table, const char* name, int32_t value) {
  SetNamed(table, name, &value, sizeof value);
}

// The block-reference member of `table` bound to `block`, or -1.
int32_t FindBlockMember(const vitrel::ShaderParameter* table, uint64_t block) {
  if (table == nullptr) return -1;
  for (uint32_t i = 0; i < table->GetMemberCount(); ++i) {
    const vitrel::ShaderMember& m = table->GetMember(i);
    if (m.type == kBlockReferenceMember && m.binding == block) return static_cast<int32_t>(i);
  }
  return -1;
}

}  // namespace

// A null parameter also clears the system kept from an earlier draw, so that BindPaletteBlock
// returns false instead of using an old pointer. The system is borrowed, not counted.
bool PooledModelRenderEffect::BindParameters(vitrel::RenderDrawParameter* parameter) {
  draw_system_ = parameter != nullptr ? parameter->render_system : nullptr;
  return vitrel::MaterialRendererBase::BindParameters(parameter);
}

// BindMaterial uses the result to find the member and BindPaletteBlock uses it to build the
// layout, so both must get it from here to speak of the same block.
vitrel::PipelineUniformBlock PooledModelRenderEffect::PaletteBlock() const {
  switch (type_) {
    case kRenderEffectPbr:
      return vitrel::kUniformBlockPbrBoneMatrix;
    case kRenderEffectToon:
      return vitrel::kUniformBlockToonBoneMatrix;
    default:
      return vitrel::kUniformBlockUnlitBoneMatrix;
  }
}

// The first successful call creates the buffer with the palette as its initial content; later
// calls rewrite that buffer. Create and Update both report success as 0.
bool PooledModelRenderEffect::BindPaletteBlock(vitrel::ShaderParameter* table, int32_t index,
                                               const ModelEffectParams& params) {
  vitrel::UniformBlockDesc layout;
  if (draw_system_ == nullptr || !vitrel::MakePipelineUniformBlockLayout(PaletteBlock(), &layout)) return false;
  // The whole array is the source, whatever palette_count says: 250 matrices of 16 floats make
  // 16,000 bytes.
  const auto* data = reinterpret_cast<const uint8_t*>(params.palette);
  if (!palette_buffer_) {
    // A render system that refused the buffer once is not asked again.
    if (palette_refused_) return false;
    vitrel::SmartPtr<vitrel::UniformBuffer> buffer =
        vitrel::SmartPtr<vitrel::UniformBuffer>::Adopt(draw_system_->CreateUniformBuffer());
    if (!buffer || buffer->Create(layout, data, kPaletteTraceId) != 0) {
      MD_LOGI(kEffectLogModule, kEffectLogTag, "joint palette block of type %u not created", type_);
      // Nothing resets this mark, not even reuse through the pool, so an effect logs the refusal
      // once and then draws without a bound palette.
      palette_refused_ = true;
      return false;
    }
    palette_buffer_ = buffer;
  } else if (palette_buffer_->Update(layout, data) != 0) {
    // The buffer is kept after a failed update, so the next draw tries to write it again.
    return false;
  }
  table->SetBlockReference(static_cast<uint32_t>(index), palette_buffer_.Get());
  return true;
}

// One routine serves three families whose stages declare different members. It offers each value
// under the known names, and the lookup drops those a stage lacks; a null stage table is skipped
// in the same way.
void PooledModelRenderEffect::BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) {
  auto* params = static_cast<ModelEffectParams*>(param);
  if (pass == nullptr || params == nullptr) return;
  vitrel::ShaderParameter* vs = pass->GetStageParameter(kVertexStage);
  vitrel::ShaderParameter* ps = pass->GetStageParameter(kPixelStage);
  // The fourth component comes from alpha, and base_color[3] is not read: a colour of 0.5, 0.5,
  // 0.5, 1 with alpha 0.25 is sent as 0.5, 0.5, 0.5, 0.25.
  const float base_color[4] = {params->base_color[0], params->base_color[1], params->base_color[2], params->alpha};
  const uint64_t block = vitrel::GetPipelineUniformBlockId(PaletteBlock());
  const int32_t palette = FindBlockMember(vs, block);
  // The result is not needed: when the palette cannot be bound, the other members are still
  // written.
  if (palette >= 0) BindPaletteBlock(vs, palette, *params);

  // Vertex stage: no inflation, the height fade off, the UV vectors; the
  // toon stages also take the matrices.
  for (const char* name : {"m_g_normMulti", "g_normMulti"}) SetNamedFloat(vs, name, kNoInflation);
  SetNamedVector(vs, "m_reflectionFactor", kZeroVector);
  // The six vectors lie without gaps, so they go over in one write of 96 bytes.
  for (const char* name : {"m_uv_param", "uv_param"}) SetNamed(vs, name, params->uv_vectors, sizeof params->uv_vectors);
  SetNamedMatrix(vs, "u_ViewProjectionMatrix", params->view_projection);
  SetNamedMatrix(vs, "u_ModelMatrix", params->world_matrix);

  // Pixel stage: the material values.
  for (const char* name : {"m_g_uvMatrix", "g_uvMatrix"}) SetNamedMatrix(ps, name, params->texture_transform);
  for (const char* name : {"m_u_BaseColorFactor", "u_baseColorFactor"}) SetNamedVector(ps, name, base_color);
  SetNamedFloat(ps, "m_g_discardAlpha", params->alpha_cutoff);
  SetNamedFloat(ps, "m_u_AlphaCutoff", params->alpha_cutoff);
  SetNamedInt(ps, "m_u_AlphaMode", params->alpha_mode);
  // The custom light texture (draw part 0's second texture) adds its
  // colour times the factor, read with its own coordinate set.
  SetNamedVector(ps, "m_u_CustomLightFactor", params->uv_transform);
  SetNamedInt(ps, "m_u_CustomLightUVSet", params->uv_texture_set);
  for (const char* name :
       {"m_u_BaseColorUVSet", "m_u_Debug", "m_u_HasNormalMap", "m_u_NormalUVSet", "m_u_EmissiveUVSet",
        "u_EmissiveUVSet", "m_u_OcclusionUVSet", "m_u_MetallicRoughnessUVSet", "m_u_BaseColorUseLinear"}) {
    SetNamedInt(ps, name, kZeroInt);
  }
  SetNamedFloat(ps, "m_u_Exposure", kPbrExposure);
  // Four scalars share one vector, and their order is fixed: normal scale, occlusion strength,
  // metallic, roughness. With the start values all four are 1.
  const float material[4] = {kPbrNormalScale, kPbrOcclusionStrength, params->metallic, params->roughness};
  SetNamedVector(ps, "m_u_materialParas", material);
  for (const char* name : {"m_u_EmissiveFactor", "u_EmissiveFactor"}) SetNamedVector(ps, name, params->emissive);
  SetNamedMatrix(ps, "u_ModelMatrix", params->world_matrix);
  // The toon pixel stage's camera, light and shade values.
  SetNamedVector(ps, "u_Camera", params->camera_position);
  SetNamedMatrix(ps, "u_ViewMatrix", params->view_matrix);
  SetNamedVector(ps, "u_WorldSpaceLightPos0", params->toon_light_direction);
  SetNamedVector(ps, "u_LightColor0", params->toon_light_color);
  // The order must follow toon_steps: base step, base feather, shade step, shade feather. With the
  // defaults the members get 0.534, 0.04, 0.237 and 0.02.
  const char* const kSteps[] = {"u_BaseColor_Step", "u_BaseShade_Feather", "u_ShadeColor_Step",
                                "u_1st2nd_Shades_Feather"};
  for (size_t i = 0; i < 4; ++i) SetNamedFloat(ps, kSteps[i], params->toon_steps[i]);
  SetNamedVector(ps, "u_BaseColor", params->toon_base_color);
  SetNamedVector(ps, "u_1st_ShadeColor", params->toon_first_shade);
  SetNamedVector(ps, "u_2nd_ShadeColor", params->toon_second_shade);
}

void PooledModelRenderEffect::AddStencilFlagBits(uint32_t flag_bits) {
  // Bits the word held before stay when the test is cleared.
  stencil_flag_bits_ |= flag_bits & ~GetFlagWord();
  // Must come after the bits were noted, or they would all look as if they had been set before.
  // With a word of 0x1 and bits 0x3, 0x2 is noted and the word becomes 0x3; ClearStencilTest then
  // brings back 0x1.
  SetFlagWord(GetFlagWord() | flag_bits);
}

void PooledModelRenderEffect::SetStencilTest(uint32_t flag_bits, uint16_t reference, uint16_t mask, uint32_t function) {
  AddStencilFlagBits(flag_bits);
  stencil_reference_ = reference;
  stencil_mask_ = mask;
  // The mark tells a test with compare function 0 (0x80000000) from no test (0). Only this word
  // carries it; the faces below get the plain function.
  stencil_function_ = function | kStencilFunctionSet;
  // The description is read, changed and written back as a whole, so its depth settings and the
  // stencil fields not named below keep their values.
  vitrel::DepthStencilDesc desc = GetStateDescr().GetDepthStencilDesc();
  for (vitrel::StencilFaceDesc* face : {&desc.front, &desc.back}) {
    face->enable = 1;
    face->reference = reference;
    face->read_mask = mask;
    face->compare = function;
    face->stencil_fail_op = vitrel::kStencilOpKeep;
    face->depth_fail_op = vitrel::kStencilOpKeep;
    face->pass_op = vitrel::kStencilOpKeep;
  }
  GetStateDescr().SetDepthStencilDesc(desc);
}

// Takes away only the bits that AddStencilFlagBits noted. With none noted the flag word stays as
// it is, so Take can call this for every effect it lends.
void PooledModelRenderEffect::ClearStencilTest() {
  SetFlagWord(GetFlagWord() & ~stencil_flag_bits_);
  stencil_flag_bits_ = 0;
  stencil_reference_ = 0;
  stencil_mask_ = 0;
  stencil_function_ = 0;
}

// An unchanged key returns early and keeps the prepared command, so setters may repeat the same
// choice freely. For a new key, the cleared mark makes the next PrepareTechnique build a command
// again in place of the one dropped here.
void PooledModelRenderEffect::ChangeTechniqueKey(uint64_t key) {
  if (key == technique_key_) return;
  technique_key_ = key;
  SetInitialized(false);
  SetRenderCommand(nullptr);
}

// --- the types ---------------------------------------------------------------------------

ModelSkeletonUnlitRenderEffect::ModelSkeletonUnlitRenderEffect()
    : PooledModelRenderEffect(kRenderEffectUnlit, kUnlitEffectStreams, vitrel::renderer_tech::TECH_SKELETON_UBO_UNLIT) {
}
ModelSkeletonUnlitRenderEffect::~ModelSkeletonUnlitRenderEffect() = default;

namespace {

// The family of each PBR variant (the family key has no pass bits).
uint64_t PbrFamilyKey(int32_t variant) {
  // The plain family also answers for unknown values, but SetTechniqueVariant refuses those before
  // they get here.
  switch (variant) {
    case kPbrVariantSh:
      return vitrel::renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO_SH;
    case kPbrVariantIbl:
      return vitrel::renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR_PRO;
    default:
      return vitrel::renderer_tech::TECH_PIPELINE_SKELETON_UBO_PBR;
  }
}

}  // namespace

ModelSkeletonPbrRenderEffect::ModelSkeletonPbrRenderEffect()
    : PooledModelRenderEffect(kRenderEffectPbr, kPbrEffectStreams, PbrFamilyKey(kPbrVariantPlain)) {}
ModelSkeletonPbrRenderEffect::~ModelSkeletonPbrRenderEffect() = default;

// The value is tested before anything is stored, so the variant and the technique key cannot come
// to disagree.
bool ModelSkeletonPbrRenderEffect::SetTechniqueVariant(int32_t variant) {
  if (variant != kPbrVariantPlain && variant != kPbrVariantSh && variant != kPbrVariantIbl) return false;
  variant_ = variant;
  ChangeTechniqueKey(PbrFamilyKey(variant));
  return true;
}

ModelSkeletonToonRenderEffect::ModelSkeletonToonRenderEffect()
    : PooledModelRenderEffect(kRenderEffectToon, kToonEffectStreams, vitrel::renderer_tech::TECH_SKELETON_UBO_TOON) {}
ModelSkeletonToonRenderEffect::~ModelSkeletonToonRenderEffect() = default;

ModelSkeletonAnimRenderEffect::ModelSkeletonAnimRenderEffect()
    : PooledModelRenderEffect(kRenderEffectAnim, kAnimEffectStreams, vitrel::renderer_tech::TECH_SKELETON_ANIM) {}
ModelSkeletonAnimRenderEffect::~ModelSkeletonAnimRenderEffect() = default;

namespace {

// Members of the low layout's stage tables.
constexpr uint32_t kAnimVertexStage = 0;
constexpr uint32_t kAnimPixelStage = 1;
// These are positions, not names, and must match the member order of the low layout's stages.
// Index 0 appears twice because each stage has its own table.
constexpr uint32_t kAnimMvpMember = 0;
constexpr uint32_t kAnimInflateMember = 1;
constexpr uint32_t kAnimPaletteMember = 2;
constexpr uint32_t kAnimColorMember = 0;

}  // namespace

// Replaces the base version without calling it, so this type makes no uniform buffer and none of
// the values set by name are written.
void ModelSkeletonAnimRenderEffect::BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) {
  auto* params = static_cast<ModelEffectParams*>(param);
  if (pass == nullptr || params == nullptr) return;
  vitrel::MaterialSetMatrix4(pass, kAnimVertexStage, kAnimMvpMember, params->mvp_matrix);
  vitrel::MaterialSetFloat(pass, kAnimVertexStage, kAnimInflateMember, &inflation_);
  // Sends the first 33 of the 250 palette matrices, 33 x 16 x 4 = 2,112 bytes; joints from index
  // 33 on do not reach this stage.
  vitrel::MaterialSetArray(pass, kAnimVertexStage, kAnimPaletteMember, params->palette,
                           static_cast<uint32_t>(kAnimJointMatrices * kMatrixFloats * sizeof(float)));
  const float color[4] = {params->base_color[0], params->base_color[1], params->base_color[2], params->alpha};
  vitrel::MaterialSetVector(pass, kAnimPixelStage, kAnimColorMember, color);
}

void ModelSkeletonAnimRenderEffect::SetBorderFlags(bool first, bool second) {
  border_[0] = first;
  border_[1] = second;
  // Both flags lead to the same border key. Going from (true, false) to (true, true) therefore
  // keeps the render command, while going to (false, false) drops it.
  ChangeTechniqueKey(first || second ? vitrel::renderer_tech::TECH_SKELETON_ANIM_BORDER
                                     : vitrel::renderer_tech::TECH_SKELETON_ANIM);
}

}  // namespace renderer
