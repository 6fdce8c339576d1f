// The outer, counted object of an overlay item: MapOverlayItemWrap points
// to it. It owns exactly one implementation, created with the item's code
// and thread-safe flag, and forwards every public operation to it with the
// arguments unchanged; the operations of the implementation's parts are
// reached through the parts (Animations(), HostValues(), Listeners()). The
// implementation learns its proxy through setProxy and hands the proxy
// (never itself) to listeners and animations.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include "overlay/core/map_base_overlay_item.h"

namespace veld {

class MapOverlayItemProxy : public vitrel::RefCounted {
 public:
  // Takes over the caller's reference of `impl` (not null).
  explicit MapOverlayItemProxy(MapBaseOverlayItem* impl);
  ~MapOverlayItemProxy() override;
  MapOverlayItemProxy(const MapOverlayItemProxy&) = delete;
  MapOverlayItemProxy& operator=(const MapOverlayItemProxy&) = delete;

  MapBaseOverlayItem* getImpl() const { return m_impl.Get(); }
  // The implementation's parts: the animations it starts, the host's plain
  // values and the listener.
  ItemAnimationStarts& Animations() const { return m_impl->Animations(); }
  ItemHostValues& HostValues() const { return m_impl->HostValues(); }
  ItemListenerSlot& Listeners() const { return m_impl->Listeners(); }

  void setItemCode(int32_t code) { m_impl->setItemCode(code); }
  int32_t getItemCode() const { return m_impl->getItemCode(); }
  bool isFocus() const { return m_impl->isFocus(); }
  void setAlpha(double alpha) { m_impl->setAlpha(alpha); }
  double getAlpha() const { return m_impl->getAlpha(); }
  void setRotateAngle(double angle) { m_impl->setRotateAngle(angle); }
  double getRotateAngle() const { return m_impl->getRotateAngle(); }
  bool getTextureSize(int32_t& w, int32_t& h, int32_t id) const { return m_impl->getTextureSize(w, h, id); }
  bool getScreenSize(float& w, float& h, int32_t id) const { return m_impl->getScreenSize(w, h, id); }
  void getPosition(Coord3D<double>& out, OverlayCoordType type, bool withOffset) const {
    m_impl->getPosition(out, type, withOffset);
  }
  void setPositionHook(const Coord3D<double>& offset, OverlayCoordType type) { m_impl->setPositionHook(offset, type); }
  void setGuid(int32_t guid) { m_impl->setGuid(guid); }
  int32_t getGuid() const { return m_impl->getGuid(); }
  bool isIntersectCircle(double x, double y, int32_t radius) const { return m_impl->isIntersectCircle(x, y, radius); }
  bool hitTestDefault(double x, double y, int32_t radius, ItemClickResult& result) const {
    return m_impl->hitTestDefault(x, y, radius, result);
  }
  bool isIntersectRect(double l, double t, double r, double b) const { return m_impl->isIntersectRect(l, t, r, b); }
  // The owner overlay's proxy (empty without owner).
  MapOverlayWrap getOwner() const;
  bool setAnimation(const OverlayAnimationWrap& animation) { return m_impl->setAnimation(animation); }
  bool setAnimationForce(const OverlayAnimationWrap& animation) { return m_impl->setAnimationForce(animation); }
  OverlayAnimationWrap getAnimation() const { return m_impl->getAnimation(); }
  bool isAnimating() const { return m_impl->isAnimating(); }
  uint64_t getItemType() const { return m_impl->getItemType(); }
  int32_t setDisplayLevel(double minLevel, double maxLevel) { return m_impl->setDisplayLevel(minLevel, maxLevel); }
  void getDisplayLevel(double& minLevel, double& maxLevel) const { m_impl->getDisplayLevel(minLevel, maxLevel); }
  void setItemVisible(bool visible) { m_impl->setItemVisible(visible); }
  bool isItemVisible() const { return m_impl->isItemVisible(); }
  void setItemDisplay(bool display) { m_impl->setItemDisplay(display); }
  bool isItemDisplay() const { return m_impl->isItemDisplay(); }
  bool isVisibleInZoom(float zoom) const { return m_impl->ZoomState().isVisibleInZoom(zoom); }
  void setClickable(bool clickable) { m_impl->setClickable(clickable); }
  bool isClickable() const { return m_impl->isClickable(); }
  void setCustomInt(int32_t value) { m_impl->setCustomInt(value); }
  int32_t getCustomInt() const { return m_impl->getCustomInt(); }
  void setCustomFlag(bool flag) { m_impl->setCustomFlag(flag); }
  bool getCustomFlag() const { return m_impl->getCustomFlag(); }
  void setItemListener(const OverlayItemListenerParam& param) { m_impl->setItemListener(param); }
  void setItemListenerShared(const OverlayItemListenerParam& param) { m_impl->setItemListenerShared(param); }
  void setOwnerOverlay(MapOverlayProxy* overlay) { m_impl->OwnerLink().setOwnerOverlay(overlay); }
  void setFocus(bool focus) { m_impl->setFocus(focus); }
  void updateTheme(const std::string& theme, int32_t mode) { m_impl->updateTheme(theme, mode); }
  void refreshStyle() { m_impl->refreshStyle(); }
  void setThemeTokenKey(const std::string& key) { m_impl->setThemeTokenKey(key); }
  std::string getThemeTokenKey() const { return m_impl->getThemeTokenKey(); }
  const vitrel::Vector3d* getPoints(int32_t& count) const { return m_impl->getPoints(count); }
  void getPointRange(int32_t& first, int32_t& last) const { m_impl->getPointRange(first, last); }
  void setNeedUpdate(bool needUpdate) { m_impl->setNeedUpdate(needUpdate); }
  bool isNeedUpdate() const { return m_impl->isNeedUpdate(); }
  bool isShowing() const { return m_impl->isShowing(); }
  void onItemEvent(int32_t event, void* argument) { m_impl->onItemEvent(event, argument); }
  int32_t* getPoint3DItem() { return m_impl->getPoint3DItem(); }

 private:
  vitrel::SmartPtr<MapBaseOverlayItem> m_impl;
};

// The proxy of one item kind: creates its implementation from the code and
// the thread-safe flag.
template <class Impl>
class MapOverlayItemProxyOf : public MapOverlayItemProxy {
 public:
  MapOverlayItemProxyOf(int32_t code, bool threadSafe)
      : MapOverlayItemProxy(vitrel::MakeSmart<Impl>(code, threadSafe).Detach()) {}
  Impl* impl() const { return static_cast<Impl*>(getImpl()); }
};

// The implementation behind a handle (null for an empty one).
inline MapBaseOverlayItem* ItemImpl(const MapOverlayItemWrap& item) { return item ? item->getImpl() : nullptr; }

}  // namespace veld
