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

void ReleaseAll(const std::vector<RefCounted*>& items) {
  for (RefCounted* item : items) item->Release();
}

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
  object->AddRef();
  Guard guard(lock_.get());
  items_.push_back(object);
  return true;
}

RefCounted* LockedObjectArray::At(size_t index) const {
  Guard guard(lock_.get());
  return index < items_.size() ? items_[index] : nullptr;
}

size_t LockedObjectArray::Count() const {
  Guard guard(lock_.get());
  return items_.size();
}

void LockedObjectArray::ForEach(const std::function<void(RefCounted*)>& visit) const {
  Guard guard(lock_.get());
  for (RefCounted* item : items_) visit(item);
}

SmartPtr<RefCounted> LockedObjectArray::FindFirst(const std::function<bool(RefCounted*)>& match) const {
  Guard guard(lock_.get());
  for (RefCounted* item : items_) {
    if (match(item)) return SmartPtr<RefCounted>(item);
  }
  return SmartPtr<RefCounted>();
}

size_t LockedObjectArray::RemoveIf(const std::function<bool(RefCounted*)>& match) {
  std::vector<RefCounted*> removed;
  {
    Guard guard(lock_.get());
    size_t kept = 0;
    for (RefCounted* item : items_) {
      if (match(item)) {
        removed.push_back(item);
      } else {
        items_[kept++] = item;
      }
    }
    items_.resize(kept);
  }
  ReleaseAll(removed);
  return removed.size();
}

void LockedObjectArray::Clear() {
  std::vector<RefCounted*> removed;
  {
    Guard guard(lock_.get());
    removed.swap(items_);
  }
  ReleaseAll(removed);
}

}  // namespace vitrel
