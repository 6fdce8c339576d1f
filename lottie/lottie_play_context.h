// What one map component, card place or overlay item keeps per Lottie
// animation: the play state it edits and hands to the animation each frame
// (kept apart from the player so that it survives a reload), where the
// animation stands (a geographic or screen position), how it follows the
// map, and the frame the last update recorded for the renderer.
#pragma once

#include <stdint.h>

#include <map>
#include <string>

#include "lottie/lottie_state.h"
#include "render/base/ref_counted.h"
#include "render/system/texture.h"

namespace orvo {
namespace lottie {

// A texture that stands in for an image asset of the animation, with
// whether its pixels are premultiplied.
struct LottieReplaceTexture {
  vitrel::SmartPtr<vitrel::Texture> texture;
  bool premultiplied = false;
};

// Image asset file name (or asset id) to the texture that replaces it; a
// file name is looked up before an id.
using LottieReplaceTextureMap = std::map<std::string, LottieReplaceTexture>;

class LottiePlayContext {
 public:
  // A maximum frame that asks for no bound: the animation keeps its own.
  static constexpr int32_t kNoFrameBound = INT32_MAX;

  LottiePlayContext() { m_state.maxFrame = kNoFrameBound; }
  virtual ~LottiePlayContext() {}
  LottieState& GetState() { return m_state; }
  const LottieState& GetState() const { return m_state; }

  // Longitude, latitude and height in metres; or screen x and y with the
  // screen-position flag.
  double position[3] = {0.0, 0.0, 0.0};
  bool screenPosition = false;
  // The owner scales the animation with the perspective distance of its
  // position, adds the map's rotation, and tilts it with the camera pitch.
  bool scaleWithDistance = false;
  bool rotateWithMap = false;
  bool tiltWithMap = false;
  // A fixed frame instead of time-driven playing.
  bool paused = false;
  bool inDrawTime = true;
  // The owner waits for a marker change to reach the player.
  bool waitingMarker = false;
  // The frame the last update recorded and the renderer draws; -1 nothing.
  int32_t drawFrame = -1;
  // The textures the owner resolved for image assets (by file name or id); the
  // renderer hands them to the draw.
  LottieReplaceTextureMap replaceTextures;
  // Changed by the owner to ask for the initial play state again.
  int64_t resetSerial = 0;
  // The owner's own: whether its animation plays, and the bounds its frame
  // window is clamped to.
  bool playing = false;
  int32_t playRange[2] = {0, 0};

 private:
  LottieState m_state;
};

}  // namespace lottie
}  // namespace orvo
