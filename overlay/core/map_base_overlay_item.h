// The base of every overlay item implementation. It holds what all item
// kinds share (identity, type bits, alpha, display levels, visibility and
// clickability, focus, owner overlay, listener, current animation,
// animatable properties, exposure bookkeeping); the kinds override its
// virtual operations and add their own. Callers never hold an
// implementation: they hold a MapOverlayItemWrap to its proxy.
//
// The kinds' contract comes in roles: hit testing (OverlayItemHitTest),
// geometry (OverlayItemGeometry) and the frame hooks
// (OverlayItemFrameHooks). Parts the item owns: the animations it starts
// (Animations()), the host's plain values (HostValues()), the listener
// (Listeners()), the zoom state (ZoomState()), the exposure runs
// (Exposure()), the render queues (RenderQueues()) and the way to the owner
// (OwnerLink()).
//
// Locking: operations marked "locked" take the owner overlay's mutex (the
// overlays facet's recursive mutex once the overlay has a view) when the
// owner has one and the item was created thread-safe, and time themselves
// with a DurationMonitor; inside the frame pass's sole-writer scope of the
// owner (SoleWriterScope) a locked operation takes nothing, read or
// write. An item without owner is never locked. The
// single values (code, owner, focus, alpha, rotation, guid, the switches,
// the custom int and flag, the update mark) are atomics that take no lock: the view's logic thread
// writes them (the host's changes come as its commands) and the layout,
// the tap and the host's getters read them.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "map_base/core/util/duration_monitor.h"
#include "overlay/core/item/item_animation_starts.h"
#include "overlay/core/item/item_exposure.h"
#include "overlay/core/item/item_frame_hooks.h"
#include "overlay/core/item/item_geometry.h"
#include "overlay/core/item/item_hit_test.h"
#include "overlay/core/item/item_host_values.h"
#include "overlay/core/item/item_listener_slot.h"
#include "overlay/core/item/item_owner_link.h"
#include "overlay/core/item/item_render_queues.h"
#include "overlay/core/item/item_zoom_state.h"
#include "overlay/core/map_overlay_animation.h"
#include "overlay/core/map_overlay_types.h"
#include "qtk/thread/seq_snapshot.h"
#include "render/base/ref_counted.h"
#include "render/math/math.h"

namespace qtk {
class Mutex;
}  // namespace qtk
namespace vitrel {
class LayoutParameter;
class RefQueueSet;
}  // namespace vitrel

namespace veld {

class IMapView;
class DrawList;
struct OverlayAttributeAnimationParam;

// An animatable property of an item.
class ItemProperty : public vitrel::RefCounted {
 public:
  // Kind of the alpha property.
  static constexpr int32_t kKindAlpha = 4;
  // Flag bit of a changed value.
  static constexpr uint8_t kFlagChanged = 0x80;

  ItemProperty(int32_t kind, float value) : m_kind(kind), m_value(value) {}
  int32_t getKind() const { return m_kind; }
  uint8_t getFlags() const { return m_flags.load(); }
  void setFlags(uint8_t flags) { m_flags.store(flags); }
  float getValue() const { return m_value.load(); }
  // Stores `value` and marks it changed.
  void setValue(float value) {
    m_value.store(value);
    m_flags.fetch_or(kFlagChanged);
  }

 private:
  const int32_t m_kind;
  std::atomic<uint8_t> m_flags{0};
  std::atomic<float> m_value;
};

// The registry that registerProperties fills: one property per kind.
class ItemPropertyRegistry {
 public:
  explicit ItemPropertyRegistry(bool withLock);
  ~ItemPropertyRegistry();
  // False for null or a kind already present; else inserts with a reference.
  bool insert(ItemProperty* property);
  vitrel::SmartPtr<ItemProperty> find(int32_t kind) const;
  size_t size() const;

 private:
  std::unique_ptr<std::mutex> m_lock;
  std::unordered_map<int32_t, vitrel::SmartPtr<ItemProperty>> m_properties;
};

class MapBaseOverlayItem : public vitrel::RefCounted,
                           public OverlayItemHitTest,
                           public OverlayItemGeometry,
                           public OverlayItemFrameHooks {
 public:
  MapBaseOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapBaseOverlayItem() override;
  MapBaseOverlayItem(const MapBaseOverlayItem&) = delete;
  MapBaseOverlayItem& operator=(const MapBaseOverlayItem&) = delete;

  // --- identity, switches and the kinds' common operations
  bool hasProxy() const { return m_proxy.load() != nullptr; }
  virtual void setItemCode(int32_t code);
  virtual int32_t getItemCode() const;
  virtual bool isFocus() const;
  virtual void setAlpha(double alpha);
  virtual double getAlpha() const;
  virtual void setRotateAngle(double angle);
  virtual double getRotateAngle() const;
  // Locked; moves the owner's guid-map entry of the old guid to the new one.
  virtual void setGuid(int32_t guid);
  virtual int32_t getGuid() const;
  virtual MapBaseOverlay* getOwner() const;
  MapBaseOverlay* getOwnerUnlocked() const { return m_owner.load(); }
  virtual bool setAnimation(const OverlayAnimationWrap& animation);
  virtual bool setAnimationForce(const OverlayAnimationWrap& animation);
  // Without an animation set (most items) answers at once, without the
  // lock: the frame pass of such an item takes none for it.
  virtual OverlayAnimationWrap getAnimation() const;
  virtual bool isAnimating() const;
  uint64_t getItemType() const { return m_itemType.load(); }
  // Locked. -2 for min > max (or a NaN), -1 for a range outside the
  // owner's levels, 0 when stored.
  virtual int32_t setDisplayLevel(double minLevel, double maxLevel);
  virtual void getDisplayLevel(double& minLevel, double& maxLevel) const;
  virtual void setItemVisible(bool visible);
  virtual bool isItemVisible() const;
  virtual void setItemDisplay(bool display);
  virtual bool isItemDisplay() const;
  virtual void setClickable(bool clickable);
  virtual bool isClickable() const;
  virtual void setCustomInt(int32_t value);
  virtual int32_t getCustomInt() const;
  virtual void setCustomFlag(bool flag);
  virtual bool getCustomFlag() const;
  virtual void setItemListener(const OverlayItemListenerParam& param);
  virtual void setItemListenerShared(const OverlayItemListenerParam& param);
  virtual void updateRenderParams(IMapView* view);
  // Locked; a change notifies the listener (code 2) and asks for layout.
  virtual void setFocus(bool focus);
  virtual void setThemeTokenKey(const std::string& key);
  virtual std::string getThemeTokenKey() const;
  virtual void setNeedUpdate(bool needUpdate);
  bool isNeedUpdate() const { return m_needUpdate.load(); }
  virtual bool isShowing() const { return isItemVisible(); }
  // The owner leaves its view: the base lets go of the renderers it queued
  // for that view.
  virtual void detachMapView();
  void* getAttachedObject() const { return m_attachedObject; }
  // Called by the overlay when it takes or lets go of the item.
  virtual void setOwner(MapBaseOverlay* owner);
  void setProxy(MapOverlayItemProxy* proxy) { m_proxy.store(proxy); }
  MapOverlayItemProxy* getProxy() const { return m_proxy.load(); }
  // The owner's tracking string ("" without owner).
  virtual std::string getTrackCode() const;
  virtual const std::vector<vitrel::SmartPtr<ItemProperty>>& getProperties();
  virtual void applyPropertyChanges();
  virtual vitrel::SmartPtr<ItemProperty> getProperty(int32_t kind) const;
  virtual void registerProperties(std::unique_ptr<ItemPropertyRegistry>& registry);

  // --- the parts
  ItemAnimationStarts& Animations() const { return *m_animationStarts; }
  ItemHostValues& HostValues() const { return m_hostValues; }
  ItemListenerSlot& Listeners() const { return *m_listeners; }
  ItemZoomState& ZoomState() const { return *m_zoomState; }
  ItemExposure& Exposure() const { return *m_exposure; }
  ItemRenderQueues& RenderQueues() const { return *m_renderQueues; }
  ItemOwnerLink& OwnerLink() const { return *m_ownerLink; }

  // --- non-virtual helpers of the kinds and the overlay
  bool isThreadSafe() const { return (m_flags.load() & kFlagThreadSafe) != 0; }
  uint64_t getCreateTime() const { return m_createTime; }

  // Holds `owner`'s mutex (when it has one) on this thread for a run of
  // operations on many of its items, such as the overlay's hit test of all
  // of them: the locked operations of the owner's items then run under this
  // one lock instead of locking and timing themselves one by one, and so do
  // the owner's own locked operations. Scopes
  // nest; each restores the one it covered. Lives on the stack of one
  // thread.
  class OwnerLockScope {
   public:
    explicit OwnerLockScope(const MapBaseOverlay* owner);
    ~OwnerLockScope();
    OwnerLockScope(const OwnerLockScope&) = delete;
    OwnerLockScope& operator=(const OwnerLockScope&) = delete;
    // Whether this thread holds `owner`'s mutex through a scope (the
    // innermost one).
    static bool Holds(const MapBaseOverlay* owner);
    // The owner of this thread's innermost scope that holds a mutex (null:
    // none).
    static const MapBaseOverlay* Innermost();

   private:
    std::shared_ptr<qtk::Mutex> m_mutex;
    const MapBaseOverlay* m_previous;
  };

  // The sole-writer rule of a frame pass. The view's logic thread alone
  // writes `owner`'s and its items' state (the host's changes arrive as its
  // commands), so its passes mark themselves with this scope instead of
  // holding the owner's mutex: inside it an item lock takes nothing, read
  // or write: no other thread writes what the pass reads, and other threads
  // read the pass's writes published (snapshots, atomics) or by the view's
  // queries. The overlay's own guards still lock the pass's writes (read
  // guards take nothing). No cost measurement either way. Scopes nest; each
  // restores the one it covered. Lives on the stack of one thread.
  class SoleWriterScope {
   public:
    explicit SoleWriterScope(const MapBaseOverlay* owner);
    ~SoleWriterScope();
    SoleWriterScope(const SoleWriterScope&) = delete;
    SoleWriterScope& operator=(const SoleWriterScope&) = delete;
    // Whether this thread writes `owner` alone through a scope (the
    // innermost one).
    static bool Covers(const MapBaseOverlay* owner);

   private:
    const MapBaseOverlay* m_previous;
  };

  // The owner lock rule: locks the owner's mutex for a thread-safe item.
  // The item's operations and those of the parts it owns take it.
  // Inside an OwnerLockScope of the item's owner on this thread the mutex
  // is held already: the lock neither locks again nor opens a cost
  // measurement of its own (the scope's holder measures the whole run).
  // Inside a SoleWriterScope of the owner it takes nothing, read or
  // write (see there).
  class ItemLock {
   public:
    enum Access : uint8_t { kWrite, kRead };
    ItemLock(const MapBaseOverlayItem* item, int32_t line, Access access = kWrite);
    ~ItemLock();
    ItemLock(const ItemLock&) = delete;
    ItemLock& operator=(const ItemLock&) = delete;

   private:
    std::shared_ptr<qtk::Mutex> m_mutex;
    // Ends after the unlock, so a slow operation is logged outside the lock.
    std::optional<DurationMonitor> m_monitor;
  };

 protected:
  // Kinds OR their type bit in from their constructors.
  void addItemType(uint64_t bit) { m_itemType.fetch_or(bit); }

 private:
  // Reads the guid without the lock, as the attribute animations did.
  friend class ItemAnimationStarts;
  // Reads the visibility and the display levels (without the lock).
  friend class ItemZoomState;
  static constexpr uint8_t kFlagFocus = 0x1;
  static constexpr uint8_t kFlagThreadSafe = 0x2;

  std::atomic<int32_t> m_itemCode;
  std::atomic<uint64_t> m_itemType{0};
  // Single values, as the flags below: no lock.
  std::atomic<double> m_alpha{1.0};
  std::atomic<double> m_rotateAngle{0.0};
  // The display-level pair, read whole without the lock (the layout and the
  // collision read it for every item each frame).
  struct DisplayLevels {
    double minimum;
    double maximum;
  };
  qtk::SeqSnapshot<DisplayLevels> m_displayLevels{DisplayLevels{3.0, 22.0}};
  std::atomic<MapOverlayItemProxy*> m_proxy{nullptr};
  std::atomic<MapBaseOverlay*> m_owner{nullptr};
  OverlayAnimationWrap m_animation;
  // Set with m_animation, under the same lock.
  std::atomic<bool> m_hasAnimation{false};
  void* m_attachedObject = nullptr;
  std::atomic<int32_t> m_guid{-1};
  std::atomic<int32_t> m_customInt{0};
  std::atomic<uint8_t> m_flags{0};
  // Single flags: written by the view's logic thread, read by any thread
  // without the lock (the tap and the layout read them for every item).
  std::atomic<bool> m_itemVisible{true};
  std::atomic<bool> m_itemDisplay{true};
  std::atomic<bool> m_clickable{true};
  std::atomic<bool> m_needUpdate{true};
  std::atomic<bool> m_customFlag{true};
  std::string m_themeTokenKey;
  uint64_t m_createTime;
  std::vector<vitrel::SmartPtr<ItemProperty>> m_properties;
  bool m_propertiesRegistered = true;
  // The parts refer back to the item; they are made in the constructor.
  std::unique_ptr<ItemAnimationStarts> m_animationStarts;
  // In the item itself: the layout reads its custom value for every item
  // each frame.
  mutable ItemHostValues m_hostValues;
  std::unique_ptr<ItemListenerSlot> m_listeners;
  std::unique_ptr<ItemZoomState> m_zoomState;
  std::unique_ptr<ItemExposure> m_exposure;
  std::unique_ptr<ItemRenderQueues> m_renderQueues;
  std::unique_ptr<ItemOwnerLink> m_ownerLink;
};

// Steps the item's animation for the frame of `view` with the item as its
// target; an animation that has ended (or is invalid) throughout is
// invalidated and, when it is still the item's, taken off it.
void StepItemAnimation(MapBaseOverlayItem* item, IMapView* view);

}  // namespace veld
