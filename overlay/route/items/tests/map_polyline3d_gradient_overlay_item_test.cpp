// The 3D gradient polyline item: its builder choice, the clipped 3D build
// with its runs, the rebuild rules, the upload into GPU buffers and its
// stream table, the appends and the 3D hit test's segment filter.
#include "overlay/route/items/map_polyline3d_gradient_overlay_item.h"

#include <gtest/gtest.h>
#include <string.h>

#include <cmath>
#include <vector>

#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/line/route_line_builders.h"
#include "overlay/line/route_line_constants.h"
#include "overlay/line/status_line_builder.h"
#include "overlay/route/items/tests/route_items_test_support.h"

namespace veld {
namespace route_item_test {
namespace {

// A gradient item that records what it feeds its builder and the bytes the
// builder held when they were uploaded.
class RecordingGradientItem : public MapPolyline3DGradientOverlayItem {
 public:
  RecordingGradientItem(int32_t code, bool useColorProperty, bool threadSafe)
      : MapPolyline3DGradientOverlayItem(code, useColorProperty, threadSafe) {}
  // One call the item made to its builder. The flag tells a moveTo from a lineTo, and the index is
  // the point index the item passed along.
  struct Emit {
    bool start;
    int32_t index;
  };
  // Records the call and then forwards it, so the list keeps the order of the build while the real
  // builder still receives the geometry. Coordinates are not kept, because the tests judge runs by
  // index.
  void moveTo(double x, double y, double z, bool first, int32_t i) override {
    emits.push_back({true, i});
    MapPolyline3DGradientOverlayItem::moveTo(x, y, z, first, i);
  }
  void lineTo(double x, double y, double z, int32_t i) override {
    emits.push_back({false, i});
    MapPolyline3DGradientOverlayItem::lineTo(x, y, z, i);
  }
  // Copies the builder's vertex bytes before handing over to the base class. The order matters:
  // after the base call the builder reports no vertices, so a later copy would find nothing.
  // Clearing first keeps the bytes of an earlier build from passing for this one.
  void createMeshBuffers(IMapView* view) override {
    uploaded.clear();
    if (OverlayLineBuilder* b = lineBuilder()) {
      int32_t bytes = 0;
      const uint8_t* data = b->getStream(kRouteStreamPosition, bytes);
      if (data != nullptr && bytes > 0) uploaded.assign(data, data + bytes);
    }
    MapPolyline3DGradientOverlayItem::createMeshBuffers(view);
  }
  // Reduces the recorded calls to the point indexes at which a run begins, in build order.
  std::vector<int32_t> starts() const {
    std::vector<int32_t> out;
    for (const Emit& e : emits) {
      if (e.start) out.push_back(e.index);
    }
    return out;
  }
  // Frame clears this list before recalculating, so it holds the calls of the latest frame and
  // stays empty when that frame built nothing.
  std::vector<Emit> emits;
  std::vector<uint8_t> uploaded;
};

// Gives each test one view and one default overlay attached to it. Items come from Make, which
// attaches them to that overlay; their points come from Set2D and Set3D, and Frame then runs one
// recalculation.
class GradientItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    overlay_ = CreateOverlayByType(kMapOverlayTypeDefault, false);
    ASSERT_TRUE(overlay_);
    overlay_->getImpl()->setMapView(&view_);
  }
  void TearDown() override {
    // Items are detached first, while the overlay is still alive and attached to its view. Only
    // then does the overlay let go of the view, which is a member of this fixture.
    for (RecordingGradientItem* item : items_) item->setOwner(nullptr);
    overlay_->getImpl()->setMapView(nullptr);
  }
  RecordingGradientItem* Make(bool useColorProperty) {
    owned_.push_back(vitrel::MakeSmart<RecordingGradientItem>(0, useColorProperty, false));
    // The raw pointer stays valid when owned_ grows, since the vector moves the smart pointers and
    // not the items they hold.
    RecordingGradientItem* item = owned_.back().Get();
    item->setOwner(overlay_->getImpl());
    item->setWidths(8, 10);
    items_.push_back(item);
    return item;
  }
  // 2D points with their distances.
  static void Set2D(RecordingGradientItem* item, const std::vector<Coord3D<double>>& points) {
    const int32_t n = static_cast<int32_t>(points.size());
    // The capacity hint goes in before the points, and the distances come from the same list, so
    // points and distances agree in number. The temporary behind data() lives until the end of its
    // call.
    item->Points().setPointsTotalNum(n);
    item->setPoints(points.data(), n, kOverlayCoordWorld20);
    item->set2DPointDistance(Distances(points).data(), n);
  }
  static void Set3D(RecordingGradientItem* item, const std::vector<Coord3D<double>>& points) {
    const int32_t n = static_cast<int32_t>(points.size());
    // A 3D line is not built until this hint is set, so the helper sets it ahead of the points.
    item->Points().setPoints3DTotalNum(n);
    item->setPoints3D(points.data(), n, kOverlayCoordWorld20);
    item->set3DPointDistance(Distances(points).data(), n);
  }
  // Runs one recalculation and returns its result, which the tests read as whether the frame
  // rebuilt the line. A true result does not promise GPU buffers: a build whose runs hold no
  // segment also returns true.
  bool Frame(RecordingGradientItem* item, bool is3D) {
    item->emits.clear();
    return item->recalculate(&view_, is3D);
  }

  // Declared first and so destroyed last: the overlay is given a pointer to this view.
  RouteTestView view_;
  MapOverlayWrap overlay_;
  std::vector<vitrel::SmartPtr<RecordingGradientItem>> owned_;
  std::vector<RecordingGradientItem*> items_;
};

// The emits beyond the starts are the lineTo calls: 2 - 2 = 0 for six points, 3 - 2 = 1 for five
// and none for two. A run of one point makes no segment, so the five-point line alone ends with
// buffers.
TEST_F(GradientItemTest, ThreeDRunsOutsideTheRegionStartOnePointRunsAndDropTheLastPoint) {
  // Points far below the view: no segment meets the build region.
  const struct {
    int32_t count;
    std::vector<int32_t> starts;
    size_t emits;
    bool uploaded;
  } cases[] = {
      {6, {1, 3}, 2, false},
      {5, {1, 3}, 3, true},
      {2, {}, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    RecordingGradientItem* item = Make(false);
    std::vector<Coord3D<double>> points;
    for (int32_t i = 0; i < c.count; ++i) points.push_back(Pixel(100.0 * i, 5000.0, 10.0));
    Set2D(item, points);
    Set3D(item, points);
    ASSERT_TRUE(Frame(item, true));
    EXPECT_TRUE(item->isShow3D());
    EXPECT_EQ(item->starts(), c.starts);
    EXPECT_EQ(item->emits.size(), c.emits);
    EXPECT_EQ(item->meshBuffers().present, c.uploaded);
  }
}

TEST_F(GradientItemTest, ThreeDRunsHoldAtMost2000PointsAndShareTheirEnds) {
  RecordingGradientItem* item = Make(false);
  // The points run from -9000 to -9000 + 4 x 4499 = 8996 pixels about the centre. Half of 20000 on
  // either side holds them, so clipping takes nothing away and the run limit alone decides the
  // splits.
  view_.route.width = 20000.0;
  view_.route.height = 20000.0;
  std::vector<Coord3D<double>> points;
  // The y offset alternates between 0 and 3, so no three neighbouring points lie on one straight
  // line.
  for (int32_t i = 0; i < 4500; ++i) points.push_back(Pixel(-9000.0 + 4.0 * i, (i % 2) * 3.0, 0.0));
  Set2D(item, points);
  Set3D(item, points);
  item->set3DColorRoute(true);  // 3D in a 2D view
  ASSERT_TRUE(Frame(item, false));
  // Each new run begins with the last point of the run before it. Starting at 2000 instead of 1999
  // would leave the segment from 1999 to 2000 undrawn.
  EXPECT_EQ(item->starts(), (std::vector<int32_t>{0, 1999, 3998}));
  // Runs: 0..1999, 1999..3998, 3998..4499 (2000, 2000 and 502 points).
  std::vector<int32_t> runLengths;
  // A start opens a new count at 1 and each lineTo adds to the latest one. The first recorded call
  // has to be a start, because back() on an empty vector is undefined.
  for (const auto& e : item->emits) {
    if (e.start) {
      runLengths.push_back(1);
    } else {
      ++runLengths.back();
    }
  }
  // The lengths add up to 4502, two more than the 4500 points, because points 1999 and 3998 are
  // each counted in two runs.
  EXPECT_EQ(runLengths, (std::vector<int32_t>{2000, 2000, 502}));
}

TEST_F(GradientItemTest, BuilderFollowsTheLineModeAndIsRecreatedForAnotherKind) {
  RecordingGradientItem* item = Make(false);
  const std::vector<Coord3D<double>> points = {Pixel(-100, 0, 50), Pixel(0, 40, 50), Pixel(100, 0, 50)};
  Set2D(item, points);
  Set3D(item, points);
  const int32_t status3D[] = {1, 2, 3};
  // Statuses are given for the 3D points alone, so the flat frame below has no colour data to
  // choose a richer builder by.
  item->colors().setStatus3D(status3D, 3);

  // 2D without 2D statuses: the plain route builder.
  ASSERT_TRUE(Frame(item, false));
  EXPECT_FALSE(item->isShow3D());
  EXPECT_EQ(item->builderKind(), GradientBuilderKind::kPlain);
  EXPECT_FALSE(item->isColorBuilder());
  EXPECT_EQ(item->meshBuffers().strides[0], kRouteLineStride);
  // Slot 5 carries the per-vertex value in this layout and the distance in the status layout
  // below. Slot 7 is for the status stream, which a plain line leaves null.
  EXPECT_EQ(item->meshBuffers().offsets[5], kRouteLineOffsetValue);
  EXPECT_EQ(item->meshBuffers().buffers[7], nullptr);

  // The view turns 3D: rebuilt from the 3D points by the status builder in
  // its 3D mode, laid out with the status stream.
  ASSERT_TRUE(Frame(item, true));
  EXPECT_TRUE(item->isShow3D());
  EXPECT_EQ(item->builderKind(), GradientBuilderKind::kStatus);
  auto* status = dynamic_cast<StatusLineBuilder*>(item->lineBuilder());
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(status->mesh()->mode_3d);
  const GradientMeshBuffers& table = item->meshBuffers();
  ASSERT_TRUE(table.present);
  EXPECT_EQ(table.strides[0], kStatusLineStride);
  EXPECT_EQ(table.offsets[7], kStatusLineOffsetStatus);
  EXPECT_EQ(table.offsets[5], kStatusLineOffsetDistance);
  // The streams are interleaved in one vertex buffer, so the slots share the buffer and differ in
  // their offsets.
  EXPECT_EQ(table.buffers[7], table.buffers[0]);
  // An index takes two bytes, which bounds the vertex numbers a mesh can address.
  EXPECT_EQ(table.strides[kGradientIndexStream], 2);
  EXPECT_NE(table.indexBuffer, nullptr);

  // Back in 2D with 2D statuses: the same builder kind, in its flat mode.
  const int32_t status2D[] = {4, 4, 5};
  item->colors().setStatus(status2D, 3);
  // Marking the mesh invalid makes the next frame build again with the new statuses, whatever else
  // has changed.
  item->setMeshValid(false);
  ASSERT_TRUE(Frame(item, false));
  EXPECT_EQ(item->builderKind(), GradientBuilderKind::kStatus);
  EXPECT_FALSE(static_cast<StatusLineBuilder*>(item->lineBuilder())->mesh()->mode_3d);
}

// The zooms lie 0.2, 0.2 and 0.4 from 15.0, the zoom of the first build, and just the last one
// rebuilds. The step from 15.2 to 14.8 is itself 0.4 and still keeps the mesh. The status zoom
// stays at the zoom the mesh was built for, not the zoom of the frame.
TEST_F(GradientItemTest, SmallZoomChangesKeepTheMeshAndTheStatusZoom) {
  RecordingGradientItem* item = Make(false);
  Set2D(item, {Pixel(-100, 0), Pixel(100, 0)});
  const int32_t status[] = {1, 2};
  item->colors().setStatus(status, 2);
  const struct {
    float zoom;
    bool rebuilt;
    float statusZoom;
  } steps[] = {{15.0f, true, 15.0f}, {15.2f, false, 15.0f}, {14.8f, false, 15.0f}, {15.4f, true, 15.4f}};
  for (const auto& s : steps) {
    SCOPED_TRACE(s.zoom);
    view_.route.zoom = s.zoom;
    EXPECT_EQ(Frame(item, false), s.rebuilt);
    EXPECT_FLOAT_EQ(item->statusZoom(), s.statusZoom);
  }
}

TEST_F(GradientItemTest, OneUploadPerBuildAndTheStreamTableOfItsLayout) {
  RecordingGradientItem* item = Make(true);
  const std::vector<Coord3D<double>> points = {Pixel(-100, 0), Pixel(0, 30), Pixel(100, 0)};
  Set2D(item, points);
  const int32_t colors[] = {static_cast<int32_t>(0xFFFF0000u), static_cast<int32_t>(0xFF00FF00u),
                            static_cast<int32_t>(0xFF0000FFu)};
  item->colors().setColors(colors, colors, 3);
  ASSERT_TRUE(Frame(item, false));
  EXPECT_EQ(item->builderKind(), GradientBuilderKind::kColor);
  const GradientMeshBuffers& table = item->meshBuffers();
  ASSERT_TRUE(table.present);
  ASSERT_FALSE(item->uploaded.empty());
  // The table's vertex count has to describe the bytes that were uploaded, so it is checked
  // against the copy taken before the builder let its mesh go.
  EXPECT_EQ(item->uploaded.size(), static_cast<size_t>(table.vertexCount) * kColorRouteLineStride);
  EXPECT_EQ(table.offsets[3], kColorRouteOffsetColorA);
  EXPECT_EQ(table.offsets[4], kColorRouteOffsetColorB);
  EXPECT_EQ(table.offsets[5], kColorRouteOffsetValue);
  // The builder's CPU mesh goes after the upload.
  EXPECT_EQ(item->lineBuilder()->getVertexCount(), 0);

  // One vertex and one index buffer, each made empty here and filled on
  // the render side from the committed copy (the frame test reads them
  // back under GL).
  EXPECT_EQ(view_.rs.vertex_buffers.size(), 1u);
  EXPECT_EQ(view_.rs.index_buffers.size(), 1u);
  EXPECT_EQ(table.buffers[0].Get(), view_.rs.vertex_buffers[0]);

  // A rebuild lets the old buffers go and zeroes the table first.
  vitrel::SmartPtr<vitrel::VertexBuffer> old = table.buffers[0];
  item->setMeshValid(false);
  ASSERT_TRUE(Frame(item, false));
  EXPECT_NE(item->meshBuffers().buffers[0], old);
  // Releasing clears the counts and pointers along with the flag, so a reader that skips the flag
  // finds no stale buffer.
  item->releaseMeshBuffers();
  EXPECT_FALSE(item->meshBuffers().present);
  EXPECT_EQ(item->meshBuffers().vertexCount, 0);
  EXPECT_EQ(item->meshBuffers().buffers[0], nullptr);
}

TEST_F(GradientItemTest, ATexturedFlatLineUsesThePointBuilderAndMakesNoBuffers) {
  ASSERT_TRUE(point_test::AddTexture(view_.textures, 71, 8, 8, 0));
  RecordingGradientItem* item = Make(false);
  Set2D(item, {Pixel(-200, 0), Pixel(200, 0)});
  PolylineTexturePair pair;
  pair.lineTextureId = 71;
  item->Textures().setLineTextures(pair);
  item->Textures().setTextured(true);
  // The frame counts as built although this builder kind leaves the buffer table empty.
  ASSERT_TRUE(Frame(item, false));
  EXPECT_EQ(item->builderKind(), GradientBuilderKind::kPoint);
  EXPECT_FALSE(item->meshBuffers().present);
  EXPECT_EQ(view_.rs.vertex_buffers.size(), 0u);
}

TEST_F(GradientItemTest, ThreeDHitsSkipSegmentsWithATransparentEnd) {
  RecordingGradientItem* item = Make(true);
  const std::vector<Coord3D<double>> points = {Pixel(-100, 0), Pixel(0, 0), Pixel(100, 0)};
  Set2D(item, points);
  Set3D(item, points);
  // The top byte of each colour is its alpha. The third colour has 0x00 there, so point 2 is
  // transparent even though its blue byte is full, and the segment from 1 to 2 must not be hit.
  const int32_t colors[] = {static_cast<int32_t>(0xFFFF0000u), static_cast<int32_t>(0xFF00FF00u),
                            static_cast<int32_t>(0x000000FFu)};
  item->colors().setColors3D(colors, colors, 3);
  item->ZoomState().updateInZoomRange(&view_);
  ASSERT_TRUE(Frame(item, true));
  EXPECT_TRUE(item->acceptSegment(0, 1));
  EXPECT_FALSE(item->acceptSegment(1, 2));
  EXPECT_FALSE(item->acceptSegment(1, 3));  // past the 3D points
  const double cx = view_.route.width / 2;
  const double cy = view_.route.height / 2;
  // Both taps lie 2 pixels off the axis and 50 pixels from the middle point, so they differ only
  // in the segment they fall on. The opaque first segment is too far from the second tap to catch
  // it.
  EXPECT_TRUE(item->isIntersectCircle(cx - 50, cy + 2, 0));
  EXPECT_FALSE(item->isIntersectCircle(cx + 50, cy + 2, 0));
}

TEST_F(GradientItemTest, ColourCountAndThreeDRanges) {
  // The count starts at 7 to show that a refused call writes 0 instead of leaving the caller's
  // value alone.
  int32_t count = 7;
  EXPECT_FALSE(Make(true)->getColorCount(count));
  EXPECT_EQ(count, 0);
  RecordingGradientItem* status = Make(false);
  const float palette[3 * 4] = {1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1};
  // The last argument counts colours and not floats: 3 colours of 4 floats each fill the 12
  // entries.
  status->colors().setPalette(palette, palette, palette, palette, 3);
  EXPECT_TRUE(status->getColorCount(count));
  EXPECT_EQ(count, 3);

  RecordingGradientItem* item = Make(true);
  item->set3DPointRanges({{1, 4}});
  // An empty list is ignored, so the ranges set just before stay in force. Passing an empty list
  // is therefore no way to clear them.
  item->set3DPointRanges({});
  ASSERT_NE(item->pointRanges3D(), nullptr);
  EXPECT_EQ(*item->pointRanges3D(), (std::vector<std::pair<int32_t, int32_t>>{{1, 4}}));
}

TEST_F(GradientItemTest, AppendsGrowPastARaisedHintAndKeepWhatWasThere) {
  RecordingGradientItem* item = Make(false);
  const std::vector<Coord3D<double>> first = {Pixel(0, 0), Pixel(10, 0)};
  // The arrays are first filled under a hint of 3. Two points plus the three appended later make
  // five, so the append has to grow them.
  item->Points().setPointsTotalNum(3);
  item->setPoints(first.data(), 2, kOverlayCoordWorld20);
  const uint8_t flags[] = {1, 2};
  item->setPointFlags(flags, 2);
  // The hint is raised after the arrays were made: appends must not trust it.
  item->Points().setPointsTotalNum(100);
  const std::vector<Coord3D<double>> more = {Pixel(20, 0), Pixel(30, 0), Pixel(40, 0)};
  item->addPoints(more.data(), 3, kOverlayCoordWorld20);
  const uint8_t moreFlags[] = {3, 4, 5};
  item->addPointFlags(moreFlags, 3);
  EXPECT_EQ(item->Points().getPointCount(), 5);
  EXPECT_GE(item->Points().pointCapacity(), 5);
  int32_t n = 0;
  const vitrel::Vector3d* p = item->Points().getPointArray(n);
  // The reads below go up to index 4, so the test stops here if the count is lower.
  ASSERT_EQ(n, 5);
  // Index 1 is a point from before the append and index 4 the last one added, so both the copying
  // of old points and the placing of new ones are checked.
  EXPECT_DOUBLE_EQ(p[1].x, kCentre + 10);
  EXPECT_DOUBLE_EQ(p[4].x, kCentre + 40);
  ASSERT_EQ(item->Points().pointsFlagCount(), 5);
  EXPECT_EQ(std::vector<uint8_t>(item->Points().pointsFlag(), item->Points().pointsFlag() + 5),
            (std::vector<uint8_t>{1, 2, 3, 4, 5}));
  // Nothing to add changes nothing.
  item->addPoints(nullptr, 3, kOverlayCoordWorld20);
  item->addPoints(more.data(), -1, kOverlayCoordWorld20);
  item->addPointFlags(moreFlags, 0);
  // The three calls above cover a null array with a positive count, a negative count with a valid
  // array, and a count of zero.
  EXPECT_EQ(item->Points().getPointCount(), 5);
  EXPECT_EQ(item->Points().pointsFlagCount(), 5);
}

}  // namespace
}  // namespace route_item_test
}  // namespace veld

namespace veld {
namespace route_item_test {
namespace {

// The 3D click test: a coloured 3D line narrows its hit width to 0.6 of the
// line unless it is the overlay's 3D colour route, which instead leaves out
// taps behind a segment's start.
TEST_F(GradientItemTest, ThreeDHitWidthAndTheBehindTheStartRule) {
  // Taps are in screen pixels from the view's corner while Pixel takes offsets from the centre, so
  // (cx, cy) falls on the middle of the route.
  const double cx = view_.route.width / 2;
  const double cy = view_.route.height / 2;
  const struct {
    const char* name;
    bool colorRoute;
    double tapX, tapY;
    bool hit;
  } cases[] = {
      // Line width 100 pixels: half widths 30 (narrowed) and 50.
      {"narrowed, inside", false, cx, cy + 25, true},
      {"narrowed, outside", false, cx, cy + 40, false},
      {"colour route, full width", true, cx, cy + 40, true},
      // 10 pixels before the first point, on the line's axis.
      {"before the start", false, cx - 110, cy, true},
      {"colour route, behind the start", true, cx - 110, cy, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingGradientItem* item = Make(true);
    // Replaces the widths from Make. With 100 pixels the narrowed half width is 100 x 0.6 / 2 =
    // 30, so the taps at 25 and 40 fall clearly on either side of it.
    item->setWidths(100, 100);
    const std::vector<Coord3D<double>> points = {Pixel(-100, 0), Pixel(100, 0)};
    Set2D(item, points);
    Set3D(item, points);
    const int32_t colors[] = {static_cast<int32_t>(0xFFFF0000u), static_cast<int32_t>(0xFF00FF00u)};
    item->colors().setColors3D(colors, colors, 2);
    item->set3DColorRoute(c.colorRoute);
    ASSERT_TRUE(Frame(item, true));
    ASSERT_TRUE(item->isShow3D());
    EXPECT_EQ(item->isIntersectCircle(c.tapX, c.tapY, 0), c.hit);
  }
}

// A 3D line is built only once its caller set the 3D capacity hint.
TEST_F(GradientItemTest, ThreeDLineWaitsForItsCapacityHint) {
  RecordingGradientItem* item = Make(false);
  const std::vector<Coord3D<double>> points = {Pixel(-100, 0, 10), Pixel(100, 0, 10)};
  Set2D(item, points);
  // Calls the item directly, because Set3D would set the hint that this test needs to leave out.
  item->setPoints3D(points.data(), 2, kOverlayCoordWorld20);
  EXPECT_FALSE(Frame(item, true));
  // The item has already switched to 3D although it built nothing, so isShow3D alone does not tell
  // that a mesh exists.
  EXPECT_TRUE(item->isShow3D());
  EXPECT_TRUE(item->emits.empty());
  // Setting the hint late is enough: the points handed over earlier are still there and are not
  // passed again.
  item->Points().setPoints3DTotalNum(2);
  EXPECT_TRUE(Frame(item, true));
  EXPECT_EQ(item->starts(), (std::vector<int32_t>{0}));
  EXPECT_EQ(item->emits.size(), 2u);
}

}  // namespace
}  // namespace route_item_test
}  // namespace veld
