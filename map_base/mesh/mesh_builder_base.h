// Base of the line mesh builders: turns polylines into triangle meshes for
// wide, textured lines and hands the mesh to a vertex batch.
//
// A builder is reused: Reset(), then BeginLine and AddPoint calls for each
// line, then widths, cap style, texture fields and the mesh's index base,
// then one build. The input lines survive a build. The base builds flat
// lines of 20-byte vertices (final position, texture coordinate) with
// mitred joins, stepped lines, and rectangular caps; LineMeshBuilder
// (map_base/geometry/line) derives from it. Left is +n and right is -n for a segment
// (dx, dy) with n = normalise((dy, -dx, 0)). One thread at a time.
#pragma once

#include <stdint.h>

#include <vector>

#include "map_base/mesh/line_builder_constants.h"
#include "map_base/mesh/line_distance_accumulator.h"
#include "map_base/mesh/mesh_constants.h"
#include "map_base/mesh/mesh_index_array.h"
#include "map_base/mesh/mesh_vertex_array.h"
#include "render/math/math.h"

namespace maco {

// Results of AddPoint and AddPointLoose.
inline constexpr int32_t kAddPointRejected = -1;
inline constexpr int32_t kAddPointDuplicate = 0;
inline constexpr int32_t kAddPointNewLine = 1;
inline constexpr int32_t kAddPointAppended = 2;

class MeshBuilderBase {
 public:
  explicit MeshBuilderBase(bool always_cap_start = false);
  virtual ~MeshBuilderBase();
  MeshBuilderBase(const MeshBuilderBase&) = delete;
  MeshBuilderBase& operator=(const MeshBuilderBase&) = delete;

  // Empties the input lines, the edges and the mesh (counts and index base
  // 0; storage kept) and the distances.
  virtual void Reset();
  // Starts a line at the point; its start-cap flag is startCapFlag & 1.
  virtual void BeginLine(int32_t start_cap_flag, float x, float y, float z);
  // Appends a point to the current line (kAddPoint* results): rejects
  // invalid coordinates, ignores a point within 1e-6 of the last in x and
  // y, and starts a new line at the last point when the turn's cosine is at
  // most 0.1 (with splitSharpTurns). Rejected when no line was begun.
  virtual int32_t AddPoint(float x, float y, float z);
  // As AddPoint with a tolerance of 1e-8 and a split cosine of -0.9.
  virtual int32_t AddPointLoose(float x, float y, float z);
  virtual void BeginLine2D(int32_t start_cap_flag, float x, float y);
  virtual int32_t AddPoint2D(float x, float y);
  // Builds every line of two or more points: BuildLine3D for vertex layout
  // 2, else BuildLineMiter. True when the mesh holds a vertex.
  virtual bool BuildJoined();
  // Builds every line of two or more points with BuildSteppedLine.
  virtual bool BuildStepped();
  // Empties the edges; distance and total length 0.
  virtual void ResetLineState();
  // A cap at `point` facing along `direction` (backwards at the start). The
  // base takes the cap length as `size`; LineMeshBuilder takes the factor of
  // the half width.
  virtual void BuildCap(const vitrel::Vector3f& point, const vitrel::Vector3f& direction, bool at_start, bool line_flag,
                        int32_t line_index, float size);
  // Empty here.
  virtual void BuildLine3D(int32_t start, int32_t count, bool line_flag, int32_t line_index);
  // A flat mitred line of the points start..start+count-1.
  virtual void BuildLineMiter(int32_t start, int32_t count, bool line_flag, int32_t line_index);
  // Quads of whole half texture repeats, each textured from v = 0. Nothing
  // when the repeat length is not positive.
  virtual void BuildSteppedLine(int32_t start, int32_t count, bool line_flag);

  int32_t LineCount() const { return static_cast<int32_t>(line_counts.size()); }

  MeshIndexArray& GetMesh() { return mesh; }
  const MeshIndexArray& GetMesh() const { return mesh; }
  // The layout id (mesh_constants.h) of the vertices in the mesh.
  int32_t GetVertexLayoutId() const { return vertex_layout_id; }
  void SetVertexLayoutId(int32_t id) { vertex_layout_id = id; }

  uint8_t always_cap_start = 0;
  uint8_t split_sharp_turns = 1;
  uint8_t round_joins = 0;
  // All input points of all lines.
  MeshVertexArray points;
  std::vector<int32_t> line_starts;
  std::vector<int32_t> line_counts;
  std::vector<int32_t> line_flags;
  // The outline of the current line, z 0.
  MeshVertexArray left_edge;
  MeshVertexArray right_edge;
  MeshIndexArray mesh;
  LineDistanceAccumulator distance;
  int32_t vertex_layout_id = kVertexLayoutPositionExtrusionUv;
  // A third half width of the round joins.
  float join_width = 0;
  float half_width_left = 0;
  float half_width_right = 0;
  float half_width = 0;
  // Caps are built only for 1.
  int32_t cap_style = 0;
  float round_cap_scale = kDefaultRoundCapScale;
  uint8_t narrow_round_parts = 1;

 protected:
  // AddPoint with a duplicate tolerance and a split cosine.
  int32_t AddPointWithRules(float x, float y, float z, float tolerance, float split_cosine);
  // Appends the point to the current line.
  void AppendToLine(float x, float y, float z);
  // Starts a line of no points at the current point count.
  void StartLine(int32_t flag);
  // The start or end cap of the base, when the cap style and flags ask.
  void BuildCapIfEnabled(const vitrel::Vector3f& point, const vitrel::Vector3f& direction, bool at_start,
                         bool line_flag, int32_t line_index);
  bool HasVertices() const { return mesh.vertices != nullptr && mesh.vertex_count > 0; }
  const vitrel::Vector3f& Point(int32_t index) const { return points.points[index]; }
};

}  // namespace maco
