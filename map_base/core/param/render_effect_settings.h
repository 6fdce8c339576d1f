// The render settings of a view as the render-effect switch writes them: the
// flag word of render effects, the two light lists and the image-based
// light. PipelineRenderEffectSettings works on the main pipeline of the
// framework's render view.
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
  // Placeholder: the render pipeline keeps no image-based light yet; the
  // switch reads 0 and the textures are not installed anywhere.
  float GetRadianceMapSwitch() override { return 0.0f; }
  void SetIblTexturePair(vitrel::RefCounted* first, vitrel::RefCounted* second, bool secondary) override {
    (void)first;
    (void)second;
    (void)secondary;
  }
  int32_t GetIblMipCount() override { return 0; }
  void SetIblMipCount(int32_t count) override { (void)count; }
  bool HasDefaultIblTexture() override { return false; }
  void SetDefaultIblTexture(vitrel::RefCounted* texture) override { (void)texture; }

 private:
  vitrel::Framework* framework_;
};

}  // namespace maco
