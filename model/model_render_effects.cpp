#include "model/model_render_effects.h"

#include <string.h>

#include <utility>

#include "render/shading/technique_ids.h"
#include "render/system/render_geometry.h"
#include "render/system/render_system.h"

namespace renderer {

ModelEffectParams::ModelEffectParams() {
  maco::SetIdentityMatrix(texture_transform);
  for (float* matrix : palette) maco::SetIdentityMatrix(matrix);
}

ModelEffectParams::~ModelEffectParams() = default;

// --- the pool ------------------------------------------------------------------------

RenderEffectPool::RenderEffectPool() = default;
RenderEffectPool::~RenderEffectPool() = default;

vitrel::SmartPtr<PooledModelRenderEffect> RenderEffectPool::Take(uint32_t type) {
  vitrel::SmartPtr<PooledModelRenderEffect> effect;
  {
    qtk::AutoLock hold(lock_);
    if (type >= kRenderEffectTypeCount || idle_[type].empty()) return nullptr;
    effect = std::move(idle_[type].front());
    idle_[type].erase(idle_[type].begin());
  }
  effect->SetFlagWord(effect->GetFlagWord() & ~kRenderEffectResetFlags);
  effect->SetIblObject(nullptr);
  effect->SetEnvironmentObject(nullptr);
  effect->SetColorAdjustmentObject(nullptr);
  return effect;
}

bool RenderEffectPool::Recycle(PooledModelRenderEffect* effect) {
  const uint32_t type = effect->GetEffectType();
  qtk::AutoLock hold(lock_);
  if (!attached_ || type >= kRenderEffectTypeCount) return false;
  // The releasing caller's reference, which was the last one, becomes the
  // pool's.
  idle_[type].push_back(vitrel::SmartPtr<PooledModelRenderEffect>::Adopt(effect));
  return true;
}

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

void PooledModelRenderEffect::Release() {
  // A count at the bias: the caller holds the last reference.
  if (GetRefCount() == vitrel::kRefCountBias && pool_ && pool_->Recycle(this)) return;
  vitrel::MaterialRendererBase::Release();
}

maco::MaterialParam* PooledModelRenderEffect::CreateRenderState() {
  return vitrel::MakeSmart<ModelEffectParams>().Detach();
}

bool PooledModelRenderEffect::PrepareTechnique(vitrel::RenderSystem* render_system) {
  return Initialize(render_system);
}

void PooledModelRenderEffect::BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) {
  (void)pass;
  (void)param;
}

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
constexpr uint32_t kAnimMvpMember = 0;
constexpr uint32_t kAnimInflateMember = 1;
constexpr uint32_t kAnimPaletteMember = 2;
constexpr uint32_t kAnimColorMember = 0;
constexpr float kAnimNoInflation = 0.0f;

}  // namespace

void ModelSkeletonAnimRenderEffect::BindMaterial(vitrel::TechniquePass* pass, maco::MaterialParam* param) {
  auto* params = static_cast<ModelEffectParams*>(param);
  if (pass == nullptr || params == nullptr) return;
  vitrel::MaterialSetMatrix4(pass, kAnimVertexStage, kAnimMvpMember, params->mvp_matrix);
  vitrel::MaterialSetFloat(pass, kAnimVertexStage, kAnimInflateMember, &kAnimNoInflation);
  vitrel::MaterialSetArray(pass, kAnimVertexStage, kAnimPaletteMember, params->palette,
                           static_cast<uint32_t>(kAnimJointMatrices * kMatrixFloats * sizeof(float)));
  const float color[4] = {params->base_color[0], params->base_color[1], params->base_color[2], params->alpha};
  vitrel::MaterialSetVector(pass, kAnimPixelStage, kAnimColorMember, color);
}

void ModelSkeletonAnimRenderEffect::SetBorderFlags(bool first, bool second) {
  border_[0] = first;
  border_[1] = second;
  ChangeTechniqueKey(first || second ? vitrel::renderer_tech::TECH_SKELETON_ANIM_BORDER
                                     : vitrel::renderer_tech::TECH_SKELETON_ANIM);
}

}  // namespace renderer
