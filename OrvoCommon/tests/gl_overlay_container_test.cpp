#include "OrvoCommon/gl_overlay_container.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "OrvoCommon/gl_overlay_constants.h"

namespace {

using orvo_common::kWorldWidthLevel20;

class CountingOverlay : public GLOverlay {
 public:
  void Draw() override { ++draws; }
  int draws = 0;
};

// Makes overlays on request, or none when `makeNone` is set.
class FakeLayer : public GLOverlayLayerInterface {
 public:
  GLOverlay* CreateOverlayForOptions(GLOverlayOptions*) override {
    ++asked;
    if (makeNone) return nullptr;
    made.push_back(std::make_unique<CountingOverlay>());
    return made.back().get();
  }
  bool makeNone = false;
  int asked = 0;
  std::vector<std::unique_ptr<CountingOverlay>> made;
};

TEST(GLOverlayOptionsTest, LevelAcceptsOneToNineOnly) {
  GLOverlayOptions options(orvo_common::kTypePolyline);
  EXPECT_EQ(options.Level(), orvo_common::kDefaultOverlayLevel);
  struct Case {
    int32_t level;
    bool accepted;
  };
  for (const Case& c : {Case{0, false}, Case{1, true}, Case{9, true}, Case{10, false}, Case{-1, false}}) {
    ASSERT_TRUE(options.SetLevel(4));
    EXPECT_EQ(options.SetLevel(c.level), c.accepted) << c.level;
    EXPECT_EQ(options.Level(), c.accepted ? c.level : 4) << c.level;
  }
}

TEST(GLOverlayOptionsTest, SetPointsCopiesOrBorrowsAndBoundsThePoints) {
  GLOverlayOptions options(orvo_common::kTypePolyline);
  std::vector<double> xy = {10.0, 40.0, 30.0, 20.0, 15.0, 25.0};
  options.SetPoints(xy.data(), 3, true);
  EXPECT_NE(options.Points(), xy.data());
  EXPECT_EQ(options.PointCount(), 3);
  EXPECT_TRUE(options.PointsChanged());
  xy[0] = -1000.0;  // the copy does not follow the caller's buffer
  EXPECT_DOUBLE_EQ(options.Points()[0], 10.0);
  EXPECT_DOUBLE_EQ(options.BoundRect().left, 10.0);
  EXPECT_DOUBLE_EQ(options.BoundRect().top, 20.0);
  EXPECT_DOUBLE_EQ(options.BoundRect().width, 20.0);
  EXPECT_DOUBLE_EQ(options.BoundRect().height, 20.0);

  options.SetPoints(xy.data(), 3, false);
  EXPECT_EQ(options.Points(), xy.data());
  EXPECT_DOUBLE_EQ(options.BoundRect().left, -1000.0);

  options.ClearPointsChanged();
  options.SetPoints(nullptr, 5, true);
  EXPECT_EQ(options.Points(), nullptr);
  EXPECT_EQ(options.PointCount(), 0);
  EXPECT_TRUE(options.PointsChanged());
  options.SetPoints(xy.data(), -2, true);
  EXPECT_EQ(options.PointCount(), 0);
}

TEST(GLOverlayOptionsTest, InBoundsAlsoOneWorldWidthAway) {
  GLOverlayOptions options(orvo_common::kTypePolyline);
  const double xy[] = {100.0, 100.0, 200.0, 200.0};
  options.SetPoints(xy, 2, true);
  struct Case {
    GLOverlayOptions::Rect view;
    bool in;
  };
  const Case cases[] = {
      {{150.0, 150.0, 10.0, 10.0}, true},                            // inside
      {{200.0, 200.0, 10.0, 10.0}, true},                            // touching corner
      {{201.0, 100.0, 10.0, 10.0}, false},                           // right of it
      {{100.0, 201.0, 10.0, 10.0}, false},                           // below it
      {{150.0 + kWorldWidthLevel20, 150.0, 10.0, 10.0}, true},       // one world east
      {{150.0 - kWorldWidthLevel20, 150.0, 10.0, 10.0}, true},       // one world west
      {{150.0 + 2 * kWorldWidthLevel20, 150.0, 10.0, 10.0}, false},  // two worlds away
  };
  for (const Case& c : cases) {
    EXPECT_EQ(options.IsInBounds(c.view), c.in) << c.view.left << "," << c.view.top;
  }
}

TEST(GLOverlayTest, AlphaClampsAndRedrawsOnlyOnChange) {
  GLOverlay overlay;
  overlay.SetAlpha(1.5f);
  EXPECT_FLOAT_EQ(overlay.GetAlpha(), 1.0f);
  EXPECT_EQ(overlay.RedrawRequests(), 0);
  overlay.SetAlpha(-0.5f);
  EXPECT_FLOAT_EQ(overlay.GetAlpha(), 0.0f);
  EXPECT_EQ(overlay.RedrawRequests(), 1);
  overlay.SetHidden(true);
  overlay.SetHidden(true);
  EXPECT_TRUE(overlay.IsHidden());
  EXPECT_EQ(overlay.RedrawRequests(), 2);
}

TEST(GLOverlayContainerTest, AddNeedsALayerAndFilesOptionsOnce) {
  GLOverlayContainer container(nullptr, nullptr);
  GLOverlayOptions options(orvo_common::kTypeMarker);
  CountingOverlay overlay;
  EXPECT_FALSE(container.Add(&options, &overlay));  // no layer yet
  EXPECT_EQ(container.size(), 0u);

  FakeLayer layer;
  container.SetLayer(&layer);
  EXPECT_FALSE(container.Add(nullptr, &overlay));
  ASSERT_TRUE(container.Add(&options, &overlay));
  EXPECT_EQ(overlay.GetOptions(), &options);
  EXPECT_FALSE(container.Add(&options, &overlay));
  EXPECT_EQ(container.size(), 1u);
  EXPECT_EQ(layer.asked, 0);

  GLOverlayOptions second(orvo_common::kTypeCircle);
  layer.makeNone = true;
  EXPECT_FALSE(container.Add(&second, nullptr));
  EXPECT_EQ(container.Find(&second), nullptr);
  layer.makeNone = false;
  ASSERT_TRUE(container.Add(&second, nullptr));
  EXPECT_EQ(layer.asked, 2);
  EXPECT_EQ(container.Find(&second), layer.made.back().get());
  EXPECT_EQ(container.Find(&second)->GetOptions(), &second);

  EXPECT_TRUE(container.Remove(&options));
  EXPECT_FALSE(container.Remove(&options));
  EXPECT_EQ(container.Find(&options), nullptr);
  EXPECT_EQ(container.size(), 1u);
}

TEST(GLOverlayContainerTest, DrawOrderFollowsZIndexAfterMarkDirty) {
  GLOverlayContainer container(nullptr, nullptr);
  FakeLayer layer;
  container.SetLayer(&layer);
  GLOverlayOptions a(orvo_common::kTypePolyline), b(orvo_common::kTypePolyline), c(orvo_common::kTypePolyline);
  a.SetZIndex(5);
  b.SetZIndex(1);
  c.SetZIndex(5);
  for (GLOverlayOptions* o : {&a, &b, &c}) ASSERT_TRUE(container.Add(o, nullptr));
  EXPECT_EQ(container.SortedList(), (std::vector<GLOverlayOptions*>{&b, &a, &c}));  // ties keep filing order

  a.SetZIndex(0);
  EXPECT_EQ(container.SortedList(), (std::vector<GLOverlayOptions*>{&b, &a, &c}));  // not re-sorted yet
  container.MarkDirty();
  EXPECT_EQ(container.SortedList(), (std::vector<GLOverlayOptions*>{&a, &b, &c}));
}

TEST(GLOverlayContainerTest, DrawRunsOneLevelAndSkipsHidden) {
  GLOverlayContainer container(nullptr, nullptr);
  FakeLayer layer;
  container.SetLayer(&layer);
  GLOverlayOptions a(orvo_common::kTypePolyline), b(orvo_common::kTypePolyline), c(orvo_common::kTypeMarker);
  ASSERT_TRUE(a.SetLevel(4));
  ASSERT_TRUE(b.SetLevel(4));
  ASSERT_TRUE(c.SetLevel(9));
  CountingOverlay oa, ob, oc;
  ASSERT_TRUE(container.Add(&a, &oa));
  ASSERT_TRUE(container.Add(&b, &ob));
  ASSERT_TRUE(container.Add(&c, &oc));
  ob.SetHidden(true);
  EXPECT_EQ(container.Draw(4), 1);
  EXPECT_EQ(container.Draw(9), 1);
  EXPECT_EQ(container.Draw(7), 0);
  EXPECT_EQ(container.Draw(0), 0);
  EXPECT_EQ(container.Draw(10), 0);
  EXPECT_EQ(oa.draws, 1);
  EXPECT_EQ(ob.draws, 0);
  EXPECT_EQ(oc.draws, 1);
}

}  // namespace
