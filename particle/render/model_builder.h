// The model builder: each instance of a model node is one draw of a mesh
// frame of the effect's model table, placed by the instance's world matrix
// and the node's billboard type, coloured per instance and drawn with one
// of the single-instance model techniques. BuildInstance only records the
// instance; EndBuild uploads the model's frames once and submits the draws.
#pragma once

#include <stdint.h>

#include <array>
#include <vector>

#include "particle/runtime/nodes/node_builders.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace particle {

class EffectRenderer;
class MeshParticleModel;

class ModelRenderer : public ModelBuilder {
 public:
  using Matrix = std::array<float, 16>;

  explicit ModelRenderer(EffectRenderer* renderer);
  ~ModelRenderer() override;

  // Empties the instance lists and draws what the batch holds first.
  void BeginBuild(void* drawContext, const ModelNodeParams& params, int32_t count, void* userData) override;
  void BuildInstance(const ModelNodeParams& params, const ModelInstanceParams& instance, void* userData) override;
  // One draw per recorded instance.
  void EndBuild(void* drawContext, const ModelNodeParams& params, void* userData) override;

  // The device draws 32-bit indexes (ES 3, or OES_element_index_uint);
  // without them no model is drawn.
  void SetWideIndexes(bool wide) { wideIndexes_ = wide; }

  const std::vector<Matrix>& GetMatrices() const { return matrices_; }
  // The technique and model frame of the last draw submitted (0 and -1 before).
  uint64_t GetLastTechnique() const { return lastTechnique_; }
  int32_t GetLastFrame() const { return lastFrame_; }

 private:
  EffectRenderer* renderer_;
  std::vector<Matrix> matrices_;
  std::vector<UvRect> uvs_;
  std::vector<uint32_t> colours_;
  std::vector<int32_t> times_;
  bool wideIndexes_ = true;
  uint64_t lastTechnique_ = 0;
  int32_t lastFrame_ = -1;
};

// Creates and fills the GPU buffers of every frame of `model` that has none
// yet, queued with the context's frame. Frames without vertices or faces
// get none.
void UploadModelFrames(MeshParticleModel* model, EffectRenderer* renderer, vitrel::LayoutParameter* context);

// The model technique of a node: distortion (textured or not), lit with or
// without a normal and a colour texture, or unlit.
uint64_t ModelTechniqueFor(bool distortion, bool lit, bool colourTexture, bool normalTexture);

}  // namespace particle
