// The per-frame parameters of a card element on their way to the render
// thread: three blocks (write, ready, render) handed on under a mutex. The
// element writes the write block on the logic thread and puts the buffers
// on the frame's update list; publishing at frame commit swaps write and
// ready; the renderer acquires before it draws (swapping ready and render)
// and reads only the render block.
#pragma once

#include <stdint.h>

#include <memory>

#include "qtk/lock.h"
#include "render/base/ref_counted.h"

namespace veld {

struct MapCardParamBlock {
  float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float colorA[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float colorB[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// Hand-off modes: 0 under the mutex (card elements), 1 also waiting until
// the previous data was consumed, 2 without a mutex.
inline constexpr uint16_t kCardParamsLocked = 0;
inline constexpr uint16_t kCardParamsWaiting = 1;
inline constexpr uint16_t kCardParamsUnlocked = 2;
// Ready flags: published data waiting, consumed.
inline constexpr uint16_t kCardParamsReady = 1;
inline constexpr uint16_t kCardParamsConsumed = 0x1110;

class MapCardParamBuffers : public vitrel::RefCounted {
 public:
  explicit MapCardParamBuffers(uint16_t mode = kCardParamsLocked);
  ~MapCardParamBuffers() override;

  // Logic thread.
  MapCardParamBlock& writeBlock() { return m_blocks[m_write]; }
  void publish();
  // Render thread: takes published data (true when there was some).
  bool acquire();
  const MapCardParamBlock& renderBlock() const { return m_blocks[m_render]; }
  uint16_t readyFlag() const { return m_ready; }

 private:
  uint16_t m_mode;
  uint16_t m_ready = 0;
  int m_write = 0;
  int m_readyIndex = 1;
  int m_render = 2;
  MapCardParamBlock m_blocks[3];
  std::unique_ptr<qtk::Mutex> m_mutex;
};

}  // namespace veld
