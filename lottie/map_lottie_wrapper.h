// The engine's handle of one Lottie animation: it owns the Lottie object,
// configures it once for the view it draws into, loads it from a resource
// package or JSON text, applies play parameters and forwards the playback
// and placement calls of its users. Effect bundles hold one each;
// components and overlays share them through vitrel::SmartPtr.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lottie/lottie_impl.h"
#include "lottie/lottie_play_params.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace zrc {

// What the wrapper reports of its animation's frames.
struct LottieFrameInfo {
  // The frame shown; -1 while no animation is loaded.
  int32_t frame = -1;
  int32_t minFrame = 0;
  // The last frame of the range that plays.
  int32_t lastFrame = 0;
  int32_t totalFrames = 0;
  float frameRate = 0.0f;
  int32_t width = 0;
  int32_t height = 0;
};

// Kinds of a replacement image.
inline constexpr int32_t kLottieReplaceWithTexture = 0;
inline constexpr int32_t kLottieReplaceNamedOnly = 1;

// One image that an owner puts into an animation: `index` picks the layer
// (1 the "foreground" layer, 2 the "background" one), `kind` whether the
// texture stands in for the image or only the name changes, the texture's
// corner coordinates (eight values), the offset, and the blend mode with
// its colour (blend mode 1 tints the layer toward the colour, bytes a, r,
// g, b from the lowest).
struct LottieReplaceImage {
  int32_t index = 0;
  int32_t kind = kLottieReplaceWithTexture;
  std::string name;
  vitrel::SmartPtr<vitrel::Texture> texture;
  std::vector<float> uv;
  float offsetX = 0.0f;
  float offsetY = 0.0f;
  int32_t blendMode = 0;
  uint32_t color = 0;
};
using LottieReplaceImageList = std::vector<LottieReplaceImage>;

class CMapLottieWrapper : public vitrel::RefCounted {
 public:
  // The configured value before Configure ran.
  static constexpr int32_t kNotConfigured = 2147483647;
  // Play states.
  static constexpr int32_t kStopped = 0;
  static constexpr int32_t kPlaying = 1;
  static constexpr int32_t kNoPlayer = 2;

  static vitrel::SmartPtr<CMapLottieWrapper> Create();
  ~CMapLottieWrapper() override;

  // Once: with a framework, keeps `value` and the two settings (a first
  // setting of -1 as 32 bits keeps 0), hands the framework's resource
  // queue to the Lottie object and gives it the view's logic and GL thread
  // ids when the framework's states hold them. Later calls change nothing.
  void Configure(vitrel::Framework* framework, int32_t value, int64_t setting1, int64_t setting2);
  bool IsConfigured() const { return m_configuredValue != kNotConfigured; }
  // The thread that updates the animation (the view's logic thread) and
  // the GL thread; an update thread other than kNoThreadId makes the
  // Lottie object hand loads from other threads over to it.
  void SetThreadIds(uint64_t updateThreadId, uint64_t glThreadId);
  int32_t GetConfiguredValue() const { return m_configuredValue; }
  int64_t GetFirstSetting() const { return m_firstSetting; }
  int64_t GetSecondSetting() const { return m_secondSetting; }

  // Hands the first document of a resource package (in file-name order) to
  // the Lottie object, an image source over the package (asking
  // `imageProvider` first when there is one) and the package's custom layer
  // sizes. True when an animation was loaded, or, called off the update
  // thread of a thread-safe object, handed over with a header that plays
  // (it is built at the next Advance). No bytes are no package: false, the
  // object left as it was.
  bool LoadFromData(const uint8_t* zipBytes, size_t length, orvo::lottie::LottieResourceSource* imageProvider);
  bool LoadFromJson(const std::string& jsonText);
  // False for text that does not parse to an object (nothing applied).
  bool ApplyStyleJson(const std::string& text);
  // Calls the object's setter of every group the record's flags select.
  void ApplyStyle(const orvo::lottie::LottiePlayParams& record);

  // On the update thread (or before thread ids) the live state; on other
  // threads what the last load and the last frame published: the header of
  // a document handed over, then the frames of the update thread.
  LottieFrameInfo GetFrameInfo(int32_t argument) const;
  // The animation has a frame, and it does not lie past the last frame.
  bool TestState(int32_t argument) const;
  // TestState, and the current frame lies within [min, max].
  bool TestStateInRange(int32_t argument) const;

  int32_t GetCurrentFrame() const;
  // True for a frame within the range of a loaded animation.
  bool SetCurrentFrame(int32_t frame);
  int32_t GetMinFrame() const;
  int32_t GetMaxFrame() const;
  // The object's status answers.
  int32_t SetMinFrame(int32_t frame);
  int32_t SetMaxFrame(int32_t frame);
  // Shows the frame at `progress` (0..1) of the range; kLottieBadRange
  // without an animation or for a progress that is not finite.
  int32_t Seek(float progress);
  float GetFrameRate() const;
  void GetSize(int32_t* width, int32_t* height) const;
  void SetPosition(int32_t left, int32_t top);
  void SetAnchor(float x, float y);
  void SetScale(float scale);
  void SetRotation(float rotation);
  void SetFlipType(int32_t flip);
  void SetSpeed(float speed);
  void SetRepeatCount(int32_t count);
  void SetResourceSource(orvo::lottie::LottieResourceSource* source);
  // Hands the images to the layers they name (a later entry of one index
  // wins); an empty list changes nothing.
  void SetReplaceImages(const LottieReplaceImageList& images);
  void Play();
  // Stops; bit 0 of `flags` also rewinds to the first frame of the range.
  void Stop(int32_t flags);
  int32_t GetPlayState() const;
  // Nothing (false) while not configured or without an animation; else the
  // Lottie object draws through `params`.
  bool Render(const orvo::lottie::LottieRenderParam* params);
  // One update at `timeMs`, time-driven or at an explicit `progress`; it
  // first builds a document handed over from another thread. False while
  // not configured or when no animation is loaded after it.
  bool Advance(const orvo::lottie::LottieRenderParam* params, int64_t timeMs, float progress = -1.0f);

  orvo::lottie::LottieImpl* player() const { return m_player.get(); }

 private:
  CMapLottieWrapper();

  // Hands a document to the Lottie object; true when it was loaded or
  // handed over.
  bool takeJson(const cJSON* document);
  // The frame info of the live state.
  LottieFrameInfo liveFrameInfo() const;
  // Update thread: hands what changed of the live frame info to readers on
  // other threads, unless a header came after `serial` (the header count
  // read before the update).
  void publishFrameInfo(uint32_t serial);
  // A document handed over: its header until the update thread builds it.
  void publishHeader();

  // The frame shown (low half, as a 32-bit value) with the count of
  // headers handed over (high half), in one word: an update publishes its
  // frame only while no header came after it began.
  static uint64_t FrameWord(uint32_t serial, int32_t frame) {
    return static_cast<uint64_t>(serial) << 32 | static_cast<uint32_t>(frame);
  }
  static uint32_t SerialOf(uint64_t word) { return static_cast<uint32_t>(word >> 32); }
  static int32_t FrameOf(uint64_t word) { return static_cast<int32_t>(static_cast<uint32_t>(word)); }
  uint32_t headerSerial() const { return SerialOf(m_frameWord.load(std::memory_order_acquire)); }

  orvo::lottie::LottieImplPtr m_player;
  // What other threads read: the frame shown with the header count, and
  // the rest of the frame info (which changes only with a load or a
  // range); a header changes both under the lock.
  std::atomic<uint64_t> m_frameWord{FrameWord(0, -1)};
  mutable std::mutex m_infoMutex;
  LottieFrameInfo m_published;
  // Update thread: the last live info handed over, and the header count
  // it came after.
  LottieFrameInfo m_lastPublished;
  uint32_t m_lastHeaderSerial = 0;
  int32_t m_configuredValue = kNotConfigured;
  int64_t m_firstSetting = 0;
  int64_t m_secondSetting = -1;
  int32_t m_playState = kStopped;
};

}  // namespace zrc
