// The frame requests of a view: render requests and frame-rate requests go
// to the framework's render-request component, frame counts and the frame
// threshold to the main map's frame-buffer control; each does nothing
// without its service. It also keeps what waits for frames: the frame-end
// completion report and the level-of-detail fades. The core user
// parameters own it.
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <atomic>

#include "map_base/core/param/lod_fade_state.h"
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

  // The frame-end completion of boolean state 6: whoever set the state
  // reports (from any thread) that what the frame end waits for is done;
  // the render-2D end node takes the report once while the state is set.
  void ReportFrameEndComplete() { m_frameEndComplete.store(true, std::memory_order_release); }
  bool TakeFrameEndComplete() { return m_frameEndComplete.exchange(false, std::memory_order_acq_rel); }

  // The view's level-of-detail fades, which ask for frames while they run.
  LodFadeState& GetLodFades() { return m_lodFades; }

 private:
  maco::MainMapFrameControl* m_frameControl = nullptr;  // not owned
  vitrel::SmartPtr<vitrel::UpdateList> m_updates = vitrel::MakeSmart<vitrel::UpdateList>();
  std::atomic<bool> m_frameEndComplete{false};
  LodFadeState m_lodFades;
};
