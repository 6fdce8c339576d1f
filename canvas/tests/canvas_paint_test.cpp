// Canvas brushes choose the technique their paint needs and fill its block
// so that the pixel stage's formulas give the gradient parameter the
// geometry asks for.
#include "canvas/canvas_paint.h"

#include <gtest/gtest.h>
#include <math.h>
#include <string.h>

#include <vector>

#include "canvas/canvas_technique_library.h"
#include "canvas/canvas_texture_codes.h"

namespace canvas_2d {
namespace {

constexpr float kTol = 1e-4f;

// Runs the fill on a buffer of the largest block size, so no technique can write past its end,
// then trims the result to the technique's own size. The -7 prefill keeps slots the fill leaves
// alone recognisable. The floats come back even when the fill is refused, so a caller that cares
// has to pass `ok`.
std::vector<float> Block(uint64_t technique, const CanvasBrush& brush, const PaintImage* image = nullptr,
                         bool* ok = nullptr) {
  std::vector<float> floats(kPaintBlockMaxBytes / sizeof(float), -7.0f);
  const bool filled =
      FillPaintBlock(technique, brush, 1.0f, 1.0f, 0.0f, image, reinterpret_cast<uint8_t*>(floats.data()));
  if (ok != nullptr) *ok = filled;
  floats.resize(PaintBlockSize(technique) / sizeof(float));
  return floats;
}

// Each circle is given as centre x, centre y and radius, the first circle being the ramp's start.
CanvasGradient Radial(float cx0, float cy0, float r0, float cx1, float cy1, float r1) {
  const float p[6] = {cx0, cy0, r0, cx1, cy1, r1};
  return CanvasGradient(kGradientRadial, p, 6);
}

// M (three columns at `at`) applied to (x, y, 1).
CanvasPoint Apply(const std::vector<float>& b, size_t at, float x, float y) {
  // Each column takes four floats although only two are read here, hence the steps of 4. The spare
  // fourth float of a column can carry something else: in the none-same block, whose matrix starts
  // at 4, b[7] holds the focal case.
  return {b[at] * x + b[at + 4] * y + b[at + 8], b[at + 1] * x + b[at + 5] * y + b[at + 9]};
}

// Linear and box follow from the gradient's kind alone; a radial one is also sorted by its
// geometry, equal centres, equal radii or neither. The text flag picks the text counterpart of the
// same choice.
TEST(CanvasPaintTest, ChoosesTheTechniqueOfThePaint) {
  CanvasBrush brush;
  EXPECT_EQ(ChooseTechnique(brush, false), CANVAS_TECH_FILLGRAD);
  EXPECT_EQ(ChooseTechnique(brush, true), CANVAS_TECH_CHAR);
  const float line[4] = {0, 0, 10, 0};
  CanvasGradient linear(kGradientLinear, line, 4);
  const float box_params[6] = {0, 0, 40, 60, 5, 2};
  CanvasGradient box(kGradientBox, box_params, 6);
  CanvasGradient same_centre = Radial(10, 10, 5, 10, 10, 20);
  CanvasGradient same_radius = Radial(10, 10, 5, 30, 10, 5);
  CanvasGradient none_same = Radial(10, 10, 5, 30, 10, 20);
  struct Case {
    const CanvasGradient* g;
    uint64_t plain, text;
  } cases[] = {
      {&linear, CANVAS_TECH_LINEAR_GRADIENT, CANVAS_TECH_TEXT_LINEAR_GRADIENT},
      {&box, CANVAS_TECH_BOX_GRADIENT, CANVAS_TECH_TEXT_BOX_GRADIENT},
      {&same_centre, CANVAS_TECH_RADIAL_GRADIENT_SAMECENTER, CANVAS_TECH_TEXT_RADIAL_GRADIENT_SAMECENTER},
      {&same_radius, CANVAS_TECH_RADIAL_GRADIENT_SAMERADIUS, CANVAS_TECH_TEXT_RADIAL_GRADIENT_SAMERADIUS},
      {&none_same, CANVAS_TECH_RADIAL_GRADIENT_NONESAME, CANVAS_TECH_TEXT_RADIAL_GRADIENT_NONESAME},
  };
  for (const Case& c : cases) {
    brush.gradient = c.g;
    EXPECT_EQ(ChooseTechnique(brush, false), c.plain);
    EXPECT_EQ(ChooseTechnique(brush, true), c.text);
  }
  // A gradient block needs its gradient.
  brush.gradient = nullptr;
  // Starts true so that the false below can only come from the refused fill.
  bool ok = true;
  Block(CANVAS_TECH_LINEAR_GRADIENT, brush, nullptr, &ok);
  EXPECT_FALSE(ok);
  EXPECT_EQ(PaintBlockSize(CANVAS_TECH_SIMPLE), 0u);
}

// Radii 5 and 20 differ by 15, so the matrix scale is k = 1/15 and the stored offset k·R0 = 5/15 =
// 1/3. Moving the gradient by 100 must change neither number, only the matrix's translation.
TEST(CanvasPaintTest, SameCentreRadialScalesByTheRadiusDifference) {
  for (float shift : {0.0f, 100.0f}) {
    SCOPED_TRACE(shift);
    CanvasGradient g = Radial(10, 10, 5, 10, 10, 20);
    Translate(g.transform, shift, shift);
    EXPECT_FLOAT_EQ(TransformedRadius0(g), 5.0f);
    EXPECT_FLOAT_EQ(TransformedRadius1(g), 20.0f);
    CanvasBrush brush;
    brush.inner = CanvasColor{1, 0, 0, 0.5f};
    brush.gradient = &g;
    ASSERT_EQ(ChooseTechnique(brush, false), CANVAS_TECH_RADIAL_GRADIENT_SAMECENTER);
    const std::vector<float> b = Block(CANVAS_TECH_RADIAL_GRADIENT_SAMECENTER, brush);
    ASSERT_EQ(b.size(), 20u);
    // Premultiplied inner colour.
    EXPECT_FLOAT_EQ(b[0], 0.5f);
    EXPECT_FLOAT_EQ(b[3], 0.5f);
    EXPECT_NEAR(b[4], 1.0f / 15.0f, kTol);
    EXPECT_NEAR(b[16], 1.0f / 3.0f, kTol);
    // On the outer circle the ramp parameter is 1: k·|p - c| - k·R0.
    const CanvasPoint q = Apply(b, 4, 10 + shift + 20, 10 + shift);
    EXPECT_NEAR(sqrtf(q.x * q.x + q.y * q.y) - b[16], 1.0f, kTol);
  }
}

// The parameter the none-same pixel stage computes for cases 1 and 2.
float NoneSameT(const std::vector<float>& b, float x, float y) {
  const CanvasPoint q = Apply(b, 4, x, y);
  const float ax = b[16];
  const float ay = b[17];
  const float sigma = (1.0f - ay) > 0 ? 1.0f : ((1.0f - ay) < 0 ? -1.0f : 0.0f);
  // The case number is stored as a float; adding 0.5 before the cast rounds it to the nearest
  // whole number.
  const int n = static_cast<int>(b[7] + 0.5f);
  if (n == 1) return sigma * (sqrtf(q.x * q.x + q.y * q.y) - q.x * ax) + ay;
  // The root is real only where |q.x| >= |q.y|. The sample points below lie on the line through
  // both centres.
  const float w = q.x * q.x - q.y * q.y;
  const float f = ay <= 0 ? 1.0f : -1.0f;
  return sigma * (f * sqrtf(w) - q.x * ax) + ay;
}

// The focal point is where the interpolated radius reaches 0. For the first pair 5 + 25t = 0 at t
// = -0.2, centre x 49, which is 6 from the second centre and inside its radius of 30. For the
// second pair 5 + 5t = 0 at t = -1, centre x -20, which is 60 away and outside the radius of 10.
TEST(CanvasPaintTest, NoneSameRadialPutsBothCirclesAtTheirRampEnds) {
  struct Case {
    const char* what;
    CanvasGradient g;
    int focal_case;
    // In the second case two circles of the family pass through (30, 50), at t = 1 and at t =
    // 15/35, about 0.43; the larger one is expected. The left-hand points are chosen because there
    // the larger solution is the ramp end itself.
    float x0, y0, x1, y1;  // a point on the first and one on the second circle
  } cases[] = {
      {"first circle inside the second", Radial(50, 50, 5, 55, 50, 30), kRadialCaseFocalInside, 45, 50, 85, 50},
      {"focal point outside the second circle", Radial(10, 50, 5, 40, 50, 10), kRadialCaseWellBehaved, 5, 50, 30, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CanvasBrush brush;
    brush.gradient = &c.g;
    ASSERT_EQ(ChooseTechnique(brush, false), CANVAS_TECH_RADIAL_GRADIENT_NONESAME);
    const std::vector<float> b = Block(CANVAS_TECH_RADIAL_GRADIENT_NONESAME, brush);
    EXPECT_EQ(static_cast<int>(b[7]), c.focal_case);
    EXPECT_NEAR(NoneSameT(b, c.x0, c.y0), 0.0f, 1e-3f);
    EXPECT_NEAR(NoneSameT(b, c.x1, c.y1), 1.0f, 1e-3f);
  }
}

// The corner radius of 50 is cut to half the shorter side, 40 / 2 = 20, and the feather of -3 is
// raised to 0. Floats 18 and 19 are the half extents, 20 and 30.
TEST(CanvasPaintTest, BoxGradientClampsRadiusAndFeatherAndRefusesAnEmptyBox) {
  const float params[6] = {0, 0, 40, 60, 50, -3};
  CanvasGradient g(kGradientBox, params, 6);
  CanvasBrush brush;
  brush.gradient = &g;
  bool ok = false;
  const std::vector<float> b = Block(CANVAS_TECH_BOX_GRADIENT, brush, nullptr, &ok);
  ASSERT_TRUE(ok);
  EXPECT_FLOAT_EQ(b[16], 20.0f);
  EXPECT_FLOAT_EQ(b[17], 0.0f);
  EXPECT_FLOAT_EQ(b[18], 20.0f);
  EXPECT_FLOAT_EQ(b[19], 30.0f);
  // The box centre maps to the origin.
  const CanvasPoint centre = Apply(b, 4, 20, 30);
  EXPECT_NEAR(centre.x, 0, kTol);
  EXPECT_NEAR(centre.y, 0, kTol);

  // A box of no width, or one a singular transform flattens, would divide
  // by zero: refused, nothing written.
  const float empty[6] = {0, 0, 0, 60, 5, 1};
  CanvasGradient flat(kGradientBox, empty, 6);
  CanvasGradient squashed(kGradientBox, params, 6);
  // The same parameters filled a block above, so the zero y scale is the sole cause of this
  // refusal.
  Scale(squashed.transform, 1, 0);
  for (const CanvasGradient* bad : {&flat, &squashed}) {
    brush.gradient = bad;
    const std::vector<float> refused = Block(CANVAS_TECH_BOX_GRADIENT, brush, nullptr, &ok);
    EXPECT_FALSE(ok);
    // The prefill of -7 is not NaN, so a NaN found here would have been written by the fill.
    for (float v : refused) EXPECT_FALSE(isnan(v));
  }
}

// This block starts with its matrix, so Apply reads from 0 rather than from 4 as in the gradient
// blocks, and float 26 tells the pixel stage how to read the texture. Kinds without an alpha
// channel count as premultiplied, since multiplying by an alpha of 1 changes nothing.
TEST(CanvasPaintTest, FillGradientBlockTexturesAndInverse) {
  CanvasBrush brush;
  brush.image_id = 3;
  brush.extent[0] = 8;
  brush.extent[1] = 4;
  Translate(brush.transform, 10, 20);
  struct Case {
    PaintImage image;
    float type;
  } cases[] = {
      {{kTextureKindAlpha, 0}, kPaintTextureAlpha},
      {{kTextureKindRgba, 0}, kPaintTextureStraight},
      {{kTextureKindRgba, kImageFlagPremultiplied}, kPaintTexturePremultiplied},
      {{kTextureKindRgb, 0}, kPaintTexturePremultiplied},
      {{kTextureKindRgb565, 0}, kPaintTexturePremultiplied},
  };
  for (const Case& c : cases) {
    const std::vector<float> b = Block(CANVAS_TECH_FILLGRAD, brush, &c.image);
    ASSERT_EQ(b.size(), 28u);
    EXPECT_EQ(b[26], c.type);
    // The inverse paint transform: target (10, 20) is paint (0, 0).
    const CanvasPoint p = Apply(b, 0, 10, 20);
    EXPECT_NEAR(p.x, 0, kTol);
    EXPECT_NEAR(p.y, 0, kTol);
  }
  // Flipped: the top of the image is its bottom row.
  const PaintImage flipped{kTextureKindRgba, kImageFlagFlipY};
  // With the flip, paint y 0 becomes 4 - 0 = 4, the brush's extent in y.
  const std::vector<float> f = Block(CANVAS_TECH_FILLGRAD, brush, &flipped);
  const CanvasPoint top = Apply(f, 0, 10, 20);
  EXPECT_NEAR(top.y, 4, kTol);
  bool ok = true;
  // The brush still names image 3, so a fill without that image's description is refused.
  Block(CANVAS_TECH_FILLGRAD, brush, nullptr, &ok);
  EXPECT_FALSE(ok);
}

// Lists compare by length first: {blue} sorts before {red, blue} although blue's offset is larger.
// Lists of equal length are decided by the first stop that differs. Offsets 0 and 1e-9 count as
// equal, so neither stop is less than the other.
TEST(CanvasPaintTest, StopOrder) {
  const GradientStop red{0, 1, 0, 0, 1};
  const GradientStop blue{1, 0, 0, 1, 1};
  const GradientStop red_later{1e-9f, 1, 0, 0, 1};
  EXPECT_TRUE(StopListLess({blue}, {red, blue}));
  EXPECT_FALSE(StopListLess({red, blue}, {blue}));
  EXPECT_TRUE(StopListLess({red, red}, {red, blue}));
  EXPECT_FALSE(StopListLess({red}, {red}));
  EXPECT_FALSE(StopLess(red, red_later));
  EXPECT_FALSE(StopLess(red_later, red));
  CanvasGradient g(kGradientLinear, nullptr, 0);
  // Added in descending order on purpose, so that red in front proves the sort.
  AddStop(g, 1, CanvasColor{0, 0, 1, 1});
  AddStop(g, 0, CanvasColor{1, 0, 0, 1});
  SortStops(g);
  ASSERT_EQ(g.stops.size(), 2u);
  EXPECT_EQ(g.stops[0].r, 1.0f);
  std::unique_ptr<CanvasGradient> copy = g.Clone();
  EXPECT_EQ(copy->stops.size(), 2u);
  EXPECT_EQ(copy->kind, kGradientLinear);
}

// Colour and alpha share one pair of factors. Operation 0 is source-over for premultiplied
// colours, source + target × (1 - source alpha). The unknown value -1 gets one and zero, which
// replaces the target.
TEST(CanvasPaintTest, CompositeOperations) {
  struct Case {
    int32_t op;
    uint32_t src, dst;
  } cases[] = {
      {0, kBlendOne, kBlendOneMinusSrcAlpha},
      {3, kBlendDstAlpha, kBlendOneMinusSrcAlpha},
      {8, kBlendOne, kBlendOne},
      {10, kBlendOneMinusDstAlpha, kBlendOneMinusSrcAlpha},
      {12, kBlendOne, kBlendZero},
      {-1, kBlendOne, kBlendZero},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.op);
    const RenderCompositeOperationState s = CompositeForOperation(c.op);
    EXPECT_EQ(s.src_color, c.src);
    EXPECT_EQ(s.dst_color, c.dst);
    EXPECT_EQ(s.src_alpha, c.src);
    EXPECT_EQ(s.dst_alpha, c.dst);
  }
}

TEST(CanvasPaintTest, RampTexels) {
  std::vector<uint8_t> ramp(kRampBytes, 7);
  const GradientStop red{0, 1, 0, 0, 1};
  const GradientStop blue{1, 0, 0, 1, 1};
  ASSERT_TRUE(FillRampTexels({red, blue}, ramp.data()));
  // Widens the bytes to int so that a failed comparison prints numbers instead of characters.
  auto texel = [&](int i) { return std::vector<int>(ramp.begin() + i * 4, ramp.begin() + i * 4 + 4); };
  EXPECT_EQ(texel(0), (std::vector<int>{255, 0, 0, 255}));
  // Texel i sits at i / 127, which puts the last texel exactly on the end stop. At 63 / 127 red is
  // 255 × 64 / 127 = 128.5 and blue 126.5; both are cut down, not rounded.
  EXPECT_EQ(texel(63), (std::vector<int>{128, 0, 126, 255}));
  EXPECT_EQ(texel(127), (std::vector<int>{0, 0, 255, 255}));

  // A single stop colours the whole ramp, on both sides of its offset. Green stays 255 at half
  // alpha, so ramp colours are not premultiplied, and 0.5 × 255 = 127.5 is cut to 127.
  const GradientStop middle{0.5f, 0, 1, 0, 0.5f};
  ASSERT_TRUE(FillRampTexels({middle}, ramp.data()));
  for (int i = 0; i < 128; ++i) EXPECT_EQ(texel(i), (std::vector<int>{0, 255, 0, 127})) << i;

  // Offsets outside 0 to 1 make the fill fail, whether at the front or the end of the list, and so
  // does a list without stops.
  const GradientStop unreadable{-1, 0, 0, 0, 0};
  const GradientStop past{1.5f, 0, 0, 0, 1};
  EXPECT_FALSE(FillRampTexels({unreadable, blue}, ramp.data()));
  EXPECT_FALSE(FillRampTexels({red, past}, ramp.data()));
  EXPECT_FALSE(FillRampTexels({}, ramp.data()));
}

}  // namespace
}  // namespace canvas_2d
