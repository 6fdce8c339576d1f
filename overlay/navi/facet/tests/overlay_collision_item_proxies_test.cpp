// The collision item proxies of group, line, Lottie and point style
// overlays, driven by a recording collision owner over real overlays.
#include "overlay/navi/facet/overlay_collision_item_proxies.h"

#include <float.h>
#include <gtest/gtest.h>
#include <stdint.h>

#include <vector>

#include "collision/mediator/collision_base_mediator.h"
#include "map_modules/components/map_skeleton_component.h"
#include "overlay/arrow/map_arrow_overlay_item.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_base_overlay_item.h"
#include "overlay/core/map_group_overlay.h"
#include "overlay/core/map_overlay_item_proxy.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/lottie/map_lottie_overlay_item.h"
#include "overlay/point/map_animation_label_overlay_item.h"
#include "overlay/point/skeleton/map_skeleton_overlay_item.h"

namespace veld {
namespace {

using collision::ICollisionItemPtr;
using collision::MapCollisionResult;

// The group id must come back in each made item's identity and in the dirty list; the layer id
// only fills the definition.
constexpr uint32_t kGroup = 5;
constexpr uint32_t kLayer = 9;

// Records what the proxies hand the collision owner.
class RecordingOwner : public CollisionBaseMediator {
 public:
  RecordingOwner() : CollisionBaseMediator(nullptr) {}
  ~RecordingOwner() override { leaveCollisionSystem(); }
  void addLayerDefinition(const collision::MapCollisionLayerDefinition& d) override { layers.push_back(d); }
  void addCollisionItems(collision::ICollisionItemPtrVector& items) override {
    // The copy goes into the record before the caller's vector is emptied, so the recorded
    // pointers keep the items reachable for later checks. In the other order an empty vector would
    // be recorded.
    added.push_back(items);
    items.clear();
  }
  void removeCollisionItems(const collision::CollisionItemIdVector& ids) override { removed.push_back(ids); }
  void markGroupDirty(uint32_t groupId) override { dirty.push_back(groupId); }
  std::vector<collision::MapCollisionLayerDefinition> layers;
  std::vector<collision::ICollisionItemPtrVector> added;
  std::vector<collision::CollisionItemIdVector> removed;
  std::vector<uint32_t> dirty;
};

// A line item with its own points and point range.
class LineItem : public MapBaseOverlayItem {
 public:
  LineItem(int32_t code, bool lock) : MapBaseOverlayItem(code, lock) {}
  // Sets the type bit that the line proxy asks for. The "no line bit" case skips this call and
  // expects no collision item even though the points are there.
  void makeLine() { addItemType(kLineCollisionItemTypeBit); }
  // Gives a pointer into the item's own vector, so it holds until points changes. With no points
  // the count is 0 and the pointer is null.
  const vitrel::Vector3d* getPoints(int32_t& count) const override {
    count = static_cast<int32_t>(points.size());
    return points.empty() ? nullptr : points.data();
  }
  void getPointRange(int32_t& f, int32_t& l) const override {
    // Without a range both outputs stay as the caller set them, so the caller has to give them
    // starting values.
    if (hasRange) {
      f = first;
      l = last;
    }
  }
  std::vector<vitrel::Vector3d> points;
  bool hasRange = false;
  int32_t first = 0, last = 0;
};

class LottieItem : public MapBaseOverlayItem, public LottieCollisionQueries {
 public:
  LottieItem(int32_t code, bool lock) : MapBaseOverlayItem(code, lock) {}
  // Reports a fixed 64 x 32 that differs on purpose from the size of bounds, so a test can tell
  // which of the two a proxy has used.
  bool getLottieSize(float& w, float& h) const override {
    w = 64.0f;
    h = 32.0f;
    return true;
  }
  // A simple code that is easy to recognise: 64 x 32 gives 64 * 1000 + 32 = 64032. It is not the
  // packing that LottieSizeCode uses.
  int32_t getLottieSizeCode(float w, float h) const override { return static_cast<int32_t>(w * 1000 + h); }
  Rect<int32_t> getLottieScreenBounds() const override { return bounds; }
  void getPosition(Coord3D<double>& out, OverlayCoordType type, bool withOffset) const override {
    // Answers one kind of request, longitude and latitude with the offset. For another kind the
    // output stays untouched, and the position check in the test would then fail.
    if (type == kOverlayCoordLonLat && withOffset) out = {116.5, 39.9, 3.0};
  }
  Rect<int32_t> bounds;
};

class CardItem : public MapBaseOverlayItem, public PointStyleCollisionQueries {
 public:
  CardItem(int32_t code, bool lock) : MapBaseOverlayItem(code, lock) {}
  bool isCardCollisionReady() const override { return ready; }
  // Leaves the collision item as it is and returns the preset answer, so a test can play a card
  // that is ready but fails to fill.
  bool fillCardCollisionItem(collision::MapCollisionItem&) override {
    ++fills;
    return fillsOk;
  }
  // Keeps the state of the latest result. The field starts at -1, so a received state of 4 cannot
  // be mistaken for a call that never came.
  void applyCollisionResult(const MapCollisionResult& r) override { lastResultState = r.state; }
  bool ready = true;
  bool fillsOk = true;
  int32_t fills = 0;
  int32_t lastResultState = -1;
};

// Wraps an Item in its proxy and gives it the guid by which collision items and results are
// matched later. The code shows up again as userWord in the line and Lottie tests.
template <class Item>
vitrel::SmartPtr<MapOverlayItemProxyOf<Item>> makeItem(int32_t guid, int32_t code = 3) {
  auto proxy = vitrel::MakeSmart<MapOverlayItemProxyOf<Item>>(code, false);
  proxy->impl()->setGuid(guid);
  return proxy;
}

vitrel::SmartPtr<MapOverlayItemProxyOf<LineItem>> makeLine(int32_t guid, int32_t points) {
  auto item = makeItem<LineItem>(guid, 44);
  item->impl()->makeLine();
  // Each point differs from the next in x and y: three points are (1000, 2000), (1001, 2002) and
  // (1002, 2004), with z at 0.5.
  for (int32_t i = 0; i < points; ++i) item->impl()->points.push_back({1000.0 + i, 2000.0 + 2 * i, 0.5});
  return item;
}

// An overlay that keeps the ids its items were given.
MapOverlayWrap makeOverlay(int32_t type) {
  MapOverlayWrap overlay = CreateOverlayByType(type, false);
  // Tests look items up by the guid that makeItem set, for example itemId(0) is 8 for an item made
  // with guid 8. Ids handed out by the overlay would break those checks.
  overlay->setAutoItemIds(false);
  return overlay;
}

// Sets the two ids and leaves the other fields at their defaults, among them laneItemType, on
// which the point style flags depend. fillCollisionItem writes the priority and the takesPart
// answer into the caller's copy.
OverlayCollisionDefinition definition() {
  OverlayCollisionDefinition d;
  d.layer.groupId = kGroup;
  d.layer.layerId = kLayer;
  return d;
}

class GroupProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { group_ = CreateOverlayByType(kMapOverlayTypeGroup, false); }
  void TearDown() override {
    // The group lets go of its members first, and then each member drops its items. The references
    // in members_ keep the overlays alive between the two steps.
    groupImpl()->removeAllOverlays();
    for (MapOverlayWrap& m : members_) m->clearAll();
  }
  // The cast holds because SetUp creates group_ with the group type.
  MapGroupOverlay* groupImpl() { return static_cast<MapGroupOverlay*>(group_->getImplementation()); }
  // The guid given here belongs to the member overlay, not to its item. A null item is allowed and
  // leaves the member empty. The result is also kept in members_ so that TearDown can clear it.
  MapOverlayWrap addMember(int32_t type, int64_t guid, const MapOverlayItemWrap& item) {
    MapOverlayWrap m = makeOverlay(type);
    m->setGuid(guid);
    if (item) m->addItem(item);
    groupImpl()->addOverlay(m);
    members_.push_back(m);
    return m;
  }

  MapOverlayWrap group_;
  std::vector<MapOverlayWrap> members_;
};

// Follows one member's collision item through its life: added, left alone, made again, hidden by a
// result, removed, added back, and removed with the proxy. The steps share one owner, so each
// count builds on the earlier ones.
TEST_F(GroupProxyTest, GroupWithAPolylineMemberTakesTheLargestPriority) {
  auto line = makeLine(1, 3);
  addMember(kMapOverlayTypePolyline, 77, line);
  RecordingOwner owner;
  OverlayCollisionDefinition d = definition();
  {
    // The proxy lives in an inner block so that it is destroyed while the owner still exists, and
    // the removal it causes can be checked after the block.
    GroupOverlayCollisionItemProxy proxy(&owner);
    MapOverlayCollisionSource source(group_->getImplementation(), true);
    // Both starting values differ from the expected ones, which shows that a polyline member
    // overwrites the priority and also resets the secondary value to 0.
    float p = 1.0f;
    int32_t q = 9;
    proxy.definitionPriority(source, p, q);
    EXPECT_EQ(FLT_MAX, p);
    EXPECT_EQ(0, q);

    std::vector<int32_t> touched;
    proxy.fillCollisionItem(source, d, touched, 16.0f);
    EXPECT_EQ(3.4028235e38f, d.layer.priority);
    ASSERT_EQ(1u, owner.layers.size());
    ASSERT_EQ(1u, owner.added.size());
    ASSERT_EQ(1u, owner.added[0].size());
    const ICollisionItemPtr& item = owner.added[0][0];
    // The collision item carries the member overlay's guid 77, not the guid 1 of the line inside
    // it. Results for the group must therefore use the overlay's id.
    EXPECT_EQ(77u, item->getIdentity().itemId);
    EXPECT_EQ(kGroup, item->getIdentity().groupId);
    EXPECT_EQ(kLineCollisionTemplate, item->getTemplateType());
    // The largest float saturates into the item's integer priority.
    EXPECT_EQ(INT32_MAX, item->getPriority());
    // The touched list receives the id of the added item, and the group is marked dirty once for
    // the same fill.
    EXPECT_EQ((std::vector<int32_t>{77}), touched);
    EXPECT_EQ((std::vector<uint32_t>{kGroup}), owner.dirty);

    // Unchanged: nothing new.
    line->impl()->setNeedUpdate(false);
    // With the update flag cleared, the second fill sends neither the item nor the layer
    // definition again, so the counts from the first fill still stand.
    proxy.fillCollisionItem(source, d, touched, 16.0f);
    EXPECT_EQ(1u, owner.added.size());
    EXPECT_EQ(1u, owner.layers.size());
    EXPECT_TRUE(owner.removed.empty());

    // A changed member item is made again.
    line->impl()->setNeedUpdate(true);
    // The new item is handed over under the same id without a removal first: the removed list is
    // still empty here and reaches one entry only when the member is hidden below.
    proxy.fillCollisionItem(source, d, touched, 16.0f);
    EXPECT_EQ(2u, owner.added.size());

    // Results show or hide the member's first item.
    proxy.applyResults(source, {[] {
                         MapCollisionResult r;
                         r.identity.itemId = 77;
                         r.shown = false;
                         return r;
                       }()});
    EXPECT_FALSE(line->impl()->isItemDisplay());

    // A hidden member's item goes.
    line->impl()->setItemVisible(false);
    proxy.fillCollisionItem(source, d, touched, 16.0f);
    // Hiding the line through its visible flag takes the member's collision item out, with one
    // removal that names the overlay's id 77.
    ASSERT_EQ(1u, owner.removed.size());
    EXPECT_EQ(77u, owner.removed[0][0].itemId);
    line->impl()->setItemVisible(true);
    // Clearing the update flag after the visibility change shows that the third addition comes
    // from the item having been dropped and not from a pending update.
    line->impl()->setNeedUpdate(false);
    proxy.fillCollisionItem(source, d, touched, 16.0f);
    EXPECT_EQ(3u, owner.added.size());
  }
  // The proxy went: its item goes with it.
  ASSERT_EQ(2u, owner.removed.size());
  // The second removal entry comes from the proxy's destruction; the first came from hiding the
  // line. Both name id 77.
  EXPECT_EQ(77u, owner.removed[1][0].itemId);
}

TEST_F(GroupProxyTest, GroupWithoutLineMembersKeepsThePresetPriorityAndMakesNoItems) {
  addMember(kMapOverlayTypeBase, 12, makeItem<MapBaseOverlayItem>(1));
  RecordingOwner owner;
  GroupOverlayCollisionItemProxy proxy(&owner);
  MapOverlayCollisionSource source(group_->getImplementation(), true);
  // These presets must survive, since a group without a line member has no reason to replace them.
  float p = 5.0f;
  int32_t q = 7;
  proxy.definitionPriority(source, p, q);
  EXPECT_EQ(5.0f, p);
  EXPECT_EQ(7, q);
  OverlayCollisionDefinition d = definition();
  std::vector<int32_t> touched;
  // The fill works out its priority from its own presets. The 5 and 7 passed to definitionPriority
  // above do not reach it, and the result is 410.
  proxy.fillCollisionItem(source, d, touched, 16.0f);
  // The base rule without a layer priority: 120 + 290, q 0 added whole.
  EXPECT_EQ(410.0f, d.layer.priority);
  EXPECT_TRUE(owner.added.empty());
}

TEST_F(GroupProxyTest, GroupThatTakesNoPartOnlyStoresItsAnswer) {
  addMember(kMapOverlayTypePolyline, 77, makeLine(1, 2));
  RecordingOwner owner;
  GroupOverlayCollisionItemProxy proxy(&owner);
  // The false makes the group decline collision. Its member is a line with two points, so the
  // missing items can only come from this answer.
  MapOverlayCollisionSource source(group_->getImplementation(), false);
  OverlayCollisionDefinition d = definition();
  std::vector<int32_t> touched;
  proxy.fillCollisionItem(source, d, touched, 16.0f);
  EXPECT_EQ(0, d.takesPart);
  // The layer definition is still handed over once, because the owner has to learn that takesPart
  // is now 0.
  EXPECT_EQ(1u, owner.layers.size());
  EXPECT_TRUE(owner.added.empty());
}

TEST(LineCollisionProxyTest, OnlyLineItemsWithPointsGetCollisionItems) {
  struct Case {
    const char* name;
    bool lineBit;
    int32_t points;
    bool hasRange;
    int32_t first, last;
    size_t expectPoints;  // 0: no item
  };
  // A range counts both ends and is used only when it lies inside the points and is in order: 1 to
  // 2 of four points gives two. For 2 to 7, 2 to 1 or -1 to 1 of three points the range is ignored
  // and the whole line is kept.
  const Case cases[] = {
      {"line", true, 3, false, 0, 0, 3},           {"no points", true, 0, false, 0, 0, 0},
      {"no line bit", false, 3, false, 0, 0, 0},   {"range", true, 4, true, 1, 2, 2},
      {"range outside", true, 3, true, 2, 7, 3},   {"reversed range", true, 3, true, 2, 1, 3},
      {"negative range", true, 3, true, -1, 1, 3},
  };
  RecordingOwner owner;
  LineOverlayCollisionItemProxy proxy(&owner);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto item = makeItem<LineItem>(4, 44);
    if (c.lineBit) item->impl()->makeLine();
    for (int32_t i = 0; i < c.points; ++i) item->impl()->points.push_back({10.0 * i, 0.0, 0.0});
    item->impl()->hasRange = c.hasRange;
    item->impl()->first = c.first;
    item->impl()->last = c.last;
    // Starts as true so that the cases without an item prove that the proxy itself sets it to
    // false.
    bool changed = true;
    ICollisionItemPtr made = proxy.createItemCollisionItem(*item->impl(), definition(), 4, changed);
    if (c.expectPoints == 0) {
      EXPECT_FALSE(made);
      EXPECT_FALSE(changed);
      continue;
    }
    ASSERT_TRUE(made);
    EXPECT_TRUE(changed);
    EXPECT_EQ(kLineCollisionTemplate, made->getTemplateType());
    EXPECT_EQ(kLineCollisionKind, made->getTemplateData()->projectionMode);
    // The user word is the item's code 44, not its guid 4.
    EXPECT_EQ(44u, made->getTemplateData()->userWord);
    // The cast relies on the line template carrying polyline data, so the template type is checked
    // before it.
    auto* line = static_cast<collision::MapCollisionPolylineData*>(made->getTemplateData());
    ASSERT_EQ(1u, line->polylines.size());
    ASSERT_EQ(c.expectPoints, line->polylines[0].points.size());
    // An expected count of 2 marks the one case whose range is accepted. Its first point is then
    // index 1, at x = 10; in the other cases the line starts at x = 0.
    const int32_t first = (c.hasRange && c.expectPoints == 2) ? c.first : 0;
    EXPECT_FLOAT_EQ(10.0f * first, line->polylines[0].points[0].x);
  }
  float p = 0;
  int32_t q = 5;
  // A source without an overlay still gets the line proxy's fixed priority of 65535 and a
  // secondary value of 0. It takes no part in collision, although true was passed.
  MapOverlayCollisionSource none(nullptr, true);
  proxy.definitionPriority(none, p, q);
  EXPECT_EQ(65535.0f, p);
  EXPECT_EQ(0, q);
  EXPECT_FALSE(none.takesPartInCollision());
}

// Arrows carry the item type bit the arrow proxy asks for; a line item
// with the same points lacks it.
TEST(ArrowCollisionProxyTest, OnlyArrowItemsWithPointsGetALineItemOfTheirDrawnWidth) {
  RecordingOwner owner;
  ArrowCollisionItemProxy proxy(&owner);
  auto arrow = makeItem<MapArrowOverlayItem>(12, 33);
  bool changed = true;
  EXPECT_FALSE(proxy.createItemCollisionItem(*arrow->impl(), definition(), 12, changed));  // no points
  EXPECT_FALSE(changed);
  // The points are given in the same world coordinates that the collision item uses, so x = 1020
  // and y = 2000 must come out unchanged.
  const Coord3D<double> points[] = {{1000.0, 2000.0, 0.0}, {1010.0, 2000.0, 0.0}, {1020.0, 2000.0, 0.0}};
  arrow->impl()->setPoints(points, 3, kOverlayCoordWorld20);
  arrow->impl()->setWidths(14, 20);
  ICollisionItemPtr made = proxy.createItemCollisionItem(*arrow->impl(), definition(), 12, changed);
  ASSERT_TRUE(made);
  EXPECT_TRUE(changed);
  EXPECT_EQ(kArrowCollisionTemplate, made->getTemplateType());
  EXPECT_EQ(kArrowCollisionParameter, made->getItemType());
  EXPECT_EQ(kArrowCollisionKind, made->getTemplateData()->projectionMode);
  auto* line = static_cast<collision::MapCollisionPolylineData*>(made->getTemplateData());
  ASSERT_EQ(1u, line->polylines.size());
  ASSERT_EQ(3u, line->polylines[0].points.size());
  EXPECT_FLOAT_EQ(1020.0f, line->polylines[0].points[2].x);
  EXPECT_FLOAT_EQ(2000.0f, line->polylines[0].points[2].y);

  auto plain = makeLine(13, 3);
  // The flag is still true from the arrow above, so the false that follows shows that a refusal
  // resets it.
  EXPECT_FALSE(proxy.createItemCollisionItem(*plain->impl(), definition(), 13, changed));
  EXPECT_FALSE(changed);
}

TEST(SkeletonCollisionProxyTest, OnlyAModelWithAScreenRectangleGetsAnItem) {
  RecordingOwner owner;
  SkeletonCollisionItemProxy proxy(&owner);
  auto item = makeItem<MapSkeletonOverlayItem>(31, 7);
  item->impl()->setPosition({5000.0, 6000.0, 0.0}, kOverlayCoordWorld20, false);
  CMapSkeletonComponent* model = item->impl()->getComponent();
  ASSERT_NE(nullptr, model);
  bool changed = true;
  // The model has no screen rectangle yet. A position alone is not enough for an item.
  EXPECT_FALSE(proxy.createItemCollisionItem(*item->impl(), definition(), 31, changed));
  EXPECT_FALSE(changed);
  // The order is left, right, top, bottom: 10 to 10 is no width, though 20 to 60 is a height of
  // 40. One empty side is enough for a refusal.
  model->screenBound = {10, 10, 20, 60};  // zero width
  EXPECT_FALSE(proxy.createItemCollisionItem(*item->impl(), definition(), 31, changed));

  // Now the box is 50 - 10 = 40 wide and 80 - 20 = 60 high, and the anchor is expected in its
  // middle.
  model->screenBound = {10, 50, 20, 80};
  ICollisionItemPtr made = proxy.createItemCollisionItem(*item->impl(), definition(), 31, changed);
  ASSERT_TRUE(made);
  EXPECT_TRUE(changed);
  EXPECT_EQ(kSkeletonCollisionTemplate, made->getTemplateType());
  EXPECT_EQ(kSkeletonCollisionKind, made->getTemplateData()->projectionMode);
  collision::MapCollisionPointData* box = made->getPointData();
  ASSERT_NE(nullptr, box);
  EXPECT_FLOAT_EQ(40.0f, box->width);
  EXPECT_FLOAT_EQ(60.0f, box->height);
  EXPECT_FLOAT_EQ(0.5f, box->anchorX);
  EXPECT_FLOAT_EQ(0.5f, box->anchorY);
  // The anchor word holds the item's guid, while in the Lottie test the same field holds a size
  // code.
  EXPECT_EQ(31, box->anchorWord);
  const collision::MapCollisionPointD at = made->getWorldPosition();
  EXPECT_DOUBLE_EQ(5000.0, at.x);
  EXPECT_DOUBLE_EQ(6000.0, at.y);

  // Another kind of item is no skeleton.
  auto other = makeItem<LineItem>(32, 7);
  EXPECT_FALSE(proxy.createItemCollisionItem(*other->impl(), definition(), 32, changed));
}

TEST(LottieCollisionProxyTest, EmptyScreenBoundsReportNoChange) {
  RecordingOwner owner;
  LottieOverlayCollisionItemProxy proxy(&owner);
  auto item = makeItem<LottieItem>(21, 6);
  item->impl()->setDisplayLevel(4.0, 18.0);
  bool changed = true;
  // Unlike the line and skeleton proxies, this one returns an item even with empty bounds and
  // reports only that nothing changed. A caller must look at the flag as well as the pointer. The
  // id passed is 0, yet the identity below is the item's guid 21.
  ICollisionItemPtr made = proxy.createItemCollisionItem(*item->impl(), definition(), 0, changed);
  ASSERT_TRUE(made);
  EXPECT_FALSE(changed);
  EXPECT_EQ(21u, made->getIdentity().itemId);
  EXPECT_EQ(kLottieCollisionTemplate, made->getTemplateType());
  EXPECT_EQ(kLottieCollisionFlags, made->getItemType());

  // Left, right, top, bottom: a box of 50 - 10 = 40 by 60 - 20 = 40.
  item->impl()->bounds = {10, 50, 20, 60};
  made = proxy.createItemCollisionItem(*item->impl(), definition(), 0, changed);
  EXPECT_TRUE(changed);
  collision::MapCollisionPointData* box = made->getPointData();
  ASSERT_NE(nullptr, box);
  EXPECT_FLOAT_EQ(40.0f, box->width);
  EXPECT_FLOAT_EQ(40.0f, box->height);
  // The code is built from the item's own size of 64 x 32, while the box above takes its 40 x 40
  // from the screen bounds.
  EXPECT_EQ(64032, box->anchorWord);
  EXPECT_EQ(kLottieCollisionKind, made->getTemplateData()->projectionMode);
  const collision::MapCollisionPointD at = made->getWorldPosition();
  EXPECT_DOUBLE_EQ(116.5, at.x);
  EXPECT_DOUBLE_EQ(39.9, at.y);
  EXPECT_EQ(6u, made->getTemplateData()->userWord);
  // The level range is the display level of 4 to 18 set on the item, narrowed to float.
  EXPECT_FLOAT_EQ(4.0f, made->getLevelRange().first);
  EXPECT_FLOAT_EQ(18.0f, made->getLevelRange().second);
  EXPECT_TRUE(made->getTemplateData()->enabled);
}

TEST(PointStyleCollisionProxyTest, PriorityFromTheLayerPriority) {
  struct Case {
    bool set;
    int32_t layer;
    float priority;
  };
  // The rows fit three bands: 100 to 119 gives the layer priority plus 299, so 119 becomes 418;
  // from 120 it gives plus 290, so 130 becomes 420; 90 and an unset priority both give 410, as 120
  // does. The result therefore drops from 418 to 410 between 119 and 120.
  const Case cases[] = {{true, 90, 410.0f}, {true, 100, 399.0f}, {true, 130, 420.0f},
                        {false, 0, 410.0f}, {true, 119, 418.0f}, {true, 120, 410.0f}};
  RecordingOwner owner;
  PointStyleOverlayCollisionItemProxy proxy(&owner);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layer);
    MapOverlayWrap overlay = makeOverlay(kMapOverlayTypePointStyle);
    if (c.set) overlay->setOverlayPriority(c.layer, 3);
    MapOverlayCollisionSource source(overlay->getImplementation(), true);
    float p = 0;
    // The secondary value of 7 must stay, even where the overlay was given a secondary priority of
    // 3.
    int32_t q = 7;
    proxy.definitionPriority(source, p, q);
    EXPECT_FLOAT_EQ(c.priority, p);
    EXPECT_EQ(7, q);
  }
}

TEST(PointStyleCollisionProxyTest, CardsFillTheirItemsAndTakeTheResults) {
  RecordingOwner owner;
  PointStyleOverlayCollisionItemProxy proxy(&owner);
  auto card = makeItem<CardItem>(31);
  // Focus on the card is what makes its collision item preferred below.
  card->impl()->setFocus(true);
  OverlayCollisionDefinition d = definition();
  bool changed = false;
  ICollisionItemPtr made = proxy.createItemCollisionItem(*card->impl(), d, 31, changed);
  ASSERT_TRUE(made);
  EXPECT_TRUE(changed);
  // The default item type 0x7FFFFFFF has bit 7.
  EXPECT_EQ(kPointStyleCollisionFlagsMarked, made->getItemType());
  EXPECT_TRUE(made->isPreferred());
  // 0x100 has bit 8 set but not bit 7 (0x80), so the unmarked flags are expected this time.
  d.layer.laneItemType = 0x100;
  made = proxy.createItemCollisionItem(*card->impl(), d, 31, changed);
  EXPECT_EQ(kPointStyleCollisionFlags, made->getItemType());

  // The two refusals are tested apart: first a card that is not ready, then a ready one whose fill
  // fails. Both give a null item and reset the changed flag.
  card->impl()->ready = false;
  EXPECT_FALSE(proxy.createItemCollisionItem(*card->impl(), d, 31, changed));
  EXPECT_FALSE(changed);
  card->impl()->ready = true;
  card->impl()->fillsOk = false;
  EXPECT_FALSE(proxy.createItemCollisionItem(*card->impl(), d, 31, changed));
  EXPECT_FALSE(changed);
  // An item without a card makes nothing.
  auto plain = makeItem<MapBaseOverlayItem>(32);
  EXPECT_FALSE(proxy.createItemCollisionItem(*plain->impl(), d, 32, changed));

  MapOverlayWrap overlay = makeOverlay(kMapOverlayTypePointStyle);
  overlay->addItem(card);
  MapOverlayCollisionSource source(overlay->getImplementation(), true);
  MapCollisionResult r;
  r.identity.itemId = 31;
  r.shown = false;
  r.state = 4;
  // The result is matched by id 31 and has two effects: shown sets the item's display flag, and
  // the whole result goes on to the card, which records state 4.
  proxy.applyResults(source, {r});
  EXPECT_FALSE(card->impl()->isItemDisplay());
  EXPECT_EQ(4, card->impl()->lastResultState);
  overlay->clearAll();
}

// Through the base proxy's update: the point style proxy registers the
// items whose cards fill.
TEST(PointStyleCollisionProxyTest, UpdateRegistersTheFilledCards) {
  RecordingOwner owner;
  MapOverlayWrap overlay = makeOverlay(kMapOverlayTypePointStyle);
  // Layer priority 100 gives 100 + 299 = 399, expected both in the definition as a float and in
  // the item as an integer.
  overlay->setOverlayPriority(100, 0);
  auto a = makeItem<CardItem>(1);
  auto b = makeItem<CardItem>(2);
  // The second card stays out, so a single item with id 1 is expected although the overlay holds
  // two.
  b->impl()->ready = false;
  overlay->addItem(a);
  overlay->addItem(b);
  {
    PointStyleOverlayCollisionItemProxy proxy(&owner);
    MapOverlayCollisionSource source(overlay->getImplementation(), true);
    OverlayCollisionDefinition d = definition();
    std::vector<int32_t> touched;
    proxy.fillCollisionItem(source, d, touched, 15.0f);
    EXPECT_FLOAT_EQ(399.0f, d.layer.priority);
    ASSERT_EQ(1u, owner.added.size());
    ASSERT_EQ(1u, owner.added[0].size());
    EXPECT_EQ(1u, owner.added[0][0]->getIdentity().itemId);
    EXPECT_EQ(399, owner.added[0][0]->getPriority());
  }
  overlay->clearAll();
}

// A Lottie item drawn at a bound of its own (the bound a drawn frame
// leaves).
class DrawnLottieItem : public MapLottieOverlayItem {
 public:
  DrawnLottieItem(int32_t code, bool lock) : MapLottieOverlayItem(code, lock) {}
  Rect<int32_t> getLottieScreenBounds() const override { return drawn; }
  // Empty until a test sets it, which stands for an animation that has not been drawn.
  Rect<int32_t> drawn;
};

// The animated label item (an animated marker) takes part in label
// collision as a point item does: its box is its animation's drawn bound at
// its place; before the animation is drawn there is nothing to report.
TEST(OverlayCollisionSourceTest, AnAnimatedLabelItemsBoxIsItsAnimationsDrawnBound) {
  MapOverlayWrap overlay = makeOverlay(kMapOverlayTypeAnimationLabel);
  MapOverlayCollisionSource source(overlay->getImplementation(), true);
  auto marker = makeItem<MapAnimationLabelOverlayItem>(31, 7);
  overlay->addItem(marker);
  auto animation = makeItem<DrawnLottieItem>(32, 8);
  animation->impl()->setDisplayLevel(5.0, 17.0);
  marker->impl()->setDisplayLevel(5.0, 17.0);
  // The animation is attached to the marker and never added to the overlay, so the marker is the
  // one item counted.
  ASSERT_EQ(1, source.itemCount());

  // Takes the refused fills, while the successful fill below gets a fresh item with nothing left
  // over.
  collision::MapCollisionItem bare(kLottieCollisionTemplate, kLottieCollisionFlags);
  EXPECT_FALSE(source.fillCollisionItem(0, definition(), bare)) << "no animation yet";
  marker->impl()->setSubItem(animation);
  EXPECT_FALSE(source.fillCollisionItem(0, definition(), bare)) << "not drawn yet";

  // Left, right, top, bottom: 164 - 100 = 64 wide and 72 - 40 = 32 high.
  animation->impl()->drawn = {100, 164, 40, 72};
  collision::MapCollisionItem item(kLottieCollisionTemplate, kLottieCollisionFlags);
  EXPECT_TRUE(source.fillCollisionItem(0, definition(), item));
  collision::MapCollisionPointData* box = item.getPointData();
  ASSERT_NE(nullptr, box);
  EXPECT_TRUE(box->ownBoxIncluded);
  EXPECT_FLOAT_EQ(64.0f, box->width);
  EXPECT_FLOAT_EQ(32.0f, box->height);
  // The size code of the drawn box is (64 << 16) | 32 = 4194336, and the second word is the guid
  // 31 of the marker, not the 32 of its animation.
  EXPECT_EQ(LottieSizeCode(64.0f, 32.0f), box->anchorWord);
  EXPECT_EQ(31, box->secondWord);
  EXPECT_EQ(kLottieCollisionKind, item.getTemplateData()->projectionMode);
  EXPECT_FLOAT_EQ(5.0f, item.getLevelRange().first);
  EXPECT_FLOAT_EQ(17.0f, item.getLevelRange().second);
  EXPECT_TRUE(item.getTemplateData()->enabled);
  // A plain item still fills nothing.
  MapOverlayWrap plain = makeOverlay(kMapOverlayTypeBase);
  MapOverlayCollisionSource plainSource(plain->getImplementation(), true);
  plain->addItem(makeItem<MapBaseOverlayItem>(9));
  EXPECT_FALSE(plainSource.fillCollisionItem(0, definition(), bare));
  plain->clearAll();
  overlay->clearAll();
}

// The Lottie item answers the Lottie collision queries itself: no bound
// before its first drawn frame, and a size code of its drawn size.
TEST(LottieCollisionProxyTest, TheLottieItemAnswersItsDrawnBound) {
  auto item = makeItem<MapLottieOverlayItem>(21, 6);
  const LottieCollisionQueries& queries = *item->impl();
  float w = -1.0f, h = -1.0f;
  EXPECT_FALSE(queries.getLottieSize(w, h));
  EXPECT_FALSE(queries.getLottieScreenBounds().isValid());
  RecordingOwner owner;
  LottieOverlayCollisionItemProxy proxy(&owner);
  bool changed = true;
  ASSERT_TRUE(proxy.createItemCollisionItem(*item->impl(), definition(), 0, changed));
  EXPECT_FALSE(changed);
  // The width goes in the upper 16 bits and the height in the lower. Each is cut to a whole number
  // and held within 0 to 65535: 7.9 becomes 7, -3 becomes 0, 1e9 becomes 65535, and 1.5 x 2.5
  // gives 65536 + 2 = 65538.
  const struct {
    float w, h;
    int32_t code;
  } kCodes[] = {{64.0f, 32.0f, (64 << 16) | 32}, {0.0f, 7.9f, 7}, {-3.0f, 1e9f, 65535}, {1.5f, 2.5f, (1 << 16) | 2}};
  for (const auto& row : kCodes) EXPECT_EQ(row.code, LottieSizeCode(row.w, row.h)) << row.w << " x " << row.h;
}

TEST(OverlayCollisionSourceTest, LevelAndItemsComeFromTheOverlay) {
  MapOverlayWrap overlay = makeOverlay(kMapOverlayTypeBase);
  MapOverlayCollisionSource source(overlay->getImplementation(), true);
  // The caller presets the level. An overlay without a priority leaves 120 and 0 as they are, and
  // after setOverlayPriority both are replaced.
  int32_t level = 120, secondary = 0;
  source.getCollisionLevel(level, secondary);
  EXPECT_EQ(120, level);
  EXPECT_EQ(0, secondary);
  overlay->setOverlayPriority(100, 5);
  source.getCollisionLevel(level, secondary);
  EXPECT_EQ(100, level);
  EXPECT_EQ(5, secondary);

  auto item = makeItem<MapBaseOverlayItem>(8);
  overlay->addItem(item);
  ASSERT_EQ(1, source.itemCount());
  EXPECT_EQ(8, source.itemId(0));
  EXPECT_TRUE(source.itemTakesPart(0));
  item->impl()->setItemVisible(false);
  EXPECT_FALSE(source.itemTakesPart(0));
  // itemTakesPart and itemAt take an index, and one outside the list gives false or null instead
  // of failing.
  EXPECT_FALSE(source.itemTakesPart(5));
  EXPECT_EQ(nullptr, source.itemAt(-1));
  // applyItemVisible takes an item id, not an index. An unknown id returns false, and a known one
  // returns true even when the item is being hidden.
  EXPECT_FALSE(source.applyItemVisible(99, true));
  EXPECT_TRUE(source.applyItemVisible(8, false));
  EXPECT_FALSE(item->impl()->isItemDisplay());
  overlay->clearAll();
}

}  // namespace
}  // namespace veld
