// Render queues: RefQueue, an ordered list of renderers each held with one
// reference, and RefQueueSet, one queue per camera of a render view. The
// render pipeline derives its default queue set from RefQueueSet (its Push
// stamps the frame depth base and picks one of its own queues).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"
#include "render/scene/renderer.h"

namespace vitrel {

class Camera;
class LayoutParameter;
class RenderView;

template <class T>
class RefQueue : public RefCounted {
 public:
  // A queue with a lock when `locked` (no queue of the layout pass has one).
  explicit RefQueue(bool locked = false) : lock_(locked ? std::make_unique<qtk::Mutex>() : nullptr) {}
  ~RefQueue() override { Clear(); }
  RefQueue(const RefQueue&) = delete;
  RefQueue& operator=(const RefQueue&) = delete;

  // Takes a reference and appends (under the lock when there is one). Null
  // does nothing.
  void Push(T* item) {
    if (item == nullptr) return;
    SmartPtr<T> held(item);
    Lock();
    items_.push_back(std::move(held));
    Unlock();
  }
  // Releases every entry and empties the queue (its storage is kept).
  void Clear() {
    Lock();
    for (SmartPtr<T>& item : items_) item.Reset();
    items_.clear();
    Unlock();
  }
  // The entry at `index` without a new reference; null when out of range.
  T* GetAt(size_t index) const { return index < items_.size() ? items_[index].Get() : nullptr; }
  size_t Size() const { return items_.size(); }
  bool Empty() const { return items_.empty(); }

  // The lock, when the queue has one (for callers that reorder the entries).
  void Lock() {
    if (lock_) lock_->Lock();
  }
  void Unlock() {
    if (lock_) lock_->Unlock();
  }
  bool HasLock() const { return lock_ != nullptr; }
  // Direct access for reordering; the caller holds the lock if there is one.
  std::vector<SmartPtr<T>>& Items() { return items_; }

 private:
  std::vector<SmartPtr<T>> items_;
  std::unique_ptr<qtk::Mutex> lock_;
};

using RendererQueue = RefQueue<Renderer>;

// One renderer queue per camera of the owning render view (the view's current
// camera selects the queue; without an owner the queue keyed by null).
class RefQueueSet {
 public:
  explicit RefQueueSet(RenderView* owner = nullptr);
  // Empties every queue, then frees them.
  virtual ~RefQueueSet();
  RefQueueSet(const RefQueueSet&) = delete;
  RefQueueSet& operator=(const RefQueueSet&) = delete;

  // Pushes `renderer` (with a reference) into the current camera's queue.
  virtual void Push(Renderer* renderer);

  // The current camera's queue, created empty on first use.
  RefQueue<Renderer>* GetQueue();
  // AddRenderer of `lp` for every renderer of the current camera's queue, in
  // order; the queue keeps its content. (Body in layout_parameter.cpp.)
  void FlushTo(LayoutParameter* lp);
  // Number of renderers in the current camera's queue (0 without one).
  size_t Count() const;
  // Empties every queue; the queues stay for the next fill.
  void Clear();

  RenderView* GetOwner() const { return owner_; }

 private:
  // The owner's current camera, or null (body in render_view.cpp).
  const Camera* CurrentCamera() const;

  std::unordered_map<const Camera*, SmartPtr<RefQueue<Renderer>>> queues_;
  RenderView* owner_;
};

}  // namespace vitrel
