// A Lottie animation placed on the map by an overlay item: it loads the
// animation from a zip archive into a wrapper of its own, keeps the play
// state, screen point and scale its item hands it each frame, and answers
// the screen rectangle the animation covers.
//
// Placeholder: the player draws nothing, so layout only takes the frame's
// render context and counts the layouts; replacement textures are kept by
// id and not yet applied to the animation's images.
#pragma once

#include <stdint.h>

#include <map>

#include "lottie/lottie_play_context.h"
#include "lottie/map_lottie_wrapper.h"

namespace vitrel {
class Framework;
class LayoutParameter;
}  // namespace vitrel

namespace veld {

// What the component draws with in a frame.
struct LottieRenderContext {
  orvo::lottie::LottiePlayContext play;
  float screenX = 0.0f;
  float screenY = 0.0f;
  float scale = 1.0f;
};

class CMapLottieComponent {
 public:
  CMapLottieComponent();
  ~CMapLottieComponent();
  CMapLottieComponent(const CMapLottieComponent&) = delete;
  CMapLottieComponent& operator=(const CMapLottieComponent&) = delete;

  // Loads the first animation of a zip archive; false (no animation) for
  // null or empty data or an archive without a usable animation.
  bool setZipData(vitrel::Framework* framework, const uint8_t* data, uint32_t size);
  void clearDataAndReleaseAnimation();
  // The loaded animation, null without one.
  zrc::CMapLottieWrapper* getAnimation() const { return m_animation.Get(); }
  int32_t getDataRevision() const { return m_revision; }
  void incrementDataRevision() { ++m_revision; }

  bool hasRenderContext() const { return m_hasContext; }
  LottieRenderContext& renderContext() {
    m_hasContext = true;
    return m_context;
  }
  const LottieRenderContext& getRenderContext() const { return m_context; }
  void layout(vitrel::LayoutParameter* layout);
  int32_t getLayoutCount() const { return m_layouts; }
  // Left, top, right, bottom in pixels around the context's screen point,
  // by the animation's size, scale and anchor; false without animation.
  bool getContentRect(float out[4]) const;
  void replaceTextures(const std::map<int64_t, int64_t>& textures) { m_replaceTextures = textures; }
  const std::map<int64_t, int64_t>& getReplaceTextures() const { return m_replaceTextures; }

 private:
  vitrel::SmartPtr<zrc::CMapLottieWrapper> m_animation;
  int32_t m_revision = 0;
  bool m_hasContext = false;
  LottieRenderContext m_context;
  int32_t m_layouts = 0;
  std::map<int64_t, int64_t> m_replaceTextures;
};

}  // namespace veld
