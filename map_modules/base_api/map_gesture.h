// Click and gesture resolution of a map view, over the view's selector.
#pragma once

#include <stdint.h>

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

class MapViewSelector;

// Placeholder: answers "nothing hit" and keeps the last gesture event;
// resolves no clicks or gestures yet.
class CMapGesture {
 public:
  explicit CMapGesture(MapViewSelector* selector) : m_selector(selector) {}
  ~CMapGesture() { VELD_LOGI("lifecycle", "[this=%p]~CMapGesture", this); }
  CMapGesture(const CMapGesture&) = delete;
  CMapGesture& operator=(const CMapGesture&) = delete;

  // Whether a click or a long press at (x, y) hit something (nothing is
  // selectable yet).
  bool isClicked(float /*x*/, float /*y*/, float /*tolerance*/, int32_t /*userData*/) { return false; }
  bool isLongPress(float /*x*/, float /*y*/, int32_t /*userData*/) { return false; }
  void notifyGestureEvent(int32_t type) { m_lastGestureEvent = type; }
  int32_t getLastGestureEvent() const { return m_lastGestureEvent; }
  // Drops the selector before the view deletes it.
  void destroy() { m_selector = nullptr; }
  MapViewSelector* getSelector() const { return m_selector; }

 private:
  MapViewSelector* m_selector;
  int32_t m_lastGestureEvent = -1;
};

}  // namespace veld
