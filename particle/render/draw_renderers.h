// Particle draw renderers: every particle draw the back end and the model
// builder submit is one renderer made for one technique of the particle
// set. It owns the draw's geometry (streams, index buffer, textures),
// carries the draw parameters and writes them into its technique's
// parameter tables when the render engine draws it (vertex stage table 0,
// pixel stage table 1). A value for a member the table lacks is dropped.
#pragma once

#include <stdint.h>

#include "render/scene/renderer.h"

namespace vitrel {
class Texture;
class VertexBuffer;
}  // namespace vitrel

namespace particle {

struct ParticleDrawParameters {
  virtual ~ParticleDrawParameters() = default;
  bool distortion = false;
  // (x, y): V maps to x + y V for the draw's texture; z, w unused.
  float uvInversion[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // x: the distortion intensity.
  float distortionScale[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // As uvInversion, for the background texture.
  float backgroundUvInversion[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct SpriteDrawParameters : ParticleDrawParameters {
  bool textured = false;
  float cameraMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float projectionMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

struct ModelDrawParameters : ParticleDrawParameters {
  bool lit = false;
  // The back end's camera-projection matrix.
  float projectionMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // (u offset, v offset, u scale, v scale).
  float uvOffset[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float modelMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float modelColor[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float lightDirection[3] = {0.0f, 0.0f, 0.0f};
  float lightColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float lightAmbient[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

class ParticleDrawRenderer : public vitrel::Renderer {
 public:
  ~ParticleDrawRenderer() override;

  // First call only: a render command from the render system's pool, one
  // vertex stream in its geometry, the renderer's technique id.
  virtual void ResolveTechnique(vitrel::RenderSystem* renderSystem);
  bool Initialize(vitrel::RenderSystem* renderSystem) override;
  // Base: nothing to write.
  bool BindParameters(vitrel::RenderDrawParameter* parameter) override;
  // Copies the fields of its kind from `parameters`.
  virtual void SetDrawParameters(const ParticleDrawParameters& parameters);

  // Both do nothing before ResolveTechnique.
  // `sizes` are the buffers' byte sizes, known to the caller: the render
  // thread may still be creating the buffers, and it writes their
  // descriptions.
  void SetVertexStreams(vitrel::VertexBuffer* const* buffers, const uint32_t* sizes, const uint32_t* strides,
                        const uint32_t* offsets, uint8_t count);
  // Replaces the textures of the geometry's first part (one reference each).
  void SetTextures(vitrel::Texture* const* textures, uint32_t count);

  uint64_t GetKindTechniqueId() const { return techniqueId_; }

 protected:
  explicit ParticleDrawRenderer(uint64_t techniqueId) : techniqueId_(techniqueId) {}

 private:
  uint64_t techniqueId_;
};

class SpriteDrawRenderer : public ParticleDrawRenderer {
 public:
  explicit SpriteDrawRenderer(uint64_t techniqueId) : ParticleDrawRenderer(techniqueId) {}
  // Camera and projection; mUVInversed when textured; g_scale and
  // mUVInversedBack for distortion.
  bool BindParameters(vitrel::RenderDrawParameter* parameter) override;
  // The common part, the textured flag and both matrices.
  void SetDrawParameters(const ParticleDrawParameters& parameters) override;
  const SpriteDrawParameters& GetDrawParameters() const { return parameters_; }

 private:
  SpriteDrawParameters parameters_;
};

class ModelDrawRenderer : public ParticleDrawRenderer {
 public:
  explicit ModelDrawRenderer(uint64_t techniqueId) : ParticleDrawRenderer(techniqueId) {}
  // Matrices, window, colour and UV pair; distortion values; when lit the
  // light values into both stages.
  bool BindParameters(vitrel::RenderDrawParameter* parameter) override;
  void SetDrawParameters(const ParticleDrawParameters& parameters) override;
  const ModelDrawParameters& GetDrawParameters() const { return parameters_; }

 private:
  ModelDrawParameters parameters_;
};

// A renderer for a technique of the set with one reference for the caller:
// sprite renderers for the four particle techniques, model renderers for
// the eight single-instance model techniques; null for any other id (the
// instanced "_SOFT" ones included).
vitrel::SmartPtr<ParticleDrawRenderer> CreateDrawRenderer(uint64_t techniqueId);

}  // namespace particle
