// Overlays of a map view: the overlay implementation (MapBaseOverlay), base
// of every engine overlay kind and itself the generic overlay (type 28), and
// the counted proxy (MapOverlayProxy) that MapOverlayWrap points to.
//
// The overlay keeps its items in priority order (front drawn first, back on
// top), finds them by id, lays them out each frame, tests taps against them
// from the top down, keeps one focused item, hides groups of items and asks
// the view to render again after every change.
//
// Locking: an overlay created with the lock flag takes the view's overlay
// mutex (the overlays facet's recursive mutex, adopted on attach) in every
// operation marked "locked", timed by a duration monitor. The layout steps
// take no lock: the scene calls them with the mutex held. An overlay that
// was never attached has no mutex and is not locked; one that leaves its
// view keeps the mutex, so that calls the host still makes stay serialised
// with the view's.
#pragma once

#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "map_base/core/util/duration_monitor.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_types.h"
#include "render/base/ref_counted.h"

namespace qtk {
class Mutex;
}  // namespace qtk
namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class IMapView;

// Parameters of an attribute animation of an item, as the overlay scene
// turns them into a label animation: the kind (1000, 1003, 2008, 2009; other
// kinds add nothing), two value pairs, the mode, and scalar and array
// parameters by key.
struct OverlayAttributeAnimationParam {
  int32_t kind = 0;
  double first[2] = {0.0, 0.0};
  double second[2] = {0.0, 0.0};
  int32_t mode = 0;
  std::map<int32_t, double> scalarList;
  std::map<int32_t, double> scalarMap;
  std::map<int32_t, std::vector<double>> arrays;
};

// Submission states of an animation request.
inline constexpr int32_t kAnimationRequestPending = 0;
inline constexpr int32_t kAnimationRequestSubmitted = 2;

// An animation request of an item as its overlay keeps it: under the item's
// id until the overlay scene turns it into an animation.
struct OverlayAttributeAnimationRecord {
  int32_t id = 0;
  int32_t itemId = -1;
  OverlayAttributeAnimationParam param;
  int32_t state = kAnimationRequestPending;
};

// Order of the stopped and released sets.
inline bool operator<(const OverlayAttributeAnimationRecord& a, const OverlayAttributeAnimationRecord& b) {
  return a.itemId != b.itemId ? a.itemId < b.itemId : a.id < b.id;
}

// Item ids of a hidden-item group.
using OverlayItemIdSet = std::unordered_set<int32_t>;

// The item order: true when a goes before b. The default puts the smaller
// item priority first.
using OverlayItemComparator = bool (*)(const MapOverlayItemWrap& a, const MapOverlayItemWrap& b);
bool CompareOverlayItemPriority(const MapOverlayItemWrap& a, const MapOverlayItemWrap& b);

// Something that wants to hear when an overlay re-sorts its items
// (attachSortTrigger).
class IOverlaySortTrigger {
 public:
  virtual ~IOverlaySortTrigger() {}
  virtual void onSortRequested(int32_t value) = 0;
};

// One optional value of an attribute batch.
template <class T>
struct OverlayBatchValue {
  bool present = false;
  T value{};
  void set(const T& v) {
    value = v;
    present = true;
  }
};

// Attributes copied into an overlay at once, without locking or refreshing
// (applyAttributeBatch).
struct OverlayAttributeBatch {
  OverlayBatchValue<int32_t> subType;
  OverlayBatchValue<int32_t> layerPriority;
  OverlayBatchValue<int32_t> subPriority;
  OverlayBatchValue<bool> sortEnabled;
  OverlayBatchValue<OverlayItemComparator> itemComparator;
  OverlayBatchValue<bool> autoItemIds;
  OverlayBatchValue<bool> clickable;
  OverlayBatchValue<bool> visible;
  OverlayBatchValue<float> minDisplayLevel;
  OverlayBatchValue<float> maxDisplayLevel;
  OverlayBatchValue<bool> auxFlag;
  OverlayBatchValue<int32_t> topItemPriorityFloor;
  OverlayBatchValue<std::string> itemsTag;
  OverlayBatchValue<uint64_t> secondaryValue;
  OverlayBatchValue<std::string> featureCode;
};

struct OverlayGuidBatch {
  OverlayBatchValue<int64_t> guid;
};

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

  // --- layout (no lock: the scene holds the view's overlay mutex)
  // Lays out every item but the focused one, in list order.
  virtual void Layout(vitrel::LayoutParameter* layout);
  // False when invisible, detached, out of the display levels, or in the
  // focus pass without a focused item; else re-sorts when asked to
  // (attachSortTrigger), recalculates the items and answers true.
  virtual bool prepareLayout(vitrel::LayoutParameter* layout, bool focusPass);
  virtual bool canLayout() const { return true; }
  // True when the item at `index` exists, is not the focused one and was
  // laid out.
  virtual bool layoutItemAt(vitrel::LayoutParameter* layout, int32_t index);
  // The focused item, last, so that it is drawn on top.
  virtual void layoutFocusedItem(vitrel::LayoutParameter* layout);
  virtual void recalculateItems();
  virtual void getRenderLayers(std::vector<int32_t>& layers) const;

  // --- attributes (locked unless said otherwise)
  virtual IMapView* getMapView() const;
  virtual void setMapView(IMapView* view);
  virtual void setSubType(int32_t subType);
  virtual int32_t getSubType() const;
  virtual void setOverlayPriority(int32_t layer, int32_t sub);
  virtual void getOverlayPriority(int32_t& layer, int32_t& sub) const;
  // Null restores the default comparator.
  virtual void setItemComparator(OverlayItemComparator comparator);
  virtual void setGuid(int64_t guid);
  virtual int64_t getGuid() const;
  virtual void setAutoItemIds(bool automatic);
  virtual void setClickable(bool clickable);
  virtual bool isClickable() const;
  // Asks for render reason 2041 when attached to a ready view.
  virtual void setVisible(bool visible);
  virtual bool isVisible() const;
  // Stored as floats.
  virtual void setDisplayLevels(double minLevel, double maxLevel);
  virtual void getDisplayLevels(double& minLevel, double& maxLevel) const;
  // One bound, the other kept, as one change of the pair (the ordering
  // rule: OverlayDisplayLevels).
  void setMinDisplayLevel(double level) { m_displayLevels.setMin(level); }
  void setMaxDisplayLevel(double level) { m_displayLevels.setMax(level); }
  virtual bool hasFocus() const;
  // Whether a tap may give this overlay's items the focus (on by default).
  virtual void setAutoFocus(bool autoFocus);
  virtual bool isAutoFocus() const;
  // Not locked.
  virtual void setAuxFlag(bool flag);
  virtual bool isAuxFlag() const;
  virtual void setTopItemPriorityFloor(int32_t floor);
  // -1 when detached, invisible, out of range or empty; else the largest of
  // the floor and the priorities of the visible items.
  virtual int32_t getTopItemPriority() const;
  virtual void setSecondaryPointer(void* pointer);
  virtual void* getSecondaryPointer() const;
  virtual void setSecondaryValue(uint64_t value);
  virtual uint64_t getSecondaryValue() const;
  // With a trigger: re-sort at the next layout and hand it `value`.
  virtual void attachSortTrigger(IOverlaySortTrigger* trigger, int32_t value);
  virtual void setSortEnabled(bool enabled);
  virtual void sortItems();
  virtual void setFeatureCode(const std::string& code);
  virtual std::string getFeatureCode() const;
  // True when min < zoom < max or zoom is within 1e-8 of either bound.
  virtual bool isLevelInRange(float zoom) const;
  virtual bool hasRunningAnimation() const;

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
  virtual int32_t getItemCount() const;
  // The item list as it is, for a caller that holds the overlay's lock
  // through an item OwnerLockScope (no copies, no locking).
  const std::vector<MapOverlayItemWrap>& getItemsHeld() const { return m_items; }
  // Moves the id map's entry of `oldId` to `newId` (an item changing its id).
  void moveItemId(int32_t oldId, int32_t newId);
  // Passes (text, value) to every item; nothing for ("", 0).
  virtual void applyToItems(const std::string& text, int32_t value);
  virtual void refreshItems();
  // Stores the tag and gives it to every item without a tag of its own.
  virtual void setItemsTag(const std::string& tag);
  // Hiding: hide = true activates hiding and hides the items of `ids` (all
  // items for an empty set) under `key`; hide = false shows the items of the
  // key's group again and, when no group is left, ends hiding and shows
  // every item.
  virtual void setHiddenItemGroup(const OverlayItemIdSet& ids, int32_t key, bool hide);
  virtual bool isHidingItems() const;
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
  bool isThreadSafe() const { return (m_flags.load() & kFlagLock) != 0; }

  // --- identity and framework hooks
  virtual MapOverlayProxy* getProxy() const { return m_proxy.load(); }
  virtual void setProxy(MapOverlayProxy* proxy) { m_proxy.store(proxy); }
  virtual int32_t getType() const { return m_type; }
  virtual void* getExtension() const { return nullptr; }

  // --- animation requests (drained by the overlay scene)
  // Stores a copy under the item id, replacing an earlier one.
  virtual bool addAnimationRequest(int32_t itemId, const OverlayAttributeAnimationRecord& request);
  // Moves the item's request into the stopped, or the released, set; false
  // when the item has none.
  virtual bool stopAnimationRequest(int32_t itemId);
  virtual bool releaseAnimationRequest(int32_t itemId);
  void setAnimationRequestsState(int32_t state);
  void clearStoppedAnimations();
  void clearReleasedAnimations();
  // Read with the lock held.
  const std::unordered_map<int32_t, OverlayAttributeAnimationRecord>& getAnimationRequests() const {
    return m_animationRequests;
  }
  const std::set<OverlayAttributeAnimationRecord>& getStoppedAnimations() const { return m_stoppedAnimations; }
  const std::set<OverlayAttributeAnimationRecord>& getReleasedAnimations() const { return m_releasedAnimations; }

  // --- batches: copied as they are, no lock, no refresh
  void applyAttributeBatch(OverlayAttributeBatch& batch);
  void applyGuidBatch(OverlayGuidBatch& batch);
  // Set by the 3D geometry overlay; the generic overlay does not read it.
  void setExtraFlag(bool flag) { m_extraFlag.store(flag); }
  bool getExtraFlag() const { return m_extraFlag.load(); }

  // --- names the rest of the engine already calls, each the operation
  // named beside it
  int64_t getOverlayGuid() const { return getGuid(); }
  bool addItem(const MapOverlayItemWrap& item) { return addItemInner(item); }
  qtk::Mutex* getMutex() const { return getLock(); }
  void setDisplayLevel(double minLevel, double maxLevel) { setDisplayLevels(minLevel, maxLevel); }
  void getDisplayLevel(double& minLevel, double& maxLevel) const { getDisplayLevels(minLevel, maxLevel); }
  MapOverlayItemWrap getItem(int32_t index) const { return getItemAt(index); }
  bool removeItemByGuid(int32_t id) { return removeItemById(id); }
  void removeAll() { clearAll(); }
  void updateTheme(const std::string& theme, int32_t mode) { applyToItems(theme, mode); }
  std::string getTrackingString() const { return getFeatureCode(); }
  void setUserValue(uint64_t value) { setSecondaryValue(value); }
  uint64_t getUserValue() const { return getSecondaryValue(); }

 protected:
  // Holds the overlay's lock for a scope when the overlay was created with
  // the lock flag and has a lock, and times the scope; kinds time theirs
  // under their own monitor name.
  class Guard {
   public:
    Guard(const MapBaseOverlay* overlay, int32_t line);
    Guard(const MapBaseOverlay* overlay, const char* file, int32_t line, const char* name);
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
  // Whether hidden-item groups exist, and whether one holds `id` (the lock
  // held).
  bool hasHiddenItemGroups() const { return !m_hiddenGroups.empty(); }
  bool inHiddenGroup(int32_t id) const;

 private:
  // Attribute bits.
  static constexpr uint8_t kFlagClickable = 0x01;
  static constexpr uint8_t kFlagVisible = 0x02;
  static constexpr uint8_t kFlagFocus = 0x04;
  static constexpr uint8_t kFlagAux = 0x08;
  static constexpr uint8_t kFlagLock = 0x10;
  static constexpr uint8_t kFlagAutoIds = 0x20;
  static constexpr uint8_t kFlagResort = 0x40;
  static constexpr uint8_t kFlagAutoFocus = 0x80;

  bool flag(uint8_t bit) const { return (m_flags.load() & bit) != 0; }
  void setFlag(uint8_t bit, bool on);
  // Steps shared by addItemInner and addItem: owner, hiding, id, id map and
  // place in the list. False when the item cannot be taken.
  bool takeItem(const MapOverlayItemWrap& item);
  // The statistics record of a large overlay, once.
  void checkLargeOverlay();
  // Clears the records and the owner of an item that leaves the overlay.
  static void releaseItem(const MapOverlayItemWrap& item);
  static void hideItem(const MapOverlayItemWrap& item, bool hide);

  const int32_t m_type;
  std::atomic<uint8_t> m_flags;
  int32_t m_subType = -1;
  int32_t m_layerPriority = kOverlayDefaultLayerPriority;
  int32_t m_subPriority = kOverlayDefaultSubPriority;
  int64_t m_guid = 0;
  std::atomic<IMapView*> m_view{nullptr};
  // One published pair, read without the lock by isLevelInRange.
  OverlayDisplayLevels m_displayLevels{kOverlayDefaultMinDisplayLevel, kOverlayDefaultMaxDisplayLevel};
  std::vector<MapOverlayItemWrap> m_items;
  std::shared_ptr<qtk::Mutex> m_mutex;  // atomic_load / atomic_store only
  MapOverlayItemWrap m_focusItem;
  OverlayItemComparator m_comparator = CompareOverlayItemPriority;
  std::atomic<void*> m_secondaryPointer{nullptr};
  int32_t m_topItemPriorityFloor = -1;
  bool m_sortEnabled = true;
  bool m_itemCountReported = false;
  std::atomic<bool> m_extraFlag{false};
  bool m_hidingActive = false;
  std::unordered_map<int32_t, OverlayItemIdSet> m_hiddenGroups;
  std::atomic<MapOverlayProxy*> m_proxy{nullptr};
  std::unordered_map<int32_t, MapOverlayItemWrap> m_itemIds;
  uint64_t m_secondaryValue = 0;
  std::string m_itemsTag;
  std::string m_featureCode;
  std::unordered_map<int32_t, OverlayAttributeAnimationRecord> m_animationRequests;
  std::set<OverlayAttributeAnimationRecord> m_stoppedAnimations;
  std::set<OverlayAttributeAnimationRecord> m_releasedAnimations;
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
  void setSubType(int32_t subType) { m_impl->setSubType(subType); }
  int32_t getSubType() const { return m_impl->getSubType(); }
  void setOverlayPriority(int32_t layer, int32_t sub) { m_impl->setOverlayPriority(layer, sub); }
  void getOverlayPriority(int32_t& layer, int32_t& sub) const { m_impl->getOverlayPriority(layer, sub); }
  void setItemComparator(OverlayItemComparator comparator) { m_impl->setItemComparator(comparator); }
  void setGuid(int64_t guid) { m_impl->setGuid(guid); }
  void setAutoItemIds(bool automatic) { m_impl->setAutoItemIds(automatic); }
  int64_t getGuid() const { return m_impl->getGuid(); }
  void setClickable(bool clickable) { m_impl->setClickable(clickable); }
  bool isClickable() const { return m_impl->isClickable(); }
  void setVisible(bool visible) { m_impl->setVisible(visible); }
  bool isVisible() const { return m_impl->isVisible(); }
  void setDisplayLevels(double minLevel, double maxLevel) { m_impl->setDisplayLevels(minLevel, maxLevel); }
  void getDisplayLevels(double& minLevel, double& maxLevel) const { m_impl->getDisplayLevels(minLevel, maxLevel); }
  bool hasFocus() const { return m_impl->hasFocus(); }
  void setAutoFocus(bool autoFocus) { m_impl->setAutoFocus(autoFocus); }
  bool isAutoFocus() const { return m_impl->isAutoFocus(); }
  void setAuxFlag(bool flag) { m_impl->setAuxFlag(flag); }
  bool isAuxFlag() const { return m_impl->isAuxFlag(); }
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
  void setTopItemPriorityFloor(int32_t floor) { m_impl->setTopItemPriorityFloor(floor); }
  int32_t getTopItemPriority() const { return m_impl->getTopItemPriority(); }
  void setSecondaryPointer(void* pointer) { m_impl->setSecondaryPointer(pointer); }
  void* getSecondaryPointer() const { return m_impl->getSecondaryPointer(); }
  void attachSortTrigger(IOverlaySortTrigger* trigger, int32_t value) { m_impl->attachSortTrigger(trigger, value); }
  void setMapView(IMapView* view) { m_impl->setMapView(view); }
  void setSortEnabled(bool enabled) { m_impl->setSortEnabled(enabled); }
  void sortItems() { m_impl->sortItems(); }
  void applyToItems(const std::string& text, int32_t value) { m_impl->applyToItems(text, value); }
  void refreshItems() { m_impl->refreshItems(); }
  void setItemsTag(const std::string& tag) { m_impl->setItemsTag(tag); }
  void setHiddenItemGroup(const OverlayItemIdSet& ids, int32_t key, bool hide) {
    m_impl->setHiddenItemGroup(ids, key, hide);
  }
  bool isHidingItems() const { return m_impl->isHidingItems(); }
  bool isLevelInRange(float zoom) const { return m_impl->isLevelInRange(zoom); }
  void setSecondaryValue(uint64_t value) { m_impl->setSecondaryValue(value); }
  uint64_t getSecondaryValue() const { return m_impl->getSecondaryValue(); }
  // The implementation, without a reference; the same for the proxy's life.
  MapBaseOverlay* getImplementation() const { return m_impl.Get(); }
  void setFeatureCode(const std::string& code) { m_impl->setFeatureCode(code); }
  std::string getFeatureCode() const { return m_impl->getFeatureCode(); }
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
