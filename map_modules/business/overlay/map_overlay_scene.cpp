/*
 * Keeps the pointers handed to the overlay scene and records overlay changes as a flag plus a
 * count.
 */
#include "map_modules/business/overlay/map_overlay_scene.h"

#include "qtk/lock.h"

namespace veld {

void CMapOverlayScene::initOverlayScene(qtk::Mutex* mutex, const std::vector<MapOverlayWrap>* overlays,
                                        const std::vector<MapOverlayWrap>* store) {
  m_mutex.store(mutex);
  m_overlays.store(overlays);
  m_store.store(store);
}

void CMapOverlayScene::setOverlaysChanged() {
  // Loaded once, so Unlock releases the mutex that was locked even if initOverlayScene stores
  // another meanwhile.
  qtk::Mutex* mutex = m_mutex.load();
  if (mutex) mutex->Lock();
  m_changed.store(true);
  m_changes.fetch_add(1);
  if (mutex) mutex->Unlock();
}

}  // namespace veld
