// The geometry of the scrolling cloud band: six texture-wide tiles side by
// side, each a strip of two quads (opaque up to the fade row, fading out to
// the band's top), and the transform that puts the band above the horizon of
// the viewport and moves it sideways as the map turns.
#pragma once

#include <stdint.h>

namespace maco {

inline constexpr int32_t kScrollSkyTiles = 6;
inline constexpr int32_t kScrollSkyVertices = kScrollSkyTiles * 6;
inline constexpr int32_t kScrollSkyIndices = kScrollSkyTiles * 12;

// Positions (x, y, z) and texture coordinates (u, v, alpha) of the 36
// vertices and the 72 indices. Tile k (k = 0 ... 5) stands for band i = k - 2
// and spans x from (k - 1) * width to k * width; its vertices are the left
// column at y = 0, the fade row and the band height, then the right column.
struct ScrollSkyGeometry {
  float positions[kScrollSkyVertices * 3];
  float texcoords[kScrollSkyVertices * 3];
  uint16_t indices[kScrollSkyIndices];
};

// The fade fraction of a band: 0.05 in looping mode, else 0.08.
float ScrollSkyFade(bool looping);

// `width` and `height` are the texture's size, `bands` the band count of the
// texture (2, or 4 in looping mode), `depth` the sky depth of every vertex.
// In looping mode band i shows texture band (i + bands + 1) mod bands; else
// band 0 shows the texture's first band and the others its second, each
// inset by 0.005 so that the bands do not bleed into each other.
void BuildScrollSkyGeometry(bool looping, float width, float height, int32_t bands, float depth,
                            ScrollSkyGeometry* out);

// The viewport and camera values the band's transform needs.
struct ScrollSkyView {
  float viewportX = 0.0f;
  float viewportY = 0.0f;
  float viewportWidth = 0.0f;
  float viewportHeight = 0.0f;
  float skyHeight = 0.0f;       // computed sky height, pixels from the top
  float hostSkyHeight = -1.0f;  // the host's sky height, -1 for none
  float mapAngleDegrees = 0.0f;
};

// Column-major 4x4 matrix: x scaled by sx, y by -k, translated so that the
// band's fade row sits on the sky line and the band shifts by the map angle.
// False (matrix untouched) for an empty viewport or texture.
bool ComputeScrollSkyTransform(bool looping, float width, float height, int32_t bands, const ScrollSkyView& view,
                               float matrix[16]);

// The weight of the previous sky texture in the band's blend: one minus the
// environment scene's mix progress, clamped to 0 ... 1.
float ScrollSkyBlendWeight(float mixProgress);

}  // namespace maco
