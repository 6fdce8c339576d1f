// Line meshes whose vertices carry two colours per point (a fill colour A
// and a side colour B, 0xAARRGGBB, written as four floats each), and, for
// the route variant, the point's along-route distance with distance ranges
// that confine the line's texture.
//
// The stroking (runs, joins, caps, extrusions, texture coordinates) is the
// engine line mesh builder's; these classes keep the per-point values in
// step with its points and put them into every vertex its hooks emit.
// Every vertex has the mesh's one layout: the flat 24-byte miter path and
// the round-join fans (whose vertices belong to no single point) are not
// taken, the mitred solid path is.
#pragma once

#include <stdint.h>

#include <utility>
#include <vector>

#include "map_base/geometry/line/line_globe_development.h"
#include "map_base/geometry/line/line_mesh_builder.h"
#include "map_base/geometry/line/line_piece_input.h"
#include "overlay/line/route_line_constants.h"

namespace veld {

class ColorLineMesh : public maco::LineMeshBuilder {
 public:
  ColorLineMesh();
  ~ColorLineMesh() override;

  // The line mesh builder's reset; the colour lists emptied.
  void Reset() override;
  // The colour-change test: colour A of point i differs from point i - 1.
  bool ColorChangesAt(int32_t index) const;

  // Starts a run (new-run flag: its start-cap flag).
  virtual void MoveTo(bool new_run, uint32_t color_a, uint32_t color_b, float x, float y, float z);
  // kAddPoint* results: -1 for coordinates that are not finite (or no run,
  // or a turn test that is not finite); 0 for a point within 1e-8 of the
  // last (only its colours change); 1 for a turn that starts a
  // continuation run (the corner repeats with its old colours); 2
  // appended. In globe mode, or with subdivision on, the segment is cut
  // into pieces (earth-centred on the globe) whose colours are
  // interpolated channel by channel from the last point's.
  virtual int32_t LineTo(uint32_t color_a, uint32_t color_b, float x, float y, float z);

  // Builds every run; true when vertices exist. A build past 65,535
  // vertices is dropped (false). In globe mode the runs are stroked in
  // their development and every vertex carried back into the tangent plane
  // at its point, so that the line is as wide on the ground as in plane
  // mode.
  bool Build();
  bool TooLarge() const { return too_large_; }

  void BuildLine3D(int32_t start, int32_t count, bool line_flag, int32_t line_index) override;
  void BuildLineMiter(int32_t start, int32_t count, bool line_flag, int32_t line_index) override;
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

  // Set: a segment's far vertices take the next point's colours (colours
  // blend along each segment); clear: a point's piece takes its colours.
  void SetBlend(bool on) { blend = on; }

  std::vector<uint32_t> colors_a;
  std::vector<uint32_t> colors_b;
  bool blend = true;
  // The coordinate mode (maco::kLineCoord*: plane or globe), the
  // subdivision switch with the maximum piece length, and the altitude
  // added to globe heights.
  maco::LinePieceInput input;
  // The end option of the coloured route builder: stored; no stroke reads
  // it yet.
  bool end_option = false;

 protected:
  // One vertex of point `index`; far/near chosen by the hook.
  // `value_point` is the point the vertex lies at.
  virtual void EmitPointVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& extrusion,
                               const vitrel::Vector2f& texcoord, int32_t color_point, int32_t value_point);
  virtual int32_t VertexBytes() const { return kColorLineStride; }
  // Appends the values of the points the last base call added: a repeated
  // corner takes the old values, the new point the new ones.
  virtual void SyncValues(int32_t old_count, uint32_t color_a, uint32_t color_b, int32_t value);
  // The duplicate case: the last point takes the new values.
  virtual void ReplaceLastValues(uint32_t color_a, uint32_t color_b, int32_t value);
  int32_t AddPointValues(uint32_t color_a, uint32_t color_b, int32_t value, float x, float y, float z);
  // Starts a run at the point with its values (refused for coordinates
  // that are not finite or an unknown coordinate mode).
  void BeginRun(bool new_run, uint32_t color_a, uint32_t color_b, int32_t value, float x, float y, float z);
  // The globe and subdivided input of AddPointValues.
  int32_t AddPieces(uint32_t color_a, uint32_t color_b, int32_t value, float x, float y, float z);
  // Appends one point's values; the value of the last point.
  virtual void PushValues(uint32_t color_a, uint32_t color_b, int32_t value);
  virtual int32_t LastValue() const { return 0; }
  // The colours of point `index`; 0 outside the points. Read for every
  // vertex: defined here.
  uint32_t ColorA(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < colors_a.size() ? colors_a[static_cast<size_t>(index)] : 0;
  }
  uint32_t ColorB(int32_t index) const {
    return index >= 0 && static_cast<size_t>(index) < colors_b.size() ? colors_b[static_cast<size_t>(index)] : 0;
  }
  // The far point of a piece of point i: next with blend, else i.
  int32_t Far(int32_t index) const { return blend ? index + 1 : index; }
  // The vertex as written: in a globe-mode build carried from the
  // development onto the globe at `point`, else as it is.
  void Place(int32_t point, vitrel::Vector3f& position, vitrel::Vector3f& extrusion) const;

  // The vertex of this mesh's own layout: EmitPointVertex unless a mesh
  // below writes its vertices itself.
  void WriteColorVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& extrusion,
                        const vitrel::Vector2f& texcoord, int32_t color_point, int32_t value_point);
  void Vertex(const vitrel::Vector3f& position, const vitrel::Vector3f& extrusion, const vitrel::Vector2f& texcoord,
              int32_t color_point, int32_t value_point) {
    if (own_vertices_) {
      WriteColorVertex(position, extrusion, texcoord, color_point, value_point);
    } else {
      EmitPointVertex(position, extrusion, texcoord, color_point, value_point);
    }
  }
  // Cleared by a mesh that overrides EmitPointVertex.
  bool own_vertices_ = true;

  bool too_large_ = false;
  // The last colour pair written and its r, g, b, a floats as the vertex
  // holds them: the vertices of a piece share their colours.
  struct ConvertedColors {
    bool made = false;
    uint32_t a = 0;
    uint32_t b = 0;
    uint32_t first[4] = {};
    uint32_t second[4] = {};
  };
  ConvertedColors converted_;
  maco::LineGlobeDevelopment globe_;
  std::vector<vitrel::Vector3f> piece_points_;
  std::vector<double> piece_params_;
  // A run was begun and not refused (see RouteLineMesh): line-to after a
  // refused move-to is rejected.
  bool run_open_ = false;
};

// The coloured line mesh of route lines: each point also carries its
// along-route distance (truncated), written into its vertices; with range
// handling on, the texture is confined to the distance ranges: a vertex
// inside a range (start, end] takes v from the layout's v0 to v1 over the
// range, a vertex outside takes a fixed coordinate (u0 or u1 by side; v1
// beyond the first range's start, else v0).
class ColorRangeLineMesh : public ColorLineMesh {
 public:
  ColorRangeLineMesh();
  ~ColorRangeLineMesh() override;

  void Reset() override;
  void MoveTo(bool new_run, uint32_t color_a, uint32_t color_b, float x, float y, float z) override;
  int32_t LineTo(uint32_t color_a, uint32_t color_b, float x, float y, float z) override;
  void MoveTo(bool new_run, uint32_t color_a, uint32_t color_b, float x, float y, float z, int32_t value);
  int32_t LineTo(uint32_t color_a, uint32_t color_b, float x, float y, float z, int32_t value);

  void SetRangeHandlingOn() { range_handling = kColorRangeHandlingOn; }
  void SetRanges(const std::vector<std::pair<int32_t, int32_t>>& ranges);
  int32_t ValueOf(int32_t index) const;

  // The range lookup for a value: true inside the chosen range. Chooses
  // and advances the current range as the line goes on.
  bool InsideRange(int32_t value);
  // The texture coordinate of a vertex with value `value` on `side` (1 the
  // first side, 0 the other) under range handling; `texcoord` is the line
  // builder's own.
  vitrel::Vector2f RangeTexCoord(int32_t value, int32_t side, const vitrel::Vector2f& texcoord);

  std::vector<int32_t> values;
  int32_t range_handling = kColorRangeHandlingOff;
  std::vector<std::pair<int32_t, int32_t>> ranges;
  int32_t current_range = kColorRangeNone;
  bool ranges_finished = false;
  // Texture layout corners for the fixed coordinates (set with the layout).
  float tex_u0 = 0, tex_v0 = 0, tex_u1 = 0, tex_v1 = 0;

 protected:
  void EmitPointVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& extrusion,
                       const vitrel::Vector2f& texcoord, int32_t color_point, int32_t value_point) override;
  int32_t VertexBytes() const override { return kColorRouteLineStride; }
  void SyncValues(int32_t old_count, uint32_t color_a, uint32_t color_b, int32_t value) override;
  void ReplaceLastValues(uint32_t color_a, uint32_t color_b, int32_t value) override;
  void PushValues(uint32_t color_a, uint32_t color_b, int32_t value) override;
  int32_t LastValue() const override { return values.empty() ? 0 : values.back(); }

 private:
  void ChooseRangeFrom(int32_t from, int32_t value);
};

}  // namespace veld
