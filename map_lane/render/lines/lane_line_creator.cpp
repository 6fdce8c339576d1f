/*
 * Walks the lane groups of a tile and sweeps a painted line for each boundary marking code that
 * yields a usable builder. Create gathers the steering codes of a segment, rewrites some codes in
 * the tile, and asks CreateLineBuilder for a builder matching the segment's main key. That method
 * fills in the builder's inputs before Setup, since the SetupLineStyle overrides turn code, side
 * and line position into width, offsets and pattern. The creator's marked flag and current element
 * are shared state, so both are put back after use.
 */
#include "map_lane/render/lines/lane_line_creator.h"

#include "map_lane/render/lane_boundary_queries.h"
#include "map_lane/render/lane_hd_creator.h"
#include "map_lane/render/lane_tool_values.h"

namespace lane {
namespace {

using veld::lnds::LaneBoundarySegment;
using veld::lnds::LaneGroup;

constexpr float kPatternOn = 1.0f;
constexpr float kPatternOff = 0.0f;
constexpr float kLineWidth = 0.2f;
constexpr float kWideLineWidth = 0.48f;
constexpr float kEdgeWidth = 0.84f;
constexpr float kEdgeSpacing = 0.5f;
constexpr float kPairSpacing = 0.2f;
constexpr float kSideSpacing = 0.4f;
constexpr float kMarkingWideWidth = 0.6f;
constexpr float kMarkingWideSpacing = 0.4f;
constexpr float kMarkingOffsetSpacing = 0.8f;
constexpr uint32_t kEdgeLineCode = 17;

// Signs and spacing of the two component lines by the side value.
void BySide(LRHDLineElementBuilder& b) {
  // Steps times stepSize place the pair at 0.4 and 0, at 0 and -0.4, or at 0.2 and -0.2, so the
  // gap between the two lines is 0.4 in each case.
  if (b.sideValue < 0) {
    b.offsetSteps = 1;
    b.secondOffsetSteps = 0;
    b.stepSize = kSideSpacing;
  } else if (b.sideValue > 0) {
    b.offsetSteps = 0;
    b.secondOffsetSteps = -1;
    b.stepSize = kSideSpacing;
  } else {
    b.offsetSteps = 1;
    b.secondOffsetSteps = -1;
    b.stepSize = kPairSpacing;
  }
}

void Pattern(LRHDLineElementBuilder& b, float first, float second) {
  b.vScale = first;
  b.secondVScale = second;
}

// Two thin component lines placed by the side value; the first or the
// second carries the pattern.
void SidedPair(LRHDLineElementBuilder& b, bool patternFirst) {
  if (patternFirst) {
    Pattern(b, kPatternOn, kPatternOff);
  } else {
    Pattern(b, kPatternOff, kPatternOn);
  }
  b.width = kLineWidth;
  // This reads sideValue, which therefore has to be assigned before the style is set up.
  BySide(b);
  b.twoPasses = 1;
}

// Codes 50 to 75 of the surface keys folded onto their line kinds.
uint8_t RemapSurfaceCode(uint8_t code) {
  // The results all lie below 50, so folding a code twice changes nothing; that matters because
  // the caller writes the result back into the tile. For example 55 becomes 5 and stays 5.
  if (code >= 50 && code <= 53) return 3;
  if (code >= 54 && code <= 57) return 5;
  if (code >= 58 && code <= 61) return 6;
  if (code >= 62 && code <= 64) return 8;
  if (code >= 65 && code <= 67) return 10;
  if (code >= 68 && code <= 71) return 12;
  if (code >= 72 && code <= 75) return 14;
  return code;
}

// Looks at nine bits of the id: 3 << 22, which is 12582912, passes whatever the bits outside that
// field hold.
bool LinkBitsAreThree(uint64_t linkId) {
  return ((linkId >> kLaneLineLinkBitsShift) & kLaneLineLinkBitsMask) == kLaneLineLinkBitsValue;
}

// Codes `first` to `last` give `value`, plus the code's distance from
// `first` when `running`.
struct LaneLineCodeRun {
  uint32_t first;
  uint32_t last;
  int32_t value;
  bool running;
};

template <size_t N>
int32_t LineCodeRunValue(const LaneLineCodeRun (&runs)[N], uint32_t code, int32_t fallback) {
  // Bounds are inclusive and the first matching run wins. With kSurfaceLineTypeIndexes, code 44
  // gives 17 + (44 - 43) = 18.
  for (const LaneLineCodeRun& run : runs) {
    if (code < run.first || code > run.last) continue;
    return run.value + (run.running ? static_cast<int32_t>(code - run.first) : 0);
  }
  return fallback;
}

constexpr LaneLineCodeRun kSurfaceLineBands[] = {
    {5, 5, 2, false}, {19, 19, 2, false}, {6, 7, 3, false},   {10, 11, 3, false}, {43, 43, 3, false},
    {8, 9, 1, false}, {12, 13, 4, false}, {44, 45, 4, false}, {14, 15, 5, false}, {16, 17, 6, false},
};
// Codes 3 to 19 give 0 to 16 and codes 43 to 45 continue with 17 to 19, so the indexes have no
// gap. A changed run must keep them from overlapping.
constexpr LaneLineCodeRun kSurfaceLineTypeIndexes[] = {{3, 19, 0, true}, {43, 45, 17, true}};
// Codes without a row, such as 4, 24, 25, 258 and 259, get the fallback band 1 from
// GetTextureBand.
constexpr LaneLineCodeRun kMarkingLineBands[] = {
    {3, 3, 3, false},   {5, 6, 3, false},   {17, 17, 3, false}, {18, 18, 7, false}, {20, 20, 7, false},
    {19, 19, 1, false}, {21, 21, 1, false}, {22, 22, 4, false}, {23, 23, 5, false},
};
// The three runs join up as 0 to 3, 4 to 7 and 8 to 11.
constexpr LaneLineCodeRun kMarkingLineTypeIndexes[] = {{3, 6, 0, true}, {17, 20, 4, true}, {22, 25, 8, true}};

}  // namespace

// ---------------------------------------------------------------------------
// Surface lines (main keys 71012 and 71013)

bool LRHDSurfaceLineBuilder::SetupLineStyle(int32_t, int32_t, bool) {
  // The line index, line count and wide flag play no part for surface lines; the code decides,
  // helped by the side sign or side value.
  switch (code) {
    case 3:
    case 4:
      vScale = kPatternOn;
      width = kLineWidth;
      // The line moves aside only when the segment also holds code 6, 7 or 43; otherwise the sign
      // is 0 and it stays centred.
      offsetSteps = static_cast<int8_t>(GetSideSign());
      stepSize = kPairSpacing;
      return true;
    case 5:
    case 19:
      vScale = kPatternOn;
      width = kWideLineWidth;
      return true;
    case 6:
    case 7:
      vScale = kPatternOff;
      width = kLineWidth;
      return true;
    case 8:
    case 9:
    case 10:
    case 11: {
      // Codes 8 and 9 have the pattern on both lines, 10 and 11 on neither.
      const float pattern = code <= 9 ? kPatternOn : kPatternOff;
      Pattern(*this, pattern, pattern);
      width = kLineWidth;
      offsetSteps = 1;
      secondOffsetSteps = -1;
      stepSize = kPairSpacing;
      twoPasses = 1;
      return true;
    }
    case 12:
    case 13:
    case 14:
    case 15:
      // Codes 12 and 13 put the pattern on the first line, 14 and 15 on the second.
      SidedPair(*this, code <= 13);
      return true;
    case 16:
    case 17:
      vScale = kPatternOn;
      width = kEdgeWidth;
      // Codes 16 and 17 mirror each other: the offset changes sign and swapU flips with it, so the
      // two must be changed together.
      offsetSteps = code == 16 ? -1 : 1;
      stepSize = kEdgeSpacing;
      twoPasses = 0;
      swapU = code == 16 ? 1 : 0;
      return true;
    default:
      return false;
  }
}

// The order of the codes in the segment tells the side, and the first 6, 7 or 43 decides. For
// codes {3, 6} the line at position 0 finds its partner later and gets -1; for {6, 3} the line at
// position 1 gets 1. A segment with fewer than two codes gives 0.
int32_t LRHDSurfaceLineBuilder::GetSideSign() const {
  if (segment == nullptr || segment->markingCodes == nullptr || segment->markingCodeCount < 2 ||
      codePosition == kLaneNoCodePosition || code == 8 || code == 9) {
    return 0;
  }
  for (uint8_t i = 0; i < segment->markingCodeCount; ++i) {
    const uint8_t c = segment->markingCodes[i];
    if (c == 6 || c == 7 || c == 43) return i > codePosition ? -1 : 1;
  }
  return 0;
}

int32_t LRHDSurfaceLineBuilder::GetTextureBand() const { return LineCodeRunValue(kSurfaceLineBands, code, 1); }

int32_t LRHDSurfaceLineBuilder::GetTypeIndex() const { return LineCodeRunValue(kSurfaceLineTypeIndexes, code, 0); }

int32_t LRHDSurfaceLineBuilder::GetStyleChannel(uint32_t, uint32_t key) const {
  return static_cast<int32_t>(static_cast<int64_t>(LaneTool::FoldMainKey(key)) -
                              static_cast<int64_t>(kLaneKeyMainBase));
}

// Covers exactly the codes that SetupLineStyle has a case for, so a new case there needs a change
// here as well.
uint32_t LRHDSurfaceLineBuilder::GetElementType() const {
  return (code >= 3 && code <= 17) || code == 19 ? kLaneLineElementType : kLaneLineNoElement;
}

// ---------------------------------------------------------------------------
// Marking lines (main key 71017)

bool LRHDMarkingLineBuilder::SetupLineStyle(int32_t lineIndex, int32_t lineCount, bool wideMarking) {
  switch (code) {
    case 3:
    case 6:
    case 25: {
      // These lines give way to a code 5 or 19 on the same segment, unless the segment carries a
      // wide marking.
      if ((SegmentHas(5) || SegmentHas(19)) && !wideMarking) return false;
      vScale = kPatternOff;
      width = kLineWidth;
      // Only code 3 goes on to the outer line test, and keepCode3 turns that off.
      if (code != 3 || keepCode3 != 0) return true;
      // The first line gets -1 and the last 1: with a line count of 4 those are indexes 0 and 3. A
      // wide marking cancels this only when specialLinkFlag is 0.
      int8_t sign = 0;
      if (specialLinkFlag == 0) {
        if (lineIndex == 0 && !wideMarking) {
          sign = -1;
        } else if (lineIndex == lineCount - 1 && !wideMarking) {
          sign = 1;
        }
      } else if (lineIndex == 0) {
        sign = -1;
      } else if (lineIndex == lineCount - 1) {
        sign = 1;
      }
      if (sign != 0) {
        // Later queries see the new code, so the type index becomes 4 instead of 0 while the
        // texture band stays 3. The code read from the tile remains in storedCode.
        code = kEdgeLineCode;
        offsetSteps = sign;
        stepSize = kPairSpacing;
      }
      return true;
    }
    case 4:
      vScale = kPatternOn;
      width = kLineWidth;
      offsetSteps = static_cast<int8_t>(GetSideSign());
      // Depends on the width set just above: 2 * 0.2 gives 0.4.
      stepSize = 2.0f * width;
      return true;
    case 18:
    case 20:
      vScale = kPatternOn;
      width = kMarkingWideWidth;
      // Codes 18 and 20 are mirror images, with opposite offset and swapU.
      offsetSteps = code == 18 ? 1 : -1;
      stepSize = kMarkingWideSpacing;
      swapU = code == 20 ? 1 : 0;
      twoPasses = 0;
      return true;
    case 19:
      vScale = kPatternOn;
      width = kLineWidth;
      offsetSteps = 1;
      secondOffsetSteps = -1;
      stepSize = kPairSpacing;
      twoPasses = 1;
      return true;
    case 24: {
      if (SegmentHas(2)) return false;
      vScale = kPatternOn;
      width = kLineWidth;
      offsetSteps = 0;
      // The first 156 or 157 in the segment picks the side and ends the search; with neither, the
      // line stays centred.
      for (uint8_t i = 0; segment != nullptr && segment->markingCodes != nullptr && i < segment->markingCodeCount;
           ++i) {
        if (segment->markingCodes[i] == 156 || segment->markingCodes[i] == 157) {
          offsetSteps = segment->markingCodes[i] == 156 ? 1 : -1;
          break;
        }
      }
      stepSize = kMarkingOffsetSpacing;
      twoPasses = 0;
      return true;
    }
    // These values do not fit the tile's 8-bit codes, so they cannot clash with a stored one. They
    // come from code 24 with marker 251 or 252. Code 258 has the pattern on the second line, 259
    // on the first.
    case 258:
    case 259:
      SidedPair(*this, code != 258);
      return true;
    default:
      return false;
  }
}

int32_t LRHDMarkingLineBuilder::GetTextureBand() const { return LineCodeRunValue(kMarkingLineBands, code, 1); }

int32_t LRHDMarkingLineBuilder::GetTypeIndex() const { return LineCodeRunValue(kMarkingLineTypeIndexes, code, 0); }

int32_t LRHDMarkingLineBuilder::GetStyleChannel(uint32_t, uint32_t key) const { return key == kLaneKeyObjects ? 2 : 0; }

uint32_t LRHDMarkingLineBuilder::GetElementType() const {
  // Code 17 has to be in this set, because an outer code 3 line is turned into it during setup.
  const bool lined = (code >= 3 && code <= 6) || (code >= 17 && code <= 20) || (code >= 22 && code <= 25) ||
                     code == 258 || code == 259;
  return lined ? kLaneLineElementType : kLaneLineNoElement;
}

// ---------------------------------------------------------------------------
// The creator

std::unique_ptr<LRHDLineElementBuilder> LRHDLaneLineCreator::CreateLineBuilder(const LaneGroup& group,
                                                                               LaneBoundarySegment& segment,
                                                                               uint8_t position, int32_t lineIndex,
                                                                               int32_t lineCount, int32_t sideValue,
                                                                               int32_t marker) {
  if (segment.markingCodes == nullptr || position >= segment.markingCodeCount) return nullptr;
  const uint32_t mainKey = segment.valueC;
  if (mainKey == kLaneKeyMainBase || mainKey == kLaneKeyMainAlias) {
    // Writes into the tile, and must come before the code is read back for the style test.
    segment.markingCodes[position] = RemapSurfaceCode(segment.markingCodes[position]);
  }
  const uint8_t stored = segment.markingCodes[position];
  if (!m_creator.IsStyleDrawn(mainKey, stored, false)) return nullptr;
  uint32_t code = stored;
  // The style test above used the stored 24; the marker changes only the code given to the
  // builder. Without a marker from 250 to 252 the code stays 24.
  if (mainKey == kLaneKeyObjects && code == 24) {
    if (marker == 250) {
      code = 6;
    } else if (marker == 251) {
      code = 258;
    } else if (marker == 252) {
      code = 259;
    }
  }
  std::unique_ptr<LRHDLineElementBuilder> builder;
  if (mainKey == kLaneKeyMainBase || mainKey == kLaneKeyMainAlias) {
    builder = std::make_unique<LRHDSurfaceLineBuilder>(mainKey, code, &m_creator);
  } else if (mainKey == kLaneKeyObjects) {
    builder = std::make_unique<LRHDMarkingLineBuilder>(mainKey, code, &m_creator);
  } else {
    return nullptr;
  }
  if ((group.mainkey == kLaneKeyObjects || group.mainkey == kLaneKeyMainBase) &&
      group.subkey == kLaneLineKeepCode3SubKey) {
    builder->keepCode3 = 1;
  }
  // The builder keeps a plain pointer into the tile, so the segment must outlive it.
  // SetupLineStyle reads the segment, position and side value, which is why they are filled in
  // before Setup runs.
  builder->segment = &segment;
  builder->codePosition = position;
  builder->segmentMainKey = mainKey;
  builder->storedCode = stored;
  builder->sideValue = sideValue;
  const bool wide = SegmentHasCode(segment, kLaneLineCodeWideA) || SegmentHasCode(segment, kLaneLineCodeWideB);
  if (!builder->Setup(lineIndex, lineCount, LinkBitsAreThree(group.linkId), false, wide)) return nullptr;
  return builder;
}

bool LRHDLaneLineCreator::Create(veld::lnds::LndsTile* tile) {
  if (tile == nullptr) return false;
  LaneBuildTables& tables = m_creator.Tables();
  for (size_t g = 0; g < tile->laneGroups.size(); ++g) {
    const LaneGroup& group = tile->laneGroups[g];
    // A group counts as marked when either its own link id or the twin id is listed.
    m_creator.SetMarked(tables.markedGroups.count(group.linkId) != 0 ||
                        tables.markedGroups.count(LaneLinkTwin(group.linkId)) != 0);
    // Leaving early skips the reset at the end of the loop body, so the marked flag is cleared
    // here too.
    if (tables.suppressedLaneGroups.count(group.linkId) != 0) {
      m_creator.SetMarked(false);
      continue;
    }
    // Each connector counts for two lines, so 3 connectors give 6 and the last line index is 5.
    // The position counter below serves as that index and runs until no boundary list comes back.
    const int32_t lineCount = 2 * static_cast<int32_t>(group.connectorCount);
    int32_t position = 0;
    for (;;) {
      const LaneBoundaryList list = NextLineGroupBoundaries(tile, static_cast<int32_t>(g), position);
      if (list.boundaries == nullptr) break;
      for (uint8_t b = 0; b < list.count; ++b) {
        const veld::lnds::LaneBoundary& boundary = list.boundaries[b];
        if (boundary.segments == nullptr) continue;
        for (uint8_t s = 0; s < boundary.segmentCount; ++s) {
          LaneBoundarySegment& segment = boundary.segments[s];
          if (segment.markingCodes == nullptr) continue;
          int32_t side = 0;
          int32_t marker = 0;
          // A full pass before any line is built, since a side or marker code may stand after the
          // line code it affects. If several are present, the last one wins.
          for (uint8_t i = 0; i < segment.markingCodeCount; ++i) {
            const uint8_t c = segment.markingCodes[i];
            if (c == kLaneLineCodeSideLeft) side = -1;
            if (c == kLaneLineCodeSideRight) side = 1;
            if (c >= kLaneLineMarkerFirst && c <= kLaneLineMarkerLast) marker = c;
          }
          const bool fade = SegmentHasCode(segment, kLaneLineCodeFade);
          for (uint8_t p = 0; p < segment.markingCodeCount; ++p) {
            // A reference into the tile: the rewrites below stay there, and CreateLineBuilder
            // reads the new code from the same place.
            uint8_t& c = segment.markingCodes[p];
            bool lineFlag = false;
            bool stateFlag = false;
            if (segment.valueC == kLaneKeyMainBase) {
              switch (c) {
                case 78:
                  // Code 78 becomes 7 if the segment also has code 170, otherwise 11.
                  c = SegmentHasCode(segment, kLaneLineCodeShortDash) ? 7 : 11;
                  lineFlag = true;
                  break;
                case 79:
                  c = 4;
                  lineFlag = true;
                  break;
                case 80:
                  c = 15;
                  lineFlag = true;
                  break;
                case 81:
                  c = 13;
                  lineFlag = true;
                  break;
                case 171:
                  // Codes 171 and 172 set stateFlag rather than lineFlag, and it reaches the sweep
                  // through the current element's flagByte.
                  c = 6;
                  stateFlag = true;
                  break;
                case 172:
                  c = 3;
                  stateFlag = true;
                  break;
                default:
                  break;
              }
            } else if (segment.valueC == kLaneKeyObjects) {
              // Under the objects key the codes are only flagged, not rewritten.
              lineFlag = c == 6 || c == 24 || c == 25 || (c >= 78 && c <= 81);
            }
            std::unique_ptr<LRHDLineElementBuilder> builder =
                CreateLineBuilder(group, segment, p, position, lineCount, side, marker);
            // No builder is a normal outcome, for instance when the style is not drawn or the main
            // key has no line class.
            if (builder == nullptr) continue;
            builder->heightsAsValues = fade ? 1 : 0;
            builder->lineFlag = lineFlag ? 1 : 0;
            builder->laneGroup = &group;
            if (builder->elementType == 0) continue;
            // The whole current element is saved and restored around the sweep, so flagByte does
            // not leak into the next line. The skips above come before the change and need no
            // restoring.
            const LaneCurrentElement saved = m_creator.CurrentElement();
            m_creator.CurrentElement().flagByte = stateFlag ? 1 : 0;
            builder->Sweep(boundary.geometry);
            m_creator.CurrentElement() = saved;
          }
        }
      }
      ++position;
    }
    m_creator.SetMarked(false);
  }
  return true;
}

}  // namespace lane
