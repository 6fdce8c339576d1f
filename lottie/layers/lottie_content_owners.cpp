// Where contents reach the layer and the animation that own them: the
// layer runs their keyframe animations and a group's transform, and the
// animation's draw context gives their textures and alpha.
#include "lottie/layers/lottie_contents.h"
#include "lottie/layers/lottie_layers.h"
#include "lottie/lottie_animation_impl.h"
#include "lottie/lottie_log.h"

namespace orvo {
namespace lottie {

// Takes the objects a content has produced to their destination. When collecting, they are
// appended to `out` and share ownership with it, so clearing `list` does not end them. Otherwise
// they are drawn at once with the owner's alpha. Either way `list` ends empty, even if a null
// `out` or owner meant nothing was done.
void EmitDrawList(LottieRenderParam& params, LottieAnimationImpl* owner, const Matrix& parent, int32_t mode,
                  DrawList* list, DrawList* out) {
  if (params.renderMode == kLottieRenderCollect) {
    if (out != nullptr) out->insert(out->end(), list->begin(), list->end());
  } else if (owner != nullptr) {
    for (const vitrel::SmartPtr<RenderObj>& obj : *list) obj->draw(params, parent, mode, owner->drawContext().alpha);
  }
  list->clear();
}

void AddLayerAnimation(BaseLayer* layer, KeyframeAnimationBase* animation) {
  if (layer != nullptr) layer->addAnimation(LottieRef<KeyframeAnimationBase>(animation));
}

ContentGroup::ContentGroup(LottieAnimationImpl* owner, BaseLayer* layer, const ShapeGroup& group) {
  m_name = group.name;
  for (const ShapeItemRef& item : group.items) {
    std::unique_ptr<Content> content = item->toContent(owner, layer);
    // Items that yield no content are left out, so positions in m_contents can differ from those
    // in group.items.
    if (content) m_contents.push_back(std::move(content));
  }
  for (const ShapeItemRef& item : group.items) {
    if (!item->isTransform()) continue;
    const TransformItem* t = static_cast<const TransformItem*>(item.Get());
    if (!t->transform) break;
    m_transform = std::make_unique<TransformAnimation>(t->transform.Get());
    m_transform->addListener(this);
    if (layer != nullptr) layer->addTransform(m_transform.get());
    // Only the first transform item counts; if it is empty, the loop stops as well and the group
    // has no transform.
    break;
  }
  if (!m_transform) LOTTIE_LOGI("Lottie animatableTransform not find");
}

void PathContentBase::finish(LottieRenderParam& params, const DrawStyle& style, vitrel::SmartPtr<RenderObj> obj,
                             DrawList* out) {
  // Trims alter the outline, so they come before prepare.
  ApplyCompoundTrims(m_trims, obj.Get());
  params.textureManager = m_owner != nullptr ? &m_owner->drawContext().textures : nullptr;
  obj->prepare(params, style);
  out->push_back(std::move(obj));
}

}  // namespace lottie
}  // namespace orvo
