// The point style overlay (type 24): style-driven card points, gathered
// into one cluster by its cluster manager when they crowd on screen. It
// lays out only its point style items, hands them the frame-sync stamp in
// synchronised frames and lets go of their cards when it leaves its view.
// Auto-focus is off for this kind.
//
// Every operation that touches its state holds the overlay's lock (when
// created with one) under a duration monitor.
#pragma once

#include <stdint.h>

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "overlay/core/map_base_style_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/point/map_point_cluster_manager.h"
#include "overlay/point/map_point_style_overlay_item.h"
#include "overlay/point/point_style_record.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace veld {

// Log tag of the point style overlay.
inline constexpr char kPointStyleOverlayTag[] = "overlay.style.point";
// The layer priorities at which a point style overlay synchronises with
// the frame.
inline constexpr int32_t kPointStyleFrameSyncMinPriority = 60;
inline constexpr int32_t kPointStyleFrameSyncMaxPriority = 90;
// The layout context field that holds the current render object; the
// point style items lay out without it.
inline constexpr int32_t kLayoutContextRenderObject = 1;
// The cluster result item is created with this priority.
inline constexpr int32_t kClusterResultItemPriority = 0;

class MapPointStyleOverlay : public MapBaseStyleOverlay, public PointStyleOwner {
 public:
  // Milliseconds of frame time handed to the clustering.
  using FrameClock = uint64_t (*)();

  explicit MapPointStyleOverlay(bool threadSafe);

  void Layout(vitrel::LayoutParameter* layout) override;
  // Detaching lets every point style item release its card first.
  void setMapView(IMapView* view) override;
  // Hands the base its own copy of the handle.
  void setFocus(const MapOverlayItemWrap& item) override;

  bool wantsFrameSync() const override;
  void syncFrame(IMapView* view, uint32_t frameCounter, const int32_t* phase) override;

  // Finds the member items and the result item and hands them to the
  // cluster manager; a new result guid replaces the old result item with
  // a new, hidden, clickable one. A command of the overlay's view.
  void setClusterGroup(const ClusterGroupConfig& config);

  // Whether focus changes switch the style state of the items' cards.
  void setFocusStyleEnabled(bool on) { m_focusStyle = on; }
  bool isFocusStyleEnabled() const override { return m_focusStyle; }

  // Null restores the steady clock.
  void setFrameClock(FrameClock clock);
  // The cluster manager's state, copied on the thread that writes it: a
  // query of the view the caller waits for (at once without one).
  ClusterStateCopy getClusterState() const;

 private:
  // The base's pending changes; false while nothing may be laid out.
  bool prepareStep(vitrel::LayoutParameter* layout);
  // The cluster group's change itself, on the thread commands apply on.
  void applyClusterGroup(const ClusterGroupConfig& config);

  MapPointClusterManager m_cluster;
  bool m_focusStyle = false;
  std::atomic<FrameClock> m_clock{nullptr};
};

class MapPointStyleOverlayProxy : public MapOverlayProxyOf<MapPointStyleOverlay> {
 public:
  explicit MapPointStyleOverlayProxy(bool lock) : MapOverlayProxyOf<MapPointStyleOverlay>(lock) {}
  void setClusterGroup(const ClusterGroupConfig& config) { impl()->setClusterGroup(config); }
};

}  // namespace veld
