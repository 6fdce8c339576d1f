// The lane network of lane navigation: a container of four values, an
// owned state object, a list of element arrays and a hash map, with the
// clean-up that empties it and purges the matching entries from a path's
// external data. One process-wide instance exists (laneNetInstance); no
// operation of the engine fills it, so the clean-up matters once a lane
// navigation component populates it.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace lanenavi {

// The sub-level of a purge that takes every entry of the level.
constexpr int32_t kLanePurgeWholeLevel = -1;

// The path's external data as the lane network reads it: entries of the
// first map carry (a, b); the second map is keyed by a << 32 | b.
struct PathExternRecord {
  struct Entry {
    int32_t a = 0;
    int32_t b = 0;
  };
  std::map<uint64_t, Entry> first;
  std::map<uint64_t, int64_t> second;
  static uint64_t keyOf(int32_t a, int32_t b) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
  }
};

// The path's external data of lane navigation: the record that the lane
// network purges. The host's navigation fills it; the engine itself never
// does.
class PathExternDataManager {
 public:
  PathExternRecord* record() { return record_.get(); }
  void setRecord(std::unique_ptr<PathExternRecord> record) { record_ = std::move(record); }

 private:
  std::unique_ptr<PathExternRecord> record_;
};

// The state object the network owns.
class LaneNetState {
 public:
  virtual ~LaneNetState() = default;
};

// A part of an element, destroyed through its own destructor.
class LaneNetPart {
 public:
  virtual ~LaneNetPart() = default;
};

class LaneNetElement {
 public:
  virtual ~LaneNetElement() = default;
  std::vector<std::unique_ptr<LaneNetPart>> parts;
  std::vector<int64_t> values;
  std::unique_ptr<uint8_t[]> buffer;
};

struct LaneNetBlock {
  int32_t count = 0;
  std::unique_ptr<LaneNetElement[]> items;
};

class LaneNet {
 public:
  LaneNet() = default;
  // Logs "Enter" and clears without a path.
  ~LaneNet();
  LaneNet(const LaneNet&) = delete;
  LaneNet& operator=(const LaneNet&) = delete;

  // Resets the values, deletes the state, purges `path` (may be null) up to
  // purgeLevel and frees every block.
  void clear(PathExternDataManager* path);
  // Removes the entries of the first map with a < level, or a == level
  // when subLevel is kLanePurgeWholeLevel, or a == level and b < subLevel,
  // each with its partner in the second map.
  static void purge(PathExternDataManager* path, int32_t level, int32_t subLevel);

  bool flag = false;
  int32_t values[4] = {-1, -1, -1, -1};
  int32_t purgeLevel = -1;
  uint64_t wide[2] = {0, 0};
  int32_t counter = 0;
  std::unique_ptr<LaneNetState> state;
  std::vector<LaneNetBlock> blocks;
  int32_t marker = -1;
  int32_t spare = 0;
  std::unordered_map<uint64_t, int64_t> index;
};

// The process-wide lane network.
LaneNet& laneNetInstance();

}  // namespace lanenavi
