// How a lane grid resource cuts a group of elements into GPU mesh batches
// and sorts a batch's elements into draw groups: a batch stays below 65,535
// vertices so that it keeps 16-bit indexes; an element too large for that
// gets a batch of its own with 32-bit indexes, or, where the render system
// has no 32-bit indexes (OpenGL ES 2.0 without OES_element_index_uint), is
// dropped, since its batch could not be drawn.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

namespace lane {

// A batch ends before the element whose vertices would bring its sum to
// this value.
inline constexpr uint32_t kLaneBatchVertexLimit = 0xFFFF;
// Batches of at least this many vertices need 32-bit indexes.
inline constexpr uint32_t kLaneWideIndexVertices = 0x10000;
inline constexpr int32_t kLaneIndexWidth16 = 2;
inline constexpr int32_t kLaneIndexWidth32 = 4;
// Element record flag of the marked elements that draw in a second pass,
// and the draw key bit they get.
inline constexpr uint32_t kLaneElementFlagSecondPass = 0x4000;
inline constexpr uint64_t kLaneDrawKeySecondPass = 0x4000000000000000ull;

// Elements [first, end) of a group, with their vertex sum.
struct LaneBatchRange {
  size_t first = 0;
  size_t end = 0;
  uint64_t vertexCount = 0;
};

// The batches of a group of elements with these vertex counts, in order.
// With `wideIndexes` false an element of kLaneWideIndexVertices or more is
// left out (its index goes to `dropped`, when given, and a line is logged).
std::vector<LaneBatchRange> SplitIntoBatches(const std::vector<uint32_t>& vertexCounts, bool wideIndexes,
                                             std::vector<size_t>* dropped);

// The index width of a batch of `vertexCount` vertices: 2 or 4 bytes.
int32_t LaneIndexWidth(uint64_t vertexCount);

// The draw key of an element from the five words of its style key record
// and its record flags: (w0 << 32) | (w2 << 24) | (w4 << 16) | (w1 << 8) |
// w3, plus kLaneDrawKeySecondPass for a marked element.
uint64_t LaneDrawKey(const uint32_t words[5], uint32_t flags);
// A draw group of this key draws in the second pass.
inline bool IsSecondPassKey(uint64_t key) { return key > kLaneDrawKeySecondPass; }
// The element type of a draw key (its w2 byte).
inline constexpr uint32_t kLaneDrawKeyTypeShift = 24;
inline constexpr uint64_t kLaneDrawKeyTypeMask = 0xFF;
inline uint32_t LaneDrawKeyElementType(uint64_t key) {
  return static_cast<uint32_t>((key >> kLaneDrawKeyTypeShift) & kLaneDrawKeyTypeMask);
}

}  // namespace lane
