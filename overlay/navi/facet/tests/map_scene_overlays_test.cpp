// The 3D geometry overlay's templates, resource pruning and batched draw;
// the deep-info overlay's passes, markers and view change; the focus
// overlay's pass over the focused items of the view's overlays; and the
// level filter's per-item display levels.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/map_draw_batches.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/point/map_deepinfo_overlay.h"
#include "overlay/point/map_deepinfo_overlay_item.h"
#include "overlay/point/map_point_overlay.h"
#include "overlay/point/tests/overlay_kinds_test_support.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

using kinds_test::KindsTestView;
using kinds_test::LayoutLog;
using kinds_test::LoggedItem;
using kinds_test::MakeLogged;

// --- 3D geometry overlay ---------------------------------------------------

// Counts its live copies.
class CountedTemplate : public GeometryTemplate {
 public:
  // The counter belongs to the test and is shared by a template and its copies, so it has to
  // outlive them all. In value(value) the outer name is the member and the inner one the
  // parameter.
  explicit CountedTemplate(int32_t* live, int32_t value = 0) : m_live(live), value(value) { ++*m_live; }
  ~CountedTemplate() override { --*m_live; }
  // Copies go through the counting constructor. An implicit copy constructor would skip the
  // increment while the destructor still lowered the counter.
  std::unique_ptr<GeometryTemplate> copy() const override { return std::make_unique<CountedTemplate>(m_live, value); }

 private:
  int32_t* m_live;

 public:
  int32_t value;
};

// An item that adds one draw record per layout.
class DrawingItem : public MapBaseOverlayItem {
 public:
  DrawingItem(int32_t priority, bool lock) : MapBaseOverlayItem(priority, lock) {}
  // The record names this item as its source, which lets a test tell whose drawing was submitted.
  void collectDraw(DrawList* list) override { list->add({this, 1}); }
  void Layout(vitrel::LayoutParameter*) override { ++layouts; }
  int32_t layouts = 0;
};

// Records what each layout submits.
class RecordingGeometryOverlay : public Map3DGeometryOverlay {
 public:
  explicit RecordingGeometryOverlay(bool lock) : Map3DGeometryOverlay(lock) {}
  std::vector<std::vector<DrawRecord>> submitted;

 protected:
  // The list is only lent by reference, so its records are copied out, one vector for each
  // submission.
  void submitDrawList(vitrel::LayoutParameter*, DrawList& list) override { submitted.push_back(list.records()); }
};

TEST(Map3DGeometryOverlayTest, TemplatesAreCopiesAndReplacedOnesGoWhenUnread) {
  int32_t live = 0;
  Map3DGeometryOverlay overlay(true);
  EXPECT_EQ(kMapOverlayTypeGeometry3D, overlay.getType());
  {
    // Inside this block two templates are alive, this one and the stored copy; the end of the
    // block takes the first away.
    CountedTemplate first(&live, 1);
    EXPECT_TRUE(overlay.setGeometryTemplate(2, 7, &first));
  }
  EXPECT_EQ(1, live);  // the overlay's copy
  // The first id fills the upper 32 bits and the second the lower ones: 2 and 7 give 8589934599.
  // The literal is widened before the shift, because shifting a 32-bit int by 32 is undefined.
  const int64_t key = (int64_t{2} << 32) | 7;
  EXPECT_EQ(key, GeometryTemplateKey(2, 7));
  // This shared pointer acts as a reader that is still busy with the first copy while the template
  // is replaced.
  std::shared_ptr<const GeometryTemplate> held = overlay.getGeometryTemplate(key);
  ASSERT_NE(nullptr, held);
  {
    CountedTemplate second(&live, 2);
    EXPECT_TRUE(overlay.setGeometryTemplate(2, 7, &second));
  }
  // The first copy lives on while it is read; the second is stored.
  EXPECT_EQ(2, live);
  EXPECT_EQ(1, static_cast<const CountedTemplate&>(*held).value);
  EXPECT_EQ(2, static_cast<const CountedTemplate&>(*overlay.getGeometryTemplate(key)).value);
  // With its last reader gone the first copy is freed, and only the stored second one remains.
  held.reset();
  EXPECT_EQ(1, live);
  // Null or negative ids are refused; unknown keys answer null.
  CountedTemplate third(&live);
  EXPECT_FALSE(overlay.setGeometryTemplate(-1, 0, &third));
  EXPECT_FALSE(overlay.setGeometryTemplate(0, 0, nullptr));
  // The refused calls stored nothing; the null template was offered under these same ids, 0 and 0.
  EXPECT_EQ(nullptr, overlay.getGeometryTemplate(GeometryTemplateKey(0, 0)));
}

TEST(Map3DGeometryOverlayTest, LayoutPrunesTheCacheAndBatchesEveryItemButTheFocused) {
  KindsTestView view;
  auto overlay = vitrel::MakeSmart<RecordingGeometryOverlay>(false);
  overlay->setMapView(&view);
  auto kept = vitrel::MakeSmart<vitrel::RefCounted>();
  // This resource has a second holder in the local handle, while the next one is held by the cache
  // alone. That difference decides which of them pruning removes.
  overlay->getResourceCache()["kept"] = kept;
  overlay->getResourceCache()["lone"] = vitrel::MakeSmart<vitrel::RefCounted>();
  vitrel::LayoutParameter layout;
  // No items: no draw task, but the cache is pruned.
  overlay->Layout(&layout);
  EXPECT_TRUE(overlay->submitted.empty());
  EXPECT_EQ(1u, overlay->getResourceCache().size());
  EXPECT_EQ(1u, overlay->getResourceCache().count("kept"));

  auto a = vitrel::MakeSmart<MapOverlayItemProxyOf<DrawingItem>>(0, false);
  auto b = vitrel::MakeSmart<MapOverlayItemProxyOf<DrawingItem>>(0, false);
  overlay->addItemInner(a);
  overlay->addItemInner(b);
  // With the focus on b, the record of a is the only one left for the batch, although both items
  // can draw.
  overlay->setFocus(b);
  overlay->Layout(&layout);
  // One submission after two layouts: the first had no items and sent nothing.
  ASSERT_EQ(1u, overlay->submitted.size());
  ASSERT_EQ(1u, overlay->submitted[0].size());
  EXPECT_EQ(a->impl(), overlay->submitted[0][0].source);
  // The items' own layouts are not called.
  EXPECT_EQ(0, a->impl()->layouts);
  overlay->clearAll();
  overlay->setMapView(nullptr);
}

// --- deep-info overlay -----------------------------------------------------

class PassItem : public MapDeepInfoOverlayItem {
 public:
  PassItem(int32_t code, bool lock) : MapDeepInfoOverlayItem(code, lock) {}
  int32_t getPassCount() const override { return passes; }
  // Notes whether a parameter came with the call. True stands for a real layout, false for the
  // null parameter that the overlay passes to make an item drop its drawing.
  void Layout(vitrel::LayoutParameter* layout) override { layouts.push_back(layout != nullptr); }
  int32_t passes = 1;
  std::vector<bool> layouts;
};

class RecordingDeepInfoOverlay : public MapDeepInfoOverlay {
 public:
  explicit RecordingDeepInfoOverlay(bool lock) : MapDeepInfoOverlay(lock) {}
  struct Submit {
    int32_t key;
    size_t entries;
  };
  std::vector<Submit> submitted;

 protected:
  void submitCardBatch(vitrel::LayoutParameter*, CardBatch& batch, int32_t key) override {
    // The batch has to be open still when it is handed over. Only its key and size are kept, as
    // the batch itself is lent by reference.
    EXPECT_TRUE(batch.isOpen());
    submitted.push_back({key, batch.entries().size()});
  }
};

TEST(MapDeepInfoOverlayTest, PassesGoIntoBatchesByTheirKeys) {
  // The number of batches is the larger pass count of the two unfocused items: 3 and 1 give three,
  // 0 and 2 give two. The first batch carries the first-pass key, and each one after it the
  // later-pass key.
  const struct {
    int32_t passesA, passesB;
    std::vector<int32_t> keys;
  } cases[] = {
      {1, 1, {kDeepInfoFirstPassRenderKey}},
      {3, 1, {kDeepInfoFirstPassRenderKey, kDeepInfoLaterPassRenderKey, kDeepInfoLaterPassRenderKey}},
      {0, 2, {kDeepInfoFirstPassRenderKey, kDeepInfoLaterPassRenderKey}},
  };
  // The keys are pinned as plain numbers because the table above uses the constants and would
  // silently follow a change to them.
  EXPECT_EQ(202698, kDeepInfoFirstPassRenderKey);
  EXPECT_EQ(202697, kDeepInfoLaterPassRenderKey);
  for (const auto& c : cases) {
    KindsTestView view;
    auto overlay = vitrel::MakeSmart<RecordingDeepInfoOverlay>(false);
    EXPECT_EQ(kMapOverlayTypeDeepInfo, overlay->getType());
    EXPECT_FALSE(overlay->Attributes().isAutoFocus());
    overlay->setMapView(&view);
    auto a = vitrel::MakeSmart<MapOverlayItemProxyOf<PassItem>>(0, false);
    auto b = vitrel::MakeSmart<MapOverlayItemProxyOf<PassItem>>(0, false);
    auto focused = vitrel::MakeSmart<MapOverlayItemProxyOf<PassItem>>(0, false);
    a->impl()->passes = c.passesA;
    b->impl()->passes = c.passesB;
    focused->impl()->passes = 9;  // the focused item is not drawn here
    overlay->addItemInner(a);
    overlay->addItemInner(b);
    overlay->addItemInner(focused);
    overlay->setFocus(focused);
    vitrel::LayoutParameter layout;
    overlay->Layout(&layout);
    std::vector<int32_t> keys;
    for (const auto& s : overlay->submitted) {
      keys.push_back(s.key);
      EXPECT_EQ(2u, s.entries);  // both unfocused items draw every pass
    }
    // If the focused item counted, its 9 passes would show up here as nine keys.
    EXPECT_EQ(c.keys, keys);
    // This holds in the third case too, where a asks for no pass at all and is still laid out
    // once.
    EXPECT_EQ(std::vector<bool>{true}, a->impl()->layouts);  // laid out in pass 0 only
    EXPECT_TRUE(focused->impl()->layouts.empty());
    overlay->clearAll();
    overlay->setMapView(nullptr);
  }
}

TEST(MapDeepInfoOverlayTest, OutOfRangeFramesDropEveryItemsDrawing) {
  KindsTestView view;
  auto overlay = vitrel::MakeSmart<RecordingDeepInfoOverlay>(false);
  overlay->setMapView(&view);
  auto a = vitrel::MakeSmart<MapOverlayItemProxyOf<PassItem>>(0, false);
  overlay->addItemInner(a);
  overlay->Attributes().setDisplayLevels(16.0, 20.0);  // the view sits at 15
  vitrel::LayoutParameter layout;
  overlay->Layout(&layout);
  EXPECT_TRUE(overlay->submitted.empty());
  // Out of range the overlay submits nothing but still calls the item, with a null parameter, so
  // that drawing from an earlier frame does not stay behind.
  EXPECT_EQ(std::vector<bool>{false}, a->impl()->layouts);
  // By index: no parameter or an index outside answers false.
  EXPECT_FALSE(overlay->layoutItemAt(nullptr, 0));
  EXPECT_FALSE(overlay->layoutItemAt(&layout, 1));
  EXPECT_FALSE(overlay->layoutItemAt(&layout, -1));
  // Layout by index does not apply the overlay's own display levels: zoom 15 is still outside 16
  // to 20, yet the item is laid out.
  EXPECT_TRUE(overlay->layoutItemAt(&layout, 0));
  // The log holds the false of the whole frame and then the true of the call by index; the three
  // refused calls added nothing.
  EXPECT_EQ((std::vector<bool>{false, true}), a->impl()->layouts);
  overlay->clearAll();
  overlay->setMapView(nullptr);
}

TEST(MapDeepInfoOverlayTest, MarkersAndRegistry) {
  MapDeepInfoOverlay overlay(true);
  EXPECT_FALSE(overlay.addDeepInfoMarker(nullptr));
  EXPECT_TRUE(overlay.addDeepInfoMarker(MapDeepInfoOverlayItem::createMarker(4, false)));
  EXPECT_TRUE(overlay.addDeepInfoMarker(MapDeepInfoOverlayItem::createMarker(9, false)));
  // Markers are found by the id given to createMarker. The assertion stops the test before the
  // next line dereferences a null result.
  ASSERT_NE(nullptr, overlay.findDeepInfoMarker(9));
  EXPECT_EQ(9, overlay.findDeepInfoMarker(9)->implementation()->getId());
  EXPECT_EQ(nullptr, overlay.findDeepInfoMarker(5));
  DeepInfoResourceRegistry* registry = overlay.getResourceRegistry();
  ASSERT_NE(nullptr, registry);
  EXPECT_TRUE(registry->empty());
  // Asking again gives the same registry object, so a caller sees what was put in through an
  // earlier call.
  EXPECT_EQ(registry, overlay.getResourceRegistry());
}

// --- focus overlay and level filter -----------------------------------------

TEST(MapFocusOverlayTest, LaysOutTheFocusedItemOfEveryListedOverlay) {
  KindsTestView view;
  LayoutLog log;
  std::vector<MapOverlayWrap> overlays;
  for (const char* name : {"first", "second"}) {
    MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeBase, false);
    overlay->setMapView(&view);
    MapOverlayItemWrap plain = MakeLogged<LoggedItem>(&log, std::string(name) + ".plain", 0);
    MapOverlayItemWrap focused = MakeLogged<LoggedItem>(&log, std::string(name) + ".focused", 0);
    overlay->addItem(plain);
    overlay->addItem(focused);
    overlay->setFocus(focused);
    overlays.push_back(overlay);
  }
  // An overlay without a focused item does nothing.
  MapOverlayWrap bare = CreateOverlayByType(kMapOverlayTypeBase, false);
  bare->setMapView(&view);
  bare->addItem(MakeLogged<LoggedItem>(&log, "bare.plain", 0));
  overlays.push_back(bare);
  MapOverlayWrap focus = CreateOverlayByType(kMapOverlayTypeStore, false);
  EXPECT_EQ(kMapOverlayTypeBase, focus->getType());
  auto* store = static_cast<MapStoreOverlay*>(focus->getImpl());
  EXPECT_FALSE(store->Attributes().isAutoFocus());
  vitrel::LayoutParameter layout;
  store->Layout(&layout);  // no list yet
  EXPECT_TRUE(log.empty());
  // The store gets the address of the list, so the vector has to stay alive while the store lays
  // out; it is declared before the handle and so outlives it.
  store->setOverlayArray(&overlays);
  store->Layout(&layout);
  // The entries come in list order, one for each overlay with a focused item. The plain items and
  // the bare overlay leave no trace.
  EXPECT_EQ((LayoutLog{"first.focused", "second.focused"}), log);
  for (MapOverlayWrap& overlay : overlays) {
    overlay->clearAll();
    overlay->setMapView(nullptr);
  }
}

TEST(MapLevelFilterOverlayTest, EachItemByItsOwnLevels) {
  // Both ends of a range belong to it: at zoom 15 the ranges 10 to 15 and 15 to 15 are drawn,
  // while 15.01 and 14.99 miss by a hundredth.
  const struct {
    double minLevel, maxLevel;
    bool drawn;
  } cases[] = {
      {10.0, 15.0, true},
      {15.0, 15.0, true},
      {15.01, 20.0, false},
      {3.0, 14.99, false},
  };
  KindsTestView view;  // zoom 15
  MapOverlayWrap overlay = CreateOverlayByType(kMapOverlayTypeLevelRange, false);
  EXPECT_FALSE(overlay->isAutoFocus());
  overlay->setMapView(&view);
  vitrel::LayoutParameter layout;
  LayoutLog log;
  overlay->getImpl()->Layout(&layout);  // no items: nothing
  EXPECT_TRUE(log.empty());
  for (const auto& c : cases) {
    // Names the range in a failure message, since the cases share the same checks.
    SCOPED_TRACE(testing::Message() << c.minLevel << "-" << c.maxLevel);
    log.clear();
    MapOverlayItemWrap item = MakeLogged<LoggedItem>(&log, "item", 0);
    item->setDisplayLevel(c.minLevel, c.maxLevel);
    overlay->addItem(item);
    overlay->setFocus(item);  // drawn like any other
    overlay->getImpl()->Layout(&layout);
    // The log is read before the call by index on the next line, which can write to it as well.
    EXPECT_EQ(c.drawn, !log.empty());
    // The item's own levels count for layout by index too, unlike the overlay-wide levels in the
    // deep-info test above.
    EXPECT_EQ(c.drawn, overlay->getImpl()->layoutItemAt(&layout, 0));
    // Emptying the overlay makes the next case's item the only one, so index 0 stays right and no
    // earlier item can write to the log.
    overlay->clearAll();
  }
  overlay->setMapView(nullptr);
}

}  // namespace
}  // namespace veld
