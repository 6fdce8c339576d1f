// The gate in front of what the overlay layer's call-backs use (the Java
// layer reference): calls enter and leave, several at once, each taking a
// copy of the payload as it was when it entered; a change of the payload
// closes the gate, waits until every call running on another thread has
// left, changes it and opens again. Calls that arrive while the gate is
// closed do not enter. A change made on a thread that is itself inside a
// call (Java releasing the layer from within a call-back) does not wait for
// that thread's own calls.
//
// Unlike CallbackGate (callback_gate.h), which a per-map callback holds
// with a shared lock, this gate keeps no lock while a call runs, so a call
// may re-enter it and a change from inside a call cannot deadlock.
//
// Threads: any; every operation takes the gate's mutex for its own
// duration only.
#pragma once

#include <stdint.h>

#include <condition_variable>
#include <mutex>
#include <utility>

namespace orvo_jni {

template <class Payload>
class LayerCallGate {
 public:
  LayerCallGate() = default;
  LayerCallGate(const LayerCallGate&) = delete;
  LayerCallGate& operator=(const LayerCallGate&) = delete;

  // Enters with a copy of the payload; false (nothing entered) while the
  // gate is closed or when `usable` says the payload is not worth a call.
  template <class Usable>
  bool Enter(Payload* copy, Usable&& usable) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (closing_ || !usable(payload_)) return false;
    *copy = payload_;
    ++running_;
    Slot* slot = SlotOf(true);
    if (slot != nullptr) ++slot->depth;
    return true;
  }
  // Leaves after a successful Enter; the copy is dropped by the caller
  // before.
  void Leave() {
    std::lock_guard<std::mutex> lock(mutex_);
    --running_;
    Slot* slot = SlotOf(false);
    if (slot != nullptr && --slot->depth == 0) slot->gate = nullptr;
    idle_.notify_all();
  }
  // Closes, waits for the other threads' calls, runs change(payload) and
  // opens again. The change runs under the gate's mutex: keep it short.
  template <class Fn>
  void Change(Fn&& change) {
    std::unique_lock<std::mutex> lock(mutex_);
    closing_ = true;
    Slot* own = SlotOf(false);
    const int32_t ownDepth = own != nullptr ? own->depth : 0;
    idle_.wait(lock, [&] { return running_ - ownDepth <= 0; });
    std::forward<Fn>(change)(payload_);
    closing_ = false;
  }
  int32_t Running() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return running_;
  }

 private:
  // The calling thread's depth inside the calls of a few gates at once.
  struct Slot {
    const void* gate = nullptr;
    int32_t depth = 0;
  };
  static constexpr int kSlots = 4;

  Slot* SlotOf(bool claim) {
    thread_local Slot slots[kSlots];
    for (Slot& slot : slots) {
      if (slot.gate == this) return &slot;
    }
    if (!claim) return nullptr;
    for (Slot& slot : slots) {
      if (slot.gate == nullptr) {
        slot.gate = this;
        return &slot;
      }
    }
    // More gates than slots on one thread: that thread's calls are counted
    // but a change from inside them would wait for them.
    return nullptr;
  }

  mutable std::mutex mutex_;
  std::condition_variable idle_;
  Payload payload_{};
  int32_t running_ = 0;
  bool closing_ = false;
};

}  // namespace orvo_jni
