// The player of one Lottie composition: it owns the parsed composition and
// the root layer record, the live play state and the queue through which
// another thread's calls reach it. Each frame it turns wall-clock time (or
// an explicit progress) into a frame and a progress in [0, 1], with speed,
// repeats, marker play lists and play segments, and places the animation on
// the screen with a placement matrix. Created and driven only by the Lottie
// object (LottieImpl).
#pragma once

#include <cjson/cJSON.h>
#include <stdint.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lottie/lottie_archive_reader.h"
#include "lottie/lottie_composition.h"
#include "lottie/lottie_matrix.h"
#include "lottie/lottie_ref.h"
#include "lottie/lottie_render_param.h"
#include "lottie/lottie_resource_source.h"
#include "lottie/lottie_state.h"
#include "lottie/render/lottie_texture_manager.h"
#include "render/base/message_queue.h"

namespace orvo {
namespace lottie {

class CompositionLayer;

// Flags of the player.
inline constexpr uint32_t kLottieFlagLoaded = 1u << 0;
inline constexpr uint32_t kLottieFlagBusy = 1u << 1;

// Modes of a play segment: what is shown once its passes are done.
inline constexpr int32_t kSegmentShowStart = 0;
inline constexpr int32_t kSegmentShowEnd = 1;
inline constexpr int32_t kSegmentShowNothing = 2;
inline constexpr int32_t kSegmentRestart = 3;

// Kinds of a layer image replacement.
inline constexpr int32_t kReplaceForeground = 1;
inline constexpr int32_t kReplaceBackground = 2;

// What replaces the image of the foreground or background layer: the
// asset's new file name, the texture that stands in for it (none: the
// package's image of that name) and the texture coordinates of its four
// corners (eight values; others map the whole texture). With hasColor the
// layer's texels are tinted toward `color` (bytes a, r, g, b from the
// lowest) in proportion to its alpha, keeping the texel alpha. With noImage
// the layer only takes the new file name.
struct LottieLayerImage {
  bool hasColor = false;
  uint32_t color = 0;
  std::string imageName;
  bool noImage = false;
  std::vector<float> values;
  vitrel::SmartPtr<vitrel::Texture> texture;
};

// What a document's header tells before the document is built.
struct LottieHeader {
  float frameRate = 0.0f;
  int32_t startFrame = 0;
  int32_t endFrame = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Frame rate, range and size of a document, read without building it.
// Any thread.
class LottieDocumentHeader {
 public:
  void read(const cJSON* document);
  // The last header read (frame rate 0 before one).
  LottieHeader get() const;

 private:
  mutable std::mutex m_mutex;
  LottieHeader m_header;
};

// The wall clock of the player in milliseconds.
using LottieClock = std::function<int64_t()>;

class LottieAnimationImpl {
 public:
  LottieAnimationImpl();
  ~LottieAnimationImpl();
  LottieAnimationImpl(const LottieAnimationImpl&) = delete;
  LottieAnimationImpl& operator=(const LottieAnimationImpl&) = delete;

  // The host clock (orvo_app) unless a test gives its own.
  void setClock(LottieClock clock);
  int64_t now() const;

  // The header of the last document handed over; the getters answer it
  // until a composition is loaded.
  LottieDocumentHeader& documentHeader() { return m_header; }
  // False (nothing changed) for a document that does not parse.
  bool loadComposition(const cJSON* document);
  // Drops composition and root layer (the reload of a queued document).
  void unload();
  void resetState();
  void resetProgress();
  // Moves a running time base so that time-driven playing continues at
  // `now` (-1 the time of the last time-driven frame, the clock before
  // one) from the frame shown, after a time in which the animation held its
  // frame.
  void resumeAt(int64_t now);

  void setLottieState(const LottieState& state);
  LottieState& getState() { return m_state; }
  const LottieState& getState() const { return m_state; }

  // Speeds at or below zero, or not finite, are refused (false).
  bool setSpeed(float speed);
  void setRotation(float degrees);
  // Clamps the range into the composition; false (nothing changed) when
  // max < min. A new range moves the time base to continue from the frame
  // shown; the range it has already leaves the time base alone.
  bool setFrameRange(int32_t minFrame, int32_t maxFrame);
  // Shows `frame` (clamped to the range) and moves the time base (on the
  // time of the last time-driven frame) so that time-driven playing
  // continues from it; `rebase` moves it even when the
  // frame is the one shown.
  void seekFrame(int32_t frame, bool rebase);
  bool setStopedFrame(int32_t frame);
  void setMarkers(const std::vector<MarkerInfo>& markers);
  void clearMarkers();
  void playSegment(int32_t mode, float from, float to);
  void resetSegment();
  void setDrawFrame(int32_t frame);
  int32_t getDisplayFrame() const { return m_drawFrame >= 0 ? m_drawFrame : m_state.currentFrame; }
  // Image layers built over an earlier loader (or none) look their images
  // up again at their next record.
  void setTextureLoader(const LottieSourceRef& loader) { m_textureLoader = loader; }
  LottieResourceSource* getTextureLoader() const { return m_textureLoader.Get(); }
  void clearTextures();
  void setLayerSizes(const std::vector<LottieCustomSize>& sizes);
  const std::vector<LottieCustomSize>& getLayerSizes() const { return m_layerSizes; }
  void replaceLayerImage(int32_t kind, const LottieLayerImage& replacement);

  // One frame: queued messages, then the frame and progress for `now` (-1
  // the clock) or the explicit `progress` (-1 time-driven).
  void update(const LottieRenderParam* params, int64_t now, float progress);
  void preRender(const LottieRenderParam* params);
  // Places the animation with `placement` (the render side's copy of the
  // state's placement fields).
  void draw(const LottieRenderParam* params, const LottieState& placement);
  static Matrix computePlacement(const LottieState& placement, float width, float height);
  // The textures and the alpha the layer tree draws with.
  LottieDrawContext& drawContext() { return m_draw; }
  CompositionLayer* rootComposition() const { return m_rootComposition.get(); }

  // Composition values, or the header's before loading.
  int32_t getStartFrame() const;
  int32_t getEndFrame() const;
  float getFrameRate() const;
  int32_t getWidth() const;
  int32_t getHeight() const;

  uint32_t getFlags() const { return m_flags.load(std::memory_order_acquire); }
  void setBusy(bool busy);
  bool isLoaded() const { return (getFlags() & kLottieFlagLoaded) != 0; }
  const Composition* composition() const { return m_composition.get(); }
  const LayerModel* rootLayer() const { return m_rootLayer.Get(); }
  vitrel::MessageQueue& messageQueue() { return m_messageQueue; }
  const Matrix& placement() const { return m_placement; }
  // The progress the last update handed to the layer tree; -1 none.
  float lastProgress() const { return m_lastProgress; }
  int32_t segmentMode() const { return m_segmentMode; }
  bool segmentActive() const { return m_segmentActive; }

 private:

  float frameDuration() const;
  void buildRootLayer();
  void applyMarker();
  void setMinAndMaxFrame(const std::string& name);
  int32_t frameAfterEnd() const;
  float progressOf(int32_t frame) const;
  float frameProgressFromTime(int64_t now);
  void computeProgress(float* progress, int64_t now);
  // The layer tree's side of a frame.
  void recordFrame(const LottieRenderParam* params, float progress);

  std::unique_ptr<Composition> m_composition;
  LottieRef<LayerModel> m_rootLayer;
  LottieState m_state;
  Matrix m_placement;
  LottieSourceRef m_textureLoader;
  std::atomic<uint32_t> m_flags{0};
  bool m_applyMarkerPending = false;
  float m_segmentStart = -1.0f;
  float m_segmentEnd = -1.0f;
  bool m_segmentActive = false;
  int32_t m_segmentMode = 0;
  vitrel::MessageQueue m_messageQueue;
  LottieDocumentHeader m_header;
  int32_t m_drawFrame = -1;
  float m_lastProgress = -1.0f;
  std::vector<LottieCustomSize> m_layerSizes;
  std::map<std::string, LottieLayerImage> m_replacedImages;
  LottieClock m_clock;
  // The time of the last time-driven frame; -1 before one.
  int64_t m_lastFrameTime = -1;
  // A seek before the first time-driven frame: how far (ms) into the range
  // that frame starts.
  double m_pendingSeekOffset = 0.0;
  LottieDrawContext m_draw;
  std::unique_ptr<CompositionLayer> m_rootComposition;
};

}  // namespace lottie
}  // namespace orvo
