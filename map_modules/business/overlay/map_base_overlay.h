// Overlays of a map view: the overlay implementation (MapBaseOverlay) with
// its items, guid map, display levels, priority and hit test, and the
// counted proxy (MapOverlayProxy) that MapOverlayWrap points to.
//
// An overlay that gets a view takes the view's overlays-facet mutex as its
// own (setMapView); from then on that one recursive mutex guards the
// overlay and, through the owner lock rule, its thread-safe items. A
// detached overlay has no mutex and is not locked.
#pragma once

#include <stdint.h>

#include <atomic>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "map_modules/business/overlay/map_overlay_item_proxy.h"
#include "map_modules/business/overlay/map_overlay_types.h"
#include "render/base/ref_counted.h"

namespace qtk {
class Mutex;
}  // namespace qtk

namespace veld {

class IMapView;

// Parameters of an attribute animation of an item.
struct OverlayAttributeAnimationParam {
  int32_t attribute = 0;
  int32_t durationMs = 0;
  double from = 0.0;
  double to = 0.0;
};

// An attribute animation as the owner stores it under the item's guid.
struct OverlayAttributeAnimationRecord {
  int32_t id = 0;
  OverlayAttributeAnimationParam param;
};

// Which items setItemsHidden touches (empty: all of them).
struct OverlayItemsFilter {
  std::vector<int32_t> itemGuids;
};

// The overlay implementation.
// Placeholder: the generic overlay keeps, orders and hit-tests its items
// but lays out and draws nothing (Layout does nothing); the overlay kinds
// that draw derive from it.
class MapBaseOverlay : public vitrel::RefCounted {
 public:
  MapBaseOverlay(int32_t type, bool threadSafe);
  ~MapBaseOverlay() override;
  MapBaseOverlay(const MapBaseOverlay&) = delete;
  MapBaseOverlay& operator=(const MapBaseOverlay&) = delete;

  int32_t getType() const { return m_type; }
  int64_t getOverlayGuid() const { return m_guid; }
  bool isThreadSafe() const { return m_threadSafe; }

  // The mutex (null while detached); lock and unlock do nothing without it.
  // The overlay shares the mutex with its facet, so a lock taken just
  // before the facet goes away stays valid.
  qtk::Mutex* getMutex() const { return getMutexShared().get(); }
  std::shared_ptr<qtk::Mutex> getMutexShared() const { return std::atomic_load(&m_mutex); }
  void lock() const;
  void unlock() const;

  // Gives the overlay its view (null detaches): it adopts the mutex of the
  // view's overlays facet, or drops its mutex without a view or facet.
  virtual void setMapView(IMapView* view);
  IMapView* getMapView() const { return m_view.load(); }
  // Adopts `mutex` directly (the facet calls it when the view cannot give
  // the facet back, for instance while the view builds its facets).
  void adoptMutex(const std::shared_ptr<qtk::Mutex>& mutex) { std::atomic_store(&m_mutex, mutex); }

  void setOverlayPriority(int32_t layer, int32_t sub);
  void getOverlayPriority(int32_t& layer, int32_t& sub) const;
  void setCode(int32_t code);
  int32_t getCode() const;
  virtual void setVisible(bool visible);
  bool isVisible() const;
  void setClickable(bool clickable);
  bool isClickable() const;
  void setAutoFocus(bool autoFocus);
  bool isAutoFocus() const;
  // Overlay display levels (defaults 3 and 22).
  void setDisplayLevel(double minLevel, double maxLevel);
  void getDisplayLevel(double& minLevel, double& maxLevel) const;
  void setTrackingString(const std::string& text);
  std::string getTrackingString() const;
  void setUserValue(uint64_t value);
  uint64_t getUserValue() const;

  // Items. addItem gives the item a guid when it has none (-1) and sets
  // its owner; removing clears the owner.
  virtual bool addItem(const MapOverlayItemWrap& item);
  virtual bool removeItem(const MapOverlayItemWrap& item);
  bool removeItemAt(int32_t index);
  bool removeItemByGuid(int32_t guid);
  virtual void removeAll();
  int32_t getItemCount() const;
  MapOverlayItemWrap getItem(int32_t index) const;
  // The guid map.
  MapOverlayItemWrap findItemByGuid(int32_t guid) const;
  bool eraseGuid(int32_t guid);
  void insertGuid(int32_t guid, const MapOverlayItemWrap& item);

  // Hides or shows items through their display switch: hiding with an empty
  // filter hides all and remembers `filterKey`; showing for a key shows the
  // items hidden under it and, when no key is left, all items.
  virtual void setItemsHidden(const OverlayItemsFilter& filter, int32_t filterKey, bool hide);
  bool hasHiddenKeys() const;

  // Appends one record per visible, displayable, clickable item in zoom
  // range whose hit test holds at (x, y); false when none was hit.
  virtual bool hitTest(int32_t type, int32_t x, int32_t y, int32_t sub, std::vector<OverlayFocusInfo>& hits);

  virtual void clearAll();
  virtual void updateTheme(const std::string& theme, int32_t mode);
  virtual void Layout(void* layout) { (void)layout; }

  // The item that holds the focus.
  bool hasFocus() const;
  // Clears the focused item's focus; with a view posts business message 77
  // for layers 80 and lower and asks for render reason 2043.
  void clearFocus();
  void setFocusItem(const MapOverlayItemWrap& item);
  MapOverlayItemWrap getFocusItem() const;

  // Attribute animation records under item guids.
  void storeAttributeAnimation(int32_t guid, const OverlayAttributeAnimationRecord& record);
  // Moves the record of `guid` into the first (list 0) or second (list 1)
  // withdrawal list and erases it; false when there was none.
  bool withdrawAttributeAnimation(int32_t guid, int32_t list);
  size_t getWithdrawnCount(int32_t list) const;

  // Back pointer to the proxy (not counted).
  void setProxy(MapOverlayProxy* proxy) { m_proxy.store(proxy); }
  MapOverlayProxy* getProxy() const { return m_proxy.load(); }

 private:
  class Guard;

  const int32_t m_type;
  const bool m_threadSafe;
  const int64_t m_guid;
  std::shared_ptr<qtk::Mutex> m_mutex;  // atomic_load / atomic_store only
  std::atomic<IMapView*> m_view{nullptr};
  std::atomic<MapOverlayProxy*> m_proxy{nullptr};
  int32_t m_layerPriority = kOverlayDefaultLayerPriority;
  int32_t m_subPriority = kOverlayDefaultSubPriority;
  int32_t m_code = -1;
  bool m_visible = true;
  bool m_clickable = true;
  bool m_autoFocus = true;
  double m_minDisplayLevel = 3.0;
  double m_maxDisplayLevel = 22.0;
  std::string m_trackingString;
  uint64_t m_userValue = 0;
  int32_t m_nextItemGuid = 1;
  std::vector<MapOverlayItemWrap> m_items;
  std::unordered_map<int32_t, MapOverlayItemWrap> m_guidMap;
  std::unordered_set<int32_t> m_hiddenKeys;
  MapOverlayItemWrap m_focusItem;
  std::unordered_map<int32_t, OverlayAttributeAnimationRecord> m_attributeAnimations;
  std::vector<OverlayAttributeAnimationRecord> m_withdrawn[2];
};

// The outer, counted object of an overlay: owns one implementation and
// forwards to it.
class MapOverlayProxy : public vitrel::RefCounted {
 public:
  // Takes over the caller's reference of `impl` (not null).
  explicit MapOverlayProxy(MapBaseOverlay* impl);
  ~MapOverlayProxy() override;
  MapOverlayProxy(const MapOverlayProxy&) = delete;
  MapOverlayProxy& operator=(const MapOverlayProxy&) = delete;

  MapBaseOverlay* getImpl() const { return m_impl.Get(); }

  int32_t getType() const { return m_impl->getType(); }
  void getOverlayPriority(int32_t& layer, int32_t& sub) const { m_impl->getOverlayPriority(layer, sub); }
  void setOverlayPriority(int32_t layer, int32_t sub) { m_impl->setOverlayPriority(layer, sub); }
  int64_t getOverlayGuid() const { return m_impl->getOverlayGuid(); }
  int32_t getCode() const { return m_impl->getCode(); }
  void setCode(int32_t code) { m_impl->setCode(code); }
  bool isVisible() const { return m_impl->isVisible(); }
  void setVisible(bool visible) { m_impl->setVisible(visible); }
  bool isAutoFocus() const { return m_impl->isAutoFocus(); }
  int32_t getItemCount() const { return m_impl->getItemCount(); }
  MapOverlayItemWrap getItem(int32_t index) const { return m_impl->getItem(index); }
  bool addItem(const MapOverlayItemWrap& item) { return m_impl->addItem(item); }
  bool removeItem(const MapOverlayItemWrap& item) { return m_impl->removeItem(item); }
  bool hitTest(int32_t type, int32_t x, int32_t y, int32_t sub, std::vector<OverlayFocusInfo>& hits) {
    return m_impl->hitTest(type, x, y, sub, hits);
  }
  void setMapView(IMapView* view) { m_impl->setMapView(view); }
  void setItemsHidden(const OverlayItemsFilter& filter, int32_t filterKey, bool hide) {
    m_impl->setItemsHidden(filter, filterKey, hide);
  }
  void clearAll() { m_impl->clearAll(); }
  void updateTheme(const std::string& theme, int32_t mode) { m_impl->updateTheme(theme, mode); }
  std::string getTrackingString() const { return m_impl->getTrackingString(); }
  bool hasFocus() const { return m_impl->hasFocus(); }
  void clearFocus() { m_impl->clearFocus(); }
  void setFocusItem(const MapOverlayItemWrap& item) { m_impl->setFocusItem(item); }

 private:
  vitrel::SmartPtr<MapBaseOverlay> m_impl;
};

// The implementation behind a handle (null for an empty one).
inline MapBaseOverlay* OverlayImpl(const MapOverlayWrap& overlay) { return overlay ? overlay->getImpl() : nullptr; }

}  // namespace veld
