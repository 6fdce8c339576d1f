// The frame requests of a view: render requests and frame-rate requests go
// to the framework's render-request component, frame counts and the frame
// threshold to the main map's frame-buffer control; each does nothing
// without its service. The core user parameters own it.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include "render/framework/frame_update_list.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace maco {
class MainMapFrameControl;
}  // namespace maco

class CoreFrameRequests {
 public:
  // A frame at the maximum rate at the next rate update, `reason` kept for
  // the log.
  static void RequireRender(vitrel::Framework* framework, int32_t reason);
  // For the next rate update only: at least `value` frames per second,
  // under `key`.
  static void RequireRenderEx(vitrel::Framework* framework, int32_t key, int32_t value);
  // The control's count of unchanged frames drops to at most `count`.
  void RequireRenderFrames(int32_t count);
  // The control's threshold := `value`.
  void RequireFrameValue(int32_t value);
  // int 8 (frames since the map state changed) := 0.
  static void NotifyStateChanged(vitrel::Framework* framework);

  // The main map's frame-buffer control (not owned; set by the view's
  // application framework).
  void SetFrameBufferControl(maco::MainMapFrameControl* control) { m_frameControl = control; }
  maco::MainMapFrameControl* GetFrameBufferControl() const { return m_frameControl; }

  // The per-frame update list: items queued on the logic thread (AddOnce)
  // get their logic update at the frame's commit, and their render update
  // at the beginning of the render that draws that frame (the view's user
  // parameters run both passes from the framework's frame lists 1 and 2).
  vitrel::UpdateList* GetUpdateList() const { return m_updates.Get(); }

 private:
  maco::MainMapFrameControl* m_frameControl = nullptr;  // not owned
  vitrel::SmartPtr<vitrel::UpdateList> m_updates = vitrel::MakeSmart<vitrel::UpdateList>();
};
