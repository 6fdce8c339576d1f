/*
 * Splits pacing into a test, mayGo, and the bookkeeping, take; admit and release run them in that
 * order on one clock reading. An id goes straight to open or through waiting first, and end
 * removes it from whichever holds it. Ids of a type without a record, or switched off, are
 * admitted unrecorded, so end finds nothing for them. No timer runs here: the owner must call
 * release after an end or once the due time has passed.
 */
#include "map_data/online_data/request_pacer.h"

#include <algorithm>

namespace veld {
namespace sd {

void RequestPacer::setConfig(const SDRequestConfig& config) {
  lanes_[config.dataType].config = NormalizeRequestConfig(config);
}

bool RequestPacer::mayGo(const Lane& lane, uint64_t now, uint64_t* dueInMs) const {
  *dueInMs = 0;
  // False with a due time of 0 means open requests block the lane, so waiting for the clock does
  // not help.
  if (lane.open.size() >= lane.config.requestsPerStep) return false;
  if (!lane.started || lane.stepSent < lane.config.requestsPerStep) return true;
  // With 2 requests per step, 1000 ms and a step begun at 5000, a third request at 5400 with one
  // still open gets a due time of 600; at 6000 it may go.
  const uint64_t next = lane.stepStartMs + lane.config.baseIntervalMs;
  if (now >= next) return true;
  *dueInMs = next - now;
  return false;
}

void RequestPacer::take(Lane& lane, uint64_t id, uint64_t now) {
  // A new step starts at the actual send time, not at the old start plus the interval, so idle
  // time earns no extra requests.
  if (!lane.started || lane.stepSent >= lane.config.requestsPerStep) {
    lane.started = true;
    lane.stepStartMs = now;
    lane.stepSent = 0;
  }
  ++lane.stepSent;
  lane.open.insert(id);
}

bool RequestPacer::admit(SDDataType type, uint64_t id) {
  auto it = lanes_.find(type);
  if (it == lanes_.end() || !paced(it->second)) return true;
  Lane& lane = it->second;
  const uint64_t now = clock_();
  uint64_t due = 0;
  // Those that wait go first.
  if (lane.waiting.empty() && mayGo(lane, now, &due)) {
    take(lane, id, now);
    return true;
  }
  lane.waiting.push_back(id);
  return false;
}

void RequestPacer::end(SDDataType type, uint64_t id) {
  auto it = lanes_.find(type);
  if (it == lanes_.end()) return;
  Lane& lane = it->second;
  if (lane.open.erase(id) != 0) return;
  auto waiting = std::find(lane.waiting.begin(), lane.waiting.end(), id);
  if (waiting != lane.waiting.end()) lane.waiting.erase(waiting);
}

std::vector<uint64_t> RequestPacer::release(SDDataType type, uint64_t* dueInMs) {
  *dueInMs = 0;
  std::vector<uint64_t> ready;
  auto it = lanes_.find(type);
  if (it == lanes_.end()) return ready;
  Lane& lane = it->second;
  const uint64_t now = clock_();
  uint64_t due = 0;
  // A record switched off lets every waiting request go.
  while (!lane.waiting.empty() && (!paced(lane) || mayGo(lane, now, &due))) {
    const uint64_t id = lane.waiting.front();
    lane.waiting.pop_front();
    take(lane, id, now);
    ready.push_back(id);
  }
  // Holds the wait from the mayGo call that refused and ended the loop.
  if (!lane.waiting.empty()) *dueInMs = due;
  return ready;
}

uint64_t RequestPacer::dueInMs(SDDataType type) const {
  auto it = lanes_.find(type);
  if (it == lanes_.end() || it->second.waiting.empty() || !paced(it->second)) return 0;
  uint64_t due = 0;
  return mayGo(it->second, clock_(), &due) ? 0 : due;
}

size_t RequestPacer::waiting(SDDataType type) const {
  auto it = lanes_.find(type);
  return it == lanes_.end() ? 0 : it->second.waiting.size();
}

size_t RequestPacer::open(SDDataType type) const {
  auto it = lanes_.find(type);
  return it == lanes_.end() ? 0 : it->second.open.size();
}

void RequestPacer::clear() {
  for (auto& entry : lanes_) {
    entry.second.open.clear();
    entry.second.waiting.clear();
    entry.second.started = false;
    entry.second.stepSent = 0;
  }
}

}  // namespace sd
}  // namespace veld
