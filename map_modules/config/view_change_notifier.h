// The change notices of a view's user parameters: listeners register for a
// change kind and hear of every change of that kind. Kind 8 is the screen
// rectangles that labels must keep clear of; the notifier keeps a copy of
// the last ones given.
//
// Threads: the view's logic thread (listeners are added, removed and told
// there).
#pragma once

#include <stdint.h>

#include <functional>
#include <vector>

#include "map_modules/business/map_business_data_types.h"
#include "map_modules/business/map_filter_collision_functors.h"

namespace veld {

class ViewChangeNotifier {
 public:
  // (kind, rectangles of the change).
  using Listener = std::function<void(int32_t kind, const std::vector<MapFilterRect>& rects)>;

  ViewChangeNotifier() = default;
  ViewChangeNotifier(const ViewChangeNotifier&) = delete;
  ViewChangeNotifier& operator=(const ViewChangeNotifier&) = delete;

  // Registers `listener` for `kind`; answers its token (never 0), or 0 for
  // an empty listener.
  int32_t addListener(int32_t kind, Listener listener);
  // Forgets the listener of `token`; false for an unknown token.
  bool removeListener(int32_t token);
  size_t listenerCount() const { return m_listeners.size(); }

  // Tells every listener of kind 8, in the order they registered, once,
  // then keeps a copy of `rects`. A listener may add or remove listeners
  // while it is told: those added hear of the next change, those removed
  // are not told any more.
  void notifyFilterRects(const std::vector<MapFilterRect>& rects);
  const std::vector<MapFilterRect>& filterRects() const { return m_filterRects; }

 private:
  struct Entry {
    int32_t token;
    int32_t kind;
    Listener listener;
  };
  std::vector<Entry> m_listeners;
  int32_t m_nextToken = 1;
  std::vector<MapFilterRect> m_filterRects;
};

}  // namespace veld
