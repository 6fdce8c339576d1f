// LaneTool mesh helpers: per-point frames along a polyline for profile
// sweeps, the texture repeat fitting of a sweep, triangle index patterns,
// lengths, simplification, grid keys and tile pixels. Free functions; they
// write only into what they are given.
//
// The stripe and profile sweeps, the element builders and the element
// context's members hand their results to the builder: their bodies build on
// it, in areas/lane_profile_sweeper.cpp.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/lane_element_records.h"
#include "map_lane/render/lane_profile.h"

namespace lane {

class LRHDCreator;
struct LaneLinkState;

// A lane-local point in metres (x east, y north, z up).
struct LaneVec3f {
  float x, y, z;
};

// The columns of one sweep frame: side direction (in the ground plane,
// scaled by the miter), forward direction, up (0, 0, 1) and the anchor. A
// profile point (u, v) lands at anchor + side * u + up * v.
struct LaneSweepFrame {
  veld::lnds::LaneVec3d side;
  veld::lnds::LaneVec3d forward;
  veld::lnds::LaneVec3d up;
  veld::lnds::LaneVec3d anchor;
};

struct LaneRepeatFit {
  bool ok;
  int32_t count;
  double repeat;
};

// Segment directions are scaled by this before they are normalised, which
// keeps very short segments stable.
constexpr double kLaneDirectionScale = 10000.0;
constexpr double kLaneZeroDirection = 1e-4;
constexpr double kLaneZeroDot = 1e-8;
constexpr double kLaneMiterMin = 0.2;
constexpr double kLaneMiterMax = 5.0;
constexpr double kLaneRingClosure = 1e-8;
// The ceiling of a repeat count is taken when it is this close above.
constexpr double kLaneRepeatCeilWindow = 0.2;
constexpr double kLaneSimplifyShortChord = 1e-4;

// The state level a registered element-state record takes.
constexpr int32_t kLaneRegisteredStateLevel = 8;
// A texture scale at or below this gives no texture along.
constexpr float kLaneMinTextureScale = 1e-5f;
// Element types the lit builder treats apart, and their rules.
constexpr uint32_t kLaneLitTypeFlatTop = 9;
constexpr uint32_t kLaneLitTypeBand = 29;
constexpr uint32_t kLaneLitTypeGuardRail = 58;
constexpr uint32_t kLaneLitTypeRail = 59;
constexpr float kLaneLitBandAlong = 0.5f;
constexpr float kLaneLitGapWidening = 0.02f;
// Draw kinds and data flags of profile elements.
constexpr uint32_t kLaneProfileOwnedDrawKind = 8;
constexpr uint32_t kLaneProfileValueDrawKind = 13;
constexpr uint32_t kLaneProfileOwnedDataFlag = 1;

// The element build context: what a creator's sweep carries into the
// element submission. The state holder is the link's state entry in the
// resource's link index (none: no element-state records).
struct LRHDElementContext {
  LRHDCreator* builder = nullptr;
  uint64_t linkId = 0;
  LaneLinkState* holder = nullptr;
  // The current element-state record (an index under the holder), none
  // until Begin.
  int32_t record = -1;
  // The creator object that asked for the build, or none.
  const void* owner = nullptr;
  std::vector<float> list;
  float textureOffset = 0.0f;
  float textureScale = 1.0f;
  uint32_t vertexCount = 0;
  int32_t stateLevel = 0;
  uint8_t flag = 0;
  uint8_t registerRecord = 0;
  uint8_t reverseTexture = 0;
  uint8_t begun = 0;
  uint8_t noLengthChannel = 0;

  // A new element-state record of the holder for an element of
  // `vertexCount` vertices: at the state level (8 when registering, and
  // then registered with the holder), with the context's flag byte.
  void Begin(uint32_t count);
  // The texture along a length: 0 for a scale below 1e-5 in magnitude,
  // else length / scale + offset.
  float TextureAlong(double length) const;
  // Attaches the builder's pending per-vertex values to `element` and ties
  // it to the current element-state record.
  void Attach(LaneElementRecord* element);
};

// What a profile sweep writes: positions, texture coordinates (u across,
// v along, the per-point texture value, a fourth the caller fills), the
// length along the sweep of each vertex, normals (lit sweeps) and the
// triangles.
struct LaneSweepOutput {
  std::vector<LaneFloat3> positions;
  std::vector<LaneFloat4> textures;
  std::vector<float> lengths;
  std::vector<LaneFloat3> normals;
  std::vector<uint32_t> indexes;
};

// A polyline prepared for the profile sweeps: frames, running lengths and
// the per-point texture values, and the range of indexes swept.
struct LaneSweepInput {
  const std::vector<LaneSweepFrame>* frames = nullptr;
  const std::vector<double>* distances = nullptr;
  const std::vector<float>* textureValues = nullptr;
  int32_t first = 0;
  int32_t last = 0;
  // Moves every profile point across by this.
  float offset = 0.0f;
  bool winding = false;
  // Whether the stripe's closing switches add the ring and cap cells, and
  // whether a morph runs from the end (besides a stripe that textures from
  // the end).
  bool stripeClosing = true;
  bool reverseMorph = false;
  // Whether the stripe's repeat fitting applies.
  bool stripeRepeats = true;
};

// The channel values of a profile element: channel 3 (the per-element
// value) and, when not negative, channel 1 for every vertex.
struct LaneProfileElementStyle {
  uint32_t mainKey = 0;
  uint32_t subKey = 0;
  uint32_t elementType = 0;
  float value = 0.0f;
  float along = -1.0f;
  // Lit: the second profile the stripes morph to along the sweep (none:
  // no morphing), the side byte of rails (parity and sign of their plan
  // normals).
  const LaneProfile* morphTo = nullptr;
  uint8_t side = 0;
  // Value and flat elements: channels 2 and 3.
  float values[2] = {0.0f, 0.0f};
};

namespace LaneTool {

LaneSweepFrame BisectorFrame(const LaneVec3f& previous, const LaneVec3f& current, const LaneVec3f& next, bool miter);
LaneSweepFrame EndFrame(const LaneVec3f& a, const LaneVec3f& b, bool atEnd);
// Frames of an open polyline (one per point; with a neighbour flag the end
// point only gives the direction) or of a closed ring (3 or more points; a
// repeated last point is not a point of its own, and the last frame copies
// the first).
void BuildSweepFrames(const std::vector<LaneVec3f>& points, bool startNeighbour, bool endNeighbour, bool miter,
                      bool closed, std::vector<LaneSweepFrame>& frames);

// The repeat count and length of a texture along `length`.
LaneRepeatFit FitRepeats(double length, double repeat, bool fitExactly);

// Two triangles per cell of rows x cols points, row-major; `ring` closes
// each row to its first point, `cap` joins the last row to the first.
void GridTriangles(uint32_t rows, uint32_t cols, bool winding, bool ring, bool cap, std::vector<uint32_t>& out);
// The 3 * count - 6 indexes of a strip over count vertices.
void FanTriangles(uint32_t count, bool winding, std::vector<uint32_t>& out);

// Running lengths from 0 (plan lengths with ignoreZ).
void CumulativeLengths(const LaneVec3f* points, size_t count, bool ignoreZ, std::vector<double>& out);
// Ramer-Douglas-Peucker in 3-d; the end points always stay.
void Simplify(const std::vector<LaneVec3f>& points, double tolerance, std::vector<LaneVec3f>& out);

// The 64-bit grid key: the level in bits 48-52 and (as style level) 53-57,
// x in 0-23, y in 24-47, the type in 58-63.
uint64_t MakeGridKey(uint32_t level, uint32_t x, uint32_t y, uint32_t type);
// The triangles of the strip between polyline L (vertices 0 .. a - 1) and
// polyline R (vertices a .. a + b - 1): the cursor that has covered less of
// its line (by half of its next segment's share of the 3-d length) moves
// on. `out` is cleared first; nothing for a side of fewer than one point.
void ZipStripIndexes(const LaneFloat3* positions, size_t a, size_t b, std::vector<uint32_t>& out);
// Per point, the unit vector perpendicular to the polyline that points up
// (a segment (dx, dy, dz) gives (-dx dz, -dy dz, dx^2 + dy^2)); inner
// points average their two segments. (0, 0, 1) where the line has no plan
// length.
void PointNormals(const LaneFloat3* points, size_t count, LaneFloat3* out);

// The 2-d normals of a profile's points: each edge's (dy, -dx) (negated
// with `flip`) added to both its ends, normalised.
void ProfileNormals(const LaneFloatPair* points, size_t count, bool flip, std::vector<LaneFloatPair>& out);

// The sweep of one stripe that SweepProfile and SweepProfileLit run: the
// stripe's points morphed towards `morph` (same point count; null: none),
// with normals when asked.
bool SweepStripe(const LaneSweepInput& input, const LaneProfileStripe& stripe, const LaneProfileStripe* morph,
                 bool normals, LaneSweepOutput& out, bool fitExactly, LRHDElementContext* context);

// Sweeps stripe `stripe` of `profile` over indexes first to last of the
// input: (last - first + 1) x points vertices; false (nothing written) for
// first >= last, a negative index, a missing stripe or a repeat fitting
// that fails. With a context, the builder's pending per-vertex values
// become the length channel unless the context has none.
bool SweepProfile(const LaneSweepInput& input, const LaneProfile& profile, size_t stripe, LaneSweepOutput& out,
                  bool fitExactly, LRHDElementContext* context);
// As SweepProfile, with the stripe's points morphed towards the same
// stripe of `morphTo` (when given) along the sweep, a normal per vertex and
// the style's texture pairs when there is one per profile point.
bool SweepProfileLit(const LaneSweepInput& input, const LaneProfile& profile, size_t stripe, const LaneProfile* morphTo,
                     LaneSweepOutput& out, bool fitExactly, LRHDElementContext* context);

// The element builders: one element per stripe, submitted through the
// builder; the last element, or null.
LaneElementRecord* BuildProfileElement(LRHDElementContext& context, const LaneSweepInput& input,
                                       const LaneProfile& profile, const LaneProfileElementStyle& style);
LaneElementRecord* BuildLitProfileElement(LRHDElementContext& context, const LaneSweepInput& input,
                                          const LaneProfile& profile, const LaneProfileElementStyle& style);
LaneElementRecord* BuildValueProfileElement(LRHDElementContext& context, const LaneSweepInput& input,
                                            const LaneProfile& profile, const LaneProfileElementStyle& style);
LaneElementRecord* BuildFlatProfileElement(LRHDElementContext& context, const LaneSweepInput& input,
                                           const LaneProfile& profile, const LaneProfileElementStyle& style);

struct LaneTilePixel {
  double column, row;
};
LaneTilePixel ToTilePixel(double size, double resolution, double x, double y, double originX, double originY);

}  // namespace LaneTool
}  // namespace lane
