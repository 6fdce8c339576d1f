/*
 * Puts a thread-aware front on LottieAnimationImpl. With no update thread set, calls act on the
 * animation at once; otherwise document, texture, image, size and segment calls post a message
 * that carries its arguments, and its Handle makes the change later (setJson has one exception).
 * Frame calls hold m_frameMutex and are counted in m_calls, which also carries the mark of a
 * pending destroy, so a destroy during a frame call leaves the deletion to the last one running.
 * The state setters are not queued and act directly in both modes.
 */
#include "lottie/lottie_impl.h"

#include <math.h>

#include <utility>

#include "lottie/lottie_json.h"
#include "lottie/lottie_log.h"

namespace orvo {
namespace lottie {

namespace {

// The low 30 bits of m_calls count the running frame calls; the mask strips the kDeletePending
// mark.
constexpr int32_t kCallCountMask = (1 << 30) - 1;

struct CJsonDocumentDeleter {
  void operator()(cJSON* document) const { cJSON_Delete(document); }
};
using OwnedDocument = std::unique_ptr<cJSON, CJsonDocumentDeleter>;

// The target is a plain pointer that the message does not own, so a message must not be handled
// after its animation is gone.
class LottieMessage : public vitrel::QueuedMessage {
 public:
  LottieMessage(int16_t messageType, LottieAnimationImpl* target) : m_target(target) { type = messageType; }

 protected:
  LottieAnimationImpl* m_target;
};

class ReplaceImagesMessage : public LottieMessage {
 public:
  ReplaceImagesMessage(LottieAnimationImpl* target, const std::map<int32_t, LottieLayerImage>& images)
      : LottieMessage(kLottieMsgReplaceImages, target), m_images(images) {}
  void Handle() override {
    for (const auto& entry : m_images) m_target->replaceLayerImage(entry.first, entry.second);
  }

 private:
  std::map<int32_t, LottieLayerImage> m_images;
};

class SetJsonMessage : public LottieMessage {
 public:
  SetJsonMessage(LottieAnimationImpl* target, OwnedDocument document)
      : LottieMessage(kLottieMsgSetJson, target), m_document(std::move(document)) {}
  void Handle() override {
    // The old layer tree, the textures and the playing state go before the new document is loaded.
    // The result of the load is not reported: the caller of setJson was told only that the
    // document was queued.
    if (m_target->isLoaded()) {
      m_target->unload();
      m_target->clearTextures();
      m_target->resetState();
    }
    m_target->loadComposition(m_document.get());
  }

 private:
  OwnedDocument m_document;
};

class SetTextureLoaderMessage : public LottieMessage {
 public:
  SetTextureLoaderMessage(LottieAnimationImpl* target, LottieResourceSource* loader)
      : LottieMessage(kLottieMsgSetTextureLoader, target), m_loader(loader) {}
  void Handle() override {
    m_target->clearTextures();
    m_target->setTextureLoader(m_loader);
  }

 private:
  LottieSourceRef m_loader;
};

class ClearTexturesMessage : public LottieMessage {
 public:
  explicit ClearTexturesMessage(LottieAnimationImpl* target) : LottieMessage(kLottieMsgClearTextures, target) {}
  void Handle() override { m_target->clearTextures(); }
};

class SetCustomSizesMessage : public LottieMessage {
 public:
  SetCustomSizesMessage(LottieAnimationImpl* target, const std::vector<LottieCustomSize>& sizes)
      : LottieMessage(kLottieMsgSetCustomSizes, target), m_sizes(sizes) {}
  // setLayerSizes returns at once without a root layer, so sizes handled before a layer tree
  // exists are dropped, not kept for later.
  void Handle() override { m_target->setLayerSizes(m_sizes); }

 private:
  std::vector<LottieCustomSize> m_sizes;
};

class PlaySegmentMessage : public LottieMessage {
 public:
  PlaySegmentMessage(LottieAnimationImpl* target, float from, float to, uint32_t mode)
      : LottieMessage(kLottieMsgPlaySegment, target), m_from(from), m_to(to), m_mode(mode) {}
  void Handle() override {
    // A negative start stands for the current frame at the time of handling, not of posting: if -1
    // was posted and currentFrame is 42 by now, the segment starts at 42.
    const float from = m_from < 0.0f ? static_cast<float>(m_target->getState().currentFrame) : m_from;
    m_target->playSegment(static_cast<int32_t>(m_mode), from, m_to);
  }

 private:
  float m_from;
  float m_to;
  uint32_t m_mode;
};

}  // namespace

// Releasing the pointer goes through destroy() instead of a plain delete, so a frame call still
// running is not left with a deleted object.
void LottieImplDeleter::operator()(LottieImpl* impl) const {
  if (impl != nullptr) impl->destroy();
}

LottieImplPtr LottieImpl::Create() { return LottieImplPtr(new LottieImpl()); }

// m_placement is built from the pointer m_animation holds, so m_animation must be declared before
// it in the class.
LottieImpl::LottieImpl()
    : m_animation(std::make_unique<LottieAnimationImpl>()),
      m_placement(std::make_unique<LottiePlacement>(m_animation.get(), &m_threads)) {}

LottieImpl::~LottieImpl() = default;

void LottieImpl::destroy() {
  // One atomic step sets the mark and reads the count, so no call can end unnoticed between the
  // two.
  const int32_t before = m_calls.fetch_or(kDeletePending, std::memory_order_acq_rel);
  const int32_t running = before & kCallCountMask;
  if (running == 0) {
    delete this;
    return;
  }
  VITREL_REPORT(kLottieLogTag, "LottieImpl::~LottieImpl[%p] Unsafe destroy. nRefCount[%d] _bThreadSafe[%d] \n",
                static_cast<void*>(this), running, isThreadSafe() ? 1 : 0);
}

void LottieImpl::enterGuarded() {
  m_calls.fetch_add(1, std::memory_order_acq_rel);
  m_animation->setBusy(true);
}

void LottieImpl::leaveGuarded() {
  // The busy mark is cleared while this call still counts. After the fetch_sub a destroy() on
  // another thread may find no call running and delete the object, so members must not be touched
  // from there on.
  if ((m_calls.load(std::memory_order_acquire) & kCallCountMask) == 1) m_animation->setBusy(false);
  const int32_t before = m_calls.fetch_sub(1, std::memory_order_acq_rel);
  // The destroy that came during this call left the deletion to it.
  if (before == (kDeletePending | 1)) delete this;
}

int32_t LottieImpl::runningCalls() const { return m_calls.load(std::memory_order_acquire) & kCallCountMask; }

int32_t LottieImpl::setJson(const cJSON* document) {
  if (document == nullptr) return kLottieJsonRefused;
  // The direct path needs an animation that is not thread-safe, or a call on the update thread
  // while no flag is set. It locks m_frameMutex, which is not recursive, so code running inside a
  // frame call must not take this path on the same thread.
  const bool direct = !isThreadSafe() || (vitrel::CurrentThreadId() == getUpdateThreadId() && getFlags() == 0);
  if (direct) {
    std::lock_guard<std::mutex> frame(m_frameMutex);
    return m_animation->loadComposition(document) ? kLottieJsonLoaded : kLottieJsonRefused;
  }
  // The caller keeps its document; the message owns this deep copy and frees it.
  OwnedDocument copy(cJSON_Duplicate(document, 1));
  if (copy == nullptr) return kLottieJsonRefused;
  // A document without frames to play is refused before its header would
  // replace the one the getters answer.
  LottieDocumentHeader header;
  header.read(copy.get());
  const LottieHeader read = header.get();
  if (!(read.frameRate > 0.0f) || !isfinite(read.frameRate) || read.endFrame < read.startFrame) {
    return kLottieJsonRefused;
  }
  // The getters can answer for the new document before the message is handled. The header must be
  // read here, because the next line moves the copy away.
  m_animation->documentHeader().read(copy.get());
  m_animation->messageQueue().Post(std::make_unique<SetJsonMessage>(m_animation.get(), std::move(copy)));
  return kLottieJsonQueued;
}

void LottieImpl::setTextureLoader(LottieResourceSource* loader) {
  if (loader == nullptr) return;
  if (!isThreadSafe()) {
    m_animation->clearTextures();
    m_animation->setTextureLoader(LottieSourceRef(loader));
    return;
  }
  m_animation->messageQueue().Post(std::make_unique<SetTextureLoaderMessage>(m_animation.get(), loader));
}

void LottieImpl::clearTextures() {
  if (!isThreadSafe()) {
    m_animation->clearTextures();
    return;
  }
  m_animation->messageQueue().Post(std::make_unique<ClearTexturesMessage>(m_animation.get()));
}

void LottieImpl::setThreadIds(uint64_t updateThreadId, uint64_t glThreadId) {
  m_threads.updateThreadId.store(updateThreadId, std::memory_order_release);
  m_threads.glThreadId.store(glThreadId, std::memory_order_release);
  m_animation->messageQueue().BindThread(updateThreadId);
  // Stored last, so a thread that reads it as set with acquire order also finds both ids stored
  // and the queue bound. Passing kNoThreadId as the update thread turns queueing off again.
  m_threads.threadSafe.store(updateThreadId != vitrel::kNoThreadId, std::memory_order_release);
}

void LottieImpl::resetState() {
  m_animation->resetState();
  m_placement->copyFromLiveState();
}

int32_t LottieImpl::setLottieState(const LottieState& state) {
  // A refused state changes nothing. The lowest repeat count accepted is -1, and a negative
  // stopedFrame skips the range test: with frames 10 to 50, -1 passes and 60 is refused.
  if (state.repeatCount <= -2) return kLottieBadRepeatCount;
  if (state.maxFrame < state.minFrame) return kLottieBadRange;
  if (state.stopedFrame >= 0 && (state.stopedFrame < state.minFrame || state.stopedFrame > state.maxFrame)) {
    return kLottieBadStopedFrame;
  }
  m_animation->setLottieState(state);
  // render() draws with the placement's copy, not the live state, so the copy is refreshed after
  // the change.
  m_placement->copyFromLiveState();
  return kLottieOk;
}

bool LottieImpl::setSpeed(float speed) { return m_animation->setSpeed(speed); }

int32_t LottieImpl::setRepeatCount(int32_t count) {
  if (count < kLottieRepeatForever) return kLottieBadRepeatCount;
  m_animation->getState().repeatCount = count;
  return kLottieOk;
}

int32_t LottieImpl::setMinFrame(int32_t frame) {
  // The new bound is passed together with the current one of the other end, so the range is judged
  // as a pair.
  return m_animation->setFrameRange(frame, m_animation->getState().maxFrame) ? kLottieOk : kLottieBadRange;
}

int32_t LottieImpl::setMaxFrame(int32_t frame) {
  return m_animation->setFrameRange(m_animation->getState().minFrame, frame) ? kLottieOk : kLottieBadRange;
}

int32_t LottieImpl::setStopedFrame(int32_t frame) {
  return m_animation->setStopedFrame(frame) ? kLottieOk : kLottieBadStopedFrame;
}

void LottieImpl::setMarkers(const std::vector<MarkerInfo>& markers) {
  m_animation->setMarkers(markers);
  m_animation->resetProgress();
}

void LottieImpl::clearMarkers() {
  m_animation->clearMarkers();
  m_animation->setFrameRange(m_animation->getStartFrame(), m_animation->getEndFrame());
  m_animation->resetProgress();
}

void LottieImpl::getSize(int32_t* width, int32_t* height) const {
  *width = m_animation->getWidth();
  *height = m_animation->getHeight();
}

void LottieImpl::updateFrame(const LottieRenderParam* params, int64_t timeMs, float progress) {
  enterGuarded();
  {
    // The inner block releases m_frameMutex before leaveGuarded(), which may delete this object
    // and the mutex with it.
    std::lock_guard<std::mutex> frame(m_frameMutex);
    m_animation->update(params, timeMs, progress);
  }
  leaveGuarded();
}

void LottieImpl::preRenderFrames(const LottieRenderParam* params) {
  enterGuarded();
  {
    std::lock_guard<std::mutex> frame(m_frameMutex);
    m_animation->preRender(params);
  }
  leaveGuarded();
}

void LottieImpl::render(const LottieRenderParam* params) {
  enterGuarded();
  {
    std::lock_guard<std::mutex> frame(m_frameMutex);
    // The loaded check is made under the lock, so a direct setJson cannot be halfway through its
    // load at this point.
    if (m_animation->isLoaded()) m_animation->draw(params, m_placement->renderCopy());
  }
  leaveGuarded();
}

void LottieImpl::replaceImages(const std::map<int32_t, LottieLayerImage>& images) {
  if (!isThreadSafe()) {
    for (const auto& entry : images) m_animation->replaceLayerImage(entry.first, entry.second);
    return;
  }
  m_animation->messageQueue().Post(std::make_unique<ReplaceImagesMessage>(m_animation.get(), images));
}

void LottieImpl::setCustomSizes(const std::vector<LottieCustomSize>& sizes) {
  // An empty list is ignored, so it cannot be used to take back earlier sizes.
  if (sizes.empty()) return;
  if (!isThreadSafe()) {
    m_animation->setLayerSizes(sizes);
    return;
  }
  m_animation->messageQueue().Post(std::make_unique<SetCustomSizesMessage>(m_animation.get(), sizes));
}

void LottieImpl::playSegment(int32_t mode, float from, float to) {
  if (!isThreadSafe()) {
    m_animation->playSegment(mode, from, to);
    return;
  }
  m_animation->messageQueue().Post(
      std::make_unique<PlaySegmentMessage>(m_animation.get(), from, to, static_cast<uint32_t>(mode)));
}

void LottieImpl::playSegmentFromCurrent(int32_t mode, float to) {
  if (!isThreadSafe()) {
    m_animation->playSegment(mode, static_cast<float>(m_animation->getState().currentFrame), to);
    return;
  }
  // The current frame may move before the message is handled, so it is not read here; -1 makes the
  // handler look it up.
  m_animation->messageQueue().Post(
      std::make_unique<PlaySegmentMessage>(m_animation.get(), -1.0f, to, static_cast<uint32_t>(mode)));
}

}  // namespace lottie
}  // namespace orvo
