/*
 * Drives overlay options, overlays and their container directly on one thread, with small fakes
 * that count calls in place of a real layer. The container tests follow one path: options go in as
 * keys, the listener may supply or veto overlays, sorting fixes the order, and a draw pass takes
 * one level and then runs the pending tasks. Redraw requests travel back from an overlay through
 * its map context to the container's listener. The last tests cover screen shots, first the pixel
 * conversion on plain bytes, then a real framebuffer read, which is skipped when no OpenGL ES 3
 * context exists.
 */
#include "OrvoCommon/gl_overlay_container.h"

#include <GLES3/gl3.h>
#include <gtest/gtest.h>
#include <GLES2/gl2ext.h>

#include <memory>
#include <vector>

#include "OrvoCommon/gl_overlay_constants.h"
#include "OrvoCommon/render/tests/gl_render_test_support.h"

namespace {

using orvo_common::kWorldWidthLevel20;

// Draws nothing and frees nothing, so the container tests need no GL context. The two counters
// show how often the container called in.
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
  // Counts the request before looking at `makeNone`, so a declined request shows in `asked` too.
  // The listener keeps ownership through `made`; the returned pointer stays valid when that vector
  // grows, because only the unique_ptrs move.
  GLOverlay* CreateOverlay(GLOverlayOptions*) override {
    ++asked;
    if (makeNone) return nullptr;
    made.push_back(std::make_unique<CountingOverlay>());
    return made.back().get();
  }
  // Matches by address, so a veto applies to one overlay object and not to its options or type.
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

// Appends across calls, so `seen` holds the overlays in the order they were reported and would
// show a second report as a duplicate.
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
    // Puts a known level back before each case. 4 is none of the tried levels, so reading 4
    // afterwards proves a refused level left the old one in place.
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
  // Three x, y pairs: (10, 40), (30, 20) and (15, 25). The smallest x and y give left 10 and top
  // 20; the largest, 30 and 40, give width 20 and height 20. The extremes lie in different points,
  // so bounds taken from the first point alone would fail.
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

  // With the copy flag off the options keep the caller's pointer, so the buffer has to outlive
  // their use of it. The bounds are worked out anew from what the buffer holds now, hence the left
  // edge of -1000.
  options.SetPoints(xy.data(), 3, false);
  EXPECT_EQ(options.Points(), xy.data());
  EXPECT_DOUBLE_EQ(options.GetBounds().left, -1000.0);

  // No points: none kept, bounds (-1, -1, -1, -1), still marked changed.
  struct Empty {
    const double* xy;
    int32_t count;
    bool copy;
  };
  // A zero or negative count and a null pointer with a positive count all end in the same empty
  // state, whatever the copy flag says.
  for (const Empty& e :
       {Empty{xy.data(), 0, true}, Empty{nullptr, 5, true}, Empty{xy.data(), -2, true}, Empty{nullptr, 0, false}}) {
    // Without this the flag would still be set from the calls above, and the check below could not
    // tell that an empty SetPoints sets it as well.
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

// A view is tested where it lies and, when it starts west of x = 0 or the bounds reach past the
// east edge, once more moved one world width W to the east. Nothing is moved west.
TEST(GLOverlayOptionsTest, IntersectsViewRetriesEastOnlyAcrossTheWorldEdge) {
  const double W = kWorldWidthLevel20;
  struct Case {
    std::vector<double> points;
    GLOverlayOptions::Rect view;
    bool in;
    const char* what;
  };
  // Two opposite corners, giving bounds from 100 to 200 on both axes. Edges count as inside: a
  // view starting at 200 touches, one starting at 201 misses.
  const std::vector<double> inside = {100.0, 100.0, 200.0, 200.0};
  // Bounds from W - 100 to W + 100. A view at 50 to 60 misses them as it lies, but moved east it
  // covers W + 50 to W + 60 and hits.
  const std::vector<double> acrossEdge = {W - 100.0, 100.0, W + 100.0, 200.0};
  // Bounds from W - 300 to W - 200, wholly inside the world. The view from -1000 to 1000 reaches
  // them only after the move, as W - 1000 to W + 1000.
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
  // The change flags are the upper 32 bits of the word: 0x30 shifted up by 32 comes back as 0x30,
  // while the points bit in the lower half stays out of it.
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
  // The overlay is never added to the container; the map context alone is enough to carry its
  // redraw requests to the listener.
  overlay.SetMapContext(container.GetMapContext());
  struct Step {
    float alpha;
    float stored;
    int redraws;
  };
  // From 1.0: 1.5 clamps to the stored 1.0 (no redraw); -0.2 stores 0.
  for (const Step& s : {Step{1.5f, 1.0f, 0}, Step{-0.2f, 0.0f, 1}, Step{-3.0f, 0.0f, 1}, Step{0.5f, 0.5f, 2}}) {
    // Steps build on each other and `redraws` is a running total. After -0.2 has stored 0, -3.0
    // clamps to the same 0, so the total stays at 1 until 0.5 raises it to 2.
    overlay.SetAlpha(s.alpha);
    EXPECT_FLOAT_EQ(overlay.GetAlpha(), s.stored) << s.alpha;
    EXPECT_EQ(listener.redraws, s.redraws) << s.alpha;
  }
  // Only the first of the two calls changes the state, so the total goes from 2 to 3 and not to 4.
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
  // A bit above the lower 32 is used on purpose: a state word cut to 32 bits would read back as 0.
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
  // Add still returned true: the key is kept, but the overlay handed in is neither mapped nor
  // given a map context.
  EXPECT_EQ(container.Find(&a), nullptr);
  EXPECT_EQ(overlay.GetMapContext(), nullptr);
  EXPECT_FALSE(container.Add(nullptr, &overlay));

  FakeListener listener;
  RecordingObserver observer;
  container.SetListener(&listener);
  container.SetAddObserver(&observer);
  // With a listener set, an overlay handed in is used as it is: it gets its options and map
  // context, the observer hears of it, and the listener is not asked to make one.
  ASSERT_TRUE(container.Add(&b, &overlay));
  EXPECT_EQ(overlay.GetOptions(), &b);
  EXPECT_EQ(overlay.GetMapContext(), container.GetMapContext());
  EXPECT_EQ(observer.seen, std::vector<GLOverlay*>{&overlay});
  EXPECT_EQ(listener.asked, 0);

  // A listener that declines does not make Add fail. The key is kept without an overlay and counts
  // towards the size of 3, next to `a` and `b`.
  listener.makeNone = true;
  ASSERT_TRUE(container.Add(&c, nullptr));
  EXPECT_EQ(container.Find(&c), nullptr);
  EXPECT_EQ(container.size(), 3u);

  // A present key changes nothing, not even the order's dirty flag.
  GLOverlayOptions d(orvo_common::kTypeCircle);
  d.SetZIndex(-1);
  ASSERT_TRUE(container.Add(&d, nullptr));
  EXPECT_EQ(container.SortedKeys(), (std::vector<GLOverlayOptions*>{&d, &a, &b, &c}));
  // A z of -5 would put `a` ahead of `d` at -1 in a new sort. The unchanged order below shows that
  // neither SetZIndex nor the refused Add caused one.
  a.SetZIndex(-5);
  EXPECT_FALSE(container.Add(&a, nullptr));
  EXPECT_EQ(container.SortedKeys(), (std::vector<GLOverlayOptions*>{&d, &a, &b, &c}));
  // The two requests came from adding `c` and `d`; the refused second Add of `a` returned before
  // asking.
  EXPECT_EQ(listener.asked, 2);

  // Remove releases a mapped overlay, deletes nothing and keeps the rest in
  // order; a key without overlay goes the same way.
  EXPECT_TRUE(container.Remove(&b));
  EXPECT_EQ(overlay.releases, 1);
  EXPECT_FALSE(container.Remove(&b));
  EXPECT_TRUE(container.Remove(&c));
  EXPECT_EQ(container.Keys(), (std::vector<GLOverlayOptions*>{&d, &a}));
}

// Order is by level, then z index, then sub order, each ascending, and keys equal in all three
// stay in the order they were added.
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
  // Indexes into `keys`. Level 2 comes first: 3 with sub order -1, then the equal pair 1, 5. In
  // level 4, 4 has z 0 and precedes the equal 0, 2, 7 with z 1. Level 9 is last despite its z of
  // -7.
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
    // Forces a new sort of a list that is already in order. Equal keys such as 0, 2 and 7 must not
    // trade places from one round to the next.
    container.MarkDirty();
    EXPECT_EQ(container.SortedKeys(), want) << round;
  }
  // Keys in insertion order until sorted: Keys does not sort.
  options[0]->SetZIndex(-100);
  EXPECT_EQ(container.Keys(), want);
  // The container does not notice a changed z index by itself; it has to be marked dirty before
  // SortedKeys sorts again. Then options[0] moves from index 4 to index 3, right behind the three
  // level 2 keys.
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
  // Pass 4 meets `a`, `b` and `contour`: `b` is vetoed, `contour` is drawn in spite of its veto,
  // which makes 2. Pass 9 draws `c`. The others match no key and return 0.
  for (const Pass& p : {Pass{4, 2}, Pass{9, 1}, Pass{7, 0}, Pass{0, 0}, Pass{3, 0}, Pass{10, 0}}) {
    EXPECT_EQ(container.Draw(p.pass), p.drawn) << p.pass;
  }
  // Read after all six passes, so a count of 1 also shows that no other pass drew the overlay
  // again.
  EXPECT_EQ(oa.draws, 1);
  EXPECT_EQ(ob.draws, 0);
  EXPECT_EQ(oc.draws, 1);
  EXPECT_EQ(ocontour.draws, 1);
}

TEST(GLOverlayContainerTest, PendingTasksRunAfterThePassInOrderAndMayPostMore) {
  GLOverlayContainer container(nullptr, nullptr);
  GLOverlayOptions a(orvo_common::kTypePolyline);
  // No listener is set, so this key has no overlay. The pass has to step over it and still run the
  // tasks.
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
  // The task posted while the others ran is not picked up in the same pass, so a task that keeps
  // posting cannot hold a pass forever.
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  container.Draw(2);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(tasks->size(), 0u);
}

}  // namespace

namespace {

// Each read format a screen shot converts, one pixel each: channels widened
// to the whole byte range; other formats are refused.
TEST(GLScreenShotReaderTest, ReadFormatsConvertToRgbaBytes) {
  struct Case {
    const char* what;
    uint32_t format, type;
    std::vector<uint8_t> in;
    std::vector<uint8_t> rgba;
  };
  // GL stores a packed 16-bit pixel in the machine's own byte order, so the value is copied as it
  // lies in memory and not split by hand.
  auto shorts = [](uint16_t v) {
    std::vector<uint8_t> b(2);
    memcpy(b.data(), &v, 2);
    return b;
  };
  // Widening maps a channel's largest value to 255: the 6-bit green 32 of 63 becomes 130, and the
  // 4-bit blue 8 of 0xF08F becomes 8 * 17 = 136. A format without alpha gets 255, and the one-bit
  // alpha of 5551 gives 0 or 255.
  const Case cases[] = {
      {"RGBA bytes", GL_RGBA, GL_UNSIGNED_BYTE, {1, 2, 3, 4}, {1, 2, 3, 4}},
      {"RGB bytes", GL_RGB, GL_UNSIGNED_BYTE, {10, 20, 30}, {10, 20, 30, 255}},
      {"BGRA bytes", GL_BGRA_EXT, GL_UNSIGNED_BYTE, {30, 20, 10, 40}, {10, 20, 30, 40}},
      {"565 white", GL_RGB, GL_UNSIGNED_SHORT_5_6_5, shorts(0xFFFF), {255, 255, 255, 255}},
      {"565 red, half green", GL_RGB, GL_UNSIGNED_SHORT_5_6_5, shorts(0xF800 | (32 << 5)), {255, 130, 0, 255}},
      {"4444", GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, shorts(0xF08F), {255, 0, 136, 255}},
      {"5551 blue, clear", GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, shorts(0x1F << 1), {0, 0, 255, 0}},
      {"5551 green, opaque", GL_RGBA, GL_UNSIGNED_SHORT_5_5_5_1, shorts((0x1F << 6) | 1), {0, 255, 0, 255}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(c.in.size(), ScreenShotPixelBytes(c.format, c.type));
    // Filled with a marker value so that a channel the conversion leaves unwritten shows up in the
    // comparison.
    std::vector<uint8_t> out(4, 0x11);
    ASSERT_TRUE(ConvertScreenShotPixels(c.format, c.type, c.in.data(), 1, out.data()));
    EXPECT_EQ(c.rgba, out);
  }
  // Holds unsupported formats and types, and also packed types paired with the wrong channels,
  // such as 4444 with RGB. Each value of such a pair is accepted elsewhere, so format and type
  // have to be checked together.
  const struct {
    uint32_t format, type;
  } refused[] = {{GL_RGBA, GL_FLOAT},
                 {GL_RGBA_INTEGER, GL_UNSIGNED_BYTE},
                 {GL_RGB, GL_UNSIGNED_SHORT_4_4_4_4},
                 {GL_RGBA, GL_UNSIGNED_SHORT_5_6_5},
                 {GL_RED, GL_UNSIGNED_BYTE},
                 {GL_RGBA, GL_HALF_FLOAT}};
  std::vector<uint8_t> untouched(4, 0x22);
  // Four bytes are fewer than some refused formats need (RGBA floats take 16), so the refusal has
  // to come before any pixel is read.
  const uint8_t pixel[4] = {1, 2, 3, 4};
  for (const auto& r : refused) {
    EXPECT_EQ(0u, ScreenShotPixelBytes(r.format, r.type)) << std::hex << r.format << "/" << r.type;
    EXPECT_FALSE(ConvertScreenShotPixels(r.format, r.type, pixel, 1, untouched.data()));
  }
  // The buffer is shared by all refused cases; the marker bytes still being there shows that a
  // refusal writes nothing.
  EXPECT_EQ(std::vector<uint8_t>(4, 0x22), untouched);
}

// A shot of a surface that holds fewer bits per pixel than RGBA bytes: the
// reader reads in the surface's own read format and answers RGBA bytes
// equal to what the frame holds; the caller's pack state stays.
TEST(GLScreenShotReaderTest, ASurfaceOfShortPixelsIsReadInItsFormat) {
  if (orvo_render_test::SharedGles3() == nullptr) GTEST_SKIP() << "no OpenGL ES 3 context";
  for (const GLenum storage : {GLenum{GL_RGB565}, GLenum{GL_RGBA4}, GLenum{GL_RGBA8}}) {
    SCOPED_TRACE(storage);
    GLuint framebuffer = 0;
    GLuint colour = 0;
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, storage, 8, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    ASSERT_EQ(static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE), glCheckFramebufferStatus(GL_FRAMEBUFFER));
    // Left half red, right half white.
    glEnable(GL_SCISSOR_TEST);
    // glClear obeys the scissor box, so two clears paint the halves without a shader. Channels of
    // only 0 and 1 are exact at any bit depth, so one expectation serves all three storages.
    glScissor(0, 0, 4, 4);
    glClearColor(1.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(4, 0, 4, 4);
    glClearColor(1.0f, 1.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    // Differs from the GL default of 4, so a reader that put back the default would be caught
    // below. It also affects row padding: six 2-byte pixels take 12 bytes, which an alignment of 8
    // pads to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 8);

    GLScreenShotReader reader;
    std::vector<uint8_t> shot(6 * 3 * 4, 0x11);
    // Reads columns 1 to 6 and rows 1 to 3 of the 8 by 4 surface, so an ignored origin would move
    // the colour edge in the result.
    ASSERT_TRUE(reader.read(shot.data(), 1, 1, 6, 3));
    if (storage != GL_RGBA8) {
      EXPECT_NE(static_cast<uint32_t>(GL_UNSIGNED_BYTE), reader.lastType()) << "read in the surface's own format";
    }
    for (int row = 0; row < 3; ++row) {
      for (int column = 0; column < 6; ++column) {
        const uint8_t* p = &shot[(row * 6 + column) * 4];
        // Adds the shot's left offset back: shot columns 0 to 2 are surface columns 1 to 3 and
        // red, while column 3 is surface column 4, the first white one.
        const bool red = 1 + column < 4;
        EXPECT_EQ(
            (std::vector<uint8_t>{255, static_cast<uint8_t>(red ? 0 : 255), static_cast<uint8_t>(red ? 0 : 255), 255}),
            std::vector<uint8_t>(p, p + 4))
            << row << "," << column;
      }
    }
    GLint alignment = 0;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    EXPECT_EQ(8, alignment);
    // GL state outlives a round of this loop, so the default alignment and framebuffer are put
    // back before the next storage is tried.
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteRenderbuffers(1, &colour);
    glDeleteFramebuffers(1, &framebuffer);
  }
}

}  // namespace
