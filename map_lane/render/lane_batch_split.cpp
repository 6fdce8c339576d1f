/*
 * Groups consecutive elements greedily into vertex-limited ranges, and derives index widths and
 * draw keys. SplitIntoBatches keeps one range open and closes it when the next element would not
 * fit, so element order is preserved.
 */
#include "map_lane/render/lane_batch_split.h"

#include "map_lane/service/lane_service_log.h"

namespace lane {

namespace {
constexpr char kLaneBatchTag[] = "LaneRender Batch";
}  // namespace

std::vector<LaneBatchRange> SplitIntoBatches(const std::vector<uint32_t>& vertexCounts, bool wideIndexes,
                                             std::vector<size_t>* dropped) {
  std::vector<LaneBatchRange> batches;
  LaneBatchRange current;
  bool open = false;
  auto close = [&batches, &current, &open]() {
    if (open && current.end > current.first) batches.push_back(current);
    open = false;
  };
  for (size_t i = 0; i < vertexCounts.size(); ++i) {
    const uint32_t v = vertexCounts[i];
    // An element of exactly 65,535 vertices also stands alone, yet still fits 16-bit indexes and
    // is not dropped.
    if (v >= kLaneBatchVertexLimit) {
      // Too large to share a batch: one of its own, or none without 32-bit
      // indexes when it needs them.
      close();
      if (!wideIndexes && v >= kLaneWideIndexVertices) {
        laneServiceLog(kLaneBatchTag, __func__, __LINE__, "element %zu of %u vertices dropped: no 32-bit indexes", i,
                       v);
        if (dropped != nullptr) dropped->push_back(i);
        continue;
      }
      batches.push_back(LaneBatchRange{i, i + 1, v});
      continue;
    }
    // The sum must stay below the limit: 40,000 + 25,534 share a batch, 40,000 + 25,535 do not.
    if (open && current.vertexCount + v >= kLaneBatchVertexLimit) close();
    if (!open) {
      current = LaneBatchRange{i, i, 0};
      open = true;
    }
    current.end = i + 1;
    current.vertexCount += v;
  }
  close();
  return batches;
}

int32_t LaneIndexWidth(uint64_t vertexCount) {
  return vertexCount < kLaneWideIndexVertices ? kLaneIndexWidth16 : kLaneIndexWidth32;
}

uint64_t LaneDrawKey(const uint32_t words[5], uint32_t flags) {
  // Words 1 to 4 must each fit in 8 bits, or they spill into their neighbours. Words {1, 2, 3, 4,
  // 5} give 0x103050204.
  uint64_t key = (static_cast<uint64_t>(words[0]) << 32) | (static_cast<uint64_t>(words[2]) << 24) |
                 (static_cast<uint64_t>(words[4]) << 16) | (static_cast<uint64_t>(words[1]) << 8) |
                 static_cast<uint64_t>(words[3]);
  if ((flags & kLaneElementFlagSecondPass) != 0) key += kLaneDrawKeySecondPass;
  return key;
}

}  // namespace lane
