// The pending-request table of an online provider: the resources that wait
// for the online answer of a grid key, by key. Grids register a resource
// when they want fresh data for a key; the CDN path marks a key sent and
// later answered; keys that wait too long without being sent are dropped.
// Every resource state change made here happens under the table's mutex.
#pragma once

#include <stdint.h>

#include <functional>
#include <memory>
#include <unordered_map>

#include "qtk/lock.h"
#include "render/base/engine_types.h"
#include "render/base/locked_object_array.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class GraphicsResource;
}  // namespace vitrel

namespace maco {

// Entry states.
inline constexpr uint8_t kPendingRegistered = 1;  // resources wait, nothing sent
inline constexpr uint8_t kPendingSent = 2;        // a request for the key is under way
inline constexpr uint8_t kPendingAnswered = 8;    // the answer for the key was handled

// Milliseconds a registered key may wait unsent.
inline constexpr uint32_t kPendingRequestTimeoutMs = 500;

class PendingRequestTable : public vitrel::RefCounted {
 public:
  // Wall-clock milliseconds.
  using Clock = std::function<uint64_t()>;

  PendingRequestTable();
  // Releases every entry and the recycled ones.
  ~PendingRequestTable() override;
  PendingRequestTable(const PendingRequestTable&) = delete;
  PendingRequestTable& operator=(const PendingRequestTable&) = delete;

  // Lets `resource` wait for its key (GetKey with the style level and the
  // data type cleared), stamping the entry with now:
  //  - a new key: entry registered, resource to state 3;
  //  - a registered key: resource added, state 3;
  //  - a sent key: resource added, state 4 (the answer is under way);
  //  - an answered key: resource to state 0 only (it loads locally what the
  //    answer stored) and it is not added.
  // Null does nothing.
  void Register(vitrel::GraphicsResource* resource);
  // A registered key becomes sent: its resources go to state 4 and the last
  // sent time is now. False for an unknown key or one in another state.
  bool MarkSent(uint64_t key);
  // The key's answer was handled: the entry is answered, stamped now, and
  // its resources go to state 0. Nothing for an unknown key.
  void MarkAnswered(uint64_t key);
  // Drops every entry that is not sent and whose stamp lies more than the
  // time-out before `nowMs` (an entry stamped after `nowMs` stays). The
  // resources of a dropped entry that was not answered go to state 0; all
  // of its resources are released and the entry is recycled.
  void Expire(uint64_t nowMs);

  // For tests: the clock (an empty one restores the wall clock).
  void SetClock(Clock clock);

  size_t GetEntryCount();
  int32_t GetRecycledCount();
  // State of the key's entry, 0 when there is none.
  uint8_t GetEntryState(uint64_t key);
  // Number of resources waiting on the key.
  size_t GetWaitingCount(uint64_t key);
  uint64_t GetLastSentTime();
  uint32_t GetTimeout() const { return m_timeoutMs; }

 private:
  struct Entry;

  uint64_t Now() const;

  qtk::Mutex m_lock;
  // Removed entries wait here for reuse, oldest first; the table owns them.
  vitrel::IntrusiveList m_pool;
  std::unordered_map<uint64_t, std::unique_ptr<Entry>> m_entries;
  uint32_t m_timeoutMs = kPendingRequestTimeoutMs;
  uint64_t m_lastSentMs = 0;
  Clock m_clock;
};

}  // namespace maco
