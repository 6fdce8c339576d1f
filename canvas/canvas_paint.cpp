/*
 * Turns a brush into what a draw needs: a technique, that technique's uniform block, blend factors
 * and the texels of a gradient ramp. ChooseTechnique compares the gradient's transformed geometry,
 * and for gradients FillPaintBlock relies on that choice, since both the block layout and the
 * radial formulas follow from it. The gradient's transform therefore has to be set before either
 * call and stay the same between them. Stops are added, then sorted, then turned into a ramp,
 * because the ramp code looks at the first and last offset alone to check the range.
 */
#include "canvas/canvas_paint.h"

#include <math.h>
#include <string.h>

#include <algorithm>

#include "canvas/canvas_technique_library.h"
#include "canvas/canvas_texture_codes.h"

namespace canvas_2d {

namespace {

// Float positions inside the blocks.
constexpr size_t kBlockMatrixFloats = 12;
// The positions count floats, not bytes. The fill block's last field is float 26 and the block is
// padded to 28 floats, the 112 bytes of kPaintBlockFillGradient. A change here has to keep the
// size constants in step.
constexpr size_t kFillMatrix = 0;
constexpr size_t kFillInner = 12;
constexpr size_t kFillOuter = 16;
constexpr size_t kFillExtent = 20;
constexpr size_t kFillRadius = 22;
constexpr size_t kFillFeather = 23;
constexpr size_t kFillStrokeMult = 24;
constexpr size_t kFillStrokeThr = 25;
constexpr size_t kFillTexType = 26;
constexpr size_t kSmallInner = 0;
constexpr size_t kSmallTexType = 4;
constexpr size_t kLinearInner = 0;
constexpr size_t kLinearStart = 4;
constexpr size_t kLinearEnd = 6;
constexpr size_t kLinearStrokeMult = 8;
constexpr size_t kLinearStrokeThr = 9;
constexpr size_t kRadialInner = 0;
constexpr size_t kRadialMatrix = 4;
constexpr size_t kRadialFocalCase = 7;  // the matrix's first column, w
constexpr size_t kRadialParam0 = 16;
constexpr size_t kRadialParam1 = 17;
constexpr size_t kRadialStrokeMult = 18;
constexpr size_t kRadialStrokeThr = 19;
// The last box field is float 21, so the fields take 88 bytes and the block size rounds up to 96.
constexpr size_t kBoxInner = 0;
constexpr size_t kBoxMatrix = 4;
constexpr size_t kBoxRadius = 16;
constexpr size_t kBoxFeather = 17;
constexpr size_t kBoxHalfWidth = 18;
constexpr size_t kBoxHalfHeight = 19;
constexpr size_t kBoxStrokeMult = 20;
constexpr size_t kBoxStrokeThr = 21;

// A text technique shares its block layout with the plain one, so these tests pair the two and the
// filling code needs no text flag.
bool IsLinear(uint64_t t) { return t == CANVAS_TECH_LINEAR_GRADIENT || t == CANVAS_TECH_TEXT_LINEAR_GRADIENT; }
bool IsBox(uint64_t t) { return t == CANVAS_TECH_BOX_GRADIENT || t == CANVAS_TECH_TEXT_BOX_GRADIENT; }
bool IsNoneSame(uint64_t t) {
  return t == CANVAS_TECH_RADIAL_GRADIENT_NONESAME || t == CANVAS_TECH_TEXT_RADIAL_GRADIENT_NONESAME;
}
bool IsSameRadius(uint64_t t) {
  return t == CANVAS_TECH_RADIAL_GRADIENT_SAMERADIUS || t == CANVAS_TECH_TEXT_RADIAL_GRADIENT_SAMERADIUS;
}
bool IsRadial(uint64_t t) {
  return t == CANVAS_TECH_RADIAL_GRADIENT_SAMECENTER || t == CANVAS_TECH_TEXT_RADIAL_GRADIENT_SAMECENTER ||
         IsSameRadius(t) || IsNoneSame(t);
}

// Premultiplies: (1, 0.5, 0) with alpha 0.5 is written as (0.5, 0.25, 0, 0.5).
void WriteColor(float* out, const CanvasColor& c) {
  out[0] = c.r * c.a;
  out[1] = c.g * c.a;
  out[2] = c.b * c.a;
  out[3] = c.a;
}

void WriteMatrix(float* out, const Affine2D& m) {
  // Each column takes four floats, so the translation sits at floats 8 and 9 and float 7 is an
  // unused zero that the radial block can borrow.
  const float columns[kBlockMatrixFloats] = {m.a, m.b, 0.0f, 0.0f, m.c, m.d, 0.0f, 0.0f, m.e, m.f, 1.0f, 0.0f};
  memcpy(out, columns, sizeof(columns));
}

// M becomes M, then x.
void Then(Affine2D& m, const Affine2D& x) { Multiply(m, x); }
void ThenTranslate(Affine2D& m, float tx, float ty) {
  Affine2D x;
  Translate(x, tx, ty);
  Then(m, x);
}
void ThenScale(Affine2D& m, float sx, float sy) {
  Affine2D x;
  Scale(x, sx, sy);
  Then(m, x);
}
void ThenRotate(Affine2D& m, float angle) {
  Affine2D x;
  Rotate(x, angle);
  Then(m, x);
}

// The length of the transformed x unit vector. With a = 3 and b = 4 the scale is 5, so a radius of
// 2 becomes 10; the y column takes no part.
float RadiusScale(const Affine2D& t) { return sqrtf(t.a * t.a + t.b * t.b); }

bool FillFillGradient(const CanvasBrush& brush, float stroke_mult, float stroke_threshold, const PaintImage* image,
                      float* out) {
  WriteColor(out + kFillInner, brush.inner);
  WriteColor(out + kFillOuter, brush.outer);
  out[kFillExtent] = brush.extent[0];
  out[kFillExtent + 1] = brush.extent[1];
  out[kFillStrokeMult] = stroke_mult;
  out[kFillStrokeThr] = stroke_threshold;
  Affine2D paint = brush.transform;
  if (brush.image_id != 0) {
    // An image id without a table entry fails the whole block. The caller's buffer is still
    // untouched then, as `out` here is FillPaintBlock's local array.
    if (image == nullptr) return false;
    if ((image->flags & kImageFlagFlipY) != 0) {
      // Mirrors y about the middle of the extent before the brush transform applies, so y becomes
      // extent minus y. With an extent of 100, y = 10 goes to -40, then 40, then 90.
      const float half = brush.extent[1] * 0.5f;
      Affine2D flipped;
      Translate(flipped, 0.0f, -half);
      ThenScale(flipped, 1.0f, -1.0f);
      ThenTranslate(flipped, 0.0f, half);
      Then(flipped, brush.transform);
      paint = flipped;
    }
    // These kinds carry no alpha, so there is nothing to multiply and the premultiplied type fits
    // whatever the flags say.
    if (image->kind == kTextureKindRgb || image->kind == kTextureKindRgb565) {
      out[kFillTexType] = kPaintTexturePremultiplied;
    } else if (image->kind == kTextureKindRgba) {
      out[kFillTexType] =
          (image->flags & kImageFlagPremultiplied) != 0 ? kPaintTexturePremultiplied : kPaintTextureStraight;
    } else {
      out[kFillTexType] = kPaintTextureAlpha;
    }
  } else {
    // Set for colour paints only; an image paint leaves both at the 0 of the cleared block.
    out[kFillRadius] = brush.radius;
    out[kFillFeather] = brush.feather;
  }
  // The block holds the way back from target pixels to paint space, hence the inverse of the brush
  // transform.
  Affine2D inverse;
  Inverse(inverse, paint);  // a singular paint gives the identity
  WriteMatrix(out + kFillMatrix, inverse);
  return true;
}

void FillLinear(const CanvasBrush& brush, const CanvasGradient& g, float stroke_mult, float stroke_threshold,
                float* out) {
  WriteColor(out + kLinearInner, brush.inner);
  // The end points go to target pixels on the CPU, so this block needs no matrix.
  const CanvasPoint start = TransformPoint(g.transform, g.params[0], g.params[1]);
  const CanvasPoint end = TransformPoint(g.transform, g.params[2], g.params[3]);
  out[kLinearStart] = start.x;
  out[kLinearStart + 1] = start.y;
  out[kLinearEnd] = end.x;
  out[kLinearEnd + 1] = end.y;
  out[kLinearStrokeMult] = stroke_mult;
  out[kLinearStrokeThr] = stroke_threshold;
}

void FillRadial(uint64_t technique, const CanvasBrush& brush, const CanvasGradient& g, float stroke_mult,
                float stroke_threshold, float* out) {
  WriteColor(out + kRadialInner, brush.inner);
  // Centres and radii are brought to target pixels first, so the matrix built below starts from
  // target pixels and the gradient transform does not enter it again.
  const CanvasPoint c0 = TransformPoint(g.transform, g.params[0], g.params[1]);
  const CanvasPoint c1 = TransformPoint(g.transform, g.params[3], g.params[4]);
  const float r0 = TransformedRadius0(g);
  const float r1 = TransformedRadius1(g);
  Affine2D m;
  // The steps on m are in the order a point passes through them. The first puts the start centre
  // at the origin, which the rotations and scales below depend on.
  Translate(m, -c0.x, -c0.y);
  float param0 = 0.0f;
  float param1 = 0.0f;
  float focal_case = 0.0f;
  const float dx = c1.x - c0.x;
  const float dy = c1.y - c0.y;
  const float gap = sqrtf(dx * dx + dy * dy);
  const float angle = atan2f(dy, dx);
  if (IsSameRadius(technique)) {
    // Turns the line between the centres onto the x axis and shrinks it to length 1, so the
    // centres lie at 0 and 1. The radius is measured in the same unit and squared: r0 = 5 with a
    // gap of 10 gives 0.25.
    ThenRotate(m, -angle);
    ThenScale(m, 1.0f / gap, 1.0f / gap);
    param0 = (r0 / gap) * (r0 / gap);
  } else if (IsNoneSame(technique)) {
    float a = r0;
    float d = r1;
    ThenRotate(m, -angle);
    ThenScale(m, 1.0f / gap, 1.0f / gap);
    // The position along the centre line where the interpolated radius reaches 0, the focal point.
    // The radii differ here, otherwise ChooseTechnique would have picked the same-radius
    // technique. Radii 1 and 3 give 1 / (1 - 3) = -0.5.
    float t = a / (a - d);
    // A focal point at 1 means the end radius is 0, and v below would be 0 and divide by zero. The
    // two circles are exchanged instead: x becomes 1 - x, the radii swap and the focal point moves
    // to 0.
    const bool swapped = fabsf(1.0f - t) <= kPaintEpsilon;
    if (swapped) {
      ThenTranslate(m, -1.0f, 0.0f);
      ThenScale(m, -1.0f, 1.0f);
      t = 0.0f;
      std::swap(a, d);
    }
    ThenTranslate(m, -t, 0.0f);
    // With the focal point now at the origin, the end centre lies at 1 - t. Dividing by its
    // distance v puts it at 1 or -1, and h is the end radius in that unit. Radii 1 and 3 with a
    // gap of 4 give t = -0.5, v = 1.5 and h = 0.5.
    const float v = fabsf(t - 1.0f);
    ThenScale(m, 1.0f / v, 1.0f / v);
    const float h = d / gap / v;
    // When the end radius is the smaller one, t is above 1 and the end centre landed at -1; the
    // mirror brings it to 1.
    if (d < a) ThenScale(m, -1.0f, 1.0f);
    // With h equal to 1 the focal point lies on the end circle and w is 0, so the general scale
    // below would divide by zero. This case gets a fixed scale of one half.
    const bool on_circle = fabsf(1.0f - h) <= kPaintEpsilon;
    const float w = h * h - 1.0f;
    if (on_circle) {
      ThenScale(m, 0.5f, 0.5f);
    } else {
      // The square root takes the absolute value of w, as w is negative for h below 1. For h =
      // 0.5, w is -0.75 and the scales are about -0.667 and 1.155.
      ThenScale(m, h / w, 1.0f / sqrtf(w >= 0.0f ? w : 1.0f - h * h));
    }
    ThenScale(m, v, v);
    if (on_circle) {
      focal_case = static_cast<float>(kRadialCaseFocalOnEdge);
    } else if (h > 1.0f) {
      focal_case = static_cast<float>(swapped ? kRadialCaseInsideSwapped : kRadialCaseFocalInside);
    } else {
      focal_case = static_cast<float>(swapped ? kRadialCaseSwapped : kRadialCaseWellBehaved);
    }
    // Both values describe the frame after a possible swap, so t is 0 for a swapped gradient. The
    // example with h = 0.5 stores 2 and -0.5.
    param0 = 1.0f / h;
    param1 = t;
  } else {
    // With a common centre, the scaled distance minus param0 is the gradient position. Radii 10
    // and 30 give k = 0.05 and param0 = 0.5, so a pixel at distance 20 has 1 - 0.5 = 0.5.
    const float k = 1.0f / (r1 - r0);
    ThenScale(m, k, k);
    param0 = k * r0;
  }
  WriteMatrix(out + kRadialMatrix, m);
  // Has to follow WriteMatrix, which writes a 0 into this slot.
  if (IsNoneSame(technique)) out[kRadialFocalCase] = focal_case;
  out[kRadialParam0] = param0;
  out[kRadialParam1] = param1;
  out[kRadialStrokeMult] = stroke_mult;
  out[kRadialStrokeThr] = stroke_threshold;
}

// False for a box whose transformed sides are degenerate (the matrix would
// divide by zero).
bool FillBox(const CanvasBrush& brush, const CanvasGradient& g, float stroke_mult, float stroke_threshold, float* out) {
  const float x = g.params[0];
  const float y = g.params[1];
  const float width = g.params[2];
  const float height = g.params[3];
  // Three corners are enough: a to b is the transformed width, a to c the transformed height.
  const CanvasPoint a = TransformPoint(g.transform, x, y);
  const CanvasPoint b = TransformPoint(g.transform, x + width, y);
  const CanvasPoint c = TransformPoint(g.transform, x, y + height);
  const float ab = sqrtf((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
  const float ac = sqrtf((c.x - a.x) * (c.x - a.x) + (c.y - a.y) * (c.y - a.y));
  // Written as a negated greater-than so that a length that is not a number is refused too.
  if (!(ab > kPaintEpsilon) || !(ac > kPaintEpsilon)) return false;
  WriteColor(out + kBoxInner, brush.inner);
  Affine2D m;
  // The midpoint between the two opposite corners b and c is the box centre, which moves to the
  // origin.
  Translate(m, -(b.x + c.x) * 0.5f, -(b.y + c.y) * 0.5f);
  ThenRotate(m, -atan2f(b.y - a.y, b.x - a.x));
  // Scales target pixels back to the box's own units. A box 10 wide drawn 20 pixels wide gets 0.5,
  // and so the radius, feather and half sizes below are written untransformed.
  ThenScale(m, width / ab, height / ac);
  WriteMatrix(out + kBoxMatrix, m);
  // The radius stops at half the shorter side and the feather at the whole shorter side. A 10 by 4
  // box allows a radius of at most 2 and a feather of at most 4.
  out[kBoxRadius] = std::min(std::max(g.params[4], 0.0f), std::min(width * 0.5f, height * 0.5f));
  out[kBoxFeather] = std::min(std::max(g.params[5], 0.0f), std::min(width, height));
  out[kBoxHalfWidth] = width * 0.5f;
  out[kBoxHalfHeight] = height * 0.5f;
  out[kBoxStrokeMult] = stroke_mult;
  out[kBoxStrokeThr] = stroke_threshold;
  return true;
}

}  // namespace

// Values beyond the sixth are ignored, and missing ones keep the 0 of the member's initialiser.
CanvasGradient::CanvasGradient(GradientKind gradient_kind, const float* values, size_t count) : kind(gradient_kind) {
  const size_t n = std::min(count, kGradientParamCount);
  for (size_t i = 0; i < n; ++i) params[i] = values[i];
}

std::unique_ptr<CanvasGradient> CanvasGradient::Clone() const {
  std::unique_ptr<CanvasGradient> copy = std::make_unique<CanvasGradient>(kind, params, kGradientParamCount);
  copy->stops = stops;
  return copy;
}

float TransformedRadius0(const CanvasGradient& gradient) {
  return gradient.params[2] * RadiusScale(gradient.transform);
}

float TransformedRadius1(const CanvasGradient& gradient) {
  return gradient.params[5] * RadiusScale(gradient.transform);
}

uint64_t ChooseTechnique(const CanvasBrush& brush, bool text) {
  const CanvasGradient* g = brush.gradient;
  if (g == nullptr) return text ? CANVAS_TECH_CHAR : CANVAS_TECH_FILLGRAD;
  switch (g->kind) {
    case kGradientLinear:
      return text ? CANVAS_TECH_TEXT_LINEAR_GRADIENT : CANVAS_TECH_LINEAR_GRADIENT;
    case kGradientBox:
      return text ? CANVAS_TECH_TEXT_BOX_GRADIENT : CANVAS_TECH_BOX_GRADIENT;
    case kGradientRadial: {
      const CanvasPoint c0 = TransformPoint(g->transform, g->params[0], g->params[1]);
      const CanvasPoint c1 = TransformPoint(g->transform, g->params[3], g->params[4]);
      // This test comes before the radius test because the other two radial forms divide by the
      // distance between the centres. Transformed values are compared, as FillRadial works with
      // those.
      if (fabsf(c0.x - c1.x) <= kPaintEpsilon && fabsf(c0.y - c1.y) <= kPaintEpsilon) {
        return text ? CANVAS_TECH_TEXT_RADIAL_GRADIENT_SAMECENTER : CANVAS_TECH_RADIAL_GRADIENT_SAMECENTER;
      }
      if (fabsf(TransformedRadius1(*g) - TransformedRadius0(*g)) <= kPaintEpsilon) {
        return text ? CANVAS_TECH_TEXT_RADIAL_GRADIENT_SAMERADIUS : CANVAS_TECH_RADIAL_GRADIENT_SAMERADIUS;
      }
      return text ? CANVAS_TECH_TEXT_RADIAL_GRADIENT_NONESAME : CANVAS_TECH_RADIAL_GRADIENT_NONESAME;
    }
    default:
      return text ? CANVAS_TECH_CHAR : CANVAS_TECH_FILLGRAD;
  }
}

// A return of 0 doubles as the test for a technique that FillPaintBlock cannot serve.
uint32_t PaintBlockSize(uint64_t technique) {
  if (technique == CANVAS_TECH_CHAR) return kPaintBlockChar;
  if (technique == CANVAS_TECH_IMG) return kPaintBlockImage;
  if (technique == CANVAS_TECH_FILLGRAD) return kPaintBlockFillGradient;
  if (IsLinear(technique)) return kPaintBlockLinear;
  if (IsRadial(technique)) return kPaintBlockRadial;
  if (IsBox(technique)) return kPaintBlockBox;
  return 0;
}

bool FillPaintBlock(uint64_t technique, const CanvasBrush& brush, float stroke_width, float fringe,
                    float stroke_threshold, const PaintImage* image, uint8_t* out) {
  const uint32_t size = PaintBlockSize(technique);
  if (size == 0 || out == nullptr) return false;
  // The fringe divides below, so one near 0 is replaced by 1.
  if (fabsf(fringe) <= kPaintEpsilon) fringe = 1.0f;
  // Half of stroke and fringe together, in units of the fringe: a width of 4 with a fringe of 1
  // gives 2.5.
  const float stroke_mult = (stroke_width * 0.5f + fringe * 0.5f) / fringe;
  // Cleared so that padding and fields a paint does not set reach the output as 0.
  float block[kPaintBlockMaxBytes / sizeof(float)] = {};
  if (technique == CANVAS_TECH_CHAR || technique == CANVAS_TECH_IMG) {
    WriteColor(block + kSmallInner, brush.inner);
    // Without an image the type stays 0, which equals the premultiplied type.
    if (technique == CANVAS_TECH_IMG && image != nullptr) {
      block[kSmallTexType] =
          (image->flags & kImageFlagPremultiplied) != 0 ? kPaintTexturePremultiplied : kPaintTextureStraight;
    }
  } else if (technique == CANVAS_TECH_FILLGRAD) {
    if (!FillFillGradient(brush, stroke_mult, stroke_threshold, image, block)) return false;
  } else {
    if (brush.gradient == nullptr) return false;
    if (IsLinear(technique)) {
      FillLinear(brush, *brush.gradient, stroke_mult, stroke_threshold, block);
    } else if (IsRadial(technique)) {
      FillRadial(technique, brush, *brush.gradient, stroke_mult, stroke_threshold, block);
    } else if (!FillBox(brush, *brush.gradient, stroke_mult, stroke_threshold, block)) {
      return false;
    }
  }
  // Reached only when every part succeeded, so a false result leaves `out` as it was. Just the
  // technique's own size is copied, not the whole array.
  memcpy(out, block, size);
  return true;
}

void AddStop(CanvasGradient& gradient, float offset, const CanvasColor& color) {
  gradient.stops.push_back(GradientStop{offset, color.r, color.g, color.b, color.a});
}

// The sort is stable, so stops that compare equal keep the order they were added in.
void SortStops(CanvasGradient& gradient) { std::stable_sort(gradient.stops.begin(), gradient.stops.end(), StopLess); }

bool StopLess(const GradientStop& s, const GradientStop& t) {
  const float a[5] = {s.offset, s.r, s.g, s.b, s.a};
  const float b[5] = {t.offset, t.r, t.g, t.b, t.a};
  for (int i = 0; i < 5; ++i) {
    if (fabsf(a[i] - b[i]) > kPaintEpsilon) return a[i] < b[i];
  }
  return false;
}

bool StopListLess(const std::vector<GradientStop>& p, const std::vector<GradientStop>& q) {
  if (p.size() != q.size()) return p.size() < q.size();
  for (size_t i = 0; i < p.size(); ++i) {
    // Both directions are tried, because a false in one alone does not tell equal from greater.
    // Only an equal pair moves on to the next stop.
    if (StopLess(p[i], q[i])) return true;
    if (StopLess(q[i], p[i])) return false;
  }
  return false;
}

RenderCompositeOperationState CompositeForOperation(int32_t operation) {
  struct Pair {
    uint32_t src, dst;
  };
  static constexpr Pair kTable[kCompositeOperationCount] = {
      {kBlendOne, kBlendOneMinusSrcAlpha},               // source-over
      {kBlendDstAlpha, kBlendZero},                      // source-in
      {kBlendOneMinusDstAlpha, kBlendZero},              // source-out
      {kBlendDstAlpha, kBlendOneMinusSrcAlpha},          // source-atop
      {kBlendOneMinusDstAlpha, kBlendOne},               // destination-over
      {kBlendZero, kBlendSrcAlpha},                      // destination-in
      {kBlendZero, kBlendOneMinusSrcAlpha},              // destination-out
      {kBlendOneMinusDstAlpha, kBlendSrcAlpha},          // destination-atop
      {kBlendOne, kBlendOne},                            // lighter
      {kBlendOne, kBlendZero},                           // copy
      {kBlendOneMinusDstAlpha, kBlendOneMinusSrcAlpha},  // xor
  };
  // The fallback for numbers outside the table, checked before indexing. The table's order is the
  // operation number, so a new row belongs at the end, with the count raised.
  Pair pair{kBlendOne, kBlendZero};
  if (operation >= 0 && operation < kCompositeOperationCount) pair = kTable[operation];
  // Colour and alpha use the same factors, which suits the premultiplied colours of the blocks.
  return RenderCompositeOperationState{pair.src, pair.dst, pair.src, pair.dst};
}

bool FillRampTexels(const std::vector<GradientStop>& stops, uint8_t* out) {
  if (stops.empty() || out == nullptr) return false;
  // Checking the two ends covers the stops between them only because the list is sorted.
  if (stops.front().offset < 0.0f || stops.back().offset > 1.0f) return false;
  constexpr int32_t kLast = static_cast<int32_t>(kRampTexels) - 1;
  // A channel of 0..1 as a byte; a channel that is no number (an alpha of
  // "nan" in a colour text) as 0.
  auto byte = [](float v) { return v == v ? static_cast<uint8_t>(Clamp(v, 0.0f, 1.0f) * 255.0f) : uint8_t{0}; };
  auto put = [out, &byte](int32_t texel, float r, float g, float b, float a) {
    uint8_t* p = out + static_cast<size_t>(texel) * 4;
    p[0] = byte(r);
    p[1] = byte(g);
    p[2] = byte(b);
    p[3] = byte(a);
  };
  int32_t f = 0;
  GradientStop previous = stops.front();
  for (const GradientStop& stop : stops) {
    // A stop's texel is offset times 128 minus 1, so 0.5 lands on 63 and 1 on 127. The maximum
    // with f keeps texels from running backwards and raises the -1 of offset 0 to 0.
    const float at = MaxFloat(stop.offset * static_cast<float>(kRampTexels) - 1.0f, static_cast<float>(f));
    const int32_t m = MinInt(static_cast<int32_t>(at), kLast);
    // Stops on the same texel overwrite one another, so the later one wins; two stops at one
    // offset thus make a hard edge.
    if (m == f) {
      put(f, stop.r, stop.g, stop.b, stop.a);
    } else {
      const float span = static_cast<float>(m - f);
      // Both ends are included, which writes texel f again with the colour it had. For a first
      // stop past texel 0, previous is that stop itself, so the texels before it get its plain
      // colour.
      for (int32_t i = 0; i <= m - f; ++i) {
        const float u = static_cast<float>(i) / span;
        put(f + i, previous.r + (stop.r - previous.r) * u, previous.g + (stop.g - previous.g) * u,
            previous.b + (stop.b - previous.b) * u, previous.a + (stop.a - previous.a) * u);
      }
    }
    f = m;
    previous = stop;
  }
  // Texels after the last stop repeat its colour.
  for (int32_t i = f + 1; i <= kLast; ++i)
    memcpy(out + static_cast<size_t>(i) * 4, out + static_cast<size_t>(f) * 4, 4);
  return true;
}

}  // namespace canvas_2d
