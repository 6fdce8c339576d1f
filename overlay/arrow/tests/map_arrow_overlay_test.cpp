// The arrow overlay: which requests create a kind's operator, how styles
// reach the twisted and winged items (and never the other arrows), what a
// failed style or a destroyed overlay leaves an item holding, and the area
// of the rectangle test.
#include "overlay/arrow/map_arrow_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "overlay/arrow/arrow_overlay_style_target.h"
#include "overlay/arrow/map_twist_arrow_overlay_item.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/line/map_polyline_overlay_item.h"
#include "overlay/navi/facet/map_overlay_factory.h"

namespace veld {
namespace {

// A single entry of width 10, so tests can expect an entry count of 1 and read width 10 back at
// level 15.
const std::string kTwistStyle = R"([{"type":0,"width":10,"headWidthRate":2,"level":[10,15]}])";
const std::string kWingStyle = R"([{"type":0,"width":30,"level":[12]}])";
// The top level is an object here, while the two good styles are arrays of entries. The overlay
// takes this as a failed style.
const std::string kBrokenStyle = R"({"level":[10]})";

// A line item of any kind bits that records the styles handed to it and
// answers the rectangle test with preset rectangles.
class RecordingArrowItem : public MapPolylineOverlayItem, public IArrowOverlayStyleTarget {
 public:
  RecordingArrowItem(int32_t priority, bool lock) : MapPolylineOverlayItem(priority, lock) {}
  void addBits(uint64_t bits) { addItemType(bits); }
  // The counter goes up for a null record too, so a test can tell an item that was cleared (one
  // more call, null style) from an item that was never reached (no call).
  void setOverlayArrowStyle(vitrel::SmartPtr<ArrowStyleRecord> record) override {
    ++calls;
    style = record;
  }
  void removeAvoidanceAreas() override { ++removals; }
  // The four coordinates are ignored: the answer depends only on the preset flag and rectangles.
  // Hits are appended, so whatever the caller already collected stays in the list, and a miss
  // leaves it untouched.
  bool intersectRect(double, double, double, double, std::vector<Rect<double>>* out) const override {
    if (hit && out != nullptr) out->insert(out->end(), rects.begin(), rects.end());
    return hit;
  }
  int calls = 0;
  int removals = 0;
  vitrel::SmartPtr<ArrowStyleRecord> style;
  std::vector<Rect<double>> rects;
  bool hit = false;
};

using RecordingHandle = vitrel::SmartPtr<MapOverlayItemProxyOf<RecordingArrowItem>>;

// The kind bits are set before the handle is returned, so an overlay never sees the item without
// them.
RecordingHandle MakeRecording(uint64_t bits) {
  auto handle = vitrel::MakeSmart<MapOverlayItemProxyOf<RecordingArrowItem>>(0, true);
  handle->impl()->addBits(bits);
  return handle;
}

// The order is left, right, top, bottom, not corner by corner: R(10, 11, 10, 11) is a square of
// area 1.
Rect<double> R(double left, double right, double top, double bottom) {
  Rect<double> r;
  r.left = left;
  r.right = right;
  r.top = top;
  r.bottom = bottom;
  return r;
}

// Each test starts with an empty arrow overlay that is already attached to a view, because an
// overlay without a view ignores style requests. Tests that need the detached state build their
// own overlay.
class ArrowOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    handle_ = CreateOverlayByType(kMapOverlayTypeArrow, true);
    ASSERT_TRUE(handle_);
    overlay_ = static_cast<MapArrowOverlayProxy*>(handle_.Get())->impl();
    handle_->setMapView(&view_);
  }
  // The handle can be empty here, either because creation failed in SetUp or because a test
  // released the overlay itself.
  void TearDown() override {
    if (handle_) {
      handle_->clearAll();
      handle_->setMapView(nullptr);
    }
  }
  // The text goes in as bytes with an explicit length, and the terminating zero is not counted.
  void style(uint32_t kind, const std::string& text) {
    overlay_->setArrowStyleParam(kind, reinterpret_cast<const uint8_t*>(text.data()),
                                 static_cast<uint32_t>(text.size()));
  }

  // Declared before the handle so that it is destroyed after it: the overlay keeps no view that
  // has already gone.
  overlay_test::CountingMapView view_{0};
  MapOverlayWrap handle_;
  // Borrowed from the proxy in handle_, so it must not be used once that handle is released.
  MapArrowOverlay* overlay_ = nullptr;
};

TEST_F(ArrowOverlayTest, TypeAndOperatorsOfTheStyledKindsOnly) {
  EXPECT_EQ(handle_->getType(), kMapOverlayTypeArrow);
  const struct {
    uint32_t kind;
    bool created;
  } cases[] = {{0, false}, {3, false}, {7, false}, {1, true}, {2, true}};
  for (const auto& c : cases) {
    style(c.kind, kTwistStyle);
    // Peeking only looks. The operator, if there is one, comes from the style call just above.
    EXPECT_EQ(overlay_->peekStyleOperator(c.kind) != nullptr, c.created) << c.kind;
    if (!c.created) {
      EXPECT_EQ(overlay_->getArrowHeadSize(c.kind, 0), 0.0f) << c.kind;
      EXPECT_EQ(overlay_->getArrowWidth(c.kind, 0), 0.0f) << c.kind;
    }
  }
}

TEST_F(ArrowOverlayTest, AnUnstyledKindAnswersZeroButGetsItsOperator) {
  // The query itself creates the operator; with no style set there is no width to report, so the
  // answer is 0.
  EXPECT_EQ(overlay_->getArrowHeadSize(kArrowStyleKindTwist, 0), 0.0f);
  EXPECT_NE(overlay_->peekStyleOperator(kArrowStyleKindTwist), nullptr);
  EXPECT_EQ(overlay_->getArrowBodyWidth(kArrowStyleKindWing, 0), 0.0f);
  EXPECT_NE(overlay_->peekStyleOperator(kArrowStyleKindWing), nullptr);
  overlay_->setArrowReferencePosition(kArrowStyleKindTwist, 2, 10.0, 20.0, 30.0);
  // Zeros differ from all three expected values, so a getter that wrote nothing would fail the
  // checks.
  double x = 0, y = 0, z = 0;
  overlay_->peekStyleOperator(kArrowStyleKindTwist)->getAnchor(x, y, z);
  EXPECT_EQ(x, 10.0);
  EXPECT_EQ(y, 20.0);
  EXPECT_EQ(z, 30.0);
}

TEST_F(ArrowOverlayTest, RequestsBeforeAttachingCreateNothing) {
  MapOverlayWrap detached = CreateOverlayByType(kMapOverlayTypeArrow, true);
  MapArrowOverlay* overlay = static_cast<MapArrowOverlayProxy*>(detached.Get())->impl();
  RecordingHandle twist = MakeRecording(kMapOverlayItemTypeTwistArrow);
  detached->addItem(MapOverlayItemWrap(twist.Get()));
  overlay->setArrowStyleParam(kArrowStyleKindTwist, reinterpret_cast<const uint8_t*>(kTwistStyle.data()),
                              static_cast<uint32_t>(kTwistStyle.size()));
  overlay->setArrowAnchor(kArrowStyleKindTwist, 2, 1.0, 1.0, 1.0);
  EXPECT_EQ(overlay->getArrowHeadSize(kArrowStyleKindTwist, 0), 0.0f);
  EXPECT_EQ(overlay->peekStyleOperator(kArrowStyleKindTwist), nullptr);
  // Zero calls covers both steps: neither adding the item nor the dropped style request handed it
  // anything, not even a null record.
  EXPECT_EQ(twist->impl()->calls, 0);
  // TearDown only handles the fixture's own overlay, so this one is emptied here.
  detached->clearAll();
}

TEST_F(ArrowOverlayTest, StylesReachTheirKindOnlyAndLaterItemsShareTheRecord) {
  RecordingHandle twistA = MakeRecording(kMapOverlayItemTypeTwistArrow);
  RecordingHandle wing = MakeRecording(kMapOverlayItemTypeWingArrow);
  RecordingHandle both = MakeRecording(kMapOverlayItemTypeTwistArrow | kMapOverlayItemTypeWingArrow);
  RecordingHandle flat = MakeRecording(kMapOverlayItemTypePlainArrow);
  RecordingHandle solid = MakeRecording(kMapOverlayItemTypeArrow3D);
  MapOverlayItemWrap real = CreateOverlayItemByType(kMapOverlayItemTypeTwistArrow, 0, true);
  ASSERT_TRUE(real);
  // All items are added before any style exists, so the records below can only arrive through the
  // style calls.
  handle_->addItem(std::vector<MapOverlayItemWrap>{MapOverlayItemWrap(twistA.Get()), MapOverlayItemWrap(wing.Get()),
                                                   MapOverlayItemWrap(both.Get()), MapOverlayItemWrap(flat.Get()),
                                                   MapOverlayItemWrap(solid.Get()), real});
  style(kArrowStyleKindTwist, kTwistStyle);
  style(kArrowStyleKindWing, kWingStyle);
  vitrel::SmartPtr<ArrowStyleRecord> twistRecord = overlay_->peekStyleOperator(kArrowStyleKindTwist)->getStyleRecord();
  vitrel::SmartPtr<ArrowStyleRecord> wingRecord = overlay_->peekStyleOperator(kArrowStyleKindWing)->getStyleRecord();
  ASSERT_TRUE(twistRecord != nullptr);
  ASSERT_TRUE(wingRecord != nullptr);

  // Pointers are compared, not contents: items of a kind share the operator's one record instead
  // of holding equal copies.
  EXPECT_EQ(twistA->impl()->style.Get(), twistRecord.Get());
  EXPECT_EQ(wing->impl()->style.Get(), wingRecord.Get());
  // Both bits: the twisted bit is tested first.
  EXPECT_EQ(both->impl()->style.Get(), twistRecord.Get());
  auto* twisted = static_cast<MapTwistArrowOverlayItem*>(real->getImpl());
  EXPECT_EQ(twisted->getOverlayArrowStyle().Get(), twistRecord.Get());
  // Flat and solid arrows are never styled.
  EXPECT_EQ(flat->impl()->calls, 0);
  // The call count is checked rather than the style, since a null style could also mean that the
  // item was handed null.
  EXPECT_EQ(solid->impl()->calls, 0);

  // Added later, alone or in a list: the same record.
  RecordingHandle twistB = MakeRecording(kMapOverlayItemTypeTwistArrow);
  RecordingHandle twistC = MakeRecording(kMapOverlayItemTypeTwistArrow);
  handle_->addItem(MapOverlayItemWrap(twistB.Get()));
  handle_->addItem(std::vector<MapOverlayItemWrap>{MapOverlayItemWrap(twistC.Get())});
  EXPECT_EQ(twistB->impl()->style.Get(), twistRecord.Get());
  EXPECT_EQ(twistC->impl()->style.Get(), twistRecord.Get());
  EXPECT_EQ(flat->impl()->calls, 0);
}

TEST_F(ArrowOverlayTest, AFailedStyleClearsItemsButNeverFreesWhatTheyHold) {
  RecordingHandle twist = MakeRecording(kMapOverlayItemTypeTwistArrow);
  handle_->addItem(MapOverlayItemWrap(twist.Get()));
  style(kArrowStyleKindTwist, kTwistStyle);
  // A second reference, which keeps the record alive after the item drops its own.
  vitrel::SmartPtr<ArrowStyleRecord> held = twist->impl()->style;
  ASSERT_TRUE(held != nullptr);
  // Adding the item may already have counted a call, so only the difference is checked later.
  const int callsBefore = twist->impl()->calls;

  // A failed parse still refreshes the kind: the item now has no style,
  // while the record it was handed stays whole.
  style(kArrowStyleKindTwist, kBrokenStyle);
  EXPECT_EQ(twist->impl()->calls, callsBefore + 1);
  EXPECT_TRUE(twist->impl()->style == nullptr);
  EXPECT_EQ(held->entryCount(), 1u);
  EXPECT_NE(held->selectEntry(12), nullptr);

  // The overlay's destruction leaves a held record whole too.
  style(kArrowStyleKindTwist, kTwistStyle);
  vitrel::SmartPtr<ArrowStyleRecord> second = twist->impl()->style;
  ASSERT_TRUE(second != nullptr);
  handle_->clearAll();
  handle_->setMapView(nullptr);
  // Drops the fixture's reference to the overlay. From here on overlay_ must not be touched, and
  // TearDown skips its work.
  handle_ = nullptr;
  EXPECT_EQ(second->entryCount(), 1u);
  EXPECT_EQ(second->selectEntry(15)->width, 10.0f);
}

TEST_F(ArrowOverlayTest, DetachingRemovesEveryItemsAvoidanceAreas) {
  RecordingHandle twist = MakeRecording(kMapOverlayItemTypeTwistArrow);
  RecordingHandle flat = MakeRecording(kMapOverlayItemTypePlainArrow);
  handle_->addItem(std::vector<MapOverlayItemWrap>{MapOverlayItemWrap(twist.Get()), MapOverlayItemWrap(flat.Get())});
  handle_->setMapView(&view_);  // attaching again removes nothing
  EXPECT_EQ(twist->impl()->removals, 0);
  handle_->setMapView(nullptr);
  EXPECT_EQ(twist->impl()->removals, 1);
  // The plain arrow takes no style, yet it is told as well: detaching does not look at the kind.
  EXPECT_EQ(flat->impl()->removals, 1);
  handle_->setMapView(nullptr);  // already detached
  EXPECT_EQ(twist->impl()->removals, 1);
  EXPECT_EQ(handle_->getMapView(), nullptr);
}

TEST_F(ArrowOverlayTest, RectangleAreaIsTheLargestPerItemSum) {
  RecordingHandle a = MakeRecording(kMapOverlayItemTypeTwistArrow);
  RecordingHandle b = MakeRecording(kMapOverlayItemTypeWingArrow);
  RecordingHandle c = MakeRecording(kMapOverlayItemTypePlainArrow);
  // Items b and c share the value 7, so one filter can select two items while 5 selects a alone.
  a->impl()->setCustomInt(5);
  b->impl()->setCustomInt(7);
  c->impl()->setCustomInt(7);
  handle_->addItem(std::vector<MapOverlayItemWrap>{MapOverlayItemWrap(a.Get()), MapOverlayItemWrap(b.Get()),
                                                   MapOverlayItemWrap(c.Get())});
  // A filter of 0 tests every item; another value tests only items with that custom int. In the
  // first row the result is 9, not 7 + 9 = 16. In the filter 7 row a also hits, but its 7 is left
  // out, b misses, and c gives 4.
  const struct {
    const char* name;
    bool hitA, hitB, hitC;
    int32_t filter;
    bool want;
    double area;
  } cases[] = {
      // a covers 2 x 3 + 1 x 1 = 7, b 3 x 3 = 9, c 4 x 1 = 4.
      {"two hits: the larger, not the sum", true, true, false, 0, true, 9.0},
      {"one hit: its own sum", true, false, false, 0, true, 7.0},
      {"no hit", false, false, false, 0, false, 0.0},
      {"filter 5 tests only a", true, true, true, 5, true, 7.0},
      {"filter 7 tests b and c", true, false, true, 7, true, 4.0},
      {"filter matching none", true, true, true, 99, false, 0.0},
  };
  a->impl()->rects = {R(0, 2, 0, 3), R(10, 11, 10, 11)};
  b->impl()->rects = {R(0, 3, 0, 3)};
  c->impl()->rects = {R(0, 4, 0, 1)};
  for (const auto& k : cases) {
    a->impl()->hit = k.hitA;
    b->impl()->hit = k.hitB;
    c->impl()->hit = k.hitC;
    // Starts at -1 so that the rows without a hit prove that 0 is written and not merely left in
    // place.
    double area = -1.0;
    const Rect<double> screen = R(0, 100, 0, 100);
    EXPECT_EQ(overlay_->isIntersectRect(screen, area, k.filter), k.want) << k.name;
    EXPECT_DOUBLE_EQ(area, k.area) << k.name;
  }
  // The proxy forwards the same request.
  a->impl()->hit = true;
  double area = 0.0;
  // The flags of the last row still stand, so all three items hit and b wins with 9. The screen
  // here is only 1 x 1, which shows that the area is that of the item's rectangles, not of their
  // overlap with the screen.
  EXPECT_TRUE(static_cast<MapArrowOverlayProxy*>(handle_.Get())->isIntersectRect(R(0, 1, 0, 1), area, 0));
  EXPECT_DOUBLE_EQ(area, 9.0);
}

}  // namespace
}  // namespace veld
