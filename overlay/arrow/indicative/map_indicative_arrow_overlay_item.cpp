/*
 * Turns arrow parameters into a drawable component and keeps its animation chain in step with the
 * zoom range. setIndicativeArrowParam only stores new data and clears the ready flag; Layout
 * builds the component once the texture is there, decides whether the zoom hides it and lays it
 * out when visible. recalculate takes a snapshot of the chain's counters before starting it, and
 * restoreAnimations puts them back when the arrow goes out of range. The state these paths share
 * is read and written under the item's lock, which is released before the animations are called.
 */
#include "overlay/arrow/indicative/map_indicative_arrow_overlay_item.h"

#include <math.h>

#include <string>
#include <utility>
#include <vector>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "map_modules/business/overlay_texture_handler.h"
#include "overlay/core/map_base_overlay.h"
#include "qtk/geo_converter.h"

namespace veld {

namespace {

constexpr char kArrowTag[] = "overlay.point";
constexpr double kArrowEps = 1e-8;

// The guard is a local named itemLock_, held to the end of the enclosing block. The extra braces
// in the methods below end it early.
#define ARROW_LOCKED() ItemLock itemLock_(this, __LINE__)
#define ARROW_LOCKED_READ() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

}  // namespace

MapPointIndicativeArrowOverlayItem::MapPointIndicativeArrowOverlayItem(int32_t itemCode, bool threadSafe)
    : MapBaseOverlayItem(itemCode, threadSafe) {
  // Negative levels: the owner overlay's levels apply.
  setDisplayLevel(-1.0, -1.0);
  addItemType(kMapOverlayItemTypeIndicativeArrow);
}

MapPointIndicativeArrowOverlayItem::~MapPointIndicativeArrowOverlayItem() {
  m_component.reset();
  m_data = nullptr;
}

void MapPointIndicativeArrowOverlayItem::setItemListener(const OverlayItemListenerParam& param) {
  {
    // The id reaches the data's second name only in Layout's build step, so a change made after
    // the component is built shows with the next parameters.
    ARROW_LOCKED();
    m_listenerDataId = param.data.id;
  }
  MapBaseOverlayItem::setItemListener(param);
}

void MapPointIndicativeArrowOverlayItem::setItemListenerShared(const OverlayItemListenerParam& param) {
  {
    ARROW_LOCKED();
    m_listenerDataId = param.data.id;
  }
  MapBaseOverlayItem::setItemListenerShared(param);
}

void MapPointIndicativeArrowOverlayItem::setIndicativeArrowParam(const IndicativeArrowParam& param) {
  ARROW_LOCKED();
  m_componentReady = false;
  // A fresh data object, not a change to the old one: a component built from earlier parameters
  // goes on with its own values until Layout replaces it.
  vitrel::SmartPtr<IndicativeArrowData> data = vitrel::MakeSmart<IndicativeArrowData>();
  data->setParam(param);
  m_data = data;
  m_textureId = param.textureId;
}

void MapPointIndicativeArrowOverlayItem::Layout(vitrel::LayoutParameter* layout) {
  MapBaseOverlay* owner = getOwnerUnlocked();
  IMapView* view = owner != nullptr ? owner->getMapView() : nullptr;
  if (view == nullptr) return;
  double minLevel = 0.0, maxLevel = 0.0;
  getDisplayLevel(minLevel, maxLevel);
  // One negative level is enough to take both from the owner. The casts then truncate, so 12.7 to
  // 17.2 becomes 12 to 17.
  if (minLevel < 0.0 || maxLevel < 0.0) owner->getDisplayLevel(minLevel, maxLevel);
  const int32_t minZoom = static_cast<int32_t>(minLevel);
  const int32_t maxZoom = static_cast<int32_t>(maxLevel);

  {
    ARROW_LOCKED();
    if (!m_componentReady) {
      if (!m_data) return;
      m_data->setName(std::to_string(getGuid()) + "_indicativeArrow");
      m_data->setSecondName(std::to_string(m_listenerDataId) + "_indicativeArrow");
      m_data->setZoomRange(minZoom, maxZoom);
      // Dropped before the texture lookup, so an arrow of earlier parameters is not drawn while
      // the new texture is awaited.
      m_component.reset();
      vitrel::SmartPtr<OverlayTextureHandler> handler = GetMapBusinessMessageFacet(view);
      vitrel::SmartPtr<IOverlayTexture> texture = handler ? handler->findTexture(m_textureId) : nullptr;
      if (texture && texture->uploadTexture(view)) m_data->renderTexture = texture->GetTexture();
      // Without the texture's pixels the next layout tries again.
      if (!m_data->renderTexture) return;
      m_component = MapIndicativeArrowComponent::Create(m_data, view);
      // An arrow without length or caps has nothing to draw: it stays
      // without component until new parameters come.
      if (!m_component) {
        VELD_LOGI(kArrowTag, "[this=%p]indicative arrow without length or cap length: not drawn",
                  static_cast<void*>(this));
      }
      m_componentReady = true;
    }
  }

  IMapPosture* posture = view->getPosture();
  // Without a posture the zoom counts as 0, which hides the arrow when the range starts above 0.
  const int32_t zoom = posture != nullptr ? static_cast<int32_t>(posture->getZoomLevel()) : 0;
  if (zoom >= minZoom && zoom <= maxZoom) {
    ARROW_LOCKED();
    m_hiddenByZoom = false;
  } else {
    {
      ARROW_LOCKED();
      m_hiddenByZoom = true;
    }
    // Called after the block has ended because restoreAnimations takes the lock itself.
    restoreAnimations();
  }

  ARROW_LOCKED();
  if (m_component && !m_hiddenByZoom && m_component->isVisible(view)) m_component->layout(layout);
}

// Leaving the zoom range resets every animation of the chain and gives the
// i-th one back the i-th counter saved when the chain last ran in range.
void MapPointIndicativeArrowOverlayItem::restoreAnimations() {
  std::vector<int32_t> saved;
  {
    ARROW_LOCKED_READ();
    saved = m_savedAnimationValues;
  }
  size_t i = 0;
  for (OverlayAnimationWrap a = getAnimation(); a; a = a->getNextOverlay(), ++i) {
    a->reset();
    // A chain that has grown since the snapshot leaves its extra members as reset left them.
    if (i < saved.size()) a->setCounter(saved[i]);
  }
  ARROW_LOCKED();
  m_animationValuesRestored = true;
}

void MapPointIndicativeArrowOverlayItem::finishAnimations() {
  {
    ARROW_LOCKED();
    m_hiddenByZoom = true;
  }
  restoreAnimations();
}

bool MapPointIndicativeArrowOverlayItem::recalculate(IMapView* view, bool /*force*/) {
  bool result = false;
  {
    ARROW_LOCKED();
    result = m_component != nullptr && !m_hiddenByZoom;
  }
  OverlayAnimationWrap animation = getAnimation();
  if (animation) {
    bool snapshot = false;
    {
      ARROW_LOCKED();
      snapshot = m_animationValuesRestored;
      m_animationValuesRestored = false;
    }
    // Has to come before start and stepItem below, which move the counters on. The flag was
    // cleared above, so later passes skip this until the next restore.
    if (snapshot) {
      std::vector<int32_t> counters;
      for (OverlayAnimationWrap a = animation; a; a = a->getNextOverlay()) counters.push_back(a->getCounter());
      ARROW_LOCKED();
      m_savedAnimationValues = std::move(counters);
    }
    // A chain that has ended is not started again here; the reset in restoreAnimations makes it
    // startable again.
    if (!animation->isRunning() && !animation->hasEnded()) {
      const int32_t frame = view != nullptr ? view->getEngineId() : 0;
      animation->start();
      animation->stepItem(frame, getProxy());
    }
  }
  return result;
}

void MapPointIndicativeArrowOverlayItem::setAnimatedPosition(int32_t kind, double x, double y) {
  double wx = 0.0, wy = 0.0;
  if (kind == kAnimatedWorld) {
    if (fabs(x) <= kArrowEps || fabs(y) <= kArrowEps) return;
    wx = x;
    wy = y;
  } else if (kind == kAnimatedLonLat) {
    LonLatToPixel20(x, y, wx, wy);
  } else {
    return;
  }
  ARROW_LOCKED();
  // Without a component the move is dropped, not kept for later, so it takes effect only after a
  // Layout that built one.
  if (!m_component || !m_data) return;
  m_data->overridePosition[0] = wx;
  m_data->overridePosition[1] = wy;
  m_data->overridePosition[2] = 0.0;
}

std::vector<int32_t> MapPointIndicativeArrowOverlayItem::getSavedAnimationValues() const {
  ARROW_LOCKED_READ();
  return m_savedAnimationValues;
}

std::shared_ptr<MapIndicativeArrowComponent> MapPointIndicativeArrowOverlayItem::getComponent() const {
  ARROW_LOCKED_READ();
  // The returned pointer shares ownership, so the caller can go on using the component after the
  // lock is gone and after Layout has replaced it.
  return m_component;
}

vitrel::SmartPtr<IndicativeArrowData> MapPointIndicativeArrowOverlayItem::getArrowData() const {
  ARROW_LOCKED_READ();
  return m_data;
}

bool MapPointIndicativeArrowOverlayItem::isComponentReady() const {
  ARROW_LOCKED_READ();
  return m_componentReady;
}

bool MapPointIndicativeArrowOverlayItem::isHiddenByZoom() const {
  ARROW_LOCKED_READ();
  return m_hiddenByZoom;
}

int32_t MapPointIndicativeArrowOverlayItem::getTextureId() const {
  ARROW_LOCKED_READ();
  return m_textureId;
}

}  // namespace veld

// The lock macro is this file's own (unity batches put other items' files after it).
#undef ARROW_LOCKED
#undef ARROW_LOCKED_READ
