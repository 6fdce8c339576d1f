// The skeleton parser: inflates a compressed skeleton model file (zlib or
// gzip, capped), reads it into the target mesh's SceneInfo, numbers the
// bones the meshes use into the bone palette, writes every mesh of segment
// 0 into one vertex list and one 16-bit index list with per-mesh ranges,
// builds the mesh entries and the draw order, and bounds the model under
// its root transform.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "render/framework/layout/visitor.h"

namespace Skeleton {

class SkeletonAnimMesh;

// Cap on the inflated bytes of one skeleton model.
inline constexpr uint32_t kSkeletonMaxInflatedBytes = uint32_t{64} << 20;

// Assembles segment 0 of the mesh's SceneInfo (the parse's steps after the
// reading); false when an index value leaves its mesh or the 16-bit range.
// Exposed for the fixtures that build a SceneInfo directly.
bool AssembleSkeletonMesh(SkeletonAnimMesh* mesh);

class SkeletonParser : public vitrel::Parser {
 public:
  SkeletonParser() = default;
  ~SkeletonParser() override = default;

  // The parameter's bytes are the compressed model and its resource the
  // target SkeletonAnimMesh. The target on success, null for no bytes, a
  // failed inflate, data without a segment or index values out of range.
  void* DoParse(vitrel::ParserParameter* param) override;
  // The same over bytes already inflated.
  static bool ParseInflated(SkeletonAnimMesh* mesh, const uint8_t* data, size_t length);
};

}  // namespace Skeleton
