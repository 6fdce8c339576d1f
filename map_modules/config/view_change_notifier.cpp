#include "map_modules/config/view_change_notifier.h"

#include <algorithm>
#include <utility>

namespace veld {

int32_t ViewChangeNotifier::addListener(int32_t kind, Listener listener) {
  if (!listener) return 0;
  const int32_t token = m_nextToken++;
  m_listeners.push_back(Entry{token, kind, std::move(listener)});
  return token;
}

bool ViewChangeNotifier::removeListener(int32_t token) {
  auto it = std::find_if(m_listeners.begin(), m_listeners.end(), [token](const Entry& e) { return e.token == token; });
  if (it == m_listeners.end()) return false;
  m_listeners.erase(it);
  return true;
}

void ViewChangeNotifier::notifyFilterRects(const std::vector<MapFilterRect>& rects) {
  // The tokens are taken first: a listener that changes the list neither
  // invalidates the walk nor makes a newcomer hear of this change.
  std::vector<int32_t> tokens;
  tokens.reserve(m_listeners.size());
  for (const Entry& e : m_listeners) {
    if (e.kind == kFilterRectChangeKind) tokens.push_back(e.token);
  }
  for (int32_t token : tokens) {
    auto it =
        std::find_if(m_listeners.begin(), m_listeners.end(), [token](const Entry& e) { return e.token == token; });
    if (it == m_listeners.end()) continue;
    // A copy: the listener may remove itself.
    Listener listener = it->listener;
    listener(kFilterRectChangeKind, rects);
  }
  m_filterRects = rects;
}

}  // namespace veld
