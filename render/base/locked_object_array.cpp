#include "render/base/locked_object_array.h"

#include <mutex>

namespace vitrel {

namespace {

class MutexArrayLock : public ArrayLock {
 public:
  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

}  // namespace

std::unique_ptr<ArrayLock> MakeMutexArrayLock() { return std::make_unique<MutexArrayLock>(); }

class LockedObjectArray::Guard {
 public:
  explicit Guard(ArrayLock* lock) : lock_(lock) {
    if (lock_) lock_->Lock();
  }
  ~Guard() {
    if (lock_) lock_->Unlock();
  }
  Guard(const Guard&) = delete;
  Guard& operator=(const Guard&) = delete;

 private:
  ArrayLock* lock_;
};

LockedObjectArray::~LockedObjectArray() { Clear(); }

bool LockedObjectArray::Append(RefCounted* object) {
  if (object == nullptr) return false;
  SmartPtr<RefCounted> held(object);
  Guard guard(lock_.get());
  items_.push_back(std::move(held));
  return true;
}

RefCounted* LockedObjectArray::At(size_t index) const {
  Guard guard(lock_.get());
  return index < items_.size() ? items_[index].Get() : nullptr;
}

size_t LockedObjectArray::Count() const {
  Guard guard(lock_.get());
  return items_.size();
}

void LockedObjectArray::ForEach(const std::function<void(RefCounted*)>& visit) const {
  Guard guard(lock_.get());
  for (const SmartPtr<RefCounted>& item : items_) visit(item.Get());
}

SmartPtr<RefCounted> LockedObjectArray::FindFirst(const std::function<bool(RefCounted*)>& match) const {
  Guard guard(lock_.get());
  for (const SmartPtr<RefCounted>& item : items_) {
    if (match(item.Get())) return item;
  }
  return SmartPtr<RefCounted>();
}

size_t LockedObjectArray::RemoveIf(const std::function<bool(RefCounted*)>& match) {
  // Released when `removed` goes, after the lock is dropped.
  std::vector<SmartPtr<RefCounted>> removed;
  {
    Guard guard(lock_.get());
    size_t kept = 0;
    for (SmartPtr<RefCounted>& item : items_) {
      if (match(item.Get())) {
        removed.push_back(std::move(item));
      } else {
        items_[kept++] = std::move(item);
      }
    }
    items_.resize(kept);
  }
  return removed.size();
}

void LockedObjectArray::Clear() {
  std::vector<SmartPtr<RefCounted>> removed;
  {
    Guard guard(lock_.get());
    removed.swap(items_);
  }
}

}  // namespace vitrel
