// Pacing of the online requests of a data type, by the type's pacing record
// (SDRequestConfig) once its interval is switched on (enableInterval):
// requests go out in steps of at most `requestsPerStep`; a new step starts
// no sooner than `baseIntervalMs` after the last one started, and never
// while `requestsPerStep` requests of the type are still open. A request
// over the bound waits, in the order it came; none is dropped. A data type
// without a record, or whose record has its interval switched off, is not
// paced. The record's restraint, expiry and priority are kept with it and
// not applied here.
//
// The pacer keeps counts only: its owner sends what it admits or releases,
// and tells it when a request ends. It takes no lock (its owner holds one).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <deque>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "map_data/online_data/map_data_records.h"

namespace veld {
namespace sd {

class RequestPacer {
 public:
  // Milliseconds of a steady clock.
  using Clock = std::function<uint64_t()>;

  explicit RequestPacer(Clock clock) : clock_(std::move(clock)) {}

  void setClock(Clock clock) { clock_ = std::move(clock); }
  // Takes the record of its data type (held to its bounds); requests that
  // wait keep their order.
  void setConfig(const SDRequestConfig& config);

  // A request `id` of `type` wants to go out: true when it may go now (it is
  // then open), false when it waits.
  bool admit(SDDataType type, uint64_t id);
  // The request ended (answered, failed or cancelled), or is dropped while
  // it waits; nothing for an id the pacer does not know.
  void end(SDDataType type, uint64_t id);
  // The waiting requests of `type` that may go now, in order (they are then
  // open); *dueInMs is the wait until the next one may go when one still
  // waits for the step's interval, else 0.
  std::vector<uint64_t> release(SDDataType type, uint64_t* dueInMs);

  // The wait until the next waiting request of `type` may go, when one
  // waits for its step's interval; 0 otherwise (none waits, or they wait
  // for open requests to end).
  uint64_t dueInMs(SDDataType type) const;
  size_t waiting(SDDataType type) const;
  size_t open(SDDataType type) const;
  // Forgets every request (the records stay).
  void clear();

 private:
  struct Lane {
    SDRequestConfig config;
    std::set<uint64_t> open;
    std::deque<uint64_t> waiting;
    uint64_t stepStartMs = 0;
    uint32_t stepSent = 0;
    bool started = false;
  };
  static bool paced(const Lane& lane) { return lane.config.enableInterval != 0; }
  // Whether one more may go now; *dueInMs as for release.
  bool mayGo(const Lane& lane, uint64_t now, uint64_t* dueInMs) const;
  void take(Lane& lane, uint64_t id, uint64_t now);

  Clock clock_;
  std::map<SDDataType, Lane> lanes_;
};

}  // namespace sd
}  // namespace veld
