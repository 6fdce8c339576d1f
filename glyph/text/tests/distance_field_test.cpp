#include "glyph/text/distance_field.h"

#include <ft2build.h>
#include <gtest/gtest.h>
#include <math.h>
#include <stdint.h>
#include <unistd.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <string>
#include <vector>

namespace glyph {
namespace {

constexpr char kDejaVuSans[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A coverage image of w x h (the border included) with the given pixels.
struct Coverage {
  Coverage(int32_t width, int32_t height) : w(width), h(height), pixels(static_cast<size_t>(width * height), 0) {}
  uint8_t& at(int32_t x, int32_t y) { return pixels[static_cast<size_t>(y * w + x)]; }
  int32_t w;
  int32_t h;
  std::vector<uint8_t> pixels;
};

uint8_t FieldAt(const std::unique_ptr<uint8_t[]>& field, int32_t w, int32_t x, int32_t y) {
  return field[static_cast<size_t>(y * w + x)];
}

// The field's value for a signed distance d (positive outside).
int32_t Expected(float d) {
  float t = d / kDistanceFieldRadius + 0.5f;
  t = t < 0.0f ? 0.0f : t > 1.0f ? 1.0f : t;
  return static_cast<int32_t>(lroundf(255.0f - 255.0f * t));
}

TEST(DistanceFieldTest, DistancesAcrossTheEdgeOfACoveredBlock) {
  // A 6 x 6 covered block in a 40 x 40 image: interior distances count to
  // the nearest uncovered pixel, outside ones to the nearest covered pixel.
  Coverage image(40, 40);
  for (int32_t y = 17; y < 23; ++y) {
    for (int32_t x = 17; x < 23; ++x) image.at(x, y) = 255;
  }
  const std::unique_ptr<uint8_t[]> field = distanceFieldFromCoverage(image.pixels.data(), image.w, image.h);
  ASSERT_NE(field, nullptr);
  const struct {
    int32_t x;
    float distance;
  } row20[] = {{17, -1.0f}, {18, -2.0f}, {19, -3.0f}, {16, 1.0f}, {14, 3.0f}, {2, 15.0f}, {1, 16.0f}};
  for (const auto& c : row20) EXPECT_EQ(FieldAt(field, image.w, c.x, 20), Expected(c.distance)) << c.x;
  // Diagonally off the block's corner: Euclidean, not city-block.
  EXPECT_EQ(FieldAt(field, image.w, 14, 14), Expected(sqrtf(18.0f)));
  // The edge value lies between the two pixels across it.
  EXPECT_GT(FieldAt(field, image.w, 17, 20), 127);
  EXPECT_LT(FieldAt(field, image.w, 16, 20), 128);
  // The outermost ring is 0.
  for (int32_t i = 0; i < image.w; ++i) {
    EXPECT_EQ(FieldAt(field, image.w, i, 0), 0);
    EXPECT_EQ(FieldAt(field, image.w, i, image.h - 1), 0);
    EXPECT_EQ(FieldAt(field, image.w, 0, i), 0);
    EXPECT_EQ(FieldAt(field, image.w, image.w - 1, i), 0);
  }
}

TEST(DistanceFieldTest, PartlyCoveredPixelsSitOnTheEdge) {
  const struct {
    uint8_t coverage;
    int32_t value;
  } cases[] = {
      {128, Expected(0.5f - 128.0f / 255.0f)},
      {64, Expected(0.5f - 64.0f / 255.0f)},
      {192, Expected(0.5f - 192.0f / 255.0f)},
      {1, Expected(0.5f - 1.0f / 255.0f)},
  };
  for (const auto& c : cases) {
    Coverage image(9, 9);
    image.at(4, 4) = c.coverage;
    const std::unique_ptr<uint8_t[]> field = distanceFieldFromCoverage(image.pixels.data(), image.w, image.h);
    EXPECT_EQ(FieldAt(field, image.w, 4, 4), c.value) << int(c.coverage);
  }
}

TEST(DistanceFieldTest, BitmapsThatFillTheirBoxMeasureToTheBorder) {
  // A one-pixel bitmap and a bar that fills its bitmap: the empty border is
  // what their covered pixels are near.
  Coverage dot(5, 5);
  dot.at(2, 2) = 255;
  const std::unique_ptr<uint8_t[]> dotField = distanceFieldFromCoverage(dot.pixels.data(), 5, 5);
  EXPECT_EQ(FieldAt(dotField, 5, 2, 2), Expected(-1.0f));
  EXPECT_EQ(FieldAt(dotField, 5, 1, 2), Expected(1.0f));
  EXPECT_EQ(FieldAt(dotField, 5, 0, 2), 0);

  Coverage bar(4 + 4, 20 + 4);
  for (int32_t y = 2; y < 22; ++y) {
    for (int32_t x = 2; x < 6; ++x) bar.at(x, y) = 255;
  }
  const std::unique_ptr<uint8_t[]> barField = distanceFieldFromCoverage(bar.pixels.data(), bar.w, bar.h);
  EXPECT_EQ(FieldAt(barField, bar.w, 2, 12), Expected(-1.0f));
  EXPECT_EQ(FieldAt(barField, bar.w, 3, 12), Expected(-2.0f));
  EXPECT_EQ(FieldAt(barField, bar.w, 3, 2), Expected(-1.0f));
}

TEST(DistanceFieldTest, EmptyAndDegenerateImages) {
  Coverage empty(12, 12);
  const std::unique_ptr<uint8_t[]> field = distanceFieldFromCoverage(empty.pixels.data(), 12, 12);
  ASSERT_NE(field, nullptr);
  for (size_t i = 0; i < 144; ++i) EXPECT_EQ(field[i], 0) << i;
  const uint8_t one = 255;
  const std::unique_ptr<uint8_t[]> tiny = distanceFieldFromCoverage(&one, 1, 1);
  ASSERT_NE(tiny, nullptr);
  EXPECT_EQ(tiny[0], 0);
  EXPECT_EQ(distanceFieldFromCoverage(nullptr, 5, 5), nullptr);
  EXPECT_EQ(distanceFieldFromCoverage(&one, 0, 5), nullptr);
  EXPECT_EQ(distanceFieldFromCoverage(&one, 5, -1), nullptr);
}

// FreeType's 48-pixel "A" of DejaVu Sans with its outline.
struct RenderedGlyph {
  int32_t width = 0;
  int32_t height = 0;
  int32_t left = 0;
  int32_t top = 0;
  std::vector<uint8_t> coverage;  // rows top to bottom
  std::vector<FT_Vector> points;  // outline points, 26.6 pixels, y up
  std::vector<char> tags;
  std::vector<short> contourEnds;
};

bool RenderA(RenderedGlyph* out) {
  FT_Library library = nullptr;
  if (FT_Init_FreeType(&library) != 0) return false;
  FT_Face face = nullptr;
  bool ok = FT_New_Face(library, kDejaVuSans, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, 48) == 0 &&
            FT_Load_Char(face, 'A', FT_LOAD_DEFAULT) == 0;
  if (ok) {
    const FT_Outline& outline = face->glyph->outline;
    out->points.assign(outline.points, outline.points + outline.n_points);
    out->tags.assign(outline.tags, outline.tags + outline.n_points);
    out->contourEnds.assign(outline.contours, outline.contours + outline.n_contours);
    ok = FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0;
  }
  if (ok) {
    const FT_Bitmap& bitmap = face->glyph->bitmap;
    out->width = static_cast<int32_t>(bitmap.width);
    out->height = static_cast<int32_t>(bitmap.rows);
    out->left = face->glyph->bitmap_left;
    out->top = face->glyph->bitmap_top;
    for (int32_t y = 0; y < out->height; ++y) {
      const uint8_t* row = bitmap.buffer + y * bitmap.pitch;
      out->coverage.insert(out->coverage.end(), row, row + out->width);
    }
  }
  if (face != nullptr) FT_Done_Face(face);
  FT_Done_FreeType(library);
  return ok && out->width > 0 && out->height > 0;
}

// The field between pixel centres at (x, y) in field pixels (pixel i spans
// [i, i + 1)).
float Sample(const std::unique_ptr<uint8_t[]>& field, int32_t w, float x, float y) {
  const float fx = x - 0.5f, fy = y - 0.5f;
  const int32_t x0 = static_cast<int32_t>(floorf(fx)), y0 = static_cast<int32_t>(floorf(fy));
  const float ax = fx - static_cast<float>(x0), ay = fy - static_cast<float>(y0);
  auto v = [&](int32_t px, int32_t py) { return static_cast<float>(FieldAt(field, w, px, py)); };
  return (v(x0, y0) * (1 - ax) + v(x0 + 1, y0) * ax) * (1 - ay) +
         (v(x0, y0 + 1) * (1 - ax) + v(x0 + 1, y0 + 1) * ax) * ay;
}

TEST(DistanceFieldTest, FreeTypeGlyphEdgeLiesAtHalfTheRange) {
  if (access(kDejaVuSans, R_OK) != 0) GTEST_SKIP() << "no DejaVu Sans at " << kDejaVuSans << " (fonts-dejavu-core)";
  RenderedGlyph glyph;
  ASSERT_TRUE(RenderA(&glyph));
  const int32_t w = glyph.width + 2 * kDistanceFieldBorder, h = glyph.height + 2 * kDistanceFieldBorder;
  std::vector<uint8_t> image(static_cast<size_t>(w * h), 0);
  for (int32_t y = 0; y < glyph.height; ++y) {
    for (int32_t x = 0; x < glyph.width; ++x) {
      image[static_cast<size_t>((y + 2) * w + x + 2)] = glyph.coverage[static_cast<size_t>(y * glyph.width + x)];
    }
  }
  const std::unique_ptr<uint8_t[]> field = distanceFieldFromCoverage(image.data(), w, h);
  ASSERT_NE(field, nullptr);

  // Points along the edges of the outline ("A" has only straight edges)
  // lie at the field's middle value. At the corners themselves a field made
  // from coverage is rounded (a convex corner's pixel is mostly empty), so
  // the vertices are held to two pixels.
  auto toField = [&](float px, float py, float* x, float* y) {
    *x = px / 64.0f - static_cast<float>(glyph.left) + kDistanceFieldBorder;
    *y = static_cast<float>(glyph.top) - py / 64.0f + kDistanceFieldBorder;
  };
  int32_t checked = 0;
  float worstEdge = 0.0f, worstCorner = 0.0f;
  size_t start = 0;
  for (short end : glyph.contourEnds) {
    for (size_t i = start; i <= static_cast<size_t>(end); ++i) {
      const size_t j = i == static_cast<size_t>(end) ? start : i + 1;
      ASSERT_TRUE(FT_CURVE_TAG(glyph.tags[i]) == FT_CURVE_TAG_ON);
      for (float t : {0.0f, 0.2f, 0.35f, 0.5f, 0.65f, 0.8f}) {
        float x, y;
        toField(glyph.points[i].x + t * (glyph.points[j].x - glyph.points[i].x),
                glyph.points[i].y + t * (glyph.points[j].y - glyph.points[i].y), &x, &y);
        const float off = fabsf(Sample(field, w, x, y) - 127.5f);
        const bool corner = t == 0.0f;
        EXPECT_LE(off, corner ? 2.0f * 255.0f / (2.0f * kDistanceFieldRadius) : 8.0f)
            << "point " << i << " t " << t << " at " << x << "," << y;
        (corner ? worstCorner : worstEdge) = fmaxf(corner ? worstCorner : worstEdge, off);
        ++checked;
      }
    }
    start = static_cast<size_t>(end) + 1;
  }
  EXPECT_GT(checked, 50);
  printf("outline samples %d, largest distance from 127.5: edges %.1f, corners %.1f\n", checked, worstEdge,
         worstCorner);
  // Partly covered pixels lie on the edge too.
  for (int32_t y = 0; y < glyph.height; ++y) {
    for (int32_t x = 0; x < glyph.width; ++x) {
      const uint8_t a = glyph.coverage[static_cast<size_t>(y * glyph.width + x)];
      if (a < 32 || a > 223) continue;
      EXPECT_NEAR(FieldAt(field, w, x + 2, y + 2), 127.5f, 8.0f) << x << "," << y << " coverage " << int(a);
    }
  }
  // Deep inside a leg the field is high, outside the glyph it falls to 0.
  EXPECT_EQ(FieldAt(field, w, 0, 0), 0);
  EXPECT_LT(FieldAt(field, w, 1, h / 2), 127);
}

}  // namespace
}  // namespace glyph
