// The canvas views the map controller makes, as the render devices host
// them: each view is registered with the device of its map, which attaches
// it to its render system on the render thread and, when the view is given
// back, tears down its render side there before it is deleted.
#pragma once

#include <stdint.h>

#include <map>
#include <memory>
#include <mutex>

#include "render/base/ref_counted.h"

namespace canvas_2d {
class CanvasView;
}  // namespace canvas_2d

namespace veld {

class CanvasViewHost;

// What a view and its host share: the view while the host lives, and the
// view handed over for deletion once its user gave it back.
struct CanvasViewLink : public vitrel::RefCounted {
  std::mutex mutex;
  canvas_2d::CanvasView* view = nullptr;
  CanvasViewHost* host = nullptr;  // null once the device deleted the host
  std::unique_ptr<canvas_2d::CanvasView> owned;
  int32_t deviceId = -1;
};

// The controller's live canvas views and their links (any thread).
class CanvasViewHosts {
 public:
  void add(canvas_2d::CanvasView* view, vitrel::SmartPtr<CanvasViewLink> link);
  // The link of `view`, taken out of the table; null when there is none.
  vitrel::SmartPtr<CanvasViewLink> take(canvas_2d::CanvasView* view);
  size_t size();

 private:
  std::mutex m_mutex;
  std::map<canvas_2d::CanvasView*, vitrel::SmartPtr<CanvasViewLink>> m_links;
};

}  // namespace veld
