// The perspective re-spacing of navigation labels whose glyph advances come
// with their data: on a tilted map the glyphs far up the screen are drawn
// smaller, so the screen points of such a label are moved, from its middle
// outwards, to the spacing their advances ask for at that screen row.
//
// Threads: the view's logic thread, inside the label's layout pass.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/math/math.h"

namespace veld {

// The horizon line is lowered by this factor for the re-spacing limit; a
// flat map has no limit (this far above the screen).
inline constexpr float kRespaceHorizonFactor = 1.2f;
inline constexpr float kRespaceNoHorizon = -100000.0f;
// Share of the camera elevation whose cosine gives the far-row growth.
inline constexpr float kRespaceElevationShare = 0.75f;
// The spacing factor: below this the re-spacing fails; it is then held to
// the range below.
inline constexpr float kRespaceMinFactor = 0.1f;
inline constexpr float kRespaceFactorLow = 0.8f;
inline constexpr float kRespaceFactorHigh = 1.4f;
// Glyph cells are spread by this much beyond their advances.
inline constexpr float kRespaceSpread = 1.1f;
// Word spacing percent to a factor.
inline constexpr float kRespacePercent = 0.01f;
// The view state that carries the row scale (two floats; the second one is
// used), its kind code and the float state of the sky row (the horizon).
inline constexpr int32_t kRespaceRowScaleState = 34;
inline constexpr uint32_t kRespaceRowScaleKind = 16;
inline constexpr int32_t kRespaceSkyRowState = 12;
// Two points closer than this (pixels) give no direction.
inline constexpr float kRespaceMinDistance = 1e-4f;

// What the view gives the re-spacing.
struct PerspectiveRespaceView {
  // Screen row of the horizon (pixels), and whether the map is tilted.
  float horizonRow = 0.0f;
  bool tilted = false;
  float elevationDegrees = 0.0f;
  // Viewport heights of the camera control's camera and of the label's
  // camera (pixels).
  float controlViewportHeight = 0.0f;
  float viewportHeight = 0.0f;
  // The row scale (second float of view state 34).
  float rowScale = 0.0f;
};

// The limit row y0: the horizon row x 1.2 on a tilted map, else far above.
float RespaceLimitRow(const PerspectiveRespaceView& view);

// The spacing factor k at screen row `y`, held to 0.8 .. 1.4; false when it
// falls below 0.1 or the view gives none (no row scale, no viewport).
bool PerspectiveSpacingFactor(const PerspectiveRespaceView& view, float y, float* k);

// The middle of the points: point n/2 for odd n, the midpoint of points
// n/2 - 1 and n/2 for even n (n >= 1).
vitrel::Vector3f RespaceMiddle(const std::vector<vitrel::Vector3f>& points);

// Re-spaces the screen points (x, y, depth) in place: from the middle
// outwards each point moves along the direction from its inner neighbour
// to it, to k x 1.1 x textScale x (its advance + the neighbour's) / 2 from
// that neighbour; the depth moves by the same factor. `advances[i]` is the
// advance of point i's glyph. False when fewer than 2 points, a middle
// above the row `y0`, a factor below 0.1, a moved point above `y0` or two
// points with no direction between them.
bool RespacePoints(std::vector<vitrel::Vector3f>* points, const std::vector<float>& advances, float textScale,
                   const PerspectiveRespaceView& view);

}  // namespace veld
