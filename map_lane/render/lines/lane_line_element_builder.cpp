/*
 * Turns one painted line's settings into a call on a band builder, and maps texture band numbers
 * to u ranges of the line texture. Setup has to come first: it reads the segment, lets the
 * subclass's line style adjust the fields, then derives offsets, span, element type and raise
 * height from the result. Sweep then cuts the covered stretch out of the boundary, picks the
 * texture columns and copies the fields across before building the passes. The public fields are
 * the shared state between these steps.
 */
#include "map_lane/render/lines/lane_line_element_builder.h"

#include <string.h>

#include "map_lane/render/lane_band_builder.h"
#include "map_lane/render/lane_geometry_helpers.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_style_keys.h"
#include "map_lane/render/lane_tool_values.h"

namespace lane {
namespace {

// Segment values D and E are read as signed hundredths, so a stored 1250 becomes 12.5.
constexpr float kSegmentValueScale = 0.01f;
constexpr float kSetupUPair[2] = {0.1f, 0.9f};
constexpr float kWidenWidth = 3.0f;
constexpr float kWidenStep = 1.5f;
// The widened ranges of bands 3 and 1.
constexpr float kBand3Wide[2] = {0.447265625f, 0.548828125f};
constexpr float kBand1Wide[2] = {0.048828125f, 0.150390625f};
// Sub keys of the two passes of the paired codes.
constexpr uint32_t kPairSubKeyA = 4;
constexpr uint32_t kPairSubKeyB = 6;
constexpr uint32_t kCodePairRight = 258;
constexpr uint32_t kCodePairLeft = 259;

struct BandColumns {
  int32_t first, last;
};
// Texture columns of bands 1 to 6, looked up by band - 1. The number of rows has to stay equal to
// kLastBand, since the lookup checks the band against that alone.
constexpr BandColumns kBandColumns[] = {{19, 32}, {70, 83}, {121, 134}, {170, 186}, {170, 186}, {223, 236}};
constexpr int32_t kFirstBand = 1;
constexpr int32_t kLastBand = 6;

}  // namespace

namespace LaneTool {

LaneUPair TextureBandRange(int32_t band, float& width, float& stepSize, bool widen, bool single) {
  // A band outside the table returns before width and stepSize are touched, so nothing is widened
  // for it.
  if (band < kFirstBand || band > kLastBand) return single ? LaneUPair{0.5f, 0.5f} : LaneUPair{0.0f, 1.0f};
  if (widen) {
    if (!single) width *= kWidenWidth;
    stepSize *= kWidenStep;
  }
  const BandColumns& c = kBandColumns[band - kFirstBand];
  const float centre = static_cast<float>(c.first + c.last) / 2.0f;
  if (single) return LaneUPair{centre / kLaneTextureColumns, centre / kLaneTextureColumns};
  // The full column spread, not half of it, so the range reaches past the band on both sides. Band
  // 1 has centre 25.5 and r 13, giving 12.5 / 256 to 38.5 / 256, which is kBand1Wide.
  const float r = static_cast<float>(c.last - c.first);
  return LaneUPair{(centre - r) / kLaneTextureColumns, (centre + r) / kLaneTextureColumns};
}

}  // namespace LaneTool

LRHDLineElementBuilder::LRHDLineElementBuilder(uint32_t mainKeyIn, uint32_t codeIn, LRHDCreator* creatorIn)
    : mainKey(mainKeyIn), code(codeIn), creator(creatorIn) {}

LRHDLineElementBuilder::~LRHDLineElementBuilder() = default;

bool LRHDLineElementBuilder::SegmentHas(uint8_t value) const {
  return segment != nullptr && SegmentHasCode(*segment, value);
}

bool LRHDLineElementBuilder::Setup(int32_t lineIndex, int32_t lineCount, bool specialLink, bool linkBits,
                                   bool wideMarking) {
  specialLinkFlag = specialLink ? 1 : 0;
  linkBitsFlag = linkBits ? 1 : 0;
  if (segment != nullptr) {
    // Read before the style runs, so the style can override these fields.
    offsetSteps = static_cast<int8_t>(segment->codeA);
    stepSize = 0.0f;
    vStart = static_cast<double>(static_cast<float>(static_cast<int32_t>(segment->valueD)) * kSegmentValueScale);
    vEnd = static_cast<double>(static_cast<float>(static_cast<int32_t>(segment->valueE)) * kSegmentValueScale);
  }
  uPair[0] = kSetupUPair[0];
  uPair[1] = kSetupUPair[1];
  if (!SetupLineStyle(lineIndex, lineCount, wideMarking)) return false;
  // Split after the style has run, because it may change vStart and the scales. When the style
  // refuses, the offsets, span, element type and raise height keep their previous values.
  vOffset = LaneTool::SplitByStep(vStart, vScale).remainder;
  secondVOffset = LaneTool::SplitByStep(vStart, secondVScale).remainder;
  if (segment != nullptr) span = segment->coded;
  elementType = GetElementType();
  const bool firstSwitch = creator != nullptr && creator->Switches().firstBuilderSwitch() != 0;
  raiseHeight = LaneRaiseHeight(mainKey, code, firstSwitch);
  return true;
}

// Widens width and stepSize in place, so a second call on the same fields multiplies again: width
// 0.2 becomes 0.6, then 1.8. Keys other than objects and main base keep the u ranges they had.
void LRHDLineElementBuilder::SelectTextureBand() {
  const int32_t band = GetTextureBand();
  auto set = [this](const float first[2], const float second[2]) {
    uPair[0] = first[0];
    uPair[1] = first[1];
    secondUPair[0] = second[0];
    secondUPair[1] = second[1];
    width *= kWidenWidth;
    stepSize *= kWidenStep;
  };
  const bool objects = mainKey == kLaneKeyObjects;
  const bool base = mainKey == kLaneKeyMainBase;
  // The two paired codes mirror each other: each takes for its first pass the range that the other
  // uses for its second. Sweep swaps their sub keys in the same way.
  if (objects && code == kCodePairRight) {
    set(kBand3Wide, kBand1Wide);
  } else if (objects && code == kCodePairLeft) {
    set(kBand1Wide, kBand3Wide);
  } else if (base && (code == 14 || code == 15)) {
    set(kBand3Wide, kBand1Wide);
  } else if (base && (code == 12 || code == 13)) {
    set(kBand1Wide, kBand3Wide);
  } else if (objects || base) {
    const LaneTool::LaneUPair pair = LaneTool::TextureBandRange(band, width, stepSize, true, false);
    uPair[0] = secondUPair[0] = pair.first;
    uPair[1] = secondUPair[1] = pair.second;
  }
}

void LRHDLineElementBuilder::Sweep(const veld::lnds::LaneGeometry& geometry) {
  points = LaneTool::ExtractSpan(geometry, span);
  if (points.size() < 2) return;
  SelectTextureBand();
  LRHDBandBuilder band(mainKey, code, creator);
  band.startValue = LaneFloatOfBits(span.first);
  band.endValue = LaneFloatOfBits(span.second);
  band.raiseHeight = raiseHeight;
  band.vStart = vStart;
  band.vEnd = vEnd;
  band.uPair[0] = uPair[0];
  band.uPair[1] = uPair[1];
  band.secondUPair[0] = secondUPair[0];
  band.secondUPair[1] = secondUPair[1];
  band.vOffset = vOffset;
  band.secondVOffset = secondVOffset;
  band.vScale = vScale;
  band.secondVScale = secondVScale;
  band.heightsAsValues = heightsAsValues;
  band.swapU = swapU;
  band.width = width;
  band.offsetSteps = offsetSteps;
  band.secondOffsetSteps = secondOffsetSteps;
  band.stepSize = stepSize;
  band.twoPasses = twoPasses;
  band.kindA = kindA;
  band.kindB = kindB;
  band.kindC = kindC;

  band.linkId = laneGroup != nullptr ? laneGroup->linkId : 0;
  band.wallFlag = lineFlag;
  band.layerOverride = GetStyleChannel(elementType, mainKey);
  band.layerStep = static_cast<uint32_t>(GetTypeIndex());
  band.mainKey = segmentMainKey;
  if (code == kCodePairLeft) {
    band.subKey = kPairSubKeyA;
    band.secondSubKey = kPairSubKeyB;
  } else if (code == kCodePairRight) {
    band.subKey = kPairSubKeyB;
    band.secondSubKey = kPairSubKeyA;
  } else {
    band.subKey = band.secondSubKey = storedCode;
  }
  band.elementType = elementType;
  band.negateV = IsLitLine(elementType, mainKey) ? 1 : 0;
  band.BuildPasses(points, 0.0f);
}

}  // namespace lane
