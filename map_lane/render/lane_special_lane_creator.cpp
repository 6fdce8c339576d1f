/*
 * Builds the render elements of special lane groups: a textured strip between the outermost two
 * boundary lines, bands along those lines and rows of marks across the ends. The creator filters a
 * tile's groups and runs a fresh builder on each one that passes. The builder reads the marker
 * state and order switch first, because they decide texture halves, which lines get bands and
 * where marks stand. Geometry goes out through the shared LRHDCreator, whose pending per-vertex
 * values must match the element being submitted, so they are cleared before filling and again
 * after submitting. Link elements are added before the submission and tied to the resulting record
 * afterwards.
 */
#include "map_lane/render/lane_special_lane_creator.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "map_lane/render/grid/lane_render_grid.h"
#include "map_lane/render/lane_band_builder.h"
#include "map_lane/render/lane_boundary_queries.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_mesh_helpers.h"
#include "map_lane/render/lane_tool_values.h"
#include "map_lane/render/lines/lane_marking_mesh.h"

namespace lane {

namespace {

using veld::lnds::LaneGroup;

bool GroupHasCode(const LaneGroup& group, uint8_t code) {
  return AnyBoundarySegment(
      group, [code](const veld::lnds::LaneBoundarySegment& segment) { return SegmentHasCode(segment, code); });
}

// Two points are the least that make a line. Build relies on this check before BuildSurface, which
// reads the first and last point of a side without testing again.
bool Usable(const veld::lnds::LaneGeometry* line) {
  return line != nullptr && line->points != nullptr && line->pointsCnt >= 2;
}

// The bands along a boundary line of a special group.
struct SpecialBand {
  float raise;
  float width;
  float stepSize;
  float uFirst[2];
  float uSecond[2];
};
// The wide band comes first and the narrow one is raised above it. The wide band's u pair is
// swapped between the two styles, so its texture is mirrored on the opposite line; the narrow band
// uses one u value throughout, so its texture does not vary across its width.
constexpr SpecialBand kSpecialBands[] = {
    {0.1f, 1.6f, 0.8f, {0.125f, 0.5f}, {0.5f, 0.125f}},
    {0.15f, 0.4f, 0.3f, {0.0625f, 0.0625f}, {0.0625f, 0.0625f}},
};

}  // namespace

// With a marker state the spread is worked out over twice the gap, so an offset can reach or pass
// the far line: a gap of 5 gives z = 10 and one mark at 5, exactly on that line.
std::vector<double> LaneSpecialMarkOffsets(double gap, int32_t markerState) {
  std::vector<double> offsets;
  const double z = markerState != kLaneMarkerNone ? 2.0 * gap : gap;
  // Written as a negated comparison so that a NaN gap also yields no marks.
  if (!(z >= kLaneSpecialMarkMargin)) return offsets;
  // The span is cut to whole metres before the division, so the second mark appears at 15 m and
  // not at 14.4: 14.9 becomes 14, and 14 / 7.2 truncates to 1. The cut also ensures that n mark
  // lengths fit into z, which keeps the leftover below from going negative.
  const int64_t n = z <= kLaneSpecialSingleMarkGap
                        ? 1
                        : static_cast<int64_t>(static_cast<double>(static_cast<int64_t>(z)) / kLaneSpecialMarkLength);
  if (n <= 1) {
    offsets.push_back(z / 2.0);
    return offsets;
  }
  // The leftover is split into n + 1 equal spaces, and the margin, half a mark length, moves from
  // a slot's edge to its centre. For z = 20 and n = 2 the spaces are 5.6 / 3 = 1.867, so the marks
  // stand at 5.467 and 14.533, each 5.467 from its end.
  const double first =
      (z - kLaneSpecialMarkLength * static_cast<double>(n)) / static_cast<double>(n + 1) + kLaneSpecialMarkMargin;
  const double step = first + kLaneSpecialMarkMargin;
  for (int64_t k = 0; k < n; ++k) offsets.push_back(first + step * static_cast<double>(k));
  return offsets;
}

LaneSpecialCodes ReadSpecialCodes(const LaneGroup& group) {
  LaneSpecialCodes codes;
  const bool doubled = GroupHasCode(group, kLaneSpecialDoubleMarkCode);
  // The double code wins when a group carries both mark codes. The reversed switch is independent
  // of either.
  if (doubled) {
    codes.markerState = kLaneMarkerDouble;
  } else if (GroupHasCode(group, kLaneSpecialMarkCode)) {
    codes.markerState = kLaneMarkerSingle;
  }
  codes.reversed = GroupHasCode(group, kLaneSpecialReversedCode);
  return codes;
}

bool IsSpecialLaneGroup(const LaneGroup& group) {
  return group.mainkey == kLaneKeyObjects &&
         (group.subkey == kLaneSubKeyWideLane ||
          (group.subkey >= kLaneSubKeySpecialFirst && group.subkey <= kLaneSubKeySpecialLast));
}

// Group and creator are held by reference, so both must outlive the builder.
LRHDSpecialLaneBuilder::LRHDSpecialLaneBuilder(const LaneGroup& group, LRHDCreator& creator)
    : m_group(group), m_creator(creator), m_mainKey(group.mainkey), m_subKey(group.subkey) {}

// Without markers both lines get bands. With markers only one does: the first line normally, the
// last line when reversed. The line passed second to BuildEndMarks is where the mark offsets
// start, and in the marked cases it is that same banded line.
void LRHDSpecialLaneBuilder::Build() {
  if (!IsSpecialLaneGroup(m_group)) return;
  const LaneSpecialCodes codes = ReadSpecialCodes(m_group);
  m_markerState = codes.markerState;
  m_reversed = codes.reversed;
  int32_t position = 0;
  const Line* first = FirstLineGeometry(&m_group, position);
  const Line* last = LastBoundaryGeometry(&m_group);
  CZvLRBaseResource* resource = m_creator.Resource();
  // Stays null when there is no resource or no entry for the link; the link helpers below accept
  // that.
  m_linkState = resource != nullptr ? resource->GetTables().links.FindLinkState(m_group.linkId) : nullptr;
  if (!Usable(first) || !Usable(last)) return;
  BuildSurface(*last, *first);
  if (m_reversed) {
    BuildBoundaryLines(*last, true, false);
    if (m_markerState != kLaneMarkerNone) {
      BuildEndMarks(*first, *last);
      return;
    }
    BuildBoundaryLines(*first, false, false);
    BuildEndMarks(*first, *last);
    return;
  }
  if (m_markerState == kLaneMarkerNone) BuildBoundaryLines(*last, true, false);
  BuildBoundaryLines(*first, false, m_markerState == kLaneMarkerDouble);
  BuildEndMarks(*last, *first);
}

// Vertices 0 to a - 1 belong to the left line and a to a + b - 1 to the right one. Positions,
// fades, textures, normals and link values all have to keep this split. Both lines need at least
// two points.
void LRHDSpecialLaneBuilder::BuildSurface(const Line& left, const Line& right) {
  if (!m_creator.IsStyleDrawn(m_mainKey, kLaneSpecialSurfaceSubKey, false)) return;
  const size_t a = left.pointsCnt;
  const size_t b = right.pointsCnt;
  std::vector<LaneFloat3> positions;
  std::vector<float> fades;
  positions.reserve(a + b);
  for (const Line* line : {&left, &right}) {
    for (uint16_t i = 0; i < line->pointsCnt; ++i) {
      const veld::lnds::LaneVec3d& p = line->points[i];
      fades.push_back(LaneTool::EdgeFade(true, p.z));
      positions.push_back(LaneFloat3{static_cast<float>(p.x), static_cast<float>(p.y),
                                     static_cast<float>(p.z) + kLaneSpecialSurfaceLift});
    }
  }
  std::vector<LaneVec3f> side;
  std::vector<double> lengths[2];
  for (int s = 0; s < 2; ++s) {
    side.clear();
    const size_t from = s == 0 ? 0 : a;
    const size_t count = s == 0 ? a : b;
    // Height is zeroed so that lengths are measured in plan, and slopes do not stretch the texture
    // along the strip.
    for (size_t i = 0; i < count; ++i) side.push_back(LaneVec3f{positions[from + i].x, positions[from + i].y, 0.0f});
    LaneTool::CumulativeLengths(side.data(), side.size(), true, lengths[s]);
  }
  const double rightTotal = lengths[1].empty() ? 0.0 : lengths[1].back();
  // The u range from left to right is 0 to 1 without markers, 0.5 to 0 for single and 0.5 to 1 for
  // double, so a marked strip covers only half of the texture's width.
  const float uLeft = m_markerState == kLaneMarkerNone ? 0.0f : 0.5f;
  const float uRight = m_markerState == kLaneMarkerSingle ? 0.0f : 1.0f;
  // Fades are applied only if both lines have a partial one; otherwise the whole strip gets 1.
  const bool partial = LaneTool::HasPartialFade(fades.data(), a) && LaneTool::HasPartialFade(fades.data() + a, b);
  const float layer = m_creator.KeyLayer(m_mainKey, nullptr, nullptr);
  std::vector<LaneFloat4> textures(a + b);
  for (size_t i = 0; i < a + b; ++i) {
    const bool onLeft = i < a;
    const double length = onLeft ? lengths[0][i] : lengths[1][i - a];
    // In the double state v runs backwards, counted from the right line's total for both sides so
    // that they share one zero point. With a right line of 45 m, v goes from 2 at its start to 0
    // at its end.
    const double along = m_markerState == kLaneMarkerDouble ? rightTotal - length : length;
    textures[i] = LaneFloat4{onLeft ? uLeft : uRight, static_cast<float>(along / kLaneSpecialMetresPerRepeat),
                             partial ? fades[i] : 1.0f, layer};
  }
  std::vector<uint32_t> indexes;
  LaneTool::ZipStripIndexes(positions.data(), a, b, indexes);
  std::vector<LaneFloat3> normals(a + b);
  LaneTool::PointNormals(positions.data(), a, normals.data());
  LaneTool::PointNormals(positions.data() + a, b, normals.data() + a);
  m_creator.Values().Pending().clear();
  int32_t linkElement = -1;
  if (HasLinkValues()) {
    // The strip's values run along each of its two lines.
    linkElement = AddLinkElement(kLaneSpecialSurfaceLinkValue);
    m_creator.Values().FillArcLengths(positions.data(), a, nullptr);
    m_creator.Values().FillArcLengths(positions.data() + a, b, nullptr);
  }
  // The state follows the left line, from its first point to its last.
  const LaneElementStateEntry state = StateOf(positions[0], positions[a - 1]);
  uint32_t mainKey = m_mainKey;
  uint32_t subKey = kLaneSpecialSurfaceSubKey;
  LaneElementRecord* record = m_creator.SubmitElement(
      positions.data(), textures.data(), normals.data(), static_cast<int32_t>(a + b), indexes.data(),
      static_cast<int32_t>(indexes.size()), mainKey, subKey, kLaneSpecialSurfaceElementType, false, false,
      m_group.linkId, linkElement >= 0 ? &state : nullptr, nullptr, 0, true);
  m_creator.Values().Pending().clear();
  if (record == nullptr) return;
  record->drawKind = kLaneSpecialSurfaceDrawKind;
  TieLinkElement(linkElement, record, 1);
}

// This can be true with a null link state, when only the creator's value switch is on. Values are
// then filled, but AddLinkElement gives -1 and no element state is passed.
bool LRHDSpecialLaneBuilder::HasLinkValues() const {
  return m_linkState != nullptr || m_creator.CurrentElement().hasValue != 0;
}

LaneElementStateEntry LRHDSpecialLaneBuilder::StateOf(const LaneFloat3& start, const LaneFloat3& end) const {
  LaneElementStateEntry state;
  state.id = m_group.linkId;
  const float from[3] = {start.x, start.y, start.z};
  const float to[3] = {end.x, end.y, end.z};
  std::copy(from, from + 3, state.start);
  std::copy(to, to + 3, state.end);
  return state;
}

int32_t LRHDSpecialLaneBuilder::AddLinkElement(float value) {
  if (m_linkState == nullptr) return -1;
  return static_cast<int32_t>(LaneLinkIndex::AddLinkElement(*m_linkState, m_group.linkId, value));
}

// The element index comes from pointer arithmetic, so the record must still point into the
// creator's current record array. Call this straight after submitting, before another record can
// be added.
void LRHDSpecialLaneBuilder::TieLinkElement(int32_t linkElement, const LaneElementRecord* record, uint16_t secondFlag) {
  if (m_linkState == nullptr || linkElement < 0 || record == nullptr) return;
  LaneLinkElement& element = m_linkState->elements[static_cast<size_t>(linkElement)];
  element.element = static_cast<uint32_t>(record - m_creator.Records().data());
  element.flags[1] = secondFlag;
}

void LRHDSpecialLaneBuilder::BuildBoundaryLines(const Line& line, bool firstStyle, bool vFromEnd) {
  if (!m_creator.IsStyleDrawn(m_mainKey, kLaneSpecialLineSubKey, false)) return;
  std::vector<LaneVec3f> points;
  points.reserve(line.pointsCnt);
  for (uint16_t i = 0; i < line.pointsCnt; ++i) {
    const veld::lnds::LaneVec3d& p = line.points[i];
    points.push_back(
        LaneVec3f{static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z) + kLaneSpecialLineLift});
  }
  // Each band gets a new builder, so no setting carries over from the previous one.
  for (const SpecialBand& spec : kSpecialBands) {
    LRHDBandBuilder band(m_mainKey, m_subKey, &m_creator);
    band.mainKey = m_mainKey;
    band.subKey = kLaneSpecialLineSubKey;
    band.secondSubKey = kLaneSpecialLineSubKey;
    band.elementType = kLaneSpecialGroupElementType;
    band.linkId = m_group.linkId;
    band.raiseHeight = spec.raise;
    band.width = spec.width;
    band.stepSize = spec.stepSize;
    band.offsetSteps = firstStyle ? 1 : -1;
    const float* u = firstStyle ? spec.uFirst : spec.uSecond;
    band.uPair[0] = u[0];
    band.uPair[1] = u[1];
    band.vStart = -1.0;
    band.vEnd = -1.0;
    band.vScale = kLaneSpecialVScale;
    band.secondVScale = 1.0f;
    band.startValue = 0.0f;
    band.endValue = 1.0f;
    band.vFromEnd = vFromEnd ? 1 : 0;
    band.BuildPasses(points, 0.0f);
  }
}

// Sub key 150 gets marks at the start only, 151 at the end only and 152 at both; the wide lane
// gets none. End marks also require the state without markers, so a marked 151 group has no marks
// at all.
void LRHDSpecialLaneBuilder::BuildEndMarks(const Line& p, const Line& q) {
  if (!m_creator.IsStyleDrawn(m_mainKey, kLaneSpecialMarkSubKey, false)) return;
  if (m_subKey == kLaneSubKeyWideLane) return;
  if (p.points == nullptr || q.points == nullptr || p.pointsCnt == 0 || q.pointsCnt == 0) return;
  if (m_subKey == kLaneSubKeySpecialFirst || m_subKey == kLaneSubKeySpecialLast) {
    LaneElementRecord* last = PlaceMarks(p.points[0], q.points[0], kLaneSpecialStartMarkLinkValues);
    // Only the last record of the row receives the uniform value; PlaceMarks returns null if
    // nothing was placed.
    if (last != nullptr) last->uniformValue = kLaneSpecialStartMarkValue;
  }
  if ((m_subKey == kLaneSubKeySpecialMiddle || m_subKey == kLaneSubKeySpecialLast) &&
      m_markerState == kLaneMarkerNone) {
    LaneElementRecord* last =
        PlaceMarks(p.points[p.pointsCnt - 1], q.points[q.pointsCnt - 1], kLaneSpecialEndMarkLinkValues);
    if (last != nullptr) last->uniformValue = kLaneSpecialEndMarkValue;
  }
}

// Offsets are measured from b towards a, so swapping the arguments changes where marks stand once
// the gap is doubled.
LaneElementRecord* LRHDSpecialLaneBuilder::PlaceMarks(const veld::lnds::LaneVec3d& a, const veld::lnds::LaneVec3d& b,
                                                      float markValue) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  const double dz = a.z - b.z;
  const double gap = sqrt(dx * dx + dy * dy + dz * dz);
  const std::vector<double> offsets = LaneSpecialMarkOffsets(gap, m_markerState);
  // Leaves before the division by gap when the lines meet or lie too close together: under 3.6 m
  // without markers, under 1.8 m with them.
  if (offsets.empty() || gap <= 0.0) return nullptr;
  const double d[3] = {dx / gap, dy / gap, dz / gap};

  // Scale (0.7 k, k, k), the turn onto the gap's direction, and the move to
  // the mark's place; the mesh goes through the transform with division.
  double latitude = 0.0;
  LaneLocalToGeo(m_creator.Resource()->GetTables().originMetres, 0.0, 0.0, 0.0, nullptr, &latitude, nullptr);
  // Dividing by the cosine enlarges the mark with latitude: k is about 1.67 at the equator and
  // twice that at 60 degrees. One latitude, the local origin's, serves for all marks.
  const double k = kLaneSpecialMarkSize / (cos(latitude * kLaneSpecialDegrees) * kLaneSpecialMetresPerUnit);
  double turn[16];
  // Only the horizontal direction is used, so on a sloping gap each mark stays level and just its
  // height follows the slope.
  LaneMath::RotationZ(atan2(d[1], d[0]), turn);
  const double c = turn[0];
  const double sn = turn[1];

  const LaneMarkingMesh& mesh = LaneBuiltInMarkingMesh();
  const size_t count = mesh.positions.size();
  const float layer = m_creator.KeyLayer(m_mainKey, nullptr, nullptr);
  const bool lit = m_creator.IsLit();
  std::vector<LaneFloat3> positions(count);
  std::vector<LaneFloat4> textures(count);
  std::vector<LaneFloat3> normals(count);
  LaneElementRecord* last = nullptr;
  for (double along : offsets) {
    vitrel::Matrix4x4f m;
    // The first three rows are the images of the mesh axes and the last is the move. The mesh's x
    // axis lies along the gap and is the one narrowed by 0.7.
    const float values[16] = {static_cast<float>(kLaneSpecialMarkNarrowing * k * c),
                              static_cast<float>(kLaneSpecialMarkNarrowing * k * sn),
                              0.0f,
                              0.0f,
                              static_cast<float>(-k * sn),
                              static_cast<float>(k * c),
                              0.0f,
                              0.0f,
                              0.0f,
                              0.0f,
                              static_cast<float>(k),
                              0.0f,
                              static_cast<float>(b.x + along * d[0]),
                              static_cast<float>(b.y + along * d[1]),
                              static_cast<float>(b.z + along * d[2] + kLaneSpecialSurfaceLift + kLaneSpecialMarkLift),
                              1.0f};
    memcpy(m.m, values, sizeof(values));
    LaneMath::TransformPointsDivide(positions.data(), sizeof(LaneFloat3), mesh.positions.data(), sizeof(LaneVec3f), m,
                                    count);
    for (size_t i = 0; i < count; ++i) {
      textures[i] = LaneFloat4{mesh.texcoords[i][0], mesh.texcoords[i][1], 1.0f, layer};
      const LaneVec3f& n = mesh.normals[i];
      // Normals get the turn alone, without scale or move, so they keep their length.
      normals[i] = LaneFloat3{static_cast<float>(c * n.x - sn * n.y), static_cast<float>(sn * n.x + c * n.y), n.z};
    }
    int32_t linkElement = -1;
    m_creator.Values().Pending().clear();
    if (HasLinkValues()) {
      linkElement = AddLinkElement(kLaneSpecialMarkLinkValue);
      m_creator.Values().Fill(static_cast<int32_t>(count), markValue);
    }
    // A mark's state runs across the gap, from B to A.
    const LaneElementStateEntry state =
        StateOf(LaneFloat3{static_cast<float>(b.x), static_cast<float>(b.y), static_cast<float>(b.z)},
                LaneFloat3{static_cast<float>(a.x), static_cast<float>(a.y), static_cast<float>(a.z)});
    const LaneElementStateEntry* stateOf = linkElement >= 0 ? &state : nullptr;
    uint32_t mainKey = m_mainKey;
    uint32_t subKey = kLaneSpecialMarkSubKey;
    LaneElementRecord* record =
        lit ? m_creator.SubmitLitElement(positions.data(), textures.data(), normals.data(), static_cast<int32_t>(count),
                                         mesh.indexes.data(), static_cast<int32_t>(mesh.indexes.size()), mainKey,
                                         subKey, kLaneSpecialMarkElementType, false, false, m_group.linkId, stateOf,
                                         nullptr, 0)
            : m_creator.SubmitPlainElement(positions.data(), textures.data(), static_cast<int32_t>(count),
                                           mesh.indexes.data(), static_cast<int32_t>(mesh.indexes.size()), mainKey,
                                           subKey, kLaneSpecialMarkElementType, false, false, m_group.linkId, stateOf);
    m_creator.Values().Pending().clear();
    // A refused mark is skipped and the row goes on, so the returned record is the last one that
    // was accepted.
    if (record == nullptr) continue;
    record->drawKind = kLaneSpecialMarkDrawKind;
    TieLinkElement(linkElement, record, 0);
    last = record;
  }
  return last;
}

// Groups whose link base is absent from the road index are skipped. The result is true even if
// nothing was built.
bool LRHDSpecialLaneCreator::CreateSpecialLanes(const veld::lnds::LndsTile& tile,
                                                const LowLevelRoadIndex& lowLevelRoads) {
  const LaneBuildTables& tables = m_creator.Tables();
  for (const LaneGroup& group : tile.laneGroups) {
    if (lowLevelRoads.find(LaneLinkBase(group.linkId)) == lowLevelRoads.end()) continue;
    if (!IsSpecialLaneGroup(group)) continue;
    // The wide lane's style gates every special group, including 150 to 152; the builder then
    // tests the style of each part separately.
    if (!m_creator.IsStyleDrawn(kLaneKeyObjects, kLaneSubKeyWideLane, false)) continue;
    // The marked switch holds for this group only.
    m_creator.SetMarked(tables.markedGroups.count(group.linkId) != 0 ||
                        tables.markedGroups.count(LaneLinkTwin(group.linkId)) != 0);
    // Marker state and link state live in the builder, so a new one per group keeps them from
    // leaking into the next.
    LRHDSpecialLaneBuilder builder(group, m_creator);
    builder.Build();
    m_creator.SetMarked(false);
  }
  return true;
}

}  // namespace lane
