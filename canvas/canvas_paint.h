// Canvas paints: the brush of a fill, stroke or glyph quad, the gradients
// with their colour stops, the technique a brush draws with and the uniform
// block that describes it to that technique's pixel stage.
//
// Every colour of a block is premultiplied. A matrix is written as three
// columns of four floats: (a, b, 0, 0), (c, d, 0, 0), (e, f, 1, 0).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>
#include <vector>

#include "canvas/canvas_affine.h"
#include "canvas/canvas_color.h"

namespace canvas_2d {

enum GradientKind : int32_t {
  kGradientLinear = 0,
  kGradientRadial = 1,
  kGradientBox = 2,
};

// Parameters: linear x0, y0, x1, y1; radial cx0, cy0, r0, cx1, cy1, r1;
// box x, y, width, height, radius, feather.
inline constexpr size_t kGradientParamCount = 6;

// Two values closer than this are equal (centres, radii, stop values).
inline constexpr float kPaintEpsilon = 1e-8f;

struct GradientStop {
  float offset = 0.0f;
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
};

class CanvasGradient {
 public:
  CanvasGradient(GradientKind kind, const float* params, size_t count);

  // Same kind, parameters and stops; the transform starts as the identity
  // (the drawing state writes it before each use).
  std::unique_ptr<CanvasGradient> Clone() const;

  GradientKind kind;
  Affine2D transform;
  float params[kGradientParamCount] = {};
  std::vector<GradientStop> stops;
};

// The paint of a fill, stroke or glyph quad.
struct CanvasBrush {
  Affine2D transform;  // paint space to target pixels
  float extent[2] = {0.0f, 0.0f};
  float scissor[4] = {0.0f, 0.0f, 0.0f, 0.0f};  // x, y, width, height
  bool scissor_enabled = false;
  float radius = 0.0f;
  float feather = 0.0f;
  CanvasColor inner;
  CanvasColor outer;
  int32_t image_id = 0;  // image pattern or gradient ramp texture; 0 none
  // Held by the drawing state; null for colour and image paints.
  const CanvasGradient* gradient = nullptr;
};

// The image of an image paint, as the renderer's texture table has it.
struct PaintImage {
  int32_t kind = 0;    // kTextureKind*
  uint32_t flags = 0;  // kImageFlag*
};

// Uniform block sizes in bytes (0: the technique has no block here).
inline constexpr uint32_t kPaintBlockFillGradient = 112;
inline constexpr uint32_t kPaintBlockChar = 32;
inline constexpr uint32_t kPaintBlockImage = 32;
inline constexpr uint32_t kPaintBlockLinear = 48;
inline constexpr uint32_t kPaintBlockRadial = 80;
inline constexpr uint32_t kPaintBlockBox = 96;
inline constexpr uint32_t kPaintBlockMaxBytes = kPaintBlockFillGradient;

// Texture types of the fill-gradient block.
inline constexpr float kPaintTexturePremultiplied = 0.0f;
inline constexpr float kPaintTextureStraight = 1.0f;
inline constexpr float kPaintTextureAlpha = 2.0f;

uint64_t ChooseTechnique(const CanvasBrush& brush, bool text);
uint32_t PaintBlockSize(uint64_t technique);

// Fills the block of `technique` (PaintBlockSize bytes) for `brush` into
// `out`. `image` is the texture of the brush's image id (null when the
// table has none). False when the technique has no block here, a gradient
// technique meets a brush without gradient, or an image paint's texture is
// missing.
bool FillPaintBlock(uint64_t technique, const CanvasBrush& brush, float stroke_width, float fringe,
                    float stroke_threshold, const PaintImage* image, uint8_t* out);

// Radii of a radial gradient in target pixels (the translation of the
// transform does not change them).
float TransformedRadius0(const CanvasGradient& gradient);
float TransformedRadius1(const CanvasGradient& gradient);

void AddStop(CanvasGradient& gradient, float offset, const CanvasColor& color);
void SortStops(CanvasGradient& gradient);
// Offset, then r, g, b, a: the first pair differing by more than 1e-8
// decides.
bool StopLess(const GradientStop& s, const GradientStop& t);
// Fewer stops first; equal lengths stop by stop.
bool StopListLess(const std::vector<GradientStop>& p, const std::vector<GradientStop>& q);

// Blend-factor bits of a composite state.
inline constexpr uint32_t kBlendZero = 1;
inline constexpr uint32_t kBlendOne = 2;
inline constexpr uint32_t kBlendSrcColor = 4;
inline constexpr uint32_t kBlendOneMinusSrcColor = 8;
inline constexpr uint32_t kBlendDstColor = 16;
inline constexpr uint32_t kBlendOneMinusDstColor = 32;
inline constexpr uint32_t kBlendSrcAlpha = 64;
inline constexpr uint32_t kBlendOneMinusSrcAlpha = 128;
inline constexpr uint32_t kBlendDstAlpha = 256;
inline constexpr uint32_t kBlendOneMinusDstAlpha = 512;
inline constexpr uint32_t kBlendSrcAlphaSaturate = 1024;

// How a draw blends: blend-factor bits for source and destination colour
// and alpha.
struct RenderCompositeOperationState {
  uint32_t src_color = kBlendOne;
  uint32_t dst_color = kBlendOneMinusSrcAlpha;
  uint32_t src_alpha = kBlendOne;
  uint32_t dst_alpha = kBlendOneMinusSrcAlpha;
};

// Composite operations 0 (source-over) to 10; any other number copies
// (one, zero).
inline constexpr int32_t kCompositeOperationCount = 11;
inline constexpr int32_t kCompositeSourceOver = 0;
RenderCompositeOperationState CompositeForOperation(int32_t operation);

// Gradient ramps: 128 RGBA texels, straight alpha, components truncated.
inline constexpr uint32_t kRampTexels = 128;
inline constexpr size_t kRampBytes = kRampTexels * 4;
// Fills the ramp of sorted `stops` into `out` (kRampBytes). False for no
// stops, a first offset below 0 or a last one above 1 (an unreadable stop
// colour has offset -1).
bool FillRampTexels(const std::vector<GradientStop>& stops, uint8_t* out);

}  // namespace canvas_2d
