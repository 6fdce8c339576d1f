// The extruded line mesh builder: its vertices carry the centre-line point
// as position and the offset to the vertex (already multiplied by the half
// width) as extrusion. It builds flat (24-byte) and 3D (32-byte, through
// overridable emit hooks) mitred lines, segment quads, round joins, ribbons
// and caps. Subclasses change the vertex layout by overriding the emit
// hooks and the input rules by overriding AddPoint.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_base/mesh/mesh_builder_base.h"
#include "map_base/mesh/mesh_vertex_array.h"
#include "render/math/math.h"

namespace maco {

class LineGlobeDevelopment;

// The first point of a line and the direction leaving it, or the last point
// and the direction arriving at it.
struct LineEndDirection {
  uint8_t valid = 0;
  uint8_t found = 0;
  vitrel::Vector3f point;
  vitrel::Vector3f direction;
};

class LineMeshBuilder : public MeshBuilderBase {
 public:
  LineMeshBuilder();
  ~LineMeshBuilder() override;

  void Reset() override;
  void ResetLineState() override;
  // A flat cap of 24-byte vertices, halfWidth x factor long.
  void BuildCap(const vitrel::Vector3f& point, const vitrel::Vector3f& direction, bool at_start, bool line_flag,
                int32_t line_index, float factor) override;
  // A mitred line through the emit hooks with the asymmetric half widths;
  // with roundJoins, BuildRoundJoinLine.
  void BuildLine3D(int32_t start, int32_t count, bool line_flag, int32_t line_index) override;
  // A flat mitred line of 24-byte vertices.
  void BuildLineMiter(int32_t start, int32_t count, bool line_flag, int32_t line_index) override;
  // BuildSegmentQuads.
  void BuildSteppedLine(int32_t start, int32_t count, bool line_flag) override;

  // One quad per segment, mitred at nearly straight joins and closed by a
  // join quad elsewhere; texture v along the line in distance mode.
  void BuildSegmentQuads(int32_t start, int32_t count, bool line_flag);
  // Stepped lines whose texture runs along them: per segment k, k + 1 one
  // quad (indexes 0 1 2, 2 1 3) of the vertices start + normal, start -
  // normal, end + normal, end - normal with the running texture coordinates
  // of `distance`, through EmitVertices (the first two for point k, the
  // others for point k + 1).
  void BuildRunningSteppedLine(int32_t start, int32_t count);
  // Every line as a ribbon joined to its neighbours where they meet. True
  // when the mesh holds a vertex.
  virtual bool BuildConnectedRibbons(int32_t flip_side, const LineEndDirection& before_first,
                                     const LineEndDirection& after_last, float scalar);
  // Every line as a centred ribbon. True when the mesh holds a vertex.
  virtual bool BuildCenteredRibbons();
  // A line with round joins (round 1) or square ones (round 0), and round
  // or square caps.
  virtual void BuildRoundJoinLine(int32_t start, int32_t count, bool line_flag, int32_t line_index, int32_t round);
  // A strip of two scalar vertices per kept point with fans on the outer
  // side of turns.
  virtual void BuildRibbon(int32_t start, int32_t count, bool line_flag, int32_t flip_side,
                           const LineEndDirection& before, const LineEndDirection& after, float scalar);
  // A strip with a centre vertex and a fan at every turn.
  virtual void BuildCenteredRibbon(int32_t start, int32_t count, bool line_flag);

  // Whether the point `index` of a line ending before `end` adds nothing
  // after the kept point `previous_index`: never the first point of the
  // array or the line's last; else a zero-length neighbour segment, or a
  // point closer than halfWidth where the line turns by under 5 degrees.
  virtual bool ShouldSkipPoint(const MeshVertexArray& pts, int32_t end, int32_t previous_index, int32_t index) const;
  // halfWidth x 0.1 > |a - b|.
  virtual bool IsShortSegment(const vitrel::Vector3f& a, const vitrel::Vector3f& b) const;
  // The first point of line `line_index` (the last line when negative) and
  // the unit direction to its first later point farther than 1e-6.
  virtual void StartDirection(int32_t line_index, LineEndDirection* out) const;
  // The last point and the unit direction from the nearest earlier point
  // farther than 1e-8.
  virtual void EndDirection(int32_t line_index, LineEndDirection* out) const;
  // tan(phi / 2) for unit directions at the angle phi, at most `maximum`.
  virtual float MiterTangent(const vitrel::Vector3f& a, const vitrel::Vector3f& b, float maximum) const;

  // A fan around `position` from the new vertices' first rim (after
  // startVertex) to toDirection x radius, around the existing vertex
  // centreVertex: one step per pi/8 of turn; scalar vertices.
  virtual void RoundFanBetween(const vitrel::Vector3f& position, const vitrel::Vector3f& from_direction,
                               const vitrel::Vector3f& to_direction, int32_t side, const vitrel::Vector2f& texcoord,
                               int32_t centre_vertex, float radius, float scalar, int32_t start_vertex);
  // A fan with its own centre vertex from fromDirection to toDirection.
  // `extrusions` needs room for 10 vectors.
  virtual void RoundFanArc(const vitrel::Vector3f& position, const vitrel::Vector3f& from_direction,
                           const vitrel::Vector3f& to_direction, int32_t side, const vitrel::Vector2f& centre_texcoord,
                           const vitrel::Vector2f& rim_texcoord, vitrel::Vector3f* extrusions, float radius);
  // A fan of four 22.5-degree steps from fromDirection (clockwise for an odd
  // side). `extrusions` needs room for 5 vectors.
  virtual void QuarterFan(const vitrel::Vector3f& position, const vitrel::Vector3f& from_direction, int32_t side,
                          const vitrel::Vector2f& centre_texcoord, const vitrel::Vector2f& rim_texcoord,
                          vitrel::Vector3f* extrusions, float radius);
  // A centre vertex and n + 1 rim vertices, n triangles.
  virtual void EmitFan(const vitrel::Vector3f& position, const vitrel::Vector2f& centre_texcoord,
                       const vitrel::Vector2f& rim_texcoord, const vitrel::Vector3f* extrusions, int32_t n);
  // A half-round cap (round 1) or SquareCap3D with roundCapScale (round 0).
  // The cap faces along (-normal.y, normal.x).
  virtual void RoundCap3D(const vitrel::Vector3f& position, const vitrel::Vector3f& normal, int32_t point_index,
                          int32_t side, int32_t round);
  // A square cap (halfWidthLeft + halfWidthRight) x scale long.
  virtual void SquareCap3D(const vitrel::Vector3f& position, const vitrel::Vector3f& normal, int32_t point_index,
                           int32_t side, float scale);
  // 0 here: a subclass may keep short straight stretches of round-join
  // lines.
  virtual int32_t ShortSegmentHook(int32_t previous_index, int32_t index) const;
  // Distance and total length 0.
  virtual void ResetDistances();
  // texCoordAt in distance mode or without `flag`; else the side's u
  // (narrowed to 0.6 of the span with narrowRoundParts) and the middle v.
  virtual vitrel::Vector2f RoundTexCoord(const vitrel::Vector3f& point, vitrel::Vector2f* out, int32_t side,
                                         int32_t flag, int32_t mode) const;
  // The cap of the 3D builder through EmitQuadVertices.
  virtual void BuildCapQuad3D(const vitrel::Vector3f& point, const vitrel::Vector3f& direction, bool at_start,
                              bool line_flag, int32_t line_index, int32_t point_index, float factor);
  // One quad per segment and a bevel triangle at every join, 24-byte
  // vertices with fixed texture coordinates.
  virtual void BuildSegmentsBevel(int32_t start, int32_t count, bool line_flag, int32_t line_index);

  // Emit hooks: vertices of the 32-byte layout (EmitScalarVertex: 36 bytes
  // with the scalar). `point_index` is the input point the vertices belong
  // to, for subclasses.
  virtual void EmitJoinVertices(const vitrel::Vector3f* positions, const vitrel::Vector3f* extrusions,
                                const vitrel::Vector2f* texcoords, int32_t point_index);
  virtual void EmitVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& extrusion,
                          const vitrel::Vector2f& texcoord);
  virtual void EmitScalarVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& extrusion,
                                const vitrel::Vector2f& texcoord, float scalar);
  virtual void EmitEndQuadVertices(const vitrel::Vector3f* positions, const vitrel::Vector3f* extrusions,
                                   const vitrel::Vector2f* texcoords, int32_t point_index);
  // countA + countB + countC vertices; the first countA belong to the point
  // point_index - back, the others to point_index + 1.
  virtual void EmitVertices(const vitrel::Vector3f* positions, const vitrel::Vector3f* extrusions,
                            const vitrel::Vector2f* texcoords, int32_t point_index, int32_t count_a, int32_t count_b,
                            int32_t count_c, int32_t back);
  virtual void EmitQuadVertices(const vitrel::Vector3f* positions, const vitrel::Vector3f* extrusions,
                                const vitrel::Vector2f* texcoords, int32_t point_index);

  // The cap factor: 0.5 with alwaysCapStart, else 4/9.
  float CapFactor() const;

  MeshVertexArray extra_points_a;
  MeshVertexArray extra_points_b;
  // When above 0, the z of every extrusion of the 3D builders and round
  // parts.
  float fixed_z = 0;

 protected:
  // Builds every run (BuildJoined); with a `globe` (globe mode) the runs
  // are stroked in its development of them and the points restored after.
  // A mesh past `max_vertices` is dropped (16-bit indexes cannot reach the
  // later vertices: no mesh rather than a scrambled one) and `too_large`
  // set. True when the mesh holds vertices.
  bool BuildRuns(LineGlobeDevelopment* globe, int32_t max_vertices, bool* too_large);
  // BuildLine3D with the round-join fans off (for builders whose vertices
  // carry their input point: a fan has none): the mitred line.
  void BuildMitredLine3D(int32_t start, int32_t count, bool line_flag, int32_t line_index);

  // A vertex pair of a round join: both positions at the pair's middle,
  // the extrusions to its two sides.
  struct RoundJoinPair {
    vitrel::Vector3f position[2];
    vitrel::Vector3f ext[2];
  };

  // Sets the z of the n vectors to fixedZ when fixedZ is above 0.
  void ApplyFixedZ(vitrel::Vector3f* vectors, int32_t n) const;
  // The steps of BuildRoundJoinLine. The pair around centre c whose
  // vertices lie at c + a and c + b.
  RoundJoinPair MakeRoundJoinPair(const vitrel::Vector3f& c, const vitrel::Vector3f& a,
                                  const vitrel::Vector3f& b) const;
  // The n vertices with their running texture coordinates (right side
  // first), emitted as 2 + count_b + count_c vertices.
  void EmitRoundJoinVertices(vitrel::Vector3f* positions, vitrel::Vector3f* ext, int32_t n, int32_t round,
                             int32_t point_index, int32_t count_b, int32_t count_c, int32_t back);
  // The closing quad from the last pair `prev` to the last kept point
  // kept[b], and the end cap.
  void EmitRoundJoinEnd(const std::vector<int32_t>& kept, size_t a, size_t b, const RoundJoinPair& prev, float wr,
                        float wl, int32_t round);
  // The fan of RoundFanBetween; `scalar_vertices` false emits through
  // EmitVertex (for builders whose other vertices are plain).
  void FanBetween(const vitrel::Vector3f& position, const vitrel::Vector3f& from_direction,
                  const vitrel::Vector3f& to_direction, int32_t side, const vitrel::Vector2f& texcoord,
                  int32_t centre_vertex, float radius, float scalar, int32_t start_vertex, bool scalar_vertices);
};

}  // namespace maco
