// LRHDCreateElementMemory: per style key, how much vertex data, how many
// points and faces the element creators submit, logged after a tile is
// built with a warning when the total passes a threshold. Off unless a
// caller hands the builder one; the parser's builders have none.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace lane {

inline constexpr char kLaneMemoryInfoTag[] = "MemoryInfo";
inline constexpr char kLaneTileWarningTag[] = "TileWarning";
inline constexpr char kLaneMemoryTileName[] = "lane";
inline constexpr int32_t kLaneMemoryGridSize = 1;

struct LaneElementMemoryRecord {
  uint64_t vertexBytes = 0;
  uint64_t secondBytes = 0;
  uint64_t faceCount = 0;
  uint64_t pointCount = 0;
};

class LRHDCreateElementMemory {
 public:
  // Sets the last keys; when enabled, adds the values to the key's record.
  void AddElement(uint32_t mainKey, uint32_t subKey, uint64_t pointCount, uint64_t vertexBytes, uint64_t faceCount,
                  uint64_t secondBytes);
  // Logs every record in key order, the totals and the first threshold
  // below the total (when enabled).
  void printSingleTileInfo(int32_t x, int32_t y, const std::string& name, int32_t gridSize) const;

  void SetEnabled(bool enabled) { m_enabled = enabled ? 1 : 0; }
  bool IsEnabled() const { return m_enabled != 0; }
  // Thresholds in megabytes with their names, checked in order.
  void SetThresholds(std::vector<std::pair<float, std::string>> thresholds) { m_thresholds = std::move(thresholds); }

  uint32_t LastMainKey() const { return m_lastMainKey; }
  uint32_t LastSubKey() const { return m_lastSubKey; }
  const LaneElementMemoryRecord& Last() const { return m_last; }
  const std::map<uint64_t, LaneElementMemoryRecord>& Records() const { return m_records; }

 private:
  uint32_t m_lastMainKey = 0;
  uint32_t m_lastSubKey = 0;
  std::map<uint64_t, LaneElementMemoryRecord> m_records;
  LaneElementMemoryRecord m_last;
  uint8_t m_enabled = 1;
  std::vector<std::pair<float, std::string>> m_thresholds;
};

}  // namespace lane
