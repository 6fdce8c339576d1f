// Intrusive reference counting of the render engine.
//
// The count is biased: kRefCountBias (16,010,911) means exactly one
// reference. A new object carries the bias, so its creator holds the first
// reference; every further reference adds one; the Release that finds the
// count at the bias deletes the object. A count below the bias means the
// object is dead or corrupt: AddRef or Release on it stops the process.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <utility>

namespace vitrel {

// Count of an object held by exactly one reference.
inline constexpr int32_t kRefCountBias = 16010911;  // 0xF44E9F
// Index or state id meaning "none".
inline constexpr int32_t kInvalidIndex = 2147483647;

class RefCounted {
 public:
  RefCounted() : ref_count_(kRefCountBias) {}
  // A copy is a new object: it starts with its own single reference.
  RefCounted(const RefCounted&) : ref_count_(kRefCountBias) {}
  // Assignment copies the object's contents, never its count.
  RefCounted& operator=(const RefCounted&) { return *this; }

  // Adds a reference. Stops the process when the count is below the bias.
  void AddRef() const;
  // Drops a reference; the last one deletes the object on the calling thread.
  // Stops the process when the count is below the bias.
  void Release() const;

  // Current biased count (kRefCountBias for one reference).
  int32_t GetRefCount() const { return ref_count_.load(std::memory_order_acquire); }

  // Leaves the count at 0, so late uses of a destroyed object trap. Objects
  // shared through references are destroyed by their last Release.
  virtual ~RefCounted();

 private:
  mutable std::atomic<int32_t> ref_count_;
};

// Adopt tag: the SmartPtr takes over a reference the caller already holds.
struct AdoptRef {};

// Owns one reference to a RefCounted object (or nothing).
//  - SmartPtr(p) and assignment of a raw pointer add a reference of their own;
//  - SmartPtr(p, AdoptRef()) / SmartPtr::Adopt(p) take over the caller's
//    reference (for example the creator's reference of a new object);
//  - MakeSmart<T>(args...) creates an object and adopts its first reference.
template <class T>
class SmartPtr {
 public:
  SmartPtr() : ptr_(nullptr) {}
  SmartPtr(std::nullptr_t) : ptr_(nullptr) {}  // NOLINT
  explicit SmartPtr(T* p) : ptr_(p) {
    if (ptr_) ptr_->AddRef();
  }
  SmartPtr(T* p, AdoptRef) : ptr_(p) {}
  SmartPtr(const SmartPtr& other) : ptr_(other.ptr_) {
    if (ptr_) ptr_->AddRef();
  }
  template <class U>
  SmartPtr(const SmartPtr<U>& other) : ptr_(other.Get()) {  // NOLINT
    if (ptr_) ptr_->AddRef();
  }
  SmartPtr(SmartPtr&& other) noexcept : ptr_(other.ptr_) { other.ptr_ = nullptr; }
  template <class U>
  SmartPtr(SmartPtr<U>&& other) noexcept : ptr_(other.Detach()) {}  // NOLINT
  ~SmartPtr() {
    if (ptr_) ptr_->Release();
  }

  static SmartPtr Adopt(T* p) { return SmartPtr(p, AdoptRef()); }

  // Assigning the pointer already held does nothing; otherwise the new
  // pointer gains a reference before the old one is released.
  SmartPtr& operator=(T* p) {
    if (p != ptr_) {
      if (p) p->AddRef();
      T* old = ptr_;
      ptr_ = p;
      if (old) old->Release();
    }
    return *this;
  }
  SmartPtr& operator=(const SmartPtr& other) { return *this = other.ptr_; }
  template <class U>
  SmartPtr& operator=(const SmartPtr<U>& other) {
    return *this = other.Get();
  }
  SmartPtr& operator=(SmartPtr&& other) noexcept {
    if (this != &other) {
      T* old = ptr_;
      ptr_ = other.ptr_;
      other.ptr_ = nullptr;
      if (old) old->Release();
    }
    return *this;
  }
  // Takes over the reference of a pointer to a derived class.
  template <class U>
  SmartPtr& operator=(SmartPtr<U>&& other) noexcept {
    T* old = ptr_;
    ptr_ = other.Detach();
    if (old) old->Release();
    return *this;
  }
  SmartPtr& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }

  void Reset() { *this = nullptr; }
  // Gives up ownership without releasing; the caller now holds the reference.
  T* Detach() {
    T* p = ptr_;
    ptr_ = nullptr;
    return p;
  }
  void Swap(SmartPtr& other) noexcept { std::swap(ptr_, other.ptr_); }

  T* Get() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }

 private:
  T* ptr_;
};

template <class T, class U>
bool operator==(const SmartPtr<T>& a, const SmartPtr<U>& b) {
  return a.Get() == b.Get();
}
template <class T, class U>
bool operator!=(const SmartPtr<T>& a, const SmartPtr<U>& b) {
  return a.Get() != b.Get();
}
template <class T>
bool operator==(const SmartPtr<T>& a, std::nullptr_t) {
  return a.Get() == nullptr;
}
template <class T>
bool operator!=(const SmartPtr<T>& a, std::nullptr_t) {
  return a.Get() != nullptr;
}

// Creates a T and hands out its creator's reference.
template <class T, class... Args>
SmartPtr<T> MakeSmart(Args&&... args) {
  return SmartPtr<T>(new T(std::forward<Args>(args)...), AdoptRef());
}

}  // namespace vitrel
