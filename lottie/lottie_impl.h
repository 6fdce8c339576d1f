// The Lottie player: one animation with its frame range, playback and
// transform settings, custom layer sizes, image source and the render
// set-up of the view it draws into.
//
// Placeholder: keeps its state (the loaded document's frame range, size and
// rate, every setting) and draws nothing; Render answers failure.
#pragma once

#include <cjson/cJSON.h>
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lottie/lottie_archive_reader.h"
#include "lottie/lottie_resource_source.h"

namespace vitrel {
class ResourceQueue;
}  // namespace vitrel

namespace orvo {
namespace lottie {

// A named frame segment of a composition, played `repeatCount` times; the
// player resolves the name to its frame range.
struct MarkerInfo {
  int32_t repeatCount = 0;
  std::string name;
};

inline bool operator==(const MarkerInfo& a, const MarkerInfo& b) {
  return a.repeatCount == b.repeatCount && a.name == b.name;
}

// What the player reports of an animation.
struct LottieState {
  // The frame shown; -1 while no animation is loaded.
  int32_t frame = -1;
  // The last frame of the range that plays (the maximum frame).
  int32_t lastFrame = 0;
  int32_t minFrame = 0;
  int32_t totalFrames = 0;
  float frameRate = 0.0f;
  int32_t width = 0;
  int32_t height = 0;
  int32_t repeatCount = 0;
  float speed = 1.0f;
  int32_t playing = 0;
  // What a user of the player asks of it (a play context's state): the
  // anchor, the bounds the frame window is clamped to, and the frame to
  // stop at (-2 the maximum frame, -1 none).
  float anchorX = 0.0f;
  float anchorY = 0.0f;
  int32_t playRange[2] = {0, 0};
  int32_t stoppedFrame = -1;
  // How the user wants it drawn: the screen point it is anchored at, its
  // scale, rotation in degrees, alpha, the pair of axis scales, the flip
  // (0 none, 1 horizontal, 2 vertical, 3 both), and the markers to play
  // with the flag that says they changed since the player took them.
  float screenX = 0.0f;
  float screenY = 0.0f;
  float scale = 1.0f;
  float rotation = 0.0f;
  float alpha = 1.0f;
  float axisScaleX = 1.0f;
  float axisScaleY = 1.0f;
  int32_t flipType = 0;
  std::vector<MarkerInfo> markers;
  bool markersChanged = false;
};

class LottieImpl {
 public:
  // Answers of the setters.
  static constexpr int32_t kOk = 0;
  static constexpr int32_t kNotLoaded = 1;
  static constexpr int32_t kBadRange = 2;
  static constexpr int32_t kFailed = 3;
  // Play states of PlayState.
  static constexpr int32_t kStopped = 0;
  static constexpr int32_t kPlaying = 1;

  LottieImpl();
  ~LottieImpl();
  LottieImpl(const LottieImpl&) = delete;
  LottieImpl& operator=(const LottieImpl&) = delete;

  // Takes the frame range ("ip", "op"), rate ("fr") and size ("w", "h") of
  // an animation document; false (nothing changed) for one without a
  // usable range.
  bool Load(const cJSON* document);
  bool IsLoaded() const { return m_loaded; }
  void SetResourceSource(LottieResourceSource* source) { m_source = LottieSourceRef(source); }
  LottieResourceSource* GetResourceSource() const { return m_source.Get(); }

  void SetupRender(vitrel::ResourceQueue* queue) { m_queue = queue; }
  // `first` as a 32-bit value of -1 keeps the current first setting.
  void SetupRenderSettings(int64_t first, int64_t second);
  vitrel::ResourceQueue* GetResourceQueue() const { return m_queue; }
  int64_t GetFirstSetting() const { return m_firstSetting; }
  int64_t GetSecondSetting() const { return m_secondSetting; }

  // The state of animation `index` (0, the loaded one; others have none).
  LottieState GetState(int32_t index) const;
  // Applies a state: kNotLoaded without an animation, kBadRange for a range
  // outside the animation or upside down, kFailed for a frame outside the
  // range; else kOk.
  int32_t SetState(const LottieState& state);

  int32_t GetCurrentFrame() const { return m_state.frame; }
  // kOk, or kFailed for a frame outside the range or no animation.
  int32_t SetCurrentFrame(int32_t frame);
  int32_t GetMinFrame() const { return m_state.minFrame; }
  int32_t GetMaxFrame() const { return m_state.lastFrame; }
  // Each answers kOk, or kFailed for a bound outside the animation or past
  // the other bound. The current frame is pulled into the new range.
  int32_t SetMinFrame(int32_t frame);
  int32_t SetMaxFrame(int32_t frame);
  // The current frame at `progress` (0..1) of the range.
  int32_t Seek(float progress);

  void Play() { m_state.playing = kPlaying; }
  void Stop() { m_state.playing = kStopped; }
  // Back to the first frame of the range.
  void Rewind();
  int32_t PlayState() const { return m_state.playing; }

  // Non-finite values are ignored.
  void SetSpeed(float speed);
  float GetSpeed() const { return m_state.speed; }
  void SetRepeatCount(int32_t count) { m_state.repeatCount = count; }
  int32_t GetRepeatCount() const { return m_state.repeatCount; }
  void SetPosition(int32_t left, int32_t top) {
    m_left = left;
    m_top = top;
  }
  void GetPosition(int32_t* left, int32_t* top) const {
    *left = m_left;
    *top = m_top;
  }
  void SetAnchor(float x, float y);
  void GetAnchor(float* x, float* y) const {
    *x = m_anchorX;
    *y = m_anchorY;
  }
  void SetScale(float scale);
  float GetScale() const { return m_scale; }
  void SetRotation(float rotation);
  float GetRotation() const { return m_rotation; }
  void SetFlipType(int32_t flip) { m_flipType = flip; }
  int32_t GetFlipType() const { return m_flipType; }
  void SetCustomLayerSizes(const std::vector<LottieLayerSize>& sizes) { m_layerSizes = sizes; }
  const std::vector<LottieLayerSize>& GetCustomLayerSizes() const { return m_layerSizes; }
  // Replaces the image asset `assetId` of the animation (null removes the
  // replacement).
  void ReplaceImage(const std::string& assetId, std::shared_ptr<LottieImageAsset> image);
  size_t ReplacedImageCount() const { return m_replacedImages.size(); }

  // Placeholder: draws nothing; false.
  bool Render(void* target, int32_t layer, float alpha);
  // Placeholder: advances nothing; false.
  bool Advance(int64_t timeMs);

  // Drops the animation and the image source.
  void Release();

 private:
  bool m_loaded = false;
  LottieState m_state;
  LottieSourceRef m_source;
  vitrel::ResourceQueue* m_queue = nullptr;
  int64_t m_firstSetting = 0;
  int64_t m_secondSetting = -1;
  int32_t m_left = 0;
  int32_t m_top = 0;
  float m_anchorX = 0.0f;
  float m_anchorY = 0.0f;
  float m_scale = 1.0f;
  float m_rotation = 0.0f;
  int32_t m_flipType = 0;
  std::vector<LottieLayerSize> m_layerSizes;
  std::map<std::string, std::shared_ptr<LottieImageAsset>> m_replacedImages;
};

}  // namespace lottie
}  // namespace orvo
