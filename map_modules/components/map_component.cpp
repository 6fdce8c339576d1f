/*
 * Gives scene items their identity and components their animation records and redraw requests. The
 * display-state record is filed in its initial state without a change flag, and acceptInitialState
 * later turns it into a flagged change to ready.
 */
#include "map_modules/components/map_component.h"

#include "glyph/label_base/label_log.h"
#include "glyph/text/string_hash_key.h"
#include "map_base/common/common_scene.h"
#include "map_base/core/param/core_user_parameter.h"
#include "render/system/technique.h"

namespace veld {

MapData::MapData(int32_t dataType) : m_dataType(dataType), m_objectId(vitrel::NextUniqueId()) {}

uint64_t MapData::GetDataKey() {
  // Zero means not yet computed. Once stored, the key stays the same even if the feature code or
  // placemark id changes, so both must be set before the first call.
  if (m_dataKey == 0) m_dataKey = StringToHashKey(GetDataKeyText());
  return m_dataKey;
}

// A placemark's keys from its item: defined here, with the item, since the
// component header holds the placemark data.
void PlacemarkData::setItem(MapData& item) {
  // With feature code "a" and placemark id "7" the parts are "a" and ",7", which join to the data
  // key text "a,7".
  setKeys(item.featureCode, "," + item.placemarkId);
  setKeyId(item.GetDataKey());
}

MapComponent::~MapComponent() { m_attributes.reset(); }

AnimationAttribute* MapComponent::findAnimationAttribute(int32_t id) const {
  if (!m_attributes) return nullptr;
  // The set keeps its own reference for as long as the record is filed.
  return m_attributes->Find(id).Get();
}

bool MapComponent::addAnimationAttribute(AnimationAttribute* record) {
  if (record == nullptr) return false;
  // The set stays in place even when Add refuses the record.
  if (!m_attributes) m_attributes = std::make_unique<AnimationAttributeSet>();
  return m_attributes->Add(record);
}

void MapComponent::createAnimationAttributes() {
  // An existing record is kept, so repeated calls do not reset its state.
  if (findAnimationAttribute(kAnimAttrKeyState) != nullptr) return;
  vitrel::SmartPtr<AnimationAttribute> state = vitrel::MakeSmart<AnimationAttribute>(kAnimAttrKeyState);
  state->setState(kAnimAttrStateInitial);
  addAnimationAttribute(state.Get());
}

void MapComponent::acceptInitialState() {
  AnimationAttribute* state = findAnimationAttribute(kAnimAttrKeyState);
  if (state == nullptr || state->getState() != kAnimAttrStateInitial) return;
  // The flag marks the state as changed; setting the state alone would not.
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
