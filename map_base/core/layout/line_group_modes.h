// Modes of the 3D line geometry groups, one numbering for layout and for the
// render effects: 0 default, 1 a style with line-kind code 10, 2 a style with
// line-kind code 7, 4 a z-level group. The line batches record the reason a
// group got its mode in their own codes (kLineBatchCode*); this table is the
// one place where the two meet.
#pragma once

#include <stdint.h>

namespace maco {

// Group modes as layout and the effects read them.
inline constexpr int32_t kLineGroupModeDefault = 0;
inline constexpr int32_t kLineGroupModeKind10 = 1;
inline constexpr int32_t kLineGroupModeKind7 = 2;
inline constexpr int32_t kLineGroupModeZLevel = 4;

// The codes the line batches' own group creation uses: 1 for a z-level
// stretch, 2 for line-kind code 10, 4 for line-kind code 7.
inline constexpr int32_t kLineBatchCodeDefault = 0;
inline constexpr int32_t kLineBatchCodeZLevelStretch = 1;
inline constexpr int32_t kLineBatchCodeKind10 = 2;
inline constexpr int32_t kLineBatchCodeKind7 = 4;

// The line-kind codes that give a mode.
inline constexpr uint32_t kLineKindCode10 = 10;
inline constexpr uint32_t kLineKindCode7 = 7;

struct LineGroupModeEntry {
  int32_t batch_code;
  int32_t mode;
};

inline constexpr LineGroupModeEntry kLineGroupModeTable[] = {
    {kLineBatchCodeDefault, kLineGroupModeDefault},
    {kLineBatchCodeZLevelStretch, kLineGroupModeZLevel},
    {kLineBatchCodeKind10, kLineGroupModeKind10},
    {kLineBatchCodeKind7, kLineGroupModeKind7},
};

// The layout mode of a batch code; the default mode for a code not in the
// table.
constexpr int32_t LineGroupModeOfBatchCode(int32_t code) {
  for (const LineGroupModeEntry& entry : kLineGroupModeTable) {
    if (entry.batch_code == code) return entry.mode;
  }
  return kLineGroupModeDefault;
}

// The batch code of a layout mode; the default code for a mode not in the
// table.
constexpr int32_t BatchCodeOfLineGroupMode(int32_t mode) {
  for (const LineGroupModeEntry& entry : kLineGroupModeTable) {
    if (entry.mode == mode) return entry.batch_code;
  }
  return kLineBatchCodeDefault;
}

// The mode of a new group of a 3D line batch: z-level first, then code 10,
// then code 7.
constexpr int32_t LineGroupModeOf3DBatch(bool z_level, uint32_t first_code, uint32_t second_code) {
  if (z_level) return kLineGroupModeZLevel;
  if (first_code == kLineKindCode10 || second_code == kLineKindCode10) return kLineGroupModeKind10;
  if (first_code == kLineKindCode7 || second_code == kLineKindCode7) return kLineGroupModeKind7;
  return kLineGroupModeDefault;
}

// The mode a plain line batch gives a type-3 group, in layout numbering:
// code 7 first; a z-level stretch, or else code 10, replaces it; without any
// of them the group keeps `current`.
constexpr int32_t LineGroupModeOfPlainBatch(int32_t current, bool stretch, uint32_t first_code, uint32_t second_code) {
  int32_t mode = current;
  if (first_code == kLineKindCode7 || second_code == kLineKindCode7) mode = kLineGroupModeKind7;
  if (stretch) {
    mode = kLineGroupModeZLevel;
  } else if (first_code == kLineKindCode10 || second_code == kLineKindCode10) {
    mode = kLineGroupModeKind10;
  }
  return mode;
}

}  // namespace maco
