// The projected skies of the sky layout: the screen band above the horizon
// shows a sky dome through a camera of its own, fixed apart from the map's
// pitch. The projected sky looks the dome up in a panorama texture
// (TECH_STATICSKY); the animated projected sky computes it from a sun that
// circles slowly over the frames (TECH_SKY).
//
// Threads: made on the logic thread; a new renderer each frame.
#pragma once

#include <stdint.h>

#include "render/base/ref_counted.h"

namespace vitrel {
class RenderSystem;
class SkyMaterialRenderer;
class Texture;
}  // namespace vitrel

namespace maco {

// The projection's tan(field of view / 2) and its near and far planes.
inline constexpr float kProjectedSkyTanHalfFov = 0.6370703f;
inline constexpr float kProjectedSkyNear = 1.0f;
inline constexpr float kProjectedSkyFar = 1001.0f;
// The dome camera's turn about the vertical (radians) and its offset.
inline constexpr float kProjectedSkyTurn = -0.179342f;
inline constexpr float kProjectedSkyOffset[3] = {0.0f, 2.0f, -3.0f};
// The animated sky's time step per layout and the sun's angular speed.
inline constexpr float kAnimatedSkyTimeStep = 0.1f;
inline constexpr float kAnimatedSkySunSpeed = 0.03f;

// Column-major view and projection of the dome camera for a map pitched
// `pitchDegrees` (0 looks straight down) and a viewport of `aspect` (width /
// height): the view tilted by pi/2 - pitch about x, turned by
// kProjectedSkyTurn about y and moved by kProjectedSkyOffset; the projection
// a perspective with kProjectedSkyTanHalfFov, near 1 and far 1001. False
// for an aspect that is not positive.
bool ComputeProjectedSkyMatrices(float pitchDegrees, float aspect, float view[16], float projection[16]);

// The animated sky's sun at `time`: (0, sin(0.03 t), cos(0.03 t), 1).
void AnimatedSkySun(float time, float out[4]);

// What one projected sky draws.
struct ProjectedSkyDraw {
  const float* corners = nullptr;  // the screen band, 4 x (x, y, z) in NDC
  float view[16] = {};
  float projection[16] = {};
  // The panorama of the projected sky; null for the animated sky, which
  // takes `sun` instead.
  vitrel::Texture* texture = nullptr;
  float sun[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  int32_t drawKey = 0;
};

// The sky renderer of `draw`: TECH_STATICSKY over its texture when it has
// one, else TECH_SKY with its sun. Null without a render system or corners,
// or when a buffer cannot be made.
vitrel::SmartPtr<vitrel::SkyMaterialRenderer> MakeProjectedSkyRenderer(vitrel::RenderSystem* rs,
                                                                       const ProjectedSkyDraw& draw);

}  // namespace maco
