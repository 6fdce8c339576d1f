/*
 * Keeps Lottie animations by key and hands them to the overlay's items. A load makes a new
 * wrapper, registers it, gives it to the matching items and only then fills it with data, so items
 * hold the object before its content arrives. Texture loaders sit in a second registry that
 * outlives a change of view, while the animations are dropped on leaving one. The last load's
 * frame rate is remembered and reported to the view while some item needs frames. The registries,
 * the id mode and the frame rate are accessed under the overlay's guard; private helpers rely on
 * the caller holding it.
 */
#include "overlay/point/lottie/map_lottie_overlay.h"

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/point/lottie/map_lottie_overlay_item.h"

namespace veld {

namespace {

constexpr char kLottieOverlayLogTag[] = "overlay.lottie";

MapLottieOverlayItem* LottieItem(const MapOverlayItemWrap& item) {
  // Null for an item of another type or without an implementation; callers test for that.
  return dynamic_cast<MapLottieOverlayItem*>(ItemImpl(item));
}

}  // namespace

#define LOTTIE_OVERLAY_LOCKED() Guard overlayGuard_(this, __FILE__, __LINE__, nullptr)
#define LOTTIE_OVERLAY_LOCKED_READ() Guard overlayGuard_(this, __FILE__, __LINE__, nullptr, Guard::Access::kRead)

MapLottieOverlay::MapLottieOverlay(bool lock) : MapBaseOverlay(kMapOverlayTypeLottie, lock) {
  // Behaviour flag 0 of the base overlay: clickable.
  Attributes().setClickable(false);
  VELD_LOGI(kLottieOverlayLogTag, "[this=%p]useLock=%d", static_cast<void*>(this), lock ? 1 : 0);
}

MapLottieOverlay::~MapLottieOverlay() {
  // Animations go before the loaders whose sources they were given. Left to member destruction,
  // the order would be the reverse, since m_loaders is declared later.
  m_animations.clear();
  m_loaders.clear();
}

bool MapLottieOverlay::viewReady() const {
  IMapView* view = getMapView();
  // Having no view counts as ready, so items can be added before the overlay joins a map. Only a
  // view that is no longer alive blocks the operations.
  return view == nullptr || view->isAlive();
}

void MapLottieOverlay::Layout(vitrel::LayoutParameter* layout) {
  IMapView* view = getMapView();
  if (view == nullptr || !view->isAlive() || !isVisible()) return;
  MapBaseOverlay::Layout(layout);
}

void MapLottieOverlay::giveAnimation(const MapOverlayItemWrap& item) {
  MapLottieOverlayItem* lottie = LottieItem(item);
  if (lottie == nullptr) return;
  auto it = m_animations.find(keyOf(lottie->getGuid()));
  // A key without an animation hands over a null reference, which still goes through the item's
  // setLottieAnimation and resets its playback state.
  lottie->setLottieAnimation(it == m_animations.end() ? vitrel::SmartPtr<zrc::CMapLottieWrapper>() : it->second);
}

bool MapLottieOverlay::addItemInner(const MapOverlayItemWrap& item) {
  if (!viewReady()) return false;
  LOTTIE_OVERLAY_LOCKED();
  if (!MapBaseOverlay::addItemInner(item)) return false;
  giveAnimation(item);
  return true;
}

void MapLottieOverlay::addItem(const std::vector<MapOverlayItemWrap>& items) {
  if (!viewReady()) return;
  LOTTIE_OVERLAY_LOCKED();
  MapBaseOverlay::addItem(items);
  for (const MapOverlayItemWrap& item : items) {
    MapBaseOverlayItem* impl = ItemImpl(item);
    // The base may have refused some items of the list. Ownership after the addition tells which
    // ones joined, and the others must not get this overlay's animation.
    if (impl != nullptr && impl->getOwnerUnlocked() == this) giveAnimation(item);
  }
}

void MapLottieOverlay::setMapView(IMapView* view) {
  if (view != nullptr) {
    {
      // The inner scope releases the guard before the base call below; the items are rebound to
      // the new environment before the overlay itself switches view.
      LOTTIE_OVERLAY_LOCKED();
      vitrel::Framework* framework = view->GetMapEnv();
      for (const MapOverlayItemWrap& item : items()) {
        if (MapLottieOverlayItem* lottie = LottieItem(item)) lottie->attachAnimationToView(framework);
      }
    }
    MapBaseOverlay::setMapView(view);
    return;
  }
  // Without a current view there is nothing to detach, and the registry stays untouched.
  if (getMapView() == nullptr) return;
  {
    LOTTIE_OVERLAY_LOCKED();
    for (const MapOverlayItemWrap& item : items()) {
      if (MapLottieOverlayItem* lottie = LottieItem(item)) lottie->releaseLottieRender();
    }
    // m_loaders is kept, so a JSON load after joining another view finds its texture loader again.
    m_animations.clear();
  }
  MapBaseOverlay::setMapView(nullptr);
}

int32_t MapLottieOverlay::getFrameRate() const {
  LOTTIE_OVERLAY_LOCKED_READ();
  IMapView* view = getMapView();
  IMapViewPosture* posture = view ? view->getPosture() : nullptr;
  if (posture == nullptr || !isVisible()) return kLottieNoFrameRate;
  const float zoom = posture->getZoomLevel();
  if (!Attributes().isLevelInRange(zoom)) return kLottieNoFrameRate;
  for (const MapOverlayItemWrap& item : items()) {
    MapLottieOverlayItem* lottie = LottieItem(item);
    if (lottie == nullptr || !lottie->isItemVisible() || !lottie->isShowing()) continue;
    double minLevel = 0.0, maxLevel = 0.0;
    lottie->getDisplayLevel(minLevel, maxLevel);
    // One qualifying item is enough. Screen-position items ignore their display levels, but the
    // overlay's own level range above applies to them too. The rate returned is that of the last
    // setLottieJson or setLottieData, 0 before the first.
    if (lottie->playback().isScreenPos() || (zoom >= minLevel && zoom <= maxLevel)) return m_frameRate;
  }
  return kLottieNoFrameRate;
}

// Caller holds the guard. Without a view no wrapper is made and the result is whatever the key
// already holds, possibly null, in which case the load is dropped.
vitrel::SmartPtr<zrc::CMapLottieWrapper> MapLottieOverlay::prepareLoad(int32_t id) {
  const int32_t key = keyOf(id);
  IMapView* view = getMapView();
  if (view != nullptr && view->isAlive()) {
    vitrel::SmartPtr<zrc::CMapLottieWrapper> fresh = zrc::CMapLottieWrapper::Create();
    // The view's engine parameters 32 and 33 hold no pointers in this
    // engine: both settings pass as 0.
    fresh->Configure(view->GetMapEnv(), 0, 0, 0);
    m_animations[key] = fresh;
    for (const MapOverlayItemWrap& item : items()) {
      MapLottieOverlayItem* lottie = LottieItem(item);
      // The comparison uses the raw id, not the key. With item ids off every Lottie item gets the
      // wrapper; with them on, loading id 7 reaches only items whose identifier is 7.
      if (lottie != nullptr && (!m_useItemId || lottie->getGuid() == id)) lottie->setLottieAnimation(fresh);
    }
  }
  auto it = m_animations.find(key);
  return it == m_animations.end() ? vitrel::SmartPtr<zrc::CMapLottieWrapper>() : it->second;
}

void MapLottieOverlay::setLottieJson(int32_t id, const std::string& json) {
  if (!viewReady()) return;
  LOTTIE_OVERLAY_LOCKED();
  vitrel::SmartPtr<zrc::CMapLottieWrapper> animation = prepareLoad(id);
  if (!animation) return;
  animation->LoadFromJson(json);
  auto loader = m_loaders.find(keyOf(id));
  // The new wrapper knows nothing of a loader registered earlier, so it is passed on again here;
  // null when the key has none.
  animation->SetResourceSource(loader == m_loaders.end() ? nullptr : loader->second.Get());
  // The fraction is cut off: 29.97 is kept as 29.
  m_frameRate = static_cast<int32_t>(animation->GetFrameInfo(0).frameRate);
  VELD_LOGI(kLottieOverlayLogTag, "[this=%p]lottie framerate = %d", static_cast<void*>(this), m_frameRate);
}

void MapLottieOverlay::setLottieData(int32_t id, const uint8_t* data, size_t size,
                                     orvo::lottie::LottieResourceSource* loader) {
  if (!viewReady()) return;
  LOTTIE_OVERLAY_LOCKED();
  vitrel::SmartPtr<zrc::CMapLottieWrapper> animation = prepareLoad(id);
  if (!animation) return;
  // The loader applies to this load only; it is not registered, and one registered through
  // setLottieTextureLoader is not consulted.
  animation->LoadFromData(data, size, loader);
  m_frameRate = static_cast<int32_t>(animation->GetFrameInfo(0).frameRate);
}

void MapLottieOverlay::setLottieTextureLoader(int32_t id, orvo::lottie::LottieResourceSource* loader) {
  if (!viewReady()) return;
  LOTTIE_OVERLAY_LOCKED();
  const int32_t key = keyOf(id);
  m_loaders[key] = orvo::lottie::LottieSourceRef(loader);
  // An animation already registered gets the loader at once; otherwise it waits in m_loaders for
  // the next JSON load of the key.
  auto it = m_animations.find(key);
  if (it != m_animations.end() && it->second) it->second->SetResourceSource(loader);
}

void MapLottieOverlay::getLottieSize(int32_t id, int32_t& width, int32_t& height) const {
  if (!viewReady()) return;
  LOTTIE_OVERLAY_LOCKED_READ();
  auto it = m_animations.find(keyOf(id));
  if (it == m_animations.end() || !it->second) return;
  const zrc::LottieFrameInfo info = it->second->GetFrameInfo(0);
  width = info.width;
  height = info.height;
}

int32_t MapLottieOverlay::getLottieFrameRate() const {
  if (!viewReady()) return 0;
  LOTTIE_OVERLAY_LOCKED_READ();
  // The map is unordered, so with several animations registered it is unspecified which one
  // answers.
  if (m_animations.empty() || !m_animations.begin()->second) return 0;
  return static_cast<int32_t>(m_animations.begin()->second->GetFrameInfo(0).frameRate);
}

orvo::lottie::LottieSourceRef MapLottieOverlay::createLottieTextureLoader(const uint8_t* data, size_t size,
                                                                          orvo::lottie::LottieResourceSource* parent) {
  if (parent != nullptr) {
    orvo::lottie::LottieProviderResourceSource* made = nullptr;
    orvo::lottie::LottieSourceRef ref = orvo::lottie::LottieSourceRef::Make(&made, parent);
    // The raw pointer is used only for the load; the counted reference owns the object, so on
    // failure it goes away with the reference and the caller gets a null one.
    return made->Load(data, size) ? ref : orvo::lottie::LottieSourceRef();
  }
  orvo::lottie::LottieZipResourceSource* made = nullptr;
  orvo::lottie::LottieSourceRef ref = orvo::lottie::LottieSourceRef::Make(&made);
  return made->Load(data, size) ? ref : orvo::lottie::LottieSourceRef();
}

void MapLottieOverlay::setUseItemId(bool on) {
  LOTTIE_OVERLAY_LOCKED();
  // Entries already registered keep their keys. An animation stored under key 0 is found by any id
  // while the flag is off, but only by id 0 once it is on.
  m_useItemId = on;
}

bool MapLottieOverlay::isUseItemId() const {
  LOTTIE_OVERLAY_LOCKED_READ();
  return m_useItemId;
}

void MapLottieOverlay::removeLottie(int32_t id) {
  LOTTIE_OVERLAY_LOCKED();
  const int32_t key = keyOf(id);
  // Items are not told: only the registry entries go, and an item that joins later under this key
  // receives null.
  m_animations.erase(key);
  m_loaders.erase(key);
}

vitrel::SmartPtr<zrc::CMapLottieWrapper> MapLottieOverlay::getLottieAnimation(int32_t id) const {
  LOTTIE_OVERLAY_LOCKED_READ();
  auto it = m_animations.find(keyOf(id));
  return it == m_animations.end() ? vitrel::SmartPtr<zrc::CMapLottieWrapper>() : it->second;
}

int32_t MapLottieOverlay::getLoadedFrameRate() const {
  LOTTIE_OVERLAY_LOCKED_READ();
  return m_frameRate;
}

#undef LOTTIE_OVERLAY_LOCKED
#undef LOTTIE_OVERLAY_LOCKED_READ

}  // namespace veld
