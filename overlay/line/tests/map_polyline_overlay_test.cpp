/*
 * Drives a polyline overlay with line items whose answers are scripted, so pass order, filtering
 * and the merging of item answers can be checked without real geometry. A shared fixture creates
 * the overlay through the factory, attaches a view and adds items that write into one log. A test
 * sets an item's fields through a raw pointer, calls the overlay, then checks the log, the
 * counters or the result. A logging batch renderer and an overlay subclass that records split
 * positions cover the renderer pass and the line animation. The view has to be attached before a
 * layout, since a detached overlay lays out nothing.
 */
#include "overlay/line/map_polyline_overlay.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "overlay/arrow/map_arrow_overlay_item.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_queue.h"
#include "render/scene/renderer.h"

namespace veld {
namespace {

using Log = std::vector<std::string>;

// A line item that records what the overlay asks of it and answers the
// queries with values the test sets.
template <class Base>
class ScriptedLine : public Base {
 public:
  ScriptedLine(int32_t code, bool lock) : Base(code, lock) {}
  // Separate from the constructor, which takes just the code and the lock flag. Until it is called
  // m_log is null and LayoutLine logs nothing.
  void init(Log* log, const std::string& name) {
    m_log = log;
    m_name = name;
  }
  // Reads neither the view nor the layout parameter, which is what lets tests lay out with a null
  // parameter. A true flag marks the border pass, a false one the fill pass.
  void LayoutLine(IMapView*, vitrel::LayoutParameter*, bool second) override {
    if (m_log) m_log->push_back(m_name + (second ? ":border" : ":fill"));
    // The order of what the layout holds last: the scope's begin command.
    if (queue != nullptr && queue->Size() > 0) ordersSeen.push_back(queue->GetAt(queue->Size() - 1)->GetOrder());
  }
  bool recalculate(IMapView*, bool) override { return false; }
  void updateRenderParams(IMapView*) override {}
  // Ignores the input point and reports no distance, so the overlay has to rank candidates by the
  // returned point. On false the output is left as it was.
  bool matchPoint(const vitrel::Vector3d&, vitrel::Vector3d& match) const override {
    if (!matches) return false;
    match = matched;
    return true;
  }
  // Appends to the vector instead of replacing its content, so a caller may gather several items
  // in one list. The result depends on the scripted rectangles alone, even when no list is given.
  bool intersectRectKeptPoints(double, double, double, double, std::vector<Rect<double>>* out) const override {
    if (out != nullptr) out->insert(out->end(), rects.begin(), rects.end());
    return !rects.empty();
  }
  bool isMeshValid() const override { return meshValid; }
  void invalidate() override { ++invalidations; }
  void removeAvoidanceAreas() override { ++avoidanceRemovals; }
  void setAvoidanceZoomRange(float minZoom, float maxZoom) override {
    avoidanceRange[0] = minZoom;
    avoidanceRange[1] = maxZoom;
  }
  PolylineWorldRegion getItemBound() const override { return bound; }
  bool isIntersectCircle(double, double, int32_t) const override { return tapped; }

  // Not owned. When set, each LayoutLine call samples the order of the queue's last entry into
  // ordersSeen.
  vitrel::RefQueue<vitrel::Renderer>* queue = nullptr;
  std::vector<int32_t> ordersSeen;
  bool matches = false;
  vitrel::Vector3d matched;
  std::vector<Rect<double>> rects;
  bool meshValid = false;
  int32_t invalidations = 0;
  int32_t avoidanceRemovals = 0;
  float avoidanceRange[2] = {0.0f, 0.0f};
  PolylineWorldRegion bound;
  bool tapped = false;

 private:
  Log* m_log = nullptr;
  std::string m_name;
};

using Line = ScriptedLine<MapPolylineOverlayItem>;
using ArrowLine = ScriptedLine<MapArrowOverlayItem>;

class PolylineOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypePolyline, false);
    ASSERT_TRUE(overlay_);
    polyline_ = dynamic_cast<MapPolylineOverlay*>(overlay_->getImpl());
    ASSERT_NE(polyline_, nullptr);
    // The view is passed by address. It is declared before overlay_ and so is destroyed after it.
    overlay_->setMapView(&view_);
  }
  void TearDown() override {
    // Items hold a raw pointer to log_, which is declared after overlay_ and therefore destroyed
    // first, so they are dropped here while the log still exists.
    overlay_->clearAll();
    overlay_->setMapView(nullptr);
  }
  // Returns a pointer that owns nothing: the local wrap ends with this function, so the item lives
  // on through the overlay's reference and the pointer is good until the item is removed or
  // cleared.
  template <class Kind = Line>
  Kind* add(const std::string& name) {
    auto wrap = vitrel::MakeSmart<MapOverlayItemProxyOf<Kind>>(0, false);
    Kind* line = static_cast<Kind*>(wrap->getImpl());
    // Done before addItem, so the item already has its name and log when the overlay first calls
    // it.
    line->init(&log_, name);
    overlay_->addItem(wrap);
    return line;
  }

  overlay_test::CountingMapView view_{0};
  MapOverlayWrap overlay_;
  MapPolylineOverlay* polyline_ = nullptr;
  Log log_;
};

// If each item were laid out border then fill, b's border would follow a's fill and could cover it
// where the lines cross.
TEST_F(PolylineOverlayTest, BordersOfAllItemsBeforeTheFills) {
  EXPECT_EQ(polyline_->getType(), kMapOverlayTypePolyline);
  add("a");
  add("b");
  // A null parameter still runs both passes here, whereas layoutItemAt refuses one.
  polyline_->Layout(nullptr);
  EXPECT_EQ(log_, (Log{"a:border", "b:border", "a:fill", "b:fill"}));

  // One item alone, by index, in both passes; none beyond the items or
  // without a layout parameter.
  log_.clear();
  vitrel::LayoutParameter layout;
  EXPECT_TRUE(polyline_->layoutItemAt(&layout, 1));
  EXPECT_EQ(log_, (Log{"b:border", "b:fill"}));
  log_.clear();
  EXPECT_FALSE(polyline_->layoutItemAt(&layout, 2));
  EXPECT_FALSE(polyline_->layoutItemAt(&layout, -1));
  EXPECT_FALSE(polyline_->layoutItemAt(nullptr, 0));
  EXPECT_TRUE(log_.empty());
}

TEST_F(PolylineOverlayTest, LinesAreLaidOutInsideTheOverlayLayoutScope) {
  Line* a = add("a");
  vitrel::RefQueue<vitrel::Renderer> queue;
  vitrel::LayoutParameter layout;
  // One queue serves as both of the layout's queues, so whatever the overlay queues can be found
  // in it.
  layout.SetQueues(&queue, &queue);
  a->queue = &queue;
  polyline_->Layout(&layout);
  // One node begins the scope before both passes and ends it after them.
  EXPECT_EQ(a->ordersSeen, (std::vector<int32_t>{kOverlayLayoutBeginCommand, kOverlayLayoutBeginCommand}));
  ASSERT_EQ(queue.Size(), 2u);
  // Both entries are the same object, so after the layout its order reads as the end command at
  // either position. The begin command can be seen only while the passes run, hence the sampling
  // in LayoutLine.
  EXPECT_EQ(queue.GetAt(0), queue.GetAt(1));
  EXPECT_EQ(queue.GetAt(1)->GetOrder(), kOverlayLayoutEndCommand);
}

TEST_F(PolylineOverlayTest, NothingIsLaidOutOutOfRangeHiddenOrDetached) {
  add("a");
  // Each case breaks one condition and keeps the other two, so an empty log can be put down to
  // that condition.
  struct Case {
    const char* name;
    float zoom;
    bool visible;
    bool attached;
  } cases[] = {{"zoom beyond the display levels", 21.5f, true, true},
               {"hidden", 15.0f, false, true},
               {"detached", 15.0f, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    overlay_->setDisplayLevels(3.0, 20.0);
    view_.zoomPosture.zoom = c.zoom;
    overlay_->setVisible(c.visible);
    overlay_->setMapView(c.attached ? &view_ : nullptr);
    log_.clear();
    polyline_->Layout(nullptr);
    EXPECT_TRUE(log_.empty());
    // Undo the case's change, so that the next case starts visible and attached.
    overlay_->setVisible(true);
    overlay_->setMapView(&view_);
  }
  // An item out of its own display levels is skipped.
  view_.zoomPosture.zoom = 15.0f;
  Line* far = add("far");
  // Zoom 15 lies within the overlay's 3 to 20 but below this item's 17, so the item's own range
  // alone excludes it. A return of 0 means the range was accepted.
  ASSERT_EQ(far->setDisplayLevel(17.0, 20.0), 0);
  log_.clear();
  polyline_->Layout(nullptr);
  EXPECT_EQ(log_, (Log{"a:border", "a:fill"}));
}

// The range reaches items in two ways: addItem hands over the current one, and a change is pushed
// to items already present. The first item shows the push, the second the hand-over.
TEST_F(PolylineOverlayTest, ItemsTakeTheAvoidanceRange) {
  Line* first = add("first");
  EXPECT_FLOAT_EQ(first->avoidanceRange[0], kPolylineAvoidanceZoomMin);
  EXPECT_FLOAT_EQ(first->avoidanceRange[1], kPolylineAvoidanceZoomMax);
  polyline_->setAvoidanceZoomRange(20.0f, 17.0f);  // reversed: ignored
  float lo = 0.0f;
  float hi = 0.0f;
  polyline_->getAvoidanceZoomRange(lo, hi);
  EXPECT_FLOAT_EQ(lo, kPolylineAvoidanceZoomMin);
  EXPECT_FLOAT_EQ(hi, kPolylineAvoidanceZoomMax);
  polyline_->setAvoidanceZoomRange(15.0f, 18.0f);
  EXPECT_FLOAT_EQ(first->avoidanceRange[0], 15.0f);
  Line* second = add("second");
  EXPECT_FLOAT_EQ(second->avoidanceRange[1], 18.0f);
}

TEST_F(PolylineOverlayTest, VisibilityInvalidatesOrClearsAvoidance) {
  Line* line = add("a");
  overlay_->setVisible(true);  // no change: nothing
  EXPECT_EQ(line->invalidations, 0);
  // The counters add up over the test: hiding makes one removal, showing again one invalidation,
  // and detaching the second removal.
  overlay_->setVisible(false);
  EXPECT_EQ(line->avoidanceRemovals, 1);
  overlay_->setVisible(true);
  EXPECT_EQ(line->invalidations, 1);
  // Leaving the view removes the avoidance areas too.
  overlay_->setMapView(nullptr);
  EXPECT_EQ(line->avoidanceRemovals, 2);
}

TEST_F(PolylineOverlayTest, PointMatchKeepsTheFirstOfEqualTruncatedDistances) {
  const vitrel::Vector3d input(1000, 1000, 0);
  Line* a = add("a");
  Line* b = add("b");
  ArrowLine* arrow = add<ArrowLine>("arrow");
  a->matches = true;
  // This point is 10.4 from the input and b's is 10.9. Both truncate to 10, so the item added
  // first is kept. At 9.9, b truncates to 9 and wins.
  a->matched = vitrel::Vector3d(1010.4, 1000, 0);
  b->matches = true;
  b->matched = vitrel::Vector3d(1000, 1010.9, 0);
  arrow->matches = true;
  // At distance 1 this would beat both lines if arrows took part.
  arrow->matched = vitrel::Vector3d(1001, 1000, 0);  // arrows are not matched
  vitrel::Vector3d match;
  ASSERT_TRUE(polyline_->calMapPointMatchInfo(input, match));
  EXPECT_DOUBLE_EQ(match.x, 1010.4);
  // Strictly nearer wins.
  b->matched = vitrel::Vector3d(1000, 1009.9, 0);
  ASSERT_TRUE(polyline_->calMapPointMatchInfo(input, match));
  EXPECT_DOUBLE_EQ(match.y, 1009.9);
  // No candidate: false, the match unchanged.
  a->matches = false;
  b->matches = false;
  vitrel::Vector3d untouched(7, 8, 9);
  EXPECT_FALSE(polyline_->calMapPointMatchInfo(input, untouched));
  EXPECT_DOUBLE_EQ(untouched.x, 7.0);
}

TEST_F(PolylineOverlayTest, RectangleIntersectionByFilter) {
  Line* a = add("a");
  Line* b = add("b");
  // This is the value the filter is compared with: 5 selects a, which has no rectangles, 6 selects
  // b, 7 selects neither, and 0 lets both items through.
  a->setCustomInt(5);
  b->setCustomInt(6);
  Rect<double> r1;
  r1.left = 0;
  r1.right = 10;
  r1.top = 0;
  r1.bottom = 4;
  Rect<double> r2 = r1;
  r2.right = 2;
  // The areas are 10 x 4 = 40 and 2 x 4 = 8. The second rectangle lies inside the first, yet the
  // expected total is 48: areas are summed, with overlaps counted twice.
  b->rects = {r1, r2};
  Rect<double> query;
  query.right = 100;
  query.bottom = 100;
  struct Case {
    int32_t filter;
    bool hit;
    double area;
  } cases[] = {{7, false, 0.0}, {5, false, 0.0}, {6, true, 48.0}, {0, true, 48.0}};
  for (const Case& c : cases) {
    // Starts at -1 to show that a miss also writes the area, as 0.
    double area = -1.0;
    EXPECT_EQ(polyline_->isIntersectRect(query, 3, area, c.filter), c.hit) << c.filter;
    EXPECT_DOUBLE_EQ(area, c.area) << c.filter;
  }
  // The value went to the item as its user value.
  EXPECT_DOUBLE_EQ(b->HostValues().getCustomValue(), 3.0);
}

// The overlay's batch renderer: a renderer pass inside the layout scope
// after both line passes, drawn only when enabled and some item holds a
// valid mesh; out of the display levels neither pass runs.
class RecordingBatch : public IOverlayBatchRenderer {
 public:
  explicit RecordingBatch(Log* log) : m_log(log) {}
  bool isEnabled() const override { return enabled; }
  void draw(vitrel::LayoutParameter* layout) override {
    m_log->push_back("batch");
    vitrel::RefQueue<vitrel::Renderer>* queue = layout->GetQueue(0);
    // Sampled during the draw because the scope's node changes to the end command once the layout
    // is over.
    if (queue != nullptr && queue->Size() > 0) lastOrder = queue->GetAt(queue->Size() - 1)->GetOrder();
  }
  bool enabled = true;
  // Written by draw alone, so after the case loop it still holds the value from the one case that
  // drew.
  int32_t lastOrder = 0;

 private:
  Log* m_log;
};

TEST_F(PolylineOverlayTest, RendererPassDrawsTheBatchWhenEnabledAndAMeshIsValid) {
  Line* a = add("a");
  vitrel::RefQueue<vitrel::Renderer> queue;
  vitrel::LayoutParameter layout;
  layout.SetQueues(&queue, &queue);
  EXPECT_FALSE(polyline_->drawOverlayRenderer(&layout)) << "no renderer";

  auto owned = std::make_unique<RecordingBatch>(&log_);
  // Taken before the move, as the overlay owns the renderer afterwards. The pointer is used to
  // switch it on and off between cases.
  RecordingBatch* batch = owned.get();
  polyline_->BatchRenderer().set(std::move(owned));
  struct Case {
    const char* name;
    bool enabled;
    bool meshValid;
    float zoom;
    Log expected;
  } cases[] = {
      {"drawn after both passes", true, true, 15.0f, {"a:border", "a:fill", "batch"}},
      {"disabled", false, true, 15.0f, {"a:border", "a:fill"}},
      {"no valid mesh", true, false, 15.0f, {"a:border", "a:fill"}},
      {"out of the display levels", true, true, 21.5f, {}},
  };
  overlay_->setDisplayLevels(3.0, 20.0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    batch->enabled = c.enabled;
    a->meshValid = c.meshValid;
    view_.zoomPosture.zoom = c.zoom;
    log_.clear();
    // Without this, entries from the previous case would stay in the queue and could be taken for
    // this layout's.
    queue.Clear();
    polyline_->Layout(&layout);
    EXPECT_EQ(log_, c.expected);
  }
  // Inside the overlay's layout scope: its begin command is the last thing
  // queued when the batch draws.
  EXPECT_EQ(batch->lastOrder, kOverlayLayoutBeginCommand);
  batch->enabled = false;
  // True although the batch is disabled: the result tells that a renderer and a layout parameter
  // are present, not that something was drawn.
  EXPECT_TRUE(polyline_->drawOverlayRenderer(&layout));
  EXPECT_FALSE(polyline_->drawOverlayRenderer(nullptr));
}

TEST_F(PolylineOverlayTest, BoundTapAndMeshQueries) {
  // Without items the bound is zero, not an inverted range left over from a minimum and maximum
  // search.
  PolylineOverlayBound empty = polyline_->getBound();
  EXPECT_DOUBLE_EQ(empty.minX, 0.0);
  EXPECT_DOUBLE_EQ(empty.maxY, 0.0);
  EXPECT_FALSE(polyline_->hasValidMesh());
  EXPECT_FALSE(polyline_->hitTestPoint(4, 10, 10));

  Line* a = add("a");
  Line* b = add("b");
  // The values run minX, maxX, minY, maxY. Merged with b, minX is min(10, -5) = -5, maxX is
  // max(20, 15) = 20, minY is min(30, 35) = 30 and maxY is max(40, 50) = 50.
  a->bound = {10, 20, 30, 40};
  b->bound = {-5, 15, 35, 50};
  const PolylineOverlayBound bound = polyline_->getBound();
  EXPECT_DOUBLE_EQ(bound.minX, -5.0);
  EXPECT_DOUBLE_EQ(bound.maxX, 20.0);
  EXPECT_DOUBLE_EQ(bound.minY, 30.0);
  EXPECT_DOUBLE_EQ(bound.maxY, 50.0);

  b->tapped = true;
  // One tapped item is enough, as a still answers false. The mesh query below works the same way.
  EXPECT_TRUE(polyline_->hitTestPoint(4, 10, 10));
  b->meshValid = true;
  EXPECT_TRUE(polyline_->hasValidMesh());
  // A running line animation holds the mesh back.
  OverlayAnimationWrap animation = vitrel::MakeSmart<OverlayAnimation>(1);
  animation->start();
  polyline_->setLineAnimation(animation);
  // b's mesh is still valid here, so the running animation alone turns the answer to false.
  EXPECT_FALSE(polyline_->hasValidMesh());
  EXPECT_EQ(polyline_->getLineAnimation().Get(), animation.Get());
  // clearAll drops it.
  overlay_->clearAll();
  EXPECT_FALSE(polyline_->getLineAnimation());
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// A polyline overlay kind that keeps a render mode and records the split
// positions it is handed, as the route overlay does.
class ModeOverlay : public MapPolylineOverlay {
 public:
  ModeOverlay() : MapPolylineOverlay(kMapOverlayTypePolyline, false) {}
  void setRenderMode(int32_t mode) override { storeRenderMode(mode); }
  void set3DSplitPosition(float position) override { split3D.push_back(position); }
  void set2DSplitPosition(float position) override { split2D.push_back(position); }
  // Exposes the base class's start distances, which a layout hands to the split setters when the
  // animation has not been started.
  void setStarts(float d3, float d2) {
    m_start3DDist = d3;
    m_start2DDist = d2;
  }
  std::vector<float> split3D;
  std::vector<float> split2D;
};

TEST(PolylineOverlayAnimationTest, AnimatedRenderModesRunTheLineAnimationToItsEnd) {
  overlay_test::CountingMapView view(0);
  struct Case {
    int32_t mode;
    bool runs;
  } cases[] = {{0, false}, {kPolylineRenderModeAnimatedA, true}, {kPolylineRenderModeAnimatedB, true}, {3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // A new overlay for each case, because the recorded splits pile up and a finished animation is
    // dropped.
    auto overlay = vitrel::MakeSmart<ModeOverlay>();
    overlay->setMapView(&view);
    overlay->setRenderMode(c.mode);
    overlay->setStarts(12.5f, 7.5f);
    OverlayAnimationWrap animation = vitrel::MakeSmart<OverlayAnimation>(3);
    overlay->setLineAnimation(animation);
    // This call steps the animation as well as checking the layout, and it returns true whether or
    // not the mode is an animated one.
    EXPECT_TRUE(overlay->checkLayout(nullptr));
    if (c.runs) {
      // Not started: the splits start at the start distances; the base
      // animation ends at its first step and is dropped.
      EXPECT_EQ(overlay->split3D, std::vector<float>{12.5f});
      // Comparing with a one-element vector also proves that the setter was called exactly once.
      EXPECT_EQ(overlay->split2D, std::vector<float>{7.5f});
      EXPECT_FALSE(overlay->getLineAnimation());
    } else {
      EXPECT_TRUE(overlay->split3D.empty());
      // In the other modes the animation is neither stepped nor dropped: the overlay still holds
      // the same object.
      EXPECT_EQ(overlay->getLineAnimation().Get(), animation.Get());
    }
    EXPECT_EQ(overlay->getRenderMode(), c.mode);
    overlay->setMapView(nullptr);
  }
}

}  // namespace
}  // namespace veld
