/*
 * Frees the state and blocks of the process-wide lane network and removes entries up to a level
 * from both maps of a path's record. Clearing resets the plain values and deletes the state first,
 * then purges the path, then frees the blocks. The destructor runs the same clearing with no path,
 * so the purge returns at once there.
 */
#include "map_lane/service/lane_net.h"

#include <stdarg.h>
#include <stdio.h>

#include "map_lane/service/lane_service_log.h"

namespace lanenavi {

namespace {

constexpr uint32_t kLaneNetInfo = 8;
constexpr uint32_t kLaneNetError = 16;
constexpr uint32_t kLaneNetLogGroup = 4;
constexpr char kLaneNetModule[] = "laneengine";
constexpr char kLaneNetTag[] = "lanenavi";
constexpr size_t kLaneNetLineBytes = 256;

void laneNetLog(uint32_t level, const char* function, int line, const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 4, 5)))
#endif
    ;

void laneNetLog(uint32_t level, const char* function, int line, const char* format, ...) {
  va_list args;
  va_start(args, format);
  lane::laneHostLogV(level, kLaneNetLogGroup, kLaneNetModule, kLaneNetTag, function, line, kLaneNetLineBytes, format,
                     args);
  va_end(args);
}

// Built when the library is loaded, destroyed at process exit.
LaneNet gLaneNet;

}  // namespace

LaneNet& laneNetInstance() { return gLaneNet; }

LaneNet::~LaneNet() {
  laneNetLog(kLaneNetInfo, __func__, __LINE__, "Enter");
  clear(nullptr);
}

void LaneNet::clear(PathExternDataManager* path) {
  laneNetLog(kLaneNetInfo, __func__, __LINE__, "Enter %p", static_cast<void*>(state.get()));
  counter = 0;
  for (int32_t& value : values) value = -1;
  wide[0] = 0;
  wide[1] = 0;
  state.reset();
  purge(path, purgeLevel, kLanePurgeWholeLevel);
  for (LaneNetBlock& block : blocks) {
    laneNetLog(kLaneNetInfo, __func__, __LINE__, "count:%d ptr:%p", block.count, static_cast<void*>(block.items.get()));
    if (block.count > 0) {
      // delete[] destroys the elements in reverse order.
      block.items.reset();
      block.count = 0;
    } else {
      laneNetLog(kLaneNetError, __func__, __LINE__, "error");
    }
  }
  // Blocks logged as errors above may still hold items; their unique_ptr frees those here.
  blocks.clear();
}

void LaneNet::purge(PathExternDataManager* path, int32_t level, int32_t subLevel) {
  PathExternRecord* record = path != nullptr ? path->record() : nullptr;
  if (record == nullptr) return;
  for (auto it = record->first.begin(); it != record->first.end();) {
    const PathExternRecord::Entry entry = it->second;
    const bool below = entry.a < level;
    // With level 5 and subLevel 2, entry (4, 9) goes by its level and (5, 1) by its sub-level,
    // while (5, 2) stays. With kLanePurgeWholeLevel, (5, 2) goes too.
    const bool atLevel = entry.a == level && (subLevel == kLanePurgeWholeLevel || entry.b < subLevel);
    if (below || atLevel) {
      record->second.erase(PathExternRecord::keyOf(entry.a, entry.b));
      // The erased iterator is no longer valid, so the walk goes on from the one that erase
      // returns.
      it = record->first.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace lanenavi
