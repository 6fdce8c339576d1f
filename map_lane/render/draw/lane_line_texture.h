// The texture the painted lane lines sample in the lane layers: one period
// of a dashed line along v, uniform across u. A line whose v runs along it
// (v scale 1 over the repeats its segment gives) is drawn in dashes; the gap
// is the dashed line's gap share (a lane render tunable) of each period. A
// line that samples one v only is drawn solid: that v is 0.5 for a line of
// constant v (v scale 0) and 0 for a line whose segment gives no repeats,
// so the paint is centred on v = 0.25 and, being more than half of the
// period, covers both; the gap lies about v = 0.75.
#pragma once

#include <stdint.h>

#include <array>

namespace lane {

// Texel rows of one period (a power of two, so that the texture repeats and
// has mipmaps under OpenGL ES 2.0).
inline constexpr uint32_t kLaneLineTextureRows = 32;
inline constexpr uint32_t kLaneTexelBytes = 4;
// The gap share taken when the tunable is not a share (not finite, below 0
// or not below 1): the tunables' default.
inline constexpr float kLaneLineDefaultGapShare = 0.45f;
// The middle of the paint along v.
inline constexpr double kLaneLinePaintCentre = 0.25;

using LaneLineTexels = std::array<uint8_t, kLaneLineTextureRows * kLaneTexelBytes>;

// The RGBA8 rows (1 texel wide, row 0 at v = 0) of the line texture with
// `gapShare` of each period left transparent: white paint, the gap white
// with alpha 0.
LaneLineTexels LaneLinePatternTexels(float gapShare);

}  // namespace lane
