// The generic overlay: item order and ids, removal with renumbering, the
// large-overlay record, hits from the top down, the refresh after changes,
// focus, hidden-item groups, layout, detaching, and the proxy that owns the
// implementation.
#include "overlay/core/map_base_overlay.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/host_cache_services.h"
#include "app/statistics_service.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/components/host_cache.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"

namespace veld {
namespace {

using overlay_test::CountingMapView;
using overlay_test::SquareItem;

// What an item saw: layouts, detaches, its focus.
struct ItemLog {
  std::vector<std::string> events;
};

// A square item that writes its layouts and detaches into a shared log
// under its name.
class LoggingItem : public SquareItem {
 public:
  LoggingItem(int32_t priority, bool lockFlag) : SquareItem(priority, lockFlag) {}
  void Layout(vitrel::LayoutParameter*) override {
    if (log) log->events.push_back("layout " + name);
  }
  void detachMapView() override {
    if (log) log->events.push_back("detach " + name);
    SquareItem::detachMapView();
  }
  ItemLog* log = nullptr;
  std::string name;
};
using LoggingItemProxy = MapOverlayItemProxyOf<LoggingItem>;

MapOverlayItemWrap MakeItem(int32_t priority, double x = 100, double y = 100, ItemLog* log = nullptr,
                            const std::string& name = std::string()) {
  auto proxy = vitrel::MakeSmart<LoggingItemProxy>(priority, true);
  proxy->impl()->cx = x;
  proxy->impl()->cy = y;
  proxy->impl()->log = log;
  proxy->impl()->name = name;
  return proxy;
}

std::vector<int32_t> Priorities(const MapOverlayWrap& overlay) {
  std::vector<int32_t> out;
  for (int32_t i = 0; i < overlay->getItemCount(); ++i) out.push_back(overlay->getItemAt(i)->getItemCode());
  return out;
}

// A view that notes, with every render request, how many "overlay changed"
// business messages had been sent before it.
class RecordingView : public CountingMapView {
 public:
  RecordingView() : CountingMapView(3) {}
  void RequireMapRender(int32_t reason) override {
    auto business = GetMapBusinessDataOperator(this);
    requests.emplace_back(reason, business ? business->getSentCount(kBusinessOverlayChanged) : -1);
    CountingMapView::RequireMapRender(reason);
  }
  std::vector<std::pair<int32_t, int32_t>> requests;  // (reason, messages 77 so far)
};

class GenericOverlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_view = vitrel::MakeSmart<RecordingView>();
    m_view->createFacets();
    m_facet = GetMapOverlaysOperator(m_view.Get());
    ASSERT_TRUE(m_facet);
  }
  // A generic overlay of the view.
  MapOverlayWrap make(bool lockFlag = true) {
    MapOverlayWrap overlay = m_facet->createOverlay(kMapOverlayTypeBase, lockFlag);
    EXPECT_TRUE(overlay);
    return overlay;
  }
  vitrel::SmartPtr<RecordingView> m_view;
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> m_facet;
};

TEST_F(GenericOverlayTest, ANewOverlayHasTheDefaults) {
  MapOverlayWrap overlay = make();
  EXPECT_EQ(overlay->getType(), kMapOverlayTypeBase);
  EXPECT_TRUE(overlay->isVisible());
  EXPECT_TRUE(overlay->isClickable());
  EXPECT_FALSE(overlay->hasFocus());
  EXPECT_TRUE(overlay->isAuxFlag());
  EXPECT_EQ(overlay->getGuid(), 0);
  EXPECT_EQ(overlay->getSubType(), -1);
  int32_t layer = 0, sub = 0;
  overlay->getOverlayPriority(layer, sub);
  EXPECT_EQ(layer, 1000);
  EXPECT_EQ(sub, 2147483647);
  double lo = 0, hi = 0;
  overlay->getDisplayLevels(lo, hi);
  EXPECT_EQ(lo, 1.0);
  EXPECT_EQ(hi, 22.0);
  // Sorting and automatic ids are on: see the order tests.
  EXPECT_TRUE(overlay->getImpl()->isThreadSafe());
  std::vector<int32_t> layers;
  overlay->getImpl()->getRenderLayers(layers);
  EXPECT_EQ(layers, std::vector<int32_t>{1000});
}

TEST_F(GenericOverlayTest, ItemsKeepPriorityOrderAndTakeIdsInOrderOfAddition) {
  MapOverlayWrap overlay = make();
  MapOverlayItemWrap five = MakeItem(5), threeA = MakeItem(3), threeB = MakeItem(3);
  ASSERT_TRUE(overlay->addItemInner(five));
  ASSERT_TRUE(overlay->addItemInner(threeA));
  ASSERT_TRUE(overlay->addItemInner(threeB));
  EXPECT_EQ(Priorities(overlay), (std::vector<int32_t>{3, 3, 5}));
  // Equal priorities keep the order of addition; ids follow addition, not place.
  EXPECT_EQ(overlay->getItemAt(0), threeA);
  EXPECT_EQ(overlay->getItemAt(1), threeB);
  EXPECT_EQ(five->getGuid(), 0);
  EXPECT_EQ(threeA->getGuid(), 1);
  EXPECT_EQ(threeB->getGuid(), 2);
  EXPECT_EQ(overlay->getItemById(0), five);
  EXPECT_EQ(overlay->indexOf(five), 2);
  EXPECT_EQ(overlay->indexOf(MakeItem(1)), -1);
  EXPECT_FALSE(overlay->getItemAt(-1));
  EXPECT_FALSE(overlay->getItemAt(3));
  EXPECT_FALSE(overlay->getItemById(9));

  // An item is in one overlay once.
  MapOverlayWrap other = make();
  EXPECT_FALSE(overlay->addItemInner(five));
  EXPECT_FALSE(other->addItemInner(five));
  EXPECT_FALSE(overlay->addItemInner(MapOverlayItemWrap()));
  EXPECT_EQ(overlay->getItemCount(), 3);

  // Sorting off appends; a null comparator restores the priority order.
  MapOverlayWrap plain = make();
  plain->getImplementation()->ItemOrder().setSortEnabled(false);
  for (int32_t p : {5, 3, 4}) plain->addItemInner(MakeItem(p));
  EXPECT_EQ(Priorities(plain), (std::vector<int32_t>{5, 3, 4}));
  plain->getImplementation()->ItemOrder().setItemComparator(
      [](const MapOverlayItemWrap& a, const MapOverlayItemWrap& b) { return a->getItemCode() > b->getItemCode(); });
  plain->sortItems();
  EXPECT_EQ(Priorities(plain), (std::vector<int32_t>{5, 4, 3}));
  plain->getImplementation()->ItemOrder().setItemComparator(nullptr);
  plain->sortItems();
  EXPECT_EQ(Priorities(plain), (std::vector<int32_t>{3, 4, 5}));

  // A list is taken whole, null entries skipped, with one refresh.
  MapOverlayWrap listed = make();
  const size_t before = m_view->requests.size();
  listed->addItem(std::vector<MapOverlayItemWrap>{MakeItem(2), MapOverlayItemWrap(), MakeItem(1)});
  EXPECT_EQ(Priorities(listed), (std::vector<int32_t>{1, 2}));
  ASSERT_EQ(m_view->requests.size(), before + 1);
  EXPECT_EQ(m_view->requests.back().first, kRenderReasonOverlayItems);
}

TEST_F(GenericOverlayTest, RemovingByIndexLetsGoOfThatItemOnly) {
  // Removing by index hands the list's own entry on: the item behind it in
  // the list stays in the overlay, owned, and can be removed in turn.
  MapOverlayWrap overlay = make();
  std::vector<MapOverlayItemWrap> items;
  for (int32_t p : {1, 2, 3}) {
    items.push_back(MakeItem(p));
    overlay->addItemInner(items.back());
  }
  const MapOverlayItemWrap first = overlay->getItemAt(0);
  const MapOverlayItemWrap second = overlay->getItemAt(1);
  ASSERT_TRUE(overlay->removeItemAt(0));
  EXPECT_FALSE(first->getOwner());
  ASSERT_EQ(overlay->getItemAt(0), second);
  EXPECT_TRUE(second->getOwner());
  EXPECT_TRUE(overlay->removeItemAt(0));
  EXPECT_FALSE(second->getOwner());
  EXPECT_EQ(overlay->getItemCount(), 1);
}

TEST_F(GenericOverlayTest, RemovingRenumbersSoTheNextItemTakesTheFreedId) {
  MapOverlayWrap overlay = make();
  // Ids 0 to 4 lie in the list in another order than their ids.
  std::vector<MapOverlayItemWrap> items;
  for (int32_t p : {9, 1, 7, 3, 5}) {
    items.push_back(MakeItem(p));
    overlay->addItemInner(items.back());
  }
  ASSERT_TRUE(overlay->removeItemById(1));
  EXPECT_EQ(overlay->getItemCount(), 4);
  EXPECT_EQ(overlay->getItemById(1), items[2]);  // the former id 2
  EXPECT_EQ(overlay->getItemById(2), items[3]);
  EXPECT_EQ(overlay->getItemById(3), items[4]);
  EXPECT_FALSE(overlay->getItemById(4));
  // Every item is found under its own id.
  for (int32_t i = 0; i < overlay->getItemCount(); ++i) {
    MapOverlayItemWrap item = overlay->getItemAt(i);
    EXPECT_EQ(overlay->getItemById(item->getGuid()), item);
  }
  // The removed item lets go of the overlay and of its listener.
  EXPECT_FALSE(items[1]->getOwner());
  // Removing what is not there does nothing.
  EXPECT_FALSE(overlay->removeItem(items[1]));
  EXPECT_FALSE(overlay->removeItemAt(4));
  EXPECT_FALSE(overlay->removeItemById(-1));
  EXPECT_TRUE(overlay->removeItemAt(0));
  EXPECT_EQ(overlay->getItemCount(), 3);

  // An item that comes with an id of its own takes the next automatic one
  // and leaves the entry of the item that holds its old id alone.
  MapOverlayItemWrap holder = overlay->getItemById(0);
  MapOverlayItemWrap newcomer = MakeItem(4);
  newcomer->setGuid(0);
  overlay->addItemInner(newcomer);
  EXPECT_EQ(newcomer->getGuid(), 3);
  EXPECT_EQ(overlay->getItemById(0), holder);
  EXPECT_EQ(overlay->getItemById(3), newcomer);

  // Without automatic ids the ids stay.
  MapOverlayWrap fixed = make();
  fixed->setAutoItemIds(false);
  MapOverlayItemWrap a = MakeItem(1), b = MakeItem(2);
  a->setGuid(10);
  b->setGuid(20);
  fixed->addItemInner(a);
  fixed->addItemInner(b);
  fixed->removeItem(a);
  EXPECT_EQ(b->getGuid(), 20);
  EXPECT_EQ(fixed->getItemById(20), b);
}

// Keeps the statistics events it is given.
class RecordingStatistics : public orvo_app::IStatisticsService {
 public:
  class Event : public orvo_app::IStatisticsEvent {
   public:
    void setMainType(int32_t type) override { mainType = type; }
    void setSubType(int32_t type) override { subType = type; }
    void setHeader(int64_t) override {}
    void addText(const char* key, const char* text) override { texts[key] = text; }
    void addInt(const char* key, int64_t value) override { ints[key] = value; }
    bool hasData() const override { return !texts.empty() || !ints.empty(); }
    int32_t mainType = -1;
    int32_t subType = -1;
    std::map<std::string, std::string> texts;
    std::map<std::string, int64_t> ints;
  };
  bool isEnabled(int32_t, int32_t) override { return true; }
  orvo_app::IStatisticsEvent* createEvent() override {
    events.push_back(std::make_unique<Event>());
    return events.back().get();
  }
  void submitEvent(orvo_app::IStatisticsEvent* event) override { submitted.push_back(static_cast<Event*>(event)); }
  void dropEvent(orvo_app::IStatisticsEvent*) override {}
  orvo_app::IStatisticsContext* acquireContext() override { return nullptr; }
  void releaseContext(orvo_app::IStatisticsContext*) override {}
  std::vector<std::unique_ptr<Event>> events;
  std::vector<Event*> submitted;
};

// A host cache service that counts the clears of each (main, sub) pair.
class CountingHostCache : public orvo_app::HostCacheService {
 public:
  void registerConfigCallback(const ConfigTextCallback&) override {}
  orvo_app::HostCacheHandle* openHandle() override { return nullptr; }
  void closeHandle(orvo_app::HostCacheHandle*) override {}
  void removeMainType(int32_t, int32_t, bool) override {}
  bool clearType(int32_t mainType, int32_t subType) override {
    ++clears[{mainType, subType}];
    return true;
  }
  std::map<std::pair<int32_t, int32_t>, int32_t> clears;
};

TEST_F(GenericOverlayTest, TheThousandAndFirstItemSendsOneOverlayRecord) {
  RecordingStatistics statistics;
  orvo_app::IStatisticsService* previous = orvo_app::SetStatisticsService(&statistics);
  CountingHostCache cache;
  orvo_app::SetHostCacheService(&cache);
  const int32_t cacheClears = 0;
  const auto GetHostCacheClearRequestCount = [&cache](int32_t mainType, int32_t subType) {
    return cache.clears[{mainType, subType}];
  };
  MapOverlayWrap overlay = make();
  for (int32_t i = 0; i < 1000; ++i) overlay->addItemInner(MakeItem(100));
  EXPECT_TRUE(statistics.submitted.empty());
  // The 1001st goes in before the others: the check runs all the same.
  overlay->addItemInner(MakeItem(1));
  ASSERT_EQ(statistics.submitted.size(), 1u);
  const RecordingStatistics::Event& record = *statistics.submitted[0];
  EXPECT_EQ(record.mainType, 12);
  EXPECT_EQ(record.subType, 12);
  EXPECT_EQ(record.texts.at("name"), "overlay");
  EXPECT_EQ(record.ints.at("type"), kMapOverlayTypeBase);
  EXPECT_EQ(record.ints.at("itemsize"), 1001);
  EXPECT_EQ(GetHostCacheClearRequestCount(12, 12), cacheClears + 1);
  overlay->addItemInner(MakeItem(1));
  overlay->addItem(std::vector<MapOverlayItemWrap>{MakeItem(2)});
  EXPECT_EQ(statistics.submitted.size(), 1u);
  EXPECT_EQ(GetHostCacheClearRequestCount(12, 12), cacheClears + 1);
  EXPECT_EQ(overlay->getItemCount(), 1003);  // no limit on the items
  orvo_app::SetStatisticsService(previous);
  orvo_app::SetHostCacheService(nullptr);
}

TEST_F(GenericOverlayTest, HitsComeTopmostFirstWithTheirRecords) {
  MapOverlayWrap overlay = make();
  MapOverlayItemWrap bottom = MakeItem(1), middle = MakeItem(2), top = MakeItem(3), far = MakeItem(4, 300, 300);
  for (const auto& item : {middle, top, bottom, far}) overlay->addItemInner(item);
  std::vector<OverlayFocusInfo> hits;
  ASSERT_TRUE(overlay->hitTest(kMapOverlayTypeBase, 100, 100, 0, hits, 42));
  ASSERT_EQ(hits.size(), 3u);
  EXPECT_EQ(hits[0].item, top);
  EXPECT_EQ(hits[1].item, middle);
  EXPECT_EQ(hits[2].item, bottom);
  EXPECT_EQ(hits[0].itemIndex, 2);
  EXPECT_EQ(hits[2].itemIndex, 0);
  EXPECT_EQ(hits[0].overlay, overlay);
  EXPECT_EQ(hits[0].userData, 42);
  EXPECT_EQ(hits[0].itemGuid, top->getGuid());

  // Items that are hidden, switched off, unclickable or out of their own
  // zoom range are passed over.
  top->setItemVisible(false);
  middle->setClickable(false);
  bottom->setDisplayLevel(16, 20);  // the view is at 15
  hits.clear();
  EXPECT_FALSE(overlay->hitTest(kMapOverlayTypeBase, 100, 100, 0, hits));
  bottom->setDisplayLevel(3, 20);
  hits.clear();
  ASSERT_TRUE(overlay->hitTest(kMapOverlayTypeBase, 100, 100, 0, hits));
  EXPECT_EQ(hits[0].userData, -1);

  // The overlay itself: another type, unclickable, invisible, out of range,
  // detached.
  struct Case {
    const char* name;
    void (*change)(const MapOverlayWrap&);
    int32_t type;
  } cases[] = {
      {"other type", [](const MapOverlayWrap&) {}, kMapOverlayTypeDefault},
      {"unclickable", [](const MapOverlayWrap& o) { o->setClickable(false); }, kMapOverlayTypeBase},
      {"invisible", [](const MapOverlayWrap& o) { o->setVisible(false); }, kMapOverlayTypeBase},
      {"out of range", [](const MapOverlayWrap& o) { o->setDisplayLevels(16, 20); }, kMapOverlayTypeBase},
      {"detached", [](const MapOverlayWrap& o) { o->setMapView(nullptr); }, kMapOverlayTypeBase},
  };
  for (const Case& c : cases) {
    MapOverlayWrap o = make();
    o->addItemInner(MakeItem(1));
    c.change(o);
    hits.clear();
    EXPECT_FALSE(o->hitTest(c.type, 100, 100, 0, hits)) << c.name;
    EXPECT_TRUE(hits.empty()) << c.name;
  }
}

TEST_F(GenericOverlayTest, ChangesAskForARenderWithTheirReasonAndLowLayersSendMessage77First) {
  for (int32_t layer : {80, 81}) {
    MapOverlayWrap overlay = make();
    overlay->setOverlayPriority(layer, 0);
    m_view->requests.clear();
    const int32_t sentBefore = GetMapBusinessDataOperator(m_view.Get())->getSentCount(kBusinessOverlayChanged);
    MapOverlayItemWrap a = MakeItem(1), b = MakeItem(2);
    overlay->addItemInner(a);    // 2042
    overlay->addItemInner(b);    // 2042
    overlay->removeItem(b);      // 2042
    overlay->setVisible(false);  // 2041
    overlay->setFocus(a);        // 2043
    overlay->clearFocus();       // 2043
    overlay->clearFocus();       // nothing: no focus
    overlay->clearAll();         // 2040
    overlay->clearAll();         // nothing: empty
    const std::vector<int32_t> expected = {2042, 2042, 2042, 2041, 2043, 2043, 2040};
    ASSERT_EQ(m_view->requests.size(), expected.size()) << layer;
    for (size_t i = 0; i < expected.size(); ++i) {
      EXPECT_EQ(m_view->requests[i].first, expected[i]) << layer << " #" << i;
      // Layer 80: each request follows its own message 77; layer 81 sends none.
      const int32_t messages = layer <= 80 ? static_cast<int32_t>(i) + 1 : 0;
      EXPECT_EQ(m_view->requests[i].second, sentBefore + messages) << layer << " #" << i;
    }
  }
  // Detached: no request at all.
  MapOverlayWrap loose = make();
  loose->setMapView(nullptr);
  m_view->requests.clear();
  loose->addItemInner(MakeItem(1));
  loose->setVisible(false);
  loose->clearAll();
  EXPECT_TRUE(m_view->requests.empty());
}

TEST_F(GenericOverlayTest, FocusGoesOnlyToItsOwnItemsAndLeavesWithTheItem) {
  MapOverlayWrap overlay = make();
  MapOverlayWrap other = make();
  MapOverlayItemWrap mine = MakeItem(1), second = MakeItem(2), theirs = MakeItem(1);
  overlay->addItemInner(mine);
  overlay->addItemInner(second);
  other->addItemInner(theirs);

  overlay->setFocus(theirs);
  EXPECT_FALSE(overlay->hasFocus());
  EXPECT_FALSE(theirs->isFocus());
  overlay->setFocus(mine);
  EXPECT_TRUE(overlay->hasFocus());
  EXPECT_TRUE(mine->isFocus());
  // A new focus takes it from the old one.
  overlay->setFocus(second);
  EXPECT_FALSE(mine->isFocus());
  EXPECT_TRUE(second->isFocus());
  // Removing the focused item clears the focus.
  overlay->removeItem(second);
  EXPECT_FALSE(overlay->hasFocus());
  EXPECT_FALSE(second->isFocus());
  EXPECT_FALSE(overlay->getImpl()->getFocusItem());
  // A focus handed over in a temporary handle stays alive with the overlay.
  overlay->setFocus(overlay->getItemAt(0));
  EXPECT_EQ(overlay->getImpl()->getFocusItem(), mine);
}

TEST_F(GenericOverlayTest, HiddenItemGroupsHideTheirItemsUntilTheLastGroupGoes) {
  MapOverlayWrap overlay = make();
  std::vector<MapOverlayItemWrap> items;
  for (int32_t i = 0; i < 4; ++i) {
    items.push_back(MakeItem(i));
    overlay->addItemInner(items.back());
  }
  auto shown = [&]() {
    std::string s;
    for (const auto& item : items) s += item->isItemDisplay() ? '1' : '0';
    return s;
  };
  struct Step {
    OverlayItemIdSet ids;
    int32_t key;
    bool hide;
    const char* shown;
    bool hiding;
  } steps[] = {
      {{0, 1}, 1, true, "0011", true}, {{1, 2}, 2, true, "0001", true},
      {{}, 1, false, "1001", true},                                  // id 1 is still in group 2
      {{}, 7, false, "1001", true},                                  // no such group
      {{}, 2, false, "1111", false},   {{}, 5, true, "0000", true},  // nothing named: all of them
      {{}, 5, false, "1111", false},
  };
  for (const Step& s : steps) {
    overlay->setHiddenItemGroup(s.ids, s.key, s.hide);
    EXPECT_EQ(shown(), s.shown) << s.key << (s.hide ? " hide" : " show");
    EXPECT_EQ(overlay->isHidingItems(), s.hiding) << s.key;
  }

  // Items added while hiding is on: hidden when no group names any item,
  // or when a group names theirs.
  overlay->setHiddenItemGroup({}, 9, true);
  MapOverlayItemWrap late = MakeItem(9);
  overlay->addItemInner(late);
  EXPECT_FALSE(late->isItemDisplay());
  overlay->setHiddenItemGroup({}, 9, false);
  overlay->setHiddenItemGroup({6}, 3, true);  // the next id is 5, then 6
  MapOverlayItemWrap five = MakeItem(9), six = MakeItem(9);
  overlay->addItemInner(five);
  overlay->addItemInner(six);
  EXPECT_EQ(five->getGuid(), 5);
  EXPECT_TRUE(five->isItemDisplay());
  EXPECT_FALSE(six->isItemDisplay());
}

TEST_F(GenericOverlayTest, LayoutDrawsInListOrderAndTheFocusedItemLast) {
  ItemLog log;
  MapOverlayWrap overlay = make();
  MapOverlayItemWrap a = MakeItem(1, 0, 0, &log, "a"), b = MakeItem(2, 0, 0, &log, "b"),
                     c = MakeItem(3, 0, 0, &log, "c");
  for (const auto& item : {c, a, b}) overlay->addItemInner(item);
  MapBaseOverlay* impl = overlay->getImpl();
  auto frame = [&]() {
    log.events.clear();
    impl->lock();
    impl->Layout(nullptr);
    impl->layoutFocusedItem(nullptr);
    impl->unlock();
    std::string s;
    for (const auto& e : log.events) s += e.substr(7);
    return s;
  };
  EXPECT_EQ(frame(), "abc");
  overlay->setFocus(a);
  EXPECT_EQ(frame(), "bca");
  EXPECT_FALSE(impl->layoutItemAt(nullptr, 0));  // the focused one
  EXPECT_TRUE(impl->layoutItemAt(nullptr, 1));
  EXPECT_FALSE(impl->layoutItemAt(nullptr, 3));
  a->setItemVisible(false);
  EXPECT_EQ(frame(), "bc");  // a hidden focused item is not drawn

  // A changed priority is sorted in once a sort trigger asks for it.
  struct Trigger : IOverlaySortTrigger {
    void onSortRequested(int32_t v) override { value = v; }
    int32_t value = 0;
  } trigger;
  c->setItemCode(0);
  EXPECT_EQ(frame(), "bc");
  overlay->getImplementation()->ItemOrder().attachSortTrigger(&trigger, 12);
  EXPECT_EQ(trigger.value, 12);
  EXPECT_EQ(frame(), "cb");

  // No layout while invisible or out of the display levels.
  overlay->setDisplayLevels(16, 18);
  EXPECT_EQ(frame(), "");
  overlay->setDisplayLevels(15, 18);  // the bound counts as inside
  EXPECT_EQ(frame(), "cb");
  overlay->setVisible(false);
  EXPECT_EQ(frame(), "");
}

// Setting one end of the display levels keeps the other; an end set past
// the other moves it along, a reversed pair collapses to its minimum and a
// level that is not a number changes nothing.
TEST_F(GenericOverlayTest, DisplayLevelEndsKeepTheRangeOrdered) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  enum Op { kMin, kMax, kPair };
  const struct {
    const char* what;
    Op op;
    double a, b;
    double lo, hi;  // afterwards, from (5, 15)
  } kCases[] = {
      {"minimum inside", kMin, 8, 0, 8, 15},
      {"maximum inside", kMax, 12, 0, 5, 12},
      {"minimum past the maximum", kMin, 18, 0, 18, 18},
      {"maximum below the minimum", kMax, 3, 0, 3, 3},
      {"ordered pair", kPair, 4, 19, 4, 19},
      {"reversed pair", kPair, 16, 9, 16, 16},
      {"minimum not a number", kMin, kNaN, 0, 5, 15},
      {"pair with a NaN end", kPair, 4, kNaN, 5, 15},
  };
  MapOverlayWrap overlay = make();
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    overlay->setDisplayLevels(5, 15);
    if (c.op == kMin) overlay->getImpl()->Attributes().setMinDisplayLevel(c.a);
    if (c.op == kMax) overlay->getImpl()->Attributes().setMaxDisplayLevel(c.a);
    if (c.op == kPair) overlay->setDisplayLevels(c.a, c.b);
    double lo = 0, hi = 0;
    overlay->getDisplayLevels(lo, hi);
    EXPECT_EQ(c.lo, lo);
    EXPECT_EQ(c.hi, hi);
  }
}

TEST_F(GenericOverlayTest, LevelRangeTopPriorityAndRunningAnimations) {
  MapOverlayWrap overlay = make();
  struct Case {
    float zoom;
    bool inside;
  } cases[] = {{1.0f, true}, {22.0f, true}, {0.999f, false}, {22.001f, false}, {10.5f, true}};
  for (const Case& c : cases) EXPECT_EQ(overlay->isLevelInRange(c.zoom), c.inside) << c.zoom;

  EXPECT_EQ(overlay->getTopItemPriority(), -1);  // empty
  MapOverlayItemWrap low = MakeItem(4), high = MakeItem(9);
  overlay->addItemInner(low);
  overlay->addItemInner(high);
  EXPECT_EQ(overlay->getTopItemPriority(), 9);
  high->setItemVisible(false);
  EXPECT_EQ(overlay->getTopItemPriority(), 4);
  overlay->setTopItemPriorityFloor(6);
  EXPECT_EQ(overlay->getTopItemPriority(), 6);
  overlay->setVisible(false);
  EXPECT_EQ(overlay->getTopItemPriority(), -1);
  EXPECT_FALSE(overlay->hasRunningAnimation());
}

TEST_F(GenericOverlayTest, LeavingTheViewDetachesTheItemsAndKeepsTheLock) {
  ItemLog log;
  MapOverlayWrap overlay = make();
  overlay->addItemInner(MakeItem(1, 0, 0, &log, "a"));
  overlay->addItemInner(MakeItem(2, 0, 0, &log, "b"));
  ASSERT_EQ(overlay->getImpl()->getLock(), m_facet->getOverlaysMutexShared().get());
  overlay->setMapView(nullptr);
  EXPECT_EQ(log.events, (std::vector<std::string>{"detach a", "detach b"}));
  EXPECT_EQ(overlay->getMapView(), nullptr);
  EXPECT_EQ(overlay->getImpl()->getLock(), m_facet->getOverlaysMutexShared().get());
  // Detaching again does nothing.
  overlay->setMapView(nullptr);
  EXPECT_EQ(log.events.size(), 2u);
  overlay->setMapView(m_view.Get());
  EXPECT_EQ(overlay->getMapView(), m_view.Get());
}

TEST_F(GenericOverlayTest, AnimationRequestsMoveToTheStoppedAndReleasedSets) {
  MapOverlayWrap overlay = make();
  MapOverlayItemWrap a = MakeItem(1), b = MakeItem(2);
  overlay->addItemInner(a);
  overlay->addItemInner(b);
  MapBaseOverlay* impl = overlay->getImpl();
  OverlayAttributeAnimationParam param;
  const int32_t first = a->Animations().addAttributeAnimation(param);
  const int32_t second = a->Animations().addAttributeAnimation(param);  // replaces the first, which stops
  b->Animations().addAttributeAnimation(param);
  EXPECT_NE(first, second);
  ASSERT_EQ(impl->AnimationRequests().getAnimationRequests().size(), 2u);
  EXPECT_EQ(impl->AnimationRequests().getAnimationRequests().at(a->getGuid()).id, second);
  EXPECT_EQ(impl->AnimationRequests().getStoppedAnimations().size(), 1u);
  impl->AnimationRequests().setAnimationRequestsState(kAnimationRequestSubmitted);
  EXPECT_EQ(impl->AnimationRequests().getAnimationRequests().at(b->getGuid()).state, kAnimationRequestSubmitted);
  EXPECT_TRUE(b->Animations().removeAttributeAnimation());
  EXPECT_FALSE(b->Animations().removeAttributeAnimation());
  EXPECT_EQ(impl->AnimationRequests().getReleasedAnimations().size(), 1u);
  EXPECT_TRUE(a->Animations().stopAttributeAnimation());
  EXPECT_EQ(impl->AnimationRequests().getStoppedAnimations().size(), 2u);
  EXPECT_TRUE(impl->AnimationRequests().getAnimationRequests().empty());
  impl->AnimationRequests().clearStoppedAnimations();
  impl->AnimationRequests().clearReleasedAnimations();
  EXPECT_TRUE(impl->AnimationRequests().getStoppedAnimations().empty());
  EXPECT_TRUE(impl->AnimationRequests().getReleasedAnimations().empty());
}

TEST_F(GenericOverlayTest, AnAttributeBatchIsCopiedWithoutRefreshAndConsumed) {
  MapOverlayWrap overlay = make();
  MapOverlayItemWrap item = MakeItem(1);
  overlay->addItemInner(item);
  m_view->requests.clear();
  OverlayAttributeBatch batch;
  batch.layerPriority.set(40);
  batch.visible.set(false);
  batch.maxDisplayLevel.set(18.0f);
  batch.itemsTag.set("tag");
  batch.featureCode.set("poi");
  batch.applyTo(*overlay->getImpl());
  int32_t layer = 0, sub = 0;
  overlay->getOverlayPriority(layer, sub);
  EXPECT_EQ(layer, 40);
  EXPECT_EQ(sub, kOverlayDefaultSubPriority);
  EXPECT_FALSE(overlay->isVisible());
  double lo = 0, hi = 0;
  overlay->getDisplayLevels(lo, hi);
  EXPECT_EQ(hi, 18.0);
  EXPECT_EQ(overlay->getFeatureCode(), "poi");
  EXPECT_EQ(item->getThemeTokenKey(), "");  // the tag is stored, not handed on
  EXPECT_FALSE(batch.layerPriority.present);
  EXPECT_FALSE(batch.itemsTag.present);
  EXPECT_TRUE(m_view->requests.empty());
  OverlayGuidBatch guid;
  guid.guid.set(77);
  guid.applyTo(*overlay->getImpl());
  EXPECT_EQ(overlay->getGuid(), 77);
  EXPECT_FALSE(guid.guid.present);
  // The stored tag goes to items added later.
  MapOverlayItemWrap later = MakeItem(2);
  overlay->addItemInner(later);
  EXPECT_EQ(later->getThemeTokenKey(), "tag");
}

// An implementation that says when it goes.
class NotingOverlay : public MapBaseOverlay {
 public:
  NotingOverlay(bool* destroyed, bool lockFlag) : MapBaseOverlay(lockFlag), m_destroyed(destroyed) {}
  ~NotingOverlay() override { *m_destroyed = true; }

 private:
  bool* m_destroyed;
};

TEST(OverlayProxyTest, DroppingTheOnlyHandleDestroysProxyAndImplementation) {
  bool destroyed = false;
  MapOverlayWrap overlay = vitrel::MakeSmart<MapOverlayProxyOf<NotingOverlay>>(&destroyed, false);
  MapBaseOverlay* impl = overlay->getImplementation();
  ASSERT_NE(impl, nullptr);
  EXPECT_EQ(impl->getProxy(), overlay.Get());
  const int32_t count = impl->GetRefCount();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(overlay->getImplementation(), impl);
  EXPECT_EQ(impl->GetRefCount(), count);
  overlay->reservedHook();
  MapOverlayItemWrap item = MakeItem(1);
  overlay->addItemInner(item);
  overlay = nullptr;
  EXPECT_TRUE(destroyed);
  // The destroyed overlay let go of its item.
  EXPECT_FALSE(item->getOwner());

  // Another holder of the implementation keeps it; the back pointer goes.
  destroyed = false;
  MapOverlayWrap second = vitrel::MakeSmart<MapOverlayProxyOf<NotingOverlay>>(&destroyed, false);
  vitrel::SmartPtr<MapBaseOverlay> held(second->getImplementation());
  MapOverlayWrap copy = second;
  second = nullptr;
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(held->getProxy(), copy.Get());
  copy = nullptr;
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(held->getProxy(), nullptr);
  held = nullptr;
  EXPECT_TRUE(destroyed);

  // The same for an overlay from the type factory: its item is let go.
  MapOverlayWrap made = CreateOverlayByType(kMapOverlayTypeBase, false);
  ASSERT_TRUE(made);
  MapOverlayItemWrap kept = MakeItem(1);
  made->addItemInner(kept);
  EXPECT_TRUE(kept->getOwner());
  made = nullptr;
  EXPECT_FALSE(kept->getOwner());
}

}  // namespace
}  // namespace veld
