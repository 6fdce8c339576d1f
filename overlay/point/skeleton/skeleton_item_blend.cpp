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
  BLEND_LOCKED();
  m_color = color;
  m_pending = true;
}

void SkeletonItemBlend::startBlendAnimation(float duration, int32_t repeatNum, uint32_t blendColor) {
  auto animation =
      vitrel::MakeSmart<AnimationSkeletonBlendColor>(static_cast<int32_t>(duration), repeatNum, blendColor);
  animation->setTargetItemType(kMapOverlayItemTypeSkeleton);
  VELD_LOGI(kBlendLogTag, "[this=%p]duration: %f, repeatNum=%d, blendColor:%x", static_cast<void*>(&m_item), duration,
            repeatNum, blendColor);
  BLEND_LOCKED();
  m_animation = animation;
  m_color = 0;
}

void SkeletonItemBlend::updateBlendAnimation(IMapView* view) {
  vitrel::SmartPtr<AnimationSkeletonBlendColor> animation;
  {
    BLEND_LOCKED();
    animation = m_animation;
  }
  if (!animation || animation->isAllInvalid() || view == nullptr) return;
  animation->setTarget(m_item.getProxy());
  animation->doAnimation(static_cast<uint32_t>(view->getEngineId()), m_item.getProxy());
  if (!animation->isAllEnd() && !animation->isAllInvalid()) return;
  BLEND_LOCKED();
  if (m_animation.Get() == animation.Get()) m_animation = nullptr;
  m_color = 0;
  m_pending = true;
}

uint32_t SkeletonItemBlend::getBlendColor(bool* pending) const {
  BLEND_LOCKED();
  if (pending != nullptr) *pending = m_pending;
  return m_color;
}

bool SkeletonItemBlend::hasBlendAnimation() const {
  BLEND_LOCKED();
  return static_cast<bool>(m_animation);
}

bool SkeletonItemBlend::takePendingColor(uint32_t& color) {
  if (!m_pending) return false;
  color = m_color;
  m_pending = false;
  return true;
}

}  // namespace veld
