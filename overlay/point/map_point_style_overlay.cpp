#include "overlay/point/map_point_style_overlay.h"

#include <chrono>
#include <vector>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/base_overlay/overlay_host_writes.h"
#include "overlay/point/map_point_style_overlay_item.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {

namespace {

uint64_t SteadyFrameMs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}

MapPointStyleOverlayItem* PointStyleImpl(const MapOverlayItemWrap& item) {
  MapBaseOverlayItem* impl = ItemImpl(item);
  if (impl == nullptr || (impl->getItemType() & kMapOverlayItemTypePointStyle) == 0) return nullptr;
  return dynamic_cast<MapPointStyleOverlayItem*>(impl);
}

// The result item takes the description's guid and, when the description
// names a card layout, its style record.
void ApplyResultData(const MapOverlayItemWrap& item, const PointStyleItemData& data) {
  MapBaseOverlayItem* impl = ItemImpl(item);
  if (impl == nullptr) return;
  impl->setGuid(data.guid);
  MapPointStyleOverlayItem* style = PointStyleImpl(item);
  if (style != nullptr && !data.record.templateText.empty()) style->setStyleData(data.record);
}

}  // namespace

#define POINT_STYLE_OVERLAY_LOCKED() Guard pointStyleGuard_(this, __FILE__, __LINE__, nullptr)
#define POINT_STYLE_OVERLAY_READ_LOCKED() \
  Guard pointStyleGuard_(this, __FILE__, __LINE__, nullptr, Guard::Access::kRead)

MapPointStyleOverlay::MapPointStyleOverlay(bool threadSafe)
    : MapBaseStyleOverlay(kMapOverlayTypePointStyle, threadSafe) {
  Attributes().setAutoFocus(false);
}

void MapPointStyleOverlay::setFrameClock(FrameClock clock) { m_clock.store(clock); }

bool MapPointStyleOverlay::prepareStep(vitrel::LayoutParameter* layout) {
  // The base runs its pending re-sort and item refresh; it answers not
  // ready when the overlay is hidden, detached or out of its levels.
  return MapBaseOverlay::prepareLayout(layout, false);
}

void MapPointStyleOverlay::Layout(vitrel::LayoutParameter* layout) {
  if (layout == nullptr || !prepareStep(layout) || !isVisible()) return;
  float zoom = 0.0f;
  if (!currentZoom(zoom)) return;
  double minLevel = 0.0;
  double maxLevel = 0.0;
  Attributes().getDisplayLevels(minLevel, maxLevel);
  if (zoom < minLevel || zoom > maxLevel) return;
  // The items and the clustering are written on the frame's thread alone
  // (the cluster group is a command): a read in the frame's pass.
  POINT_STYLE_OVERLAY_READ_LOCKED();
  const FrameClock clock = m_clock.load();
  m_cluster.processClustering(zoom, clock != nullptr ? clock() : SteadyFrameMs());
  // The point style items lay out without a current render object.
  layout->SetContext(kLayoutContextRenderObject, nullptr);
  for (const MapOverlayItemWrap& item : items()) {
    MapBaseOverlayItem* impl = ItemImpl(item);
    if (impl != nullptr && (impl->getItemType() & kMapOverlayItemTypePointStyle) != 0) impl->Layout(layout);
  }
}

void MapPointStyleOverlay::setMapView(IMapView* view) {
  {
    POINT_STYLE_OVERLAY_LOCKED();
    if (view == nullptr && getMapView() != nullptr) {
      for (const MapOverlayItemWrap& item : items())
        if (MapPointStyleOverlayItem* point = PointStyleImpl(item)) point->releaseCard();
    }
  }
  MapBaseStyleOverlay::setMapView(view);
}

void MapPointStyleOverlay::setFocus(const MapOverlayItemWrap& item) {
  const MapOverlayItemWrap copy = item;
  MapBaseStyleOverlay::setFocus(copy);
}

bool MapPointStyleOverlay::wantsFrameSync() const {
  if (!StyleFrameSync::IsEnabled()) return false;
  int32_t layer = 0;
  int32_t sub = 0;
  Attributes().getOverlayPriority(layer, sub);
  return layer >= kPointStyleFrameSyncMinPriority && layer <= kPointStyleFrameSyncMaxPriority;
}

void MapPointStyleOverlay::syncFrame(IMapView* /*view*/, uint32_t frameCounter, const int32_t* phase) {
  if (phase == nullptr || *phase == kStyleFrameSyncPhaseSkip) return;
  // Reads the items; the stamps are words of their own.
  POINT_STYLE_OVERLAY_READ_LOCKED();
  const bool first = *phase == kStyleFrameSyncPhaseFirst;
  for (const MapOverlayItemWrap& item : items())
    if (MapPointStyleOverlayItem* point = PointStyleImpl(item)) point->setFrameStamp(frameCounter, first);
}

void MapPointStyleOverlay::setClusterGroup(const ClusterGroupConfig& config) {
  // It adds and removes items, which the frame's passes read: a command of
  // the view, applied on its logic thread.
  SubmitOverlayWrite(*this, [this, config] { applyClusterGroup(config); });
}

void MapPointStyleOverlay::applyClusterGroup(const ClusterGroupConfig& config) {
  POINT_STYLE_OVERLAY_LOCKED();
  std::vector<MapOverlayItemWrap> members;
  members.reserve(config.members.size());
  for (const PointStyleItemData& data : config.members) members.push_back(getItemById(data.guid));
  const int32_t guid = config.resultItemData.guid;
  const int32_t held = m_cluster.getConfig().resultItemData.guid;
  if (guid == held) {
    MapOverlayItemWrap result = getItemById(guid);
    if (result) ApplyResultData(result, config.resultItemData);
  } else {
    MapOverlayItemWrap old = getItemById(held);
    if (old) removeItem(old);
    MapOverlayItemWrap result = vitrel::MakeSmart<MapPointStyleOverlayItemProxy>(kClusterResultItemPriority, true);
    if (result && addItemInner(result)) {
      ApplyResultData(result, config.resultItemData);
      result->getImpl()->setItemVisible(false);
      result->getImpl()->setClickable(true);
    } else {
      VELD_LOGE(kPointStyleOverlayTag, "[this=%p]Failed to create overlay item for cluster result",
                static_cast<void*>(this));
    }
  }
  std::vector<MapOverlayItemWrap> handles = members;
  m_cluster.setClusterGroup(config, handles, getItemById(guid));
}

ClusterStateCopy MapPointStyleOverlay::getClusterState() const {
  ClusterStateCopy copy;
  // The frame's layout and the cluster group's command write the manager.
  AskOverlayWrite(const_cast<MapPointStyleOverlay&>(*this), [this, &copy] {
    copy.config = m_cluster.getConfig();
    copy.clusteredIds = m_cluster.getClusteredIds();
    copy.lastZoom = m_cluster.getLastZoom();
    copy.animationCount = m_cluster.getAnimationCount();
  });
  return copy;
}

#undef POINT_STYLE_OVERLAY_LOCKED
#undef POINT_STYLE_OVERLAY_READ_LOCKED

}  // namespace veld
