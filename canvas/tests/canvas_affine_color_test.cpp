// Canvas transforms compose in the order the canvas calls need, and colour
// texts and names turn into the colours a canvas user expects.
#include <gtest/gtest.h>
#include <math.h>

#include "canvas/canvas_affine.h"
#include "canvas/canvas_color.h"

namespace canvas_2d {
namespace {

// An absolute tolerance well under one byte step of a colour channel (1/255, about 0.0039), so a
// channel that is off by a single byte still fails.
constexpr float kEps = 1e-4f;
constexpr float kByte = 255.0f;

void ExpectAffine(const Affine2D& t, const Affine2D& want) {
  EXPECT_NEAR(t.a, want.a, kEps);
  EXPECT_NEAR(t.b, want.b, kEps);
  EXPECT_NEAR(t.c, want.c, kEps);
  EXPECT_NEAR(t.d, want.d, kEps);
  EXPECT_NEAR(t.e, want.e, kEps);
  EXPECT_NEAR(t.f, want.f, kEps);
}

TEST(CanvasAffineTest, InverseOfSingularIsIdentityAndFalse) {
  // Filled with sevens so that the identity checked below can only come from the failed call
  // writing it.
  Affine2D out{7, 7, 7, 7, 7, 7};
  EXPECT_FALSE(Inverse(out, Affine2D{2, 0, 0, 0, 5, 5}));
  ExpectAffine(out, Affine2D{});
  // Just inside the singular band, and just outside it.
  EXPECT_FALSE(Inverse(out, Affine2D{1e-4f, 0, 0, 1e-3f, 0, 0}));
  // The determinant decides: 1e-4 * 1e-3 = 1e-7 is refused above, while 1e-2 * 1e-3 = 1e-5 is
  // accepted here.
  EXPECT_TRUE(Inverse(out, Affine2D{1e-2f, 0, 0, 1e-3f, 0, 0}));
}

TEST(CanvasAffineTest, InverseUndoesTheTransformInPlace) {
  Affine2D t{2, 0, 0, 4, 10, 20};
  // Source and destination are one object, so Inverse must not overwrite a coefficient it still
  // has to read. The expected offsets are -10 / 2 = -5 and -20 / 4 = -5.
  ASSERT_TRUE(Inverse(t, t));
  ExpectAffine(t, Affine2D{0.5f, 0, 0, 0.25f, -5, -5});

  // A rotated, scaled and moved transform: the inverse maps points back.
  Affine2D r;
  Rotate(r, 0.7f);
  Affine2D s;
  Scale(s, 3, -2);
  // Multiply adds its step after those already in r, so points are rotated, then scaled, then
  // moved. The negative y scale gives a determinant of 3 * -2 = -6, which covers mirroring too.
  Multiply(r, s);
  Affine2D m;
  Translate(m, 4, -9);
  Multiply(r, m);
  Affine2D inv;
  ASSERT_TRUE(Inverse(inv, r));
  const CanvasPoint p = TransformPoint(r, 5, 6);
  const CanvasPoint back = TransformPoint(inv, p.x, p.y);
  EXPECT_NEAR(back.x, 5, kEps);
  EXPECT_NEAR(back.y, 6, kEps);
}

TEST(CanvasAffineTest, MultiplyAppliesAfterPremultiplyBefore) {
  Affine2D scale;
  Scale(scale, 2, 2);
  Affine2D after;
  Translate(after, 10, 0);
  // Move first, then scale: x goes 1 + 10 = 11, then 11 * 2 = 22.
  Multiply(after, scale);
  const CanvasPoint p = TransformPoint(after, 1, 1);
  EXPECT_FLOAT_EQ(p.x, 22);
  EXPECT_FLOAT_EQ(p.y, 2);

  Affine2D before;
  Translate(before, 10, 0);
  // Scale first, then move: x goes 1 * 2 = 2, then 2 + 10 = 12.
  Premultiply(before, scale);
  const CanvasPoint q = TransformPoint(before, 1, 1);
  EXPECT_FLOAT_EQ(q.x, 12);
  EXPECT_FLOAT_EQ(q.y, 2);
}

TEST(CanvasAffineTest, RotateQuarterTurnAndScalars) {
  Affine2D r;
  Rotate(r, static_cast<float>(M_PI / 2));
  const CanvasPoint p = TransformPoint(r, 1, 0);
  EXPECT_NEAR(p.x, 0, kEps);
  EXPECT_NEAR(p.y, 1, kEps);
  EXPECT_EQ(Sign(0.0f), 1.0f);
  EXPECT_EQ(Sign(-0.5f), -1.0f);
  EXPECT_EQ(Clamp(5.0f, 0.0f, 1.0f), 1.0f);
  EXPECT_EQ(Clamp(-5.0f, 0.0f, 1.0f), 0.0f);
  // The sign is the reverse of the usual x0 * y1 - y0 * x1, which would give +1 here; code that
  // picks a side or winding from it depends on this.
  EXPECT_EQ(Cross(1, 0, 0, 1), -1.0f);
}

struct ColorCase {
  const char* text;
  bool ok;
  CanvasColor want;
};

TEST(CanvasColorTest, ParsesColorTexts) {
  // Short hex digits are doubled (8 becomes 0x88), and names must match in case. In rgb() a dot is
  // skipped, so 1.5 reads as 15, and 300 is not clamped but gives about 1.18.
  const ColorCase cases[] = {
      {"#f80", true, {1, 0x88 / kByte, 0, 1}},
      {"#ff8800", true, {1, 0x88 / kByte, 0, 1}},
      {"#ff880080", true, {1, 0x88 / kByte, 0, 128 / kByte}},
      {"#ff88", false, {}},
      {"#", false, {}},
      {"", false, {}},
      // A non-hexadecimal character ends the number: only the blue pair of
      // the buffer (blue, green, red) is read before it.
      {"#ffffgg", true, {0, 0, 0, 1}},
      {"rgb(255, 128, 0)", true, {1, 128 / kByte, 0, 1}},
      {"rgba(255,0,0,0.5)", true, {1, 0, 0, 0.5f}},
      {"rgb(1.5,0,0)", true, {15 / kByte, 0, 0, 1}},
      {"rgb(300,0,0)", true, {300 / kByte, 0, 0, 1}},
      {"rgb", true, {0, 0, 0, 1}},
      {"red", true, {1, 0, 0, 1}},
      {"Red", false, {}},
      {"rebeccapurple", false, {}},
      {"grey", true, {128 / kByte, 128 / kByte, 128 / kByte, 1}},
      {"crimson", true, {0xdc / kByte, 0x14 / kByte, 0x3c / kByte, 1}},
      {"transparent", true, {0, 0, 0, 0}},
      {"transparent_white", true, {1, 1, 1, 0}},
  };
  for (const ColorCase& c : cases) {
    SCOPED_TRACE(c.text);
    // No row expects a channel of 9, so a refused text that still wrote to the output would show
    // up.
    const CanvasColor sentinel{9, 9, 9, 9};
    CanvasColor out = sentinel;
    ASSERT_EQ(ParseColorString(c.text, &out), c.ok);
    const CanvasColor& want = c.ok ? c.want : sentinel;
    EXPECT_NEAR(out.r, want.r, kEps);
    EXPECT_NEAR(out.g, want.g, kEps);
    EXPECT_NEAR(out.b, want.b, kEps);
    EXPECT_NEAR(out.a, want.a, kEps);
  }
  CanvasColor out;
  EXPECT_FALSE(ParseColorString(nullptr, &out));
}

TEST(CanvasColorTest, AlphaTextIsBoundedByTheText) {
  // The alpha number takes at most seven characters and never the last one:
  // a long tail and a missing closing bracket read no further.
  CanvasColor out;
  ASSERT_TRUE(ParseColorString("rgba(0,0,0,0.25000009999)", &out));
  EXPECT_NEAR(out.a, 0.25f, kEps);
  // With no bracket the last digit is the character left out, so 0.75 reads as 0.7.
  ASSERT_TRUE(ParseColorString("rgba(0,0,0,0.75", &out));
  EXPECT_NEAR(out.a, 0.7f, kEps);
  ASSERT_TRUE(ParseColorString("rgba(0,0,0,", &out));
  EXPECT_EQ(out.a, 1.0f);
}

TEST(CanvasColorTest, NameTableHoldsTheKeywordsAndItsOwnTwo) {
  EXPECT_EQ(NamedColorTableSize(), kNamedColorCount);
  CanvasColor a;
  CanvasColor b;
  ASSERT_TRUE(LookupNamedColor("cyan", &a));
  ASSERT_TRUE(LookupNamedColor("aqua", &b));
  EXPECT_EQ(a.g, b.g);
  EXPECT_EQ(a.b, 1.0f);
}

TEST(CanvasColorTest, LerpClampsItsParameter) {
  const CanvasColor c0{1, 0, 0, 1};
  const CanvasColor c1{0, 0, 1, 0.5f};
  // Parameters past either end give that end's colour exactly, hence the exact comparisons below.
  const CanvasColor hi = LerpColor(c0, c1, 1.5f);
  const CanvasColor lo = LerpColor(c0, c1, -1.0f);
  const CanvasColor mid = LerpColor(c0, c1, 0.5f);
  EXPECT_EQ(hi.r, 0.0f);
  EXPECT_EQ(hi.b, 1.0f);
  EXPECT_EQ(lo.r, 1.0f);
  EXPECT_EQ(lo.a, 1.0f);
  EXPECT_NEAR(mid.a, 0.75f, kEps);
  // 0x1FF does not fit a byte; the channel must still come out as 1, not 511 / 255 (about 2).
  const CanvasColor bytes = ColorFromBytes(0x1FF, 0, 0x80, 0xFF);
  EXPECT_EQ(bytes.r, 1.0f);
  EXPECT_NEAR(bytes.b, 128 / kByte, kEps);
}

}  // namespace
}  // namespace canvas_2d
