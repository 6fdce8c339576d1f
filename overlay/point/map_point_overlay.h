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
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/point/item/point_item_part_states.h"
#include "render/base/ref_counted.h"

namespace veld {

class OverlayPlacementGrid;

// Point flag bits.
inline constexpr uint8_t kPointFlagAvoidOverlap = 1u << 0;    // default off
inline constexpr uint8_t kPointFlagMarkOverlapped = 1u << 1;  // default on
// The cell parameter of the overlap grid.
inline constexpr int32_t kPointOverlapGridCell = 128;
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
  // Without the overlap pass nothing reads the items between their
  // recalculation and their layout: one walk does both.
  bool recalculatesInLayoutWalk() const override;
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
  // Whether the facet hides this overlay's items and which parts of them
  // (the part codes of the enabled hide groups that name this overlay; none:
  // hide the whole item).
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

// A geometry template of the 3D geometry overlay's items: made and
// destroyed through its own interface.
class GeometryTemplate {
 public:
  virtual ~GeometryTemplate() {}
  virtual std::unique_ptr<GeometryTemplate> copy() const = 0;
};

// The key of a template: (first << 32) | second for two non-negative ids.
inline int64_t GeometryTemplateKey(int32_t first, int32_t second) {
  return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(first)) << 32) |
                              static_cast<uint32_t>(second));
}

// The draw task of a 3D geometry overlay's batched draw.
inline constexpr int32_t kGeometryDrawRenderKey = 202901;
inline constexpr int32_t kGeometryDrawCode = 2682;

class DrawList;

// The 3D geometry overlay (code 22): a generic overlay with an index map and
// a geometry store, both empty at construction, and the extra flag set. It
// keeps the geometry templates its items share, a cache of shared resources
// that their components fill, and draws all its items in one batched draw:
// each layout prunes the resources nobody else holds and lets every item
// but the focused one add its draw records to one draw list.
class Map3DGeometryOverlay : public MapBaseOverlay {
 public:
  using ResourceCache = std::unordered_map<std::string, vitrel::SmartPtr<vitrel::RefCounted>>;

  explicit Map3DGeometryOverlay(bool lock);
  ~Map3DGeometryOverlay() override;
  const std::unordered_map<int64_t, int64_t>& getIndex() const { return m_index; }
  const OverlayGeometryStore& getGeometryStore() const { return m_store; }

  void Layout(vitrel::LayoutParameter* layout) override;
  // Stores a copy of `geometry` under the key of the two ids, destroying
  // the template stored there before. Null or a negative id is refused.
  bool setGeometryTemplate(int32_t first, int32_t second, const GeometryTemplate* geometry);
  // The template under `key`, or null; a shared reference that stays valid
  // when the template is replaced meanwhile.
  std::shared_ptr<const GeometryTemplate> getGeometryTemplate(int64_t key) const;
  // The shared resource cache (no lock of its own: the overlay's layout and
  // its items' components use it in the same layout pass).
  ResourceCache& getResourceCache() { return m_resources; }

 protected:
  // Submits the frame's draw list as one batched draw task.
  virtual void submitDrawList(vitrel::LayoutParameter* layout, DrawList& list);

 private:
  std::unordered_map<int64_t, int64_t> m_index;
  OverlayGeometryStore m_store;
  mutable std::mutex m_templateMutex;
  std::unordered_map<int64_t, std::shared_ptr<const GeometryTemplate>> m_templates;
  ResourceCache m_resources;
};

}  // namespace veld
