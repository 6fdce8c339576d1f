// The view's main render pipeline as the runtime state controller sees it:
// an adapter of maco::RuntimePipeline over the pipeline's settings record
// and post-effect settings (and its frame context for the far-fade records
// and the running feature word).
//
// Logic thread only, like the state controller that calls it; it holds
// borrowed pointers: the framework (whose render view owns the pipeline)
// and the user parameters (zoom and the shadow split table) outlive the
// runtime state that owns this adapter.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/core/state/runtime_pipeline.h"

namespace vitrel {
class Framework;
class RenderPipeline;
}  // namespace vitrel

class CZvMapUserParameter;

class CZvRuntimePipeline : public maco::RuntimePipeline {
 public:
  CZvRuntimePipeline(vitrel::Framework* framework, CZvMapUserParameter* userParam)
      : m_framework(framework), m_userParam(userParam) {}
  CZvRuntimePipeline(const CZvRuntimePipeline&) = delete;
  CZvRuntimePipeline& operator=(const CZvRuntimePipeline&) = delete;

  // The framework's main pipeline, looked up each time (it is made after the
  // runtime state and replaced when the render view rebuilds it); null
  // while there is none.
  vitrel::RenderPipeline* Pipeline() const;

  uint32_t GetRequestedFeatures() const override;
  void SetRequestedFeatures(uint32_t word) override;
  uint32_t GetRunningFeatures() const override;

  void SetGroundPlane(const float plane[4]) override;
  // The light block's first value is the screen-space shadow's fade start:
  // the fraction of the camera's far distance where the shadow begins to
  // fade (1 at rest, less while the camera flies high), clamped to 0 … 1.
  void SetLightFirstValue(float value) override;
  float GetLightFirstValue() const { return m_lightFirstValue; }
  // The view quad with fit mode 1 and the cascade splits of the user
  // parameters' split table for the camera's zoom.
  void SetShadowVolume(const float corners[4][3]) override;
  // Stores the four values on the pipeline's light `id` (a directional or a
  // configured light); false when the pipeline has no such light.
  bool SetLightValues(int32_t id, const float values[4]) override;
  bool SetLightDirection(int32_t id, const float direction[3]) override;
  void SetShadowRatios(float nearRatio, float farRatio) override;

  void SetModeValue(int32_t mode) override;
  void SetGraphicsFlags(bool hdr, bool linearSpace) override;
  void SetPick(bool pick, float distance) override;
  void SetFxaa(bool fxaa) override;
  void SetToneMapping(bool hdr, float exposure) override;
  void SetColorSpace(bool linearSpace) override;
  void SetColorGrading(const maco::ColorGradingValues& values) override;
  bool IsColorGradingPending() const override;
  void MarkColorGradingPending() override;
  bool IsColorGradingForced() const override;
  void EnableColorGrading() override;
  void SetDitherEnable(bool enable) override;
  bool HasDitherTextures() const override;
  void SetDitherTextures(const std::vector<vitrel::RefCounted*>& textures) override;
  void SetBloom(const maco::BloomValues& values) override;
  void SetSsao(const maco::SsaoValues& values) override;
  void SetSsaoRatios(float nearRatio, float farRatio, float farScale) override;
  void SetPixelIgnoreSize(float size) override;
  // The scene passes' two flags: the quad-clear flag (both scene passes
  // clear with a quad) and the overlay clear flag (the late scene pass
  // clears and copies its source back in, multisampled); the pipeline links
  // them into the passes when it lays the frame out.
  void SetQueueFlags(bool first, bool second) override;

  void PassFarFade(const maco::FarFadeBlockEntry& entry) override;

  // The pre-pass interface belongs to the user parameters' scene object,
  // which this view does not offer.
  bool HasPrePassInterface() const override { return false; }
  bool PrePassAnswer() const override { return false; }
  void UpdatePrePass() override {}

 private:
  vitrel::Framework* m_framework;    // not owned
  CZvMapUserParameter* m_userParam;  // not owned
  float m_lightFirstValue = 1.0f;
};
