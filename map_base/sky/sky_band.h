// The screen band above the horizon that the plain and the transparent sky
// draw: its corners in normalised device coordinates and their texture
// coordinates.
#pragma once

#include <stdint.h>

namespace maco {

// The plain sky band's sky line: the computed sky height times this.
inline constexpr float kSkyBandLineScale = 1.078125f;
// Index list of the two triangles of a screen band (the plain and the
// transparent band).
inline constexpr uint16_t kSkyBandIndices[6] = {0, 1, 3, 0, 3, 2};

// Corners top-left, top-right, bottom-left, bottom-right, (x, y, z) each: the
// viewport (x, y, width, height) from its top row down to the sky line `line`
// (pixels from the viewport's top), at depth `depth`. False for an empty
// viewport.
bool ComputeSkyScreenBand(float x, float y, float width, float height, float line, float depth, float out[12]);

// (u, v) of the four corners of the plain band: (0, 0), (u, 0), (0, v),
// (u, v), with u = clamp(width / texture width, 0.01, 1) and v = clamp(line
// / texture height, 0.01, 0.99) when the band shows the texture at its own
// scale (boolean engine parameter 303), else u = v = 0.99.
void ComputePlainSkyTexcoords(bool textureScale, float width, float line, float textureWidth, float textureHeight,
                              float out[8]);

// The transparent band's line and texture rows. Its texture height N grows
// over the frames: the largest of the sky row at the maximum zoom, the line
// and N of the frame before, all scaled by the sky height scale.
class TransparentSkyBand {
 public:
  // Returns the band's line; `texcoords` gets (0, 1 - line/N), (1, 1 -
  // line/N), (0, 1), (1, 1).
  float Update(float skyHeight, float skyRowAtMaxZoom, float skyHeightScale, float texcoords[8]);
  float GetTextureRows() const { return rows_; }

 private:
  float rows_ = 0.0f;
};

// The transparent band's depth: 1 when the frame depth base was 205, else
// min((za * depthFactor + zb) / zd, 1).
float TransparentSkyDepth(int32_t frameDepthBase, double za, double zb, double zd, float depthFactor);

}  // namespace maco
