#include "map_lane/render/areas/lane_profile_sweeper.h"

#include <math.h>

#include <algorithm>

#include "map_lane/render/areas/lane_area_builder.h"
#include "map_lane/render/lane_geometry_helpers.h"
#include "map_lane/render/lane_hd_creator.h"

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
    if (length <= 0.0) return;
    nx += -dv / length;
    ny += du / length;
  };
  if (j > 0) add(j - 1, j);
  if (j + 1 < points.size()) add(j, j + 1);
  const double length = sqrt(nx * nx + ny * ny);
  if (length <= 0.0) return LaneFloatPair{0.0f, 1.0f};
  return LaneFloatPair{static_cast<float>(nx / length), static_cast<float>(ny / length)};
}

void Mirror(LaneProfile& profile) {
  for (LaneProfileStripe& stripe : profile.stripes) {
    for (LaneFloatPair& p : stripe.points) p.first = -p.first;
  }
}

}  // namespace

LRHDProfileSweeper::LRHDProfileSweeper(LRHDCreator& creator, const LRHDAreaElementBuilder* owner)
    : m_creator(creator), m_owner(owner) {}

int32_t LRHDProfileSweeper::ElementTypeOf(int32_t code) const {
  const bool ownedBy144 = m_owner != nullptr && m_owner->Area().subkey == kLaneAreaSubCrossingB;
  if (code == kSweepCodeEnd || code == kSweepCodeStart) return ownedBy144 ? 24 : 26;
  const int32_t reversed = code == kSweepCodeReversed ? 1 : 0;
  if (m_owner == nullptr) return 26 + reversed;
  return 24 + (ownedBy144 ? 0 : 2) + reversed;
}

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
  if (points.size() < 2 || fades.size() != points.size()) return;
  LaneProfile a = LaneProfile::KerbA(code == kSweepCodeReversed ? kLaneSweepReversedKerbOffset : 0.0f);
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
    EmitPairStrips(path, a, b, start, end, linkId, style, code == kSweepCodeStart, winding);
  } else {
    EmitProfileStrips(path, a, start, end, linkId, style, winding);
  }
}

bool LRHDProfileSweeper::StripeMesh(const LaneSweepPath& path, const LaneProfileStripe& stripe,
                                    const LaneProfileStripe* blend, bool reverseBlend, const LaneSweepStyle& style,
                                    bool winding, std::vector<LaneFloat3>& positions, std::vector<LaneFloat4>& textures,
                                    std::vector<uint32_t>& indexes) {
  const size_t n = path.points.size();
  const size_t m = stripe.points.size();
  if (n < 2 || m < 2 || path.frames.size() != n || path.distances.size() != n || path.fades.size() != n) return false;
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
  input.reverseMorph = blend != nullptr && reverseBlend != blend->fromEnd;
  LaneSweepOutput out;
  const bool swept = blend != nullptr ? LaneTool::SweepStripe(input, *blend, &stripe, false, out, false, nullptr)
                                      : LaneTool::SweepStripe(input, stripe, nullptr, false, out, false, nullptr);
  if (!swept) return false;
  positions = std::move(out.positions);
  const float lastU = stripe.vValues.empty() ? 0.0f : stripe.vValues.back();
  textures.resize(n * m);
  for (size_t i = 0; i < n; ++i) {
    const double along = path.distances[i] - path.distances[0];
    for (size_t j = 0; j < m; ++j) {
      const float uj = j < stripe.vValues.size() ? stripe.vValues[j] : lastU;
      const float u = style.normaliseAcross ? (lastU > 0.0f ? uj / lastU : 0.0f) : uj;
      const float v = style.fixedAlong
                          ? style.along
                          : static_cast<float>(style.textureOffset + along / static_cast<double>(stripe.textureLength));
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
  pending.clear();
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
  if (record == nullptr) pending.clear();
  return record;
}

void LRHDProfileSweeper::EmitProfileStrips(const LaneSweepPath& path, const LaneProfile& profile, float start,
                                           float end, uint64_t linkId, const LaneSweepStyle& style, bool winding) {
  for (const LaneProfileStripe& stripe : profile.stripes) {
    if (!StripeMesh(path, stripe, nullptr, false, style, winding, m_positions, m_textures, m_indexes)) continue;
    LaneElementRecord* record =
        SubmitStripe(path, m_positions, m_textures, m_indexes, style, stripe, linkId, start, end);
    if (record == nullptr) continue;
    if (m_owner == nullptr) {
      if (style.drawKind != 0) record->drawKind = style.drawKind;
      continue;
    }
    record->dataFlag = 1;
    record->drawKind = kLaneSweepDrawKindOwned;
  }
}

void LRHDProfileSweeper::EmitPairStrips(const LaneSweepPath& path, const LaneProfile& a, const LaneProfile& b,
                                        float start, float end, uint64_t linkId, const LaneSweepStyle& style,
                                        bool startTransition, bool winding) {
  const size_t count = std::min(a.stripes.size(), b.stripes.size());
  for (size_t s = 0; s < count; ++s) {
    const LaneProfileStripe& stripe = a.stripes[s];
    if (!StripeMesh(path, stripe, &b.stripes[s], !startTransition, style, winding, m_positions, m_textures,
                    m_indexes)) {
      continue;
    }
    LaneElementRecord* record =
        SubmitStripe(path, m_positions, m_textures, m_indexes, style, stripe, linkId, start, end);
    if (record != nullptr) record->drawKind = style.drawKind != 0 ? style.drawKind : kLaneSweepDrawKindPair;
  }
}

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

void LRHDProfileSweeper::EmitEndCaps(const LaneSweepPath& path, const LaneProfile& profile, const LaneSweepStyle& style,
                                     uint64_t linkId, bool reverseStart, bool reverseEnd, uint32_t drawKind) {
  if (path.frames.size() != path.points.size() || path.frames.empty() || profile.stripes.empty() ||
      profile.stripes[0].points.size() < 2) {
    return;
  }
  std::vector<veld::lnds::LaneFloat2> outline;
  for (const LaneFloatPair& p : profile.stripes[0].points) outline.push_back(veld::lnds::LaneFloat2{p.first, p.second});
  LaneCurrentElement& current = m_creator.CurrentElement();
  const LaneCurrentElement saved = current;
  for (int cap = 0; cap < 2; ++cap) {
    const bool atEnd = cap == 1;
    const LaneSweepFrame& frame = atEnd ? path.frames.back() : path.frames.front();
    std::vector<LaneVec3f> placed;
    std::vector<uint32_t> indexes;
    LaneTool::TriangulatePolygon(placed, indexes, frame, outline);
    if (placed.size() < 3 || indexes.empty()) continue;
    if ((atEnd && reverseEnd) || (!atEnd && reverseStart)) {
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
      m_textures.push_back(LaneFloat4{kSweepCapU, span > 0.0f ? (p.z - lowest) / span : 0.0f, 1.0f, style.layer});
    }
    current.value = atEnd ? 1.0f : 0.0f;
    current.hasValue = 1;
    m_creator.Values().Pending().clear();
    uint32_t mainKey = style.mainKey;
    uint32_t subKey = style.subKey;
    LaneElementRecord* record = nullptr;
    if (m_creator.IsLit()) {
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
