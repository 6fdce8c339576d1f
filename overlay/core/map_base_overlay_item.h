// The base of every overlay item implementation. It holds what all item
// kinds share (identity, type bits, alpha, display levels, visibility and
// clickability, focus, owner overlay, listener, current animation,
// animatable properties, exposure bookkeeping); the kinds override its
// virtual operations and add their own. Callers never hold an
// implementation: they hold a MapOverlayItemWrap to its proxy.
//
// Locking: operations marked "locked" take the owner overlay's mutex (the
// overlays facet's recursive mutex once the overlay has a view) when the
// owner has one and the item was created thread-safe, and time themselves
// with a DurationMonitor. An item without owner is never locked.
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
#include "overlay/core/map_overlay_animation.h"
#include "overlay/core/map_overlay_types.h"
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

// Exposure bookkeeping of an item: when its current run of drawn frames
// started, the last frame it was laid out in, and whether the run reached
// the threshold and was reported.
struct ItemExposureState {
  int64_t startTimeMs = -1;
  int32_t lastFrame = 0;
  bool thresholdReached = false;
  bool reported = false;

  void reset() {
    startTimeMs = -1;
    thresholdReached = false;
    reported = false;
  }
};

// Process-wide exposure settings: tracking is off by default; the clock is
// the wall clock in milliseconds unless a test installs its own.
struct ItemExposureSettings {
  static void SetEnabled(bool enabled);
  static bool IsEnabled();
  static void SetThresholdMs(int64_t thresholdMs);
  static int64_t GetThresholdMs();
  using Clock = int64_t (*)();
  // Null restores the wall clock.
  static void SetClock(Clock clock);
  static int64_t NowMs();
};

class MapBaseOverlayItem : public vitrel::RefCounted {
 public:
  MapBaseOverlayItem(int32_t itemCode, bool threadSafe);
  ~MapBaseOverlayItem() override;
  MapBaseOverlayItem(const MapBaseOverlayItem&) = delete;
  MapBaseOverlayItem& operator=(const MapBaseOverlayItem&) = delete;

  // --- layout and identity
  virtual void Layout(vitrel::LayoutParameter* layout);
  bool hasProxy() const { return m_proxy.load() != nullptr; }
  virtual void setItemCode(int32_t code);     // locked
  virtual int32_t getItemCode() const;        // locked
  virtual bool isFocus() const;               // locked
  virtual void setAlpha(double alpha);        // locked
  virtual double getAlpha() const;            // locked
  virtual void setUserData(void* data);       // locked
  virtual void* getUserData() const;          // locked
  virtual void setRotateAngle(double angle);  // locked
  virtual double getRotateAngle() const;      // locked
  // The base has no texture: 0 x 0, false.
  virtual bool getTextureSize(int32_t& width, int32_t& height, int32_t textureId) const;
  virtual bool getScreenSize(float& width, float& height, int32_t textureId) const;
  // The base has no position: `out` stays as it is.
  virtual void getPosition(Coord3D<double>& out, OverlayCoordType type, bool withOffset) const;
  virtual bool isTextReady() const { return false; }
  virtual void setPositionHook(const Coord3D<double>& offset, OverlayCoordType type);
  virtual void setCustomValue(double value);  // locked
  virtual double getCustomValue() const;      // locked
  virtual void setCustomLimit(double value);  // locked
  virtual double getCustomLimit() const;      // unlocked
  // Locked; moves the owner's guid-map entry of the old guid to the new one.
  virtual void setGuid(int32_t guid);
  virtual int32_t getGuid() const;  // locked
  virtual bool isIntersectCircle(double x, double y, int32_t radius) const;
  // The base asks isIntersectCircle and leaves `result` untouched.
  virtual bool hitTestDefault(double x, double y, int32_t radius, ItemClickResult& result) const;
  virtual bool isIntersectRect(double left, double top, double right, double bottom) const;
  virtual MapBaseOverlay* getOwner() const;  // locked
  MapBaseOverlay* getOwnerUnlocked() const { return m_owner.load(); }
  AnimationFactory* getAnimationFactory() const { return m_animationFactory.get(); }
  virtual bool startPresetAnimation(int32_t presetType, int32_t param);
  // The preset with a listener for the animation it makes.
  virtual bool startPresetAnimation(int32_t presetType, int32_t param, IAnimationListener* listener);
  // Moves the item along `points` (longitude/latitude unless
  // `worldCoordinates`) over `duration` ms; nothing for fewer than 2.
  virtual bool startPathAnimation(const Coord3D<double>* points, int32_t count, bool followHeading, bool keepRotateMode,
                                  bool worldCoordinates, IAnimationListener* listener, float startAngle,
                                  double duration);
  virtual bool startPresetAnimationEx(int32_t presetType, const std::vector<double>& params);
  virtual bool setAnimation(const OverlayAnimationWrap& animation);
  virtual bool setAnimationForce(const OverlayAnimationWrap& animation);
  virtual OverlayAnimationWrap getAnimation() const;
  virtual bool isAnimating() const;
  virtual int32_t addAttributeAnimation(const OverlayAttributeAnimationParam& param);
  virtual bool stopAttributeAnimation();
  virtual bool removeAttributeAnimation();
  // The owner's mutex, null without owner (unlocked).
  virtual qtk::Mutex* getOwnerMutex() const;
  uint64_t getItemType() const { return m_itemType.load(); }
  // Locked. -2 for min > max (or a NaN), -1 for a range outside the
  // owner's levels, 0 when stored.
  virtual int32_t setDisplayLevel(double minLevel, double maxLevel);
  virtual void getDisplayLevel(double& minLevel, double& maxLevel) const;
  virtual void setItemVisible(bool visible);
  virtual bool isItemVisible() const;
  virtual void setItemDisplay(bool display);
  virtual bool isItemDisplay() const;
  virtual bool isVisibleInZoom(float zoom) const;
  virtual void setClickable(bool clickable);
  virtual bool isClickable() const;
  virtual void setCustomInt(int32_t value);
  virtual int32_t getCustomInt() const;
  virtual void setCustomFlag(bool flag);
  virtual bool getCustomFlag() const;
  virtual void setItemListener(const OverlayItemListenerParam& param);
  virtual OverlayItemListener* getItemListener() const;
  virtual void setItemListenerShared(const OverlayItemListenerParam& param);
  virtual std::shared_ptr<OverlayItemListener> getItemListenerShared() const;
  virtual void updateRenderParams(IMapView* view);
  virtual bool isRenderQueueEmpty() const;
  virtual void clearRenderQueues();
  // The owner from the overlay's proxy (null detaches).
  virtual void setOwnerOverlay(MapOverlayProxy* overlay);
  // Locked; a change notifies the listener (code 2) and asks for layout.
  virtual void setFocus(bool focus);
  void lockOwner() const;
  void unlockOwner() const;
  virtual bool recalculate(IMapView* view, bool force);
  virtual void updateTheme(const std::string& theme, int32_t mode);
  virtual void refreshStyle() {}
  virtual void setThemeTokenKey(const std::string& key);
  virtual std::string getThemeTokenKey() const;
  // The item's own line points (level-20 world units) and their count;
  // null for an item without points. No lock: the logic thread.
  virtual const vitrel::Vector3d* getPoints(int32_t& count) const;
  virtual void getPointRange(int32_t& first, int32_t& last) const;
  virtual void setNeedUpdate(bool needUpdate);
  bool isNeedUpdate() const { return m_needUpdate.load(); }
  virtual bool isShowing() const { return isItemVisible(); }
  virtual void onItemEvent(int32_t event, void* argument);
  // The owner leaves its view: the base lets go of the renderers it queued
  // for that view.
  virtual void detachMapView();
  void* getAttachedObject() const { return m_attachedObject; }
  // Called by the overlay when it takes or lets go of the item.
  virtual void setOwner(MapBaseOverlay* owner);
  void setProxy(MapOverlayItemProxy* proxy) { m_proxy.store(proxy); }
  MapOverlayItemProxy* getProxy() const { return m_proxy.load(); }
  virtual void setAnimatedValue(uint32_t attribute, double value);
  // The 3D point record (its first field is the focus counter); none here.
  virtual int32_t* getPoint3DItem() { return nullptr; }
  // The owner's tracking string ("" without owner).
  virtual std::string getTrackCode() const;
  virtual double convertLength(double value, int32_t unit) const;
  virtual const std::vector<vitrel::SmartPtr<ItemProperty>>& getProperties();
  virtual void applyPropertyChanges();
  virtual vitrel::SmartPtr<ItemProperty> getProperty(int32_t kind) const;
  virtual void registerProperties(std::unique_ptr<ItemPropertyRegistry>& registry);
  // Adds the item's draw records to a batched draw list (kinds that draw
  // in batches implement it; the base adds nothing).
  virtual void collectDraw(DrawList* list) { (void)list; }

  // --- non-virtual helpers of the kinds and the overlay
  void updateInZoomRange(IMapView* view);
  bool isInZoomRange() const { return m_inZoomRange.load(); }
  static bool isDepthKindType(bool enabled, uint64_t type);
  void setShowInStateMode(bool show);
  bool isShowInStateMode() const;
  static bool isValidPosition(int32_t coordType, double x, double y, double z);
  static double convertScreenLength(int32_t unit, double value);
  // Exposure of one layout frame (`frame`, for `view`); creates a record
  // for the view's overlay exposure channel once per run of frames.
  void updateExposure(vitrel::LayoutParameter* layout);
  void updateExposureAt(int32_t frame, IMapView* view);
  std::shared_ptr<ItemExposureState> getExposureState() const;
  // Copies `source` into `target` with the reference rules of the engine.
  static void assignAnimation(OverlayAnimationWrap& target, const OverlayAnimationWrap& source);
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

   private:
    std::shared_ptr<qtk::Mutex> m_mutex;
    const MapBaseOverlay* m_previous;
  };

  // The owner lock rule: locks the owner's mutex for a thread-safe item.
  // The item's operations and those of the parts it owns take it.
  // Inside an OwnerLockScope of the item's owner on this thread the mutex
  // is held already: the lock neither locks again nor opens a cost
  // measurement of its own (the scope's holder measures the whole run).
  class ItemLock {
   public:
    ItemLock(const MapBaseOverlayItem* item, int32_t line);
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
  // The item's (first) render queue set.
  vitrel::RefQueueSet* renderQueueSet() const { return m_renderQueues.get(); }
  // The data handed to the listener with each notification (under the lock).
  OverlayItemListenerData& listenerData() { return m_listenerData; }

 private:
  static constexpr uint8_t kFlagFocus = 0x1;
  static constexpr uint8_t kFlagThreadSafe = 0x2;
  static bool zoomInside(double minLevel, double maxLevel, float zoom);

  int32_t m_itemCode;
  std::atomic<uint64_t> m_itemType{0};
  double m_alpha = 1.0;
  double m_rotateAngle = 0.0;
  double m_customValue = 0.0;
  std::atomic<double> m_customLimit{-1.0};
  double m_minDisplayLevel = 3.0;
  double m_maxDisplayLevel = 22.0;
  std::atomic<MapOverlayItemProxy*> m_proxy{nullptr};
  OverlayItemListener* m_listener = nullptr;
  std::shared_ptr<OverlayItemListener> m_sharedListener;
  OverlayItemListenerData m_listenerData;
  void* m_userData = nullptr;
  std::atomic<MapBaseOverlay*> m_owner{nullptr};
  OverlayAnimationWrap m_animation;
  std::unique_ptr<AnimationFactory> m_animationFactory;
  std::unique_ptr<vitrel::RefQueueSet> m_renderQueues;
  void* m_attachedObject = nullptr;
  int32_t m_guid = -1;
  int32_t m_customInt = 0;
  std::atomic<uint8_t> m_flags{0};
  bool m_itemVisible = true;
  bool m_itemDisplay = true;
  bool m_clickable = true;
  std::atomic<bool> m_needUpdate{true};
  bool m_keepRenderQueues = true;
  bool m_customFlag = true;
  std::atomic<bool> m_inZoomRange{true};
  std::string m_themeTokenKey;
  uint64_t m_createTime;
  bool m_showInStateMode = false;
  std::shared_ptr<ItemExposureState> m_exposureState;
  std::vector<vitrel::SmartPtr<ItemProperty>> m_properties;
  bool m_propertiesRegistered = true;
};

}  // namespace veld
