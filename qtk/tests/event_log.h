// A list of events that test callbacks append to from any thread, with
// bounded waits for the test's own thread.
#pragma once

#include <stddef.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>
#include <vector>

namespace qtk_test {

// Generous bound for waits on a loaded machine.
constexpr std::chrono::seconds kEventWaitBound{120};

template <typename Event>
class EventLog {
 public:
  void add(Event e) {
    std::lock_guard<std::mutex> lock(mutex_);
    events_.push_back(std::move(e));
    cv_.notify_all();
  }
  // Waits until at least `count` events arrived; false when the bound ran out.
  bool waitForCount(size_t count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, kEventWaitBound, [&] { return events_.size() >= count; });
  }
  // Waits until an event satisfies `match`.
  template <typename Match>
  bool waitFor(Match match) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, kEventWaitBound, [&] {
      for (const Event& e : events_) {
        if (match(e)) return true;
      }
      return false;
    });
  }
  // Waits until `done` holds for the whole list.
  template <typename Done>
  bool waitUntil(Done done) {
    std::unique_lock<std::mutex> lock(mutex_);
    return cv_.wait_for(lock, kEventWaitBound, [&] { return done(static_cast<const std::vector<Event>&>(events_)); });
  }
  std::vector<Event> events() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return events_;
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::vector<Event> events_;
};

}  // namespace qtk_test
