/*
 * Keeps item highlights in a set and applied highlight records in a list, and hands template
 * animations to the framework's label animation service. The service is looked up again on each
 * add and stop, so no reference to it is held between calls.
 */
#include "map_modules/framework/view/smart/map_view_smart_render_objects.h"

#include "map_modules/framework/overlay_scene/overlay_scene_services.h"
#include "smartmap/animation/template_label_animation.h"

namespace veld {

void MapViewSmartRenderObjects::setItemHighlight(int32_t renderId, bool on) {
  if (on) {
    m_highlighted.insert(renderId);
  } else {
    m_highlighted.erase(renderId);
  }
}

void MapViewSmartRenderObjects::applyHighlight(const smartmap::SmartHighlightRecord& record) {
  m_applied.push_back(record);
}

bool MapViewSmartRenderObjects::add(const smartmap::SmartLabelAnimationPlay& play) {
  vitrel::SmartPtr<LabelAnimationService> service = FindLabelAnimationService(m_framework);
  if (service == nullptr || !play.animation) return false;
  const smartmap::TemplateLabelAnimation& animation = *play.animation;
  LabelAnimationDescription description;
  description.kind = animation.type();
  description.count = static_cast<int32_t>(play.targets.size());
  // One entry per target, each repeating the animation's kind: targets 5 and 9 give a count of 2
  // and two entries.
  for (int32_t target : play.targets) {
    LabelAnimationTarget entry;
    entry.kind = animation.type();
    entry.value = target;
    description.targets.push_back(entry);
  }
  // The first pair carries the scale range and the second the alpha range, both ordered from, to.
  description.first[0] = animation.fromScale();
  description.first[1] = animation.toScale();
  description.second[0] = animation.fromAlpha();
  description.second[1] = animation.toAlpha();
  service->add(description);
  return true;
}

void MapViewSmartRenderObjects::stop(int32_t token) {
  vitrel::SmartPtr<LabelAnimationService> service = FindLabelAnimationService(m_framework);
  if (service != nullptr) service->stop(token);
}

}  // namespace veld
