// Overlays of a map view: the overlay implementation (MapBaseOverlay), base
// of every engine overlay kind and itself the generic overlay (type 28), and
// the counted proxy (MapOverlayProxy) that MapOverlayWrap points to.
//
// The overlay keeps its items in priority order (front drawn first, back on
// top), finds them by id, lays them out each frame, tests taps against them
// from the top down, keeps one focused item, hides groups of items and asks
// the view to render again after every change. Its parts (base_overlay/)
// hold the host's settings (Attributes()), the item order (ItemOrder()), the
// hidden-item groups (ItemHiding()) and the items' animation requests
// (AnimationRequests()); they take the overlay's lock where it would.
//
// Locking: an overlay created with the lock flag takes the view's overlay
// mutex (the overlays facet's recursive mutex, adopted on attach) in every
// operation marked "locked", timed by a duration monitor. The frame's
// passes (culling, layout, the collision gathering) run on the view's
// logic thread, the one writer of the overlay and its items, under the
// overlay's sole-writer scope (MapBaseOverlayItem::SoleWriterScope): inside
// it the items' locks take nothing, read or write, and the overlay's read
// guards nothing (its write guards lock, untimed), so the frame path takes
// no lock per item. A run of operations on many items off the frame
// (a tap's walk, a host's add) holds the mutex once under one lock scope
// (MapBaseOverlayItem::OwnerLockScope) instead. An overlay that
// was never attached has no mutex and is not locked; one that leaves its
// view keeps the mutex, so that calls the host still makes stay serialised
// with the view's.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/util/duration_monitor.h"
#include "overlay/core/base_overlay/overlay_animation_requests.h"
#include "overlay/core/base_overlay/overlay_attribute_batch.h"
#include "overlay/core/base_overlay/overlay_attributes.h"
#include "overlay/core/base_overlay/overlay_item_hiding.h"
#include "overlay/core/base_overlay/overlay_item_order.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_types.h"
#include "overlay/core/render/overlay_batch_renderer.h"
#include "render/base/ref_counted.h"

namespace qtk {
class Mutex;
}  // namespace qtk
namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class IMapView;

// The overlay implementation.
class MapBaseOverlay : public vitrel::RefCounted {
 public:
  // The generic overlay (type 28).
  explicit MapBaseOverlay(bool lockFlag);
  // A kind with its own type code.
  MapBaseOverlay(int32_t type, bool lockFlag);
  ~MapBaseOverlay() override;
  MapBaseOverlay(const MapBaseOverlay&) = delete;
  MapBaseOverlay& operator=(const MapBaseOverlay&) = delete;

  // --- parts
  // The host's settings: sub-type, priorities, guid, display levels, flags,
  // the items' tag and the host's own values.
  OverlayAttributes& Attributes() { return m_attributes; }
  const OverlayAttributes& Attributes() const { return m_attributes; }
  // The comparator, ordered insertion and the sort trigger.
  OverlayItemOrder& ItemOrder() { return m_order; }
  // The hidden-item groups.
  OverlayItemHiding& ItemHiding() { return m_hiding; }
  // The items' attribute animation requests (drained by the overlay scene).
  OverlayAnimationRequests& AnimationRequests() { return m_animations; }
  // The overlay's own batch renderer (empty: the items draw alone). Logic
  // thread.
  OverlayBatchSlot& BatchRenderer() { return m_batchRenderer; }

  // --- layout (the logic thread, under the overlay's sole-writer scope)
  // Lays out every item but the focused one, in list order.
  virtual void Layout(vitrel::LayoutParameter* layout);
  // False when invisible, detached, out of the display levels, or in the
  // focus pass without a focused item; else re-sorts when asked to
  // (attachSortTrigger), recalculates the items and answers true.
  virtual bool prepareLayout(vitrel::LayoutParameter* layout, bool focusPass);
  // True when the item at `index` exists, is not the focused one and was
  // laid out.
  virtual bool layoutItemAt(vitrel::LayoutParameter* layout, int32_t index);
  // The focused item, last, so that it is drawn on top.
  virtual void layoutFocusedItem(vitrel::LayoutParameter* layout);
  virtual bool canLayout() const { return true; }
  virtual void recalculateItems();
  // True when Layout may recalculate each item right before laying it out,
  // in one walk over the items, instead of recalculating all of them in
  // prepareLayout first: for kinds whose preparation reads no item's
  // recalculated state. False here (and for kinds that override
  // recalculateItems).
  virtual bool recalculatesInLayoutWalk() const { return false; }
  virtual void getRenderLayers(std::vector<int32_t>& layers) const;

  // --- view and state (locked unless said otherwise)
  virtual IMapView* getMapView() const;
  virtual void setMapView(IMapView* view);
  // Asks for render reason 2041 when attached to a ready view.
  virtual void setVisible(bool visible);
  virtual bool isVisible() const;
  virtual bool hasFocus() const;
  // -1 when detached, invisible, out of range or empty; else the largest of
  // the floor and the priorities of the visible items.
  virtual int32_t getTopItemPriority() const;
  // Stable: items of equal priority keep the order they were added in.
  virtual void sortItems();
  virtual bool hasRunningAnimation() const;
  // The display levels as the item side reads them.
  void getDisplayLevel(double& minLevel, double& maxLevel) const { m_attributes.getDisplayLevels(minLevel, maxLevel); }
  std::string getTrackingString() const { return m_attributes.getFeatureCode(); }

  // --- items
  // False for a null item or one that already belongs to an overlay.
  virtual bool addItemInner(const MapOverlayItemWrap& item);
  // Null items are skipped; one refresh for the whole list.
  virtual void addItem(const std::vector<MapOverlayItemWrap>& items);
  virtual bool removeItem(const MapOverlayItemWrap& item);
  virtual bool removeItemAt(int32_t index);
  virtual bool removeItemById(int32_t id);
  virtual void clearAll();
  virtual MapOverlayItemWrap getItemAt(int32_t index) const;
  virtual MapOverlayItemWrap getItemById(int32_t id) const;
  virtual int32_t indexOf(const MapOverlayItemWrap& item) const;
  // The count the last change of the list published; no lock.
  virtual int32_t getItemCount() const;
  // The item list as it is, for a caller that holds the overlay's lock
  // through an item OwnerLockScope (no copies, no locking).
  const std::vector<MapOverlayItemWrap>& getItemsHeld() const { return m_items; }
  // Moves the id map's entry of `oldId` to `newId` (an item changing its id).
  void moveItemId(int32_t oldId, int32_t newId);
  // Passes (text, value) to every item; nothing for ("", 0).
  virtual void applyToItems(const std::string& text, int32_t value);
  virtual void refreshItems();
  // Applies the hiding in force to an item that has just been added.
  virtual void onItemAdded(const MapOverlayItemWrap& item);

  // --- hit test and focus
  // Appends one click record per hit item, topmost first; true when any.
  virtual bool hitTest(int32_t type, int32_t x, int32_t y, int32_t mode, std::vector<OverlayFocusInfo>& results);
  virtual bool hitTest(int32_t type, int32_t x, int32_t y, int32_t mode, std::vector<OverlayFocusInfo>& results,
                       int64_t extra);
  // Only an item of this overlay takes the focus (render reason 2043).
  virtual void setFocus(const MapOverlayItemWrap& item);
  virtual void clearFocus();
  MapOverlayItemWrap getFocusItem() const;

  // --- lock
  virtual void lock() const;
  virtual void unlock() const;
  virtual qtk::Mutex* getLock() const { return getMutexShared().get(); }
  std::shared_ptr<qtk::Mutex> getMutexShared() const { return std::atomic_load(&m_mutex); }
  // Takes `mutex` as the overlay's lock (the facet hands its own over when
  // the view cannot give the facet back, for instance while the view builds
  // its facets).
  void adoptMutex(const std::shared_ptr<qtk::Mutex>& mutex) { std::atomic_store(&m_mutex, mutex); }
  // The creation lock flag.
  bool isThreadSafe() const { return m_threadSafe; }

  // --- identity and framework hooks
  virtual MapOverlayProxy* getProxy() const { return m_proxy.load(); }
  virtual void setProxy(MapOverlayProxy* proxy) { m_proxy.store(proxy); }
  virtual int32_t getType() const { return m_type; }

  // --- animation requests of the items (AnimationRequests())
  virtual bool addAnimationRequest(int32_t itemId, const OverlayAttributeAnimationRecord& request) {
    return m_animations.addAnimationRequest(itemId, request);
  }
  virtual bool stopAnimationRequest(int32_t itemId) { return m_animations.stopAnimationRequest(itemId); }
  virtual bool releaseAnimationRequest(int32_t itemId) { return m_animations.releaseAnimationRequest(itemId); }

 protected:
  // Holds the overlay's lock for a scope when the overlay was created with
  // the lock flag and has a lock, and times the scope; kinds time theirs
  // under their own monitor name. Inside the overlay's sole-writer scope
  // (MapBaseOverlayItem::SoleWriterScope) a read guard takes nothing and a
  // write guard locks without timing.
  class Guard {
   public:
    using Access = MapBaseOverlayItem::ItemLock::Access;
    Guard(const MapBaseOverlay* overlay, int32_t line, Access access = Access::kWrite);
    Guard(const MapBaseOverlay* overlay, const char* file, int32_t line, const char* name,
          Access access = Access::kWrite);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    // Ends after the unlock, so a slow operation is logged outside the lock.
    // None inside an item lock scope of this overlay (the mutex is held and
    // the scope's holder measures the whole run).
    std::optional<DurationMonitor> m_monitor;
    std::shared_ptr<qtk::Mutex> m_mutex;
  };
  // The refresh after a change: message 77 first for layers up to 80, then
  // a render request with `reason`. Nothing when detached.
  void refreshMap(int32_t reason);
  // The view's zoom; false without view or posture.
  bool currentZoom(float& zoom) const;
  // The items as they are (the lock held).
  const std::vector<MapOverlayItemWrap>& items() const { return m_items; }

 private:
  // The parts take the overlay's lock and read its items and view; the
  // batches copy into the overlay's and the parts' values.
  friend class OverlayAttributes;
  friend class OverlayItemOrder;
  friend class OverlayItemHiding;
  friend class OverlayAnimationRequests;
  friend struct OverlayAttributeBatch;
  friend struct OverlayGuidBatch;

  // Steps shared by addItemInner and addItem: owner, hiding, id, id map and
  // place in the list. False when the item cannot be taken.
  bool takeItem(const MapOverlayItemWrap& item);

  const int32_t m_type;
  const bool m_threadSafe;
  std::atomic<bool> m_visible{true};
  // Set by Layout around its prepareLayout when its walk recalculates the
  // items (recalculatesInLayoutWalk); logic thread.
  bool m_recalculateInWalk = false;
  std::atomic<bool> m_hasFocus{false};
  std::atomic<IMapView*> m_view{nullptr};
  std::vector<MapOverlayItemWrap> m_items;
  // m_items.size() as each change of the list leaves it.
  std::atomic<int32_t> m_itemCount{0};
  std::shared_ptr<qtk::Mutex> m_mutex;  // atomic_load / atomic_store only
  MapOverlayItemWrap m_focusItem;
  bool m_itemCountReported = false;
  std::atomic<MapOverlayProxy*> m_proxy{nullptr};
  std::unordered_map<int32_t, MapOverlayItemWrap> m_itemIds;
  OverlayAttributes m_attributes{*this};
  OverlayItemOrder m_order{*this};
  OverlayItemHiding m_hiding{*this};
  OverlayAnimationRequests m_animations{*this};
  OverlayBatchSlot m_batchRenderer;
};

// The outer, counted object of an overlay: owns one implementation and
// forwards every public operation to it with the arguments unchanged.
// Kinds with public operations of their own derive from it.
class MapOverlayProxy : public vitrel::RefCounted {
 public:
  // Takes over the caller's reference of `impl` (not null).
  explicit MapOverlayProxy(MapBaseOverlay* impl);
  // Clears the implementation's back pointer, then releases it.
  ~MapOverlayProxy() override;
  MapOverlayProxy(const MapOverlayProxy&) = delete;
  MapOverlayProxy& operator=(const MapOverlayProxy&) = delete;

  int32_t getType() const { return m_impl->getType(); }
  IMapView* getMapView() const { return m_impl->getMapView(); }
  void setSubType(int32_t subType) { m_impl->Attributes().setSubType(subType); }
  int32_t getSubType() const { return m_impl->Attributes().getSubType(); }
  void setOverlayPriority(int32_t layer, int32_t sub) { m_impl->Attributes().setOverlayPriority(layer, sub); }
  void getOverlayPriority(int32_t& layer, int32_t& sub) const { m_impl->Attributes().getOverlayPriority(layer, sub); }
  void setGuid(int64_t guid) { m_impl->Attributes().setGuid(guid); }
  void setAutoItemIds(bool automatic) { m_impl->Attributes().setAutoItemIds(automatic); }
  int64_t getGuid() const { return m_impl->Attributes().getGuid(); }
  void setClickable(bool clickable) { m_impl->Attributes().setClickable(clickable); }
  bool isClickable() const { return m_impl->Attributes().isClickable(); }
  void setVisible(bool visible) { m_impl->setVisible(visible); }
  bool isVisible() const { return m_impl->isVisible(); }
  void setDisplayLevels(double minLevel, double maxLevel) { m_impl->Attributes().setDisplayLevels(minLevel, maxLevel); }
  void getDisplayLevels(double& minLevel, double& maxLevel) const {
    m_impl->Attributes().getDisplayLevels(minLevel, maxLevel);
  }
  bool hasFocus() const { return m_impl->hasFocus(); }
  void setAutoFocus(bool autoFocus) { m_impl->Attributes().setAutoFocus(autoFocus); }
  bool isAutoFocus() const { return m_impl->Attributes().isAutoFocus(); }
  void setAuxFlag(bool flag) { m_impl->Attributes().setAuxFlag(flag); }
  bool isAuxFlag() const { return m_impl->Attributes().isAuxFlag(); }
  bool addItemInner(const MapOverlayItemWrap& item) { return m_impl->addItemInner(item); }
  bool removeItem(const MapOverlayItemWrap& item) { return m_impl->removeItem(item); }
  void addItem(const std::vector<MapOverlayItemWrap>& items) { m_impl->addItem(items); }
  bool removeItemAt(int32_t index) { return m_impl->removeItemAt(index); }
  bool removeItemById(int32_t id) { return m_impl->removeItemById(id); }
  void clearAll() { m_impl->clearAll(); }
  MapOverlayItemWrap getItemAt(int32_t index) const { return m_impl->getItemAt(index); }
  MapOverlayItemWrap getItemById(int32_t id) const { return m_impl->getItemById(id); }
  int32_t indexOf(const MapOverlayItemWrap& item) const { return m_impl->indexOf(item); }
  int32_t getItemCount() const { return m_impl->getItemCount(); }
  bool hitTest(int32_t type, int32_t x, int32_t y, int32_t mode, std::vector<OverlayFocusInfo>& results) {
    return m_impl->hitTest(type, x, y, mode, results);
  }
  bool hitTest(int32_t type, int32_t x, int32_t y, int32_t mode, std::vector<OverlayFocusInfo>& results,
               int64_t extra) {
    return m_impl->hitTest(type, x, y, mode, results, extra);
  }
  // Holds a reference of its own to the item for the whole call.
  void setFocus(const MapOverlayItemWrap& item);
  void clearFocus() { m_impl->clearFocus(); }
  bool hasRunningAnimation() const { return m_impl->hasRunningAnimation(); }
  void setTopItemPriorityFloor(int32_t floor) { m_impl->Attributes().setTopItemPriorityFloor(floor); }
  int32_t getTopItemPriority() const { return m_impl->getTopItemPriority(); }
  void setSecondaryPointer(void* pointer) { m_impl->Attributes().setSecondaryPointer(pointer); }
  void* getSecondaryPointer() const { return m_impl->Attributes().getSecondaryPointer(); }
  void setMapView(IMapView* view) { m_impl->setMapView(view); }
  // The comparator, ordered insertion and the sort trigger are the
  // implementation's (getImplementation()->ItemOrder()).
  void sortItems() { m_impl->sortItems(); }
  void applyToItems(const std::string& text, int32_t value) { m_impl->applyToItems(text, value); }
  void refreshItems() { m_impl->refreshItems(); }
  void setItemsTag(const std::string& tag) { m_impl->Attributes().setItemsTag(tag); }
  void setHiddenItemGroup(const OverlayItemIdSet& ids, int32_t key, bool hide) {
    m_impl->ItemHiding().setHiddenItemGroup(ids, key, hide);
  }
  bool isHidingItems() const { return m_impl->ItemHiding().isHidingItems(); }
  bool isLevelInRange(float zoom) const { return m_impl->Attributes().isLevelInRange(zoom); }
  void setSecondaryValue(uint64_t value) { m_impl->Attributes().setSecondaryValue(value); }
  uint64_t getSecondaryValue() const { return m_impl->Attributes().getSecondaryValue(); }
  // The implementation, without a reference; the same for the proxy's life.
  MapBaseOverlay* getImplementation() const { return m_impl.Get(); }
  void setFeatureCode(const std::string& code) { m_impl->Attributes().setFeatureCode(code); }
  std::string getFeatureCode() const { return m_impl->Attributes().getFeatureCode(); }
  // Kept free for the kinds; does nothing.
  void reservedHook() {}

  // Names the rest of the engine already calls.
  MapBaseOverlay* getImpl() const { return getImplementation(); }
  int64_t getOverlayGuid() const { return getGuid(); }
  bool addItem(const MapOverlayItemWrap& item) { return addItemInner(item); }
  MapOverlayItemWrap getItem(int32_t index) const { return getItemAt(index); }
  void updateTheme(const std::string& theme, int32_t mode) { applyToItems(theme, mode); }
  std::string getTrackingString() const { return getFeatureCode(); }

 private:
  vitrel::SmartPtr<MapBaseOverlay> m_impl;
};

// The proxy of one overlay kind: makes its implementation from the
// arguments (the kind's constructor arguments, the lock flag among them).
template <class Impl>
class MapOverlayProxyOf : public MapOverlayProxy {
 public:
  template <class... Args>
  explicit MapOverlayProxyOf(Args&&... args)
      : MapOverlayProxy(vitrel::MakeSmart<Impl>(std::forward<Args>(args)...).Detach()) {}
  Impl* impl() const { return static_cast<Impl*>(getImplementation()); }
};

// The implementation behind a handle (null for an empty one).
inline MapBaseOverlay* OverlayImpl(const MapOverlayWrap& overlay) {
  return overlay ? overlay->getImplementation() : nullptr;
}

}  // namespace veld
