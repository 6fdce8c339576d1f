// The signed distance field of a glyph: from an 8-bit coverage image with a
// two-pixel empty border, an 8-bit field in which 127.5 marks the glyph's
// edge, higher values lie inside and the field spans 16 pixels on either
// side of the edge. The raster cache turns rasters asked for as distance
// fields into such fields (the bitmap at (m, m) of a (w + 2m) x (h + 2m)
// image, m = kDistanceFieldMargin). Pure; any thread.
#pragma once

#include <stdint.h>

#include <memory>

namespace glyph {

// Pixels the field spans on either side of the edge.
inline constexpr float kDistanceFieldRadius = 16.0f;
// Empty pixels on every side of the coverage image.
inline constexpr int32_t kDistanceFieldBorder = 2;
// Empty pixels the raster cache puts on every side of a glyph before it
// makes the glyph's field: the field's whole reach, so that a halo drawn
// from the field (anything the field can tell apart, up to the radius out)
// fades out inside the glyph's raster instead of ending at its box.
inline constexpr int32_t kDistanceFieldMargin = static_cast<int32_t>(kDistanceFieldRadius);
static_assert(kDistanceFieldMargin >= kDistanceFieldBorder, "the field's margin holds the transform's border");

// A new w x h field of the w x h coverage image `pixels` (w and h include
// the border): the squared Euclidean distance transform (Felzenszwalb and
// Huttenlocher) of the outside over the whole image and of the inside over
// the interior, each pixel round(255 - 255 x clamp((sqrt(outside) -
// sqrt(inside)) / 16 + 0.5, 0, 1)), the outermost ring 0. Partly covered
// pixels count as lying up to half a pixel inside or outside. Null for null
// pixels or a size that is not positive.
std::unique_ptr<uint8_t[]> distanceFieldFromCoverage(const uint8_t* pixels, int32_t w, int32_t h);

}  // namespace glyph
