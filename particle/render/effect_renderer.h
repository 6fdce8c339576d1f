// The particle renderer back end: one per effect entity. It owns what every
// particle kind shares on the GPU (the dynamic vertex buffer and two quad
// index buffers, all GPU work queued as commands with the frame), keeps the
// frame's camera, projection and light, makes the kinds' builders, and owns
// the batch that turns the vertices the builders write into draws of the
// render engine: a new draw whenever the render state changes or the vertex
// buffer is full. Runs on the thread that lays out the frame; the queued
// commands and draw renderers run on the render thread.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "particle/render/draw_renderers.h"
#include "particle/render/dynamic_vertex_buffer.h"
#include "particle/runtime/nodes/node_builders.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
class IndexBuffer;
class LayoutParameter;
class RenderSystem;
struct SamplerDesc;
class Texture;
}  // namespace vitrel

namespace particle {

class EffectRenderer;

// The sampler of a particle texture: nearest or linear with mipmaps, and
// clamped (wrap set) or repeated.
vitrel::SamplerDesc BatchSampler(int32_t filter, bool wrap);

// The render state of one batch; a batch ends where the state changes.
struct BatchState {
  uint8_t depthTest = 0;
  uint8_t depthWrite = 0;
  uint8_t distortion = 0;
  float distortionIntensity = 1.0f;
  int32_t constant = 1;
  int32_t alphaBlend = 1;
  int32_t cullType = 2;
  int32_t textureFilter = 0;
  int32_t textureWrap = 0;
  vitrel::Texture* texture = nullptr;  // borrowed from the effect's tables

  // Field by field; distortion intensities within 1e-8; the constant is not
  // compared.
  bool SameAs(const BatchState& other) const;
};

// The batch state of a node's render settings (cull type 2) and the
// effect's texture of its index (distortion or colour table).
BatchState StripBatchState(const NodeRenderParams& params);

class ParticleBatch {
 public:
  ParticleBatch(EffectRenderer* renderer, int32_t capacity);

  // Flushes the pending vertices when `state` differs from the current one,
  // then takes it.
  void Begin(vitrel::LayoutParameter* context, const BatchState& state);
  // A region of `vertexCount` vertices of the state's size (48 bytes for
  // distortion, else 24), after a flush when it would overflow the vertex
  // buffer. With `written` the caller reports the bytes it really wrote
  // there and only those are drawn. False for a negative count.
  bool Reserve(vitrel::LayoutParameter* context, int32_t vertexCount, int32_t* offset, uint8_t** pointer,
               int32_t** written);
  // Draws what is staged in chunks of at most the vertex buffer's whole
  // quads, then empties the staging buffer. With `camera` the draws take it
  // in place of the renderer's camera matrix (a model-view of their own).
  void Flush(vitrel::LayoutParameter* context, const float* camera = nullptr);
  void ClearTexture() { state_.texture = nullptr; }
  // Drops what is staged without drawing it (a frame given up).
  void Discard() {
    staged_ = 0;
    written_ = 0;
    tracked_ = false;
  }

  const BatchState& GetState() const { return state_; }
  int32_t GetStagedBytes() const { return staged_; }
  int32_t GetCapacity() const { return capacity_; }

 private:
  void DrawChunk(vitrel::LayoutParameter* context, const uint8_t* bytes, int32_t length, const float* camera);

  EffectRenderer* renderer_;
  BatchState state_;
  std::vector<uint8_t> staging_;
  int32_t staged_ = 0;
  int32_t written_ = 0;
  bool tracked_ = false;
  int32_t capacity_;
};

class EffectRenderer : public vitrel::RefCounted {
 public:
  // Use CreateEffectRenderer.
  EffectRenderer(int32_t maxQuads, vitrel::Framework* framework, vitrel::LayoutParameter* context);
  ~EffectRenderer() override;
  EffectRenderer(const EffectRenderer&) = delete;
  EffectRenderer& operator=(const EffectRenderer&) = delete;

  // Camera-projection = camera x projection; then the batch is flushed and
  // its texture cleared.
  void BeginBuild(vitrel::LayoutParameter* context);
  void EndBuild(vitrel::LayoutParameter* context);

  const Vector3& GetLightDirection() const { return lightDirection_; }
  void SetLightDirection(const Vector3& v) { lightDirection_ = v; }
  const uint8_t* GetLightColor() const { return lightColor_; }
  void SetLightColor(const uint8_t rgba[4]);
  const uint8_t* GetLightAmbientColor() const { return ambientColor_; }
  void SetLightAmbientColor(const uint8_t rgba[4]);

  int32_t GetMaxQuads() const { return maxQuads_; }
  // Rebuilds the vertex buffer (count x 96 bytes) and both index buffers,
  // queueing their creation and index uploads with the context's frame.
  // The count is clamped to 1..16,384 (16-bit indexes).
  void SetMaxQuads(vitrel::LayoutParameter* context, int32_t count);

  const float* GetProjectionMatrix() const { return projection_; }
  void SetProjectionMatrix(const float m[16]);
  const float* GetCameraMatrix() const { return camera_; }
  // Also derives the camera position and front.
  void SetCameraMatrix(const float m[16]);
  const float* GetCameraProjectionMatrix() const { return cameraProjection_; }
  const Vector3& GetViewDirection() const { return front_; }
  const Vector3& GetCameraPosition() const { return position_; }
  void SetCameraParameter(const Vector3& front, const Vector3& position);

  // The builders of this renderer's kinds.
  std::unique_ptr<SpriteBuilder> CreateSpriteBuilder();
  std::unique_ptr<RibbonBuilder> CreateRibbonBuilder();
  std::unique_ptr<TrackBuilder> CreateTrackBuilder();
  std::unique_ptr<RingBuilder> CreateRingBuilder();
  std::unique_ptr<ModelBuilder> CreateModelBuilder();

  int32_t GetDrawCallCount() const { return drawCalls_; }
  int32_t GetDrawVertexCount() const { return drawVertices_; }
  void ResetDrawCallCount() { drawCalls_ = 0; }
  void ResetDrawVertexCount() { drawVertices_ = 0; }
  // Counts one draw of `vertices` vertices made outside the batch.
  void CountDraw(int32_t vertices) {
    ++drawCalls_;
    drawVertices_ += vertices;
  }
  int32_t GetRenderMode() const { return renderMode_; }
  void SetRenderMode(int32_t mode) { renderMode_ = mode; }

  // UV styles: 1 flips V of the particle / background textures.
  int32_t GetTextureUvStyle() const { return textureUvStyle_; }
  void SetTextureUvStyle(int32_t style) { textureUvStyle_ = style; }
  int32_t GetBackgroundUvStyle() const { return backgroundUvStyle_; }
  void SetBackgroundUvStyle(int32_t style) { backgroundUvStyle_ = style; }
  // The picture distortion batches show; without it they are not drawn.
  void SetBackground(vitrel::Texture* texture);
  vitrel::Texture* GetBackground() const { return background_.Get(); }

  vitrel::RenderSystem* GetRenderSystem() const { return renderSystem_; }
  vitrel::Framework* GetFramework() const { return framework_; }
  ParticleBatch& GetBatch() { return *batch_; }
  DynamicVertexBuffer* GetVertexBuffer() const { return vertexBuffer_.get(); }
  vitrel::IndexBuffer* GetTriangleIndexBuffer() const { return triangleIndexes_.Get(); }
  vitrel::IndexBuffer* GetLineIndexBuffer() const { return lineIndexes_.Get(); }
  // The draw renderer of the draw being built.
  ParticleDrawRenderer* GetCurrentDrawRenderer() const { return current_.Get(); }

  // Draws one chunk of `length` bytes of batch vertices (the batch's draw
  // step).
  void DrawBatchChunk(vitrel::LayoutParameter* context, const BatchState& state, const uint8_t* bytes, int32_t length,
                      const float* camera = nullptr);

  // Depth, culling and blending of `state` (in the renderer's render mode)
  // into the draw's render state.
  void ApplyRenderState(ParticleDrawRenderer* renderer, const BatchState& state) const;

 private:
  void FillIndexBuffers(vitrel::LayoutParameter* context);

  vitrel::Framework* framework_;
  vitrel::RenderSystem* renderSystem_;
  int32_t textureUvStyle_ = 0;
  int32_t backgroundUvStyle_ = 0;
  std::unique_ptr<DynamicVertexBuffer> vertexBuffer_;
  vitrel::SmartPtr<vitrel::IndexBuffer> triangleIndexes_;
  vitrel::SmartPtr<vitrel::IndexBuffer> lineIndexes_;
  int32_t maxQuads_ = 0;
  Vector3 lightDirection_{1.0f, 1.0f, 1.0f};
  uint8_t lightColor_[4] = {255, 255, 255, 255};
  uint8_t ambientColor_[4] = {40, 40, 40, 255};
  float projection_[16];
  float camera_[16];
  float cameraProjection_[16];
  Vector3 position_;
  Vector3 front_;
  int32_t drawCalls_ = 0;
  int32_t drawVertices_ = 0;
  vitrel::SmartPtr<ParticleDrawRenderer> current_;
  vitrel::SmartPtr<vitrel::Texture> background_;
  int32_t renderMode_ = 0;
  std::unique_ptr<ParticleBatch> batch_;
};

using EffectRendererRef = vitrel::SmartPtr<EffectRenderer>;

// A new back end with its technique library registered with the
// framework's render manager; null without a framework.
EffectRendererRef CreateEffectRenderer(int32_t maxQuads, vitrel::Framework* framework,
                                       vitrel::LayoutParameter* context);

}  // namespace particle
