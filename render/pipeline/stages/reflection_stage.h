// The planar reflection stage (stage 1008): on frames with both reflected
// renderers (flag 0x400) and reflecting ones (0x800) it draws the
// reflected renderers once more, mirrored across the reflection plane and
// lit by the directional lights only, into the frame context's reflection
// texture, optionally through an intermediate texture and a blur. The lit
// passes bind that texture to the reflecting renderers.
//
// Logic thread: Run sizes the textures and queues the target objects and
// one light-pass wrapper per reflected renderer. Render thread: the
// wrappers draw with their reflection matrix; ReflectionBlurRenderObj
// blurs the intermediate texture into the reflection texture.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"
#include "render/math/math.h"
#include "render/pipeline/lighting/lit_dispatch.h"
#include "render/pipeline/pipeline_stage.h"
#include "render/scene/renderer.h"

namespace vitrel {

struct ReflectionSettings;

// Pass tag of the reflection targets.
inline constexpr int32_t kReflectionPassTag = 3;
// Reflection modes of a lit wrapper: drawn into the reflection (generate)
// or sampling it (use).
inline constexpr int32_t kReflectionModeGenerate = 1;
inline constexpr int32_t kReflectionModeUse = 2;
// Bit of a renderer's lighting byte that forces per-vertex lighting.
inline constexpr uint8_t kRendererForcesPerVertex = 0x1;

// The reflection across the plane (nx, ny, nz, d), translation in the last
// four floats.
Matrix4x4f ReflectionMatrix(const float plane[4]);

class ReflectionBlurRenderObj : public RenderObj {
 public:
  // `fade`: the fading blur's four parameters.
  ReflectionBlurRenderObj(RenderTexture* source, int32_t blur_mode, float radius, const float fade[4]);
  ~ReflectionBlurRenderObj() override;
  void Render(RenderDrawParameter* parameter) override;

  int32_t GetBlurMode() const { return blur_mode_; }
  RenderTexture* GetSource() const { return source_.Get(); }

 private:
  SmartPtr<RenderTexture> source_;
  int32_t blur_mode_;
  float radius_;
  float fade_[4];
};

class ReflectionStage : public LightPassStage {
 public:
  ReflectionStage();
  ~ReflectionStage() override;

  // The settings record, the reflection viewport and the frame buffer slot
  // it draws through (the pipeline's depth-normal frame buffer).
  void SetSettings(const ReflectionSettings* settings) { settings_ = settings; }
  void SetViewport(const Viewport* viewport) { viewport_ = viewport; }
  void SetFrameBuffer(const FrameBufferSlot* frame_buffer) { frame_buffer_ = frame_buffer; }

  void OnDisable() override;
  void Run() override;

  RenderTexture* GetIntermediateTexture() const { return intermediate_.Get(); }

 private:
  // Queues the mirrored draw of one renderer, or nothing when it is not
  // reflected.
  void ReflectRenderer(Renderer* renderer, const ReflectionSettings& s, const Matrix4x4f& matrix);

  const ReflectionSettings* settings_ = nullptr;
  const Viewport* viewport_ = nullptr;
  const FrameBufferSlot* frame_buffer_ = nullptr;
  SmartPtr<RenderTexture> intermediate_;
};

}  // namespace vitrel
