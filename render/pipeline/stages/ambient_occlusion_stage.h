// The ambient occlusion stage (stage 1004) and its blur (stage 1005).
//
// After the depth-normal pre-pass the occlusion stage turns the packed
// depth and the view-space normals into the frame's occlusion texture with
// one of two algorithms in three quality levels: algorithm 0 writes
// 1 - occlusion, algorithm 1 the occlusion amount in red and the encoded
// normal in green, blue and alpha. The blur stage then smooths the texture
// in place with separable blurs; for algorithm 1 its final pass also
// inverts the amount, so that the lit passes read 1 as unoccluded either
// way.
//
// Logic thread: Run of either stage reads its settings and queues draw
// objects (the blur stage also keeps its work textures). Render thread:
// each draw object binds its own target, clears it and draws one
// full-screen quad.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/math/math.h"
#include "render/pipeline/pipeline_settings.h"
#include "render/pipeline/pipeline_stage.h"
#include "render/scene/renderer.h"

namespace vitrel {

struct PassTargetDesc;

// Pass tag of the occlusion and blur targets.
inline constexpr int32_t kOcclusionPassTag = 10;
// Occlusion algorithms.
inline constexpr int32_t kSsaoAlgorithmDisk = 0;
inline constexpr int32_t kSsaoAlgorithmHemisphere = 1;

// The technique of an algorithm and quality level (level 1 medium, 2 high,
// anything else low); 0 for an algorithm without techniques.
uint64_t SsaoTechnique(int32_t algorithm, int32_t level);

// What the occlusion draw reads of the frame's camera.
struct SsaoCamera {
  float near_distance = 1.0f;
  float far_distance = 1.0f;
  Matrix4x4f projection = Matrix4x4f::Identity();
  Matrix4x4f inverse_projection = Matrix4x4f::Identity();
};

// The four members of the occlusion technique's pixel block, in order.
// Algorithm 0: screenWidthHeight, invProjectionMatrix,
// ssaoRadiusStrengthPower, ssaoParams. Algorithm 1: paramsSSAO,
// projectionMatrix, bufferParam, sourceSize.
struct SsaoBlockValues {
  float first[4] = {0, 0, 0, 0};
  Matrix4x4f matrix = Matrix4x4f::Identity();
  float third[4] = {0, 0, 0, 0};
  float fourth[4] = {0, 0, 0, 0};
};
SsaoBlockValues SsaoValues(const SsaoSettings& settings, const SsaoCamera& camera, float width, float height);

// Draws the occlusion of one frame into the occlusion texture.
class SsaoRenderObj : public RenderObj {
 public:
  SsaoRenderObj(RenderTexture* output, RenderTexture* normal, RenderTexture* depth, RenderFrameBuffer* frame_buffer,
                const SsaoSettings& settings, const SsaoCamera& camera);
  ~SsaoRenderObj() override;
  void Render(RenderDrawParameter* parameter) override;

  const SsaoSettings& GetSettings() const { return settings_; }
  const SsaoCamera& GetCamera() const { return camera_; }

 private:
  SmartPtr<RenderTexture> output_;
  SmartPtr<RenderTexture> normal_;
  SmartPtr<RenderTexture> depth_;
  SmartPtr<RenderFrameBuffer> frame_buffer_;
  SsaoSettings settings_;
  SsaoCamera camera_;
};

// The hemisphere algorithm's draw object (algorithm 1); the same draw with
// the other block.
class SsaoUnityRenderObj : public SsaoRenderObj {
 public:
  using SsaoRenderObj::SsaoRenderObj;
};

class AmbientOcclusionStage : public PipelineStage {
 public:
  AmbientOcclusionStage();
  ~AmbientOcclusionStage() override;

  // The occlusion record of the frame targets (frame buffer, texture,
  // viewport), the pre-pass depth and normal slots and the settings.
  void SetTargets(const PassTargetDesc* targets) { targets_ = targets; }
  void SetInputs(const TextureSlot* depth, const TextureSlot* normal) {
    depth_ = depth;
    normal_ = normal;
  }
  void SetSettings(const SsaoSettings* settings) { settings_ = settings; }

  void Run() override;

 private:
  const PassTargetDesc* targets_ = nullptr;
  const TextureSlot* depth_ = nullptr;
  const TextureSlot* normal_ = nullptr;
  const SsaoSettings* settings_ = nullptr;
};

// One separable blur pass of the occlusion texture.
class SsaoBlurRenderObj : public RenderObj {
 public:
  enum Kind : int32_t { kHorizontal = 0, kVertical = 1, kFinal = 2 };

  SsaoBlurRenderObj(Kind kind, RenderTexture* source, RenderTexture* destination, RenderFrameBuffer* frame_buffer,
                    float blur_factor, uint64_t technique);
  ~SsaoBlurRenderObj() override;
  void Render(RenderDrawParameter* parameter) override;

  // The "sampleStep" value for a destination of w x h: half a texel below
  // a factor of 1, else a whole one; horizontal (s / w), vertical (s / h),
  // final (s / w, s / h, 0, 0).
  static void SampleStep(Kind kind, float blur_factor, float width, float height, float out[4]);

  Kind GetKind() const { return kind_; }
  RenderTexture* GetSource() const { return source_.Get(); }
  RenderTexture* GetDestination() const { return destination_.Get(); }
  uint64_t GetTechnique() const { return technique_; }

 private:
  Kind kind_;
  SmartPtr<RenderTexture> source_;
  SmartPtr<RenderTexture> destination_;
  SmartPtr<RenderFrameBuffer> frame_buffer_;
  float blur_factor_;
  uint64_t technique_;
};

class SsaoBlurStage : public PipelineStage {
 public:
  SsaoBlurStage();
  ~SsaoBlurStage() override;

  // The occlusion blur record of the frame targets and the settings.
  void SetTargets(const PassTargetDesc* targets) { targets_ = targets; }
  void SetSettings(const SsaoBlurSettings* settings) { settings_ = settings; }

  void OnDisable() override;
  void Run() override;

  // Work textures (A single-channel, B and C four-channel).
  RenderTexture* GetWorkTexture(int32_t i) const { return i >= 0 && i < 3 ? work_[i].Get() : nullptr; }

 private:
  void ReleaseWork(int32_t from);

  const PassTargetDesc* targets_ = nullptr;
  const SsaoBlurSettings* settings_ = nullptr;
  SmartPtr<RenderTexture> work_[3];
};

}  // namespace vitrel
