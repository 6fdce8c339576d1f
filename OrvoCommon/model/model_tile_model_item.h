// The render item of a 3D model tile for instances of one glTF or GLB
// model (options GL3DTileModelOptions): the model is loaded once, on the
// tile models' own load queue, from the bytes the overlay's model cache
// hands the options; then every frame it is animated by the item's clock
// and drawn with the "AssembleGltfShader" program in batches of as many
// instances as the program's arrays hold (55, fewer where the device's
// vertex uniform vectors do not reach): one draw command per primitive and
// batch, over geometry merged once per primitive and batch, each instance
// placed by its own matrix (rebuilt every frame, relative to the map
// centre), times the node transform of the primitive drawn.
//
// Threads: made on the tile loader's thread before it is published; drawn
// on the GL thread. The loader's worker hands the scene over through its
// atomic state.
#pragma once

#include <stdint.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/model/gltf_model_loader.h"
#include "OrvoCommon/model/gltf_scene.h"
#include "OrvoCommon/render/gl_draw_command.h"

class GLRenderContext;

class GL3DTileModelItem : public GLOverlay {
 public:
  // Milliseconds of a steady clock; the animation advances by its steps.
  using Clock = std::function<int64_t()>;

  GL3DTileModelItem();
  // A load still queued is skipped; one running finishes on the worker.
  ~GL3DTileModelItem() override;

  void Draw() override;

  // Tests: the clock (null: the steady clock), the scene, the batches of
  // the merged geometry and the commands submitted so far.
  void SetClock(Clock clock);
  const std::shared_ptr<GLTFModelLoader>& loader() const { return loader_; }
  size_t BatchCount() const { return matrices_.size(); }
  // The placements of a batch's instances, and their matrices as the last
  // primitive drawn took them.
  const std::vector<float>& BatchPlacements(size_t batch) const { return placements_[batch]; }
  const std::vector<float>& BatchMatrices(size_t batch) const { return matrices_[batch]; }
  int64_t Draws() const { return draws_; }

 private:
  struct Batch {
    std::shared_ptr<std::vector<uint32_t>> indexes;
    std::vector<float> positions;
    std::vector<float> normals;
    std::vector<float> texCoords;
    std::vector<float> slots;
  };
  void Merge(const std::vector<std::pair<size_t, size_t>>& batches);
  void Upload(GLTFTextureEntry& entry, GLRenderContext* renderContext);

  DrawCommond command_;
  std::shared_ptr<GLTFModelLoader> loader_;
  Clock clock_;
  GltfFrameStepper frames_;
  bool dirty_ = true;
  // By primitive record, one per batch.
  std::map<size_t, std::vector<Batch>> merged_;
  // Per batch: each instance's placement, and the matrices of the
  // primitive being drawn (placement times the primitive's node transform).
  std::vector<std::vector<float>> placements_;
  std::vector<std::vector<float>> matrices_;
  std::vector<std::vector<float>> instancePositions_;
  int64_t draws_ = 0;
};
