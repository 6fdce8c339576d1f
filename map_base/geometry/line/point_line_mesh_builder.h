// The base of the line meshes whose vertices carry values of the input
// point they belong to (a status, a distance, colours): it hands every
// vertex the stroking emits to one hook with its point, so that a mesh
// writes its own layout once. The round-join fans (whose vertices belong
// to no single point) and the flat 24-byte miter path can be turned off:
// the mitred 3D path is built instead, and every vertex has the mesh's
// one layout. Stepped lines are segment quads with the running texture.
//
// PointValueLineMeshBuilder also keeps the per-point values in step with
// the runs: on a new run's repeated corner, a duplicate point, and the
// pieces a globe-mode or subdivided segment is cut into.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_base/geometry/line/line_globe_development.h"
#include "map_base/geometry/line/line_mesh_builder.h"
#include "map_base/geometry/line/line_piece_input.h"

namespace maco {

// The value of point `index` in a list kept per point; 0 outside it.
template <typename T>
T PointValueAt(const std::vector<T>& values, int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= values.size()) return T{};
  return values[static_cast<size_t>(index)];
}

class PointLineMeshBuilder : public LineMeshBuilder {
 public:
  // `mitred_only`: every 3D build takes the mitred path (no fans, no flat
  // vertices).
  explicit PointLineMeshBuilder(bool mitred_only) : mitred_only_(mitred_only) {}
  ~PointLineMeshBuilder() override;

  void BuildLine3D(int32_t start, int32_t count, bool line_flag, int32_t line_index) override;
  void BuildLineMiter(int32_t start, int32_t count, bool line_flag, int32_t line_index) override;
  // BuildRunningSteppedLine: one quad per segment, without joins.
  void BuildSteppedLine(int32_t start, int32_t count, bool line_flag) override;

  void EmitJoinVertices(const vitrel::Vector3f* positions, const vitrel::Vector3f* extrusions,
                        const vitrel::Vector2f* texcoords, int32_t point_index) override;
  void EmitEndQuadVertices(const vitrel::Vector3f* positions, const vitrel::Vector3f* extrusions,
                           const vitrel::Vector2f* texcoords, int32_t point_index) override;
  void EmitVertices(const vitrel::Vector3f* positions, const vitrel::Vector3f* extrusions,
                    const vitrel::Vector2f* texcoords, int32_t point_index, int32_t count_a, int32_t count_b,
                    int32_t count_c, int32_t back) override;
  void EmitQuadVertices(const vitrel::Vector3f* positions, const vitrel::Vector3f* extrusions,
                        const vitrel::Vector2f* texcoords, int32_t point_index) override;

 protected:
  // One vertex of input point `point`. `segment_end`: the vertex closes
  // the segment that arrives at `point` (a mesh that keeps the segment's
  // start values along it reads point - 1 there).
  virtual void EmitPointVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& extrusion,
                               const vitrel::Vector2f& texcoord, int32_t point, bool segment_end) = 0;

 private:
  bool mitred_only_;
};

class PointValueLineMeshBuilder : public PointLineMeshBuilder {
 public:
  // A build that would pass `max_vertices` is dropped.
  explicit PointValueLineMeshBuilder(int32_t max_vertices);
  ~PointValueLineMeshBuilder() override;

  // LineMeshBuilder's Reset; no run open, not too large. A mesh empties
  // its values.
  void Reset() override;
  // Builds every run of two or more points; true when the mesh holds
  // vertices. A build past the maximum is dropped (false). In globe mode
  // the runs are stroked in their development and every vertex carried
  // back into the tangent plane at its point (PlaceVertex), so that the
  // line is as wide on the ground as in plane mode.
  bool Build();
  // True after a build that was dropped for its size.
  bool TooLarge() const { return too_large_; }

  // The coordinate mode (kLineCoord*: plane or globe), the subdivision
  // switch with the maximum piece length, and the altitude added to globe
  // heights.
  LinePieceInput input;

 protected:
  // The mesh's values, by point. The values being added are the mesh's
  // own, set before BeginValuedRun and AddValuedPoint.
  virtual bool HasPointValues() const = 0;
  // Appends a copy of the last point's values (a repeated corner).
  virtual void RepeatLastValues() = 0;
  // Keeps the last point's values as the start of the pieces that follow.
  virtual void KeepPieceStart() = 0;
  // Appends the values being added; with `t` below 1, those interpolated
  // from the kept start at `t` (a piece of a cut segment) as the mesh
  // interpolates them.
  virtual void PushPointValues(double t) = 0;
  // The last point takes the values being added (a duplicate point).
  virtual void SetLastPointValues() = 0;

  // Starts a run at the point (`new_run`: its start-cap flag). A point
  // that is not finite, or refused by the input's mode, starts no run: the
  // points added up to the next run are rejected.
  void BeginValuedRun(bool new_run, float x, float y, float z);
  // Appends the point (kAddPoint* results of the base): a point within
  // `tolerance` of the last only takes over the values (kAddPointDuplicate);
  // a turn whose cosine is at most `split_cosine` (with split_sharp_turns)
  // starts a new run that repeats the corner with its old values. Points
  // that are not finite, or without a run, are rejected. In globe mode, or
  // with subdivision on, the segment is cut into pieces (earth-centred on
  // the globe) whose values are interpolated from the last point's.
  int32_t AddValuedPoint(float x, float y, float z, float tolerance, float split_cosine);
  // The vertex as written: in a globe-mode build carried from the
  // development onto the globe at `point`, else as it is.
  void PlaceVertex(int32_t point, vitrel::Vector3f& position, vitrel::Vector3f& extrusion) const;

 private:
  // Appends the values for the points the last base call added from
  // `old_count` on: a repeated corner takes the old values.
  void SyncPointValues(int32_t old_count);
  int32_t AddPieces(float x, float y, float z, float tolerance, float split_cosine);

  int32_t max_vertices_;
  bool too_large_ = false;
  LineGlobeDevelopment globe_;
  std::vector<vitrel::Vector3f> piece_points_;
  std::vector<double> piece_params_;
  // A run was begun and not refused: a refused start makes the points
  // added up to the next one refused too, so they cannot join the
  // previous run.
  bool run_open_ = false;
};

}  // namespace maco
