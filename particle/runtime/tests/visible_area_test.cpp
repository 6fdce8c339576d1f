// Visible areas: an instance's scaled box against the areas, touching
// included.
#include "particle/runtime/visible_area.h"

#include <gtest/gtest.h>

namespace particle {
namespace {

TEST(VisibleAreaTest, AnInstanceIsVisibleWhenItsBoxOverlapsOrTouchesAnArea) {
  std::vector<std::unique_ptr<VisibleArea>> areas;
  // No areas: everything is visible.
  EXPECT_TRUE(IsVisibleInAny(areas, Affine43::Translation(1000, 0, 0)));
  areas.push_back(std::make_unique<VisibleArea>(Vector3{0, 0, 0}, Vector3{10, 10, 10}));
  struct Case {
    const char* name;
    Affine43 m;
    bool visible;
  } cases[] = {
      {"inside", Affine43::Translation(5, 5, 5), true},
      // A unit box centred 0.5 beyond the face touches it.
      {"touching the face", Affine43::Compose(Vector3{1, 1, 1}, Affine43(), Vector3{10.5f, 5, 5}), true},
      {"just beyond the face", Affine43::Compose(Vector3{1, 1, 1}, Affine43(), Vector3{10.6f, 5, 5}), false},
      {"large scale reaches in", Affine43::Compose(Vector3{4, 4, 4}, Affine43(), Vector3{-2, 5, 5}), true},
      {"rotated keeps its scale", Affine43::Compose(Vector3{2, 2, 2}, Affine43::RotationZ(0.7f), Vector3{-1, 5, 5}),
       true},
      {"outside on another axis", Affine43::Translation(5, -3, 5), false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsVisibleInAny(areas, c.m), c.visible) << c.name;
  // A second area makes more visible.
  areas.push_back(std::make_unique<VisibleArea>(Vector3{0, -5, 0}, Vector3{10, -2, 10}));
  EXPECT_TRUE(IsVisibleInAny(areas, Affine43::Translation(5, -3, 5)));
}

}  // namespace
}  // namespace particle
