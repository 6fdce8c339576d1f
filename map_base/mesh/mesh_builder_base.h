// Base of the line mesh builders: turns polylines into triangle meshes for
// wide, textured lines and hands the mesh to a vertex batch.
#pragma once

#include <stdint.h>

#include "map_base/mesh/mesh_constants.h"
#include "map_base/mesh/mesh_index_array.h"

namespace maco {

// Placeholder: only the output side that a vertex batch reads (the mesh and
// the layout id of its vertices); the input lines, edges, widths, texture
// distances and the build operations are not here yet.
class MeshBuilderBase {
 public:
  MeshBuilderBase() = default;
  virtual ~MeshBuilderBase() = default;
  MeshBuilderBase(const MeshBuilderBase&) = delete;
  MeshBuilderBase& operator=(const MeshBuilderBase&) = delete;

  MeshIndexArray& GetMesh() { return mesh_; }
  const MeshIndexArray& GetMesh() const { return mesh_; }
  // The layout id (mesh_constants.h) of the vertices in the mesh.
  int32_t GetVertexLayoutId() const { return vertex_layout_id_; }
  void SetVertexLayoutId(int32_t id) { vertex_layout_id_ = id; }

 private:
  MeshIndexArray mesh_;
  int32_t vertex_layout_id_ = kVertexLayoutPositionExtrusionUv;
};

}  // namespace maco
