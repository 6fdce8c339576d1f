// The particle effect entity: one effect bound to the render engine. It
// owns the effect manager that plays the effect, the renderer back end that
// turns the manager's draws into geometry, and the loaded effect; it keeps
// the camera and projection and, in world mode, the effect's position,
// rotation and scale. Driven once per frame: Update with the elapsed effect
// frames, then Draw into the frame's layout parameter.
#pragma once

#include <stdint.h>

#include <memory>

#include "particle/render/effect_renderer.h"
#include "particle/runtime/effect.h"
#include "particle/runtime/effect_loaders.h"
#include "particle/runtime/effect_manager.h"
#include "qtk/codec/data_block.h"
#include "render/scene/renderer.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace particle {

// Clears the depth buffer only (depth 1.0) when drawn.
class ParticleDepthClearObj : public vitrel::Renderer {
 public:
  void Render(vitrel::RenderDrawParameter* parameter) override;
};

class ParticleEffectEntity : public vitrel::RefCounted {
 public:
  ParticleEffectEntity(bool worldMode, vitrel::Framework* framework, vitrel::LayoutParameter* context,
                       int32_t maxInstances, int32_t nodeOption, const Vector3& referenceAxis, bool followParent);
  ~ParticleEffectEntity() override;
  ParticleEffectEntity(const ParticleEffectEntity&) = delete;
  ParticleEffectEntity& operator=(const ParticleEffectEntity&) = delete;

  // Reads the effect and plays it; false (nothing plays) when the bytes are
  // not a readable effect. A second load replaces the first effect.
  bool Load(const vitrel::DataBlock& block);

  void SetCameraMatrix(const float m[16]);
  void SetProjectionMatrix(const float m[16]);
  // The index of the manager's new visible area.
  int32_t AddVisibleArea(const Vector3& minimum, const Vector3& maximum);
  void RemoveVisibleArea(int32_t index);
  void SetPosition(const float v[3]);
  const float* GetPosition() const { return position_; }
  void SetRotation(const float v[3]);
  const float* GetRotation() const { return rotation_; }
  void SetScale(const float v[3]);
  const float* GetScale() const { return scale_; }
  // Null is ignored; the manager's settings own the loader from here on.
  void SetTextureLoader(std::unique_ptr<TextureLoader> loader);
  TextureLoader* GetTextureLoader() const;
  void SetModelLoader(std::unique_ptr<ModelLoader> loader);
  ModelLoader* GetModelLoader() const;
  void SetShownAll(bool shown);
  void SetSkipDepthClear(bool skip) { skipDepthClear_ = skip; }

  // Sends changed matrices and the base transform, then advances the
  // manager by `frames`. Nothing while no effect is loaded.
  void Update(float frames);
  // One depth clear (unless skipped), then the manager's draws between the
  // back end's begin and end. Nothing while no effect is loaded.
  void Draw(vitrel::LayoutParameter* param);

  EffectRenderer* GetRenderer() const { return renderer_.Get(); }
  EffectManager* GetManager() const { return manager_.Get(); }
  Effect* GetEffect() const { return effect_.Get(); }
  EffectHandle GetHandle() const { return handle_; }
  bool IsWorldMode() const { return worldMode_; }

 private:
  Affine43 BaseTransform() const;

  EffectRendererRef renderer_;
  EffectManagerRef manager_;
  EffectRef effect_;
  EffectHandle handle_ = -1;
  bool worldMode_;
  float projection_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float camera_[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float position_[3] = {0.0f, 0.0f, 0.0f};
  float scale_[3] = {0.0f, 0.0f, 0.0f};
  float rotation_[3] = {0.0f, 0.0f, 0.0f};
  bool dirty_ = false;
  bool skipDepthClear_ = false;
  int32_t areaIndex_ = -1;
};

using ParticleEffectEntityRef = vitrel::SmartPtr<ParticleEffectEntity>;

}  // namespace particle
