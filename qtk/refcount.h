// Reference counting of the base library:
//  - RefBase: a base class with a separate count block (strong and weak
//    counts, lifetime flags) and first/last-reference hooks;
//  - shared_ptr: a two-word shared pointer over a count block with a deleter;
//  - the biased count: a 32-bit count starting at 0x10000000 ("created, never
//    referenced") used by small shared records.
// Every count change is one atomic read-modify-write; no lock is taken.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <utility>

namespace qtk {

// ---------------------------------------------------------------------------
// RefBase

class RefBase {
 public:
  // Lifetime flags (ExtendObjectLifetime).
  static constexpr int32_t kLifetimeStrong = 0;   // dies with the last strong ref
  static constexpr int32_t kLifetimeWeak = 1;     // lives while weak refs exist
  static constexpr int32_t kLifetimeForever = 3;  // never deleted by counting
  // Strong count of an object that never had a strong reference.
  static constexpr int32_t kInitialStrongValue = 0x10000000;

  // Count block; opaque outside refcount.cpp. It outlives the object while
  // weak references remain.
  struct RefCounts;

  void IncStrong(const void* id) const;
  void DecStrong(const void* id) const;
  void IncWeak(const void* id) const;
  // Drops a weak reference through the object (which must still exist).
  void DecWeak(const void* id) const;
  // The count block, for holders of weak references: once the object may be
  // gone, their reference is dropped with DecWeak(refs, id).
  RefCounts* GetRefCounts() const { return refs_; }
  static void DecWeak(RefCounts* refs, const void* id);

  // Current strong count (kInitialStrongValue before the first reference).
  int32_t GetStrongCount() const;
  int32_t GetWeakCount() const;

  RefBase(const RefBase&) = delete;
  RefBase& operator=(const RefBase&) = delete;

 protected:
  RefBase();
  virtual ~RefBase();

  // Sets the lifetime flags (0, kLifetimeWeak or kLifetimeForever).
  void ExtendObjectLifetime(int32_t flags);

  virtual void OnFirstRef();
  virtual void OnLastStrongRef(const void* id);
  // Returns bit 0 of the flags.
  virtual bool OnIncStrongAttempted(uint32_t flags, const void* id);
  virtual void OnLastWeakRef(const void* id);

 private:
  friend struct RefCounts;
  RefCounts* const refs_;
};

// ---------------------------------------------------------------------------
// shared_ptr

namespace refcount_detail {
// Count block of a qtk::shared_ptr.
struct SharedCount {
  void* object;
  void (*deleter)(void*);
  std::atomic<int32_t> strong;
  std::atomic<int32_t> weak;
};
// Adds a strong reference; stops the process when the count was 0.
void SharedAddRef(SharedCount* block);
// Drops a strong reference; stops the process when the count was 0 or less.
// The last reference calls the deleter and drops the weak count.
void SharedRelease(SharedCount* block);
SharedCount* NewSharedCount(void* object, void (*deleter)(void*));
template <class T>
void DefaultDelete(void* p) {
  delete static_cast<T*>(p);
}
}  // namespace refcount_detail

template <class T>
class shared_ptr {
 public:
  using element_type = T;

  shared_ptr() : ptr_(nullptr), block_(nullptr) {}
  shared_ptr(std::nullptr_t) : ptr_(nullptr), block_(nullptr) {}  // NOLINT
  // Takes ownership of `p` (deleted with delete). A null object gets no block.
  template <class U>
  explicit shared_ptr(U* p)
      : ptr_(p), block_(p ? refcount_detail::NewSharedCount(p, &refcount_detail::DefaultDelete<U>) : nullptr) {}
  // Takes ownership of `p`; `deleter` is called with `p` by the last release.
  template <class U>
  shared_ptr(U* p, void (*deleter)(void*))
      : ptr_(p), block_(p ? refcount_detail::NewSharedCount(p, deleter) : nullptr) {}

  shared_ptr(const shared_ptr& other) : ptr_(other.ptr_), block_(other.block_) {
    if (block_) refcount_detail::SharedAddRef(block_);
  }
  template <class U>
  shared_ptr(const shared_ptr<U>& other) : ptr_(other.ptr_), block_(other.block_) {  // NOLINT
    if (block_) refcount_detail::SharedAddRef(block_);
  }
  shared_ptr(shared_ptr&& other) noexcept : ptr_(other.ptr_), block_(other.block_) {
    other.ptr_ = nullptr;
    other.block_ = nullptr;
  }
  template <class U>
  shared_ptr(shared_ptr<U>&& other) noexcept : ptr_(other.ptr_), block_(other.block_) {  // NOLINT
    other.ptr_ = nullptr;
    other.block_ = nullptr;
  }
  ~shared_ptr() {
    if (block_) refcount_detail::SharedRelease(block_);
  }

  shared_ptr& operator=(const shared_ptr& other) {
    shared_ptr(other).swap(*this);
    return *this;
  }
  shared_ptr& operator=(shared_ptr&& other) noexcept {
    shared_ptr(std::move(other)).swap(*this);
    return *this;
  }
  template <class U>
  shared_ptr& operator=(const shared_ptr<U>& other) {
    shared_ptr(other).swap(*this);
    return *this;
  }

  void reset() { shared_ptr().swap(*this); }
  template <class U>
  void reset(U* p) {
    shared_ptr(p).swap(*this);
  }
  void swap(shared_ptr& other) noexcept {
    std::swap(ptr_, other.ptr_);
    std::swap(block_, other.block_);
  }

  T* get() const { return ptr_; }
  T& operator*() const { return *ptr_; }
  T* operator->() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  // Strong count, 0 when empty.
  int32_t use_count() const { return block_ ? block_->strong.load(std::memory_order_acquire) : 0; }

 private:
  template <class U>
  friend class shared_ptr;
  friend struct SharedPtrTestAccess;

  T* ptr_;
  refcount_detail::SharedCount* block_;
};

template <class T, class U>
bool operator==(const shared_ptr<T>& a, const shared_ptr<U>& b) {
  return a.get() == b.get();
}
template <class T, class U>
bool operator!=(const shared_ptr<T>& a, const shared_ptr<U>& b) {
  return a.get() != b.get();
}
template <class T>
bool operator==(const shared_ptr<T>& a, std::nullptr_t) {
  return a.get() == nullptr;
}
template <class T>
bool operator!=(const shared_ptr<T>& a, std::nullptr_t) {
  return a.get() != nullptr;
}

// ---------------------------------------------------------------------------
// Biased count

constexpr int32_t kBiasedCountInitial = 0x10000000;

// A biased count. Records shared this way derive from it (so the count is
// their first field) and are created with the count at kBiasedCountInitial.
struct BiasedCount {
  std::atomic<int32_t> biased_count{kBiasedCountInitial};
};

// Adds a reference: the first one removes the bias and leaves the count at 1.
void BiasedAddRef(BiasedCount* record);
// Drops a reference. Returns true when the record must be destroyed now:
// this was its last reference, or it was released without ever having been
// referenced. Does not destroy anything itself.
bool BiasedDrop(BiasedCount* record);

// Drops a reference of a record deriving from BiasedCount and, when it was
// the final one, destroys the record (its destructor, then free) and returns
// true. A null record returns false.
template <class T>
bool BiasedRelease(T* record) {
  if (record == nullptr) return false;
  if (!BiasedDrop(static_cast<BiasedCount*>(record))) return false;
  delete record;
  return true;
}

// Assigns a pointer slot that holds a biased-count reference: adds a
// reference to `value`, stores it, then releases the old record.
template <class T>
void BiasedAssign(T** slot, T* value) {
  if (value != nullptr) BiasedAddRef(static_cast<BiasedCount*>(value));
  T* old = *slot;
  *slot = value;
  if (old != nullptr) BiasedRelease(old);
}

// Deletion policy of RefCountedThreadSafe: the last reference deletes the
// object through its (virtual, where there is one) destructor.
struct DefaultRefCountedTrails {
  template <class T>
  static void Destruct(const T* object) {
    delete object;
  }
};

// Base of objects shared between threads through the biased count: a new
// object starts at kBiasedCountInitial ("created, never referenced"); the
// first AddRef leaves the count at 1; the Release that drops the last
// reference, or releases an object never referenced, destroys it through
// Traits.
template <class T, class Traits = DefaultRefCountedTrails>
class RefCountedThreadSafe : public BiasedCount {
 public:
  void AddRef() const { BiasedAddRef(MutableCount()); }
  // Returns true when this call destroyed the object.
  bool Release() const {
    if (!BiasedDrop(MutableCount())) return false;
    Traits::Destruct(static_cast<const T*>(this));
    return true;
  }

 protected:
  RefCountedThreadSafe() = default;
  ~RefCountedThreadSafe() = default;

 private:
  BiasedCount* MutableCount() const { return const_cast<BiasedCount*>(static_cast<const BiasedCount*>(this)); }
};

}  // namespace qtk
