// The settings a host gives an overlay: its sub-type, layer and sub
// priorities, guid, display levels, top item priority floor, the flags
// (clickable, auto focus, automatic item ids, the aux and extra flags), the
// items' theme tag and the host's own values (secondary pointer and value,
// feature code).
//
// Locking: the operations take the owner overlay's lock like the overlay's
// own (see map_base_overlay.h) unless said otherwise. The priorities, the
// display levels, the flags and the secondary pointer are atomics so that
// the layout steps, the view's sorts and the unlocked operations may read
// them.
// The body reads the overlay that holds it: map_base_overlay_attributes.cpp.
#pragma once

#include <stdint.h>

#include <atomic>
#include <string>

#include "overlay/core/map_overlay_types.h"

namespace veld {

class MapBaseOverlay;
struct OverlayAttributeBatch;
struct OverlayGuidBatch;

// The layer and sub priority, stored and read as one value.
// Aligned as one 64-bit word: the atomic pair's loads and stores are then
// single instructions with every compiler (clang reads the alignment of the
// pair's own type and otherwise calls the atomic library, which the engine
// does not link).
struct alignas(int64_t) OverlayPriorityPair {
  int32_t layer = kOverlayDefaultLayerPriority;
  int32_t sub = kOverlayDefaultSubPriority;
};

class OverlayAttributes {
 public:
  explicit OverlayAttributes(MapBaseOverlay& overlay) : m_overlay(overlay) {}
  OverlayAttributes(const OverlayAttributes&) = delete;
  OverlayAttributes& operator=(const OverlayAttributes&) = delete;

  void setSubType(int32_t subType);
  int32_t getSubType() const;
  // One published pair: a host thread sets it while the view sorts its
  // overlays by it. Not locked.
  void setOverlayPriority(int32_t layer, int32_t sub) { m_priority.store(OverlayPriorityPair{layer, sub}); }
  void getOverlayPriority(int32_t& layer, int32_t& sub) const;
  int32_t layerPriority() const { return m_priority.load().layer; }
  // The sub priority alone, the layer kept, as one change of the pair: a
  // host setting the layer at the same time keeps its change.
  void setSubPriority(int32_t sub);
  void setGuid(int64_t guid);
  int64_t getGuid() const;
  void setAutoItemIds(bool automatic);
  void setClickable(bool clickable);
  bool isClickable() const;
  // Whether a tap may give the overlay's items the focus (on by default).
  void setAutoFocus(bool autoFocus);
  bool isAutoFocus() const;
  // Not locked.
  void setAuxFlag(bool flag);
  bool isAuxFlag() const;
  // Stored as floats, as one published pair (the ordering rule:
  // OverlayDisplayLevels). Not locked.
  void setDisplayLevels(double minLevel, double maxLevel) { m_displayLevels.set(minLevel, maxLevel); }
  void getDisplayLevels(double& minLevel, double& maxLevel) const;
  // One bound, the other kept, as one change of the pair.
  void setMinDisplayLevel(double level) { m_displayLevels.setMin(level); }
  void setMaxDisplayLevel(double level) { m_displayLevels.setMax(level); }
  // True when min < zoom < max or zoom is within 1e-8 of either bound. Not
  // locked.
  bool isLevelInRange(float zoom) const;
  void setTopItemPriorityFloor(int32_t floor);
  // Stores the tag and gives it to every item without a tag of its own.
  void setItemsTag(const std::string& tag);
  void setSecondaryPointer(void* pointer);
  // Not locked.
  void* getSecondaryPointer() const;
  void setSecondaryValue(uint64_t value);
  uint64_t getSecondaryValue() const;
  void setFeatureCode(const std::string& code);
  std::string getFeatureCode() const;
  // Set by the 3D geometry overlay; the generic overlay does not read it.
  // Not locked.
  void setExtraFlag(bool flag) { m_extraFlag.store(flag); }
  bool getExtraFlag() const { return m_extraFlag.load(); }
  // How often a view removed the overlay: a host command posted for the
  // overlay while it was in a view is dropped when the count moved before
  // the command ran. Not locked.
  uint32_t getViewRemovals() const { return m_viewRemovals.load(std::memory_order_acquire); }
  void countViewRemoval() { m_viewRemovals.fetch_add(1, std::memory_order_acq_rel); }

 private:
  // The overlay reads the values directly with its lock held; the batches
  // copy into them without locking.
  friend class MapBaseOverlay;
  friend struct OverlayAttributeBatch;
  friend struct OverlayGuidBatch;

  MapBaseOverlay& m_overlay;
  int32_t m_subType = -1;
  std::atomic<OverlayPriorityPair> m_priority{OverlayPriorityPair{}};
  static_assert(std::atomic<OverlayPriorityPair>::is_always_lock_free, "the priority pair is read on frame paths");
  int64_t m_guid = 0;
  std::atomic<bool> m_clickable{true};
  std::atomic<bool> m_autoFocus{true};
  std::atomic<bool> m_autoItemIds{true};
  std::atomic<bool> m_auxFlag{true};
  std::atomic<bool> m_extraFlag{false};
  std::atomic<uint32_t> m_viewRemovals{0};
  // One published pair, read without the lock by isLevelInRange.
  OverlayDisplayLevels m_displayLevels{kOverlayDefaultMinDisplayLevel, kOverlayDefaultMaxDisplayLevel};
  int32_t m_topItemPriorityFloor = -1;
  std::string m_itemsTag;
  std::atomic<void*> m_secondaryPointer{nullptr};
  uint64_t m_secondaryValue = 0;
  std::string m_featureCode;
};

}  // namespace veld
