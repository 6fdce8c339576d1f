// Wide-line stroke builder of the scene components: turns polylines into
// triangle meshes of stroke vertices for route lines, style polylines and
// line placemarks.
//
// It derives from the map core's builder root, which owns the points, the
// sub-lines, the mesh and the texture distance state: BeginLine/AddPoint
// validate, deduplicate, subdivide (globe) and split the input at sharp
// corners; BuildJoined builds every sub-line as a flat strip (vertex layout
// kVertexLayoutPositionExtrusionUv, 24-byte vertices) or as a ribbon
// (kVertexLayout3dExtrusionUv, 32-byte vertices); BuildStepped builds
// segment quads. Offsets are the vectors from the centre line to the vertex,
// already scaled by the half width.
//
// Conventions: the flat builders' normal of a direction d is (d.y, -d.x);
// the ribbons' normal is (-d.y, d.x) in the plane and unit(E x d) on the
// globe. Texture side 1 is the accumulator's left (u, v), side 0 its right.
// Subclasses attach per-vertex attributes through the Emit* operations.
// One thread at a time.
#pragma once

#include <stdint.h>

#include "map_base/mesh/mesh_builder_base.h"
#include "render/math/math.h"
#include "scene/line/line_stroke_constants.h"

namespace veld {

// Index templates, relative to the group base.
inline constexpr uint16_t kStrokeQuadA[6] = {0, 1, 2, 0, 2, 3};
inline constexpr uint16_t kStrokeQuadB[6] = {0, 1, 2, 1, 3, 2};
inline constexpr uint16_t kStrokeQuadC[6] = {0, 1, 3, 2, 0, 3};
inline constexpr uint16_t kStrokeBevelCcw[9] = {0, 1, 2, 2, 1, 4, 3, 2, 4};
inline constexpr uint16_t kStrokeBevelCw[9] = {0, 1, 3, 3, 1, 2, 3, 2, 4};

// Texture sides.
inline constexpr int32_t kStrokeSide0 = 0;
inline constexpr int32_t kStrokeSide1 = 1;

class LineStrokeBuilder : public maco::MeshBuilderBase {
 public:
  LineStrokeBuilder();
  ~LineStrokeBuilder() override;

  // Opens a sub-line at the point; flag 1 marks a sub-line that continues a
  // split line (it gets a start cap under the cap rule).
  void BeginLine(int32_t flag, float x, float y, float z) override;
  // maco::kAddPoint* results, kAddPointNoLine before any BeginLine. Plane
  // points within 1e-8 of the last are duplicates; a corner whose normals'
  // dot product is at most 0.1 starts a new sub-line repeating the corner.
  // Globe points are subdivided and converted to the sphere.
  int32_t AddPoint(float x, float y, float z) override;
  // A plane point that splits only at near reversals (dot <= -0.9).
  int32_t AddPointLoose(float x, float y, float z) override;

  // Zeroes the running v and the total length before each sub-line.
  void ResetLineState() override;
  // The cap quad of the flat strips at `point`, extending the line by
  // half width x `factor` beyond it.
  void BuildCap(const vitrel::Vector3f& point, const vitrel::Vector3f& direction, bool at_start, bool line_flag,
                int32_t line_index, float factor) override;
  // The root's joined build: ribbons for vertex layout 3D, strips otherwise;
  // its stepped build: segment quads.
  void BuildLine3D(int32_t start, int32_t count, bool line_flag, int32_t line_index) override;
  void BuildLineMiter(int32_t start, int32_t count, bool line_flag, int32_t line_index) override;
  void BuildSteppedLine(int32_t start, int32_t count, bool line_flag) override;

  virtual void BuildRibbon(int32_t start, int32_t count, bool line_flag, int32_t line_index);
  virtual void BuildStrip(int32_t start, int32_t count, bool line_flag, int32_t line_index);
  virtual void BuildSegmentQuads(int32_t start, int32_t count, bool line_flag);
  // The sub-line as a strip of quads with a centre-fan triangle at each
  // joint; v is constant along the line.
  virtual void BuildSegmentedStrip(int32_t start, int32_t count, bool line_flag, int32_t line_index);
  // A ribbon whose corners are filleted arcs; `round` narrows the widths
  // and drops tiny pieces.
  virtual void BuildSmoothRibbon(int32_t start, int32_t count, bool line_flag, int32_t line_index, bool round);

  void SetSubdivision(bool on, double step);
  void SetCoordinateMode(int32_t mode) { coordinate_mode = mode; }
  void SetHeightOffset(bool on, float offset);
  void ResetDistances();

  // The texture coordinate of a vertex at `point` on `side`: the
  // accumulator's, or, for centre vertices of a disabled accumulator, the
  // mean of the two sides moved 0.6 (squeezed) or 1 of the half span
  // toward the side.
  virtual vitrel::Vector2f VertexTexCoord(const vitrel::Vector3f& point, int32_t point_index, int32_t side, bool centre,
                                          int32_t mode) const;
  // Whether the point `candidate` of a sub-line (points start..end-1) is
  // left out: too close to `anchor` with a turn under the cosine limit, or
  // next to a zero-length segment; never the first or last point, never at
  // an attribute break.
  virtual bool IsMergeable(int32_t start, int32_t end, int32_t anchor, int32_t candidate, float length_factor,
                           float cosine_limit) const;
  // The tangent of half the angle between two unit directions, at most
  // `limit` (the limit for near reversals).
  virtual float MiterFactor(const vitrel::Vector3f& a, const vitrel::Vector3f& b, float limit) const;

  // A fan around the existing vertex `centre_vertex` from the rim vertex
  // `rim_vertex` to the tip of `end` x scale, rotating clockwise when
  // `clockwise` is set. Picks the plane or the globe form.
  virtual void BuildRoundJoin(const vitrel::Vector3f& centre, const vitrel::Vector3f& start,
                              const vitrel::Vector3f& end, bool clockwise, const vitrel::Vector2f& uv,
                              int32_t centre_vertex, int32_t rim_vertex, float scale);
  virtual void BuildRoundJoinFlat(const vitrel::Vector3f& centre, const vitrel::Vector3f& start,
                                  const vitrel::Vector3f& end, bool clockwise, const vitrel::Vector2f& uv,
                                  int32_t centre_vertex, int32_t rim_vertex, float scale);
  virtual void BuildRoundJoinGlobe(const vitrel::Vector3f& centre, const vitrel::Vector3f& start,
                                   const vitrel::Vector3f& end, bool clockwise, const vitrel::Vector2f& uv,
                                   int32_t centre_vertex, int32_t rim_vertex, float scale);
  // As BuildRoundJoin, emitting through EmitVertex with two point indexes.
  virtual void BuildAttributedRoundJoin(const vitrel::Vector3f& centre, const vitrel::Vector3f& start,
                                        const vitrel::Vector3f& end, bool clockwise, const vitrel::Vector2f& uv,
                                        int32_t centre_vertex, int32_t rim_vertex, float scale, int32_t point_index,
                                        int32_t second_point_index);
  // A round cap (10 vertices, 8 triangles) or, without `round`, a square
  // end cap of the end-cap ratio.
  virtual void BuildEndCap(const vitrel::Vector3f& point, const vitrel::Vector3f& direction,
                           const vitrel::Vector3f& normal, int32_t point_index, bool is_end, bool round);
  virtual void BuildSquareEndCap(const vitrel::Vector3f& point, const vitrel::Vector3f& direction,
                                 const vitrel::Vector3f& normal, int32_t point_index, bool is_end, float ratio);
  virtual void BuildFlatSquareCap(const vitrel::Vector3f& point, const vitrel::Vector3f& direction, bool is_start,
                                  int32_t point_index, float factor);
  // True where the attributes of point i differ from those of point i - 1.
  virtual bool IsAttributeBreak(int32_t point_index) const;

  // Vertex emission: position, offset and texture coordinate, plus what a
  // subclass attaches for the point indexes.
  virtual void EmitJoinVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& offset,
                              const vitrel::Vector2f& uv);
  // first + second + third vertices of the arrays; the runs tell a subclass
  // which point's attributes each part takes (the first run point_index -
  // back_step, the later ones the next point).
  virtual void EmitVertices(const vitrel::Vector3f* positions, const vitrel::Vector3f* offsets,
                            const vitrel::Vector2f* uvs, int32_t point_index, int32_t first, int32_t second,
                            int32_t third, int32_t back_step);
  virtual void EmitQuad(const vitrel::Vector3f* positions, const vitrel::Vector3f* offsets, const vitrel::Vector2f* uvs,
                        int32_t point_index);
  virtual void EmitVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& offset, const vitrel::Vector2f& uv,
                          int32_t point_index, int32_t second_point_index);

  // (x, y) world coordinates at zoom 20 and a height to the sphere of the
  // earth's radius.
  static vitrel::Vector3f ToGlobe(float x, float y, float height);

  // When above 0, the z of the offsets of the segment quads, the smooth
  // ribbons, the round joins and the end caps.
  float fixed_height = 0;
  // Ribbons end with a flat square cap.
  uint8_t square_end = 0;
  // Ribbons hand their sub-lines to BuildSmoothRibbon.
  uint8_t smooth = 0;
  uint8_t texture_squeeze = 1;
  float line_width = 0;
  float end_cap_ratio = kStrokeEndCapRatio;

  int32_t CoordinateMode() const { return coordinate_mode; }

 protected:
  // The cap length factor of the always-cap byte.
  float CapFactor() const;
  // The start cap (when the always-cap byte or the flag is set) or end cap
  // of the flat strips, under cap style 1.
  void FlatCapIfEnabled(const vitrel::Vector3f& point, const vitrel::Vector3f& direction, bool at_start, bool line_flag,
                        int32_t line_index);
  // Appends a flat stroke vertex.
  void EmitFlat(const vitrel::Vector3f& position, const vitrel::Vector3f& offset, const vitrel::Vector2f& uv);
  // Applies the fixed height to an offset.
  vitrel::Vector3f WithFixedHeight(vitrel::Vector3f offset) const;
  // The ribbon normal of a unit direction whose segment ends at `end`.
  vitrel::Vector3f RibbonNormal(const vitrel::Vector3f& d, const vitrel::Vector3f& end) const;
  // Whether the turn from da to db at `at` is toward +n (ribbon normal).
  bool RibbonTurnsCcw(const vitrel::Vector3f& da, const vitrel::Vector3f& db, const vitrel::Vector3f& at) const;
  // The first point after `anchor` (within start..end-1) that IsMergeable
  // keeps, or -1.
  int32_t NextKept(int32_t start, int32_t end, int32_t anchor, float length_factor) const;
  // Stores a point of the current sub-line, converting it in globe mode.
  void StoreConverted(float x, float y, float z);
  // The plane rule with a split cosine.
  int32_t AddPlanePoint(float x, float y, float z, float split_cosine);
  int32_t AddGlobePoint(float x, float y, float z);
  // The fan steps of a turn of theta.
  static int32_t FanSteps(double theta);
  // Emits the intermediate and last vertices of a fan and its triangles;
  // `dirs` holds the steps - 1 intermediate directions (scaled) then the
  // end (scaled).
  void EmitFan(const vitrel::Vector3f& centre, const vitrel::Vector3f* dirs, int32_t steps, const vitrel::Vector2f& uv,
               int32_t centre_vertex, int32_t rim_vertex, bool attributed, int32_t point_index,
               int32_t second_point_index);
  // The fan directions of the plane and the globe (steps - 1 intermediate,
  // then the end), scaled.
  int32_t FanDirections(const vitrel::Vector3f& start, const vitrel::Vector3f& end, bool clockwise, float scale,
                        bool globe, bool single_step, vitrel::Vector3f* dirs) const;
  // Recentres each pair of vertices on its midpoint (position + offset
  // unchanged) and applies the fixed height to the offsets.
  void RecentrePairs(vitrel::Vector3f* positions, vitrel::Vector3f* offsets, int32_t count) const;

  int32_t coordinate_mode = kStrokeModePlane;
  uint8_t subdivide = 0;
  double subdivision_step = 0;
  uint8_t height_offset_on = 0;
  double height_offset = 0;
  vitrel::Vector3f last_raw;
};

}  // namespace veld
