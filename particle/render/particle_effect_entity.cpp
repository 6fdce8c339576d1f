/*
 * Plays one particle effect through a manager and draws it through a renderer back end. The
 * setters only copy values and raise dirty_; the next Update hands the matrices and the base
 * transform over before the manager advances, so Draw works with what the last Update sent. Load
 * has to succeed first, since Update and Draw both return while effect_ is null. The back end
 * makes the sprite builder but the manager holds it, which ties the order of construction and
 * teardown.
 */
#include "particle/render/particle_effect_entity.h"

#include <string.h>

#include "particle/render/buffer_commands.h"
#include "particle/render/particle_render_constants.h"
#include "particle/runtime/effect_settings.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/system/render_system.h"

namespace particle {

void ParticleDepthClearObj::Render(vitrel::RenderDrawParameter* parameter) {
  if (parameter == nullptr || parameter->render_system == nullptr) return;
  // Only kClearDepth is asked for, so the zero colour has no effect.
  parameter->render_system->Clear(vitrel::kClearDepth, vitrel::Vector4f{0.0f, 0.0f, 0.0f, 0.0f}, 0, 1.0f);
}

ParticleEffectEntity::ParticleEffectEntity(bool worldMode, vitrel::Framework* framework,
                                           vitrel::LayoutParameter* context, int32_t maxInstances, int32_t nodeOption,
                                           const Vector3& referenceAxis, bool followParent)
    : worldMode_(worldMode) {
  renderer_ = CreateEffectRenderer(maxInstances, framework, context);
  manager_ = vitrel::MakeSmart<EffectManager>(maxInstances, true);
  manager_->SetNodeOption(nodeOption);
  if (renderer_ != nullptr) manager_->builders().sprite = renderer_->CreateSpriteBuilder();
  // Outside world mode the caller's axis is dropped and plain Y up is used.
  manager_->SetReferenceAxis(worldMode ? referenceAxis : Vector3{0.0f, 1.0f, 0.0f});
  manager_->SetFollowParent(followParent);
}

ParticleEffectEntity::~ParticleEffectEntity() {
  effect_.Reset();
  manager_->DisposeAll();
  // The builders point at the back end: they go first.
  manager_->builders().sprite.reset();
  manager_.Reset();
  renderer_.Reset();
}

bool ParticleEffectEntity::Load(const vitrel::DataBlock& block) {
  effect_.Reset();
  if (handle_ >= 0) manager_->Stop(handle_);
  // Cleared before loading, so a failed load leaves nothing playing instead of the previous
  // effect.
  handle_ = -1;
  const uint8_t* bytes = block.size() > 0 ? static_cast<const uint8_t*>(block.data()) : nullptr;
  effect_ = manager_->LoadEffect(bytes, block.size(), nullptr, 1.0f);
  if (effect_ == nullptr) return false;
  handle_ = manager_->Play(effect_, Vector3{}, 0);
  // Update and Draw test effect_ and not the handle, so the effect must be dropped here for them
  // to stay idle.
  if (handle_ < 0) {
    effect_.Reset();
    return false;
  }
  // The new handle has no base transform yet; the flag makes the next Update send one even if no
  // setter is called.
  dirty_ = true;
  return true;
}

void ParticleEffectEntity::SetCameraMatrix(const float m[16]) {
  memcpy(camera_, m, sizeof camera_);
  dirty_ = true;
}

void ParticleEffectEntity::SetProjectionMatrix(const float m[16]) {
  memcpy(projection_, m, sizeof projection_);
  dirty_ = true;
}

int32_t ParticleEffectEntity::AddVisibleArea(const Vector3& minimum, const Vector3& maximum) {
  areaIndex_ = manager_->visibleAreas().Add(minimum, maximum);
  return areaIndex_;
}

void ParticleEffectEntity::RemoveVisibleArea(int32_t index) { manager_->visibleAreas().Remove(index); }

void ParticleEffectEntity::SetPosition(const float v[3]) {
  memcpy(position_, v, sizeof position_);
  dirty_ = true;
}

void ParticleEffectEntity::SetRotation(const float v[3]) {
  memcpy(rotation_, v, sizeof rotation_);
  dirty_ = true;
}

void ParticleEffectEntity::SetScale(const float v[3]) {
  memcpy(scale_, v, sizeof scale_);
  dirty_ = true;
}

void ParticleEffectEntity::SetTextureLoader(std::unique_ptr<TextureLoader> loader) {
  if (loader != nullptr) manager_->GetSettings()->SetTextureLoader(std::move(loader));
}

TextureLoader* ParticleEffectEntity::GetTextureLoader() const { return manager_->GetSettings()->GetTextureLoader(); }

void ParticleEffectEntity::SetModelLoader(std::unique_ptr<ModelLoader> loader) {
  if (loader != nullptr) manager_->GetSettings()->SetModelLoader(std::move(loader));
}

ModelLoader* ParticleEffectEntity::GetModelLoader() const { return manager_->GetSettings()->GetModelLoader(); }

void ParticleEffectEntity::SetShownAll(bool shown) { manager_->SetShownAll(shown); }

Affine43 ParticleEffectEntity::BaseTransform() const {
  if (!worldMode_) return Affine43::Identity();
  // Effect space has Y up; the map has Z up: the axes swap first.
  Affine43 swap;
  // Rows 1 and 2 trade places, so the effect point (1, 2, 3) becomes (1, 3, 2).
  swap.m[0][0] = 1.0f;
  swap.m[0][1] = 0.0f;
  swap.m[0][2] = 0.0f;
  swap.m[1][0] = 0.0f;
  swap.m[1][1] = 0.0f;
  swap.m[1][2] = 1.0f;
  swap.m[2][0] = 0.0f;
  swap.m[2][1] = 1.0f;
  swap.m[2][2] = 0.0f;
  // Scale, rotation and position are therefore in map axes. scale_ starts as zeros, so a
  // world-mode effect has no extent until SetScale is called.
  const Affine43 placed = Affine43::Compose(Vector3{scale_[0], scale_[1], scale_[2]},
                                            Affine43::RotationXYZ(rotation_[0], rotation_[1], rotation_[2]),
                                            Vector3{position_[0], position_[1], position_[2]});
  Affine43 out;
  Multiply(out, swap, placed);
  return out;
}

void ParticleEffectEntity::Update(float frames) {
  if (effect_ == nullptr) return;
  if (dirty_) {
    if (renderer_ != nullptr) {
      renderer_->SetProjectionMatrix(projection_);
      renderer_->SetCameraMatrix(camera_);
    }
    // Sent before the manager advances, so that this step already runs with the new placement.
    manager_->SetBaseTransform(handle_, BaseTransform());
    dirty_ = false;
  }
  manager_->Update(frames);
}

void ParticleEffectEntity::Draw(vitrel::LayoutParameter* param) {
  if (effect_ == nullptr || renderer_ == nullptr) return;
  if (!skipDepthClear_) {
    auto clear = vitrel::MakeSmart<ParticleDepthClearObj>();
    QueueCommand(param, clear.Get(), kOrderDepthClear);
  }
  renderer_->BeginBuild(param);
  manager_->drawSet().DrawAll(param);
  renderer_->EndBuild(param);
}

}  // namespace particle
