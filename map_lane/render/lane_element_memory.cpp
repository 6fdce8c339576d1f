/*
 * Adds up the sizes of submitted elements per pair of style keys and logs them for a tile.
 * AddElement feeds the records and printSingleTileInfo reads them without resetting anything, so
 * the sums cover everything added since the object was made.
 */
#include "map_lane/render/lane_element_memory.h"

#include "map_lane/render/scene/lane_render_log.h"

namespace lane {

namespace {
constexpr double kBytesPerMegabyte = 1048576.0;
}

void LRHDCreateElementMemory::AddElement(uint32_t mainKey, uint32_t subKey, uint64_t pointCount, uint64_t vertexBytes,
                                         uint64_t faceCount, uint64_t secondBytes) {
  m_lastMainKey = mainKey;
  m_lastSubKey = subKey;
  // The last keys are kept even when disabled; the last record and the sums are not touched then.
  if (m_enabled == 0) return;
  m_last = LaneElementMemoryRecord{vertexBytes, secondBytes, faceCount, pointCount};
  // The main key fills the upper 32 bits, so the map sorts by main key, then sub key. The cast
  // comes first because a 32-bit value cannot be shifted by 32.
  LaneElementMemoryRecord& record = m_records[(static_cast<uint64_t>(mainKey) << 32) | subKey];
  record.vertexBytes += vertexBytes;
  record.secondBytes += secondBytes;
  record.faceCount += faceCount;
  record.pointCount += pointCount;
}

void LRHDCreateElementMemory::printSingleTileInfo(int32_t x, int32_t y, const std::string& name,
                                                  int32_t gridSize) const {
  if (m_enabled == 0) return;
  uint64_t vertexBytes = 0;
  uint64_t secondBytes = 0;
  uint64_t points = 0;
  uint64_t faces = 0;
  for (const auto& entry : m_records) {
    const LaneElementMemoryRecord& r = entry.second;
    LANE_RENDER_LOG(kLaneMemoryInfoTag, "%s:%d,%d curVDataSize:%lu, pointCount:%lu, faceCount:%lu", name.c_str(),
                    static_cast<int>(entry.first >> 32), static_cast<int>(entry.first & 0xFFFFFFFFu),
                    static_cast<unsigned long>(r.vertexBytes), static_cast<unsigned long>(r.pointCount),
                    static_cast<unsigned long>(r.faceCount));
    vertexBytes += r.vertexBytes;
    secondBytes += r.secondBytes;
    points += r.pointCount;
    faces += r.faceCount;
  }
  const double total = static_cast<double>(vertexBytes + secondBytes) / kBytesPerMegabyte;
  LANE_RENDER_LOG(kLaneMemoryInfoTag,
                  "MemoryInfo_Sum:%d_%d,nGridSize:%d,sum:%.10fMB\xEF\xBC\x8CpointCount:%lu, faceCount:%lu ", x, y,
                  gridSize, total, static_cast<unsigned long>(points), static_cast<unsigned long>(faces));
  for (const auto& threshold : m_thresholds) {
    // Only the first threshold strictly below the total is reported. For a total of 30, thresholds
    // stored as 10, 20 report 10, and stored as 20, 10 report 20.
    if (static_cast<double>(threshold.first) < total) {
      LANE_RENDER_LOG(kLaneTileWarningTag, "%s MemoryInfo_Sum:%d_%d,nGridSize:%d,sum:%.10fMB", threshold.second.c_str(),
                      x, y, gridSize, total);
      break;
    }
  }
}

}  // namespace lane
