// What the line builders over one line mesh share (the route, coloured
// route, status and coloured line builders): the builder interface's
// settings go to the mesh, finish builds it and logs a build the mesh
// dropped for its size, and the read-outs answer for its one mesh (mesh 0;
// any other mesh index answers null and 0). Each builder keeps its own
// streams, stride, vertex mode and point operations.
//
// `Mesh` is a maco::LineMeshBuilder with Build() (true when it then holds
// vertices) and TooLarge() (the last build was dropped for its size).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "map_base/geometry/line/line_mesh_builder.h"
#include "map_base/geometry/line/line_piece_input.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/line/overlay_line_builders.h"
#include "overlay/line/polyline_constants.h"
#include "overlay/line/route_line_constants.h"

namespace veld {

template <class Mesh>
class SingleMeshLineBuilder : public OverlayLineBuilder {
 public:
  ~SingleMeshLineBuilder() override = default;
  SingleMeshLineBuilder(const SingleMeshLineBuilder&) = delete;
  SingleMeshLineBuilder& operator=(const SingleMeshLineBuilder&) = delete;

  void reset() override { m_mesh->Reset(); }
  // The mesh's build; true when it then holds vertices. A build past the
  // mesh's vertex limit is dropped and logged.
  bool finish() override {
    const bool built = m_mesh->Build();
    if (m_mesh->TooLarge()) {
      VELD_LOGW(m_logTag, "[this=%p]%s mesh over %d vertices, not built", static_cast<void*>(this), m_meshName,
                m_maxVertices);
    }
    return built;
  }
  void setSplitSharpTurns(bool on) override { m_mesh->split_sharp_turns = on ? 1 : 0; }
  void setRoundJoins(bool on) override { m_mesh->round_joins = on ? 1 : 0; }
  void setWidth(float width) override {
    const float half = width * 0.5f;
    m_mesh->half_width = half;
    m_mesh->half_width_left = half;
    m_mesh->half_width_right = half;
    m_mesh->join_width = half;
  }
  void enableBorderTexture(int32_t on) override { m_mesh->cap_style = on == 1 ? kLineCapStyleEnds : 0; }
  void setTextureLayout(float uA, float vA, float uB, float vB, float length) override {
    m_mesh->distance.setTextureRange(uA, vA, uB, vB, length);
  }
  void setBorderTextureLayout(float uA, float vA, float uB, float vB) override {
    m_mesh->distance.setCapRect(uA, vA, uB, vB);
  }
  // Does nothing here.
  void setPatternStep(int32_t /*step*/) override {}
  bool hasMesh() const override {
    const MeshIndexArray& m = m_mesh->GetMesh();
    return m.vertices != nullptr && m.vertex_count > 0;
  }
  int32_t getMeshCount() const override { return hasMesh() ? 1 : 0; }
  // Mesh 0's indexes; any other mesh answers null and leaves `bytes`.
  const uint16_t* getIndexes(int32_t& bytes, int32_t mesh = 0) const override {
    if (mesh != 0) return nullptr;
    bytes = m_mesh->GetMesh().index_count * kRouteIndexSize;
    return m_mesh->GetMesh().indexes;
  }
  int32_t getVertexCount(int32_t mesh = 0) const override { return mesh == 0 ? m_mesh->GetMesh().vertex_count : 0; }
  int32_t getIndexCount(int32_t mesh = 0) const override { return mesh == 0 ? m_mesh->GetMesh().index_count : 0; }
  // Does nothing here.
  void setBorderRatio(float /*ratio*/) override {}
  void clear() override { m_mesh->GetMesh().clear(); }

  Mesh* mesh() const { return m_mesh.get(); }

 protected:
  // The globe mode of a mesh with a piece input: earth-centred from the
  // origin on, its segments cut into pieces of at most
  // kLineGlobePieceLength so that long ones follow the sphere.
  static bool SetPieceInputGlobe(maco::LinePieceInput& input, bool on, double originX, double originY) {
    input.coord_mode = on ? maco::kLineCoordGlobe : maco::kLineCoordPlane;
    input.subdivide = on;
    input.max_piece_length = on ? kLineGlobePieceLength : 0.0;
    input.origin_x = on ? originX : 0.0;
    input.origin_y = on ? originY : 0.0;
    return true;
  }

  // `logTag` and `meshName` (how the log line names the mesh) are static
  // strings; `maxVertices` is the mesh's vertex limit, for the log line.
  SingleMeshLineBuilder(const char* logTag, const char* meshName, int32_t maxVertices)
      : m_mesh(std::make_unique<Mesh>()), m_logTag(logTag), m_meshName(meshName), m_maxVertices(maxVertices) {}

  // The vertex bytes of the built mesh from `offset` on, `bytes` their
  // count for vertices of `stride` bytes; null (`bytes` left) without
  // vertices.
  const uint8_t* streamAt(int32_t stride, int32_t offset, int32_t& bytes) const {
    const MeshIndexArray& m = m_mesh->GetMesh();
    if (m.vertices == nullptr || m.vertex_count <= 0) return nullptr;
    bytes = m.vertex_count * stride - offset;
    return m.vertices + offset;
  }

  // One stream of a vertex layout: its kRouteStream* type and byte offset
  // (kNoLayoutStream: a stream the layout names but does not fill).
  struct StreamOffset {
    int32_t type;
    int32_t offset;
  };
  static constexpr int32_t kNoLayoutStream = -1;
  // The stream `type` of mesh `mesh` in the layout of `stride` bytes whose
  // streams `rows` list (streamAt); null for another mesh than 0, a stream
  // the layout lacks or no vertices (`bytes` left), and for a stream it
  // does not fill (`bytes` 0).
  template <size_t N>
  const uint8_t* layoutStream(const StreamOffset (&rows)[N], int32_t stride, int32_t type, int32_t& bytes,
                              int32_t mesh) const {
    if (mesh != 0) return nullptr;
    for (const StreamOffset& row : rows) {
      if (row.type != type) continue;
      if (row.offset != kNoLayoutStream) return streamAt(stride, row.offset, bytes);
      bytes = 0;
      return nullptr;
    }
    return nullptr;
  }

 private:
  std::unique_ptr<Mesh> m_mesh;
  const char* m_logTag;
  const char* m_meshName;
  int32_t m_maxVertices;
};

}  // namespace veld
