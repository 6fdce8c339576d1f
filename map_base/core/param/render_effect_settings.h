// The render settings of a view as the render-effect switch writes them: the
// flag word of render effects, the two light lists and the image-based
// light. PipelineRenderEffectSettings works on the main pipeline of the
// framework's render view: its frame flags, its light lists, its
// environment's radiance-map switch and its default image-based light.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}

namespace maco {

class RenderEffectSettings {
 public:
  virtual ~RenderEffectSettings() = default;
  virtual uint32_t GetEffectFlags() = 0;
  virtual void SetEffectFlags(uint32_t flags) = 0;
  // Empties the directional light list and the point-and-spot light list.
  virtual void ClearLights() = 0;
  // The environment's radiance-map switch (the image-based light is used
  // above 0.5).
  virtual float GetRadianceMapSwitch() = 0;
  // Replaces the primary (secondary false) or the secondary texture pair of
  // the image-based light.
  virtual void SetIblTexturePair(vitrel::RefCounted* first, vitrel::RefCounted* second, bool secondary) = 0;
  virtual int32_t GetIblMipCount() = 0;
  virtual void SetIblMipCount(int32_t count) = 0;
  virtual bool HasDefaultIblTexture() = 0;
  virtual void SetDefaultIblTexture(vitrel::RefCounted* texture) = 0;
};

class PipelineRenderEffectSettings : public RenderEffectSettings {
 public:
  explicit PipelineRenderEffectSettings(vitrel::Framework* framework) : framework_(framework) {}

  // The pipeline's frame flags; all bits set while there is no pipeline.
  uint32_t GetEffectFlags() override;
  void SetEffectFlags(uint32_t flags) override;
  void ClearLights() override;
  // The radiance-map switch of the pipeline's environment (the light
  // style's "enable" of its image-based light); 0 without a pipeline.
  float GetRadianceMapSwitch() override;
  // The settings keep the texture pairs, the default texture and the mip
  // count, and hand them to the pipeline's default image-based light (its
  // resource slots; the mip count reaches its "PipelineIBL" block), also
  // once a pipeline appears after they were set.
  void SetIblTexturePair(vitrel::RefCounted* first, vitrel::RefCounted* second, bool secondary) override;
  int32_t GetIblMipCount() override;
  void SetIblMipCount(int32_t count) override;
  bool HasDefaultIblTexture() override;
  void SetDefaultIblTexture(vitrel::RefCounted* texture) override;

 private:
  // The kept values into the pipeline's default light (when there is one);
  // the getters hand them again to a pipeline that appeared since.
  void HandToPipeline();
  void HandToNewPipeline();

  vitrel::Framework* framework_;
  const void* handed_ = nullptr;                      // the context last handed the values
  vitrel::SmartPtr<vitrel::RefCounted> pairs_[2][2];  // primary, secondary; first, second
  vitrel::SmartPtr<vitrel::RefCounted> default_texture_;
  int32_t mip_count_ = 0;
  bool mip_count_set_ = false;
};

}  // namespace maco
