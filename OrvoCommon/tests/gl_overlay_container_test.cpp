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
  void Release() override { ++releases; }
  int draws = 0;
  int releases = 0;
};

// Makes overlays on request (none when `makeNone` is set), vetoes the
// overlays in `vetoed` and counts redraw requests.
class FakeListener : public GLOverlayListener {
 public:
  GLOverlay* CreateOverlay(GLOverlayOptions*) override {
    ++asked;
    if (makeNone) return nullptr;
    made.push_back(std::make_unique<CountingOverlay>());
    return made.back().get();
  }
  bool VetoDraw(GLOverlay* overlay) override {
    for (GLOverlay* v : vetoed) {
      if (v == overlay) return true;
    }
    return false;
  }
  void RequestRedraw() override { ++redraws; }
  bool makeNone = false;
  int asked = 0;
  int redraws = 0;
  std::vector<GLOverlay*> vetoed;
  std::vector<std::unique_ptr<CountingOverlay>> made;
};

class RecordingObserver : public GLOverlayAddObserver {
 public:
  void OnOverlaysAdded(const std::vector<GLOverlay*>& overlays) override {
    seen.insert(seen.end(), overlays.begin(), overlays.end());
  }
  std::vector<GLOverlay*> seen;
};

TEST(GLOverlayOptionsTest, LevelAcceptsOneToNineOnly) {
  GLOverlayOptions options(orvo_common::kTypePolyline);
  EXPECT_EQ(options.GetLevel(), orvo_common::kDefaultOverlayLevel);
  struct Case {
    int32_t level;
    bool accepted;
  };
  for (const Case& c : {Case{0, false}, Case{1, true}, Case{9, true}, Case{10, false}, Case{-1, false}}) {
    ASSERT_TRUE(options.SetLevel(4));
    EXPECT_EQ(options.SetLevel(c.level), c.accepted) << c.level;
    EXPECT_EQ(options.GetLevel(), c.accepted ? c.level : 4) << c.level;
  }
}

TEST(GLOverlayOptionsTest, SetPointsCopiesOrBorrowsAndBoundsThePoints) {
  GLOverlayOptions options(orvo_common::kTypePolyline);
  // The whole world until points are set.
  EXPECT_DOUBLE_EQ(options.GetBounds().width, kWorldWidthLevel20);
  EXPECT_DOUBLE_EQ(options.GetBounds().height, kWorldWidthLevel20);
  std::vector<double> xy = {10.0, 40.0, 30.0, 20.0, 15.0, 25.0};
  options.SetPoints(xy.data(), 3, true);
  EXPECT_NE(options.Points(), xy.data());
  EXPECT_EQ(options.PointCount(), 3);
  EXPECT_TRUE(options.PointsChanged());
  EXPECT_EQ(options.GetUpdateFlags() & orvo_common::kUpdatePointsChanged, orvo_common::kUpdatePointsChanged);
  xy[0] = -1000.0;  // the copy does not follow the caller's buffer
  EXPECT_DOUBLE_EQ(options.Points()[0], 10.0);
  EXPECT_DOUBLE_EQ(options.GetBounds().left, 10.0);
  EXPECT_DOUBLE_EQ(options.GetBounds().top, 20.0);
  EXPECT_DOUBLE_EQ(options.GetBounds().width, 20.0);
  EXPECT_DOUBLE_EQ(options.GetBounds().height, 20.0);

  options.SetPoints(xy.data(), 3, false);
  EXPECT_EQ(options.Points(), xy.data());
  EXPECT_DOUBLE_EQ(options.GetBounds().left, -1000.0);

  // No points: none kept, bounds (-1, -1, -1, -1), still marked changed.
  struct Empty {
    const double* xy;
    int32_t count;
    bool copy;
  };
  for (const Empty& e :
       {Empty{xy.data(), 0, true}, Empty{nullptr, 5, true}, Empty{xy.data(), -2, true}, Empty{nullptr, 0, false}}) {
    options.ClearPointsChanged();
    options.SetPoints(e.xy, e.count, e.copy);
    EXPECT_EQ(options.Points(), nullptr) << e.count;
    EXPECT_EQ(options.PointCount(), 0) << e.count;
    EXPECT_TRUE(options.PointsChanged()) << e.count;
    const GLOverlayOptions::Rect& b = options.GetBounds();
    EXPECT_EQ((std::vector<double>{b.left, b.top, b.width, b.height}), (std::vector<double>{-1, -1, -1, -1}))
        << e.count;
  }
}

TEST(GLOverlayOptionsTest, IntersectsViewRetriesEastOnlyAcrossTheWorldEdge) {
  const double W = kWorldWidthLevel20;
  struct Case {
    std::vector<double> points;
    GLOverlayOptions::Rect view;
    bool in;
    const char* what;
  };
  const std::vector<double> inside = {100.0, 100.0, 200.0, 200.0};
  const std::vector<double> acrossEdge = {W - 100.0, 100.0, W + 100.0, 200.0};
  const std::vector<double> westOfEdge = {W - 300.0, 100.0, W - 200.0, 200.0};
  const Case cases[] = {
      {inside, {150.0, 150.0, 10.0, 10.0}, true, "inside"},
      {inside, {200.0, 200.0, 10.0, 10.0}, true, "touching corner"},
      {inside, {201.0, 100.0, 10.0, 10.0}, false, "right of it"},
      {inside, {100.0, 201.0, 10.0, 10.0}, false, "below it"},
      {inside, {150.0 + W, 150.0, 10.0, 10.0}, false, "one world east: no retry west"},
      {inside, {150.0 - W, 150.0, 10.0, 10.0}, true, "view west of x = 0, moved east"},
      {inside, {150.0 + 2 * W, 150.0, 10.0, 10.0}, false, "two worlds away"},
      {acrossEdge, {50.0, 150.0, 10.0, 10.0}, true, "bounds past the east edge, view near 0"},
      {westOfEdge, {-1000.0, 150.0, 2000.0, 10.0}, true, "view straddling x = 0"},
      {westOfEdge, {10.0, 150.0, 2000.0, 10.0}, false, "view east of x = 0, bounds inside the world"},
  };
  for (const Case& c : cases) {
    GLOverlayOptions options(orvo_common::kTypePolyline);
    options.SetPoints(c.points.data(), 2, true);
    EXPECT_EQ(options.IntersectsView(c.view), c.in) << c.what;
  }
}

TEST(GLOverlayOptionsTest, UpdateFlagsAreOneValueAndMarkAllUpdatedSetsEveryBit) {
  GLOverlayOptions options(orvo_common::kTypeMarker);
  options.SetUpdateFlags((uint64_t{0x30} << 32) | orvo_common::kUpdatePointsChanged);
  EXPECT_TRUE(options.PointsChanged());
  EXPECT_EQ(options.ChangeFlags(), 0x30u);
  options.MarkAllUpdated();
  EXPECT_EQ(options.GetUpdateFlags(), ~uint64_t{0});
}

TEST(GLOverlayTest, AlphaClampsAndHiddenRedrawsThroughTheMapContextOnlyOnChange) {
  GLOverlayContainer container(nullptr, nullptr);
  FakeListener listener;
  container.SetListener(&listener);
  CountingOverlay overlay;
  overlay.SetMapContext(container.GetMapContext());
  struct Step {
    float alpha;
    float stored;
    int redraws;
  };
  // From 1.0: 1.5 clamps to the stored 1.0 (no redraw); -0.2 stores 0.
  for (const Step& s : {Step{1.5f, 1.0f, 0}, Step{-0.2f, 0.0f, 1}, Step{-3.0f, 0.0f, 1}, Step{0.5f, 0.5f, 2}}) {
    overlay.SetAlpha(s.alpha);
    EXPECT_FLOAT_EQ(overlay.GetAlpha(), s.stored) << s.alpha;
    EXPECT_EQ(listener.redraws, s.redraws) << s.alpha;
  }
  overlay.SetHidden(true);
  overlay.SetHidden(true);
  EXPECT_TRUE(overlay.IsHidden());
  EXPECT_EQ(listener.redraws, 3);
  // Without a map context a request goes nowhere.
  CountingOverlay loose;
  loose.SetHidden(true);
  EXPECT_EQ(listener.redraws, 3);
}

TEST(GLOverlayTest, MarkAllDirtySetsTheWholeStateWord) {
  CountingOverlay overlay;
  EXPECT_EQ(overlay.GetDirtyState(), 0u);
  overlay.SetDirtyState(uint64_t{0x5} << 32);
  EXPECT_EQ(overlay.GetDirtyState(), uint64_t{0x5} << 32);
  overlay.MarkAllDirty();
  EXPECT_EQ(overlay.GetDirtyState(), ~uint64_t{0});
}

TEST(GLOverlayContainerTest, AddKeepsAKeyOnceWithOrWithoutAnOverlay) {
  GLOverlayContainer container(nullptr, nullptr);
  GLOverlayOptions a(orvo_common::kTypeMarker), b(orvo_common::kTypeCircle), c(orvo_common::kTypeCircle);
  CountingOverlay overlay;
  // Without a listener the key stays without an overlay.
  ASSERT_TRUE(container.Add(&a, &overlay));
  EXPECT_EQ(container.Find(&a), nullptr);
  EXPECT_EQ(overlay.GetMapContext(), nullptr);
  EXPECT_FALSE(container.Add(nullptr, &overlay));

  FakeListener listener;
  RecordingObserver observer;
  container.SetListener(&listener);
  container.SetAddObserver(&observer);
  ASSERT_TRUE(container.Add(&b, &overlay));
  EXPECT_EQ(overlay.GetOptions(), &b);
  EXPECT_EQ(overlay.GetMapContext(), container.GetMapContext());
  EXPECT_EQ(observer.seen, std::vector<GLOverlay*>{&overlay});
  EXPECT_EQ(listener.asked, 0);

  listener.makeNone = true;
  ASSERT_TRUE(container.Add(&c, nullptr));
  EXPECT_EQ(container.Find(&c), nullptr);
  EXPECT_EQ(container.size(), 3u);

  // A present key changes nothing, not even the order's dirty flag.
  GLOverlayOptions d(orvo_common::kTypeCircle);
  d.SetZIndex(-1);
  ASSERT_TRUE(container.Add(&d, nullptr));
  EXPECT_EQ(container.SortedKeys(), (std::vector<GLOverlayOptions*>{&d, &a, &b, &c}));
  a.SetZIndex(-5);
  EXPECT_FALSE(container.Add(&a, nullptr));
  EXPECT_EQ(container.SortedKeys(), (std::vector<GLOverlayOptions*>{&d, &a, &b, &c}));
  EXPECT_EQ(listener.asked, 2);

  // Remove releases a mapped overlay, deletes nothing and keeps the rest in
  // order; a key without overlay goes the same way.
  EXPECT_TRUE(container.Remove(&b));
  EXPECT_EQ(overlay.releases, 1);
  EXPECT_FALSE(container.Remove(&b));
  EXPECT_TRUE(container.Remove(&c));
  EXPECT_EQ(container.Keys(), (std::vector<GLOverlayOptions*>{&d, &a}));
}

TEST(GLOverlayContainerTest, SortByLevelZAndSubOrderKeepsInsertionOrderAcrossResorts) {
  GLOverlayContainer container(nullptr, nullptr);
  struct Key {
    int32_t level;
    int32_t z;
    int32_t sub;
  };
  // Equal triples spread among others; the expected order is the stable
  // order of the triples.
  const Key keys[] = {{4, 1, 0}, {2, 5, 0}, {4, 1, 0}, {2, 5, -1}, {4, 0, 3}, {2, 5, 0}, {9, -7, 0}, {4, 1, 0}};
  const std::vector<int> expected = {3, 1, 5, 4, 0, 2, 7, 6};
  std::vector<std::unique_ptr<GLOverlayOptions>> options;
  for (const Key& k : keys) {
    options.push_back(std::make_unique<GLOverlayOptions>(orvo_common::kTypePolyline));
    ASSERT_TRUE(options.back()->SetLevel(k.level));
    options.back()->SetZIndex(k.z);
    options.back()->SetSubOrder(k.sub);
    ASSERT_TRUE(container.Add(options.back().get(), nullptr));
  }
  std::vector<GLOverlayOptions*> want;
  for (int i : expected) want.push_back(options[i].get());
  for (int round = 0; round < 3; ++round) {
    container.MarkDirty();
    EXPECT_EQ(container.SortedKeys(), want) << round;
  }
  // Keys in insertion order until sorted: Keys does not sort.
  options[0]->SetZIndex(-100);
  EXPECT_EQ(container.Keys(), want);
  container.MarkDirty();
  EXPECT_EQ(container.SortedKeys().front(), options[3].get());  // level 2 still first
  EXPECT_EQ(container.SortedKeys()[3], options[0].get());       // first of level 4 now
}

TEST(GLOverlayContainerTest, PassDrawsItsLevelAndHonoursTheVetoExceptForContourLines) {
  GLOverlayContainer container(nullptr, nullptr);
  FakeListener listener;
  container.SetListener(&listener);
  GLOverlayOptions a(orvo_common::kTypePolyline), b(orvo_common::kTypePolyline), c(orvo_common::kTypeMarker),
      contour(orvo_common::kTypeContourLine);
  ASSERT_TRUE(a.SetLevel(4));
  ASSERT_TRUE(b.SetLevel(4));
  ASSERT_TRUE(c.SetLevel(9));
  ASSERT_TRUE(contour.SetLevel(4));
  CountingOverlay oa, ob, oc, ocontour;
  ASSERT_TRUE(container.Add(&a, &oa));
  ASSERT_TRUE(container.Add(&b, &ob));
  ASSERT_TRUE(container.Add(&c, &oc));
  ASSERT_TRUE(container.Add(&contour, &ocontour));
  listener.vetoed = {&ob, &ocontour};
  struct Pass {
    int32_t pass;
    int32_t drawn;
  };
  for (const Pass& p : {Pass{4, 2}, Pass{9, 1}, Pass{7, 0}, Pass{0, 0}, Pass{3, 0}, Pass{10, 0}}) {
    EXPECT_EQ(container.Draw(p.pass), p.drawn) << p.pass;
  }
  EXPECT_EQ(oa.draws, 1);
  EXPECT_EQ(ob.draws, 0);
  EXPECT_EQ(oc.draws, 1);
  EXPECT_EQ(ocontour.draws, 1);
}

TEST(GLOverlayContainerTest, PendingTasksRunAfterThePassInOrderAndMayPostMore) {
  GLOverlayContainer container(nullptr, nullptr);
  GLOverlayOptions a(orvo_common::kTypePolyline);
  ASSERT_TRUE(container.Add(&a, nullptr));
  std::vector<int> ran;
  std::shared_ptr<GLOverlayTaskList> tasks = container.GetMapContext()->GetPendingTasks();
  tasks->Append([&] { ran.push_back(1); });
  tasks->Append([&] {
    ran.push_back(2);
    // Posting from a task takes the list's lock again: it runs next pass.
    tasks->Append([&] { ran.push_back(3); });
  });
  container.Draw(2);
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  container.Draw(2);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(tasks->size(), 0u);
}

}  // namespace
