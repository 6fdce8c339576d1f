// LRHDLineElementBuilder: one painted line, one marking code at one
// position of a lane boundary segment, laid as a band along the part of the
// boundary that the segment covers. The base holds the band settings in the
// form of LRHDBandBuilder's, lets the subclass (the lane line styles) fill
// the line style, picks the texture columns and hands the settings to a
// band builder, which makes one band, or two for a double line.
//
// LaneTool::TextureBandRange maps a texture band number to a u range of
// the line texture.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/lane_boundary_queries.h"
#include "map_lane/render/lane_mesh_helpers.h"

namespace lane {

class LRHDCreator;

// No code position given.
inline constexpr uint8_t kLaneNoCodePosition = 255;
// Element type of codes without a line: the band builder makes nothing.
inline constexpr uint32_t kLaneLineNoElement = 60;
inline constexpr uint32_t kLaneLineElementType = 11;
// The u range of a texture band outside 1 to 6.
inline constexpr float kLaneTextureColumns = 256.0f;

class LRHDLineElementBuilder {
 public:
  LRHDLineElementBuilder(uint32_t mainKey, uint32_t code, LRHDCreator* creator);
  virtual ~LRHDLineElementBuilder();
  LRHDLineElementBuilder(const LRHDLineElementBuilder&) = delete;
  LRHDLineElementBuilder& operator=(const LRHDLineElementBuilder&) = delete;

  virtual int32_t GetTextureBand() const = 0;
  virtual bool SetupLineStyle(int32_t lineIndex, int32_t lineCount, bool wideMarking) = 0;
  virtual int32_t GetSideSign() const { return 0; }
  virtual int32_t GetTypeIndex() const = 0;
  virtual int32_t GetStyleChannel(uint32_t elementType, uint32_t mainKey) const = 0;
  virtual uint32_t GetElementType() const = 0;
  virtual bool IsMarkingLine() const { return false; }
  virtual bool IsLitLine(uint32_t elementType, uint32_t mainKey) const {
    (void)elementType;
    (void)mainKey;
    return false;
  }

  // Reads the segment's offset step, v range and span, runs the line
  // style and fills what follows from it; false when the style refuses.
  bool Setup(int32_t lineIndex, int32_t lineCount, bool specialLink, bool linkBits, bool wideMarking);
  // Builds the line's elements along the segment's stretch of `geometry`.
  void Sweep(const veld::lnds::LaneGeometry& geometry);
  void SelectTextureBand();

  // Band settings (the band builder's names).
  veld::lnds::LaneCodedValue span{0, 0x00000000u, 0x3F800000u};
  float raiseHeight = 0.0f;
  double vStart = -1.0;
  double vEnd = -1.0;
  float uPair[2] = {0.0f, 0.0f};
  float secondUPair[2] = {0.0f, 0.0f};
  float vOffset = 0.0f;
  float secondVOffset = 0.0f;
  // The pattern pair: 0 gives the band a constant v.
  float vScale = 1.0f;
  float secondVScale = 1.0f;
  uint8_t heightsAsValues = 0;
  // The wide flag.
  uint8_t swapU = 0;
  float width = 0.2f;
  // The component signs.
  int8_t offsetSteps = 0;
  int8_t secondOffsetSteps = 0;
  // The spacing.
  float stepSize = 0.0f;
  // The double flag.
  uint8_t twoPasses = 0;
  uint8_t kindA = 0;
  uint8_t kindB = 0;
  uint8_t kindC = 0;

  uint32_t mainKey;
  uint32_t code;
  uint32_t segmentMainKey = 0;
  uint32_t storedCode = 0;
  uint32_t elementType = 0;
  uint8_t specialLinkFlag = 0;
  const veld::lnds::LaneGroup* laneGroup = nullptr;
  uint8_t linkBitsFlag = 0;
  std::vector<LaneVec3f> points;
  const veld::lnds::LaneBoundarySegment* segment = nullptr;
  uint8_t codePosition = kLaneNoCodePosition;
  LRHDCreator* creator;
  uint8_t keepCode3 = 0;
  uint8_t lineFlag = 0;
  int32_t sideValue = 0;

 protected:
  // Whether the segment lists `value` among its marking codes.
  bool SegmentHas(uint8_t value) const;
};

// A 32-bit word of the tile read as the float of its bits.
inline float LaneFloatOfBits(uint32_t bits) {
  float value = 0.0f;
  memcpy(&value, &bits, sizeof(value));
  return value;
}

namespace LaneTool {
struct LaneUPair {
  float first, second;
};
// The u range of texture band `band` (see the file comment); `widen`
// triples the width (unless `single`) and widens the step by half;
// `single` gives the band's centre column for both values.
LaneUPair TextureBandRange(int32_t band, float& width, float& stepSize, bool widen, bool single);
}  // namespace LaneTool

}  // namespace lane
