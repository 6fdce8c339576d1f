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

#include "map_base/geometry/line/point_line_mesh_builder.h"
#include "overlay/line/route_line_constants.h"

namespace veld {

class ColorLineMesh : public maco::PointValueLineMeshBuilder {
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

  // Set: a segment's far vertices take the next point's colours (colours
  // blend along each segment); clear: a point's piece takes its colours.
  void SetBlend(bool on) { blend = on; }

  std::vector<uint32_t> colors_a;
  std::vector<uint32_t> colors_b;
  bool blend = true;
  // The end option of the coloured route builder: stored; no stroke reads
  // it yet.
  bool end_option = false;

 protected:
  // The vertex of this mesh's layout at `point`, with the colours of
  // ColorPoint.
  void EmitPointVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& extrusion,
                       const vitrel::Vector2f& texcoord, int32_t point, bool segment_end) override;
  virtual int32_t VertexBytes() const { return kColorLineStride; }
  // The values being added: colours A and B, and the value of the route
  // variant.
  void SetAddedValues(uint32_t color_a, uint32_t color_b, int32_t value) {
    added_a_ = color_a;
    added_b_ = color_b;
    added_value_ = value;
  }
  bool HasPointValues() const override { return !colors_a.empty(); }
  void RepeatLastValues() override;
  void KeepPieceStart() override;
  // Colours interpolated channel by channel.
  void PushPointValues(double t) override;
  // The colours only.
  void SetLastPointValues() override;

  uint32_t added_a_ = 0;
  uint32_t added_b_ = 0;
  int32_t added_value_ = 0;
  // The colours the pieces of a cut segment start from.
  uint32_t start_a_ = 0;
  uint32_t start_b_ = 0;
  // The colours of point `index`; 0 outside the points. Read for every
  // vertex: defined here.
  uint32_t ColorA(int32_t index) const { return maco::PointValueAt(colors_a, index); }
  uint32_t ColorB(int32_t index) const { return maco::PointValueAt(colors_b, index); }
  // The point whose colours a vertex at `point` takes: the segment's start
  // for the vertices closing a segment without blend, else the point.
  int32_t ColorPoint(int32_t point, bool segment_end) const { return segment_end && !blend ? point - 1 : point; }
  // The vertex of this mesh's own layout.
  void WriteColorVertex(const vitrel::Vector3f& position, const vitrel::Vector3f& extrusion,
                        const vitrel::Vector2f& texcoord, int32_t color_point, int32_t value_point);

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
                       const vitrel::Vector2f& texcoord, int32_t point, bool segment_end) override;
  int32_t VertexBytes() const override { return kColorRouteLineStride; }
  // The values follow the colours; a duplicate point keeps its value.
  void RepeatLastValues() override;
  void KeepPieceStart() override;
  void PushPointValues(double t) override;

  // The value the pieces of a cut segment start from.
  int32_t start_value_ = 0;

 private:
  void ChooseRangeFrom(int32_t from, int32_t value);
};

}  // namespace veld
