/*
 * Stores the request, placement and collision settings for a model, each call overwriting the
 * values before it.
 */
#include "map_modules/business/overlay/map_model_component.h"

namespace veld {

bool CMapModelComponent::setDataHttpQuery(const std::string& uri, int64_t contextId) {
  // A refused empty URI leaves the earlier URI and context id in place.
  if (uri.empty()) return false;
  m_uri = uri;
  m_contextId = contextId;
  return true;
}

bool CMapModelComponent::checkEffectBundleCacheStatus(vitrel::Framework* framework) {
  (void)framework;
  return false;
}

void CMapModelComponent::setCollisionParam(bool enabled, bool obstacle, float priority) {
  m_collisionEnabled = enabled;
  m_collisionObstacle = obstacle;
  m_collisionPriority = priority;
}

void CMapModelComponent::clearData() {
  // Placement, collision and load settings and the cache pointer stay, so a new URI can be set
  // without repeating them.
  m_uri.clear();
  m_contextId = 0;
}

void CMapModelComponent::setPosition(double x, double y, double z) {
  m_position[0] = x;
  m_position[1] = y;
  m_position[2] = z;
}

void CMapModelComponent::setScale(float x, float y, float z) {
  m_scale[0] = x;
  m_scale[1] = y;
  m_scale[2] = z;
}

void CMapModelComponent::setRotation(float x, float y, float z) {
  m_rotation[0] = x;
  m_rotation[1] = y;
  m_rotation[2] = z;
}

void CMapModelComponent::layout(vitrel::LayoutParameter* layout) { (void)layout; }

}  // namespace veld
