#include "map_modules/components/map_component.h"

#include "glyph/label_base/label_log.h"
#include "map_base/common/common_scene.h"
#include "map_base/core/param/core_user_parameter.h"

namespace veld {

MapComponent::~MapComponent() { m_attributes.reset(); }

AnimationAttribute* MapComponent::findAnimationAttribute(int32_t id) const {
  if (!m_attributes) return nullptr;
  // The set keeps its own reference for as long as the record is filed.
  return m_attributes->Find(id).Get();
}

bool MapComponent::addAnimationAttribute(AnimationAttribute* record) {
  if (record == nullptr) return false;
  if (!m_attributes) m_attributes = std::make_unique<AnimationAttributeSet>();
  return m_attributes->Add(record);
}

void MapComponent::createAnimationAttributes() {
  if (findAnimationAttribute(kAnimAttrKeyState) != nullptr) return;
  vitrel::SmartPtr<AnimationAttribute> state = vitrel::MakeSmart<AnimationAttribute>(kAnimAttrKeyState);
  state->setState(kAnimAttrStateInitial);
  addAnimationAttribute(state.Get());
}

void MapComponent::acceptInitialState() {
  AnimationAttribute* state = findAnimationAttribute(kAnimAttrKeyState);
  if (state == nullptr || state->getState() != kAnimAttrStateInitial) return;
  state->setFlag(kAnimAttrFlagState);
  state->setState(kAnimAttrStateReady);
}

void MapComponent::requireRefresh(vitrel::Framework* framework) {
  CoreUserParameter* user = maco::GetCoreUserParameter(framework);
  if (user == nullptr) return;
  user->RequireRender(kComponentRefreshRenderReason);
  user->RequireRenderFrames(kComponentRefreshFrameRequest);
  LABEL_LOGI(kComponentLogTagTextureAsync, "CMapEffectComponent Required for Render For Times:%i",
             kComponentRefreshLoggedFrames);
}

}  // namespace veld
