#include "overlay/point/map_deepinfo_overlay.h"

#include <algorithm>
#include <utility>

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/components/map_draw_batches.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/point/map_deepinfo_overlay_item.h"

namespace veld {

namespace {

MapDeepInfoOverlayItem* DeepInfoItem(const MapOverlayItemWrap& item) {
  MapBaseOverlayItem* impl = ItemImpl(item);
  if (impl == nullptr || (impl->getItemType() & kMapOverlayItemTypeDeepInfo) == 0) return nullptr;
  return dynamic_cast<MapDeepInfoOverlayItem*>(impl);
}

}  // namespace

#define DEEPINFO_OVERLAY_LOCKED() Guard overlayGuard_(this, __FILE__, __LINE__, nullptr)
#define DEEPINFO_OVERLAY_LOCKED_READ() Guard overlayGuard_(this, __FILE__, __LINE__, nullptr, Guard::Access::kRead)

MapDeepInfoOverlay::MapDeepInfoOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeDeepInfo, lock) {
  Attributes().setAutoFocus(false);
}

MapDeepInfoOverlay::~MapDeepInfoOverlay() = default;

bool MapDeepInfoOverlay::prepareLayout(vitrel::LayoutParameter* layout, bool focusPass) {
  float zoom = 0.0f;
  if (isVisible() && getMapView() != nullptr && currentZoom(zoom) && Attributes().isLevelInRange(zoom)) {
    return MapBaseOverlay::prepareLayout(layout, focusPass);
  }
  for (const MapOverlayItemWrap& item : items()) {
    if (item) item->getImpl()->Layout(nullptr);
  }
  return false;
}

void MapDeepInfoOverlay::submitCardBatch(vitrel::LayoutParameter* layout, CardBatch& batch, int32_t renderKey) {
  batch.submit(layout, renderKey);
}

void MapDeepInfoOverlay::Layout(vitrel::LayoutParameter* layout) {
  if (!prepareLayout(layout, false)) return;
  const MapOverlayItemWrap focus = getFocusItem();
  std::vector<MapDeepInfoOverlayItem*> drawn;
  drawn.reserve(items().size());
  for (const MapOverlayItemWrap& item : items()) {
    if (item == focus) continue;
    if (MapDeepInfoOverlayItem* deepInfo = DeepInfoItem(item)) drawn.push_back(deepInfo);
  }
  CardBatch batch;
  batch.begin();
  int32_t passes = 0;
  for (MapDeepInfoOverlayItem* item : drawn) {
    passes = std::max(passes, item->getPassCount());
    item->drawPass(layout, 0, &batch);
  }
  submitCardBatch(layout, batch, kDeepInfoFirstPassRenderKey);
  batch.end();
  for (int32_t pass = 1; pass < passes; ++pass) {
    batch.begin();
    for (MapDeepInfoOverlayItem* item : drawn) item->drawPass(layout, pass, &batch);
    submitCardBatch(layout, batch, kDeepInfoLaterPassRenderKey);
    batch.end();
  }
}

bool MapDeepInfoOverlay::layoutItemAt(vitrel::LayoutParameter* layout, int32_t index) {
  if (layout == nullptr || index < 0 || static_cast<size_t>(index) >= items().size()) return false;
  const MapOverlayItemWrap& item = items()[static_cast<size_t>(index)];
  if (item && item != getFocusItem() && DeepInfoItem(item) != nullptr) item->getImpl()->Layout(layout);
  return true;
}

void MapDeepInfoOverlay::setMapView(IMapView* view) {
  if (view == nullptr && getMapView() != nullptr) {
    std::vector<MapOverlayItemWrap> list;
    {
      DEEPINFO_OVERLAY_LOCKED();
      list = items();
    }
    for (const MapOverlayItemWrap& item : list) {
      if (item) item->getImpl()->detachMapView();
    }
  }
  MapBaseOverlay::setMapView(view);
}

bool MapDeepInfoOverlay::addDeepInfoMarker(std::unique_ptr<MapDeepInfoMarker> marker) {
  if (!marker) return false;
  DEEPINFO_OVERLAY_LOCKED();
  m_markers.push_back(std::move(marker));
  return true;
}

MapDeepInfoMarker* MapDeepInfoOverlay::findDeepInfoMarker(int32_t id) const {
  DEEPINFO_OVERLAY_LOCKED_READ();
  for (const auto& marker : m_markers) {
    if (marker->implementation() != nullptr && marker->implementation()->getId() == id) return marker.get();
  }
  return nullptr;
}

DeepInfoResourceRegistry* MapDeepInfoOverlay::getResourceRegistry() {
  DEEPINFO_OVERLAY_LOCKED();
  if (!m_registry) m_registry = std::make_unique<DeepInfoResourceRegistry>();
  return m_registry.get();
}

#undef DEEPINFO_OVERLAY_LOCKED
#undef DEEPINFO_OVERLAY_LOCKED_READ

}  // namespace veld
