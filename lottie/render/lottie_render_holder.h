// Three play contexts of one Lottie animation shared by its owner and its
// renderer: the owner writes the logic-side context during layout and
// publishes it at the frame's commit (the middle one takes a copy), as an
// item of the view's per-frame update list whose logic update publishes; the
// renderer acquires on the render thread (the middle swaps with the render
// side when a publish came in) and draws from the render-side context. No
// context is read by both threads at once.
#pragma once

#include <stdint.h>

#include <mutex>

#include "lottie/lottie_play_context.h"
#include "render/base/ref_counted.h"
#include "render/framework/frame_update_list.h"

namespace orvo {
namespace lottie {

// Holder modes: 0 guarded by the mutex, 2 single-threaded (no lock).
inline constexpr uint16_t kRenderHolderLocked = 0;
inline constexpr uint16_t kRenderHolderSingleThread = 2;
// Publish flag values: a publish waits for the render side, or was taken.
inline constexpr uint16_t kRenderHolderPublished = 1;
inline constexpr uint16_t kRenderHolderTaken = 0x1110;

class LottieRenderHolder : public vitrel::UpdateItem {
 public:
  explicit LottieRenderHolder(uint16_t mode = kRenderHolderLocked) : m_mode(mode) {}

  // Logic thread: hands the logic-side context over.
  virtual void publish();
  // Render thread: takes the last published context, if a new one came.
  virtual void acquire();
  // The update list's logic pass (the frame's commit): publishes.
  void LogicUpdate() override { publish(); }

  LottiePlayContext& logicContext() { return m_contexts[m_logic]; }
  const LottiePlayContext& renderContext() const { return m_contexts[m_render]; }
  uint16_t publishFlag() const { return m_flag; }

 protected:
  ~LottieRenderHolder() override {}

 private:
  std::mutex m_mutex;
  LottiePlayContext m_contexts[3];
  const int32_t m_logic = 0;
  int32_t m_middle = 1;
  int32_t m_render = 2;
  uint16_t m_mode;
  uint16_t m_flag = kRenderHolderTaken;
};

}  // namespace lottie
}  // namespace orvo
