/*
 * Keeps two copies of the observers: the entries that Add and Remove edit, and the snapshot that
 * Notify walks. A change only marks the list dirty, and the next Notify copies the entries over
 * before calling anyone. Edits and that copy take the optional lock first and then the busy flag,
 * which catches overlapping changes in a list made without a lock.
 */
#include "render/base/observer_list.h"

#include <algorithm>
#include <utility>

#include "render/base/log.h"

namespace vitrel {

ObserverList::ObserverList(int32_t mode) : lock_(mode == 1 ? std::make_unique<qtk::Mutex>() : nullptr) {}

ObserverList::~ObserverList() = default;

// The dirty mark moves with the entries; otherwise a list moved between Add and Notify would call
// an outdated snapshot. The source gives up its lock too.
ObserverList::ObserverList(ObserverList&& other) noexcept
    : lock_(std::move(other.lock_)),
      entries_(std::move(other.entries_)),
      snapshot_(std::move(other.snapshot_)),
      dirty_(other.dirty_),
      busy_(false) {
  other.dirty_ = false;
}

ObserverList& ObserverList::operator=(ObserverList&& other) noexcept {
  if (this != &other) {
    lock_ = std::move(other.lock_);
    entries_ = std::move(other.entries_);
    snapshot_ = std::move(other.snapshot_);
    dirty_ = other.dirty_;
    other.dirty_ = false;
  }
  return *this;
}

void ObserverList::EnterBusy() {
  // exchange returns the earlier value, so true means another change has not yet reached
  // LeaveBusy.
  if (busy_.exchange(true, std::memory_order_acq_rel)) {
    VITREL_FATAL(kLogTagCore, "ObserverList %p changed while busy", static_cast<void*>(this));
  }
}

bool ObserverList::Add(const StateObserver& entry) {
  qtk::OptionalAutoLock guard(lock_.get());
  EnterBusy();
  bool added = std::find(entries_.begin(), entries_.end(), entry) == entries_.end();
  if (added) {
    entries_.push_back(entry);
    // Set only for a real change, so a refused duplicate costs no new copy.
    dirty_ = true;
  }
  LeaveBusy();
  return added;
}

bool ObserverList::Remove(const StateObserver& entry) {
  qtk::OptionalAutoLock guard(lock_.get());
  EnterBusy();
  auto it = std::find(entries_.begin(), entries_.end(), entry);
  bool removed = it != entries_.end();
  if (removed) {
    entries_.erase(it);
    dirty_ = true;
  }
  LeaveBusy();
  return removed;
}

void ObserverList::Notify(void* argument) {
  {
    qtk::OptionalAutoLock guard(lock_.get());
    if (dirty_) {
      EnterBusy();
      snapshot_ = entries_;
      dirty_ = false;
      // Cleared before any observer runs, so observers can call Add and Remove on this list
      // without stopping the process.
      LeaveBusy();
    }
  }
  // By index and through a copy: an observer may notify this list again,
  // which can refresh the snapshot under us.
  for (size_t i = 0; i < snapshot_.size(); ++i) {
    StateObserver entry = snapshot_[i];
    entry.Invoke(argument);
  }
}

size_t ObserverList::Count() const {
  qtk::OptionalAutoLock guard(lock_.get());
  return entries_.size();
}

}  // namespace vitrel
