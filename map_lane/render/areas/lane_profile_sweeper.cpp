/*
 * Sweeps cross-section profiles along a path and submits the resulting meshes as elements. In the
 * sweeper, PreparePath must first give the path its distances and frames; StripeMesh then builds
 * one grid of vertices per stripe, SubmitStripe hands it over with per-vertex values, and the Emit
 * methods loop over stripes and set the draw kind. The LaneTool functions below do the geometry
 * for it and also build elements through a context, which ties them to link entries. Both routes
 * share the creator's pending value list, so it must be filled or cleared before each submission.
 */
#include "map_lane/render/areas/lane_profile_sweeper.h"

#include <math.h>

#include <algorithm>

#include "map_lane/render/areas/lane_area_builder.h"
#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_geometry_helpers.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_mesh_helpers.h"
#include "map_lane/render/lane_profile.h"

namespace lane {

namespace {

constexpr double kMinSweepLength = 1e-4;
constexpr float kSweepLayerStep = 0.02f;
constexpr int32_t kSweepCodeEnd = 2;
constexpr int32_t kSweepCodeStart = 3;
constexpr int32_t kSweepCodeReversed = 5;
constexpr float kSweepKerbLayer = 0.02f;
constexpr uint32_t kSweepKerbElementType = 28;
constexpr float kSweepCapU = 0.9714286f;

// The 2-d normal of a stripe at point j (the left normal of its
// neighbouring segments, averaged).
LaneFloatPair StripeNormal(const std::vector<LaneFloatPair>& points, size_t j) {
  double nx = 0.0, ny = 0.0;
  auto add = [&](size_t a, size_t b) {
    const double du = static_cast<double>(points[b].first) - points[a].first;
    const double dv = static_cast<double>(points[b].second) - points[a].second;
    const double length = sqrt(du * du + dv * dv);
    // Repeated profile points have no direction and add nothing to the sum.
    if (length <= 0.0) return;
    nx += -dv / length;
    ny += du / length;
  };
  if (j > 0) add(j - 1, j);
  if (j + 1 < points.size()) add(j, j + 1);
  const double length = sqrt(nx * nx + ny * ny);
  // The fallback points up the profile, for a point whose segments are all empty or whose two
  // normals cancel, as in a fold straight back.
  if (length <= 0.0) return LaneFloatPair{0.0f, 1.0f};
  return LaneFloatPair{static_cast<float>(nx / length), static_cast<float>(ny / length)};
}

// Negates the across coordinate, moving the profile to the other side of the path. This reverses
// the triangles' orientation, so callers pair it with winding false.
void Mirror(LaneProfile& profile) {
  for (LaneProfileStripe& stripe : profile.stripes) {
    for (LaneFloatPair& p : stripe.points) p.first = -p.first;
  }
}

}  // namespace

LRHDProfileSweeper::LRHDProfileSweeper(LRHDCreator& creator, const LRHDAreaElementBuilder* owner)
    : m_creator(creator), m_owner(owner) {}

// An owner with the special sub key gives types 24 and 25, and any other owner or none gives 26
// and 27; the odd number is for the reversed code. Code 5 with that owner is therefore 25 and
// without an owner 27, while the start and end codes stay on the even type.
int32_t LRHDProfileSweeper::ElementTypeOf(int32_t code) const {
  const bool ownedBy144 = m_owner != nullptr && m_owner->Area().subkey == kLaneAreaSubCrossingB;
  if (code == kSweepCodeEnd || code == kSweepCodeStart) return ownedBy144 ? 24 : 26;
  const int32_t reversed = code == kSweepCodeReversed ? 1 : 0;
  if (m_owner == nullptr) return 26 + reversed;
  return 24 + (ownedBy144 ? 0 : 2) + reversed;
}

// Must succeed before a path is swept, since StripeMesh refuses a path without one frame and one
// distance per point. Old results are cleared first, so a path can be prepared again after its
// points change. A path shorter than 1e-4 is rejected because it gives no usable direction.
bool LRHDProfileSweeper::PreparePath(LaneSweepPath& path, bool closed) {
  path.distances.clear();
  path.frames.clear();
  if (path.points.empty()) return false;
  LaneTool::CumulativeLengths(path.points.data(), path.points.size(), false, path.distances);
  if (path.distances.empty() || path.distances.back() < kMinSweepLength) return false;
  LaneTool::BuildSweepFrames(path.points, false, false, true, closed, path.frames);
  return path.frames.size() == path.points.size();
}

void LRHDProfileSweeper::SweepRunProfile(const Points& points, const Fades& fades, int32_t side, float start, float end,
                                         uint64_t linkId, int32_t code) {
  // The fades become one texture value per path point, so the two counts must agree.
  if (points.size() < 2 || fades.size() != points.size()) return;
  LaneProfile a = LaneProfile::KerbA(code == kSweepCodeReversed ? kLaneSweepReversedKerbOffset : 0.0f);
  // The flat shape takes its width from the lane of this link. It is used only by the start and
  // end codes, which blend between it and the kerb.
  LaneProfile b = LaneProfile::FlatShape(kLaneSweepBandWidthShare * m_creator.Tables().LaneWidth(linkId));
  // Side 0 mirrors the profiles, and their triangles turn the other way.
  const bool winding = side != 0;
  if (side == 0) {
    Mirror(a);
    Mirror(b);
  }
  LaneSweepPath path;
  path.points.reserve(points.size());
  for (const LaneFloat3& p : points) path.points.push_back(LaneVec3f{p.x, p.y, p.z});
  path.fades = fades;
  if (!PreparePath(path, false)) return;
  LaneSweepStyle style;
  style.layer = kSweepLayerStep;
  style.elementType = static_cast<uint32_t>(ElementTypeOf(code));
  if (code == kSweepCodeEnd || code == kSweepCodeStart) {
    // For the start code the sweep begins flat and rises to the kerb; for the end code it begins
    // as the kerb and flattens out.
    EmitPairStrips(path, a, b, start, end, linkId, style, code == kSweepCodeStart, winding);
  } else {
    EmitProfileStrips(path, a, start, end, linkId, style, winding);
  }
}

// Takes a prepared path and the profile as it stands, without mirroring, so the winding is fixed.
// It leaves the pending values alone, unlike SubmitStripe, and a draw kind of 0 keeps the one the
// submission gave the record.
void LRHDProfileSweeper::SubmitPlainStripes(LRHDCreator& creator, const LaneSweepPath& path, const LaneProfile& profile,
                                            const LaneSweepStyle& style, uint64_t id, uint32_t drawKind) {
  std::vector<LaneFloat3> positions;
  std::vector<LaneFloat4> textures;
  std::vector<uint32_t> indexes;
  for (const LaneProfileStripe& stripe : profile.stripes) {
    if (!StripeMesh(path, stripe, nullptr, false, style, true, positions, textures, indexes)) continue;
    uint32_t mainKey = style.mainKey;
    uint32_t subKey = style.subKey;
    LaneElementRecord* record = creator.SubmitPlainElement(
        positions.data(), textures.data(), static_cast<int32_t>(positions.size()), indexes.data(),
        static_cast<int32_t>(indexes.size()), mainKey, subKey, style.elementType, stripe.flag != 0, false, id, nullptr);
    if (record != nullptr && drawKind != 0) record->drawKind = drawKind;
  }
}

// Builds one stripe's vertices row by row, one row of m profile points per path point. Returns
// false, so that the caller skips the stripe, when the path is not prepared, the counts disagree
// or no triangles result.
bool LRHDProfileSweeper::StripeMesh(const LaneSweepPath& path, const LaneProfileStripe& stripe,
                                    const LaneProfileStripe* blend, bool reverseBlend, const LaneSweepStyle& style,
                                    bool winding, std::vector<LaneFloat3>& positions, std::vector<LaneFloat4>& textures,
                                    std::vector<uint32_t>& indexes) {
  const size_t n = path.points.size();
  const size_t m = stripe.points.size();
  if (n < 2 || m < 2 || path.frames.size() != n || path.distances.size() != n || path.fades.size() != n) return false;
  // SweepStripe would quietly ignore a morph with another point count and draw the unblended
  // shape, so the mismatch is refused here.
  if (blend != nullptr && blend->points.size() != m) return false;
  // The profile sweep places the points (blended from `blend` to the
  // stripe); the kerb textures are the sweeper's own.
  LaneSweepInput input;
  input.frames = &path.frames;
  input.distances = &path.distances;
  input.first = 0;
  input.last = static_cast<int32_t>(n) - 1;
  input.winding = winding;
  input.stripeClosing = false;
  input.stripeRepeats = false;
  // SweepStripe turns the blend round when fromEnd and reverseMorph differ. Combining fromEnd in
  // here cancels its effect, so reverseBlend alone decides the direction: with fromEnd true and
  // reverseBlend false, reverseMorph is true and nothing is turned.
  input.reverseMorph = blend != nullptr && reverseBlend != blend->fromEnd;
  LaneSweepOutput out;
  // The blend shape goes in as the base and the stripe as the morph target, so without reversal
  // the sweep starts as the blend shape and ends as the stripe. On a 10 m path, 2.5 m in, a point
  // is 0.75 of the blend and 0.25 of the stripe.
  const bool swept = blend != nullptr ? LaneTool::SweepStripe(input, *blend, &stripe, false, out, false, nullptr)
                                      : LaneTool::SweepStripe(input, stripe, nullptr, false, out, false, nullptr);
  if (!swept) return false;
  positions = std::move(out.positions);
  const float lastU = stripe.vValues.empty() ? 0.0f : stripe.vValues.back();
  textures.resize(n * m);
  for (size_t i = 0; i < n; ++i) {
    const double along = path.distances[i] - path.distances[0];
    for (size_t j = 0; j < m; ++j) {
      // Profile points beyond the listed across values take the last one.
      const float uj = j < stripe.vValues.size() ? stripe.vValues[j] : lastU;
      const float u = style.normaliseAcross ? (lastU > 0.0f ? uj / lastU : 0.0f) : uj;
      // Example: with a texture length of 4 and an offset of 0.5, a point 6 m along gets v = 2.0.
      const float v = style.fixedAlong
                          ? style.along
                          : static_cast<float>(style.textureOffset + along / static_cast<double>(stripe.textureLength));
      // The index must follow the row order in which SweepStripe placed the positions, or textures
      // would land on the wrong vertices.
      textures[i * m + j] = LaneFloat4{u, v, path.fades[i], style.layer};
    }
  }
  indexes = std::move(out.indexes);
  return !indexes.empty();
}

LaneElementRecord* LRHDProfileSweeper::SubmitStripe(const LaneSweepPath& path, std::vector<LaneFloat3>& positions,
                                                    std::vector<LaneFloat4>& textures,
                                                    const std::vector<uint32_t>& indexes, const LaneSweepStyle& style,
                                                    const LaneProfileStripe& stripe, uint64_t linkId, float start,
                                                    float end) {
  const size_t columns = stripe.points.size();
  std::vector<float>& pending = m_creator.Values().Pending();
  // Values left by an earlier submission must not reach this element.
  pending.clear();
  // Without an owner, each vertex carries its place between start and end, measured by distance
  // and not by point count. With start 0.2 and end 0.6, the vertices halfway along the path get
  // 0.4. All vertices of a row share the value.
  if (m_owner == nullptr) {
    const double first = path.distances.front();
    const double span = path.distances.back() - first;
    for (size_t i = 0; i < path.points.size(); ++i) {
      const float value =
          static_cast<float>(start + (end - start) * (span > 0.0 ? (path.distances[i] - first) / span : 0.0));
      pending.insert(pending.end(), columns, value);
    }
  }
  uint32_t mainKey = style.mainKey;
  uint32_t subKey = style.subKey;
  LaneElementRecord* record = nullptr;
  if (m_creator.IsLit()) {
    // The stripe's own normals turned into each frame.
    std::vector<LaneFloat3> normals(positions.size());
    for (size_t i = 0; i < path.points.size(); ++i) {
      const LaneSweepFrame& f = path.frames[i];
      for (size_t j = 0; j < columns && i * columns + j < normals.size(); ++j) {
        const LaneFloatPair n = StripeNormal(stripe.points, j);
        // The normal uses the same side and up axes as the positions, so it follows the path's
        // turns and slope.
        normals[i * columns + j] = LaneFloat3{static_cast<float>(f.side.x * n.first + f.up.x * n.second),
                                              static_cast<float>(f.side.y * n.first + f.up.y * n.second),
                                              static_cast<float>(f.side.z * n.first + f.up.z * n.second)};
      }
    }
    record = m_creator.SubmitLitElement(positions.data(), textures.data(), normals.data(),
                                        static_cast<int32_t>(positions.size()), indexes.data(),
                                        static_cast<int32_t>(indexes.size()), mainKey, subKey, style.elementType,
                                        stripe.flag != 0, false, linkId, nullptr, nullptr, 0);
  } else {
    record = m_creator.SubmitPlainElement(positions.data(), textures.data(), static_cast<int32_t>(positions.size()),
                                          indexes.data(), static_cast<int32_t>(indexes.size()), mainKey, subKey,
                                          style.elementType, stripe.flag != 0, false, linkId, nullptr);
  }
  // A failed submission must not leave its values for the next element.
  if (record == nullptr) pending.clear();
  return record;
}

void LRHDProfileSweeper::EmitProfileStrips(const LaneSweepPath& path, const LaneProfile& profile, float start,
                                           float end, uint64_t linkId, const LaneSweepStyle& style, bool winding) {
  for (const LaneProfileStripe& stripe : profile.stripes) {
    // The member buffers are scratch space, refilled for each stripe.
    if (!StripeMesh(path, stripe, nullptr, false, style, winding, m_positions, m_textures, m_indexes)) continue;
    LaneElementRecord* record =
        SubmitStripe(path, m_positions, m_textures, m_indexes, style, stripe, linkId, start, end);
    if (record == nullptr) continue;
    if (m_owner == nullptr) {
      if (style.drawKind != 0) record->drawKind = style.drawKind;
      continue;
    }
    // An owned element is flagged and takes the owned draw kind, whatever the style asks for.
    record->dataFlag = 1;
    record->drawKind = kLaneSweepDrawKindOwned;
  }
}

void LRHDProfileSweeper::EmitPairStrips(const LaneSweepPath& path, const LaneProfile& a, const LaneProfile& b,
                                        float start, float end, uint64_t linkId, const LaneSweepStyle& style,
                                        bool startTransition, bool winding) {
  // Stripes are paired by index, and those without a partner in the other profile are not drawn.
  const size_t count = std::min(a.stripes.size(), b.stripes.size());
  for (size_t s = 0; s < count; ++s) {
    const LaneProfileStripe& stripe = a.stripes[s];
    // The transition flag is inverted here: a start transition runs from b to a without reversal,
    // an end transition is reversed and runs from a to b.
    if (!StripeMesh(path, stripe, &b.stripes[s], !startTransition, style, winding, m_positions, m_textures,
                    m_indexes)) {
      continue;
    }
    LaneElementRecord* record =
        SubmitStripe(path, m_positions, m_textures, m_indexes, style, stripe, linkId, start, end);
    // Unlike single profiles, a pair gets its draw kind from the style or the pair default, with
    // or without an owner.
    if (record != nullptr) record->drawKind = style.drawKind != 0 ? style.drawKind : kLaneSweepDrawKindPair;
  }
}

// Sweeps the kerb, blended with its lowered form when a transition is asked for, and closes both
// ends. If both flags are set, the start transition wins, because only that flag is passed on.
void LRHDProfileSweeper::SweepKerbProfilePair(const Points& points, const Fades& fades, int32_t side, float start,
                                              float end, uint64_t linkId, bool startTransition, bool endTransition) {
  if (points.size() < 2 || fades.size() != points.size()) return;
  LaneProfile a = LaneProfile::KerbA(0.0f);
  LaneProfile b = LaneProfile::LoweredB();
  const bool winding = side != 0;
  if (side == 0) {
    Mirror(a);
    Mirror(b);
  }
  LaneSweepPath path;
  for (const LaneFloat3& p : points) path.points.push_back(LaneVec3f{p.x, p.y, p.z});
  path.fades = fades;
  if (!PreparePath(path, false)) return;
  LaneSweepStyle style;
  style.layer = kSweepKerbLayer;
  style.elementType = kSweepKerbElementType;
  if (startTransition || endTransition) {
    EmitPairStrips(path, a, b, start, end, linkId, style, startTransition, winding);
  } else {
    EmitProfileStrips(path, a, start, end, linkId, style, winding);
  }
  EmitEndCaps(path, a, style, linkId, false, true);
}

// Closes the two open ends of a swept profile with flat polygons shaped like its first stripe;
// further stripes get no cap. The path must be prepared, since each cap lies in the first or last
// frame. The reverse flags turn the triangles of a cap to face the other way.
void LRHDProfileSweeper::EmitEndCaps(const LaneSweepPath& path, const LaneProfile& profile, const LaneSweepStyle& style,
                                     uint64_t linkId, bool reverseStart, bool reverseEnd, uint32_t drawKind) {
  if (path.frames.size() != path.points.size() || path.frames.empty() || profile.stripes.empty() ||
      profile.stripes[0].points.size() < 2) {
    return;
  }
  std::vector<veld::lnds::LaneFloat2> outline;
  for (const LaneFloatPair& p : profile.stripes[0].points) outline.push_back(veld::lnds::LaneFloat2{p.first, p.second});
  LaneCurrentElement& current = m_creator.CurrentElement();
  // The caps write their own value into the shared current element, so the caller's state is kept
  // here and put back after both.
  const LaneCurrentElement saved = current;
  for (int cap = 0; cap < 2; ++cap) {
    const bool atEnd = cap == 1;
    const LaneSweepFrame& frame = atEnd ? path.frames.back() : path.frames.front();
    std::vector<LaneVec3f> placed;
    std::vector<uint32_t> indexes;
    LaneTool::TriangulatePolygon(placed, indexes, frame, outline);
    if (placed.size() < 3 || indexes.empty()) continue;
    if ((atEnd && reverseEnd) || (!atEnd && reverseStart)) {
      // Swapping two corners of each triangle reverses its facing without moving a vertex.
      for (size_t t = 0; t + 2 < indexes.size(); t += 3) std::swap(indexes[t + 1], indexes[t + 2]);
    }
    float lowest = placed[0].z;
    float highest = placed[0].z;
    for (const LaneVec3f& p : placed) {
      lowest = std::min(lowest, p.z);
      highest = std::max(highest, p.z);
    }
    const float span = highest - lowest;
    m_positions.clear();
    m_textures.clear();
    for (const LaneVec3f& p : placed) {
      m_positions.push_back(LaneFloat3{p.x, p.y, p.z});
      // The second texture channel is the vertex's share of the cap's height: between z 10.0 and
      // 10.2, a vertex at 10.15 gets 0.75. A cap without height gets 0, which avoids a division by
      // zero.
      m_textures.push_back(LaneFloat4{kSweepCapU, span > 0.0f ? (p.z - lowest) / span : 0.0f, 1.0f, style.layer});
    }
    // The start cap stands for value 0 and the end cap for 1. One value covers the whole cap, so
    // the per-vertex list is emptied below.
    current.value = atEnd ? 1.0f : 0.0f;
    current.hasValue = 1;
    m_creator.Values().Pending().clear();
    uint32_t mainKey = style.mainKey;
    uint32_t subKey = style.subKey;
    LaneElementRecord* record = nullptr;
    if (m_creator.IsLit()) {
      // The caps face out of the body: forward at the end, backward at the start.
      const double sign = atEnd ? 1.0 : -1.0;
      std::vector<LaneFloat3> normals(m_positions.size(), LaneFloat3{static_cast<float>(sign * frame.forward.x),
                                                                     static_cast<float>(sign * frame.forward.y),
                                                                     static_cast<float>(sign * frame.forward.z)});
      record = m_creator.SubmitLitElement(m_positions.data(), m_textures.data(), normals.data(),
                                          static_cast<int32_t>(m_positions.size()), indexes.data(),
                                          static_cast<int32_t>(indexes.size()), mainKey, subKey, style.elementType,
                                          false, false, linkId, nullptr, nullptr, 0);
    } else {
      record = m_creator.SubmitPlainElement(
          m_positions.data(), m_textures.data(), static_cast<int32_t>(m_positions.size()), indexes.data(),
          static_cast<int32_t>(indexes.size()), mainKey, subKey, style.elementType, false, false, linkId, nullptr);
    }
    if (record != nullptr) record->drawKind = drawKind;
  }
  current = saved;
}

}  // namespace lane

// The LaneTool stripe and profile sweeps, the element builders and the
// element context (lane_mesh_helpers.h): they hand the builder its
// per-vertex values and submissions and tie the elements to the grid
// resource's link states, so they build on both, above the mesh helpers.
namespace lane {
namespace LaneTool {

namespace {

// Maps a profile point into space, u along the frame's side axis and v along its up axis, both
// measured from the anchor.
LaneFloat3 placeInFrame(const LaneSweepFrame& frame, double u, double v) {
  return LaneFloat3{static_cast<float>(frame.anchor.x + frame.side.x * u + frame.up.x * v),
                    static_cast<float>(frame.anchor.y + frame.side.y * u + frame.up.y * v),
                    static_cast<float>(frame.anchor.z + frame.side.z * u + frame.up.z * v)};
}

// The across texture of profile point j.
float acrossTexture(const LaneProfileStripe& stripe, size_t j) {
  const float span = stripe.vValues.empty() ? 0.0f : stripe.vValues.back();
  const float sj = j < stripe.vValues.size() ? stripe.vValues[j] : span;
  float u = span != 0.0f ? sj / span : 0.0f;
  if (stripe.halfTexel) {
    // Mode 2 squeezes the range into 0 to 0.5, and mode 0 runs it from 1 down to 0.5. A share of
    // 0.4 becomes 0.2 or 0.8; other modes leave it as it is.
    if (stripe.halfTexelMode == 2) {
      u *= 0.5f;
    } else if (stripe.halfTexelMode == 0) {
      u = 1.0f - 0.5f * u;
    }
  }
  return u;
}

}  // namespace

// Sweeps one stripe over the frames first to last, both included, and writes rows of m vertices in
// path order. With a morph, the shape changes linearly by distance from the stripe to the morph.
// False means the input cannot be swept or the repeat could not be fitted. With a context, it also
// leaves per-vertex lengths in the builder's pending list, so the caller should submit before
// sweeping again.
bool SweepStripe(const LaneSweepInput& input, const LaneProfileStripe& stripe, const LaneProfileStripe* morph,
                 bool normals, LaneSweepOutput& out, bool fitExactly, LRHDElementContext* context) {
  if (input.frames == nullptr || input.distances == nullptr) return false;
  const std::vector<LaneSweepFrame>& frames = *input.frames;
  const std::vector<double>& d = *input.distances;
  const int32_t first = input.first;
  const int32_t last = input.last;
  // At least two rows are needed to span a strip.
  if (first < 0 || last < 0 || first >= last) return false;
  if (static_cast<size_t>(last) >= frames.size() || static_cast<size_t>(last) >= d.size()) return false;
  const size_t m = stripe.points.size();
  if (m < 2) return false;
  // A morph with another point count cannot be matched point by point, so the stripe is swept
  // unmorphed.
  if (morph != nullptr && morph->points.size() != m) morph = nullptr;
  const double length = d[static_cast<size_t>(last)] - d[static_cast<size_t>(first)];
  double repeat = stripe.textureLength;
  // The repeat is fitted to the swept length only if both the stripe and the input ask for it.
  if (stripe.fitRepeats && input.stripeRepeats) {
    const LaneRepeatFit fit = FitRepeats(length, repeat, fitExactly);
    if (!fit.ok) return false;
    repeat = fit.repeat;
  }
  // Without a positive repeat, v stays 0 and nothing is divided by it.
  const bool hasRepeat = repeat > 0.0;
  const size_t rows = static_cast<size_t>(last - first + 1);
  const size_t count = rows * m;
  out.positions.resize(count);
  out.textures.resize(count);
  out.lengths.resize(count);
  if (normals) out.normals.resize(count);
  // The stripe's points (morphed in double precision).
  std::vector<double> pu(m), pv(m);
  for (size_t j = 0; j < m; ++j) {
    pu[j] = stripe.points[j].first;
    pv[j] = stripe.points[j].second;
  }
  std::vector<LaneFloatPair> points(stripe.points);
  std::vector<LaneFloatPair> profileNormals;
  // Without a morph the cross-section is the same in every row, so its normals are computed once;
  // with one they are redone per row below.
  if (normals && morph == nullptr) ProfileNormals(points.data(), m, stripe.flipTexture, profileNormals);
  // The stripe's own texture pairs apply here only to sweeps with normals; for the others,
  // copyPairs does it later.
  const bool ownPairs = normals && stripe.texturePairs.size() == m;
  const double half = 0.5;
  for (size_t r = 0; r < rows; ++r) {
    const size_t i = static_cast<size_t>(first) + r;
    const double along = d[i] - d[static_cast<size_t>(first)];
    if (morph != nullptr) {
      double t = length > 0.0 ? along / length : 0.0;
      // Example: 2 m into a 10 m sweep, t is 0.2, or 0.8 when the two flags differ.
      if (stripe.fromEnd != input.reverseMorph) t = 1.0 - t;
      for (size_t j = 0; j < m; ++j) {
        pu[j] = morph->points[j].first * t + stripe.points[j].first * (1.0 - t);
        pv[j] = morph->points[j].second * t + stripe.points[j].second * (1.0 - t);
        points[j] = LaneFloatPair{static_cast<float>(pu[j]), static_cast<float>(pv[j])};
      }
      if (normals) ProfileNormals(points.data(), m, stripe.flipTexture, profileNormals);
    }
    double v = 0.0;
    if (hasRepeat) {
      // Counting from the end anchors the pattern at the last frame. With a repeat of 4, a sweep
      // of 10 and a half shift of 1, a point 6 m along gets 4 / 4 - 0 = 1.0 from the end, or 6 / 4
      // + 0.5 = 2.0 from the start.
      v = stripe.fromEnd ? (d[static_cast<size_t>(last)] - d[i]) / repeat - half * ((stripe.halfShift ^ 1) & 1)
                         : along / repeat + half * stripe.halfShift;
    }
    // These values are indexed by path point, not by row, so a sweep that begins later still finds
    // its own; missing ones count as 1.
    const float value =
        input.textureValues != nullptr && i < input.textureValues->size() ? (*input.textureValues)[i] : 1.0f;
    const LaneSweepFrame& frame = frames[i];
    for (size_t j = 0; j < m; ++j) {
      const size_t k = r * m + j;
      out.positions[k] = placeInFrame(frame, pu[j] + input.offset, pv[j]);
      float u = acrossTexture(stripe, j);
      float tv = static_cast<float>(v);
      if (ownPairs) {
        u = stripe.texturePairs[j].first;
        tv = stripe.texturePairs[j].second;
      }
      // The fourth channel is left at 0 for the callers to fill in.
      out.textures[k] = LaneFloat4{u, tv, value, 0.0f};
      out.lengths[k] = static_cast<float>(along);
      if (normals) {
        const LaneFloatPair n = profileNormals[j];
        out.normals[k] = LaneFloat3{static_cast<float>(frame.side.x * n.first + frame.up.x * n.second),
                                    static_cast<float>(frame.side.y * n.first + frame.up.y * n.second),
                                    static_cast<float>(frame.side.z * n.first + frame.up.z * n.second)};
      }
    }
  }
  // Closing needs the consent of both the input and the stripe.
  GridTriangles(static_cast<uint32_t>(rows), static_cast<uint32_t>(m), input.winding,
                input.stripeClosing && stripe.closeRing, input.stripeClosing && stripe.closeEnd, out.indexes);
  if (context != nullptr && context->builder != nullptr && context->noLengthChannel == 0) {
    std::vector<float>& channel = context->builder->Values().Pending();
    channel.clear();
    channel.reserve(count);
    const double lastD = d[static_cast<size_t>(last)];
    const double firstD = d[static_cast<size_t>(first)];
    for (size_t r = 0; r < rows; ++r) {
      const double di = d[static_cast<size_t>(first) + r];
      // A reversed texture measures from the last frame, so the length is largest at the start.
      // Every vertex of a row gets the same value.
      const float along = context->TextureAlong(context->reverseTexture != 0 ? lastD - di : di - firstD);
      channel.insert(channel.end(), m, along);
    }
  }
  return true;
}

namespace {

// Gives null for a missing profile or stripe, which lets a lit sweep go unmorphed where the target
// profile has fewer stripes.
const LaneProfileStripe* stripeOf(const LaneProfile* profile, size_t stripe) {
  return profile != nullptr && stripe < profile->stripes.size() ? &profile->stripes[stripe] : nullptr;
}

// Channels 3 and (when set) 1 of every vertex.
void setChannels(LaneSweepOutput& out, float value, float along) {
  for (LaneFloat4& t : out.textures) {
    t.layer = value;
    // A negative along means not set, and the swept v is kept.
    if (along >= 0.0f) t.v = along;
  }
}

// Copies a profile's texture pairs (one per point) into channels 0 and 1.
void copyPairs(LaneSweepOutput& out, const LaneProfileStripe& stripe) {
  const size_t m = stripe.points.size();
  if (m == 0 || stripe.texturePairs.size() != m) return;
  for (size_t k = 0; k < out.textures.size(); ++k) {
    out.textures[k].u = stripe.texturePairs[k % m].first;
    out.textures[k].v = stripe.texturePairs[k % m].second;
  }
}

// Begin must come before the submission, to open the link entry with the vertex count, and Attach
// after it, to connect that entry to the record. Both calls use the same context, so elements
// cannot be nested between them.
LaneElementRecord* submitPlain(LRHDElementContext& context, LaneSweepOutput& out, const LaneProfileStripe& stripe,
                               const LaneProfileElementStyle& style) {
  uint32_t mainKey = style.mainKey;
  uint32_t subKey = style.subKey;
  context.Begin(static_cast<uint32_t>(out.positions.size()));
  LaneElementRecord* record = context.builder->SubmitPlainElement(
      out.positions.data(), out.textures.data(), static_cast<int32_t>(out.positions.size()), out.indexes.data(),
      static_cast<int32_t>(out.indexes.size()), mainKey, subKey, style.elementType, stripe.flag != 0, false,
      context.linkId, nullptr);
  context.Attach(record);
  return record;
}

// The rails' rules: channel 3 is 1 except inside the builder's gap ranges
// (widened by 0.02), and guard rails carry the plan normal of their
// bottom line in channels 0-1 of every second vertex.
void railChannels(LRHDCreator& builder, const LaneSweepInput& input, LaneSweepOutput& out, size_t m, uint32_t type,
                  uint8_t side) {
  const std::vector<double>& d = *input.distances;
  const double firstD = d[static_cast<size_t>(input.first)];
  const double span = d[static_cast<size_t>(input.last)] - firstD;
  const std::vector<std::pair<float, float>>& gaps = builder.Tables().gapRanges;
  for (size_t k = 0; k < out.textures.size(); ++k) {
    const double fraction = span > 0.0 ? static_cast<double>(out.lengths[k]) / span : 0.0;
    float value = 1.0f;
    for (const auto& gap : gaps) {
      // The widening is in fractions of the sweep, not metres: a gap from 0.40 to 0.50 clears the
      // vertices strictly between 0.38 and 0.52.
      if (fraction > gap.first - kLaneLitGapWidening && fraction < gap.second + kLaneLitGapWidening) value = 0.0f;
    }
    out.textures[k].layer = value;
  }
  if (type != kLaneLitTypeGuardRail) return;
  const float sign = side != 0 ? -1.0f : 1.0f;
  const std::vector<LaneSweepFrame>& frames = *input.frames;
  for (size_t k = 0; k < out.textures.size(); ++k) {
    // The count runs over the whole mesh, so with an even number of profile points the same
    // columns carry the normal in every row. The side picks which half and also the sign.
    if (k % 2 != static_cast<size_t>(side & 1)) {
      out.textures[k].u = 0.0f;
      out.textures[k].v = 0.0f;
      continue;
    }
    const LaneSweepFrame& f = frames[static_cast<size_t>(input.first) + k / m];
    // Only the horizontal part of the side axis is used and scaled to length 1; a vertical axis
    // gives zeros.
    const double length = sqrt(f.side.x * f.side.x + f.side.y * f.side.y);
    out.textures[k].u = length > 0.0 ? sign * static_cast<float>(f.side.x / length) : 0.0f;
    out.textures[k].v = length > 0.0 ? sign * static_cast<float>(f.side.y / length) : 0.0f;
  }
}

// Submits each stripe with the style's two values in the last two texture channels and returns the
// last record made, or null when there was none. A stripe that fails to sweep or submit is skipped
// and the rest still go on.
LaneElementRecord* buildValued(LRHDElementContext& context, const LaneSweepInput& input, const LaneProfile& profile,
                               const LaneProfileElementStyle& style, bool lengthChannel) {
  if (context.builder == nullptr) return nullptr;
  LaneElementRecord* last = nullptr;
  LaneSweepOutput out;
  const bool rail = style.elementType == kLaneLitTypeGuardRail || style.elementType == kLaneLitTypeRail;
  for (size_t s = 0; s < profile.stripes.size(); ++s) {
    const LaneProfileStripe& stripe = profile.stripes[s];
    if (!SweepStripe(input, stripe, nullptr, false, out, false, &context)) continue;
    for (LaneFloat4& t : out.textures) {
      t.w = style.values[0];
      // Rails get 0 here in place of the second value.
      t.layer = rail ? 0.0f : style.values[1];
    }
    if (lengthChannel) {
      // The length along the sweep over the swept length.
      const std::vector<double>& d = *input.distances;
      const double span = d[static_cast<size_t>(input.last)] - d[static_cast<size_t>(input.first)];
      std::vector<float>& channel = context.builder->Values().Pending();
      // Replaces the lengths that SweepStripe may have put in the pending list, so it must follow
      // the sweep and precede the submission. A vertex 3 m into a 12 m sweep gets 0.25.
      channel.resize(out.lengths.size());
      for (size_t k = 0; k < out.lengths.size(); ++k)
        channel[k] = span > 0.0 ? static_cast<float>(out.lengths[k] / span) : 0.0f;
    }
    LaneElementRecord* record = submitPlain(context, out, stripe, style);
    if (record == nullptr) continue;
    record->drawKind = kLaneProfileValueDrawKind;
    last = record;
  }
  return last;
}

}  // namespace

// The plain form: neither normals nor a morph, and false for a stripe index the profile does not
// have.
bool SweepProfile(const LaneSweepInput& input, const LaneProfile& profile, size_t stripe, LaneSweepOutput& out,
                  bool fitExactly, LRHDElementContext* context) {
  const LaneProfileStripe* own = stripeOf(&profile, stripe);
  if (own == nullptr) return false;
  return SweepStripe(input, *own, nullptr, false, out, fitExactly, context);
}

// The lit form adds normals and morphs towards the stripe of the same index in morphTo, if there
// is one.
bool SweepProfileLit(const LaneSweepInput& input, const LaneProfile& profile, size_t stripe, const LaneProfile* morphTo,
                     LaneSweepOutput& out, bool fitExactly, LRHDElementContext* context) {
  const LaneProfileStripe* own = stripeOf(&profile, stripe);
  if (own == nullptr) return false;
  return SweepStripe(input, *own, stripeOf(morphTo, stripe), true, out, fitExactly, context);
}

// Builds one unlit element per stripe and returns the last record, so a caller cannot reach the
// earlier ones through the result. Null means that no stripe was drawn.
LaneElementRecord* BuildProfileElement(LRHDElementContext& context, const LaneSweepInput& input,
                                       const LaneProfile& profile, const LaneProfileElementStyle& style) {
  if (context.builder == nullptr) return nullptr;
  LaneElementRecord* last = nullptr;
  LaneSweepOutput out;
  for (size_t s = 0; s < profile.stripes.size(); ++s) {
    const LaneProfileStripe& stripe = profile.stripes[s];
    if (!SweepProfile(input, profile, s, out, false, &context)) continue;
    setChannels(out, style.value, style.along);
    // Comes after setChannels so that a stripe's own pairs win over the style's along value.
    copyPairs(out, stripe);
    LaneElementRecord* record = submitPlain(context, out, stripe, style);
    if (record == nullptr) continue;
    if (context.owner != nullptr) record->dataFlag = kLaneProfileOwnedDataFlag;
    last = record;
  }
  return last;
}

// Works like BuildProfileElement but with normals, and then adjusts normals and texture channels
// by element type. The order matters: general channels first, then the type's rules, then the
// stripe's own pairs.
LaneElementRecord* BuildLitProfileElement(LRHDElementContext& context, const LaneSweepInput& input,
                                          const LaneProfile& profile, const LaneProfileElementStyle& style) {
  if (context.builder == nullptr) return nullptr;
  LaneElementRecord* last = nullptr;
  LaneSweepOutput out;
  const uint32_t type = style.elementType;
  for (size_t s = 0; s < profile.stripes.size(); ++s) {
    const LaneProfileStripe& stripe = profile.stripes[s];
    if (!SweepProfileLit(input, profile, s, style.morphTo, out, false, &context)) continue;
    const size_t m = stripe.points.size();
    setChannels(out, style.value, style.along);
    if (type == kLaneLitTypeFlatTop) {
      for (size_t k = 0; k < out.normals.size(); ++k) {
        // Vertices 2, 3 and 4 of each group of five are lit as a level top; the groups match the
        // rows only for stripes of five points.
        if (k % 5 > 1) out.normals[k] = LaneFloat3{0.0f, 0.0f, 1.0f};
      }
    } else if (type == kLaneLitTypeBand) {
      for (size_t k = 0; k < out.normals.size(); ++k) {
        // In groups of four, the two middle vertices are lit as level, which matches the rows only
        // for stripes of four points.
        if (k % 4 == 1 || k % 4 == 2) out.normals[k] = LaneFloat3{0.0f, 0.0f, 1.0f};
        out.textures[k].v = kLaneLitBandAlong;
      }
    }
    if (type == kLaneLitTypeGuardRail || type == kLaneLitTypeRail) {
      // Must follow setChannels, because it overwrites the fourth channel with the gap values.
      railChannels(*context.builder, input, out, m, type, style.side);
    }
    // A guard rail keeps its plan normal in the first two channels, which the pairs would
    // overwrite.
    if (type != kLaneLitTypeGuardRail) copyPairs(out, stripe);
    uint32_t mainKey = style.mainKey;
    uint32_t subKey = style.subKey;
    context.Begin(static_cast<uint32_t>(out.positions.size()));
    LaneElementRecord* record = context.builder->SubmitLitElement(
        out.positions.data(), out.textures.data(), out.normals.data(), static_cast<int32_t>(out.positions.size()),
        out.indexes.data(), static_cast<int32_t>(out.indexes.size()), mainKey, subKey, type, stripe.flag != 0, false,
        context.linkId, nullptr, nullptr, 0);
    context.Attach(record);
    if (record == nullptr) continue;
    if (context.owner != nullptr) {
      record->dataFlag = kLaneProfileOwnedDataFlag;
      record->drawKind = kLaneProfileOwnedDrawKind;
    }
    last = record;
  }
  return last;
}

// The length channel is written only when the builder's tables switch it on; the builder is tested
// first because reading the tables needs it.
LaneElementRecord* BuildValueProfileElement(LRHDElementContext& context, const LaneSweepInput& input,
                                            const LaneProfile& profile, const LaneProfileElementStyle& style) {
  return buildValued(context, input, profile, style,
                     context.builder != nullptr && context.builder->Tables().lengthSwitch);
}

// Has the same result as the value form with the length switch off, whatever the tables say.
LaneElementRecord* BuildFlatProfileElement(LRHDElementContext& context, const LaneSweepInput& input,
                                           const LaneProfile& profile, const LaneProfileElementStyle& style) {
  return buildValued(context, input, profile, style, false);
}

}  // namespace LaneTool

// Opens the bookkeeping for one element. Without a holder there is no link entry, and record stays
// -1, which tells Attach to skip that step.
void LRHDElementContext::Begin(uint32_t count) {
  begun = 0;
  vertexCount = count;
  record = -1;
  if (holder == nullptr) return;
  record = static_cast<int32_t>(LaneLinkIndex::AddLinkElement(*holder, linkId, 0.0f));
  // The entry is looked up by index after it has been added, as adding may move the elements.
  LaneLinkElement& entry = holder->elements[static_cast<size_t>(record)];
  entry.level = stateLevel;
  entry.vertexCount = count;
  if (registerRecord != 0) {
    // Registration overrides the state level set just above.
    entry.level = kLaneRegisteredStateLevel;
    entry.registered = 1;
  }
  entry.flag = flag;
}

float LRHDElementContext::TextureAlong(double length) const {
  // A scale near zero would blow up the division, so the texture then stands still at 0.
  // Otherwise, a length of 6 with scale 4 and offset 0.25 gives 1.75.
  if (fabs(textureScale) < kLaneMinTextureScale) return 0.0f;
  return static_cast<float>(length / textureScale + textureOffset);
}

// Finishes what Begin opened. A failed submission passes null and changes nothing here.
void LRHDElementContext::Attach(LaneElementRecord* element) {
  if (element == nullptr || builder == nullptr) return;
  // The submission has taken the pending values when they fit; what is
  // left goes now.
  builder->Values().Attach(element);
  if (holder != nullptr && record >= 0 && static_cast<size_t>(record) < holder->elements.size()) {
    // Stores the record's index, not its address, so the link entry remains valid if the record
    // list moves as it grows. The element must therefore point into the builder's own records.
    holder->elements[static_cast<size_t>(record)].element = static_cast<uint32_t>(element - builder->Records().data());
  }
}

}  // namespace lane
