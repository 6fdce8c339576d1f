// The engine's handle of one Lottie animation: it owns the player,
// configures it once for the view it draws into, loads it from a zip
// archive or JSON text, applies style JSON and forwards the playback and
// transform calls of its users. Effect bundles hold one each; components
// and overlays share them through vitrel::SmartPtr.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <string>

#include "lottie/lottie_impl.h"
#include "lottie/lottie_style_reader.h"
#include "render/base/ref_counted.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace zrc {

class CMapLottieWrapper : public vitrel::RefCounted {
 public:
  // The configured value before Configure ran.
  static constexpr int32_t kNotConfigured = 2147483647;
  // The play state of a wrapper without a player.
  static constexpr int32_t kNoPlayer = 2;

  static vitrel::SmartPtr<CMapLottieWrapper> Create();
  ~CMapLottieWrapper() override;

  // Once: with a framework, keeps `value` and hands the framework's resource
  // queue and the two settings to the player. Later calls change nothing.
  void Configure(vitrel::Framework* framework, int32_t value, int64_t setting1, int64_t setting2);
  bool IsConfigured() const { return m_configuredValue != kNotConfigured; }
  int32_t GetConfiguredValue() const { return m_configuredValue; }

  // Loads the first ".json" entry of a zip archive, gives the player an
  // image source over the archive (asking `imageProvider` first when there
  // is one) and the archive's custom layer sizes. True when an animation
  // was loaded. No bytes are no archive: false, the player left as it was.
  bool LoadFromData(const uint8_t* zipBytes, size_t length, orvo::lottie::LottieResourceSource* imageProvider);
  bool LoadFromJson(const std::string& jsonText);
  // False for text that does not parse to an object (nothing applied).
  bool ApplyStyleJson(const std::string& text);
  // Calls the player's setter of every group the record's flags select.
  void ApplyStyle(const orvo::lottie::LottieStyle& record);

  orvo::lottie::LottieState GetFrameInfo(int32_t argument) const;
  // The animation has a frame, and it does not lie past the last frame.
  bool TestState(int32_t argument) const;
  // TestState, and the current frame lies within [min, max].
  bool TestStateInRange(int32_t argument) const;

  int32_t GetCurrentFrame() const;
  // True when the player answers success.
  bool SetCurrentFrame(int32_t frame);
  int32_t GetMinFrame() const;
  int32_t GetMaxFrame() const;
  int32_t SetMinFrame(int32_t frame);
  int32_t SetMaxFrame(int32_t frame);
  int32_t Seek(float progress);
  void SetPosition(int32_t left, int32_t top);
  void SetAnchor(float x, float y);
  void SetScale(float scale);
  void SetRotation(float rotation);
  void SetFlipType(int32_t flip);
  void SetSpeed(float speed);
  void SetRepeatCount(int32_t count);
  void SetResourceSource(orvo::lottie::LottieResourceSource* source);
  void ReplaceImage(const std::string& assetId, std::shared_ptr<orvo::lottie::LottieImageAsset> image);
  void Play();
  // Stops; bit 0 of `flags` also rewinds to the first frame of the range.
  void Stop(int32_t flags);
  int32_t GetPlayState() const;
  // Nothing (false) while not configured; else the player's answer.
  bool Render(void* target, int32_t layer, float alpha);
  bool Advance(int64_t timeMs);

  orvo::lottie::LottieImpl* player() const { return m_player.get(); }

 private:
  CMapLottieWrapper();

  std::unique_ptr<orvo::lottie::LottieImpl> m_player;
  int32_t m_configuredValue = kNotConfigured;
};

}  // namespace zrc
