// The gate in front of the Java object that a per-map callback calls. Calls
// hold the read side for their whole duration, so that several run at once;
// replacing or clearing the object takes the write side and therefore waits
// until every running call has left. Once a clear returns, no call can
// still be using the object it held.
//
// The gate only keeps the reference; making and deleting global references
// is the writer's business (it runs under the write side).
#pragma once

#include <jni.h>

#include <mutex>
#include <shared_mutex>
#include <utility>

namespace orvo_jni {

class CallbackGate {
 public:
  // The read side for one call: the object as it was when the call began
  // (may be null), valid until the scope ends.
  class Scope {
   public:
    explicit Scope(const CallbackGate& gate) : lock_(gate.mutex_), object_(gate.object_) {}
    jobject object() const { return object_; }

   private:
    std::shared_lock<std::shared_mutex> lock_;
    jobject object_;
  };

  CallbackGate() = default;
  CallbackGate(const CallbackGate&) = delete;
  CallbackGate& operator=(const CallbackGate&) = delete;

  Scope enter() const { return Scope(*this); }

  // Under the write side: `change` gets the object held and returns the one
  // to hold from now on.
  template <class Change>
  void replace(Change&& change) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    object_ = std::forward<Change>(change)(object_);
  }

 private:
  mutable std::shared_mutex mutex_;
  jobject object_ = nullptr;
};

}  // namespace orvo_jni
