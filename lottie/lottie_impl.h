// The Lottie object: how the rest of the engine uses one animation. It owns
// the player (LottieAnimationImpl) and hands calls from other threads over:
// once it knows the thread that updates the animation (the map's logic
// thread), calls that change the document, textures, custom sizes or the
// play segment are queued as messages that the update thread runs at the
// start of its next update; plain setters and getters act at once. Drawing
// runs on the render thread from a render-side copy of the placement.
//
// Made and destroyed through Create and LottieImplDeleter: an object
// destroyed while an update or draw runs on another thread is deleted when
// the last of them ends.
#pragma once

#include <cjson/cJSON.h>
#include <stdint.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "lottie/lottie_animation_impl.h"
#include "lottie/lottie_placement.h"
#include "lottie/lottie_state.h"

namespace vitrel {
class ResourceQueue;
}  // namespace vitrel

namespace orvo {
namespace lottie {

// Status answers of the setters.
inline constexpr int32_t kLottieOk = 0;
inline constexpr int32_t kLottieBadRepeatCount = 1;
inline constexpr int32_t kLottieBadRange = 2;
inline constexpr int32_t kLottieBadStopedFrame = 3;

// Message types of the thread hand-off.
inline constexpr int16_t kLottieMsgReplaceImages = 1;
inline constexpr int16_t kLottieMsgSetJson = 2;
inline constexpr int16_t kLottieMsgSetTextureLoader = 3;
inline constexpr int16_t kLottieMsgClearTextures = 4;
inline constexpr int16_t kLottieMsgSetCustomSizes = 5;
inline constexpr int16_t kLottieMsgPlaySegment = 6;

// Answers of setJson.
inline constexpr int32_t kLottieJsonRefused = 0;
inline constexpr int32_t kLottieJsonLoaded = 1;
// Handed to the update thread: the header answers until its next update
// builds the document.
inline constexpr int32_t kLottieJsonQueued = 2;

class LottieImpl;

struct LottieImplDeleter {
  void operator()(LottieImpl* impl) const;
};
using LottieImplPtr = std::unique_ptr<LottieImpl, LottieImplDeleter>;

class LottieImpl {
 public:
  static LottieImplPtr Create();

  // kLottieJsonLoaded, kLottieJsonQueued, or kLottieJsonRefused for no
  // document, a direct load that failed or a queued one whose header has no
  // frame rate above 0.
  int32_t setJson(const cJSON* document);
  void setTextureLoader(LottieResourceSource* loader);
  void clearTextures();
  void setThreadIds(uint64_t updateThreadId, uint64_t glThreadId);
  // The framework's GPU resource queue, for the textures of the animation.
  void setResourceQueue(vitrel::ResourceQueue* queue) { m_resourceQueue.store(queue, std::memory_order_release); }
  vitrel::ResourceQueue* getResourceQueue() const { return m_resourceQueue.load(std::memory_order_acquire); }
  // The image source the player took last (the queued one once it ran).
  LottieResourceSource* getTextureLoader() const { return m_animation->getTextureLoader(); }
  void resetState();
  int32_t setLottieState(const LottieState& state);
  const LottieState& getLottieState() const { return m_animation->getState(); }
  // Speeds at or below zero, or not finite, change nothing (false).
  bool setSpeed(float speed);
  float getSpeed() const { return m_animation->getState().speed; }
  int32_t setRepeatCount(int32_t count);
  int32_t getRepeatCount() const { return m_animation->getState().repeatCount; }
  int32_t setMinFrame(int32_t frame);
  int32_t getMinFrame() const { return m_animation->getState().minFrame; }
  int32_t setMaxFrame(int32_t frame);
  int32_t getMaxFrame() const { return m_animation->getState().maxFrame; }
  int32_t setStopedFrame(int32_t frame);
  int32_t getStopedFrame() const { return m_animation->getState().stopedFrame; }
  float getFrameRate() const { return m_animation->getFrameRate(); }
  void setMarkers(const std::vector<MarkerInfo>& markers);
  void clearMarkers();
  // Offset, anchor, scales, rotation, alpha and flip, with the render-side
  // copy that the draw reads.
  LottiePlacement& placement() { return *m_placement; }
  const LottiePlacement& placement() const { return *m_placement; }
  void getSize(int32_t* width, int32_t* height) const;
  void updateFrame(const LottieRenderParam* params, int64_t timeMs, float progress);
  void preRenderFrames(const LottieRenderParam* params);
  void render(const LottieRenderParam* params);

  void replaceImages(const std::map<int32_t, LottieLayerImage>& images);
  void setCustomSizes(const std::vector<LottieCustomSize>& sizes);
  void playSegment(int32_t mode, float from, float to);
  void playSegmentFromCurrent(int32_t mode, float to);
  int32_t getStartFrame() const { return m_animation->getStartFrame(); }
  int32_t getEndFrame() const { return m_animation->getEndFrame(); }
  int32_t getCurrentFrame() const { return m_animation->getState().currentFrame; }
  uint32_t getFlags() const { return m_animation->getFlags(); }
  int32_t getStatus() const { return kLottieOk; }
  void resetProgress() { m_animation->resetProgress(); }
  // Playing on at `timeMs` (-1 the player's clock) from the frame held.
  void resumeAt(int64_t timeMs) { m_animation->resumeAt(timeMs); }
  void setDrawFrame(int32_t frame) { m_animation->setDrawFrame(frame); }
  // Render thread: the textures that stand in for image assets in the
  // draws until null is handed again (the caller keeps the map).
  void setReplaceTextures(const LottieReplaceTextureMap* textures) {
    m_animation->drawContext().textures.setReplaceTextures(textures);
  }

  bool isThreadSafe() const { return m_threads.isThreadSafe(); }
  // Not thread-safe, or called on the update thread: calls act at once.
  bool actsAtOnce() const { return m_threads.actsAtOnce(); }
  uint64_t getUpdateThreadId() const { return m_threads.updateThreadId.load(std::memory_order_acquire); }
  uint64_t getGlThreadId() const { return m_threads.glThreadId.load(std::memory_order_acquire); }
  // Guarded calls running now.
  int32_t runningCalls() const;
  // For tests: the player and its clock.
  LottieAnimationImpl* animation() { return m_animation.get(); }

 private:
  friend struct LottieImplDeleter;
  // The flag in m_calls that asks the last guarded call to delete.
  static constexpr int32_t kDeletePending = 1 << 30;

  LottieImpl();
  ~LottieImpl();
  LottieImpl(const LottieImpl&) = delete;
  LottieImpl& operator=(const LottieImpl&) = delete;

  // Deletes now, or marks the object for its last guarded call.
  void destroy();
  void enterGuarded();
  // May delete the object (a destroy that waited for this call).
  void leaveGuarded();

  std::unique_ptr<LottieAnimationImpl> m_animation;
  std::atomic<int32_t> m_calls{0};
  LottieThreads m_threads;
  std::atomic<vitrel::ResourceQueue*> m_resourceQueue{nullptr};
  std::unique_ptr<LottiePlacement> m_placement;
  // Keeps an update's changes to the document and layer tree apart from a
  // draw on the render thread.
  std::mutex m_frameMutex;
};

}  // namespace lottie
}  // namespace orvo
