/*
 * Keeps a duplicate-free list of raw creator pointers behind one mutex; the list does not own
 * them, so a creator must detach before it is destroyed.
 */
#include "map_modules/framework/view/map_view_json_animations.h"

#include <algorithm>

namespace veld {

void MapViewJsonAnimations::attach(MapViewJsonAnimationCreator* creator) {
  if (creator == nullptr) return;
  qtk::AutoLock lock(&m_mutex);
  if (std::find(m_creators.begin(), m_creators.end(), creator) == m_creators.end()) m_creators.push_back(creator);
}

void MapViewJsonAnimations::detach(MapViewJsonAnimationCreator* creator) {
  qtk::AutoLock lock(&m_mutex);
  m_creators.erase(std::remove(m_creators.begin(), m_creators.end(), creator), m_creators.end());
}

void MapViewJsonAnimations::detachAll(IMapView* view) {
  qtk::AutoLock lock(&m_mutex);
  // Runs with m_mutex held: detachView must not attach or detach here, which would deadlock or
  // change the list mid-loop.
  for (MapViewJsonAnimationCreator* creator : m_creators) creator->detachView(view);
  m_creators.clear();
}

size_t MapViewJsonAnimations::count() {
  qtk::AutoLock lock(&m_mutex);
  return m_creators.size();
}

}  // namespace veld
