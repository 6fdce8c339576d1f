/*
 * Builds the mesh parts of a raised route arrow from polylines: base and top surfaces, side walls,
 * edge lines, glow bands, ribbons and a halo. build() walks the lines in order; BuildLine3D lays
 * down tail cap, joins, last quad and head, and records the left and right sides as centre and
 * extrusion lists. buildWalls and buildEdges then read those lists, so they must run before
 * ResetLineState clears them for the next line. Work that needs the whole arrow comes after the
 * loop: progress shares, halo and ribbons, then the vertex limit check. A vertex keeps its centre
 * apart from its extrusion, and its drawn position is their sum.
 */
#include "overlay/arrow/arrow_mesh_generator.h"

#include <math.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <functional>

#include "map_base/core/util/polygon_triangulation.h"
#include "map_base/geometry/line/line_mesh_builder.h"
#include "map_base/mesh/color_argb.h"
#include "map_base/mesh/mesh_constants.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/arrow/arrow_mesh_arc.h"
#include "overlay/arrow/arrow_mesh_parts.h"

namespace veld {

namespace {

using vitrel::Vector2f;
using vitrel::Vector3f;

constexpr const char* kLogTag = "overlay.arrow";

constexpr float kTolerance = 1e-8f;
constexpr float kDegreesToRadians = 0.017453292519943f;
constexpr float kPi = 3.14159265358979f;
// Edge lines sit this share of the height above the top and below the base.
constexpr float kTopEdgeLevel = 1.01f;
constexpr float kBottomEdgeLevel = -0.01f;
// The outline is pushed out by this share of the edge offset for the glows.
constexpr float kOutlinePushShare = 0.1f;
// Fillet arcs of the rounded head.
constexpr int32_t kFilletSteps = 8;
// Round joins step at most this many degrees.
constexpr float kRoundJoinStepDegrees = 3.0f;
// Halo corners sharper than this cosine get a bevel instead of a miter.
constexpr float kHaloMiterCosine = -0.866025404f;
// The halo needs this many outline points per side.
constexpr int32_t kHaloMinOutlinePoints = 5;
// Point keys: "[%f,%f,%f]", at most this long.
constexpr size_t kPointKeyChars = 64;
// Given to head vertices while progress_on is set. They are not entered in the tracks, so
// trackProgress leaves this value in place.
constexpr float kFillProgress = 1.0f;

constexpr uint32_t kOpaqueWhite = 0xffffffffu;
constexpr uint32_t kHalfWhite = 0x80ffffffu;
constexpr uint32_t kFaintWhite = 0x10ffffffu;

constexpr int32_t kTexModeRunning = 0;

// Surfaces face up when they turn counter-clockwise seen from above: with y
// growing southwards, that is a negative cross product of their edges in
// (x, y). The tail cap of the first line reaches backwards, that of a later
// line forwards; each has its own order so that both face up.
constexpr uint16_t kCapIndexes[6] = {0, 2, 1, 1, 2, 3};
constexpr uint16_t kForwardCapIndexes[6] = {0, 1, 2, 1, 3, 2};
constexpr uint16_t kQuadIndexes[6] = {0, 1, 2, 1, 3, 2};
// Vertices 0 to 3 are the quad up to the join, in the order left, right, left, right; 4 is the
// second outer corner. The last triangle (3, 4, 2) fills the bevel between the two outer corners
// and the inner miter point.
constexpr uint16_t kJoinIndexes[9] = {0, 1, 2, 1, 3, 2, 3, 4, 2};
constexpr uint16_t kWedgeLeftIndexes[3] = {0, 2, 1};
constexpr uint16_t kWedgeRightIndexes[3] = {0, 1, 2};
constexpr uint16_t kHeadIndexes[3] = {0, 2, 1};
// Five columns of two vertices, the even one low and the odd one high, joined by four quads.
// Column 0 is vertices 0 and 1, column 4 is vertices 8 and 9.
constexpr uint16_t kGlowIndexes[24] = {0, 2, 1, 1, 2, 3, 2, 4, 3, 3, 4, 5, 4, 6, 5, 6, 7, 5, 6, 8, 7, 8, 9, 7};
// Vertices 0 to 3 are the plus side of the segment (p far, p near, q far, q near) and 4 to 7 the
// minus side (p near, p far, q near, q far). The three quads are faint to opaque, the opaque core,
// and opaque to faint.
constexpr uint16_t kHaloEdgeIndexes[18] = {0, 1, 2, 1, 3, 2, 1, 4, 3, 4, 6, 3, 4, 5, 6, 5, 7, 6};
// Joint vertices follow the eight of the segment: 8 is q itself, 9 and 10 are the next segment's
// near and far points, 11 and 12 the near and far miter points. The plus tables start from segment
// vertices 3 and 2, the minus tables from 6 and 7. The bevel tables leave out 11 and 12.
constexpr uint16_t kHaloMiterPlus[18] = {8, 11, 3, 8, 9, 11, 2, 3, 12, 3, 11, 12, 11, 10, 12, 11, 9, 10};
constexpr uint16_t kHaloMiterMinus[18] = {8, 6, 11, 8, 11, 9, 6, 7, 11, 7, 12, 11, 9, 11, 12, 9, 12, 10};
constexpr uint16_t kHaloBevelPlus[9] = {8, 9, 3, 2, 3, 10, 3, 9, 10};
constexpr uint16_t kHaloBevelMinus[9] = {8, 6, 9, 6, 7, 9, 7, 10, 9};

// Slots of tracks_. The first four hold vertex lists for trackProgress; kTrackPoints instead holds
// the point maps and the text buffer of pointKey.
constexpr size_t kTrackFlat = 0;
constexpr size_t kTrackTop = 1;
constexpr size_t kTrackLeftWall = 2;
constexpr size_t kTrackRightWall = 3;
constexpr size_t kTrackPoints = 4;
constexpr size_t kMapCentreLine = 0;
constexpr size_t kMapLeftOutline = 1;
constexpr size_t kMapRightOutline = 2;

// v / |v|, or v unchanged when its squared length is at most 1e-8 (as
// Vector3f::Normalize; inline here, the build calls it per vertex).
inline Vector3f Normalized(const Vector3f& v) {
  const float s = v.x * v.x + v.y * v.y + v.z * v.z;
  // Written as a negated comparison so that a vector with a NaN component is also returned
  // unchanged, as is the zero vector. Callers can therefore get a result that does not have unit
  // length.
  if (!(s > kTolerance)) return v;
  const float inv = 1.0f / sqrtf(s);
  return Vector3f(v.x * inv, v.y * inv, v.z * inv);
}

inline float Dot3(const Vector3f& a, const Vector3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// The vertex colours of the halo and the glow, converted once.
struct ColorTable {
  float opaque[4];
  float half[4];
  float faint[4];
  ColorTable() {
    ColorARGBToFloat4(kOpaqueWhite, opaque);
    ColorARGBToFloat4(kHalfWhite, half);
    ColorARGBToFloat4(kFaintWhite, faint);
  }
  // A colour other than the half or faint white falls through to opaque, so a new colour needs its
  // own entry here.
  const float (&of(uint32_t argb) const)[4] { return argb == kHalfWhite ? half : argb == kFaintWhite ? faint : opaque; }
};

const ColorTable& Colors() {
  static const ColorTable table;
  return table;
}

// The unit left normal normalise((dy, -dx, 0)) of a direction.
Vector3f LeftNormal(const Vector3f& d) { return Normalized(Vector3f(d.y, -d.x, 0.0f)); }

// With y growing southwards a positive result means a turn to the right, which puts the left side
// on the outside. From (1, 0) to (0, 1) it is 1 * 1 - 0 * 0 = 1. The products are formed in double
// so that the sign of a slight turn survives.
double Cross2(const Vector3f& a, const Vector3f& b) {
  return static_cast<double>(a.x) * b.y - static_cast<double>(a.y) * b.x;
}

float Length3(const Vector3f& v) { return sqrtf(Dot3(v, v)); }

bool NearlyZero(float v) { return fabsf(v) <= kTolerance; }

// The entry `back` places before the end. The count is not checked, so the list must hold at least
// back + 1 entries.
const Vector3f& Last(const MeshVertexArray& a, int32_t back = 0) { return a.points[a.count - 1 - back]; }

void Push(MeshVertexArray* a, const Vector3f& p) { a->push(p.x, p.y, p.z); }

void AddExtruded(MeshIndexArray* m, const Vector3f& centre, const Vector3f& extrusion, const Vector2f& uv,
                 float progress) {
  m->addVertex36Scalar(centre, uv, extrusion, progress);
}

// Halo and glow vertices vary in their first colour; the second one is opaque white and the
// texture coordinate is zero.
void AddColored(MeshIndexArray* m, const Vector3f& centre, const Vector3f& extrusion, uint32_t color_a,
                float progress) {
  const ColorTable& colors = Colors();
  m->addVertex68Floats(centre, Vector2f{0.0f, 0.0f}, extrusion, colors.of(color_a), colors.opaque, progress);
}

// Starts a vertex group: local indexes are offset by the vertices already there.
void BeginGroup(MeshIndexArray* m) {
  // Must run before the first vertex of the group is added; later, local index 0 would no longer
  // name that vertex.
  m->index_base = m->vertex_count;
  m->group_offset = 0;
}

// Overwrites the progress of a vertex that is already stored. The offset is in bytes, hence the
// division by 4 to index floats.
void SetProgress(MeshIndexArray* m, int32_t vertex, float value) {
  float* v = reinterpret_cast<float*>(m->vertices + static_cast<size_t>(vertex) * kArrowExtrudedVertexBytes);
  v[kArrowExtrudedProgressOffset / 4] = value;
}

// Both vertex layouts begin with the centre in floats 0 to 2 and the extrusion in floats 3 to 5;
// the sum is where the vertex is drawn.
Vector3f PositionOf(const MeshIndexArray& m, int32_t vertex, int32_t stride) {
  const float* v = reinterpret_cast<const float*>(m.vertices + static_cast<size_t>(vertex) * stride);
  return Vector3f(v[0] + v[3], v[1] + v[4], v[2] + v[5]);
}

// One group of `count` extruded vertices with their running texture
// coordinates under `mapping`, and its indexes; the group's first vertex.
int32_t AddRunningGroup(MeshIndexArray* m, const Vector3f* centres, const Vector3f* extrusions, const int32_t* sides,
                        int32_t count, const maco::LineDistanceAccumulator& mapping, const uint16_t* indexes,
                        int32_t index_count) {
  const int32_t first = m->vertex_count;
  BeginGroup(m);
  for (int32_t i = 0; i < count; ++i) {
    AddExtruded(m, centres[i], extrusions[i], mapping.texCoordAt(centres[i], nullptr, sides[i], kTexModeRunning),
                kArrowNoProgress);
  }
  m->addIndexList(indexes, index_count);
  return first;
}

// The left (first, third) and right (second, fourth) vertices of the quad
// that starts at `first` on the progress track.
void TrackQuadSides(ArrowProgressTrack* track, int32_t first) {
  track->left.push_back(first);
  track->left.push_back(first + 2);
  track->right.push_back(first + 1);
  track->right.push_back(first + 3);
}

// Resets the counters and leaves the buffers as they are, so the next build can write over them.
void EmptyPart(MeshIndexArray* m) {
  m->vertex_count = 0;
  m->index_count = 0;
  m->index_base = 0;
  m->group_offset = 0;
}

}  // namespace

ArrowProgressTrack::ArrowProgressTrack() {
  for (PointMap& m : maps) m.max_load_factor(1.0f);
}

void ArrowProgressTrack::clear() {
  left.clear();
  right.clear();
  for (PointMap& m : maps) m.clear();
}

// The strides must match the function that fills a part: AddExtruded for the first group,
// AddColored for halo_ and glow_. Code that walks a part in bytes relies on this.
Arrow3DMeshGenerator::Arrow3DMeshGenerator() {
  mesh.vertex_stride = kArrowExtrudedVertexBytes;
  for (MeshIndexArray* m : {&top_, &top_edges_, &walls_, &corner_lines_, &bottom_edges_, &head_edges_, &ribbons_}) {
    m->vertex_stride = kArrowExtrudedVertexBytes;
  }
  halo_.vertex_stride = kArrowColoredVertexBytes;
  glow_.vertex_stride = kArrowColoredVertexBytes;
  for (MeshVertexArray* a : {&left_centres_, &right_centres_, &left_extrusions_, &right_extrusions_}) a->init();
  for (MeshVertexArray* a :
       {&head_left_centres_, &head_right_centres_, &head_left_extrusions_, &head_right_extrusions_}) {
    a->init(maco::kMeshDefaultPointCapacity);
  }
  left_outline_.init();
  right_outline_.init();
}

Arrow3DMeshGenerator::~Arrow3DMeshGenerator() = default;

// Keeps the four width fields in step. The body uses half_width, the heads use line_width, so
// setting one of them alone would part the head from the body.
void Arrow3DMeshGenerator::setLineWidth(float width) {
  line_width = width;
  half_width = half_width_left = half_width_right = width * 0.5f;
}

// Two ids name the flat base mesh. An unknown id gives nullptr, while the loops from
// kArrowPartFirst to kArrowPartLast use the result unchecked, so an id added to that range needs a
// case here.
MeshIndexArray* Arrow3DMeshGenerator::part(int32_t part_id) {
  switch (part_id) {
    case kArrowPartTop:
      return &top_;
    case kArrowPartTopEdges:
      return &top_edges_;
    case kArrowPartWalls:
      return &walls_;
    case kArrowPartCornerLines:
      return &corner_lines_;
    case kArrowPartFlat:
    case kArrowPartFlatAlias:
      return &mesh;
    case kArrowPartBottomEdges:
      return &bottom_edges_;
    case kArrowPartHeadEdges:
      return &head_edges_;
    case kArrowPartHalo:
      return &halo_;
    case kArrowPartGlow:
      return &glow_;
    case kArrowPartEdgeRibbons:
      return &ribbons_;
    default:
      return nullptr;
  }
}

// The cast is sound because the other overload only picks an address and changes nothing.
const MeshIndexArray* Arrow3DMeshGenerator::part(int32_t part_id) const {
  return const_cast<Arrow3DMeshGenerator*>(this)->part(part_id);
}

void Arrow3DMeshGenerator::clearParts() {
  EmptyPart(&mesh);
  for (MeshIndexArray* m :
       {&top_, &top_edges_, &walls_, &corner_lines_, &bottom_edges_, &head_edges_, &halo_, &glow_, &ribbons_}) {
    EmptyPart(m);
  }
}

// Also drops what is gathered across lines: head lists, outlines, head range and the cached head
// box. build() appends to the parts without emptying them first, so a generator that is used again
// needs this call before it.
void Arrow3DMeshGenerator::Reset() {
  MeshBuilderBase::Reset();
  ResetLineState();
  clearParts();
  for (MeshVertexArray* a : {&head_left_centres_, &head_right_centres_, &head_left_extrusions_, &head_right_extrusions_,
                             &left_outline_, &right_outline_}) {
    a->clear();
  }
  head_start_ = 0;
  head_end_ = 0;
  head_box_ = ArrowHeadBox();
}

// Clears the side lists of one line. The head lists and outlines stay, because they are read or
// extended after a line is done.
void Arrow3DMeshGenerator::ResetLineState() {
  MeshBuilderBase::ResetLineState();
  left_centres_.clear();
  right_centres_.clear();
  left_extrusions_.clear();
  right_extrusions_.clear();
}

bool Arrow3DMeshGenerator::BuildJoined() { return build(); }

bool Arrow3DMeshGenerator::partsWithinLimit() const {
  for (int32_t id = kArrowPartFirst; id <= kArrowPartLast; ++id) {
    if (part(id)->vertex_count > kArrowMaxPartVertices) return false;
  }
  return true;
}

// Returns false for a height near zero, before anything is touched, and when a part outgrows the
// vertex limit, in which case the parts are left empty. Otherwise the result tells whether there
// are vertices.
bool Arrow3DMeshGenerator::build() {
  if (NearlyZero(height)) return false;
  if (progress_on) {
    for (ArrowProgressTrack& t : tracks_) t.clear();
    // Has to be filled before the lines are built, since edge and glow vertices look up their
    // share while they are being added.
    fillPointMap(points, &tracks_[kTrackPoints].maps[kMapCentreLine]);
  }
  for (int32_t i = 0; i < LineCount(); ++i) {
    ResetLineState();
    // A line with fewer than two points has no direction and is passed over. If that is the last
    // line, the arrow gets no head, because the head is made while the last line is built.
    if (line_counts[i] < 2) continue;
    const int32_t top_before = top_.vertex_count;
    BuildLine3D(line_starts[i], line_counts[i], line_flags[i] != 0, i);
    buildWalls();
    // Lifts just the vertices this line added to top_. Starting from 0 would lift the vertices of
    // earlier lines once more.
    raiseTop(top_before);
    buildEdges(i);
  }
  if (progress_on) {
    // Runs after the loop because a share is a part of the track's full length, which is known
    // once the last line has added its vertices.
    trackProgress(tracks_[kTrackFlat], &mesh);
    trackProgress(tracks_[kTrackTop], &top_);
    trackProgress(tracks_[kTrackLeftWall], &walls_);
    trackProgress(tracks_[kTrackRightWall], &walls_);
  }
  buildBorder();
  buildEdgeRibbons(&bottom_edges_, &ribbons_, ribbon_width);
  if (!partsWithinLimit()) {
    // 16-bit indexes cannot address the vertices past the limit: the mesh
    // would draw wrong triangles, so no part is handed out.
    for (int32_t id = kArrowPartFirst; id <= kArrowPartLast; ++id) {
      if (part(id)->vertex_count > kArrowMaxPartVertices) {
        VELD_LOGE(kLogTag, "[this=%p]arrow mesh refused: part %d needs %d vertices (at most %d)",
                  static_cast<void*>(this), id, part(id)->vertex_count, kArrowMaxPartVertices);
        break;
      }
    }
    clearParts();
    // An empty head range keeps headBounds and headPoints from reading vertices that were just
    // dropped.
    head_start_ = 0;
    head_end_ = 0;
    return false;
  }
  return HasVertices();
}

// Builds the surface of one line into mesh and top_ at once and leaves its two sides in the centre
// and extrusion lists. Entry 0 of each list is the far edge of the tail cap, entry 1 the start of
// the body. Each inner point goes through buildJoin, which draws the quad that leads up to it, so
// just the last quad is left to add here. The texture distances restart at zero for the line.
void Arrow3DMeshGenerator::BuildLine3D(int32_t start, int32_t count, bool, int32_t line_index) {
  const float hw = half_width;
  distance.distance = 0;
  distance.total_length = 0;
  mapping_b.distance = 0;
  mapping_b.total_length = 0;

  const Vector3f p0 = Point(start);
  const Vector3f d = Point(start + 1) - p0;
  const Vector3f n0 = LeftNormal(d) * hw;
  buildTailCap(p0, d, line_index == 0, hw);
  Push(&left_centres_, p0);
  Push(&right_centres_, p0);
  Push(&left_extrusions_, n0);
  Push(&right_extrusions_, -n0);

  Vector3f c = Point(start + 1);
  Vector3f prev_dir = d;
  Vector3f prev_normal = LeftNormal(d);
  for (int32_t k = start + 2; k < start + count; ++k) {
    const Vector3f next = Point(k);
    const Vector3f m = LeftNormal(Vector3f(next.x - c.x, next.y - c.y, 0.0f));
    const float dot = Dot3(prev_normal, m);
    // Without this the miter below would divide by sqrt(0.5 * -1 + 0.5) = 0. The point c and the
    // previous direction stay as they are, so the next point is measured from c.
    if (fabsf(dot + 1.0f) <= kTolerance) continue;  // a full reversal: the point is passed over
    // The miter has length hw / cos(half the turn), which keeps the edges parallel to the centre
    // line. For a right angle dot is 0, so with hw = 2 the length is 2 / sqrt(0.5), about 2.83.
    const Vector3f miter = Normalized(prev_normal + m) * (hw / sqrtf(0.5f * dot + 0.5f));
    const bool left_is_outer = Cross2(prev_normal, m) > 0.0;
    buildJoin(c, prev_dir, prev_normal * hw, m * hw, miter, left_is_outer);
    prev_dir = next - c;
    c = next;
    prev_normal = m;
  }
  Push(&left_centres_, c);
  Push(&right_centres_, c);
  Push(&left_extrusions_, prev_normal * hw);
  Push(&right_extrusions_, -(prev_normal * hw));

  // The last body quad.
  distance.addSegment(c - prev_dir, c);
  mapping_b.addSegment(c - prev_dir, c);
  // After a join the last entry on the outer side is its second corner and on the inner side the
  // miter point, so the quad starts where the join ended. With two points in the line it starts at
  // the body entries pushed after the tail cap.
  const Vector3f centres[4] = {Last(left_centres_, 1), Last(right_centres_, 1), Last(left_centres_),
                               Last(right_centres_)};
  const Vector3f extrusions[4] = {Last(left_extrusions_, 1), Last(right_extrusions_, 1), Last(left_extrusions_),
                                  Last(right_extrusions_)};
  const int32_t sides[4] = {kLeft, kRight, kLeft, kRight};
  const maco::LineDistanceAccumulator* mappings[2] = {&distance, &mapping_b};
  MeshIndexArray* targets[2] = {&mesh, &top_};
  for (int32_t t = 0; t < 2; ++t) {
    const int32_t first = AddRunningGroup(targets[t], centres, extrusions, sides, 4, *mappings[t], kQuadIndexes, 6);
    if (progress_on) {
      ArrowProgressTrack& track = tracks_[t == 0 ? kTrackFlat : kTrackTop];
      TrackQuadSides(&track, first);
    }
  }

  // A line that is not the last one gets a wedge towards its successor in place of a head.
  if (line_index != LineCount() - 1) {
    bridgeSplit(line_index);
    return;
  }
  // Taken before the head adds its vertices. Together with head_end_ it marks an inclusive vertex
  // range in top_.
  head_start_ = top_.vertex_count;
  const Vector3f last = Last(left_centres_);
  const Vector3f before = Last(left_centres_, 1);
  // The head's own edge lines start a quarter of the way along the last body quad, so they include
  // part of the shaft. From x = 0 to x = 100 they begin at x = 25.
  const Vector3f quarter = before + (last - before) * 0.25f;
  const Vector3f left_ext = Last(left_extrusions_);
  for (const Vector3f& p : {quarter, last}) {
    Push(&head_left_centres_, p);
    Push(&head_right_centres_, p);
    Push(&head_left_extrusions_, left_ext);
    Push(&head_right_extrusions_, -left_ext);
  }
  // Rounded for a rounding up to 0.5 (also negative or not a number),
  // pointed for none or above 0.5.
  const bool rounded = fabsf(head_rounding) > kTolerance && !(head_rounding > 0.5f);
  // A rounding of exactly 0.5 is still rounded, 0.51 is pointed. For a value that is not a number
  // the first comparison is false, so it takes the pointed branch.
  if (rounded) {
    buildRoundedHead();
  } else {
    buildPointedHead();
  }
  // If the head added no vertices this is head_start_ - 1, which the readers of the range treat as
  // empty.
  head_end_ = top_.vertex_count - 1;
}

// Adds a square half_width deep at the start of a line and makes its far edge entry 0 of both
// sides. For p0 = (0, 0), d = (1, 0) and hw = 2 the first line's far corners are offset by (-2,
// -2) and (-2, 2). For a later line t is turned round, giving (2, -2) and (2, 2), which is why the
// index order differs.
void Arrow3DMeshGenerator::buildTailCap(const Vector3f& p0, const Vector3f& d, bool first, float hw) {
  const Vector3f t = Normalized(first ? -d : d);
  const Vector3f n = LeftNormal(d) * hw;
  const Vector3f far_left = t * hw + n;
  const Vector3f far_right = t * hw - n;
  Push(&left_centres_, p0);
  Push(&right_centres_, p0);
  Push(&left_extrusions_, far_left);
  Push(&right_extrusions_, far_right);
  const maco::LineDistanceAccumulator* mappings[2] = {&distance, &mapping_b};
  MeshIndexArray* targets[2] = {&mesh, &top_};
  for (int32_t k = 0; k < 2; ++k) {
    const maco::LineDistanceAccumulator& a = *mappings[k];
    MeshIndexArray* m = targets[k];
    const int32_t first_vertex = m->vertex_count;
    BeginGroup(m);
    AddExtruded(m, p0, n, Vector2f{a.cap_u0, a.cap_v0}, kArrowNoProgress);
    AddExtruded(m, p0, -n, Vector2f{a.cap_u1, a.cap_v0}, kArrowNoProgress);
    AddExtruded(m, p0, far_left, Vector2f{a.cap_u0, a.cap_v1}, kArrowNoProgress);
    AddExtruded(m, p0, far_right, Vector2f{a.cap_u1, a.cap_v1}, kArrowNoProgress);
    m->addIndexList(first ? kCapIndexes : kForwardCapIndexes, 6);
    if (progress_on) {
      ArrowProgressTrack& track = tracks_[k == 0 ? kTrackFlat : kTrackTop];
      // Far edge first, then near edge: the track has to list the vertices in the order in which
      // progress grows, and the far edge of the first cap is the tail end.
      track.left.push_back(first_vertex + 2);
      track.left.push_back(first_vertex);
      track.right.push_back(first_vertex + 3);
      track.right.push_back(first_vertex + 1);
    }
  }
}

// Draws the quad up to `point` plus a bevel on the outer side of the turn. The inner side has one
// vertex at the miter point, the outer side two, one square to the old direction and one square to
// the new. The outer list therefore grows by two entries and the inner by one, so the two sides
// can differ in length.
void Arrow3DMeshGenerator::buildJoin(const Vector3f& point, const Vector3f& previous_direction, const Vector3f& e1,
                                     const Vector3f& e2, const Vector3f& miter, bool left_is_outer) {
  distance.addSegment(point - previous_direction, point);
  mapping_b.addSegment(point - previous_direction, point);
  const Vector3f lp = Last(left_centres_);
  const Vector3f rp = Last(right_centres_);
  const Vector3f lp_ext = Last(left_extrusions_);
  const Vector3f rp_ext = Last(right_extrusions_);
  Vector3f x1, x2, x3;
  if (left_is_outer) {
    x1 = e1;
    // The miter vector points to the left, so it is negated when the right side is the inner one.
    x2 = -miter;
    x3 = e2;
  } else {
    x1 = miter;
    x2 = -e1;
    x3 = -e2;
  }
  const Vector3f centres[5] = {lp, rp, point, point, point};
  const Vector3f extrusions[5] = {lp_ext, rp_ext, x1, x2, x3};
  const int32_t outer = left_is_outer ? kLeft : kRight;
  const int32_t sides[5] = {kLeft, kRight, kLeft, kRight, outer};
  const maco::LineDistanceAccumulator* mappings[2] = {&distance, &mapping_b};
  MeshIndexArray* targets[2] = {&mesh, &top_};
  for (int32_t t = 0; t < 2; ++t) {
    const int32_t first = AddRunningGroup(targets[t], centres, extrusions, sides, 5, *mappings[t], kJoinIndexes, 9);
    if (progress_on) {
      ArrowProgressTrack& track = tracks_[t == 0 ? kTrackFlat : kTrackTop];
      TrackQuadSides(&track, first);
      (left_is_outer ? track.left : track.right).push_back(first + 4);
    }
  }
  // The second outer corner goes in last, so that the next quad starts from the edge that belongs
  // to the new direction.
  Push(&left_centres_, point);
  Push(&right_centres_, point);
  Push(&left_extrusions_, x1);
  Push(&right_extrusions_, x2);
  Push(left_is_outer ? &left_centres_ : &right_centres_, point);
  Push(left_is_outer ? &left_extrusions_ : &right_extrusions_, x3);
}

// Adds a fan of triangles around `point`, starting at the offset `from` and turning through the
// angle, to both surfaces. The sign of the step follows the outer side. The fan's vertices are put
// neither in the side lists nor in the tracks.
void Arrow3DMeshGenerator::buildRoundJoin(const Vector3f& point, const Vector3f& from, float angle_degrees,
                                          bool left_is_outer) {
  if (!(angle_degrees >= kRoundJoinStepDegrees)) return;
  // The early return above guarantees at least one step, so the division below is defined. An
  // angle of 10 degrees gives 3 steps of about 3.33 degrees, which makes the last rim vertex land
  // on the full angle.
  const int32_t steps = static_cast<int32_t>(floorf(angle_degrees / kRoundJoinStepDegrees));
  const float step = angle_degrees / static_cast<float>(steps) * kDegreesToRadians * (left_is_outer ? 1.0f : -1.0f);
  const int32_t side = left_is_outer ? kLeft : kRight;
  const maco::LineDistanceAccumulator* mappings[2] = {&distance, &mapping_b};
  MeshIndexArray* targets[2] = {&mesh, &top_};
  for (int32_t t = 0; t < 2; ++t) {
    MeshIndexArray* m = targets[t];
    BeginGroup(m);
    const Vector2f uv = mappings[t]->texCoordAt(point, nullptr, side, kTexModeRunning);
    AddExtruded(m, point, Vector3f(0.0f, 0.0f, 0.0f), uv, kArrowNoProgress);
    for (int32_t i = 0; i <= steps; ++i) {
      const float a = step * static_cast<float>(i);
      const float c = cosf(a), s = sinf(a);
      AddExtruded(m, point, Vector3f(from.x * c - from.y * s, from.x * s + from.y * c, from.z), uv, kArrowNoProgress);
    }
    // Vertex 0 is the centre and 1 to steps + 1 are the rim, so the largest index used is steps +
    // 1.
    for (int32_t i = 0; i < steps; ++i) {
      m->addIndex(0);
      m->addIndex(i + 1);
      m->addIndex(i + 2);
    }
  }
}

// Fills the gap on the outer side where this line meets the next one, using one triangle: the end
// corner of this line, the start corner of the next, and the shared point. It expects the next
// line to start where this one ends. The corners are also pushed to the outer side list, so walls
// and edge lines follow the wedge.
void Arrow3DMeshGenerator::bridgeSplit(int32_t line_index) {
  const int32_t next = line_index + 1;
  if (next >= LineCount() || line_counts[next] < 2) return;
  const float hw = half_width;
  const Vector3f j = Point(line_starts[next]);
  const Vector3f a = Point(line_starts[line_index] + line_counts[line_index] - 2);
  const Vector3f b = Point(line_starts[next] + 1);
  const Vector3f n1 = LeftNormal(j - a);
  const Vector3f n2 = LeftNormal(b - j);
  const bool left_is_outer = Cross2(n1, n2) > 0.0;

  // Texture coordinates of the line's last entries, per mapping.
  Vector2f ca[2], cb[2], cm[2];
  maco::LineDistanceAccumulator* mappings[2] = {&distance, &mapping_b};
  for (int32_t t = 0; t < 2; ++t) {
    maco::LineDistanceAccumulator& acc = *mappings[t];
    acc.addSegment(j, a);
    ca[t] = acc.texCoordAt(Last(left_centres_, 1), nullptr, kLeft, kTexModeRunning);
    const Vector2f right_before = acc.texCoordAt(Last(right_centres_, 1), nullptr, kRight, kTexModeRunning);
    cb[t] = acc.texCoordAt(Last(left_centres_), nullptr, kLeft, kTexModeRunning);
    cm[t] = Vector2f{(right_before.x + cb[t].x) * 0.5f, (right_before.y + cb[t].y) * 0.5f};
  }

  const float sign = left_is_outer ? 1.0f : -1.0f;
  const Vector3f x1 = n1 * (hw * sign);
  const Vector3f x2 = n2 * (hw * sign);
  MeshVertexArray* centres = left_is_outer ? &left_centres_ : &right_centres_;
  MeshVertexArray* extrusions = left_is_outer ? &left_extrusions_ : &right_extrusions_;
  Push(centres, j);
  Push(centres, j);
  Push(extrusions, x1);
  Push(extrusions, x2);

  // The centre vertex carries -1 in a left wedge and 0 in a right one.
  const float centre_progress = left_is_outer ? kArrowNoProgress : 0.0f;
  MeshIndexArray* targets[2] = {&mesh, &top_};
  for (int32_t t = 0; t < 2; ++t) {
    MeshIndexArray* m = targets[t];
    const int32_t first = m->vertex_count;
    BeginGroup(m);
    AddExtruded(m, j, x1, ca[t], kArrowNoProgress);
    AddExtruded(m, j, x2, cb[t], kArrowNoProgress);
    AddExtruded(m, j, Vector3f(0.0f, 0.0f, 0.0f), cm[t], centre_progress);
    m->addIndexList(left_is_outer ? kWedgeLeftIndexes : kWedgeRightIndexes, 3);
    if (progress_on) {
      ArrowProgressTrack& track = tracks_[t == 0 ? kTrackFlat : kTrackTop];
      std::vector<int32_t>& list = left_is_outer ? track.left : track.right;
      list.push_back(first);
      list.push_back(first + 1);
    }
  }
}

// Adds one triangle per surface: left shoulder, tip, right shoulder. Both side lists end with the
// shoulder and then the same tip, which lets the wall outline close there.
void Arrow3DMeshGenerator::buildPointedHead() {
  const Vector3f l = Last(left_centres_);
  const Vector3f q = Last(left_centres_, 1);
  const Vector3f u = Normalized(l - q);
  const float m = head_width_rate * line_width * 0.5f;
  // The half width divided by the tangent of half the tip angle. With line_width 10,
  // head_width_rate 2 and head_angle 90, m is 10 and the head is 10 long; a narrower angle gives a
  // longer head.
  const float head_length = m / tanf(head_angle * 0.5f * kDegreesToRadians);
  const Vector3f c(m * u.y, -m * u.x, 0.0f);
  const Vector3f tip = u * head_length;
  for (int32_t i = 0; i < 2; ++i) {
    Push(&left_centres_, l);
    Push(&head_left_centres_, l);
    Push(&right_centres_, l);
    Push(&head_right_centres_, l);
  }
  Push(&left_extrusions_, c);
  Push(&left_extrusions_, tip);
  Push(&head_left_extrusions_, c);
  Push(&head_left_extrusions_, tip);
  Push(&right_extrusions_, -c);
  Push(&right_extrusions_, tip);
  Push(&head_right_extrusions_, -c);
  Push(&head_right_extrusions_, tip);

  distance.addSegment(l, l + tip);
  mapping_b.addSegment(l, l + tip);
  const float progress = progress_on ? kFillProgress : kArrowNoProgress;
  const maco::LineDistanceAccumulator* mappings[2] = {&distance, &mapping_b};
  MeshIndexArray* targets[2] = {&mesh, &top_};
  for (int32_t t = 0; t < 2; ++t) {
    const maco::LineDistanceAccumulator& a = *mappings[t];
    MeshIndexArray* out = targets[t];
    BeginGroup(out);
    AddExtruded(out, l, c, Vector2f{a.head_u0, a.head_v0}, progress);
    AddExtruded(out, l, tip, Vector2f{(a.head_u0 + a.head_u1) * 0.5f, a.head_v1}, progress);
    AddExtruded(out, l, -c, Vector2f{a.head_u1, a.head_v0}, progress);
    out->addIndexList(kHeadIndexes, 3);
  }
}

// Rounds one corner with a circle that touches both of its edges and appends the arc to the side
// lists and the head lists. The edges run from the corner towards a and b, and the arc runs from
// the a side to the b side, so the order of these two arguments fixes the order of the outline.
void Arrow3DMeshGenerator::appendFillet(const Vector3f& corner, const Vector3f& a, const Vector3f& b, int32_t steps,
                                        int32_t side, float half_angle, float radius) {
  const Vector3f ua = Normalized(a - corner);
  const Vector3f ub = Normalized(b - corner);
  const Vector3f bis = Normalized(ua + ub);
  const float s = sinf(half_angle);
  const float c = cosf(half_angle);
  // The circle's centre lies radius / sin(half angle) along the bisector, and it touches the edges
  // at radius / tan(half angle) from the corner. For a half angle of 30 degrees and radius 1 these
  // are 2 and about 1.73. The vectors `from` and `to` run from the centre to the touching points.
  const Vector3f centre = corner + bis * (radius / s);
  const Vector3f from = ua * (radius * c / s) - bis * (radius / s);
  const Vector3f to = ub * (radius * c / s) - bis * (radius / s);
  sampleArcDirections(from, to, &arc_scratch_, steps);
  const int32_t count = static_cast<int32_t>(arc_scratch_.size());
  auto add_left = [&](const Vector3f& dir) {
    Push(&left_centres_, centre);
    Push(&left_extrusions_, dir * radius);
    Push(&head_left_centres_, centre);
    Push(&head_left_extrusions_, dir * radius);
  };
  auto add_right = [&](const Vector3f& dir) {
    Push(&right_centres_, centre);
    Push(&right_extrusions_, dir * radius);
    Push(&head_right_centres_, centre);
    Push(&head_right_extrusions_, dir * radius);
  };
  if (side == kLeft) {
    for (const Vector3f& dir : arc_scratch_) add_left(dir);
  } else if (side == kRight) {
    for (const Vector3f& dir : arc_scratch_) add_right(dir);
  } else {
    // The tip: its first half continues the left side, the mirrored half
    // the right side.
    for (int32_t i = 0; i <= count / 2 && i < count; ++i) {
      // With nine directions the left side takes 0 to 4 and the right side 8 down to 4, so both
      // lists end in the same middle point.
      add_left(arc_scratch_[i]);
      add_right(arc_scratch_[count - 1 - i]);
    }
  }
}

// Rounds both shoulders and the tip, then fills the resulting outline as a polygon. The shoulders
// come before the tip because the fillets are appended to the side lists, which must run from body
// to tip.
void Arrow3DMeshGenerator::buildRoundedHead() {
  const float alpha = head_angle * 0.5f * kDegreesToRadians;
  const float m = head_width_rate * line_width * 0.5f;
  const float r = head_rounding * head_width_rate * line_width;
  const Vector3f l = Last(left_centres_);
  const Vector3f prev = Last(left_centres_, 1);
  const Vector3f u = Normalized(Vector3f(l.x - prev.x, l.y - prev.y, 0.0f));
  const Vector3f side_offset(m * u.y, -m * u.x, 0.0f);
  const Vector3f g = l + side_offset;
  const Vector3f h = l - side_offset;
  const Vector3f tip = l + u * (m / tanf(alpha));
  if (right_centres_.count == 0) return;

  const int32_t left_before = left_centres_.count;
  const int32_t right_before = right_centres_.count;
  // The ends of the body have to be read before the fillets are appended, since Last() moves on
  // with them.
  const Vector3f last_left = Last(left_centres_) + Last(left_extrusions_);
  const Vector3f last_right = Last(right_centres_) + Last(right_extrusions_);
  const float fill_z = Last(left_centres_).z + Last(left_extrusions_).z;
  constexpr int32_t kTipSide = 2;
  // A shoulder has an interior angle of 90 degrees minus alpha, and appendFillet wants half of it.
  // For a head_angle of 60, alpha is 30, the shoulder 60 and its half 30 degrees. At the tip the
  // half angle is alpha itself.
  appendFillet(g, h, tip, kFilletSteps, kLeft, kPi / 4.0f - alpha / 2.0f, r);
  appendFillet(h, g, tip, kFilletSteps, kRight, kPi / 4.0f - alpha / 2.0f, r);
  appendFillet(tip, g, h, kFilletSteps, kTipSide, alpha, r);

  maco::TriangulatedPolygon polygon;
  // The ring goes from the right end of the body up to the tip and back down the left side, so the
  // left entries are read backwards. Another order would make the outline cross itself.
  polygon.AppendPoint(last_right.x, last_right.y);
  for (int32_t i = right_before; i < right_centres_.count; ++i) {
    const Vector3f p = right_centres_.points[i] + right_extrusions_.points[i];
    polygon.AppendPoint(p.x, p.y);
  }
  for (int32_t i = left_centres_.count - 1; i >= left_before; --i) {
    const Vector3f p = left_centres_.points[i] + left_extrusions_.points[i];
    polygon.AppendPoint(p.x, p.y);
  }
  polygon.AppendPoint(last_left.x, last_left.y);
  // On failure no fill is added, but the fillets stay in the side lists and the walls still follow
  // them.
  if (!maco::TriangulatePolygon(&polygon)) return;
  const float progress = progress_on ? kFillProgress : kArrowNoProgress;
  BeginGroup(&top_);
  const std::vector<float>& v = polygon.GetVertices();
  for (int32_t i = 0; i < polygon.GetVertexCount(); ++i) {
    const size_t at = static_cast<size_t>(i) * maco::TriangulatedPolygon::kFloatsPerVertex;
    AddExtruded(&top_, Vector3f(v[at], v[at + 1], fill_z), Vector3f(0.0f, 0.0f, 0.0f), Vector2f{0.0f, 0.0f}, progress);
  }
  const std::vector<uint16_t>& idx = polygon.GetIndices();
  top_.addIndexList(idx.data(), polygon.GetIndexCount());
}

// Joins the two sides into one outline that runs from the end of the left side back to the tail,
// across it, and forward along the right side. Wall vertices are the whole outline at the top,
// followed by the whole outline at the base. The same outline, pushed outwards, then carries the
// glow bands.
void Arrow3DMeshGenerator::buildWalls() {
  const float h = height;
  const float w = edge_offset;
  Outline& outline = outline_;
  outline.centres.clear();
  outline.extrusions.clear();
  for (int32_t i = left_centres_.count - 1; i >= 0; --i) {
    outline.centres.push_back(left_centres_.points[i]);
    outline.extrusions.push_back(left_extrusions_.points[i]);
  }
  for (int32_t i = 0; i < right_centres_.count; ++i) {
    outline.centres.push_back(right_centres_.points[i]);
    outline.extrusions.push_back(right_extrusions_.points[i]);
  }
  const int32_t k = static_cast<int32_t>(outline.centres.size());
  if (k < 2) return;

  const int32_t first = walls_.vertex_count;
  BeginGroup(&walls_);
  const Vector3f up(0.0f, 0.0f, h);
  for (int32_t j = 0; j < k; ++j) {
    AddExtruded(&walls_, outline.centres[j], outline.extrusions[j] + up, Vector2f{0.0f, 0.0f}, kArrowNoProgress);
  }
  for (int32_t j = 0; j < k; ++j) {
    AddExtruded(&walls_, outline.centres[j], outline.extrusions[j], Vector2f{0.0f, 0.0f}, kArrowNoProgress);
  }
  for (int32_t j = 0; j + 1 < k; ++j) {
    // Vertex j is on the top ring and k + j straight below it. For k = 4 and j = 0 the triangles
    // are (0, 4, 1) and (1, 4, 5). The casts can wrap for a huge outline; build() discards the
    // mesh when a part passes the limit.
    const uint16_t q[6] = {static_cast<uint16_t>(j),     static_cast<uint16_t>(k + j),
                           static_cast<uint16_t>(j + 1), static_cast<uint16_t>(j + 1),
                           static_cast<uint16_t>(k + j), static_cast<uint16_t>(k + j + 1)};
    walls_.addIndexList(q, 6);
  }
  if (progress_on) {
    ArrowProgressTrack& left = tracks_[kTrackLeftWall];
    ArrowProgressTrack& right = tracks_[kTrackRightWall];
    // The first half of the outline runs towards the tail, so it is walked backwards to make the
    // track grow from tail to head. With k = 10 the left track takes 4 down to 0 and the right one
    // 5 to 9. Here `left` lists the top ring and `right` the base ring.
    for (int32_t j = k / 2 - 1; j >= 0; --j) {
      left.left.push_back(first + j);
      left.right.push_back(first + k + j);
    }
    for (int32_t j = k / 2; j < k; ++j) {
      right.left.push_back(first + j);
      right.right.push_back(first + k + j);
    }
  }

  // The outline pushed out for the glow bands.
  outline.pushed.assign(outline.extrusions.begin(), outline.extrusions.end());
  for (int32_t j = 0; j + 1 < k; ++j) {
    const Vector3f a = outline.centres[j] + outline.extrusions[j];
    const Vector3f b = outline.centres[j + 1] + outline.extrusions[j + 1];
    // The outline runs backwards along the left side and forwards along the right, so this normal
    // points away from the arrow on both. A point between two segments receives both pushes; on a
    // straight run that adds up to twice kOutlinePushShare of edge_offset.
    const Vector3f n = Normalized(Vector3f(-(b.y - a.y), b.x - a.x, 0.0f)) * (w * kOutlinePushShare);
    outline.pushed[j] += n;
    outline.pushed[j + 1] += n;
  }
  if (NearlyZero(band_height)) return;
  const float b = band_height;
  // Ring heights from high to low, with the soft border rings outside the opaque pair. For h = 10,
  // band_height = 4 and edge_offset = 1 the lower band has 4.9, 3.9, 0.9 and -0.1.
  const float lower[4] = {w + b + kBottomEdgeLevel * h, b + kBottomEdgeLevel * h, w + kBottomEdgeLevel * h,
                          kBottomEdgeLevel * h};
  // With the same numbers the upper band has 10, 9, 6.1 and 5.1.
  const float upper[4] = {h, h - w, kTopEdgeLevel * h - b, kTopEdgeLevel * h - b - w};
  buildWallBand(outline, lower);
  buildWallBand(outline, upper);
}

void Arrow3DMeshGenerator::buildWallBand(const Outline& outline, const float (&ring_z)[4]) {
  static constexpr uint32_t kRingColors[4] = {kHalfWhite, kOpaqueWhite, kOpaqueWhite, kHalfWhite};
  const int32_t k = static_cast<int32_t>(outline.centres.size());
  BeginGroup(&glow_);
  for (int32_t r = 0; r < 4; ++r) {
    for (int32_t j = 0; j < k; ++j) {
      // The lookup uses the centre, not the drawn position, because the map holds centre-line
      // points. A centre off the line, such as that of a fillet, normally finds no entry and gets
      // kArrowNoProgress.
      const float progress = progress_on ? centreLineProgress(outline.centres[j]) : kArrowNoProgress;
      AddColored(&glow_, outline.centres[j], outline.pushed[j] + Vector3f(0.0f, 0.0f, ring_z[r]), kRingColors[r],
                 progress);
    }
  }
  for (int32_t r = 0; r < 3; ++r) {
    for (int32_t j = 0; j + 1 < k; ++j) {
      // Ring r starts at vertex r * k, so a and b are the same outline point on neighbouring
      // rings.
      const int32_t a = r * k + j;
      const int32_t b = (r + 1) * k + j;
      const uint16_t q[6] = {static_cast<uint16_t>(a),     static_cast<uint16_t>(b), static_cast<uint16_t>(a + 1),
                             static_cast<uint16_t>(a + 1), static_cast<uint16_t>(b), static_cast<uint16_t>(b + 1)};
      glow_.addIndexList(q, 6);
    }
  }
}

// The height is added to the extrusion and the centre keeps its ground position.
void Arrow3DMeshGenerator::raiseTop(int32_t first_vertex) {
  for (int32_t i = std::max(first_vertex, 0); i < top_.vertex_count; ++i) {
    float* v = reinterpret_cast<float*>(top_.vertices + static_cast<size_t>(i) * kArrowExtrudedVertexBytes);
    v[kArrowExtrusionOffset / 4 + 2] += height;
  }
}

void Arrow3DMeshGenerator::addLineVertex(MeshIndexArray* out, const Vector3f& centre, const Vector3f& extrusion) {
  const float progress = progress_on ? centreLineProgress(centre) : kArrowNoProgress;
  AddExtruded(out, centre, extrusion, Vector2f{0.0f, 0.0f}, progress);
}

// Writes a line list: two vertices for every step between neighbouring entries, without indexes.
// Inner entries thus appear twice; four entries give six vertices. With fewer than two entries
// nothing is written.
void Arrow3DMeshGenerator::addEdgePairs(const MeshVertexArray& centres, const MeshVertexArray& extrusions,
                                        MeshIndexArray* out, float z, bool push, MeshVertexArray* outline) {
  for (int32_t i = 0; i + 1 < centres.count && i + 1 < extrusions.count; ++i) {
    for (int32_t e = i; e <= i + 1; ++e) {
      Vector3f ext = extrusions.points[e];
      // Moves the line one unit outwards. This comes before z is added, otherwise the lift would
      // tilt the direction.
      if (push) ext += Normalized(ext);
      ext.z += z;
      addLineVertex(out, centres.points[e], ext);
      // Just the second end of a pair goes to the outline, so an inner point is not stored twice.
      // Entry 0 is left out here; buildEdges adds it for the first line.
      if (e == i + 1 && outline != nullptr) Push(outline, centres.points[e] + ext);
    }
  }
}

void Arrow3DMeshGenerator::buildVerticalLine(const Vector3f& centre, const Vector3f& extrusion) {
  addLineVertex(&corner_lines_, centre, extrusion);
  addLineVertex(&corner_lines_, centre,
                extrusion + Normalized(extrusion) * edge_offset + Vector3f(0.0f, 0.0f, kTopEdgeLevel * height));
}

// Adds the line parts for one polyline. Tail features belong to the first line and head features
// to the last, and a single line gets both. The outlines for the halo are filled in the
// top_edges_on branch, so buildBorder draws nothing without it.
void Arrow3DMeshGenerator::buildEdges(int32_t line_index) {
  const bool single = LineCount() == 1;
  const bool first_line = line_index == 0 || single;
  const bool last_line = line_index == LineCount() - 1 || single;
  const float e = kTopEdgeLevel * height;
  if (left_centres_.count == 0 || right_centres_.count == 0) return;
  if (corner_features_on) {
    if (first_line) buildTailCorners();
    if (last_line) buildHeadCorners();
  }
  if (top_edges_on) {
    if (first_line) {
      // The right and left tail corners together make one pair, the line across the tail. Keeping
      // the vertices in pairs matters because the part is a line list.
      for (int32_t s = 0; s < 2; ++s) {
        const MeshVertexArray& centres = s == 0 ? right_centres_ : left_centres_;
        const MeshVertexArray& extrusions = s == 0 ? right_extrusions_ : left_extrusions_;
        const Vector3f ext0 = extrusions.points[0];
        const Vector3f ext = ext0 + Normalized(ext0) * edge_offset + Vector3f(0.0f, 0.0f, e);
        addLineVertex(&top_edges_, centres.points[0], ext);
        Push(s == 0 ? &right_outline_ : &left_outline_, centres.points[0] + ext);
      }
    }
    addEdgePairs(left_centres_, left_extrusions_, &top_edges_, e, true, &left_outline_);
    addEdgePairs(right_centres_, right_extrusions_, &top_edges_, e, true, &right_outline_);
    addEdgePairs(head_left_centres_, head_left_extrusions_, &head_edges_, e, true, nullptr);
    addEdgePairs(head_right_centres_, head_right_extrusions_, &head_edges_, e, true, nullptr);
  }
  if (bottom_edges_on) {
    const Vector3f down(0.0f, 0.0f, kBottomEdgeLevel * height);
    addLineVertex(&bottom_edges_, right_centres_.points[0], right_extrusions_.points[0] + down);
    addLineVertex(&bottom_edges_, left_centres_.points[0], left_extrusions_.points[0] + down);
    addEdgePairs(left_centres_, left_extrusions_, &bottom_edges_, kBottomEdgeLevel * height, false, nullptr);
    addEdgePairs(right_centres_, right_extrusions_, &bottom_edges_, kBottomEdgeLevel * height, false, nullptr);
  }
}

void Arrow3DMeshGenerator::buildTailCorners() {
  buildVerticalLine(right_centres_.points[0], right_extrusions_.points[0]);
  buildVerticalLine(left_centres_.points[0], left_extrusions_.points[0]);
  auto position = [](const MeshVertexArray& c, const MeshVertexArray& x, int32_t i) {
    return c.points[i] + x.points[i];
  };
  if (right_centres_.count >= 2) {
    buildCornerGlow(right_centres_.points[0], right_extrusions_.points[0], position(left_centres_, left_extrusions_, 0),
                    position(right_centres_, right_extrusions_, 1), true);
  }
  if (left_centres_.count >= 2) {
    buildCornerGlow(left_centres_.points[0], left_extrusions_.points[0], position(left_centres_, left_extrusions_, 1),
                    position(right_centres_, right_extrusions_, 0), true);
  }
}

// Handles the last three entries of each side. For a pointed head these are the tip, the shoulder
// and the end of the body; the tip is shared, so its glow is built once with the neighbours of
// both sides.
void Arrow3DMeshGenerator::buildHeadCorners() {
  const int32_t nl = left_centres_.count;
  const int32_t nr = right_centres_.count;
  for (int32_t back = 0; back < 3; ++back) {
    if (back < nr) buildVerticalLine(right_centres_.points[nr - 1 - back], right_extrusions_.points[nr - 1 - back]);
    if (back < nl) buildVerticalLine(left_centres_.points[nl - 1 - back], left_extrusions_.points[nl - 1 - back]);
  }
  auto left_pos = [&](int32_t i) { return left_centres_.points[i] + left_extrusions_.points[i]; };
  auto right_pos = [&](int32_t i) { return right_centres_.points[i] + right_extrusions_.points[i]; };
  if (nl >= 2 && nr >= 2) {
    buildCornerGlow(left_centres_.points[nl - 1], left_extrusions_.points[nl - 1], right_pos(nr - 2), left_pos(nl - 2),
                    true);
  }
  // The second last (flip set) and the third last (flip clear) entries,
  // each with its two neighbours on its side.
  for (int32_t back = 1; back <= 2; ++back) {
    // The sum of the directions to both neighbours points into the arrow at a shoulder, but out of
    // it at the notch between body and head. The flag reverses the push at the shoulder, so both
    // glows move outwards.
    const bool flip = back == 1;
    const int32_t li = nl - 1 - back;
    // The glow needs an entry on either side; the one after exists because back is at least 1.
    if (li >= 1) {
      buildCornerGlow(left_centres_.points[li], left_extrusions_.points[li], left_pos(li - 1), left_pos(li + 1), flip);
    }
    const int32_t ri = nr - 1 - back;
    if (ri >= 1) {
      buildCornerGlow(right_centres_.points[ri], right_extrusions_.points[ri], right_pos(ri - 1), right_pos(ri + 1),
                      flip);
    }
  }
}

// Wraps an upright strip round a corner: five columns along the two walls that meet there, opaque
// in the middle and half transparent at both ends. The centre serves for the progress lookup.
void Arrow3DMeshGenerator::buildCornerGlow(const Vector3f& centre, const Vector3f& extrusion,
                                           const Vector3f& neighbour_a, const Vector3f& neighbour_b, bool flip) {
  if (NearlyZero(band_height)) return;
  const float w = edge_offset;
  const Vector3f corner = centre + extrusion;
  const Vector3f da = Normalized(neighbour_a - corner);
  const Vector3f db = Normalized(neighbour_b - corner);
  const float f = w * 0.5f;
  float g = band_height - f;
  // Keeps the inner columns on the right side of the corner when the band is narrower than half
  // the edge offset. For a band of 4 and an offset of 1 the columns stand at 3.5 and 4.5.
  if (g < 0.0f) g = band_height * 0.5f;
  const float o = band_height + f;
  const float s = flip ? -1.0f : 1.0f;
  // The bottom sits at -0.01 of the height and the top 1.01 of the height above that, which ends
  // level with the top surface.
  const Vector3f base =
      extrusion + (da + db) * (s * w * kOutlinePushShare) - Vector3f(0.0f, 0.0f, -kBottomEdgeLevel * height);
  const Vector3f columns[5] = {base + da * o, base + da * g, base, base + db * g, base + db * o};
  const float progress = progress_on ? centreLineProgress(centre) : kArrowNoProgress;
  const Vector3f top(0.0f, 0.0f, kTopEdgeLevel * height);
  BeginGroup(&glow_);
  for (int32_t c = 0; c < 5; ++c) {
    const uint32_t color = c == 0 || c == 4 ? kHalfWhite : kOpaqueWhite;
    AddColored(&glow_, centre, columns[c], color, progress);
    AddColored(&glow_, centre, columns[c] + top, color, progress);
  }
  glow_.addIndexList(kGlowIndexes, 24);
}

// Draws the halo as soft-edged strips along the finished outlines, with a joint at each path point
// between two strips. It runs after the line loop, as it needs both outlines complete. Short
// outlines are skipped.
void Arrow3DMeshGenerator::buildBorder() {
  if (NearlyZero(border_width)) return;
  if (left_outline_.count < kHaloMinOutlinePoints || right_outline_.count < kHaloMinOutlinePoints) return;
  if (progress_on) {
    fillPointMap(left_outline_, &tracks_[kTrackPoints].maps[kMapLeftOutline]);
    fillPointMap(right_outline_, &tracks_[kTrackPoints].maps[kMapRightOutline]);
  }
  const int32_t nl = left_outline_.count;
  const int32_t nr = right_outline_.count;
  // The closed path with its corner marks.
  std::vector<HaloPoint>& path = halo_path_;
  path.clear();
  auto take = [&](const Vector3f& p, bool corner) {
    // Drops a point that repeats the one before it in x and y, since a segment without length has
    // no normal. The point already stored keeps its corner mark.
    if (!path.empty() && fabsf(p.x - path.back().position.x) <= kTolerance &&
        fabsf(p.y - path.back().position.y) <= kTolerance) {
      return;
    }
    HaloPoint h;
    h.position = p;
    h.corner = corner;
    path.push_back(h);
  };
  take(right_outline_.points[0], true);
  for (int32_t i = 0; i < nl; ++i) take(left_outline_.points[i], i == 0 || i >= nl - 2);
  // Starts at nr - 2 because the last right entry is the tip, which the left side has already
  // added.
  for (int32_t i = nr - 2; i >= 0; --i) take(right_outline_.points[i], i == 0 || i == nr - 2);
  take(left_outline_.points[0], true);

  const float w = edge_offset;
  const float t = w + border_width * 0.5f;
  float o = border_width * 0.5f - w;
  // Opaque half width of the strip. A border of 6 with offset 1 gives o = 2 and t = 4; a border of
  // 1 would give -0.5, so 0.5 is used.
  if (o < 0.0f) o = border_width * 0.5f;
  const int32_t n = static_cast<int32_t>(path.size());
  // The path ends with the two points it began with. Stopping two short of the end thus draws the
  // closing segment and its joint, and does not draw the first segment twice.
  for (int32_t i = 0; i + 2 < n; ++i) {
    const Vector3f p = path[static_cast<size_t>(i)].position;
    const Vector3f q = path[static_cast<size_t>(i) + 1].position;
    const Vector3f r = path[static_cast<size_t>(i) + 2].position;
    const bool q_corner = path[static_cast<size_t>(i) + 1].corner;
    const Vector3f nrm = LeftNormal(q - p);
    const float pp = progress_on ? outlineProgress(p) : kArrowNoProgress;
    const float qp = progress_on ? outlineProgress(q) : kArrowNoProgress;
    BeginGroup(&halo_);
    AddColored(&halo_, p, nrm * t, kFaintWhite, pp);
    AddColored(&halo_, p, nrm * o, kOpaqueWhite, pp);
    AddColored(&halo_, q, nrm * t, kFaintWhite, qp);
    AddColored(&halo_, q, nrm * o, kOpaqueWhite, qp);
    AddColored(&halo_, p, -(nrm * o), kOpaqueWhite, pp);
    AddColored(&halo_, p, -(nrm * t), kFaintWhite, pp);
    AddColored(&halo_, q, -(nrm * o), kOpaqueWhite, qp);
    AddColored(&halo_, q, -(nrm * t), kFaintWhite, qp);
    halo_.addIndexList(kHaloEdgeIndexes, 18);

    // The joint at q, on the outer side of the turn.
    const bool plus = Cross2(q - p, r - q) > 0.0;
    // Normals of both segments on the outer side of the turn, where their strips leave a gap.
    const Vector3f outer_n = plus ? nrm : -nrm;
    const Vector3f m = plus ? LeftNormal(r - q) : -LeftNormal(r - q);
    const float c = Dot3(Normalized(q - p), Normalized(r - q));
    AddColored(&halo_, q, Vector3f(0.0f, 0.0f, 0.0f), kOpaqueWhite, qp);
    AddColored(&halo_, q, m * o, kOpaqueWhite, qp);
    AddColored(&halo_, q, m * t, kFaintWhite, qp);
    // The cosine limit stands for a turn of 150 degrees. Just below it the miter is about 3.9
    // times the strip's half width; sharper turns would grow long spikes, so they get the bevel,
    // as do points not marked as corners.
    if (q_corner && c > kHaloMiterCosine) {
      // This is the cosine of half the turn: for a right angle s is about 0.71 and the miter 1.41
      // times as long as o. The clamp keeps rounding errors from giving acosf a value outside -1
      // to 1.
      const float s = sinf((kPi - acosf(std::min(1.0f, std::max(-1.0f, c)))) * 0.5f);
      const Vector3f miter = Normalized(outer_n + m);
      AddColored(&halo_, q, miter * (o / s), kOpaqueWhite, qp);
      AddColored(&halo_, q, miter * (t / s), kFaintWhite, qp);
      halo_.addIndexList(plus ? kHaloMiterPlus : kHaloMiterMinus, 18);
    } else {
      halo_.addIndexList(plus ? kHaloBevelPlus : kHaloBevelMinus, 9);
    }
  }
}

// Turns a line list into flat strips by running each vertex pair through a line builder of its own
// and copying the result. It depends on the pairing kept by addEdgePairs and buildEdges; a lone
// last vertex is ignored.
void Arrow3DMeshGenerator::buildEdgeRibbons(MeshIndexArray* line_part, MeshIndexArray* ribbon_part, float width) {
  if (NearlyZero(width)) return;
  if (!ribbon_builder_) {
    ribbon_builder_ = std::make_unique<maco::LineMeshBuilder>();
    ribbon_builder_->always_cap_start = 1;
    ribbon_builder_->SetVertexLayoutId(maco::kVertexLayout3dExtrusionUv);
  }
  maco::LineMeshBuilder& b = *ribbon_builder_;
  for (int32_t i = 0; 2 * i + 1 < line_part->vertex_count; ++i) {
    const Vector3f a = PositionOf(*line_part, 2 * i, kArrowExtrudedVertexBytes);
    const Vector3f c = PositionOf(*line_part, 2 * i + 1, kArrowExtrudedVertexBytes);
    b.Reset();
    b.half_width = b.half_width_left = b.half_width_right = width * 0.5f;
    b.BeginLine(0, a.x, a.y, a.z);
    b.AddPointLoose(c.x, c.y, c.z);
    if (!b.BuildJoined()) continue;
    // A reference into the builder, so its vertices have to be copied before the next pass resets
    // it.
    const MeshIndexArray& built = b.GetMesh();
    BeginGroup(ribbon_part);
    for (int32_t v = 0; v < built.vertex_count; ++v) {
      const float* f = reinterpret_cast<const float*>(built.vertices + static_cast<size_t>(v) * maco::kVertexBytes32);
      const Vector3f position(f[0], f[1], f[2]);
      const float progress = progress_on ? centreLineProgress(position) : 0.0f;
      AddExtruded(ribbon_part, position, Vector3f(f[3], f[4], f[5]), Vector2f{f[6], f[7]}, progress);
    }
    ribbon_part->addIndexList(built.indexes, built.index_count);
  }
}

// Works out the box on first use and keeps it until Reset(). The origin passed at that time is
// part of the stored values, so later calls return the same box whatever origin they pass. If
// there is no head, the stored box is returned as it is.
void Arrow3DMeshGenerator::headBounds(const double origin[3], ArrowHeadBox* out) {
  const bool empty = !(head_box_.min_x < head_box_.max_x) && !(head_box_.min_y < head_box_.max_y);
  if (empty && head_start_ < head_end_ && head_end_ < top_.vertex_count) {
    for (int32_t i = head_start_; i <= head_end_; ++i) {
      const float* v =
          reinterpret_cast<const float*>(top_.vertices + static_cast<size_t>(i) * kArrowExtrudedVertexBytes);
      // The sum is made in double so that a large origin does not swallow the small local offsets.
      const double x = static_cast<double>(v[0]) + v[3] + origin[0];
      const double y = static_cast<double>(v[1]) + v[4] + origin[1];
      if (i == head_start_) {
        head_box_.min_x = head_box_.max_x = x;
        head_box_.min_y = head_box_.max_y = y;
      } else {
        head_box_.min_x = std::min(head_box_.min_x, x);
        head_box_.min_y = std::min(head_box_.min_y, y);
        head_box_.max_x = std::max(head_box_.max_x, x);
        head_box_.max_y = std::max(head_box_.max_y, y);
      }
    }
  }
  if (out != nullptr) *out = head_box_;
}

// Appends the head's vertices in the order they were built and does not clear the list first; z is
// set to 0. Nothing is added if the head range is empty.
void Arrow3DMeshGenerator::headPoints(const double origin[3], std::vector<vitrel::Vector3d>* out) const {
  if (out == nullptr || !(head_start_ < head_end_ && head_end_ < top_.vertex_count)) return;
  for (int32_t i = head_start_; i <= head_end_; ++i) {
    float v[6];
    memcpy(v, top_.vertices + static_cast<size_t>(i) * kArrowExtrudedVertexBytes, sizeof v);
    out->push_back(vitrel::Vector3d(static_cast<double>(v[0]) + v[3] + origin[0],
                                    static_cast<double>(v[1]) + v[4] + origin[1], 0.0));
  }
}

// Points match when their text agrees to six decimals, and -0.0 differs from 0.0 because the sign
// is printed. The map holds the hash and not the text. The shared text buffer is overwritten by
// each call, so even a lookup changes the generator.
size_t Arrow3DMeshGenerator::pointKey(const Vector3f& p) {
  std::string& text = tracks_[kTrackPoints].text;
  char buffer[kPointKeyChars];
  const int written = snprintf(buffer, sizeof buffer, "[%f,%f,%f]", static_cast<double>(p.x), static_cast<double>(p.y),
                               static_cast<double>(p.z));
  // snprintf returns the length it would have needed, which can exceed the buffer for very large
  // coordinates; the key then covers the part that fitted.
  const size_t length = written < 0 ? 0 : std::min(static_cast<size_t>(written), sizeof buffer - 1);
  text.assign(buffer, length);
  return std::hash<std::string>()(text);
}

// Stores for each point its share of the length walked so far. Points at distances 0, 30 and 100
// get 0, 0.3 and 1. If a point occurs twice, the later share replaces the earlier one; a list
// without length gives 0.
void Arrow3DMeshGenerator::fillPointMap(const MeshVertexArray& list, ArrowProgressTrack::PointMap* map) {
  map->clear();
  float total = 0;
  for (int32_t i = 1; i < list.count; ++i) total += Length3(list.points[i] - list.points[i - 1]);
  float so_far = 0;
  for (int32_t i = 0; i < list.count; ++i) {
    if (i > 0) so_far += Length3(list.points[i] - list.points[i - 1]);
    const float share = total > 0.0f ? std::min(1.0f, std::max(0.0f, so_far / total)) : 0.0f;
    (*map)[pointKey(list.points[i])] = share;
  }
}

float Arrow3DMeshGenerator::lookup(const ArrowProgressTrack::PointMap& map, const Vector3f& p) {
  const auto it = map.find(pointKey(p));
  return it == map.end() ? kArrowNoProgress : it->second;
}

float Arrow3DMeshGenerator::centreLineProgress(const Vector3f& p) {
  return lookup(tracks_[kTrackPoints].maps[kMapCentreLine], p);
}

// The left map is tried first, so a point found in both outlines takes its share from the left
// one.
float Arrow3DMeshGenerator::outlineProgress(const Vector3f& p) {
  const float left = lookup(tracks_[kTrackPoints].maps[kMapLeftOutline], p);
  if (left != kArrowNoProgress) return left;
  return lookup(tracks_[kTrackPoints].maps[kMapRightOutline], p);
}

// Gives the tracked vertices their share of the distance along their own side, measured between
// drawn positions. The two sides are scaled separately, so both run from 0 to 1 even where a bend
// makes one longer. Repeated positions add no length and receive equal shares.
void Arrow3DMeshGenerator::trackProgress(const ArrowProgressTrack& track, MeshIndexArray* buffer) {
  if (track.left.empty() || track.right.empty()) return;
  // Leaves the buffer alone if it holds fewer vertices than the track lists.
  if (static_cast<size_t>(buffer->vertex_count) < track.left.size() + track.right.size()) return;
  for (const std::vector<int32_t>* list : {&track.left, &track.right}) {
    float total = 0;
    for (size_t i = 1; i < list->size(); ++i) {
      total += Length3(PositionOf(*buffer, (*list)[i], kArrowExtrudedVertexBytes) -
                       PositionOf(*buffer, (*list)[i - 1], kArrowExtrudedVertexBytes));
    }
    float so_far = 0;
    for (size_t i = 0; i < list->size(); ++i) {
      if (i > 0) {
        so_far += Length3(PositionOf(*buffer, (*list)[i], kArrowExtrudedVertexBytes) -
                          PositionOf(*buffer, (*list)[i - 1], kArrowExtrudedVertexBytes));
      }
      const float share = total > 0.0f ? std::min(1.0f, std::max(0.0f, so_far / total)) : 0.0f;
      SetProgress(buffer, (*list)[i], share);
    }
  }
}

}  // namespace veld
