// Where a Lottie animation is drawn: offset, anchor, axis scales, scale,
// rotation, alpha and flip. The renderer pushes them on the render thread
// into a render-side copy that only the draw reads; on the update thread
// (or before the object knows one) they also go into the live play state,
// which the getters read.
#pragma once

#include <stdint.h>

#include <atomic>
#include <mutex>

#include "lottie/lottie_animation_impl.h"
#include "lottie/lottie_state.h"
#include "render/base/message_queue.h"

namespace orvo {
namespace lottie {

// The threads of one Lottie object.
struct LottieThreads {
  std::atomic<bool> threadSafe{false};
  std::atomic<uint64_t> updateThreadId{vitrel::kNoThreadId};
  std::atomic<uint64_t> glThreadId{vitrel::kNoThreadId};

  bool isThreadSafe() const { return threadSafe.load(std::memory_order_acquire); }
  // Not thread-safe, or on the update thread.
  bool actsAtOnce() const {
    return !isThreadSafe() || vitrel::CurrentThreadId() == updateThreadId.load(std::memory_order_acquire);
  }
};

class LottiePlacement {
 public:
  LottiePlacement(LottieAnimationImpl* animation, const LottieThreads* threads)
      : m_animation(animation), m_threads(threads) {}
  LottiePlacement(const LottiePlacement&) = delete;
  LottiePlacement& operator=(const LottiePlacement&) = delete;

  // Values that are not finite are ignored.
  void setOffset(float left, float top);
  void getOffset(float* left, float* top) const;
  void setAnchor(float x, float y);
  void getAnchor(float* x, float* y) const;
  void setScaleXY(float x, float y);
  void getScaleXY(float* x, float* y) const;
  void setScale(float scale);
  float getScale() const { return m_animation->getState().scale; }
  // Rotations above a turn are reduced.
  void setRotation(float rotation);
  float getRotation() const { return m_animation->getState().rotation; }
  void setAlpha(float alpha);
  float getAlpha() const { return m_animation->getState().alpha; }
  void setFlipType(uint32_t flip);
  uint32_t getFlipType() const { return m_animation->getState().flipType; }
  // The live state's placement into the render-side copy (after a new play
  // state on the update thread).
  void copyFromLiveState();
  LottieState renderCopy() const;
  // The renderer's push on the render thread: the placement fields of
  // `state` into the render-side copy alone (values that are not finite
  // are ignored; flip types above 3 keep the old one).
  void setRenderPlacement(const LottieState& state);

 private:
  LottieAnimationImpl* m_animation;
  const LottieThreads* m_threads;
  mutable std::mutex m_mutex;
  LottieState m_render;
};

}  // namespace lottie
}  // namespace orvo
