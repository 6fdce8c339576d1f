// The mesh generator of a solid 3D turn arrow: turns the centre line of an
// arrow (one or more polylines in a local world frame, z 0, z up) into the
// parts of arrow_mesh_parts.h: the flat arrow (part 5/8, the base builder's
// mesh, texture mapping A), the raised top (part 1, mapping B), the side
// walls, the corner, top, head and bottom edge lines, the halo border, the
// glow bands and columns, the bottom edge ribbons and, when asked, the
// progress coordinates of the flow effects.
//
// It takes the point input (BeginLine, AddPointLoose, AddPoint), the per-line
// bookkeeping, the flat mesh and mapping A (`distance`) from
// maco::MeshBuilderBase. Owners drive it through IArrow3DMeshBuilder
// (arrow_mesh_builder.h): parameters and texture rectangles, Reset, the
// points, build, then the parts by id. Parameters survive Reset; geometry
// accumulates across lines and builds until Reset.
//
// Left is the side of the normal normalise((dy, -dx, 0)) of a direction
// (dx, dy). Every part holds one vertex format (36-byte extruded or 68-byte
// coloured vertices, 16-bit indexes); no part passes kArrowMaxPartVertices:
// a build that would is refused and leaves every part empty.
//
// One thread at a time (the logic thread of the owning overlay); no locks.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/mesh/line_distance_accumulator.h"
#include "map_base/mesh/mesh_builder_base.h"
#include "map_base/mesh/mesh_index_array.h"
#include "map_base/mesh/mesh_vertex_array.h"
#include "render/math/math.h"

namespace maco {
class LineMeshBuilder;
}  // namespace maco

namespace veld {

// The index lists and point maps of one progress track. A track lists the
// vertices of one buffer along each side of the arrow, tail to tip; a point
// map gives the share of a list's length reached at each of its points.
struct ArrowProgressTrack {
  // Point key -> share of the length, 0 to 1.
  using PointMap = std::unordered_map<size_t, float>;

  ArrowProgressTrack();
  void clear();

  std::vector<int32_t> left;
  std::vector<int32_t> right;
  std::string text;
  PointMap maps[3];
};

// Head bounding box: min x, min y, max x, max y.
struct ArrowHeadBox {
  double min_x = 2147483647.0;
  double min_y = 2147483647.0;
  double max_x = -2147483647.0;
  double max_y = -2147483647.0;
};

class Arrow3DMeshGenerator : public maco::MeshBuilderBase {
 public:
  Arrow3DMeshGenerator();
  ~Arrow3DMeshGenerator() override;

  // Base reset, then every part, the head and outline lists, the head
  // indexes and the head box emptied. Parameters and rectangles are kept.
  void Reset() override;
  // The working lists of a line emptied; running lengths of mapping A 0.
  void ResetLineState() override;
  // The arrow build (build()), so that the base's build builds the arrow.
  bool BuildJoined() override;
  // Tail cap, body, joins, then the split bridge or the head of one line.
  void BuildLine3D(int32_t start, int32_t count, bool line_flag, int32_t line_index) override;

  // Builds every line of two or more points. False, with nothing emitted,
  // when |height| <= 1e-8; false, with every part emptied (logged), when a
  // part would pass kArrowMaxPartVertices; else true when part 5/8 holds a
  // vertex.
  bool build();

  // A round join at `point` rotating the extrusion from `from` over
  // `angle_degrees` in equal steps of angle / floor(angle / 3) degrees into
  // parts 5/8 and 1; nothing below 3 degrees. The build does not use it.
  virtual void buildRoundJoin(const vitrel::Vector3f& point, const vitrel::Vector3f& from, float angle_degrees,
                              bool left_is_outer);
  // Bevel join at an interior point; e1, e2 the previous and next left
  // extrusions (normal x half width).
  virtual void buildJoin(const vitrel::Vector3f& point, const vitrel::Vector3f& previous_direction,
                         const vitrel::Vector3f& e1, const vitrel::Vector3f& e2, const vitrel::Vector3f& miter,
                         bool left_is_outer);
  virtual void buildPointedHead();
  // Filleted head, into part 1 only.
  virtual void buildRoundedHead();
  virtual void buildWalls();
  // Adds (0, 0, height) to the extrusion of every vertex of part 1 from
  // `first_vertex` on.
  virtual void raiseTop(int32_t first_vertex);
  virtual void buildEdges(int32_t line_index);
  // Part 6's line pairs as ribbons of `width` into `ribbon_part`.
  virtual void buildEdgeRibbons(MeshIndexArray* line_part, MeshIndexArray* ribbon_part, float width);

  // The head's bounding box (positions plus `origin`), computed on the first
  // request after a build and kept until Reset; the reset box while there is
  // no head.
  void headBounds(const double origin[3], ArrowHeadBox* out);
  // The head's vertices of the raised top (positions plus `origin`, x and
  // y; z 0), appended to `out`; none while there is no head.
  void headPoints(const double origin[3], std::vector<vitrel::Vector3d>* out) const;

  // The buffer of a part id (5 and 8 the flat mesh); nullptr for any other id.
  MeshIndexArray* part(int32_t part_id);
  const MeshIndexArray* part(int32_t part_id) const;

  // Sets the line width and the three half widths.
  void setLineWidth(float width);

  // Parameters (defaults as constructed).
  float line_width = 0;
  float height = 0;
  float extent = 5.0f;  // stored, not read
  float border_width = 0;
  float band_height = 0;
  float ribbon_width = 0;
  float head_angle = 80.0f;
  float head_width_rate = 3.0f;
  float head_rounding = 0;
  float edge_offset = 0;
  bool top_edges_on = true;
  bool bottom_edges_on = true;
  bool corner_features_on = true;
  bool progress_on = false;

  // Texture mapping B (part 1); mapping A is the base's `distance`.
  maco::LineDistanceAccumulator mapping_b;

 private:
  enum Side { kRight = 0, kLeft = 1 };
  // The wall outline of one line: centres, extrusions and their pushed-out
  // copy, left side tip to tail, then right side tail to tip.
  struct Outline {
    std::vector<vitrel::Vector3f> centres;
    std::vector<vitrel::Vector3f> extrusions;
    std::vector<vitrel::Vector3f> pushed;
  };
  // A point of the halo's closed path.
  struct HaloPoint {
    vitrel::Vector3f position;
    bool corner = false;
  };

  void buildTailCap(const vitrel::Vector3f& p0, const vitrel::Vector3f& d, bool first, float hw);
  void bridgeSplit(int32_t line_index);
  void appendFillet(const vitrel::Vector3f& corner, const vitrel::Vector3f& a, const vitrel::Vector3f& b, int32_t steps,
                    int32_t side, float half_angle, float radius);
  void buildWallBand(const Outline& outline, const float (&ring_z)[4]);
  void buildTailCorners();
  void buildHeadCorners();
  void buildCornerGlow(const vitrel::Vector3f& centre, const vitrel::Vector3f& extrusion,
                       const vitrel::Vector3f& neighbour_a, const vitrel::Vector3f& neighbour_b, bool flip);
  void buildVerticalLine(const vitrel::Vector3f& centre, const vitrel::Vector3f& extrusion);
  void buildBorder();
  // Edge line pairs along consecutive entries of a list pair into `out`,
  // pushed out by the unit extrusion and raised to `z`; each pair's end
  // position goes to `outline` when given.
  void addEdgePairs(const MeshVertexArray& centres, const MeshVertexArray& extrusions, MeshIndexArray* out, float z,
                    bool push, MeshVertexArray* outline);
  void addLineVertex(MeshIndexArray* out, const vitrel::Vector3f& centre, const vitrel::Vector3f& extrusion);

  // Progress helpers.
  size_t pointKey(const vitrel::Vector3f& p);
  void fillPointMap(const MeshVertexArray& list, ArrowProgressTrack::PointMap* map);
  float lookup(const ArrowProgressTrack::PointMap& map, const vitrel::Vector3f& p);
  float centreLineProgress(const vitrel::Vector3f& p);
  float outlineProgress(const vitrel::Vector3f& p);
  void trackProgress(const ArrowProgressTrack& track, MeshIndexArray* buffer);

  // True when every part is within kArrowMaxPartVertices.
  bool partsWithinLimit() const;
  void clearParts();

  // Parts other than 5/8.
  MeshIndexArray top_;           // 1
  MeshIndexArray top_edges_;     // 2
  MeshIndexArray walls_;         // 3
  MeshIndexArray corner_lines_;  // 4
  MeshIndexArray bottom_edges_;  // 6
  MeshIndexArray head_edges_;    // 7
  MeshIndexArray halo_;          // 9
  MeshIndexArray glow_;          // 10
  MeshIndexArray ribbons_;       // 11

  // The working lists of the current line.
  MeshVertexArray left_centres_;
  MeshVertexArray right_centres_;
  MeshVertexArray left_extrusions_;
  MeshVertexArray right_extrusions_;
  // The head outline.
  MeshVertexArray head_left_centres_;
  MeshVertexArray head_right_centres_;
  MeshVertexArray head_left_extrusions_;
  MeshVertexArray head_right_extrusions_;
  // Raised outline positions across lines (the halo's input).
  MeshVertexArray left_outline_;
  MeshVertexArray right_outline_;

  ArrowHeadBox head_box_;
  int32_t head_start_ = 0;
  int32_t head_end_ = 0;

  // Tracks 1 (part 5/8), 2 (part 1), 3 and 4 (left and right walls), 5
  // (point maps: centre line, left outline, right outline).
  ArrowProgressTrack tracks_[5];

  // Scratch storage kept across builds.
  std::vector<vitrel::Vector3f> arc_scratch_;
  Outline outline_;
  std::vector<HaloPoint> halo_path_;
  std::unique_ptr<maco::LineMeshBuilder> ribbon_builder_;
};

}  // namespace veld
