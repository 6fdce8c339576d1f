/*
 * Stores counted references in a vector behind an optional lock and, for hosted elements, keeps an
 * id-to-slot table beside it. Add, Remove, Retire and Clear change the vector and that table
 * together under the exclusive lock, so a reader holding the shared lock never sees one without
 * the other. Retire moves an element's reference from the vector to a lock-free stack, and a later
 * Reclaim pass either drops it or pushes it back. Stack nodes circulate between that stack and a
 * free list, and both use the same tagged compare-and-swap routines.
 */
#include "render/base/locked_object_array.h"

#include <stdlib.h>

#include <algorithm>
#include <mutex>

#include "qtk/lock.h"
#include "render/base/log.h"

namespace vitrel {

namespace {

// Keeps the base class's LockShared, which calls Lock, so readers exclude one another here as
// well.
class MutexArrayLock : public ArrayLock {
 public:
  void Lock() override { mutex_.lock(); }
  void Unlock() override { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Overrides the shared pair too, so several readers can hold the array at once; one unlock call
// ends both kinds of hold.
class ReadWriteArrayLock : public ArrayLock {
 public:
  ReadWriteArrayLock() { qtk::RWLockInit(&lock_); }
  ~ReadWriteArrayLock() override { qtk::RWLockDestroy(&lock_); }
  void Lock() override { qtk::RWLockWriteLock(&lock_); }
  void Unlock() override { qtk::RWLockUnlock(&lock_); }
  void LockShared() override { qtk::RWLockReadLock(&lock_); }
  void UnlockShared() override { qtk::RWLockUnlock(&lock_); }

 private:
  qtk::RWLock lock_;
};

// Tagged words: the tag in bits 48-55, the address in the other bits.
constexpr uint64_t kTagShift = 48;
constexpr uint64_t kTagMask = 0xFFull << kTagShift;

inline uint64_t TagOf(uint64_t word) { return (word & kTagMask) >> kTagShift; }
inline uint64_t AddressOf(uint64_t word) { return word & ~kTagMask; }
// The tag is cut to 8 bits, so a tag of 255 plus 1 is stored as 0 and never spills into the
// address bits above it.
inline uint64_t MakeTagged(const void* address, uint64_t tag) {
  return (reinterpret_cast<uintptr_t>(address) & ~kTagMask) | ((tag & 0xFFu) << kTagShift);
}

}  // namespace

std::unique_ptr<ArrayLock> MakeMutexArrayLock() { return std::make_unique<MutexArrayLock>(); }

std::unique_ptr<ArrayLock> MakeReadWriteArrayLock() { return std::make_unique<ReadWriteArrayLock>(); }

// ---------------------------------------------------------------------------
// RetiredViewStack

RetiredViewStack::RetiredViewStack(int32_t capacity) : capacity_(capacity) {}

// Nodes are built by placement new in malloc memory, so each needs an explicit destructor call
// followed by free. Elements that no Reclaim pass let go lose their stack reference here.
RetiredViewStack::~RetiredViewStack() {
  while (Node* node = PopTagged(head_)) {
    if (node->element != nullptr) node->element->Release();
    node->~Node();
    free(node);
  }
  while (Node* node = PopTagged(free_head_)) {
    node->~Node();
    free(node);
  }
}

// A failed swap reloads `seen`, so the link and the tag are computed afresh on every turn. The
// link holds a bare address because only heads carry tags. The release half of the swap publishes
// the link, and the element stored before the call, to the thread that pops the node.
void RetiredViewStack::PushTagged(std::atomic<uint64_t>& head, Node* node) {
  uint64_t seen = head.load(std::memory_order_acquire);
  for (;;) {
    node->next.store(AddressOf(seen), std::memory_order_relaxed);
    const uint64_t wanted = MakeTagged(node, TagOf(seen) + 1);
    if (head.compare_exchange_weak(seen, wanted, std::memory_order_acq_rel, std::memory_order_acquire)) return;
  }
}

// Example of the tag at work: a thread reads head A with tag 5, then others pop A, pop B and push
// A again. The head is A once more but with tag 8, so the swap fails and the outdated next link is
// not installed.
RetiredViewStack::Node* RetiredViewStack::PopTagged(std::atomic<uint64_t>& head) {
  uint64_t seen = head.load(std::memory_order_acquire);
  for (;;) {
    Node* node = reinterpret_cast<Node*>(static_cast<uintptr_t>(AddressOf(seen)));
    if (node == nullptr) return nullptr;
    // A node popped meanwhile by another thread stays allocated (nodes leave
    // the pool only at destruction or when the pool is full), so reading its
    // next word is safe; the tag makes the swap fail when the head changed.
    const uint64_t next = node->next.load(std::memory_order_acquire);
    const uint64_t wanted = MakeTagged(reinterpret_cast<void*>(static_cast<uintptr_t>(next)), TagOf(seen) + 1);
    if (head.compare_exchange_weak(seen, wanted, std::memory_order_acq_rel, std::memory_order_acquire)) return node;
  }
}

// The counter is adjusted after the list operation, here and in GiveNode, so it can briefly differ
// from the list's real length while threads overlap.
RetiredViewStack::Node* RetiredViewStack::TakeNode() {
  if (Node* node = PopTagged(free_head_)) {
    free_count_.fetch_sub(1, std::memory_order_acq_rel);
    return node;
  }
  void* memory = malloc(sizeof(Node));
  if (memory == nullptr) VITREL_FATAL(kLogTagCore, "retired stack: out of memory");
  return new (memory) Node();
}

void RetiredViewStack::GiveNode(Node* node) {
  // Cleared so that a pooled node carries no pointer to an element whose reference has moved on.
  node->element = nullptr;
  // With capacity 2 and two nodes already free, a third is returned to the allocator. Zero or a
  // negative capacity skips the test, so the list then grows without a bound.
  if (capacity_ > 0 && free_count_.load(std::memory_order_acquire) >= capacity_) {
    node->~Node();
    free(node);
    return;
  }
  PushTagged(free_head_, node);
  free_count_.fetch_add(1, std::memory_order_acq_rel);
}

void RetiredViewStack::Push(HostedObject* element) {
  Node* node = TakeNode();
  // Must be set before PushTagged: once the node is on the head, another thread may take it and
  // read the element.
  node->element = element;
  PushTagged(head_, node);
}

bool RetiredViewStack::IsEmpty() const { return AddressOf(head_.load(std::memory_order_acquire)) == 0; }

// Detaching the chain first means that elements pushed during the pass, including refused ones,
// wait for the next pass instead of being visited again in this one.
bool RetiredViewStack::Reclaim(const std::function<bool(HostedObject*)>& reclaim) {
  // Take the whole chain with one swap; the head becomes empty.
  uint64_t seen = head_.load(std::memory_order_acquire);
  for (;;) {
    if (AddressOf(seen) == 0) return true;
    // Even the empty head gets a new tag, so a pop that still holds the old head value fails its
    // swap.
    if (head_.compare_exchange_weak(seen, MakeTagged(nullptr, TagOf(seen) + 1), std::memory_order_acq_rel,
                                    std::memory_order_acquire)) {
      break;
    }
  }
  // Reverse it: elements are visited in the order they were retired.
  Node* taken = reinterpret_cast<Node*>(static_cast<uintptr_t>(AddressOf(seen)));
  // Pushing A, B, C leaves the chain C, B, A; relinking each node in front of `ordered` gives A,
  // B, C. The chain now belongs to this thread alone, so relaxed stores are enough.
  Node* ordered = nullptr;
  while (taken != nullptr) {
    Node* next = reinterpret_cast<Node*>(static_cast<uintptr_t>(taken->next.load(std::memory_order_acquire)));
    taken->next.store(reinterpret_cast<uintptr_t>(ordered), std::memory_order_relaxed);
    ordered = taken;
    taken = next;
  }
  while (ordered != nullptr) {
    Node* next = reinterpret_cast<Node*>(static_cast<uintptr_t>(ordered->next.load(std::memory_order_acquire)));
    HostedObject* element = ordered->element;
    // The next link and the element are read before this call, because GiveNode clears the element
    // and may free the node or hand it to another thread.
    GiveNode(ordered);
    if (reclaim && reclaim(element)) {
      element->Release();
    } else {
      // Also reached when `reclaim` is an empty function, which keeps every element. Refused
      // elements go back in visiting order, so the next pass meets them in the same order.
      Push(element);
    }
    ordered = next;
  }
  // Asks the live head, so a push by another thread during the pass also makes the answer false.
  return IsEmpty();
}

// Write (exclusive) lock of an array.
class LockedObjectArray::Guard {
 public:
  // The guards accept a null lock and then do nothing, which lets each method be written once for
  // locked and unlocked arrays.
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

// Read (shared) lock of an array.
class LockedObjectArray::SharedGuard {
 public:
  explicit SharedGuard(ArrayLock* lock) : lock_(lock) {
    if (lock_) lock_->LockShared();
  }
  ~SharedGuard() {
    if (lock_) lock_->UnlockShared();
  }
  SharedGuard(const SharedGuard&) = delete;
  SharedGuard& operator=(const SharedGuard&) = delete;

 private:
  ArrayLock* lock_;
};

LockedObjectArray::LockedObjectArray(bool with_lock) {
  if (with_lock) lock_ = MakeReadWriteArrayLock();
  id_map_.max_load_factor(1.0f);
}

// Clear does not touch the retired stack; elements still waiting there are released afterwards by
// the destructor of `retired_`.
LockedObjectArray::~LockedObjectArray() { Clear(); }

bool LockedObjectArray::Append(RefCounted* object) {
  if (object == nullptr) return false;
  SmartPtr<RefCounted> held(object);
  Guard guard(lock_.get());
  items_.push_back(std::move(held));
  return true;
}

// The bounds test and the read share one lock hold. The count may change between calls, so a loop
// up to Count() must still expect null here.
RefCounted* LockedObjectArray::At(size_t index) const {
  SharedGuard guard(lock_.get());
  return index < items_.size() ? items_[index].Get() : nullptr;
}

size_t LockedObjectArray::Count() const {
  SharedGuard guard(lock_.get());
  return items_.size();
}

// `visit` runs with the shared lock held, so it must not call a method that changes this array,
// which would ask for the exclusive lock on the same thread.
void LockedObjectArray::ForEach(const std::function<void(RefCounted*)>& visit) const {
  SharedGuard guard(lock_.get());
  for (const SmartPtr<RefCounted>& item : items_) visit(item.Get());
}

SmartPtr<RefCounted> LockedObjectArray::FindFirst(const std::function<bool(RefCounted*)>& match) const {
  SharedGuard guard(lock_.get());
  for (const SmartPtr<RefCounted>& item : items_) {
    // The copy takes its reference before the guard unlocks, so a removal on another thread cannot
    // destroy the object first.
    if (match(item.Get())) return item;
  }
  return SmartPtr<RefCounted>();
}

size_t LockedObjectArray::RemoveIf(const std::function<bool(RefCounted*)>& match) {
  // Released when `removed` goes, after the lock is dropped.
  std::vector<SmartPtr<RefCounted>> removed;
  {
    Guard guard(lock_.get());
    // Compacts in place: with A, B, C and a match on A, B moves to index 0 and C to index 1, and
    // the resize to 2 cuts off the emptied tail.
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
    // Hosted elements leave their slots; plain elements have none.
    if (!id_map_.empty()) {
      for (SmartPtr<RefCounted>& item : removed) static_cast<HostedObject*>(item.Get())->SetHostSlot(kInvalidIndex);
    }
    // Forgetting the identifiers restarts the numbering, so the next hosted element gets slot 0.
    id_map_.clear();
    slots_.clear();
    dirty_.store(true, std::memory_order_release);
  }
}

// ---------------------------------------------------------------------------
// Hosting

SmartPtr<HostedObject> LockedObjectArray::getRefAt(size_t index) const {
  SharedGuard guard(lock_.get());
  if (index >= items_.size()) return SmartPtr<HostedObject>();
  return SmartPtr<HostedObject>(static_cast<HostedObject*>(items_[index].Get()));
}

SmartPtr<HostedObject> LockedObjectArray::getRefById(int32_t id) const {
  SharedGuard guard(lock_.get());
  auto it = id_map_.find(id);
  if (it == id_map_.end() || it->second < 0 || static_cast<size_t>(it->second) >= slots_.size()) {
    return SmartPtr<HostedObject>();
  }
  // A mapped identifier whose slot has been freed holds null here, so the result is a null
  // reference.
  return SmartPtr<HostedObject>(slots_[static_cast<size_t>(it->second)]);
}

HostedObject* LockedObjectArray::HostedAt(size_t index) const {
  return index < items_.size() ? static_cast<HostedObject*>(items_[index].Get()) : nullptr;
}

// Slots follow the first appearance of an identifier: 7 then 9 get slots 0 and 1. After 7 is
// removed its mapping stays, so adding 7 again gives slot 0, while adding a second 7 before that
// is refused.
int32_t LockedObjectArray::Add(HostedObject* element) {
  if (element == nullptr) return kInvalidIndex;
  // Declared before the guard and so destroyed after it: on a refusal the extra reference is
  // dropped once the lock is free.
  SmartPtr<RefCounted> held(element);
  Guard guard(lock_.get());
  const int32_t id = element->GetHostId();
  int32_t slot;
  auto it = id_map_.find(id);
  if (it == id_map_.end()) {
    slot = static_cast<int32_t>(slots_.size());
    id_map_.emplace(id, slot);
    slots_.push_back(element);
  } else {
    slot = it->second;
    if (slots_[static_cast<size_t>(slot)] != nullptr) return kInvalidIndex;
    slots_[static_cast<size_t>(slot)] = element;
  }
  element->SetHostSlot(slot);
  items_.push_back(std::move(held));
  dirty_.store(true, std::memory_order_release);
  return slot;
}

bool LockedObjectArray::Remove(HostedObject* element) {
  if (element == nullptr) return false;
  SmartPtr<RefCounted> removed;
  {
    Guard guard(lock_.get());
    auto it = id_map_.find(element->GetHostId());
    if (it == id_map_.end()) return false;
    HostedObject*& slot = slots_[static_cast<size_t>(it->second)];
    // Another element may occupy the slot under the same identifier; it is left alone and the call
    // fails.
    if (slot != element) return false;
    slot = nullptr;
    auto found = std::find_if(items_.begin(), items_.end(),
                              [element](const SmartPtr<RefCounted>& item) { return item.Get() == element; });
    if (found == items_.end()) VITREL_FATAL(kLogTagCore, "hosted element %d mapped but not held", it->first);
    // Keeps the element alive through SetHostSlot below and delays the release until the inner
    // scope has unlocked.
    removed = std::move(*found);
    items_.erase(found);
    element->SetHostSlot(kInvalidIndex);
    dirty_.store(true, std::memory_order_release);
  }
  return true;
}

bool LockedObjectArray::Retire(int32_t id) {
  Guard guard(lock_.get());
  auto it = id_map_.find(id);
  if (it == id_map_.end()) return false;
  HostedObject*& slot = slots_[static_cast<size_t>(it->second)];
  if (slot == nullptr) return false;
  slot = nullptr;
  auto found = std::find_if(items_.begin(), items_.end(), [id](const SmartPtr<RefCounted>& item) {
    return static_cast<HostedObject*>(item.Get())->GetHostId() == id;
  });
  if (found == items_.end()) VITREL_FATAL(kLogTagCore, "hosted element %d mapped but not held", id);
  // Detach hands over the reference without dropping it, so erasing the emptied entry releases
  // nothing and the stack becomes the owner.
  HostedObject* element = static_cast<HostedObject*>(found->Detach());
  items_.erase(found);
  element->SetHostSlot(kInvalidIndex);
  element->SetHostStopped(1);
  // Comes after the last use of `element`: Reclaim takes no lock, so another thread may release
  // the element as soon as it is pushed.
  retired_.Push(element);
  dirty_.store(true, std::memory_order_release);
  return true;
}

void LockedObjectArray::Sort(int32_t mode) {
  if (mode == 0) return;
  Guard guard(lock_.get());
  // The mode is not part of this test, so switching modes reorders nothing until the array is
  // dirty again.
  if (!dirty_.load(std::memory_order_acquire)) return;
  auto order = [](const SmartPtr<RefCounted>& item) { return static_cast<HostedObject*>(item.Get())->GetHostOrder(); };
  if (mode == 1) {
    // Stable sorting keeps equal keys in their current order: keys 2, 1, 2 become 1 and then the
    // two 2s as they stood, and the descending branch treats ties the same way.
    std::stable_sort(
        items_.begin(), items_.end(),
        [&order](const SmartPtr<RefCounted>& a, const SmartPtr<RefCounted>& b) { return order(a) < order(b); });
  } else {
    std::stable_sort(
        items_.begin(), items_.end(),
        [&order](const SmartPtr<RefCounted>& a, const SmartPtr<RefCounted>& b) { return order(a) > order(b); });
  }
  dirty_.store(false, std::memory_order_release);
}

// Stops at the first element that agrees; an empty array gives false.
bool LockedObjectArray::AnyRenderable() const {
  SharedGuard guard(lock_.get());
  for (const SmartPtr<RefCounted>& item : items_) {
    if (static_cast<HostedObject*>(item.Get())->IsHostRenderable()) return true;
  }
  return false;
}

}  // namespace vitrel
