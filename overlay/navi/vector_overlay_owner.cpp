/*
 * Keeps the overlay's event listener behind a mutex and forwards events to it.
 */
#include "overlay/navi/vector_overlay_owner.h"

namespace veld {

void VectorOverlayOwner::setListener(IMapOverlayListener* listener) {
  std::lock_guard<std::mutex> lock(m_listenerMutex);
  m_listener = listener;
}

IMapOverlayListener* VectorOverlayOwner::getListener() const {
  std::lock_guard<std::mutex> lock(m_listenerMutex);
  return m_listener;
}

void VectorOverlayOwner::notifyListener(int32_t kind) {
  // The mutex stays held during the call, so setListener waits for a running callback to end; the
  // listener must not call setListener or getListener from inside it.
  std::lock_guard<std::mutex> lock(m_listenerMutex);
  if (m_listener) m_listener->onOverlayEvent(this, kind);
}

}  // namespace veld
