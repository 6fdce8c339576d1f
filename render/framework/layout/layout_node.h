// Layout nodes: the scene nodes of a framework's layout tree. Each frame a
// layout node asks its layout objects (render effects, overlays, labels) to
// lay out, which hands renderers to the layout parameter, then lays out its
// children. Observers may be registered for the points before (phase 0) and
// after (phase 1) the node's own layout. A collecting node gathers the
// renderers of its subtree in two queues of its own first (plain and
// blended), optionally sorts the blended ones back to front (a total order:
// equal distances go by draw-order token, then by queue position), then
// passes them on.
#pragma once

#include <stdint.h>

#include <memory>
#include <utility>
#include <vector>

#include "render/base/observer_list.h"
#include "render/base/ref_counted.h"
#include "render/framework/render_queue.h"
#include "render/scene/scene_node.h"

namespace vitrel {

class Camera;
class LayoutParameter;

// A reference-counted object that turns its data into renderers when laid
// out. The order sorts the layout objects of one node.
class LayoutObject : public RefCounted {
 public:
  LayoutObject() = default;
  ~LayoutObject() override = default;

  // Hands this frame's renderers to `lp` (AddRenderer).
  virtual void Layout(LayoutParameter* lp) = 0;

  int32_t GetOrder() const { return order_; }
  void SetOrder(int32_t order) { order_ = order; }

 private:
  int32_t order_ = 0;
};

class LayoutNode : public SceneNode {
 public:
  // Collect modes: renderers go straight on; gathered first; gathered and
  // the blended ones sorted far to near ("opaque_first").
  static constexpr int32_t kCollectNone = 0;
  static constexpr int32_t kCollectSorted = 1;
  static constexpr int32_t kCollect = 2;
  // Observer phases.
  static constexpr int32_t kPhaseBefore = 0;
  static constexpr int32_t kPhaseAfter = 1;

  LayoutNode();
  // Deletes the observer lists, releases the layout objects and the own
  // queues, then the children.
  ~LayoutNode() override;

  // Releases this frame's layout objects (keeping the list's storage), then
  // EndFrame on the children.
  void EndFrame() override;

  // Notifies observer list 0 with {phase 0, owner this node, argument lp}.
  virtual void PreLayout(LayoutParameter* lp);
  // Layout of every layout object in list order, then the layout step of
  // every child in child order.
  virtual void DoLayout(LayoutParameter* lp);
  // Notifies observer list 1 with {phase 1, owner this node, argument lp}.
  virtual void PostLayout(LayoutParameter* lp);

  // The layout step of this node: with collect mode 0 the node's own layout
  // only; otherwise its own layout into its own queues, which are then
  // (sorted for mode 1,) handed to `lp` and cleared. A disabled node and its
  // subtree are skipped.
  void Layout(LayoutParameter* lp);

  // Takes a reference and appends (null does nothing); marks the layout
  // objects dirty.
  void AddLayoutObject(LayoutObject* object);
  // When dirty, stable-sorts two or more layout objects by order (per the
  // sort mode) and clears the flag; then the same for every layout child.
  void SortLayoutObjects();

  // False for a phase above 1 or an invalid entry; otherwise adds the entry to
  // the phase's list (created with a lock on first use).
  bool AddObserver(int32_t phase, const StateObserver& entry);
  // False for a phase above 1, a missing list or an invalid entry; otherwise
  // removes the entry.
  bool RemoveObserver(int32_t phase, const StateObserver& entry);

  void SetDispatch(bool dispatch) { dispatch_ = dispatch; }
  void SetExecuteGroup(uint32_t group) { execute_group_ = group; }
  void SetCollectMode(int32_t mode) { collect_mode_ = mode; }
  bool GetDispatch() const { return dispatch_; }
  uint32_t GetExecuteGroup() const { return execute_group_; }
  int32_t GetCollectMode() const { return collect_mode_; }

  // Index in the layout tree's id table; INT_MAX when not registered.
  int32_t GetRegistryIndex() const { return registry_index_; }
  void SetRegistryIndex(int32_t index) { registry_index_ = index; }

  size_t GetLayoutObjectCount() const { return layout_objects_ ? layout_objects_->size() : 0; }
  // The layout object at `index` (no new reference), null when out of range.
  LayoutObject* GetLayoutObject(size_t index) const;
  bool AreLayoutObjectsDirty() const { return layout_objects_dirty_; }
  // The observer list of `phase` (0 or 1), null until the first registration.
  ObserverList* GetObservers(int32_t phase) const;
  RefQueue<Renderer>* GetOwnQueue() const { return own_queue_.Get(); }
  RefQueue<Renderer>* GetOwnBlendedQueue() const { return own_blended_queue_.Get(); }

 private:
  void LayoutSelf(LayoutParameter* lp);
  void NotifyObservers(int32_t phase, LayoutParameter* lp);
  struct SortKey;
  void SortBlendedFarToNear(Camera* camera);
  // `child` as a layout node, or null for any other scene node.
  static LayoutNode* AsLayoutNode(SceneNode* child);

  std::unique_ptr<ObserverList> observers_[2];
  std::unique_ptr<std::vector<SmartPtr<LayoutObject>>> layout_objects_;
  int32_t registry_index_ = kInvalidIndex;
  bool layout_objects_dirty_ = false;
  bool dispatch_ = true;
  uint32_t execute_group_ = 0;
  int32_t collect_mode_ = kCollectNone;
  const SmartPtr<RefQueue<Renderer>> own_queue_;
  const SmartPtr<RefQueue<Renderer>> own_blended_queue_;
  // Keys of the blended renderers during their sort; kept between frames so
  // that sorting allocates nothing once it has grown.
  std::vector<SortKey> sort_keys_;
};

}  // namespace vitrel
