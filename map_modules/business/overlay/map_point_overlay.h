// The point (marker) overlay, code 0, with its overlap-avoidance pass, and
// the 3D geometry overlay, code 22.
//
// Overlap avoidance: with point flag bit 0 set, every layout first places
// the items in a screen occupancy grid (the screen grown by half its size
// on every side), the focused item first, then the others in list order;
// an item that finds no room is marked overlapped (its icon layers are
// suppressed), so the focused item always keeps its place.
#pragma once

#include <stdint.h>

#include <memory>
#include <set>
#include <shared_mutex>
#include <unordered_map>

#include "map_modules/business/overlay/map_base_overlay.h"
#include "map_modules/business/overlay/map_overlay_type_codes.h"

namespace veld {

class OverlayPlacementGrid;

// Point flag bits.
inline constexpr uint8_t kPointFlagAvoidOverlap = 1u << 0;    // default off
inline constexpr uint8_t kPointFlagMarkOverlapped = 1u << 1;  // default on
// The cell parameter of the overlap grid.
inline constexpr int32_t kPointOverlapGridCell = 128;
// Bit of an item's state word: the item holds part resources.
inline constexpr uint32_t kPointItemStateHoldsParts = 1u << 1;
// The part code that stands for the whole item in a hiding policy.
inline constexpr int32_t kHidingPartWholeItem = -1;

class MapPointOverlay : public MapBaseOverlay {
 public:
  explicit MapPointOverlay(bool lock) : MapPointOverlay(kMapOverlayTypePoint, lock) {}
  ~MapPointOverlay() override;

  void setPointFlags(uint8_t flags);
  uint8_t getPointFlags() const;

  // The generic preparation; then, outside the focus pass, the overlap
  // pass when point flag bit 0 is set.
  bool prepareLayout(vitrel::LayoutParameter* layout, bool focusPass) override;
  // Lays out the item at `index`, the focused item too; true when an item
  // was there. Takes no lock (the caller holds it).
  bool layoutItemAt(vitrel::LayoutParameter* layout, int32_t index) override;
  // The hiding rule for a new item; see the file comment of the .cpp.
  void onItemAdded(const MapOverlayItemWrap& item) override;
  // Leaving the view first releases the part resources of the items that
  // hold them.
  void setMapView(IMapView* view) override;

  // The overlap-avoidance pass (locked when the overlay locks).
  void avoidOverlaps();
  // The grid (null until the first pass).
  const OverlayPlacementGrid* getOverlapGrid() const { return m_grid.get(); }

 protected:
  MapPointOverlay(int32_t type, bool lock);
  // Whether the facet hides this overlay's items and which parts of them.
  // Placeholder: the facet reports whether its hide groups hold this
  // overlay; it has no part codes yet, so `parts` stays empty (hide the
  // whole item).
  virtual bool queryHidingPolicy(std::set<int32_t>& parts);

 private:
  uint8_t m_pointFlags = kPointFlagMarkOverlapped;
  bool m_hiding = false;
  std::unique_ptr<OverlayPlacementGrid> m_grid;
};

// The proxy of a point overlay.
class MapPointOverlayProxy : public MapOverlayProxy {
 public:
  explicit MapPointOverlayProxy(bool lock);
  MapPointOverlay* impl() const { return static_cast<MapPointOverlay*>(getImpl()); }
  void setPointFlags(uint8_t flags) { impl()->setPointFlags(flags); }
  uint8_t getPointFlags() const { return impl()->getPointFlags(); }
};

// The geometry store of a 3D geometry overlay: entries by key, an optional
// read-write lock and five values.
struct OverlayGeometryStore {
  OverlayGeometryStore() { entries.max_load_factor(1.0f); }
  std::unordered_map<int64_t, int64_t> entries;
  std::unique_ptr<std::shared_mutex> lock;  // not created at construction
  int64_t values[5] = {0, 0, 0, 0, 0};
};

// The 3D geometry overlay (code 22): a generic overlay with an index map and
// a geometry store, both empty at construction, and the extra flag set.
// Placeholder: keeps the two maps; its own geometry operations and drawing
// do not exist yet.
class Map3DGeometryOverlay : public MapBaseOverlay {
 public:
  explicit Map3DGeometryOverlay(bool lock);
  const std::unordered_map<int64_t, int64_t>& getIndex() const { return m_index; }
  const OverlayGeometryStore& getGeometryStore() const { return m_store; }

 private:
  std::unordered_map<int64_t, int64_t> m_index;
  OverlayGeometryStore m_store;
};

}  // namespace veld
