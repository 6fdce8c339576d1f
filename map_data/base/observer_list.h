// Observers (not owned) kept in lists by key and told without any lock held,
// so that an observer may add or remove observers, or call back into their
// owner, from within a call. Removing an observer waits until no other
// thread is inside a call of that observer, so the observer may go away once
// its removal returned (a call may remove its own observer: the wait skips
// the calling thread). An observer removed while a notification runs is not
// called by it afterwards.
#pragma once

#include <stdint.h>

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace veld {

template <typename Key, typename Observer>
class ObserverLists {
 public:
  // Appends; an observer may appear more than once. Null is ignored.
  void append(const Key& key, Observer* observer) {
    if (observer == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    lists_[key].push_back(observer);
  }
  // Inserts in address order unless present. Null is ignored.
  void insertOnce(const Key& key, Observer* observer) {
    if (observer == nullptr) return;
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Observer*>& list = lists_[key];
    auto at = std::lower_bound(list.begin(), list.end(), observer, std::less<Observer*>());
    if (at == list.end() || *at != observer) list.insert(at, observer);
  }
  // Removes every occurrence under `key`, then waits for calls of the
  // observer on other threads to return.
  void remove(const Key& key, Observer* observer) {
    if (observer == nullptr) return;
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = lists_.find(key);
    if (it != lists_.end()) {
      std::vector<Observer*>& list = it->second;
      list.erase(std::remove(list.begin(), list.end(), observer), list.end());
    }
    waitIdle(lock, [observer](Observer* active) { return active == observer; });
  }
  // Empties the list of `key`, then waits for calls of its observers on
  // other threads to return.
  void clear(const Key& key) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto it = lists_.find(key);
    if (it == lists_.end()) return;
    std::vector<Observer*> gone;
    gone.swap(it->second);
    waitIdle(lock, [&gone](Observer* active) { return std::find(gone.begin(), gone.end(), active) != gone.end(); });
  }
  size_t count(const Key& key) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = lists_.find(key);
    return it == lists_.end() ? 0 : it->second.size();
  }

  // Calls fn(observer) for each entry of the list of `key`, in list order,
  // skipping observers removed meanwhile.
  template <typename Fn>
  void notify(const Key& key, Fn&& fn) {
    std::vector<Observer*> snapshot;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      auto it = lists_.find(key);
      if (it == lists_.end()) return;
      snapshot = it->second;
    }
    const std::thread::id self = std::this_thread::get_id();
    for (Observer* observer : snapshot) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = lists_.find(key);
        if (it == lists_.end() || std::find(it->second.begin(), it->second.end(), observer) == it->second.end()) {
          continue;
        }
        active_.emplace_back(observer, self);
      }
      fn(observer);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        active_.erase(std::find(active_.begin(), active_.end(), std::make_pair(observer, self)));
      }
      idle_.notify_all();
    }
  }

 private:
  template <typename Match>
  void waitIdle(std::unique_lock<std::mutex>& lock, Match match) {
    const std::thread::id self = std::this_thread::get_id();
    idle_.wait(lock, [&] {
      return std::none_of(active_.begin(), active_.end(), [&](const std::pair<Observer*, std::thread::id>& a) {
        return a.second != self && match(a.first);
      });
    });
  }

  std::mutex mutex_;
  std::condition_variable idle_;
  std::map<Key, std::vector<Observer*>> lists_;
  std::vector<std::pair<Observer*, std::thread::id>> active_;
};

}  // namespace veld
