// The render pipeline as the runtime state sees it: the settings blocks of
// the view's render-queue set that the runtime state, the post-processing
// settings and the far fade write once per frame on the logic thread. The
// view's render pipeline implements it; tests record the calls.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"

namespace maco {

// Bits of the pipeline's requested and running feature words.
inline constexpr uint32_t kPipelineBitPreZ = 0x2;
inline constexpr uint32_t kPipelineBitReflection = 0x400;
inline constexpr uint32_t kPipelineBitShadow = 0x800;
inline constexpr uint32_t kPipelineBitRaindrop = 0x4000;
inline constexpr uint32_t kPipelineBitSsao = 0x8000;

// The pipeline's mode value by device grade.
inline constexpr int32_t kPipelineModeHigh = 2;
inline constexpr int32_t kPipelineModeMiddle = 1;
inline constexpr int32_t kPipelineModeLow = 0;

// Colour-grading values in the order the pipeline takes them.
struct ColorGradingValues {
  bool enable = false;
  float temperature = 0.0f;
  float tint = 0.0f;
  float colorFilter[3] = {1.0f, 1.0f, 1.0f};
  float hueSatCon[3] = {0.0f, 0.0f, 0.0f};
  float red[3] = {100.0f, 0.0f, 0.0f};
  float green[3] = {0.0f, 100.0f, 0.0f};
  float blue[3] = {0.0f, 0.0f, 100.0f};
  float lift[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  float invGamma[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  float gain[4] = {1.0f, 1.0f, 1.0f, 0.0f};
};

// Bloom values in the order the pipeline takes them.
struct BloomValues {
  bool sceneBloom = false;
  bool customBloom = false;
  float intensity = 5.0f;
  float further = 2.0f;
  float threshold = 1.0f;
  float softKnee = 0.5f;
  float diffusion = 1.0f;
  float tint[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// The SSAO block's parameters, in the order they are passed.
struct SsaoValues {
  float values[3] = {0.0f, 0.0f, 0.0f};
  float fourth = 1.0f;
  int32_t second = 0;
  int32_t quality = 0;
  float levelValues[2] = {0.9f, 0.5f};
  bool flag = false;
  float last = 0.8f;
};

// One alpha configuration handed to the far-fade block.
struct FarFadeBlockEntry {
  bool alphaEnable = false;
  bool dirEnable = false;
  float posInCenter[3] = {0.0f, 0.0f, 0.0f};
  float dir[3] = {0.0f, 0.0f, 0.0f};
  float disAlpha[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float further[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class RuntimePipeline {
 public:
  virtual ~RuntimePipeline() = default;

  // --- feature words ---
  virtual uint32_t GetRequestedFeatures() const = 0;
  virtual void SetRequestedFeatures(uint32_t word) = 0;
  // What the pipeline runs (the render thread's last frame).
  virtual uint32_t GetRunningFeatures() const = 0;

  // --- light block ---
  virtual void SetGroundPlane(const float plane[4]) = 0;
  virtual void SetLightFirstValue(float value) = 0;
  // Corners relative to the camera's local origin.
  virtual void SetShadowVolume(const float corners[4][3]) = 0;
  // False when the pipeline has no light `id` or it does not take values.
  virtual bool SetLightValues(int32_t id, const float values[4]) = 0;
  // False when the pipeline does not know light `id`.
  virtual bool SetLightDirection(int32_t id, const float direction[3]) = 0;
  virtual void SetShadowRatios(float nearRatio, float farRatio) = 0;

  // --- post-processing settings ---
  virtual void SetModeValue(int32_t mode) = 0;
  virtual void SetGraphicsFlags(bool hdr, bool linearSpace) = 0;
  virtual void SetPick(bool pick, float distance) = 0;
  virtual void SetFxaa(bool fxaa) = 0;
  virtual void SetToneMapping(bool hdr, float exposure) = 0;
  virtual void SetColorSpace(bool linearSpace) = 0;
  virtual void SetColorGrading(const ColorGradingValues& values) = 0;
  virtual bool IsColorGradingPending() const = 0;
  virtual void MarkColorGradingPending() = 0;
  virtual bool IsColorGradingForced() const = 0;
  virtual void EnableColorGrading() = 0;
  virtual void SetDitherEnable(bool enable) = 0;
  virtual bool HasDitherTextures() const = 0;
  // Empty: drops the textures.
  virtual void SetDitherTextures(const std::vector<vitrel::RefCounted*>& textures) = 0;
  virtual void SetBloom(const BloomValues& values) = 0;
  virtual void SetSsao(const SsaoValues& values) = 0;
  virtual void SetSsaoRatios(float nearRatio, float farRatio, float farScale) = 0;
  virtual void SetPixelIgnoreSize(float size) = 0;
  virtual void SetQueueFlags(bool first, bool second) = 0;

  // --- far fade ---
  virtual void PassFarFade(const FarFadeBlockEntry& entry) = 0;

  // --- depth pre-pass interface of the scene object ---
  virtual bool HasPrePassInterface() const = 0;
  virtual bool PrePassAnswer() const = 0;
  virtual void UpdatePrePass() = 0;
};

}  // namespace maco
