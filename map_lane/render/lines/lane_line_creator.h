// LRHDLaneLineCreator: the painted lines along the boundaries of every
// lane group (dividers, edge lines, double, dashed and solid lines). For
// each marking code of a boundary segment it makes one line element
// builder of the segment's main key (LRHDSurfaceLineBuilder for 71012 and
// 71013, LRHDMarkingLineBuilder for 71017), lets it set up its line style
// and sweeps the line along the boundary.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "map_lane/data/lane_tile_model.h"
#include "map_lane/render/lines/lane_line_element_builder.h"

namespace lane {

class LRHDCreator;

// Marking codes that steer the creator.
inline constexpr uint8_t kLaneLineCodeShortDash = 170;
inline constexpr uint8_t kLaneLineCodeSideLeft = 227;
inline constexpr uint8_t kLaneLineCodeSideRight = 228;
inline constexpr uint8_t kLaneLineMarkerFirst = 250;
inline constexpr uint8_t kLaneLineMarkerLast = 252;
inline constexpr uint8_t kLaneLineCodeFade = 255;
inline constexpr uint8_t kLaneLineCodeWideA = 18;
inline constexpr uint8_t kLaneLineCodeWideB = 20;
inline constexpr uint8_t kLaneLineKeepCode3SubKey = 162;
// Bits 22 to 30 of a lane group's link id, compared with 3.
inline constexpr uint32_t kLaneLineLinkBitsShift = 22;
inline constexpr uint64_t kLaneLineLinkBitsMask = 0x1FF;
inline constexpr uint64_t kLaneLineLinkBitsValue = 3;

class LRHDSurfaceLineBuilder : public LRHDLineElementBuilder {
 public:
  using LRHDLineElementBuilder::LRHDLineElementBuilder;
  int32_t GetTextureBand() const override;
  bool SetupLineStyle(int32_t lineIndex, int32_t lineCount, bool wideMarking) override;
  int32_t GetSideSign() const override;
  int32_t GetTypeIndex() const override;
  int32_t GetStyleChannel(uint32_t elementType, uint32_t mainKey) const override;
  uint32_t GetElementType() const override;
};

class LRHDMarkingLineBuilder : public LRHDLineElementBuilder {
 public:
  using LRHDLineElementBuilder::LRHDLineElementBuilder;
  int32_t GetTextureBand() const override;
  bool SetupLineStyle(int32_t lineIndex, int32_t lineCount, bool wideMarking) override;
  int32_t GetTypeIndex() const override;
  int32_t GetStyleChannel(uint32_t elementType, uint32_t mainKey) const override;
  uint32_t GetElementType() const override;
  bool IsMarkingLine() const override { return true; }
};

class LRHDLaneLineCreator {
 public:
  explicit LRHDLaneLineCreator(LRHDCreator& creator) : m_creator(creator) {}
  // Whether a tile was given.
  bool Create(veld::lnds::LndsTile* tile);
  // The set-up builder of the code at `position` of the segment, or none.
  // Codes 50 to 75 of main keys 71012 and 71013 are remapped in place.
  std::unique_ptr<LRHDLineElementBuilder> CreateLineBuilder(const veld::lnds::LaneGroup& group,
                                                            veld::lnds::LaneBoundarySegment& segment, uint8_t position,
                                                            int32_t lineIndex, int32_t lineCount, int32_t sideValue,
                                                            int32_t marker);

 private:
  LRHDCreator& m_creator;
};

}  // namespace lane
