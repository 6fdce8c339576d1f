// A counted object that keeps one reference to another counted object, for
// owners that hand a single reference around as an object of its own.
#pragma once

#include "render/base/ref_counted.h"

namespace vitrel {

class RefHolder : public RefCounted {
 public:
  RefHolder() = default;
  // Releases the held object.
  ~RefHolder() override = default;
  RefHolder(const RefHolder&) = delete;
  RefHolder& operator=(const RefHolder&) = delete;

  // Replaces the held object: the new one gains a reference before the old
  // one is released; setting the object already held does nothing.
  void Set(RefCounted* object) { held_ = object; }
  RefCounted* Get() const { return held_.Get(); }

 private:
  SmartPtr<RefCounted> held_;
};

}  // namespace vitrel
