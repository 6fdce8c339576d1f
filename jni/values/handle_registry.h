// The ids that Java holds for native objects. Java keeps a long for each
// native object it drives (an engine handle, a map state, a network proxy, a
// resource callback); the long is an id of the registry of that kind, never
// an address. An id is never 0 and never handed out twice, so an id that was
// removed, or one Java made up, finds nothing: the native then answers its
// neutral result instead of touching freed memory.
//
// Threads: every operation takes the registry's mutex; the objects are
// shared, so one that is removed while another thread uses it lives until
// that use ends.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace orvo_jni {

template <class T>
class HandleRegistry {
 public:
  HandleRegistry() = default;
  HandleRegistry(const HandleRegistry&) = delete;
  HandleRegistry& operator=(const HandleRegistry&) = delete;

  // A new id for `object`; 0 (nothing kept) for a null object.
  int64_t add(std::shared_ptr<T> object) {
    if (object == nullptr) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    const int64_t id = nextId_++;
    objects_.emplace(id, std::move(object));
    return id;
  }

  // The object of `id`, or null.
  std::shared_ptr<T> find(int64_t id) const {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(id);
    return it != objects_.end() ? it->second : nullptr;
  }

  // Takes the object of `id` out of the registry and returns it (null when
  // there is none): a second removal of the same id finds nothing.
  std::shared_ptr<T> remove(int64_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = objects_.find(id);
    if (it == objects_.end()) return nullptr;
    std::shared_ptr<T> object = std::move(it->second);
    objects_.erase(it);
    return object;
  }

  size_t size() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return objects_.size();
  }

 private:
  mutable std::mutex mutex_;
  int64_t nextId_ = 1;
  std::unordered_map<int64_t, std::shared_ptr<T>> objects_;
};

}  // namespace orvo_jni
