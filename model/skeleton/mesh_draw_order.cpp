/*
 * Splits the meshes of a model's first segment into opaque and blended lists and re-sorts the
 * blended one by distance from the eye. buildLists gathers the lists and a centre per blended
 * mesh; updateOrder later measures those centres and rewrites the blended list from entries_.
 * Depth sorting therefore has to be switched on before buildLists runs, or entries_ stays empty.
 */
#include "model/skeleton/mesh_draw_order.h"

#include <math.h>

#include <algorithm>

namespace Skeleton {

namespace {

bool IsConverted(const DataSegment& segment) { return segment.header.root.name == kConvertedRootName; }

}  // namespace

void SortFarToNear(std::vector<DrawOrderEntry>* entries) {
  // Depths rounded to the tolerance: comparing raw depths with a tolerance
  // is not transitive, which std::sort needs.
  auto key = [](const DrawOrderEntry& e) {
    // With the tolerance of 1e-5, depths 2.000001 and 2.000004 both round to 200000, and the lower
    // mesh position goes first.
    return std::isfinite(e.depth) ? nearbyintf(e.depth / kDrawOrderDepthTolerance) : e.depth;
  };
  std::stable_sort(entries->begin(), entries->end(), [&key](const DrawOrderEntry& a, const DrawOrderEntry& b) {
    const float ka = key(a);
    const float kb = key(b);
    if (ka != kb) return ka > kb;
    return a.mesh < b.mesh;
  });
}

void MeshDrawOrderController::buildLists() {
  const DataSegment* segment = mesh_ != nullptr ? mesh_->segmentAt(0) : nullptr;
  if (segment == nullptr) return;
  opaque_.clear();
  blended_.clear();
  entries_.clear();
  for (size_t m = 0; m < segment->meshes.size(); ++m) {
    const DataImage* material = segment->materialOf(segment->meshes[m]);
    if (material != nullptr && material->alpha_mode == kAlphaModeBlend) {
      blended_.push_back(static_cast<int32_t>(m));
    } else {
      opaque_.push_back(static_cast<int32_t>(m));
    }
  }
  // A converted model keeps its blended meshes in file order; updateOrder leaves it alone as well.
  if (IsConverted(*segment) || !depth_sorting_) return;
  for (int32_t m : blended_) {
    DrawOrderEntry entry;
    entry.mesh = m;
    mesh_->getBoneInfoByMeshId(&entry.bone_ids, &entry.weights, m);
    mesh_->computeMeshCentre(m, entry.centre);
    entries_.push_back(std::move(entry));
  }
}

void MeshDrawOrderController::updateOrder(const MeshNodeMatrices* op, const vitrel::Matrix4x4f& model,
                                          const vitrel::Matrix4x4f& view) {
  const DataSegment* segment = mesh_ != nullptr ? mesh_->segmentAt(0) : nullptr;
  if (segment == nullptr || IsConverted(*segment) || !depth_sorting_ || !sort_each_frame_) return;
  for (DrawOrderEntry& entry : entries_) {
    vitrel::Matrix4x4f d = op != nullptr ? op->nodeMatrixOfMesh(entry.mesh) : vitrel::Matrix4x4f::Identity();
    // Multiply puts its last argument on the left, so d ends as view x model x node.
    vitrel::Matrix4x4f::Multiply(d, d, model);
    vitrel::Matrix4x4f::Multiply(d, d, view);
    const float p[4] = {entry.centre[0], entry.centre[1], entry.centre[2], 1.0f};
    const vitrel::Vector4f q = vitrel::Matrix4x4f::TransformVector4(p, d);
    const float w = q.w != 0.0f ? q.w : 1.0f;
    // Distance, not view z: a centre at (3, 0, -4) has depth 5 and is drawn before one at (0, 0,
    // -4.5).
    entry.depth = sqrtf((q.x / w) * (q.x / w) + (q.y / w) * (q.y / w) + (q.z / w) * (q.z / w));
  }
  SortFarToNear(&entries_);
  blended_.clear();
  for (const DrawOrderEntry& entry : entries_) blended_.push_back(entry.mesh);
}

}  // namespace Skeleton
