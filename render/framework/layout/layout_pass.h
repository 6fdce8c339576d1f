// The layout pass: each framework's layout tree, laid out once per logic
// frame, turns the layout objects of its layout nodes into renderers in render
// queues. Also the id table shared by the layout tree, the scene manager and
// the lifecycle table.
#pragma once

#include <stdint.h>

#include <memory>
#include <unordered_map>
#include <vector>

#include "qtk/lock.h"
#include "render/base/observer_list.h"
#include "render/base/ref_counted.h"
#include "render/framework/layout/layout_node.h"
#include "render/framework/layout/layout_parameter.h"

namespace vitrel {

class Framework;

// Id registry: id -> slot index -> object. A slot belongs to its id for good:
// unregistering empties the slot and the id keeps its index. Holds no
// references.
template <class T>
class IdTable {
 public:
  explicit IdTable(bool locked = false) : lock_(locked ? std::make_unique<qtk::Mutex>() : nullptr) {
    index_.max_load_factor(1.0f);
  }
  IdTable(const IdTable&) = delete;
  IdTable& operator=(const IdTable&) = delete;

  // Null object: INT_MAX. A new id gets the next slot index; a known id is
  // (re)filled when `replace` is set or its slot is empty; otherwise INT_MAX.
  int32_t Register(int32_t id, T* object, bool replace) {
    if (object == nullptr) return kInvalidIndex;
    Guard guard(lock_.get());
    auto it = index_.find(id);
    if (it == index_.end()) {
      if (slots_.size() >= static_cast<size_t>(kInvalidIndex)) return kInvalidIndex;
      int32_t index = static_cast<int32_t>(slots_.size());
      index_.emplace(id, index);
      slots_.push_back(object);
      return index;
    }
    T*& slot = slots_[static_cast<size_t>(it->second)];
    if (!replace && slot != nullptr) return kInvalidIndex;
    slot = object;
    return it->second;
  }
  // Empties the id's slot; whether the id was known.
  bool Unregister(int32_t id) {
    Guard guard(lock_.get());
    auto it = index_.find(id);
    if (it == index_.end()) return false;
    slots_[static_cast<size_t>(it->second)] = nullptr;
    return true;
  }
  // The object registered under `id` (no new reference), or null.
  T* Find(int32_t id) const {
    Guard guard(lock_.get());
    auto it = index_.find(id);
    return it == index_.end() ? nullptr : slots_[static_cast<size_t>(it->second)];
  }
  // As Find, with a new reference taken under the lock (SmartPtr adopts it).
  SmartPtr<T> FindRef(int32_t id) const {
    Guard guard(lock_.get());
    auto it = index_.find(id);
    return it == index_.end() ? SmartPtr<T>() : SmartPtr<T>(slots_[static_cast<size_t>(it->second)]);
  }
  // The object in slot `index`, or null.
  T* GetAt(int32_t index) const {
    Guard guard(lock_.get());
    return index >= 0 && static_cast<size_t>(index) < slots_.size() ? slots_[static_cast<size_t>(index)] : nullptr;
  }
  size_t SlotCount() const {
    Guard guard(lock_.get());
    return slots_.size();
  }

 private:
  class Guard {
   public:
    explicit Guard(qtk::Mutex* lock) : lock_(lock) {
      if (lock_) lock_->Lock();
    }
    ~Guard() {
      if (lock_) lock_->Unlock();
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    qtk::Mutex* lock_;
  };

  std::unordered_map<int32_t, int32_t> index_;
  std::vector<T*> slots_;
  std::unique_ptr<qtk::Mutex> lock_;
};

class LayoutTree : public RefCounted {
 public:
  explicit LayoutTree(Framework* framework);
  ~LayoutTree() override;
  LayoutTree(const LayoutTree&) = delete;
  LayoutTree& operator=(const LayoutTree&) = delete;

  // Registers `node`'s id (never replacing a live node) and attaches the node
  // to `parent`, or to the root when `parent` is null. The registry index, or
  // INT_MAX for a null node or an id taken by a live node (nothing attached).
  int32_t AddNode(LayoutNode* node, LayoutNode* parent);
  // Unregisters `node`'s id when `node` is the node registered under it;
  // then resets the node's registry index and detaches it from its parent.
  // Whether it was registered.
  bool RemoveNode(LayoutNode* node);
  // The node registered under `id` (a new reference), or null.
  SmartPtr<LayoutNode> FindNode(int32_t id) const;

  // Observers of the whole pass: phase 0 before, phase 1 after.
  bool AddObserver(int32_t phase, const StateObserver& entry);
  bool RemoveObserver(int32_t phase, const StateObserver& entry);

  void SortChildren(bool force) { root_.SortChildren(force); }
  // The layout pass (logic thread, once per frame): framework layout status
  // 2, BeginFrame of the parameter, layout objects sorted, observers of
  // phase 0, the layout step of the root, observers of phase 1, status 8.
  void Layout();
  // EndFrame on the root (when the framework commits the frame).
  void EndFrame() { root_.EndFrame(); }

  LayoutNode* GetRoot() { return &root_; }
  LayoutParameter* GetLayoutParameter() { return parameter_.get(); }
  Framework* GetFramework() const { return framework_; }

 private:
  Framework* framework_;
  IdTable<LayoutNode> ids_;
  std::unique_ptr<ObserverList> observers_[2];
  LayoutNode root_;
  std::unique_ptr<LayoutParameter> parameter_;
};

}  // namespace vitrel
