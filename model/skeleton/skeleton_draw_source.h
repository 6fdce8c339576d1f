// What the skeleton render effect draws of an animation object: its mesh
// resource, whether it is ready, its instance parameters, the pose
// operator (bone matrices and uniforms) and the texture and colour
// overrides of its meshes. The animation object implements it and lays
// itself out through the effect, which knows it only through this.
#pragma once

#include <map>
#include <string>

#include "model/skeleton/skeleton_anim_mesh.h"
#include "model/skeleton/skeleton_operator.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Texture;
}  // namespace vitrel

namespace Skeleton {

struct MaterialOverride {
  vitrel::SmartPtr<vitrel::Texture> texture;
  float color[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

struct MaterialOverrideTable {
  std::map<std::string, MaterialOverride> by_mesh;
  std::map<std::string, MaterialOverride> by_material;
  bool mesh_names = true;
  // The override of a mesh under the active key kind, or null.
  const MaterialOverride* Find(const DataSegment& segment, int32_t mesh) const;
};

class SkeletonDrawSource {
 public:
  virtual SkeletonAnimMesh* GetModelResource() const = 0;
  // A mesh resource with a segment, in state 7 or above.
  virtual bool IsReady() const = 0;
  virtual SkeletonInstanceParam& Instance() = 0;
  virtual SkeletonOperator& Operator() = 0;
  virtual const MaterialOverrideTable& Overrides() const = 0;

 protected:
  virtual ~SkeletonDrawSource() = default;
};

}  // namespace Skeleton
