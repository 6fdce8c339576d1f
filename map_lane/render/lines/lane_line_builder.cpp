/*
 * Turns one polyline into a drawn line element. BuildLine and BuildSegmentLine first store the
 * keys, link id, span and element type in fields, test the style, then hand over to a raised band
 * or a flat swept strip. BuildFlat and AddCaps read those fields back, so calling them directly
 * works with whatever the last entry call left there. The flat path runs profile, path, layer,
 * style, sweep and caps in that order, and stops quietly when a stage has nothing to work on.
 */
#include "map_lane/render/lines/lane_line_builder.h"

#include <string.h>

#include <algorithm>

#include "map_lane/render/areas/lane_profile_sweeper.h"
#include "map_lane/render/lane_band_builder.h"
#include "map_lane/render/lane_geometry_helpers.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_profile.h"
#include "map_lane/render/lines/lane_line_element_builder.h"

namespace lane {
namespace {

constexpr uint32_t kKerbGrid = 14;
constexpr float kRaisedLowHeight = 0.1f;
constexpr float kRaisedHeight = 0.75f;
constexpr float kRaisedShape5Lift = 0.001f;
constexpr float kRaisedWidth = 0.8f;
constexpr float kRaisedShape5Width = 0.82f;
constexpr int32_t kRaisedWideShape = 5;
constexpr float kRaisedStep = 0.4f;
constexpr float kRaisedU[2] = {0.521f, 0.2253f};
constexpr float kRaisedConstantV = 0.2f;
constexpr int32_t kObjectsLayer = 2;
constexpr float kCodeLayerStep = 0.01f;
constexpr double kShortestLine = 1e-4;
constexpr int32_t kMorphToLaneWidth = 2;
constexpr int32_t kMorphFromLaneWidth = 3;

// These types take no end caps in BuildFlat. Within the range, 34 and 36 use the body shape
// profile, while 33 and 35 may morph to the lane width.
bool IsEdgeType(int32_t type) { return type >= 33 && type <= 36; }

}  // namespace

LRHDLineBuilder::LRHDLineBuilder(LRHDCreator& creator) : m_creator(creator) {}

LRHDLineBuilder::LRHDLineBuilder(LRHDCreator& creator, const void* dataIn) : data(dataIn), m_creator(creator) {}

// The accepted range depends on the main key: code 48 passes under an ordinary key but not under
// the objects key, where just 9 and 29 pass.
bool LRHDLineBuilder::IsAcceptedCode(uint32_t mainKeyIn, uint32_t codeIn) {
  if (mainKeyIn == kLaneKeyObjects) return codeIn == kLaneLineObjectsCode || codeIn == kLaneLineObjectsRaisedCode;
  return codeIn >= kLaneLineCodeFirst && codeIn <= kLaneLineCodeLast;
}

bool LRHDLineBuilder::UseRaisedForm() const {
  return m_creator.IsMemoryWarning() || m_creator.Switches().firstBuilderSwitch() != 0 ||
         m_creator.GridType() == static_cast<int32_t>(kKerbGrid);
}

bool LRHDLineBuilder::BuildLine(uint32_t a, uint32_t c, const std::vector<LaneVec3f>& points,
                                const std::vector<float>& pointValues, uint64_t id, int32_t shapeMode, int32_t type) {
  // A plain line has no stretch. Without this reset, a builder used earlier for a segment would
  // still apply that segment's span to the texture.
  span = nullptr;
  linkId = id;
  mainKey = a;
  code = c;
  if (type != 0) {
    elementType = type;
  } else {
    // A refused code does not stop the line here, unlike in BuildSegmentLine. It is built with
    // element type -1 if its style is drawn.
    elementType = IsAcceptedCode(a, c) ? kLaneLineDefaultElementType : kLaneLineRefusedElementType;
  }
  // The result reports the style test alone. True can still mean no geometry, since BuildFlat
  // returns early on an empty profile or a very short path.
  if (!m_creator.IsStyleDrawn(a, c, false)) return false;
  if (UseRaisedForm()) {
    BuildRaised(a, c, points, pointValues, id, false, true, shapeMode);
  } else {
    BuildFlat(a, c, points, pointValues, false, true, false, shapeMode);
  }
  return true;
}

bool LRHDLineBuilder::BuildSegmentLine(uint32_t a, uint32_t c, const std::vector<LaneVec3f>& points,
                                       const std::vector<float>& pointValues, uint64_t id,
                                       const veld::lnds::LaneCodedValue* spanIn, bool reversed, bool kindSwitch,
                                       bool closed) {
  span = spanIn;
  linkId = id;
  mainKey = a;
  code = c;
  if (!IsAcceptedCode(a, c) || !m_creator.IsStyleDrawn(a, c, false)) return false;
  elementType = kLaneLineDefaultElementType;
  if (UseRaisedForm()) {
    // Shape mode 0 means a segment line is neither widened nor morphed. The closed flag matters to
    // the flat form only.
    BuildRaised(a, c, points, pointValues, id, reversed, kindSwitch, 0);
  } else {
    BuildFlat(a, c, points, pointValues, reversed, kindSwitch, closed, 0);
  }
  return true;
}

void LRHDLineBuilder::BuildRaised(uint32_t a, uint32_t c, const std::vector<LaneVec3f>& points,
                                  const std::vector<float>& pointValues, uint64_t id, bool reversed, bool kindB,
                                  int32_t edgeType) {
  LRHDBandBuilder band(a, c, &m_creator, data);
  const bool raisedCode = c == kLaneLineObjectsRaisedCode;
  float raise = 0.0f;
  // Code 29 is lifted by 0.1 with the first builder switch on and by 0.75 otherwise; other codes
  // stay at 0. Shape 5 adds 0.001, giving for example 0.751.
  if (raisedCode) raise = m_creator.Switches().firstBuilderSwitch() != 0 ? kRaisedLowHeight : kRaisedHeight;
  if (edgeType == kRaisedWideShape) raise += kRaisedShape5Lift;
  band.raiseHeight = raise;
  band.width = edgeType == kRaisedWideShape ? kRaisedShape5Width : kRaisedWidth;
  // The switch is negated, so its default of 1 gives an offset of -1 step.
  band.offsetSteps = static_cast<int8_t>(-static_cast<int32_t>(offsetSwitch));
  band.stepSize = kRaisedStep;
  // Without a span the band covers the whole range from 0 to 1.
  band.startValue = span != nullptr ? LaneFloatOfBits(span->first) : 0.0f;
  band.endValue = span != nullptr ? LaneFloatOfBits(span->second) : 1.0f;
  band.vStart = -1.0;
  band.vEnd = -1.0;
  band.uPair[0] = kRaisedU[0];
  band.uPair[1] = kRaisedU[1];
  band.vScale = 1.0f;
  band.secondVScale = 1.0f;
  band.constantVFlag = 1;
  band.constantV = kRaisedConstantV;
  band.kindA = 1;
  band.kindB = kindB ? 1 : 0;
  band.kindC = 0;
  // The band is filed under the objects key whatever key came in. The incoming key survives only
  // in the sub key choice and in the layer below.
  band.mainKey = kLaneKeyObjects;
  band.subKey = band.secondSubKey =
      a == kLaneKeyObjects && raisedCode ? kLaneLineObjectsRaisedCode : kLaneLineObjectsCode;
  band.elementType = static_cast<uint32_t>(elementType);
  band.linkId = id;
  band.SetRampReversed(reversed);
  // The subtraction is done in signed 64 bits, so a key below the base gives a negative layer
  // instead of wrapping around.
  band.layerOverride = a == kLaneKeyObjects
                           ? kObjectsLayer
                           : static_cast<int32_t>(static_cast<int64_t>(a) - static_cast<int64_t>(kLaneKeyMainBase));
  band.Build(points, pointValues, edgeType, 0.0f);
}

void LRHDLineBuilder::BuildFlat(uint32_t a, uint32_t c, const std::vector<LaneVec3f>& points,
                                const std::vector<float>& pointValues, bool reversed, bool registerSwitch, bool closed,
                                int32_t morphMode) {
  (void)registerSwitch;
  // 1. The profile.
  const bool objectsRaised = a == kLaneKeyObjects && c == kLaneLineObjectsRaisedCode;
  LaneProfile profile;
  if (elementType == 34 || elementType == 36) {
    LanePrepareShapeProfile(profile, static_cast<int32_t>(kLaneLineProfileBody));
  } else {
    LanePrepareLineProfile(profile, objectsRaised, !objectsRaised && offsetSwitch != 0);
  }
  // The caps read stripes[0] later, so an empty profile has to end here.
  if (profile.stripes.empty()) return;

  // 2. Lengths and frames.
  LaneSweepPath path;
  path.points = points;
  // Fades must match the points one to one; with any other count the line gets 1.0 at every point.
  if (pointValues.size() == points.size()) {
    path.fades = pointValues;
  } else {
    path.fades.assign(points.size(), 1.0f);
  }
  // PreparePath has to succeed before the distances and frames are used. The next test drops paths
  // whose last distance is below 0.0001.
  if (points.empty() || !LRHDProfileSweeper::PreparePath(path, closed)) return;
  if (path.distances.empty() || path.distances.back() < kShortestLine) return;

  // 3. The layer.
  float layer = 0.0f;
  // Objects lines lie on layer 2, or 2.01 for code 29. Elsewhere the key gives the whole part and
  // the code the fraction: one key above the base with code 49 gives 1 + 2 * 0.01 = 1.02.
  if (a == kLaneKeyObjects) {
    layer = static_cast<float>(kObjectsLayer) + (c == kLaneLineObjectsRaisedCode ? kCodeLayerStep : 0.0f);
  } else {
    layer = static_cast<float>(static_cast<int64_t>(a) - static_cast<int64_t>(kLaneKeyMainBase)) +
            static_cast<float>(static_cast<int64_t>(c) - static_cast<int64_t>(kLaneLineCodeFirst)) * kCodeLayerStep;
  }

  // 5. Texture along the span's stretch.
  LaneSweepStyle style;
  style.mainKey = kLaneKeyObjects;
  style.subKey = objectsRaised ? kLaneLineObjectsRaisedCode : kLaneLineObjectsCode;
  style.elementType = static_cast<uint32_t>(elementType);
  style.layer = layer;
  style.normaliseAcross = false;
  style.drawKind = data != nullptr ? kLaneLineDrawData : kLaneLineDrawPlain;
  if (span != nullptr) style.textureOffset = LaneFloatOfBits(span->first);
  // Only the fades turn round, the points keep their order: {0, 1, 1} becomes {1, 1, 0}. This must
  // happen before the sweep reads them.
  if (reversed) std::reverse(path.fades.begin(), path.fades.end());

  // 6. The sweep, morphed into the lane-width profile for the crossing
  // edges that ask for it.
  LRHDProfileSweeper sweeper(m_creator, nullptr);
  // Comparing the record count after the sweep shows whether a body was emitted; without one, no
  // caps are added.
  const size_t before = m_creator.Records().size();
  // Modes 2 and 3 differ only in the flag passed to EmitPairStrips. The default type 37 does not
  // morph, so a caller must pass 33 or 35.
  if ((elementType == 33 || elementType == 35) &&
      (morphMode == kMorphToLaneWidth || morphMode == kMorphFromLaneWidth)) {
    LaneProfile wide;
    LaneProfile::LaneWidthShape(wide, m_creator.Tables().LaneWidth(linkId));
    FinishLineProfile(wide, true);
    sweeper.EmitPairStrips(path, profile, wide, 0.0f, 1.0f, linkId, style, morphMode == kMorphFromLaneWidth, true);
  } else {
    sweeper.EmitProfileStrips(path, profile, 0.0f, 1.0f, linkId, style, true);
  }
  if (m_creator.Records().size() == before || IsEdgeType(elementType)) return;

  // 7. Caps.
  std::vector<veld::lnds::LaneFloat2> outline;
  for (const LaneFloatPair& p : profile.stripes[0].points) outline.push_back({p.first, p.second});
  // With data, both caps carry the current element's value. Without it, caps need a lane group
  // with code 236, and laneGroup has to be assigned by the caller because the build methods do not
  // set it.
  if (data != nullptr) {
    const float value = m_creator.CurrentElement().value;
    AddCaps(path.frames, path.points.size(), outline, style.mainKey, style.subKey, value, value);
  } else if (laneGroup != nullptr && LRHDCreator::HasCode236(*laneGroup)) {
    AddCaps(path.frames, path.points.size(), outline, style.mainKey, style.subKey, 0.0f, 1.0f);
  }
}

void LRHDLineBuilder::AddCaps(const std::vector<LaneSweepFrame>& frames, size_t pointCount,
                              const std::vector<veld::lnds::LaneFloat2>& outline, uint32_t a, uint32_t w,
                              float startValue, float endValue) {
  if (pointCount == 0 || frames.size() < pointCount || outline.size() < 2) return;
  // The end frame is found through the point count rather than back(), as the guard above lets
  // frames hold more entries than points.
  const LaneSweepFrame* ends[2] = {&frames.front(), &frames[pointCount - 1]};
  const float values[2] = {startValue, endValue};
  std::vector<LaneVec3f> points;
  std::vector<uint32_t> indexes;
  std::vector<std::array<float, 4>> texcoords;
  for (int e = 0; e < 2; ++e) {
    LaneTool::TriangulatePolygon(points, indexes, *ends[e], outline);
    // An end that gives no triangles is skipped alone; the other end still gets its cap.
    if (points.size() < 3 || indexes.empty()) continue;
    LaneTool::CapTextureCoords(points, texcoords);
    // Reversing the whole index list flips the winding of each triangle: 0,1,2 becomes 2,1,0.
    std::reverse(indexes.begin(), indexes.end());
    std::vector<LaneFloat3> positions;
    std::vector<LaneFloat4> textures;
    for (size_t i = 0; i < points.size(); ++i) {
      positions.push_back(LaneFloat3{points[i].x, points[i].y, points[i].z});
      textures.push_back(LaneFloat4{texcoords[i][0], texcoords[i][1], texcoords[i][2], texcoords[i][3]});
    }
    uint32_t mainKeyOut = a;
    uint32_t subKeyOut = w;
    LaneElementRecord* record =
        m_creator.SubmitPlainElement(positions.data(), textures.data(), static_cast<int32_t>(positions.size()),
                                     indexes.data(), static_cast<int32_t>(indexes.size()), mainKeyOut, subKeyOut,
                                     static_cast<uint32_t>(elementType), false, false, linkId, nullptr);
    if (record == nullptr) continue;
    record->uniformValue = values[e];
    record->drawKind = kLaneLineDrawCap;
  }
}

}  // namespace lane
