// The canvas path: non-zero fills (opposite sub-paths cut holes, equal
// ones do not), strokes only above the minimal width with the canvas cap
// codes, the smooth form's fringe, bounds, sub-path points and the fringe
// factor.
#include "render/geometry/canvas_path.h"

#include <vector>

#include "gtest/gtest.h"
#include "render/geometry/contour_tessellator.h"

namespace vitrel {
namespace {

// Whether (x, y) lies inside one of the triangles.
bool Covered(const std::vector<float>& points, const std::vector<int32_t>& indexes, float x, float y) {
  for (size_t t = 0; t + 2 < indexes.size(); t += 3) {
    const float* a = &points[static_cast<size_t>(indexes[t]) * 2];
    const float* b = &points[static_cast<size_t>(indexes[t + 1]) * 2];
    const float* c = &points[static_cast<size_t>(indexes[t + 2]) * 2];
    const float d1 = (x - b[0]) * (a[1] - b[1]) - (a[0] - b[0]) * (y - b[1]);
    const float d2 = (x - c[0]) * (b[1] - c[1]) - (b[0] - c[0]) * (y - c[1]);
    const float d3 = (x - a[0]) * (c[1] - a[1]) - (c[0] - a[0]) * (y - a[1]);
    const bool negative = d1 < 0 || d2 < 0 || d3 < 0;
    const bool positive = d1 > 0 || d2 > 0 || d3 > 0;
    if (!(negative && positive)) return true;
  }
  return false;
}

void Square(CanvasPath* path, float x0, float y0, float size, bool clockwise) {
  path->moveTo(x0, y0);
  if (clockwise) {
    path->lineTo(x0 + size, y0);
    path->lineTo(x0 + size, y0 + size);
    path->lineTo(x0, y0 + size);
  } else {
    path->lineTo(x0, y0 + size);
    path->lineTo(x0 + size, y0 + size);
    path->lineTo(x0 + size, y0);
  }
  path->closePath();
}

TEST(CanvasPathTest, FillsAreNonZeroAndKeepTheDirectionsDrawn) {
  for (const bool opposite : {false, true}) {
    CanvasPath path;
    Square(&path, 0, 0, 100, true);
    Square(&path, 25, 25, 50, !opposite);
    std::vector<float> points;
    std::vector<int32_t> indexes;
    path.tessellate(CanvasPath::kFill, &points, &indexes, nullptr, nullptr);
    ASSERT_FALSE(indexes.empty());
    EXPECT_TRUE(Covered(points, indexes, 10, 10));
    EXPECT_EQ(Covered(points, indexes, 50, 50), !opposite) << opposite;
    EXPECT_FALSE(Covered(points, indexes, 150, 50));
  }
  // The odd rule leaves the inner square open whatever its direction.
  const float pts[] = {0, 0, 100, 0, 100, 100, 0, 100, 25, 25, 75, 25, 75, 75, 25, 75};
  const int32_t ends[] = {4, 8};
  ContourSet contours;
  contours.points = pts;
  contours.point_count = 8;
  contours.contour_ends = ends;
  contours.contour_count = 2;
  std::vector<float> vertices;
  std::vector<uint32_t> tri;
  ASSERT_TRUE(TessellateContoursOdd(contours, 100, &vertices, &tri));
  std::vector<int32_t> odd(tri.begin(), tri.end());
  EXPECT_FALSE(Covered(vertices, odd, 50, 50));
  ASSERT_TRUE(TessellateContoursNonZero(contours, 100, &vertices, &tri));
  std::vector<int32_t> nonZero(tri.begin(), tri.end());
  EXPECT_TRUE(Covered(vertices, nonZero, 50, 50));
}

TEST(CanvasPathTest, StrokesFollowTheWidthCapsAndFringe) {
  CanvasPath path;
  EXPECT_EQ(path.lineCap(), CanvasPath::kCapButt);
  EXPECT_EQ(path.lineJoin(), CanvasPath::kJoinMiter);
  EXPECT_EQ(path.lineWidth(), 1.0f);
  path.moveTo(10, 10);
  path.lineTo(90, 10);
  std::vector<float> points;
  std::vector<int32_t> indexes;
  path.setLineWidth(0.0f);
  path.tessellate(CanvasPath::kStroke, nullptr, nullptr, &points, &indexes);
  EXPECT_TRUE(indexes.empty());  // width 0 draws nothing
  path.setLineWidth(10.0f);
  path.tessellate(CanvasPath::kStroke, nullptr, nullptr, &points, &indexes);
  ASSERT_FALSE(indexes.empty());
  EXPECT_TRUE(Covered(points, indexes, 50, 14));
  EXPECT_FALSE(Covered(points, indexes, 7, 10));  // butt: nothing past the end
  path.setLineCap(CanvasPath::kCapSquare);
  EXPECT_EQ(path.lineCap(), CanvasPath::kCapSquare);
  points.clear();
  indexes.clear();
  path.tessellate(CanvasPath::kStroke, nullptr, nullptr, &points, &indexes);
  EXPECT_TRUE(Covered(points, indexes, 7, 10));  // square: half the width past
  path.setLineCap(99);
  EXPECT_EQ(path.lineCap(), CanvasPath::kCapButt);
  // Fringe factors: fills (f/2 + f/2)/f, strokes (w/2 + f/2)/f.
  EXPECT_FLOAT_EQ(path.getFringeFactor(CanvasPath::kFill), 1.0f);
  EXPECT_FLOAT_EQ(path.getFringeFactor(CanvasPath::kStroke), 5.5f);
  // Smooth: the stroke gets texture coordinates per point.
  std::vector<float> uvs;
  points.clear();
  indexes.clear();
  path.tessellateSmooth(CanvasPath::kStroke, nullptr, nullptr, &points, &indexes, &uvs);
  ASSERT_FALSE(points.empty());
  EXPECT_EQ(uvs.size(), points.size());
  float bounds[4];
  path.getBounds(bounds);
  EXPECT_EQ(bounds[0], 10.0f);
  EXPECT_EQ(bounds[2], 90.0f);
  std::vector<float> sub;
  EXPECT_TRUE(path.getSubPathPoints(1, &sub));
  EXPECT_FALSE(path.getSubPathPoints(2, &sub));
  path.reset();
  EXPECT_EQ(path.subPathCount(), 0);
}

}  // namespace
}  // namespace vitrel
