/*
 * Picks at most two boundaries of each lane group, one per side, and sweeps a kerb along those of
 * their segments whose marking codes ask for one. The last usable boundary is swept as side 1 and
 * the first usable one of the first kind 1 group as side 0, with mirrored profiles. Each segment
 * is read for its codes, cut out of the boundary line, thinned and prepared as a path before a
 * profile sweeper without an owner turns it into elements. The creator's marked flag is set for
 * the duration of one group and cleared at its end.
 */
#include "map_lane/render/areas/lane_group_kerb_creator.h"

#include <math.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "map_lane/render/areas/lane_area_builder.h"
#include "map_lane/render/areas/lane_profile_sweeper.h"
#include "map_lane/render/lane_geometry_helpers.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_tool_values.h"

namespace lane {

namespace {

constexpr uint8_t kFadeCode = 255;
constexpr uint32_t kSpanFractions = 3;
constexpr uint32_t kLoweringKeyMarking = 71017;
constexpr float kDimBase = 0.2f;
constexpr float kDimSpan = 0.8f;

bool HasPoints(const veld::lnds::LaneBoundary& b) {
  return b.segments != nullptr && b.segmentCount > 0 && b.geometry.points != nullptr && b.geometry.pointsCnt > 0;
}

// Copies the bytes instead of casting the pointer, which would break the language's aliasing
// rules.
float AsFloat(uint32_t bits) {
  float value = 0.0f;
  memcpy(&value, &bits, sizeof(value));
  return value;
}

}  // namespace

// The first code that applies to the main key decides, and later ones are not read. Under the
// marking key, codes {22, 221} pass over 22 and give an end ramp; under the base key, 22 already
// answers with a kerb without ramps. The flags are reset first, so a false result leaves them all
// clear.
bool LRHDLaneGroupKerbCreator::ReadKerbCodes(uint32_t mainKey, const veld::lnds::LaneBoundarySegment& segment,
                                             LaneKerbCodes& codes) {
  codes = LaneKerbCodes{};
  if (segment.markingCodes == nullptr) return false;
  const bool base = mainKey == kLaneKeyMainBase;
  const bool marking = mainKey == kLoweringKeyMarking;
  if (!base && !marking) return false;
  for (uint8_t i = 0; i < segment.markingCodeCount; ++i) {
    switch (segment.markingCodes[i]) {
      case 22:
        if (base) return true;
        break;
      case 27:
        return true;
      case 220:
        codes.startRamp = true;
        return true;
      case 221:
        codes.endRamp = true;
        return true;
      case 222:
        // This break leaves only the switch, so under the base key the search goes on with the
        // next code.
        if (!marking) break;
        codes.startRamp = codes.steepRamp = true;
        return true;
      case 223:
        if (!marking) break;
        codes.endRamp = codes.steepRamp = true;
        return true;
      default:
        break;
    }
  }
  return false;
}

bool LRHDLaneGroupKerbCreator::CreateKerbs(const veld::lnds::LndsTile& tile) {
  for (const veld::lnds::LaneGroup& group : tile.laneGroups) SweepLaneGroupKerbs(group);
  return true;
}

void LRHDLaneGroupKerbCreator::SweepLaneGroupKerbs(const veld::lnds::LaneGroup& group) {
  LaneBuildTables& tables = m_creator.Tables();
  if (tables.forcedLinks.count(group.linkId) != 0) return;
  // A mark on either the link or its twin is enough.
  const bool marked =
      tables.markedGroups.count(group.linkId) != 0 || tables.markedGroups.count(LaneLinkTwin(group.linkId)) != 0;
  m_creator.SetMarked(marked);
  if (tables.suppressedLaneGroups.count(group.linkId) == 0 && group.boundaryGroups != nullptr) {
    const veld::lnds::LaneBoundary* last = nullptr;
    // The counters are signed so that the downward loops can end below zero.
    for (int32_t g = group.boundaryGroupCount - 1; g >= 0 && last == nullptr; --g) {
      const veld::lnds::LaneBoundaryGroup& boundaries = group.boundaryGroups[g];
      for (int32_t b = boundaries.boundaryCount - 1; boundaries.boundaries != nullptr && b >= 0; --b) {
        if (HasPoints(boundaries.boundaries[b])) {
          last = &boundaries.boundaries[b];
          break;
        }
      }
    }
    if (last != nullptr) SweepBoundary(group, *last, 1);
    for (uint8_t g = 0; g < group.boundaryGroupCount; ++g) {
      const veld::lnds::LaneBoundaryGroup& boundaries = group.boundaryGroups[g];
      if (boundaries.kind != 1 || boundaries.boundaries == nullptr) continue;
      for (uint8_t b = 0; b < boundaries.boundaryCount; ++b) {
        if (!HasPoints(boundaries.boundaries[b])) continue;
        SweepBoundary(group, boundaries.boundaries[b], 0);
        break;
      }
      // Only the first kind 1 group with boundaries is looked at, even when none of its boundaries
      // has points.
      break;
    }
  }
  m_creator.SetMarked(false);
}

void LRHDLaneGroupKerbCreator::SweepBoundary(const veld::lnds::LaneGroup& group,
                                             const veld::lnds::LaneBoundary& boundary, int32_t side) {
  for (uint8_t s = 0; s < boundary.segmentCount; ++s) {
    const veld::lnds::LaneBoundarySegment& segment = boundary.segments[s];
    if (segment.markingCodes == nullptr || segment.markingCodeCount == 0 ||
        LRHDCreator::HasZeroCode(segment.markingCodes, segment.markingCodeCount)) {
      continue;
    }
    const bool fade = std::find(segment.markingCodes, segment.markingCodes + segment.markingCodeCount, kFadeCode) !=
                      segment.markingCodes + segment.markingCodeCount;
    LaneKerbCodes codes;
    if (!ReadKerbCodes(group.mainkey, segment, codes)) continue;
    if (!m_creator.IsStyleDrawn(kLaneKerbStyleMainKey, kLaneKerbStyleSubKey, false)) continue;
    const std::vector<LaneVec3f> span = LaneTool::ExtractSpan(boundary.geometry, segment.coded);
    LRHDAreaElementBuilder::Points points;
    LRHDAreaElementBuilder::Fades fades;
    for (const LaneVec3f& p : span) {
      points.push_back(LaneFloat3{p.x, p.y, static_cast<float>(LaneTool::RoundHeight(p.z))});
      // The fade is split from the same z value that the height is rounded from. With the fade
      // code it is mapped to 0.2 to 1.0, so a split fade of 0.5 gives 0.6; without the code it is
      // 1.
      fades.push_back(fade ? kDimBase + kDimSpan * LaneTool::SplitHeight(p.z).fade : 1.0f);
    }
    // Points and fades are thinned together because the sweep needs one fade per path point.
    LRHDAreaElementBuilder::DropClosePoints(points, fades, static_cast<float>(kLaneKerbPointDistance));
    if (points.size() < 2) continue;
    float start = 0.0f;
    float end = 1.0f;
    if (segment.coded.code == kSpanFractions) {
      // Under this code the two span fields hold float bits, the fractions at which the segment
      // starts and ends; otherwise the whole range 0 to 1 is used.
      start = AsFloat(segment.coded.first);
      end = AsFloat(segment.coded.second);
    }
    LaneSweepPath path;
    for (const LaneFloat3& p : points) path.points.push_back(LaneVec3f{p.x, p.y, p.z});
    path.fades = fades;
    if (!LRHDProfileSweeper::PreparePath(path, false)) continue;
    LRHDProfileSweeper sweeper(m_creator, nullptr);
    LaneSweepStyle style;
    style.layer = kLaneKerbLayer;
    style.elementType = kLaneKerbElementType;
    LaneProfile a =
        m_creator.GridType() == kLaneGridTypeDetail ? LaneProfile::KerbA(0.0f) : LaneProfile::ThreePointKerb();
    LaneProfile b = codes.steepRamp ? LaneProfile::LoweredC() : LaneProfile::LoweredB();
    const bool winding = side != 0;
    // Mirroring the profiles also turns their triangles round, which the winding flag for side 0
    // makes up for.
    if (side == 0) {
      for (LaneProfile* profile : {&a, &b}) {
        for (LaneProfileStripe& stripe : profile->stripes) {
          for (LaneFloatPair& p : stripe.points) p.first = -p.first;
        }
      }
    }
    if (m_creator.GridType() != kLaneGridTypeDetail) {
      sweeper.EmitProfileStrips(path, a, start, end, group.linkId, style, winding);
    } else if (codes.startRamp || codes.endRamp) {
      sweeper.EmitPairStrips(path, a, b, start, end, group.linkId, style, codes.startRamp, winding);
    } else {
      style.drawKind = kLaneSweepDrawKindPair;
      // A detailed kerb without a ramp is drawn at full value, whatever fades were computed above.
      path.fades.assign(path.points.size(), 1.0f);
      sweeper.EmitProfileStrips(path, a, start, end, group.linkId, style, winding);
    }
  }
}

}  // namespace lane
