// The overlay and item kinds of the type tables (map_overlay_type_codes.h)
// beyond the generic overlay, the point and 3D geometry overlays
// (map_point_overlay.h) and the group overlay (map_group_overlay.h):
//
// - the framework's own kinds: the level-range (2), eager-layout (3),
//   always-locked (8), direct-layout (19), plain (27) and store (29)
//   overlays;
// - the headers of every other kind, so that the factory finds them here,
//   and the records the line and arrow items share (line_host_values.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "overlay/animation/map_curve_meet_sector_overlay_item.h"
#include "overlay/arrow/indicative/map_indicative_arrow_overlay_item.h"
#include "overlay/arrow/map_arrow_overlay.h"
#include "overlay/arrow/map_arrow_overlay_item.h"
#include "overlay/arrow/map_twist_arrow_overlay_item.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_group_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_polygon_overlay_item.h"
#include "overlay/line/line_host_values.h"
#include "overlay/line/map_polyline_overlay.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/line/map_polyline_style_overlay.h"
#include "overlay/line/map_polyline_style_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/map_gps_overlay.h"
#include "overlay/navi/map_navi_effect_overlay_items.h"
#include "overlay/navi/map_navi_line_overlay_item.h"
#include "overlay/navi/map_navi_point_overlay_item.h"
#include "overlay/navi/map_radar_wave_overlay_item.h"
#include "overlay/navi/map_vector_overlay.h"
#include "overlay/point/item/map_point_overlay_item.h"
#include "overlay/point/lottie/map_lottie_overlay.h"
#include "overlay/point/lottie/map_lottie_overlay_item.h"
#include "overlay/point/map_3d_point_overlay_item.h"
#include "overlay/point/map_animation_label_overlay.h"
#include "overlay/point/map_animation_label_overlay_item.h"
#include "overlay/point/map_deepinfo_overlay.h"
#include "overlay/point/map_model_overlay.h"
#include "overlay/point/map_particle_overlay.h"
#include "overlay/point/map_particle_overlay_item.h"
#include "overlay/point/map_point3d_extended_overlay_item.h"
#include "overlay/point/map_point_overlay.h"
#include "overlay/point/map_point_style_overlay.h"
#include "overlay/point/map_point_style_overlay_item.h"
#include "overlay/point/map_sector_overlay_item.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"
// Screen content: raster images and the screen widgets.
#include "overlay/core/map_raster_overlay_item.h"
#include "overlay/core/map_widget_overlay.h"
#include "overlay/core/map_widget_scaleline_overlay_item.h"
#include "overlay/core/map_widget_tmcbar_overlay_item.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

class IMapView;

// ---------------------------------------------------------------------------
// The framework's own kinds

// Code 2, the level filter: lays out only the items whose own display-level
// range holds the view's zoom (the focused item like any other), also when
// one index is laid out alone. Its auto-focus switch is off.
class MapLevelRangeOverlay : public MapBaseOverlay {
 public:
  explicit MapLevelRangeOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeLevelRange, lock) {
    Attributes().setAutoFocus(false);
  }
  void Layout(vitrel::LayoutParameter* layout) override;
  // The item at `index` when its range holds the zoom; true when it was
  // laid out.
  bool layoutItemAt(vitrel::LayoutParameter* layout, int32_t index) override;
};

// Code 3: lays out every item in list order, the focused one included.
class MapEagerLayoutOverlay : public MapBaseOverlay {
 public:
  explicit MapEagerLayoutOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeEagerLayout, lock) {}
  void Layout(vitrel::LayoutParameter* layout) override;
};

// Code 8: no behaviour of its own; always made to lock, whatever its
// creator asks.
class MapAlwaysLockedOverlay : public MapBaseOverlay {
 public:
  explicit MapAlwaysLockedOverlay(bool /*lock*/) : MapBaseOverlay(kMapOverlayTypeAlwaysLocked, true) {}
};

// Code 19: its own pass over the items in list order, skipping the focused
// one.
class MapDirectLayoutOverlay : public MapBaseOverlay {
 public:
  explicit MapDirectLayoutOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeDirectLayout, lock) {}
  void Layout(vitrel::LayoutParameter* layout) override;
};

// Code 27: nothing but its type code.
class MapPlainOverlay : public MapBaseOverlay {
 public:
  explicit MapPlainOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypePlain, lock) {}
};

// Code 29, one per view: the overlays facet's own (focus) overlay. It reads
// the facet's other overlays through a pointer to the facet's overlay array
// (under the facet's mutex) and, at its place in the overlay order, asks
// each of them to lay out its focused item. It owns no items; clearing
// them does nothing. Its type query answers 28, the generic code. Its
// auto-focus switch is off.
class MapStoreOverlay : public MapBaseOverlay {
 public:
  explicit MapStoreOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeBase, lock) { Attributes().setAutoFocus(false); }
  void Layout(vitrel::LayoutParameter* layout) override;
  void clearAll() override {}
  void setOverlayArray(const std::vector<MapOverlayWrap>* overlays) { m_overlays.store(overlays); }
  const std::vector<MapOverlayWrap>* getOverlayArray() const { return m_overlays.load(); }

 private:
  std::atomic<const std::vector<MapOverlayWrap>*> m_overlays{nullptr};
};

}  // namespace veld
