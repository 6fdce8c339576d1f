/*
 * Keeps a colour and its pending flag in one atomic 64-bit word, and steps the animation that can
 * run on the item. Setting a colour raises the flag and takePendingColor lowers it, so one set is
 * handed over at most once. An animation is started under the item's lock, then stepped by
 * updateBlendAnimation until it ends, which leaves colour 0 pending.
 */
#include "overlay/point/skeleton/skeleton_item_blend.h"

#include "map_modules/base_api/i_map_view.h"
#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_overlay_type_codes.h"

namespace veld {

namespace {

constexpr char kBlendLogTag[] = "skeleton";

}  // namespace

#define BLEND_LOCKED() MapBaseOverlayItem::ItemLock blendLock_(&m_item, __LINE__)

SkeletonItemBlend::SkeletonItemBlend(MapBaseOverlayItem& item) : m_item(item) {}

void SkeletonItemBlend::SetBlendColor(uint32_t color) {
  VELD_LOGI(kBlendLogTag, "[this=%p]set blendColor:%x", static_cast<void*>(&m_item), color);
  // One store publishes colour and flag together: 0xff336699 is kept as 0x1ff336699.
  m_colorState.store(kPendingBit | color, std::memory_order_release);
}

void SkeletonItemBlend::storeColorKeepingPending(uint32_t color) {
  uint64_t state = m_colorState.load(std::memory_order_relaxed);
  // A failed exchange reloads state, so a flag raised or taken meanwhile is kept as it now stands.
  while (!m_colorState.compare_exchange_weak(state, (state & kPendingBit) | color, std::memory_order_acq_rel,
                                             std::memory_order_relaxed)) {
  }
}

void SkeletonItemBlend::startBlendAnimation(float duration, int32_t repeatNum, uint32_t blendColor) {
  // The cast drops the fraction: 1500.7 becomes 1500 ms.
  auto animation =
      vitrel::MakeSmart<AnimationSkeletonBlendColor>(static_cast<int32_t>(duration), repeatNum, blendColor);
  animation->setTargetItemType(kMapOverlayItemTypeSkeleton);
  VELD_LOGI(kBlendLogTag, "[this=%p]duration: %f, repeatNum=%d, blendColor:%x", static_cast<void*>(&m_item), duration,
            repeatNum, blendColor);
  BLEND_LOCKED();
  m_animation = animation;
  m_hasAnimation.store(true, std::memory_order_release);
  storeColorKeepingPending(0);
}

void SkeletonItemBlend::updateBlendAnimation(IMapView* view) {
  // The layout of an item with no blend animation takes no lock.
  if (!m_hasAnimation.load(std::memory_order_acquire)) return;
  vitrel::SmartPtr<AnimationSkeletonBlendColor> animation;
  {
    BLEND_LOCKED();
    // The copied reference keeps this animation alive while it is stepped outside the lock, even
    // if startBlendAnimation replaces it.
    animation = m_animation;
  }
  if (!animation || animation->isAllInvalid() || view == nullptr) return;
  animation->setTarget(m_item.getProxy());
  animation->doAnimation(static_cast<uint32_t>(view->getEngineId()), m_item.getProxy());
  if (!animation->isAllEnd() && !animation->isAllInvalid()) return;
  BLEND_LOCKED();
  // Clears only the animation that was stepped; one started meanwhile stays for the next layout.
  if (m_animation.Get() == animation.Get()) {
    m_animation = nullptr;
    m_hasAnimation.store(false, std::memory_order_release);
  }
  m_colorState.store(kPendingBit, std::memory_order_release);
}

uint32_t SkeletonItemBlend::getBlendColor(bool* pending) const {
  const uint64_t state = m_colorState.load(std::memory_order_acquire);
  if (pending != nullptr) *pending = (state & kPendingBit) != 0;
  return static_cast<uint32_t>(state & kColorBits);
}

bool SkeletonItemBlend::hasBlendAnimation() const { return m_hasAnimation.load(std::memory_order_acquire); }

bool SkeletonItemBlend::takePendingColor(uint32_t& color) {
  uint64_t state = m_colorState.load(std::memory_order_acquire);
  do {
    // Checked again after a failed exchange, so of two callers racing for one set only one gets
    // it. On false, color is untouched. A take keeps the colour bits, so getBlendColor still
    // reports them.
    if ((state & kPendingBit) == 0) return false;
  } while (!m_colorState.compare_exchange_weak(state, state & kColorBits, std::memory_order_acq_rel,
                                               std::memory_order_acquire));
  color = static_cast<uint32_t>(state & kColorBits);
  return true;
}

}  // namespace veld
