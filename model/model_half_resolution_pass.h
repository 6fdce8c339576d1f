// The half-resolution pass of a model batch effect: the effect's batches are
// drawn into an offscreen colour target of half the view's width and height,
// cleared to (0.5, 0.5, 0.5, 0.5), and the target is then composited back
// over the view's rectangle.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"

namespace vitrel {
class LayoutParameter;
class Renderer;
}  // namespace vitrel

namespace renderer {

class GLTFEntity;
class ModelGLTFRenderEffect;

class ModelHalfResolutionPass : public vitrel::RefCounted {
 public:
  explicit ModelHalfResolutionPass(int32_t value);
  ~ModelHalfResolutionPass() override;

  // The effect that draws into the pass (not counted).
  void SetOwner(ModelGLTFRenderEffect* owner) { owner_ = owner; }
  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }
  int32_t GetValue() const { return value_; }

  // The offscreen recording: the owner lays `entity` out into the pass.
  // Nothing without an owner.
  void Record(vitrel::LayoutParameter* parameter, GLTFEntity* entity);
  // The composite of the target over the view.
  void Composite(vitrel::LayoutParameter* parameter);
  // A renderer the owner queues while the pass records.
  void Queue(vitrel::Renderer* renderer);
  void Unregister();

  const std::vector<vitrel::SmartPtr<vitrel::Renderer>>& GetRecorded() const { return recorded_; }

 private:
  int32_t value_;
  bool enabled_ = false;
  ModelGLTFRenderEffect* owner_ = nullptr;
  std::vector<vitrel::SmartPtr<vitrel::Renderer>> recorded_;
};

}  // namespace renderer
