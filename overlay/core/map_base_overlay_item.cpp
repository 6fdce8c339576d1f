#include "overlay/core/map_base_overlay_item.h"

#include <math.h>

#include "map_modules/base_api/i_map_posture.h"
#include "map_modules/base_api/i_map_view.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/overlay_exposure_record.h"
#include "qtk/clock.h"
#include "qtk/geo_converter.h"
#include "qtk/lock.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/system/technique.h"

namespace veld {

namespace {

constexpr double kLevelTolerance = 1e-8;
constexpr double kWorldSize20 = 268435456.0;

std::atomic<bool> g_exposureEnabled{false};
std::atomic<int64_t> g_exposureThresholdMs{300};
std::atomic<ItemExposureSettings::Clock> g_exposureClock{nullptr};

bool Near(double a, double b) { return fabs(a - b) <= kLevelTolerance; }

// min <= v <= max, with the bounds widened by the tolerance.
bool InRangeTolerant(double v, double lo, double hi) { return (v >= lo && v <= hi) || Near(v, lo) || Near(v, hi); }

}  // namespace

// ---------------------------------------------------------------------------
// Properties

ItemPropertyRegistry::ItemPropertyRegistry(bool withLock) {
  if (withLock) m_lock = std::make_unique<std::mutex>();
  m_properties.reserve(8);
  m_properties.max_load_factor(1.0f);
}

ItemPropertyRegistry::~ItemPropertyRegistry() = default;

bool ItemPropertyRegistry::insert(ItemProperty* property) {
  if (property == nullptr) return false;
  std::unique_lock<std::mutex> lock;
  if (m_lock) lock = std::unique_lock<std::mutex>(*m_lock);
  return m_properties.emplace(property->getKind(), vitrel::SmartPtr<ItemProperty>(property)).second;
}

vitrel::SmartPtr<ItemProperty> ItemPropertyRegistry::find(int32_t kind) const {
  std::unique_lock<std::mutex> lock;
  if (m_lock) lock = std::unique_lock<std::mutex>(*m_lock);
  auto it = m_properties.find(kind);
  return it == m_properties.end() ? nullptr : it->second;
}

size_t ItemPropertyRegistry::size() const {
  std::unique_lock<std::mutex> lock;
  if (m_lock) lock = std::unique_lock<std::mutex>(*m_lock);
  return m_properties.size();
}

// ---------------------------------------------------------------------------
// Exposure settings

void ItemExposureSettings::SetEnabled(bool enabled) { g_exposureEnabled.store(enabled); }
bool ItemExposureSettings::IsEnabled() { return g_exposureEnabled.load(); }
void ItemExposureSettings::SetThresholdMs(int64_t thresholdMs) { g_exposureThresholdMs.store(thresholdMs); }
int64_t ItemExposureSettings::GetThresholdMs() { return g_exposureThresholdMs.load(); }
void ItemExposureSettings::SetClock(Clock clock) { g_exposureClock.store(clock); }
int64_t ItemExposureSettings::NowMs() {
  Clock clock = g_exposureClock.load();
  return clock ? clock() : qtk::WallClockMillis();
}

// ---------------------------------------------------------------------------
// The owner lock rule

namespace {
// The owner whose mutex this thread holds through an OwnerLockScope (the
// innermost one), or null.
thread_local const MapBaseOverlay* t_lockedOwner = nullptr;

std::shared_ptr<qtk::Mutex> LockOwnerOf(const MapBaseOverlayItem* item) {
  if (!item->isThreadSafe()) return nullptr;
  MapBaseOverlay* owner = item->getOwnerUnlocked();
  std::shared_ptr<qtk::Mutex> mutex = owner ? owner->getMutexShared() : nullptr;
  if (mutex) mutex->Lock();
  return mutex;
}
}  // namespace

MapBaseOverlayItem::ItemLock::ItemLock(const MapBaseOverlayItem* item, int32_t line) {
  if (OwnerLockScope::Holds(item->getOwnerUnlocked())) return;
  m_mutex = LockOwnerOf(item);
  // Only a lock taken is measured: without one nothing can wait.
  if (m_mutex) m_monitor.emplace(__FILE__, line, nullptr);
}

MapBaseOverlayItem::ItemLock::~ItemLock() {
  if (m_mutex != nullptr) m_mutex->Unlock();
}

MapBaseOverlayItem::OwnerLockScope::OwnerLockScope(const MapBaseOverlay* owner) : m_previous(t_lockedOwner) {
  // Held already by an outer scope on this thread: nothing to take (and no
  // shared pointer to load).
  if (Holds(owner)) return;
  m_mutex = owner != nullptr ? owner->getMutexShared() : nullptr;
  // Marked only while a mutex is actually held: without one the items'
  // own locks take nothing either.
  if (m_mutex) {
    m_mutex->Lock();
    t_lockedOwner = owner;
  }
}

bool MapBaseOverlayItem::OwnerLockScope::Holds(const MapBaseOverlay* owner) {
  return owner != nullptr && owner == t_lockedOwner;
}

MapBaseOverlayItem::OwnerLockScope::~OwnerLockScope() {
  t_lockedOwner = m_previous;
  if (m_mutex) m_mutex->Unlock();
}

#define ITEM_LOCKED() ItemLock itemLock_(this, __LINE__)

// ---------------------------------------------------------------------------
// Construction

MapBaseOverlayItem::MapBaseOverlayItem(int32_t itemCode, bool threadSafe)
    : m_itemCode(itemCode),
      m_animationFactory(std::make_unique<AnimationFactory>()),
      m_renderQueues(std::make_unique<vitrel::RefQueueSet>()),
      m_flags(threadSafe ? kFlagThreadSafe : 0),
      m_createTime(static_cast<uint64_t>(qtk::MonotonicMicros())) {}

MapBaseOverlayItem::~MapBaseOverlayItem() {
  OverlayItemListenerParam plain;
  plain.data.id = 0;
  setItemListener(plain);
  OverlayItemListenerParam shared;
  setItemListenerShared(shared);
  m_renderQueues.reset();
  m_animationFactory.reset();
}

// ---------------------------------------------------------------------------
// Plain values

void MapBaseOverlayItem::Layout(vitrel::LayoutParameter* /*layout*/) {}

void MapBaseOverlayItem::setItemCode(int32_t code) {
  ITEM_LOCKED();
  m_itemCode = code;
}
int32_t MapBaseOverlayItem::getItemCode() const {
  ITEM_LOCKED();
  return m_itemCode;
}
bool MapBaseOverlayItem::isFocus() const {
  ITEM_LOCKED();
  return (m_flags.load() & kFlagFocus) != 0;
}
void MapBaseOverlayItem::setAlpha(double alpha) {
  ITEM_LOCKED();
  m_alpha = alpha;
}
double MapBaseOverlayItem::getAlpha() const {
  ITEM_LOCKED();
  return m_alpha;
}
void MapBaseOverlayItem::setUserData(void* data) {
  ITEM_LOCKED();
  m_userData = data;
}
void* MapBaseOverlayItem::getUserData() const {
  ITEM_LOCKED();
  return m_userData;
}
void MapBaseOverlayItem::setRotateAngle(double angle) {
  ITEM_LOCKED();
  m_rotateAngle = angle;
}
double MapBaseOverlayItem::getRotateAngle() const {
  ITEM_LOCKED();
  return m_rotateAngle;
}
bool MapBaseOverlayItem::getTextureSize(int32_t& width, int32_t& height, int32_t /*textureId*/) const {
  width = height = 0;
  return false;
}
bool MapBaseOverlayItem::getScreenSize(float& width, float& height, int32_t /*textureId*/) const {
  width = height = 0.0f;
  return false;
}
void MapBaseOverlayItem::getPosition(Coord3D<double>& /*out*/, OverlayCoordType /*type*/, bool /*withOffset*/) const {}
void MapBaseOverlayItem::setPositionHook(const Coord3D<double>& /*offset*/, OverlayCoordType /*type*/) {}
void MapBaseOverlayItem::setCustomValue(double value) {
  ITEM_LOCKED();
  m_customValue = value;
}
double MapBaseOverlayItem::getCustomValue() const {
  ITEM_LOCKED();
  return m_customValue;
}
void MapBaseOverlayItem::setCustomLimit(double value) {
  ITEM_LOCKED();
  m_customLimit.store(value);
}
double MapBaseOverlayItem::getCustomLimit() const { return m_customLimit.load(); }

void MapBaseOverlayItem::setGuid(int32_t guid) {
  ITEM_LOCKED();
  MapBaseOverlay* owner = m_owner.load();
  if (owner != nullptr && guid != m_guid) owner->moveItemId(m_guid, guid);
  m_guid = guid;
}
int32_t MapBaseOverlayItem::getGuid() const {
  ITEM_LOCKED();
  return m_guid;
}

bool MapBaseOverlayItem::isIntersectCircle(double /*x*/, double /*y*/, int32_t /*radius*/) const { return false; }
bool MapBaseOverlayItem::hitTestDefault(double x, double y, int32_t radius, ItemClickResult& /*result*/) const {
  return isIntersectCircle(x, y, radius);
}
bool MapBaseOverlayItem::isIntersectRect(double, double, double, double) const { return false; }

MapBaseOverlay* MapBaseOverlayItem::getOwner() const {
  ITEM_LOCKED();
  return m_owner.load();
}

bool MapBaseOverlayItem::startPresetAnimation(int32_t presetType, int32_t param) {
  std::vector<int32_t> ids;  // the starter's ids are not kept
  return m_animationFactory->startPresetAnimation(getProxy(), presetType, param, &ids);
}
bool MapBaseOverlayItem::startPresetAnimation(int32_t presetType, int32_t param, IAnimationListener* listener) {
  std::vector<int32_t> ids;
  return m_animationFactory->startPresetAnimation(getProxy(), presetType, param, listener, &ids);
}
bool MapBaseOverlayItem::startPathAnimation(const Coord3D<double>* points, int32_t count, bool followHeading,
                                            bool keepRotateMode, bool worldCoordinates, IAnimationListener* listener,
                                            float startAngle, double duration) {
  return m_animationFactory->startPathAnimation(getProxy(), points, count, followHeading, keepRotateMode,
                                                worldCoordinates, listener, startAngle, duration);
}
bool MapBaseOverlayItem::startPresetAnimationEx(int32_t presetType, const std::vector<double>& params) {
  return m_animationFactory->startPresetAnimationEx(getProxy(), presetType, params);
}

void MapBaseOverlayItem::assignAnimation(OverlayAnimationWrap& target, const OverlayAnimationWrap& source) {
  // The SmartPtr copy adds the reference (and stops the process on a dead
  // object) before the old target is released.
  target = source;
}

bool MapBaseOverlayItem::setAnimation(const OverlayAnimationWrap& animation) {
  ITEM_LOCKED();
  if (!m_animation || m_animation->getId() == -1 || m_animation->hasEnded() || m_animation->isNotStarted()) {
    assignAnimation(m_animation, animation);
    return true;
  }
  return false;
}

bool MapBaseOverlayItem::setAnimationForce(const OverlayAnimationWrap& animation) {
  ITEM_LOCKED();
  for (OverlayAnimationWrap current = m_animation; current; current = current->getNextOverlay()) {
    current->stop(true);
    current->detachTarget();
  }
  m_animation = nullptr;
  assignAnimation(m_animation, animation);
  return true;
}

OverlayAnimationWrap MapBaseOverlayItem::getAnimation() const {
  ITEM_LOCKED();
  return m_animation;
}

bool MapBaseOverlayItem::isAnimating() const {
  ITEM_LOCKED();
  if (!m_animation || m_animation->hasEnded() || m_animation->isNotStarted()) return false;
  return m_animation->isRunning();
}

int32_t MapBaseOverlayItem::addAttributeAnimation(const OverlayAttributeAnimationParam& param) {
  MapBaseOverlay* owner = m_owner.load();
  if (owner == nullptr) return 0;
  OverlayAttributeAnimationRecord record;
  record.id = static_cast<int32_t>(vitrel::NextUniqueId());
  record.itemId = m_guid;
  record.param = param;
  ITEM_LOCKED();
  owner->stopAnimationRequest(m_guid);
  owner->addAnimationRequest(m_guid, record);
  return record.id;
}

bool MapBaseOverlayItem::stopAttributeAnimation() {
  ITEM_LOCKED();
  MapBaseOverlay* owner = m_owner.load();
  return owner != nullptr && owner->stopAnimationRequest(m_guid);
}

bool MapBaseOverlayItem::removeAttributeAnimation() {
  ITEM_LOCKED();
  MapBaseOverlay* owner = m_owner.load();
  return owner != nullptr && owner->releaseAnimationRequest(m_guid);
}

qtk::Mutex* MapBaseOverlayItem::getOwnerMutex() const {
  MapBaseOverlay* owner = m_owner.load();
  return owner ? owner->getLock() : nullptr;
}

// ---------------------------------------------------------------------------
// Display levels, switches, listeners

int32_t MapBaseOverlayItem::setDisplayLevel(double minLevel, double maxLevel) {
  ITEM_LOCKED();
  if (isnan(minLevel) || isnan(maxLevel) || minLevel > maxLevel) return -2;
  if (MapBaseOverlay* owner = m_owner.load()) {
    double ownerMin = 0.0, ownerMax = 0.0;
    owner->getDisplayLevel(ownerMin, ownerMax);
    if (!(ownerMin <= minLevel && ownerMax >= maxLevel)) return -1;
  }
  m_minDisplayLevel = minLevel;
  m_maxDisplayLevel = maxLevel;
  return 0;
}

void MapBaseOverlayItem::getDisplayLevel(double& minLevel, double& maxLevel) const {
  ITEM_LOCKED();
  minLevel = m_minDisplayLevel;
  maxLevel = m_maxDisplayLevel;
}

bool MapBaseOverlayItem::zoomInside(double minLevel, double maxLevel, float zoom) {
  const float lo = static_cast<float>(minLevel);
  const float hi = static_cast<float>(maxLevel);
  const float eps = 1e-8f;
  return (lo < zoom && zoom < hi) || fabsf(lo - zoom) <= eps || fabsf(hi - zoom) <= eps;
}

void MapBaseOverlayItem::setItemVisible(bool visible) {
  ITEM_LOCKED();
  m_itemVisible = visible;
}
bool MapBaseOverlayItem::isItemVisible() const {
  ITEM_LOCKED();
  return m_itemVisible;
}
void MapBaseOverlayItem::setItemDisplay(bool display) {
  ITEM_LOCKED();
  m_itemDisplay = display;
}
bool MapBaseOverlayItem::isItemDisplay() const {
  ITEM_LOCKED();
  return m_itemDisplay;
}
bool MapBaseOverlayItem::isVisibleInZoom(float zoom) const {
  ITEM_LOCKED();
  return m_itemVisible && zoomInside(m_minDisplayLevel, m_maxDisplayLevel, zoom);
}
void MapBaseOverlayItem::setClickable(bool clickable) {
  ITEM_LOCKED();
  m_clickable = clickable;
}
bool MapBaseOverlayItem::isClickable() const {
  ITEM_LOCKED();
  return m_clickable;
}
void MapBaseOverlayItem::setCustomInt(int32_t value) {
  ITEM_LOCKED();
  m_customInt = value;
}
int32_t MapBaseOverlayItem::getCustomInt() const {
  ITEM_LOCKED();
  return m_customInt;
}
void MapBaseOverlayItem::setCustomFlag(bool flag) {
  ITEM_LOCKED();
  m_customFlag = flag;
}
bool MapBaseOverlayItem::getCustomFlag() const {
  ITEM_LOCKED();
  return m_customFlag;
}
void MapBaseOverlayItem::setItemListener(const OverlayItemListenerParam& param) {
  ITEM_LOCKED();
  m_listener = param.listener;
  m_listenerData = param.data;
}
OverlayItemListener* MapBaseOverlayItem::getItemListener() const {
  ITEM_LOCKED();
  return m_listener;
}
void MapBaseOverlayItem::setItemListenerShared(const OverlayItemListenerParam& param) {
  ITEM_LOCKED();
  m_sharedListener = param.sharedListener;
  m_listenerData = param.data;
}
std::shared_ptr<OverlayItemListener> MapBaseOverlayItem::getItemListenerShared() const {
  ITEM_LOCKED();
  return m_sharedListener;
}

void MapBaseOverlayItem::updateRenderParams(IMapView* /*view*/) { ITEM_LOCKED(); }

bool MapBaseOverlayItem::isRenderQueueEmpty() const {
  return m_keepRenderQueues || !m_renderQueues || m_renderQueues->Count() == 0;
}

void MapBaseOverlayItem::clearRenderQueues() {
  if (m_renderQueues) m_renderQueues->Clear();
}

void MapBaseOverlayItem::setOwnerOverlay(MapOverlayProxy* overlay) { setOwner(overlay ? overlay->getImpl() : nullptr); }

void MapBaseOverlayItem::setFocus(bool focus) {
  ITEM_LOCKED();
  const bool current = (m_flags.load() & kFlagFocus) != 0;
  if (current == focus) return;
  if (focus) m_flags.fetch_or(kFlagFocus);
  else m_flags.fetch_and(static_cast<uint8_t>(~kFlagFocus));
  if (m_listener != nullptr) m_listener->notify(getProxy(), &m_listenerData, kItemEventFocusChanged, nullptr);
  m_needUpdate.store(true);
}

void MapBaseOverlayItem::lockOwner() const {
  if (MapBaseOverlay* owner = m_owner.load()) owner->lock();
}
void MapBaseOverlayItem::unlockOwner() const {
  if (MapBaseOverlay* owner = m_owner.load()) owner->unlock();
}

bool MapBaseOverlayItem::recalculate(IMapView* /*view*/, bool /*force*/) { return false; }
void MapBaseOverlayItem::updateTheme(const std::string& /*theme*/, int32_t /*mode*/) {}
void MapBaseOverlayItem::setThemeTokenKey(const std::string& key) {
  ITEM_LOCKED();
  m_themeTokenKey = key;
}
std::string MapBaseOverlayItem::getThemeTokenKey() const {
  ITEM_LOCKED();
  return m_themeTokenKey;
}
const vitrel::Vector3d* MapBaseOverlayItem::getPoints(int32_t& /*count*/) const { return nullptr; }
void MapBaseOverlayItem::getPointRange(int32_t& /*first*/, int32_t& /*last*/) const {}
void MapBaseOverlayItem::setNeedUpdate(bool needUpdate) {
  ITEM_LOCKED();
  m_needUpdate.store(needUpdate);
}
void MapBaseOverlayItem::onItemEvent(int32_t /*event*/, void* /*argument*/) {}

void MapBaseOverlayItem::detachMapView() { clearRenderQueues(); }

void MapBaseOverlayItem::setOwner(MapBaseOverlay* owner) {
  if (owner != nullptr) {
    owner->lock();
    m_owner.store(owner);
    owner->unlock();
    return;
  }
  MapBaseOverlay* old = m_owner.load();
  if (old == nullptr) return;
  clearRenderQueues();
  std::shared_ptr<qtk::Mutex> mutex = old->getMutexShared();
  if (mutex) mutex->Lock();
  m_owner.store(nullptr);
  if (mutex) mutex->Unlock();
}

void MapBaseOverlayItem::setAnimatedValue(uint32_t /*attribute*/, double /*value*/) {}

std::string MapBaseOverlayItem::getTrackCode() const {
  MapBaseOverlay* owner = m_owner.load();
  return owner ? owner->getTrackingString() : std::string();
}

double MapBaseOverlayItem::convertLength(double value, int32_t unit) const {
  if (unit == 0) return static_cast<double>(static_cast<float>(value * 0.01) * 6.698324f);
  if (unit == 4) return value * 4.219;
  return value;
}

double MapBaseOverlayItem::convertScreenLength(int32_t unit, double value) {
  if (unit == 0) return static_cast<double>(static_cast<float>(value) * 0.1492911f);
  if (unit == 4) return value * 0.2370230;
  return value;
}

// ---------------------------------------------------------------------------
// Properties

const std::vector<vitrel::SmartPtr<ItemProperty>>& MapBaseOverlayItem::getProperties() {
  if (m_properties.empty()) m_properties.push_back(vitrel::MakeSmart<ItemProperty>(ItemProperty::kKindAlpha, 1.0f));
  return m_properties;
}

void MapBaseOverlayItem::applyPropertyChanges() {
  vitrel::SmartPtr<ItemProperty> alpha = getProperty(ItemProperty::kKindAlpha);
  if (!alpha) return;
  if (alpha->getFlags() & ItemProperty::kFlagChanged) setAlpha(alpha->getValue());
  alpha->setFlags(0);
}

vitrel::SmartPtr<ItemProperty> MapBaseOverlayItem::getProperty(int32_t kind) const {
  for (const auto& property : m_properties)
    if (property->getKind() == kind) return property;
  return nullptr;
}

void MapBaseOverlayItem::registerProperties(std::unique_ptr<ItemPropertyRegistry>& registry) {
  if (m_propertiesRegistered) return;
  if (!registry) registry = std::make_unique<ItemPropertyRegistry>(false);
  for (const auto& property : m_properties) registry->insert(property.Get());
  m_propertiesRegistered = true;
}

// ---------------------------------------------------------------------------
// Zoom range, kinds, positions

void MapBaseOverlayItem::updateInZoomRange(IMapView* view) {
  IMapViewPosture* posture = view ? view->getPosture() : nullptr;
  if (posture == nullptr) {
    m_inZoomRange.store(false);
    return;
  }
  double minLevel = 0.0, maxLevel = 0.0;
  getDisplayLevel(minLevel, maxLevel);
  m_inZoomRange.store(zoomInside(minLevel, maxLevel, posture->getZoomLevel()));
}

bool MapBaseOverlayItem::isDepthKindType(bool enabled, uint64_t type) {
  if (!enabled) return true;
  if ((type & ~uint64_t{1}) == 0) return true;
  int highest = 63;
  while (highest > 0 && ((type >> highest) & 1u) == 0) --highest;
  return highest == 1 || highest == 3 || highest == 15 || highest == 17;
}

void MapBaseOverlayItem::setShowInStateMode(bool show) {
  ITEM_LOCKED();
  m_showInStateMode = show;
}
bool MapBaseOverlayItem::isShowInStateMode() const {
  ITEM_LOCKED();
  return m_showInStateMode;
}

bool MapBaseOverlayItem::isValidPosition(int32_t coordType, double x, double y, double z) {
  if (isinf(z)) return false;
  if (coordType == kOverlayCoordLonLat || coordType == kOverlayCoordLonLatAlt) {
    if (!isfinite(x) || !isfinite(y)) return false;
    return InRangeTolerant(x, -180.0, 180.0) && InRangeTolerant(y, -kMaxLatitude, kMaxLatitude);
  }
  if (coordType == kOverlayCoordWorld20) {
    if (isinf(x) || isinf(y) || isnan(x) || isnan(y)) return false;
    auto inside = [](double v) { return (v > 0.0 && v < kWorldSize20) || Near(v, 0.0) || Near(v, kWorldSize20); };
    return inside(x) && inside(y);
  }
  return isfinite(x) && !isinf(y);
}

// ---------------------------------------------------------------------------
// Exposure

std::shared_ptr<ItemExposureState> MapBaseOverlayItem::getExposureState() const { return m_exposureState; }

void MapBaseOverlayItem::updateExposure(vitrel::LayoutParameter* layout) {
  if (layout == nullptr) return;
  MapBaseOverlay* owner = m_owner.load();
  updateExposureAt(layout->GetFrameInt(), owner ? owner->getMapView() : nullptr);
}

void MapBaseOverlayItem::updateExposureAt(int32_t frame, IMapView* view) {
  if (!m_exposureState) m_exposureState = std::make_shared<ItemExposureState>();
  ItemExposureState& state = *m_exposureState;
  if (frame == state.lastFrame + 1) {
    state.lastFrame = frame;
    if (state.reported) return;
  } else {
    state.reset();
    state.lastFrame = frame;
  }
  const int64_t now = ItemExposureSettings::NowMs();
  if (isItemDisplay() && state.startTimeMs == -1) {
    state.startTimeMs = now;
    state.thresholdReached = false;
    state.reported = false;
  }
  if (!ItemExposureSettings::IsEnabled()) return;
  if (state.startTimeMs < 0) return;
  if (!state.thresholdReached)
    state.thresholdReached = now - state.startTimeMs >= ItemExposureSettings::GetThresholdMs();
  if (!state.thresholdReached) return;
  OverlayExposureTracker* tracker = BehaviourTracker::FindOverlayChannel(view);
  if (tracker == nullptr) return;
  std::unique_ptr<OverlayExposureRecord> record = std::make_unique<OverlayExposureRecord>();
  fillExposureRecord(record.get(), this, view, m_exposureState);
  // A refused record is made again the next time the item is drawn.
  if (tracker->addRecord(std::move(record))) state.reported = true;
}

}  // namespace veld
