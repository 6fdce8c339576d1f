/*
 * Keeps the state that overlay items share in two tiers: single values go through atomics, while
 * the animation chain, the listeners and the theme key go through an ItemLock. m_hasAnimation
 * bridges the two, letting readers learn without a lock that there is no animation to fetch.
 * StepItemAnimation drives the current chain and goes back through setAnimationForce to take a
 * finished one off the item. Animatable properties are held apart from the values they drive, and
 * applyPropertyChanges carries a changed alpha over to the item. The property registry is a map by
 * kind with an optional mutex of its own.
 */
#include "overlay/core/map_base_overlay_item.h"

#include <math.h>

#include "map_modules/base_api/i_map_view.h"
#include "qtk/clock.h"
#include "qtk/lock.h"

namespace veld {

// ---------------------------------------------------------------------------
// Properties

ItemPropertyRegistry::ItemPropertyRegistry(bool withLock) {
  // Without a mutex the other methods leave their unique_lock empty, which locks nothing and
  // releases nothing.
  if (withLock) m_lock = std::make_unique<std::mutex>();
  m_properties.reserve(8);
  m_properties.max_load_factor(1.0f);
}

ItemPropertyRegistry::~ItemPropertyRegistry() = default;

bool ItemPropertyRegistry::insert(ItemProperty* property) {
  if (property == nullptr) return false;
  std::unique_lock<std::mutex> lock;
  if (m_lock) lock = std::unique_lock<std::mutex>(*m_lock);
  // emplace keeps the entry that is already there, so a second property of kind 4 leaves the first
  // in place and the result is false.
  return m_properties.emplace(property->getKind(), vitrel::SmartPtr<ItemProperty>(property)).second;
}

vitrel::SmartPtr<ItemProperty> ItemPropertyRegistry::find(int32_t kind) const {
  std::unique_lock<std::mutex> lock;
  if (m_lock) lock = std::unique_lock<std::mutex>(*m_lock);
  auto it = m_properties.find(kind);
  // Returns a reference-holding copy, so the property stays alive for the caller after the lock is
  // released.
  return it == m_properties.end() ? nullptr : it->second;
}

size_t ItemPropertyRegistry::size() const {
  std::unique_lock<std::mutex> lock;
  if (m_lock) lock = std::unique_lock<std::mutex>(*m_lock);
  return m_properties.size();
}

// Declares a named local, so the lock lasts until the end of the enclosing scope. Use it as a
// statement of its own, once per scope.
#define ITEM_LOCKED() ItemLock itemLock_(this, __LINE__)
#define ITEM_READ_LOCKED() ItemLock itemLock_(this, __LINE__, ItemLock::kRead)

namespace {
// Copies `source` into `target` with the reference rules of the engine.
void AssignAnimation(OverlayAnimationWrap& target, const OverlayAnimationWrap& source) {
  // The SmartPtr copy adds the reference (and stops the process on a dead
  // object) before the old target is released.
  target = source;
}
}  // namespace

// ---------------------------------------------------------------------------
// Construction

MapBaseOverlayItem::MapBaseOverlayItem(int32_t itemCode, bool threadSafe)
    : m_itemCode(itemCode),
      m_flags(threadSafe ? kFlagThreadSafe : 0),
      m_createTime(static_cast<uint64_t>(qtk::MonotonicMicros())),
      m_animationStarts(std::make_unique<ItemAnimationStarts>(*this)),
      m_hostValues(*this),
      m_listeners(std::make_unique<ItemListenerSlot>(*this)),
      m_zoomState(std::make_unique<ItemZoomState>(*this)),
      m_exposure(std::make_unique<ItemExposure>(*this)),
      m_renderQueues(std::make_unique<ItemRenderQueues>()),
      m_ownerLink(std::make_unique<ItemOwnerLink>(*this)) {}

// Both listener slots are overwritten with empty parameters while the parts are still alive. The
// virtual calls resolve to this class's versions, because the derived part is already destroyed.
// The two resets then end the render queues and the animation starts before the other members go.
MapBaseOverlayItem::~MapBaseOverlayItem() {
  OverlayItemListenerParam plain;
  plain.data.id = 0;
  setItemListener(plain);
  OverlayItemListenerParam shared;
  setItemListenerShared(shared);
  m_renderQueues.reset();
  m_animationStarts.reset();
}

// ---------------------------------------------------------------------------
// Plain values

void MapBaseOverlayItem::setItemCode(int32_t code) { m_itemCode.store(code, std::memory_order_release); }
// The acquire load pairs with the release store in the setter. Each value is published on its own,
// so reading two of them gives no joint snapshot.
int32_t MapBaseOverlayItem::getItemCode() const { return m_itemCode.load(std::memory_order_acquire); }
bool MapBaseOverlayItem::isFocus() const { return (m_flags.load() & kFlagFocus) != 0; }
void MapBaseOverlayItem::setAlpha(double alpha) { m_alpha.store(alpha, std::memory_order_release); }
double MapBaseOverlayItem::getAlpha() const { return m_alpha.load(std::memory_order_acquire); }
void MapBaseOverlayItem::setRotateAngle(double angle) { m_rotateAngle.store(angle, std::memory_order_release); }
double MapBaseOverlayItem::getRotateAngle() const { return m_rotateAngle.load(std::memory_order_acquire); }
int32_t MapBaseOverlayItem::getGuid() const { return m_guid.load(std::memory_order_acquire); }

MapBaseOverlay* MapBaseOverlayItem::getOwner() const { return m_owner.load(); }

bool MapBaseOverlayItem::setAnimation(const OverlayAnimationWrap& animation) {
  ITEM_LOCKED();
  // A new animation is taken only when the slot is free: empty, id -1, ended or not yet started.
  // One that has started and not ended stays, and the caller gets false. The null test must come
  // first, since the others dereference the pointer.
  if (!m_animation || m_animation->getId() == -1 || m_animation->hasEnded() || m_animation->isNotStarted()) {
    AssignAnimation(m_animation, animation);
    // Stored after the pointer and under the same lock. An empty argument clears the slot and
    // makes this false.
    m_hasAnimation.store(static_cast<bool>(m_animation), std::memory_order_release);
    return true;
  }
  return false;
}

bool MapBaseOverlayItem::setAnimationForce(const OverlayAnimationWrap& animation) {
  ITEM_LOCKED();
  // Stops and detaches the whole chain, not just its head. `current` holds a reference, so each
  // link stays alive while it is handled and its successor is read.
  for (OverlayAnimationWrap current = m_animation; current; current = current->getNextOverlay()) {
    current->stop(true);
    current->detachTarget();
  }
  m_animation = nullptr;
  AssignAnimation(m_animation, animation);
  m_hasAnimation.store(static_cast<bool>(m_animation), std::memory_order_release);
  return true;
}

void StepItemAnimation(MapBaseOverlayItem* item, IMapView* view) {
  // This local reference keeps the chain alive through the step, which runs without the lock that
  // getAnimation took.
  OverlayAnimationWrap animation = item->getAnimation();
  if (!animation) return;
  animation->setTarget(item->getProxy());
  animation->doAnimation(static_cast<uint32_t>(view->getEngineId()), item->getProxy());
  if (animation->isAllEnd() || animation->isAllInvalid()) {
    for (vitrel::SmartPtr<AnimationBase> a(animation.Get()); a; a = a->getNext()) a->invalidate(false);
    // The item may hold another animation by now. If A ended but B was set during the step, the
    // pointers differ and B stays; otherwise the empty wrap clears the slot and m_hasAnimation.
    if (item->getAnimation().Get() == animation.Get()) item->setAnimationForce(OverlayAnimationWrap());
  }
}

OverlayAnimationWrap MapBaseOverlayItem::getAnimation() const {
  if (!m_hasAnimation.load(std::memory_order_acquire)) return OverlayAnimationWrap();
  ITEM_READ_LOCKED();
  // The copy is made before the lock is released, so the caller gets its own reference.
  return m_animation;
}

bool MapBaseOverlayItem::isAnimating() const {
  if (!m_hasAnimation.load(std::memory_order_acquire)) return false;
  ITEM_READ_LOCKED();
  if (!m_animation || m_animation->hasEnded() || m_animation->isNotStarted()) return false;
  return m_animation->isRunning();
}

// ---------------------------------------------------------------------------
// Display levels, switches, listeners

void MapBaseOverlayItem::getDisplayLevel(double& minLevel, double& maxLevel) const {
  // Both bounds come from one load, so an old minimum never meets a new maximum. Until a range is
  // set they are 3 and 22.
  const DisplayLevels levels = m_displayLevels.load();
  minLevel = levels.minimum;
  maxLevel = levels.maximum;
}

void MapBaseOverlayItem::setItemVisible(bool visible) { m_itemVisible.store(visible, std::memory_order_release); }
bool MapBaseOverlayItem::isItemVisible() const { return m_itemVisible.load(std::memory_order_acquire); }
void MapBaseOverlayItem::setItemDisplay(bool display) { m_itemDisplay.store(display, std::memory_order_release); }
bool MapBaseOverlayItem::isItemDisplay() const { return m_itemDisplay.load(std::memory_order_acquire); }
void MapBaseOverlayItem::setClickable(bool clickable) { m_clickable.store(clickable, std::memory_order_release); }
bool MapBaseOverlayItem::isClickable() const { return m_clickable.load(std::memory_order_acquire); }
void MapBaseOverlayItem::setCustomInt(int32_t value) { m_customInt.store(value, std::memory_order_release); }
int32_t MapBaseOverlayItem::getCustomInt() const { return m_customInt.load(std::memory_order_acquire); }
void MapBaseOverlayItem::setCustomFlag(bool flag) { m_customFlag.store(flag, std::memory_order_release); }
bool MapBaseOverlayItem::getCustomFlag() const { return m_customFlag.load(std::memory_order_acquire); }
void MapBaseOverlayItem::setItemListener(const OverlayItemListenerParam& param) {
  // setFocus notifies under the same item lock, which keeps a listener change and a notification
  // apart whenever that lock is in force.
  ITEM_LOCKED();
  m_listeners->store(param);
}
void MapBaseOverlayItem::setItemListenerShared(const OverlayItemListenerParam& param) {
  ITEM_LOCKED();
  m_listeners->storeShared(param);
}

void MapBaseOverlayItem::updateRenderParams(IMapView* /*view*/) {}

void MapBaseOverlayItem::setFocus(bool focus) {
  ITEM_LOCKED();
  const bool current = (m_flags.load() & kFlagFocus) != 0;
  // Setting the focus to what it already is sends no event and asks for no update.
  if (current == focus) return;
  // Only the focus bit changes, so the thread-safe bit survives: 0x2 becomes 0x3 with focus and
  // 0x2 again without.
  if (focus) m_flags.fetch_or(kFlagFocus);
  else m_flags.fetch_and(static_cast<uint8_t>(~kFlagFocus));
  // The flag is already switched here, so isFocus gives the new state during the notification. The
  // item lock is still held.
  m_listeners->notify(getProxy(), kItemEventFocusChanged, nullptr);
  m_needUpdate.store(true);
}

void MapBaseOverlayItem::setThemeTokenKey(const std::string& key) {
  ITEM_LOCKED();
  m_themeTokenKey = key;
}
std::string MapBaseOverlayItem::getThemeTokenKey() const {
  // A string can't be read atomically, so the copy is made under the lock.
  ITEM_READ_LOCKED();
  return m_themeTokenKey;
}
void MapBaseOverlayItem::setNeedUpdate(bool needUpdate) { m_needUpdate.store(needUpdate); }
void MapBaseOverlayItem::detachMapView() { m_renderQueues->clearRenderQueues(); }

// ---------------------------------------------------------------------------
// Properties

const std::vector<vitrel::SmartPtr<ItemProperty>>& MapBaseOverlayItem::getProperties() {
  // The alpha property is created on first request, with no changed flag. Its 1.0 therefore
  // doesn't touch the item: an alpha of 0.5 stays until someone calls setValue on the property.
  if (m_properties.empty()) m_properties.push_back(vitrel::MakeSmart<ItemProperty>(ItemProperty::kKindAlpha, 1.0f));
  return m_properties;
}

void MapBaseOverlayItem::applyPropertyChanges() {
  // Most items register no property: nothing to look up.
  if (m_properties.empty()) return;
  vitrel::SmartPtr<ItemProperty> alpha = getProperty(ItemProperty::kKindAlpha);
  if (!alpha) return;
  // After setValue(0.25f) the flag is 0x80 and the item's alpha becomes 0.25. The flags are then
  // cleared, so a second call without a new value leaves alpha alone, even if setAlpha changed it
  // in between.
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

}  // namespace veld
