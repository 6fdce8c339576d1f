// The draw order of a skeleton model's meshes: meshes of a blended material
// after all others and, with depth sorting on, the blended ones far to near
// before every pass.
#pragma once

#include <stdint.h>

#include <vector>

#include "model/skeleton/skeleton_data.h"
#include "render/math/math.h"

namespace Skeleton {

// What the draw order reads of a model's meshes (the animated mesh
// resource): its segments, and per mesh its bones and its centre.
class DrawOrderMeshes {
 public:
  virtual ~DrawOrderMeshes() = default;
  virtual const DataSegment* segmentAt(size_t at) const = 0;
  virtual void getBoneInfoByMeshId(std::vector<int32_t>* ids, std::vector<float>* weights, int32_t mesh) const = 0;
  virtual void computeMeshCentre(int32_t mesh, float out[3]) const = 0;
};

// The node matrix of each mesh in the current pose (the skeleton's
// operator).
class MeshNodeMatrices {
 public:
  virtual ~MeshNodeMatrices() = default;
  virtual vitrel::Matrix4x4f nodeMatrixOfMesh(int32_t mesh) const = 0;
};

// Depths closer than this count as equal; the mesh position then decides.
inline constexpr float kDrawOrderDepthTolerance = 1e-5f;

struct DrawOrderEntry {
  float centre[3] = {0.0f, 0.0f, 0.0f};
  std::vector<int32_t> bone_ids;
  std::vector<float> weights;
  int32_t mesh = -1;
  float depth = 0.0f;
};

// Sorts far to near with ties (within the tolerance) by ascending mesh
// position. The depths are rounded to the tolerance first, so the order is
// a strict weak order even for chains of near-equal depths.
void SortFarToNear(std::vector<DrawOrderEntry>* entries);

class MeshDrawOrderController {
 public:
  MeshDrawOrderController() = default;

  void setDepthSorting(bool on) { depth_sorting_ = on; }
  void setSortEachFrame(bool on) { sort_each_frame_ = on; }
  void setMeshResource(const DrawOrderMeshes* mesh) { mesh_ = mesh; }
  const std::vector<int32_t>& opaqueList() const { return opaque_; }
  const std::vector<int32_t>& blendedList() const { return blended_; }

  // Opaque and blended lists by material (a mesh without a material is
  // opaque), and the entries of the blended meshes when depth sorting is on.
  void buildLists();
  // The blended list far to near by the entries' depths under the node,
  // model and view matrices (column-major, column vectors).
  void updateOrder(const MeshNodeMatrices* op, const vitrel::Matrix4x4f& model, const vitrel::Matrix4x4f& view);

 private:
  bool depth_sorting_ = false;
  bool sort_each_frame_ = true;
  std::vector<int32_t> opaque_;
  std::vector<int32_t> blended_;
  std::vector<DrawOrderEntry> entries_;
  const DrawOrderMeshes* mesh_ = nullptr;
};

}  // namespace Skeleton
