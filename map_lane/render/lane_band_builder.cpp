/*
 * Turns a polyline into strips of paired vertices, two for each point, and keeps each strip as an
 * element. Prepare measures the line and builds one frame per point, an edge step fills firstEdge
 * and secondEdge from those frames, and EmitPass reads both edges to fill the ramp, positions and
 * texture coordinates. The steps share member fields, so they must run in that order. With a
 * creator set, Submit hands each element on before it is stored.
 */
#include "map_lane/render/lane_band_builder.h"

#include <math.h>

#include <algorithm>

#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_tool_values.h"

namespace lane {
namespace {

LanePlacementD BandAcross(double across) { return {across, 0.0, 0.0, static_cast<double>(kLaneOffsetAcross)}; }

// The mode comes from a alone, so both placements must use the same one; those made by BandAcross
// do.
LanePlacementD BandBlend(const LanePlacementD& a, const LanePlacementD& b, double t) {
  return {(1.0 - t) * a.across + t * b.across, (1.0 - t) * a.along + t * b.along, (1.0 - t) * a.up + t * b.up, a.mode};
}

LaneVec3f BandRaised(LaneVec3f p, float by) {
  p.z += by;
  return p;
}

// The layer of a main key: the alias keys fold onto their partners.
uint32_t BandCanonicalMainKey(uint32_t mainKey) {
  if (mainKey == kLaneMainKeyBaseAlias) return kLaneMainKeyBase;
  if (mainKey == kLaneMainKeyEdgeAlias) return kLaneMainKeyEdge;
  return mainKey;
}

}  // namespace

LRHDBandBuilder::LRHDBandBuilder(uint32_t sourceMain, uint32_t sourceSub, LRHDCreator* creator)
    : sourceMainKey(sourceMain), sourceSubKey(sourceSub), m_creator(creator) {}

LRHDBandBuilder::LRHDBandBuilder(uint32_t sourceMain, uint32_t sourceSub, LRHDCreator* creator, const void* dataBlock)
    : secondSubKey(sourceSub),
      sourceMainKey(sourceMain),
      sourceSubKey(sourceSub),
      data(dataBlock),
      m_creator(creator) {}

LRHDBandBuilder::~LRHDBandBuilder() = default;

void LRHDBandBuilder::DefaultOffsets(LanePlacementD& first, LanePlacementD& second) const {
  // With 2 steps of 0.5 and width 0.2 the centre is 1.0 and the edges lie at 0.9 and 1.1.
  const float centre = offsetSteps != 0 ? static_cast<float>(offsetSteps) * stepSize : 0.0f;
  const float half = width / 2.0f;
  first = BandAcross(static_cast<double>(centre - half));
  second = BandAcross(static_cast<double>(centre + half));
}

void LRHDBandBuilder::LaneWidthOffsets(LanePlacementD& first, LanePlacementD& second) const {
  const float laneWidth = m_creator != nullptr ? m_creator->Tables().LaneWidth(linkId) : this->laneWidth;
  // For a lane width of 4.5 the second edge lies at about -0.021 and the first at about -0.513.
  const double inner = -kLaneBandInnerEdgeFactor * static_cast<double>(laneWidth);
  first = BandAcross(inner - static_cast<double>(kLaneBandOuterEdgeFactor * laneWidth));
  second = BandAcross(inner);
}

bool LRHDBandBuilder::Prepare(const std::vector<LaneVec3f>& points, float wall) {
  m_points = points;
  if (m_points.size() < 2) return false;
  LaneTool::CumulativeLengths(m_points.data(), m_points.size(), false, m_distances);
  // Written as a negated comparison so that a NaN length is rejected too.
  if (!(m_distances.back() >= kLaneBandShortestLine)) return false;
  LaneTool::BuildSweepFrames(m_points, false, false, false, false, m_frames);
  // Later steps index frames, distances and points with the same i, so the counts must agree.
  if (m_frames.size() != m_points.size()) return false;
  ScaleFrames();
  wallHeight = wall;
  return true;
}

void LRHDBandBuilder::ScaleFrames() {
  // Factors apply only when there is exactly one per frame; an empty or mismatched list leaves the
  // frames unscaled.
  if (widthFactors.size() != m_frames.size()) return;
  for (size_t i = 0; i < m_frames.size(); ++i) {
    const double f = static_cast<double>(widthFactors[i]);
    m_frames[i].side = {m_frames[i].side.x * f, m_frames[i].side.y * f, m_frames[i].side.z * f};
  }
}

void LRHDBandBuilder::PlaceEdges(const LanePlacementD& first, const LanePlacementD& second) {
  firstEdge.clear();
  secondEdge.clear();
  for (const LaneSweepFrame& frame : m_frames) {
    firstEdge.push_back(BandRaised(LaneTool::PlaceOffsetD(first, frame), raiseHeight));
    secondEdge.push_back(BandRaised(LaneTool::PlaceOffsetD(second, frame), raiseHeight));
  }
}

void LRHDBandBuilder::PlaceMorphedEdges(const LanePlacementD& startFirst, const LanePlacementD& startSecond,
                                        const LanePlacementD& endFirst, const LanePlacementD& endSecond) {
  firstEdge.clear();
  secondEdge.clear();
  // The edges are already cleared here, so EmitPass finds too few of them and makes nothing.
  if (m_distances.size() < m_frames.size()) return;
  const double last = m_distances.back();
  for (size_t i = 0; i < m_frames.size(); ++i) {
    // The blend follows length, not point index, so uneven spacing does not distort it: at
    // distance 3 of 10, t is 0.3.
    const double t = last > kLaneBandShortestLine ? m_distances[i] / last : 0.0;
    firstEdge.push_back(
        BandRaised(LaneTool::PlaceOffsetD(BandBlend(startFirst, endFirst, t), m_frames[i]), raiseHeight));
    secondEdge.push_back(
        BandRaised(LaneTool::PlaceOffsetD(BandBlend(startSecond, endSecond, t), m_frames[i]), raiseHeight));
  }
}

size_t LRHDBandBuilder::Build(const std::vector<LaneVec3f>& points, const std::vector<float>& values, int32_t edgeType,
                              float wall) {
  // Elements pile up over calls, so the result is the growth of the list, not its size.
  const size_t before = m_elements.size();
  pointValues = values;
  if (!Prepare(points, wall)) return 0;
  LanePlacementD defaultFirst, defaultSecond, laneFirst, laneSecond;
  DefaultOffsets(defaultFirst, defaultSecond);
  if (edgeType == kLaneBandEdgeToLaneWidth || edgeType == kLaneBandEdgeFromLaneWidth) {
    LaneWidthOffsets(laneFirst, laneSecond);
    if (edgeType == kLaneBandEdgeToLaneWidth) {
      PlaceMorphedEdges(defaultFirst, defaultSecond, laneFirst, laneSecond);
    } else {
      PlaceMorphedEdges(laneFirst, laneSecond, defaultFirst, defaultSecond);
    }
  } else if (edgeType != kLaneBandEdgeKeep) {
    PlaceEdges(defaultFirst, defaultSecond);
  }
  EmitPass(kLaneBandPassBand);
  if (wallHeight > 0.0f) {
    EmitPass(kLaneBandPassFirstWall);
    EmitPass(kLaneBandPassSecondWall);
  }
  return m_elements.size() - before;
}

size_t LRHDBandBuilder::BuildPasses(const std::vector<LaneVec3f>& points, float wall) {
  const size_t before = m_elements.size();
  if (!Prepare(points, wall)) return 0;
  const int passes = twoPasses != 0 ? 2 : 1;
  for (int p = 0; p < passes; ++p) {
    if (p == 1) {
      // The second pass overwrites the fields that DefaultOffsets and FillPass read, and they keep
      // these values afterwards.
      offsetSteps = secondOffsetSteps;
      uPair[0] = secondUPair[0];
      uPair[1] = secondUPair[1];
      vScale = secondVScale;
      vOffset = secondVOffset;
      subKey = secondSubKey;
      // FillPass may have set this flag because the first scale was near zero; clearing it lets
      // the second scale be judged by itself.
      constantVFlag = 0;
    }
    LanePlacementD first, second;
    DefaultOffsets(first, second);
    PlaceEdges(first, second);
    EmitPass(kLaneBandPassBand);
  }
  // The walls stand on the edges placed last, so after two passes they follow the second band and
  // use its settings.
  if (wallHeight > 0.0f) {
    EmitPass(kLaneBandPassFirstWall);
    EmitPass(kLaneBandPassSecondWall);
  }
  return m_elements.size() - before;
}

double LRHDBandBuilder::RampSlope() const {
  // Line length per unit of ramp value. The floor avoids a division by zero when both values are
  // equal, and the absolute value means that the ramp's direction comes from rampReversed, not
  // from the order of the two values.
  const double span =
      std::max(fabs(static_cast<double>(endValue) - static_cast<double>(startValue)), kLaneBandSlopeFloor);
  return (m_distances.back() - m_distances.front()) / span;
}

void LRHDBandBuilder::EmitPass(int32_t pass) {
  if (elementType == kLaneBandNoElement) return;
  const size_t n = m_points.size();
  if (firstEdge.size() != n || secondEdge.size() != n) return;
  LaneBandElement element;
  const double slope = RampSlope();
  if (kindB == 0 && kindC == 0 && elementType != kLaneBandLengthV) {
    // With values 2 to 4 over a length of 10, slope is 5 and base is 10, so the forward ramp gives
    // (10 + 5) / 5 = 3 at distance 5.
    const double base = static_cast<double>(startValue) * slope;
    const double total = m_distances.back();
    element.rampValues.reserve(2 * n);
    for (size_t i = 0; i < n; ++i) {
      const double d = m_distances[i];
      double value;
      // Reversed, the two forms differ: in the example above, a set rampForm falls from 2 to 0,
      // while the other form falls from 4 to 2, mirroring the forward ramp.
      if (rampForm != 0) {
        value = rampReversed != 0 ? (base - d) / slope : (base + d) / slope;
      } else {
        value = rampReversed != 0 ? (base + (total - d)) / slope : (base + d) / slope;
      }
      // Pushed twice, once for each of the point's two vertices.
      element.rampValues.push_back(static_cast<float>(value));
      element.rampValues.push_back(static_cast<float>(value));
    }
  }
  FillPass(pass, element);
  LaneTool::FanTriangles(static_cast<uint32_t>(2 * n), true, element.indexes);
  element.mainKey = mainKey;
  element.subKey = subKey;
  element.elementType = elementType;
  element.linkId = linkId;
  if (wallFlag != 0) element.flags |= 1u << kLaneBandWallFlagBit;
  // Tests the source sub key, so the second pass's change of subKey does not affect it.
  if (sourceSubKey == kLaneBandLoweredSubKey) element.secondaryType = kLaneBandLoweredSecondaryType;
  element.drawKind = kLaneBandDrawPlain;
  // Without data the element draws plain whatever the kind switches say. With data, C is tested
  // last and overrides the rest, D comes before A, and B counts only together with A.
  if (data != nullptr) {
    element.dataFlag = true;
    if (kindD != 0) {
      element.drawKind = kLaneBandDrawDataD;
    } else if (kindA != 0) {
      element.drawKind = kindB != 0 ? kLaneBandDrawDataB : kLaneBandDrawData;
    }
    if (kindC != 0) element.drawKind = kLaneBandDrawDataC;
  }
  // Must come before the move below, which leaves the element's vectors empty.
  Submit(element);
  m_elements.push_back(std::move(element));
}

void LRHDBandBuilder::Submit(const LaneBandElement& element) {
  if (m_creator == nullptr) return;
  const size_t count = element.positions.size();
  if (element.texcoords.size() != count) return;
  std::vector<LaneFloat3> positions(count);
  std::vector<LaneFloat4> textures(count);
  for (size_t i = 0; i < count; ++i) {
    positions[i] = LaneFloat3{element.positions[i].x, element.positions[i].y, element.positions[i].z};
    const std::array<float, 4>& t = element.texcoords[i];
    textures[i] = LaneFloat4{t[0], t[1], t[2], t[3]};
  }
  // Element type 13 takes no values; the others take their ramp.
  std::vector<float>& pending = m_creator->Values().Pending();
  // Assigned rather than appended, so leftovers from an earlier element vanish and an empty ramp
  // empties the list.
  pending = element.rampValues;
  uint32_t mainKeyOut = element.mainKey;
  uint32_t subKeyOut = element.subKey;
  LaneElementRecord* record = m_creator->SubmitElement(
      positions.data(), textures.data(), nullptr, static_cast<int32_t>(count), element.indexes.data(),
      static_cast<int32_t>(element.indexes.size()), mainKeyOut, subKeyOut, element.elementType, false, false,
      element.linkId, nullptr, nullptr, 0, false);
  if (record == nullptr) {
    // A refused band leaves no values for the next element.
    pending.clear();
    return;
  }
  const uint32_t wallBit = 1u << kLaneBandWallFlagBit;
  // Replaces only the wall bit; the record's other flags stay as the creator set them.
  record->flags = (record->flags & ~wallBit) | (element.flags & wallBit);
  if (element.secondaryType != 0) record->secondaryType = element.secondaryType;
  record->drawKind = static_cast<uint32_t>(element.drawKind);
  if (element.dataFlag) record->dataFlag = 1;
  // The subtraction relies on the record lying inside the creator's Records() table.
  m_submitted.push_back(static_cast<size_t>(record - m_creator->Records().data()));
}

void LRHDBandBuilder::FillPass(int32_t pass, LaneBandElement& element) {
  const size_t n = m_points.size();
  // A scale near zero would flatten v to about 0 along the line, so constantV is used instead. The
  // flag stays set for the wall passes that follow.
  if (fabs(static_cast<double>(vScale)) <= kLaneBandZeroScale) constantVFlag = 1;
  const double total = m_distances.back();
  double from = vStart;
  double to = vEnd;
  if (elementType == kLaneBandLengthV) {
    // Makes v run in length units: with scale 1 and no offset, a point at distance 3 of 10 gets
    // 0.3 * 10 = 3.
    from = 0.0;
    to = total;
  }
  // The step gives the fraction and the override or main key the whole part: step 3 with override
  // 2 gives 2.03. Rail types get the fraction alone. The signed 64-bit difference keeps a key
  // below the base negative instead of wrapping.
  float layer = static_cast<float>(layerStep) * kLaneBandLayerStep;
  if (elementType != kLaneElementRailA && elementType != kLaneElementRailB) {
    layer += layerOverride >= 1 ? static_cast<float>(layerOverride)
                                : static_cast<float>(static_cast<int64_t>(BandCanonicalMainKey(mainKey)) -
                                                     static_cast<int64_t>(kLaneMainKeyBase));
  }
  const float u0 = swapU != 0 ? uPair[1] : uPair[0];
  const float u1 = swapU != 0 ? uPair[0] : uPair[1];
  const double sign = negateV != 0 ? -1.0 : 1.0;
  element.positions.resize(2 * n);
  element.texcoords.resize(2 * n);
  for (size_t i = 0; i < n; ++i) {
    switch (pass) {
      case kLaneBandPassFirstWall:
        // Across the passes the pairs run up the first wall, over the band at wall height and down
        // the second wall, hence the swapped order in the second wall.
        element.positions[2 * i] = firstEdge[i];
        element.positions[2 * i + 1] = BandRaised(firstEdge[i], wallHeight);
        break;
      case kLaneBandPassSecondWall:
        element.positions[2 * i] = BandRaised(secondEdge[i], wallHeight);
        element.positions[2 * i + 1] = secondEdge[i];
        break;
      default:
        element.positions[2 * i] = BandRaised(firstEdge[i], wallHeight);
        element.positions[2 * i + 1] = BandRaised(secondEdge[i], wallHeight);
        break;
    }
    float v = constantV;
    if (constantVFlag == 0) {
      const double f = total > 0.0 ? (vFromEnd != 0 ? (total - m_distances[i]) / total : m_distances[i] / total) : 0.0;
      // Only the difference of to and from counts; from itself is never added, so vStart 2 and
      // vEnd 5 span 3 starting at vOffset. Equal ends, as by default, give a constant v.
      v = static_cast<float>(static_cast<double>(vScale) * sign * (static_cast<double>(vOffset) + f * (to - from)));
    }
    float value = 1.0f;
    // Explicit values win over heights, but only with one per point; otherwise the value falls
    // back to the height fade or to 1.
    if (pointValues.size() == firstEdge.size()) {
      value = pointValues[i];
    } else if (heightsAsValues != 0) {
      // Uses the input point's z, before raiseHeight or the wall height is added.
      value = LaneTool::EdgeFade(true, static_cast<double>(m_points[i].z));
    }
    element.texcoords[2 * i] = {u0, v, value, layer};
    element.texcoords[2 * i + 1] = {u1, v, value, layer};
  }
}

}  // namespace lane
