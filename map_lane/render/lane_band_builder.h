// LRHDBandBuilder: one polyline of creator-local points as a band element:
// a strip between two edge lines placed at lateral offsets in the line's
// sweep frames, lifted by a raise height, optionally with two upright side
// walls, with texture coordinates (u, v, value, layer) and the per-vertex
// ramp values. A creator sets the fields and calls Build or BuildPasses
// once; each element goes through the creator's element submission.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <array>
#include <vector>

#include "map_lane/render/lane_geometry_helpers.h"
#include "map_lane/render/lane_mesh_helpers.h"

namespace lane {

class LRHDCreator;

// Element type 60 builds nothing; type 13 takes v over the line's length
// and carries no ramp values.
constexpr uint32_t kLaneBandNoElement = 60;
constexpr uint32_t kLaneBandLengthV = 13;
// Edge types of Build: morph from the default offsets to the lane-width
// offsets (2), the other way (3), keep the edges already set (4).
constexpr int32_t kLaneBandEdgeToLaneWidth = 2;
constexpr int32_t kLaneBandEdgeFromLaneWidth = 3;
constexpr int32_t kLaneBandEdgeKeep = 4;
// Passes of EmitPass: the band, the first and the second wall.
constexpr int32_t kLaneBandPassBand = 0;
constexpr int32_t kLaneBandPassFirstWall = 1;
constexpr int32_t kLaneBandPassSecondWall = 2;
// Lane-width offsets: the second edge at -0.00468 w, the first a further
// 0.109375 w across.
constexpr double kLaneBandInnerEdgeFactor = 0.00468;
constexpr float kLaneBandOuterEdgeFactor = 0.109375f;
// The lane width of a link id without an entry.
constexpr float kLaneBandDefaultLaneWidth = 4.5f;
constexpr double kLaneBandShortestLine = 1e-4;
constexpr double kLaneBandSlopeFloor = 1e-5;
constexpr double kLaneBandZeroScale = 1e-8;
constexpr float kLaneBandLayerStep = 0.01f;
constexpr uint32_t kLaneBandWallFlagBit = 15;
constexpr uint32_t kLaneBandLoweredSubKey = 17;
constexpr uint32_t kLaneBandLoweredSecondaryType = 7;
// Draw kinds of a band element.
constexpr int32_t kLaneBandDrawPlain = 4;
constexpr int32_t kLaneBandDrawData = 3;
constexpr int32_t kLaneBandDrawDataB = 8;
constexpr int32_t kLaneBandDrawDataC = 10;
constexpr int32_t kLaneBandDrawDataD = 11;
constexpr float kLaneBandDefaultWidth = 0.2f;
constexpr float kLaneBandDefaultConstantV = 0.5f;

// One element a band pass makes, ready for the creator's submission.
struct LaneBandElement {
  std::vector<LaneVec3f> positions;
  std::vector<std::array<float, 4>> texcoords;  // u, v, value, layer
  // The pending per-vertex values (two per point; empty for element type
  // 13 or with kind switch B or C).
  std::vector<float> rampValues;
  std::vector<uint32_t> indexes;
  uint32_t mainKey = 0;
  uint32_t subKey = 0;
  uint32_t elementType = 0;
  uint64_t linkId = 0;
  uint32_t flags = 0;
  uint32_t secondaryType = 0;
  int32_t drawKind = kLaneBandDrawPlain;
  bool dataFlag = false;
};

class LRHDBandBuilder {
 public:
  // Without a creator the elements are only kept (Elements()) and the lane
  // width is the field below; with one, every element is also submitted
  // through the creator and the lane width is the creator's for the link.
  LRHDBandBuilder(uint32_t sourceMainKey, uint32_t sourceSubKey, LRHDCreator* creator = nullptr);
  LRHDBandBuilder(uint32_t sourceMainKey, uint32_t sourceSubKey, LRHDCreator* creator, const void* data);
  virtual ~LRHDBandBuilder();
  LRHDBandBuilder(const LRHDBandBuilder&) = delete;
  LRHDBandBuilder& operator=(const LRHDBandBuilder&) = delete;

  // The band of `points` with edges by `edgeType` and, for a wall height
  // above 0, its two walls. Nothing for fewer than two points or a line
  // shorter than 1e-4. The number of elements made.
  size_t Build(const std::vector<LaneVec3f>& points, const std::vector<float>& pointValues, int32_t edgeType,
               float wallHeight);
  // One band, or two with the second-pass settings, at the default
  // offsets; then the walls. The number of elements made.
  size_t BuildPasses(const std::vector<LaneVec3f>& points, float wallHeight);
  void SetRampReversed(bool reversed) { rampReversed = reversed ? 1 : 0; }

  // The elements made so far, and the positions in the creator's element
  // table (Records()) of those it took; a later submission may move the
  // table, so the positions are kept rather than the records.
  const std::vector<LaneBandElement>& Elements() const { return m_elements; }
  const std::vector<size_t>& Submitted() const { return m_submitted; }
  // Each pass's position in the fields below (for the creator's reads).
  const std::vector<LaneVec3f>& FirstEdge() const { return firstEdge; }
  const std::vector<LaneVec3f>& SecondEdge() const { return secondEdge; }
  const std::vector<double>& Distances() const { return m_distances; }

  std::vector<float> widthFactors;
  std::vector<float> pointValues;
  float startValue = 0.0f;
  float endValue = 1.0f;
  float raiseHeight = 0.0f;
  double vStart = -1.0;
  double vEnd = -1.0;
  float uPair[2] = {0.0f, 0.0f};
  float secondUPair[2] = {0.0f, 0.0f};
  float vOffset = 0.0f;
  float secondVOffset = 0.0f;
  float vScale = 1.0f;
  float secondVScale = 1.0f;
  uint8_t heightsAsValues = 0;
  uint8_t swapU = 0;
  float width = kLaneBandDefaultWidth;
  int8_t offsetSteps = 0;
  int8_t secondOffsetSteps = 0;
  float stepSize = 0.0f;
  uint8_t twoPasses = 0;
  uint8_t kindA = 0;
  uint8_t kindB = 0;
  uint8_t kindC = 0;
  uint8_t constantVFlag = 0;
  uint8_t negateV = 0;
  float constantV = kLaneBandDefaultConstantV;
  uint8_t kindD = 0;
  uint8_t rampReversed = 0;
  uint32_t mainKey = 0;
  uint32_t subKey = 0;
  uint32_t secondSubKey = 0;
  uint32_t sourceMainKey;
  uint32_t sourceSubKey;
  uint32_t elementType = kLaneBandNoElement;
  uint64_t linkId = 0;
  uint32_t layerStep = 0;
  int32_t layerOverride = -1;
  uint8_t vFromEnd = 0;
  float wallHeight = 0.0f;
  uint8_t wallFlag = 0;
  uint8_t rampForm = 0;
  // The lane width of a builder without a creator.
  float laneWidth = kLaneBandDefaultLaneWidth;
  std::vector<LaneVec3f> firstEdge;
  std::vector<LaneVec3f> secondEdge;
  const void* data = nullptr;

  // The offsets of the edges: the default pair (centre at steps x step
  // size, width apart) and the lane-width pair.
  void DefaultOffsets(LanePlacementD& first, LanePlacementD& second) const;
  void LaneWidthOffsets(LanePlacementD& first, LanePlacementD& second) const;

 private:
  bool Prepare(const std::vector<LaneVec3f>& points, float wall);
  void PlaceEdges(const LanePlacementD& first, const LanePlacementD& second);
  void PlaceMorphedEdges(const LanePlacementD& startFirst, const LanePlacementD& startSecond,
                         const LanePlacementD& endFirst, const LanePlacementD& endSecond);
  void ScaleFrames();
  void EmitPass(int32_t pass);
  double RampSlope() const;
  void FillPass(int32_t pass, LaneBandElement& element);
  void Submit(const LaneBandElement& element);

  std::vector<LaneVec3f> m_points;
  std::vector<double> m_distances;
  std::vector<LaneSweepFrame> m_frames;
  std::vector<LaneBandElement> m_elements;
  LRHDCreator* m_creator = nullptr;
  std::vector<size_t> m_submitted;
};

}  // namespace lane
