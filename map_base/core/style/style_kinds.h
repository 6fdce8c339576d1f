// Named values of the style managers, style tables and style file kinds.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace maco {

// Style kinds of a style file (the kind index of a style type): card 0,
// line 1, polygon 2, building 3, vector cross 4, lane render 5, light 6,
// lane mark 7, index model 8, heat 9, lane label 10.
inline constexpr int32_t kStyleKindCount = 11;
inline constexpr int32_t kStyleKindNone = -1;
inline constexpr int32_t kStyleKindBuilding = 3;
inline constexpr int32_t kStyleKindLaneRender = 5;
inline constexpr int32_t kStyleKindHeat = 9;
inline constexpr int32_t kStyleKindLaneLabel = 10;
// The kind argument of StyleManager::RebuildKind that stands for every kind
// of the style table's mask.
inline constexpr int32_t kStyleKindEvery = 11;
// Bit set of every kind.
inline constexpr uint32_t kStyleKindAllBits = (1u << kStyleKindCount) - 1u;

// Style types of a style file with a kind.
inline constexpr int32_t kStyleTypeFirstAfterGap = 5;  // type 4 has no kind
inline constexpr int32_t kStyleTypeGap = 4;
inline constexpr int32_t kStyleTypeLast = 11;

// The kind index of a style type: 0..3 -> 0..3, 5..11 -> 4..10, any other
// value -> kStyleKindNone.
inline int32_t StyleKindOfType(int32_t type) {
  if (type >= 0 && type < kStyleTypeGap) return type;
  if (type >= kStyleTypeFirstAfterGap && type <= kStyleTypeLast) return type - 1;
  return kStyleKindNone;
}
inline constexpr uint32_t StyleKindBit(int32_t kind) { return 1u << static_cast<uint32_t>(kind); }

// Record sets of a style manager (the slots of its record registry): the
// style records of the style files go to the set that the record look-ups
// read when their slot flag is clear.
inline constexpr int32_t kStyleRecordSetMain = 1;

// Theme states of the material data: 0 the default theme, 1 the custom
// theme; 0xFF undecided.
inline constexpr int32_t kStyleThemeDefault = 0;
inline constexpr int32_t kStyleThemeCustom = 1;
inline constexpr int32_t kStyleThemeUndecided = 0xFF;

// Render classes of line records (ClassifyLineKind): thin lines, plain
// lines, road-like lines and textured lines of class 5; -1 for a record
// that is none of them.
inline constexpr int32_t kLineRenderClassNone = -1;
inline constexpr int32_t kLineRenderClassThin = 1;
inline constexpr int32_t kLineRenderClassPlain = 3;
inline constexpr int32_t kLineRenderClassRoad = 4;
inline constexpr int32_t kLineRenderClassTextured = 5;

// The geometry kinds and sub-kinds of each line render class.
inline constexpr int32_t kLineTexturedKinds[] = {19, 20, 21};
inline constexpr int32_t kLineRoadKinds[] = {3, 4, 5, 8, 9, 11, 12};
inline constexpr int32_t kLineRoadSubKinds[] = {3, 4, 5, 11, 12, 17, 18};
inline constexpr int32_t kLineThinKind = 1;
inline constexpr int32_t kLinePlainKinds[] = {2, 7, 10, 22};
inline constexpr int32_t kLinePlainSubKinds[] = {7, 10, 22};

template <size_t N>
constexpr bool LineKindIn(const int32_t (&kinds)[N], int32_t kind) {
  for (int32_t k : kinds) {
    if (k == kind) return true;
  }
  return false;
}

// The render class of a line record from its geometry kind and sub-kind:
// the first class, in the order textured, road-like, thin, plain, whose
// kinds hold the kind or whose sub-kinds hold the sub-kind.
constexpr int32_t ClassifyLineKind(int32_t kind, int32_t sub_kind) {
  if (LineKindIn(kLineTexturedKinds, kind)) return kLineRenderClassTextured;
  if (LineKindIn(kLineRoadKinds, kind) || LineKindIn(kLineRoadSubKinds, sub_kind)) return kLineRenderClassRoad;
  if (kind == kLineThinKind) return kLineRenderClassThin;
  if (LineKindIn(kLinePlainKinds, kind) || LineKindIn(kLinePlainSubKinds, sub_kind)) return kLineRenderClassPlain;
  return kLineRenderClassNone;
}
}  // namespace maco
