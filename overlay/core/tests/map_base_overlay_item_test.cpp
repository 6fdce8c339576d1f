// The item base: display levels against the owner's, the zoom test, focus
// notices, animations, guid moves, the kind and position rules, length
// conversion, properties and exposure runs.
#include "overlay/core/map_base_overlay_item.h"

#include <gtest/gtest.h>
#include <math.h>

#include <atomic>
#include <chrono>
#include <limits>
#include <thread>

#include "overlay/core/item/item_value_rules.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/overlay_exposure_record.h"
#include "overlay/core/tests/overlay_test_support.h"
#include "overlay/navi/facet/map_overlay_kinds.h"
#include "overlay/navi/facet/map_overlays_operator_impl.h"
#include "platform/tests/wait_until.h"
#include "qtk/lock.h"

namespace veld {
namespace {

using overlay_test::MakeSquareItem;
using overlay_test::RecordingListener;

MapOverlayWrap MakeOverlay() { return CreateOverlayByType(kMapOverlayTypeDefault, true); }

TEST(MapBaseOverlayItemTest, DisplayLevelsAreCheckedAgainstTheOwner) {
  MapOverlayItemWrap free = MakeSquareItem(0, 0);
  EXPECT_EQ(free->setDisplayLevel(10, 5), -2);
  EXPECT_EQ(free->setDisplayLevel(std::nan(""), 5), -2);
  EXPECT_EQ(free->setDisplayLevel(1, 30), 0);  // no owner: stored unchecked
  double lo = 0, hi = 0;
  free->getDisplayLevel(lo, hi);
  EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(1.0, 30.0));

  MapOverlayWrap overlay = MakeOverlay();
  overlay->getImpl()->Attributes().setDisplayLevels(3, 20);
  MapOverlayItemWrap item = MakeSquareItem(0, 0);
  ASSERT_TRUE(overlay->addItem(item));
  struct Case {
    double min, max;
    int32_t result;
  } cases[] = {{2, 12, -1}, {4, 12, 0}, {3, 20, 0}, {4, 21, -1}, {12, 4, -2}};
  for (const Case& c : cases) EXPECT_EQ(item->setDisplayLevel(c.min, c.max), c.result) << c.min << ".." << c.max;
  item->getDisplayLevel(lo, hi);
  EXPECT_EQ(std::make_pair(lo, hi), std::make_pair(3.0, 20.0));  // refusals changed nothing
}

// A scope marks its owner's mutex as held on this thread only, nests, and
// gives each outer scope back when an inner one ends; the items' locked
// operations inside it still read and write their fields.
TEST(MapBaseOverlayItemTest, OwnerLockScopesNestPerThread) {
  // Overlays of a view share the view's overlay mutex.
  auto view = vitrel::MakeSmart<overlay_test::CountingMapView>(4);
  view->createFacets();
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> facet = GetMapOverlaysOperator(view.Get());
  MapOverlayWrap a = facet->createOverlay(kMapOverlayTypeBase, true);
  MapOverlayWrap b = facet->createOverlay(kMapOverlayTypeBase, true);
  facet->addOverlay(a);
  facet->addOverlay(b);
  const MapBaseOverlay* ownerA = OverlayImpl(a);
  const MapBaseOverlay* ownerB = OverlayImpl(b);
  ASSERT_NE(ownerA->getMutexShared(), nullptr);
  ASSERT_NE(ownerB->getMutexShared(), nullptr);
  MapOverlayItemWrap item = MakeSquareItem(0, 0);
  ASSERT_TRUE(a->addItem(item));
  using Scope = MapBaseOverlayItem::OwnerLockScope;
  EXPECT_FALSE(Scope::Holds(ownerA));
  EXPECT_FALSE(Scope::Holds(nullptr));
  {
    Scope outer(ownerA);
    EXPECT_TRUE(Scope::Holds(ownerA));
    EXPECT_FALSE(Scope::Holds(ownerB));
    bool seenElsewhere = true;
    std::thread other([&] { seenElsewhere = Scope::Holds(ownerA); });
    other.join();
    EXPECT_FALSE(seenElsewhere);
    {
      Scope inner(ownerB);
      EXPECT_TRUE(Scope::Holds(ownerB));
      EXPECT_FALSE(Scope::Holds(ownerA));
      Scope none(nullptr);  // no owner: the inner mark stays
      EXPECT_TRUE(Scope::Holds(ownerB));
    }
    EXPECT_TRUE(Scope::Holds(ownerA));
    EXPECT_FALSE(Scope::Holds(ownerB));
    item->setItemVisible(false);
    EXPECT_FALSE(item->isItemVisible());
    EXPECT_EQ(a->getItemCount(), 1);  // the owner's own locked getters too
  }
  EXPECT_FALSE(Scope::Holds(ownerA));
  EXPECT_FALSE(item->isItemVisible());
  // The mutex was let go: another thread takes it through a locked setter.
  std::thread setter([&] { item->setItemVisible(true); });
  setter.join();
  EXPECT_TRUE(item->isItemVisible());
}

TEST(MapBaseOverlayItemTest, ZoomBoundsCountAsInside) {
  MapOverlayItemWrap item = MakeSquareItem(0, 0);
  item->setDisplayLevel(3.0, 12.5);
  struct Case {
    float zoom;
    bool inside;
  } cases[] = {{3.0f, true}, {12.5f, true}, {7.0f, true}, {2.99f, false}, {12.51f, false}};
  for (const Case& c : cases) EXPECT_EQ(item->isVisibleInZoom(c.zoom), c.inside) << c.zoom;
  item->setItemVisible(false);
  EXPECT_FALSE(item->isVisibleInZoom(7.0f));
}

TEST(MapBaseOverlayItemTest, FocusChangesNotifyOnceWithTheProxy) {
  MapOverlayItemWrap item = MakeSquareItem(0, 0);
  RecordingListener listener;
  OverlayItemListenerParam param;
  param.listener = &listener;
  param.data.id = 42;
  item->setItemListener(param);
  item->setNeedUpdate(false);
  item->setFocus(true);
  item->setFocus(true);
  ASSERT_EQ(listener.calls.size(), 1u);
  EXPECT_EQ(listener.calls[0].item, item.Get());
  EXPECT_EQ(listener.calls[0].dataId, 42);
  EXPECT_EQ(listener.calls[0].code, kItemEventFocusChanged);
  EXPECT_TRUE(item->isFocus());
  EXPECT_TRUE(item->isNeedUpdate());
  item->setFocus(false);
  EXPECT_EQ(listener.calls.size(), 2u);
  EXPECT_FALSE(item->isFocus());
}

TEST(MapBaseOverlayItemTest, AnimationsAreReplacedOnlyWhenIdleUnlessForced) {
  MapOverlayItemWrap item = MakeSquareItem(0, 0);
  auto first = vitrel::MakeSmart<OverlayAnimation>(1);
  auto second = vitrel::MakeSmart<OverlayAnimation>(2);
  auto chained = vitrel::MakeSmart<OverlayAnimation>(3);
  first->append(MapAnimationWrap{chained, 0});
  EXPECT_TRUE(item->setAnimation(first));  // nothing current
  first->start();
  EXPECT_TRUE(item->isAnimating());
  EXPECT_FALSE(item->setAnimation(second));  // the current one runs
  EXPECT_EQ(item->getAnimation(), first);
  first->end();
  EXPECT_FALSE(item->isAnimating());
  EXPECT_TRUE(item->setAnimation(second));
  second->start();
  chained->start();
  second->append(MapAnimationWrap{chained, 0});
  EXPECT_TRUE(item->setAnimationForce(first));
  // The forced replacement stopped the old chain.
  EXPECT_FALSE(second->isRunning());
  EXPECT_FALSE(chained->isRunning());
  EXPECT_EQ(item->getAnimation(), first);
}

int64_t g_alphaNow = 0;
int64_t AlphaNow() { return g_alphaNow; }

TEST(MapBaseOverlayItemTest, AlphaAnimationFadesFromTheCurrentValueOnTheBaseTiming) {
  SetAnimationClock(&AlphaNow);
  MapOverlayItemWrap item = MakeSquareItem(0, 0);
  item->setAlpha(0.2);
  AnimationParam param;
  AnimationParam::Init(param, 100, InterpolatorDesc(), 1.0);
  auto fade = vitrel::MakeSmart<AnimationOverlayAlpha>(5, param);
  EXPECT_EQ(fade->getKind(), AnimationOverlayAlpha::kKind);
  fade->setDelay(50);
  struct Step {
    int64_t at;
    double alpha;
    bool running;
  };
  const Step steps[] = {
      {1000, 0.2, true},               // the delay starts
      {1049, 0.2, true},               // still waiting, the item keeps it
      {1050, 0.2 + 0.8 * 0.16, true},  // one frame in
      {1084, 0.2 + 0.8 * 0.5, true},
      {1200, 1.0, false},  // ended at the target
  };
  for (const Step& s : steps) {
    g_alphaNow = s.at;
    EXPECT_EQ(fade->stepItem(0, item.Get()), s.running) << s.at;
    EXPECT_NEAR(item->getAlpha(), s.alpha, 1e-6) << s.at;
    EXPECT_EQ(fade->isRunning(), s.running) << s.at;
  }
  EXPECT_TRUE(fade->hasEnded());
  // A manager's step uses the target; without one the fade writes nothing
  // and ends after its time.
  g_alphaNow = 2000;
  AnimationParam down;
  AnimationParam::Init(down, 100, InterpolatorDesc(), 0.0);
  auto out = vitrel::MakeSmart<AnimationOverlayAlpha>(7, down);
  out->setTarget(item.Get());
  out->doAnimation(0, nullptr);
  EXPECT_NEAR(item->getAlpha(), 1.0 - 0.16, 1e-6);
  auto orphan = vitrel::MakeSmart<AnimationOverlayAlpha>(8, down);
  orphan->doAnimation(0, nullptr);
  EXPECT_FALSE(orphan->isAllEnd());
  g_alphaNow = 2200;
  orphan->doAnimation(0, nullptr);
  EXPECT_TRUE(orphan->isAllEnd());
  EXPECT_NEAR(item->getAlpha(), 1.0 - 0.16, 1e-6);
  SetAnimationClock(nullptr);
}

// The plain form heads a chain: its steps (an item's or a manager's) run
// the kinds behind it side by side, and it ends in the step that finds
// them ended; alone it ends at its first step. Each member counts the steps
// in which it ran, and reset clears the counter with the timing.
TEST(MapBaseOverlayItemTest, ThePlainFormStepsItsChainAndCountsItsSteps) {
  SetAnimationClock(&AlphaNow);
  g_alphaNow = 5000;
  MapOverlayItemWrap item = MakeSquareItem(0, 0);
  item->setAlpha(0.0);
  AnimationParam param;
  AnimationParam::Init(param, 100, InterpolatorDesc(), 1.0);
  auto head = vitrel::MakeSmart<OverlayAnimation>(1);
  auto fade = vitrel::MakeSmart<AnimationOverlayAlpha>(2, param);
  head->append(MapAnimationWrap{fade, 0});
  EXPECT_TRUE(head->stepItem(0, item.Get()));
  EXPECT_NEAR(item->getAlpha(), 0.16, 1e-6);
  EXPECT_TRUE(head->isRunning());
  g_alphaNow = 5034;
  head->doAnimation(0, item.Get());  // a manager's step
  EXPECT_NEAR(item->getAlpha(), 0.5, 1e-6);
  EXPECT_EQ(2, head->getCounter());
  EXPECT_EQ(2, fade->getCounter());
  g_alphaNow = 5200;
  EXPECT_TRUE(head->stepItem(0, item.Get()));  // the fade ends at the target
  EXPECT_NEAR(item->getAlpha(), 1.0, 1e-6);
  EXPECT_TRUE(fade->hasEnded());
  EXPECT_FALSE(head->stepItem(0, item.Get()));  // then the head
  EXPECT_TRUE(head->hasEnded());
  EXPECT_TRUE(head->isAllEnd());

  auto alone = vitrel::MakeSmart<OverlayAnimation>(3);
  EXPECT_FALSE(alone->stepItem(0, item.Get()));
  EXPECT_TRUE(alone->isAllEnd());

  fade->reset();
  EXPECT_EQ(0, fade->getCounter());
  EXPECT_TRUE(fade->isNotStarted());
  EXPECT_FALSE(fade->hasEnded());
  EXPECT_FALSE(fade->isEnd());
  SetAnimationClock(nullptr);
}

TEST(MapBaseOverlayItemTest, SetGuidMovesTheOwnersMapEntry) {
  MapOverlayWrap overlay = MakeOverlay();
  MapOverlayItemWrap item = MakeSquareItem(0, 0);
  ASSERT_TRUE(overlay->addItem(item));
  const int32_t old = item->getGuid();
  ASSERT_NE(old, -1);  // the overlay gave it one
  item->setGuid(77);
  EXPECT_EQ(overlay->getItemById(77), item);
  EXPECT_FALSE(overlay->getItemById(old));
  // An old guid the map does not hold: only the new guid is stored.
  overlay->getImpl()->moveItemId(77, 500);
  item->setGuid(78);
  EXPECT_EQ(item->getGuid(), 78);
  EXPECT_FALSE(overlay->getItemById(78));
  EXPECT_EQ(overlay->getItemById(500), item);
  // Removing the item clears its owner.
  ASSERT_TRUE(overlay->removeItem(item));
  EXPECT_FALSE(item->getOwner());
}

TEST(MapBaseOverlayItemTest, KindTypeAndPositionRules) {
  struct KindCase {
    bool enabled;
    uint64_t type;
    bool depth;
  } kinds[] = {{true, 0x3, true},     {true, 0x1, true},    {true, 0x10, false},
               {true, 0x20001, true}, {true, 0x8000, true}, {true, 0x40000000000ull, false},
               {false, 0x10, true},   {true, 0, true}};
  for (const KindCase& c : kinds) EXPECT_EQ(IsDepthKindType(c.enabled, c.type), c.depth) << std::hex << c.type;

  const double inf = std::numeric_limits<double>::infinity();
  struct PositionCase {
    int32_t coord;
    double x, y, z;
    bool valid;
  } positions[] = {
      {0, 180.0, 85.0511287798, 0, true},
      {0, 180.000000001, 0, 0, true},
      {0, 181.0, 0, 0, false},
      {4, -180.0, -85.06, 0, false},
      {0, std::nan(""), 0, 0, false},
      {1, 0.0, 268435455.0, 0, true},
      {1, -1.0, 5, 0, false},
      {1, 268435456.5, 5, 0, false},
      {2, 5, 5, inf, false},
      {2, -5e9, -5e9, 0, true},
      {2, inf, 0, 0, false},
  };
  for (const PositionCase& c : positions)
    EXPECT_EQ(IsValidItemPosition(c.coord, c.x, c.y, c.z), c.valid) << c.coord << " " << c.x;
}

TEST(MapBaseOverlayItemTest, LengthsConvertByUnit) {
  MapOverlayItemWrap item = MakeSquareItem(0, 0);
  MapBaseOverlayItem* impl = item->getImpl();
  EXPECT_EQ(static_cast<float>(impl->convertLength(100, 0)), 6.698324f);
  EXPECT_DOUBLE_EQ(impl->convertLength(10, 4), 42.19);
  EXPECT_EQ(impl->convertLength(5, 2), 5.0);
  EXPECT_EQ(static_cast<float>(ConvertScreenLength(0, 10)), 1.492911f);
  EXPECT_DOUBLE_EQ(ConvertScreenLength(4, 10), 2.37023);
}

TEST(MapBaseOverlayItemTest, AlphaPropertyRegistersOnceAndAppliesChanges) {
  MapOverlayItemWrap item = MakeSquareItem(0, 0);
  MapBaseOverlayItem* impl = item->getImpl();
  ASSERT_EQ(impl->getProperties().size(), 1u);
  EXPECT_EQ(impl->getProperties().size(), 1u);  // made once
  vitrel::SmartPtr<ItemProperty> alpha = impl->getProperty(ItemProperty::kKindAlpha);
  ASSERT_TRUE(alpha);
  alpha->setValue(0.25f);
  impl->applyPropertyChanges();
  EXPECT_DOUBLE_EQ(item->getAlpha(), 0.25);
  EXPECT_EQ(alpha->getFlags(), 0);
  item->setAlpha(0.5);
  impl->applyPropertyChanges();  // unchanged property: alpha stays
  EXPECT_DOUBLE_EQ(item->getAlpha(), 0.5);
  // The base's properties count as registered already.
  std::unique_ptr<ItemPropertyRegistry> registry;
  impl->registerProperties(registry);
  EXPECT_EQ(registry, nullptr);
  ItemPropertyRegistry own(true);
  EXPECT_TRUE(own.insert(alpha.Get()));
  EXPECT_FALSE(own.insert(alpha.Get()));
  EXPECT_FALSE(own.insert(nullptr));
}

TEST(MapBaseOverlayItemTest, ProxyOwnsItsImplementationAndClearsTheBackPointer) {
  vitrel::SmartPtr<MapBaseOverlayItem> impl;
  {
    MapOverlayItemWrap item = MakeSquareItem(0, 0);
    impl = vitrel::SmartPtr<MapBaseOverlayItem>(item->getImpl());
    EXPECT_EQ(impl->getProxy(), item.Get());
    EXPECT_TRUE(impl->hasProxy());
  }
  EXPECT_FALSE(impl->hasProxy());
  EXPECT_EQ(impl->GetRefCount(), vitrel::kRefCountBias);
}

TEST(MapBaseOverlayItemTest, ThreadSafeItemsTakeTheOwnersMutex) {
  MapOverlayWrap overlay = MakeOverlay();
  auto mutex = std::make_shared<qtk::Mutex>();
  overlay->getImpl()->adoptMutex(mutex);
  MapOverlayItemWrap safe = MakeSquareItem(0, 0, true);
  MapOverlayItemWrap plain = MakeSquareItem(0, 0, false);
  overlay->addItem(safe);
  overlay->addItem(plain);
  EXPECT_EQ(safe->getImpl()->OwnerLink().getOwnerMutex(), mutex.get());
  // While another thread holds the mutex, the plain item answers at once
  // and the thread-safe one waits (its theme key, a string, is read under
  // the lock; single values are atomics and the display-level pair a
  // snapshot: they wait for nothing).
  mutex->Lock();
  std::atomic<bool> plainDone{false}, levelsDone{false}, safeDone{false};
  std::thread t([&] {
    (void)plain->getImpl()->getThemeTokenKey();
    plainDone.store(true);
    double lo = 0.0, hi = 0.0;
    (void)safe->getAlpha();
    (void)safe->isItemVisible();
    safe->getImpl()->getDisplayLevel(lo, hi);
    levelsDone.store(true);
    (void)safe->getImpl()->getThemeTokenKey();
    safeDone.store(true);
  });
  // Waits for the lock-free reads to end; the bound only turns a read that
  // blocks on the held lock into a failure instead of a hang.
  engine_test::WaitUntil([&] { return levelsDone.load(); }, std::chrono::seconds(30));
  EXPECT_TRUE(plainDone.load());
  EXPECT_TRUE(levelsDone.load());
  EXPECT_FALSE(safeDone.load());
  mutex->Unlock();
  t.join();
  EXPECT_TRUE(safeDone.load());
}

// --- exposure runs

int64_t g_nowMs = 0;
int64_t TestNow() { return g_nowMs; }

class ItemExposureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ItemExposureSettings::SetClock(&TestNow);
    ItemExposureSettings::SetEnabled(true);
    ItemExposureSettings::SetThresholdMs(300);
    m_view = vitrel::MakeSmart<overlay_test::CountingMapView>(3);
    BehaviourTracker::RegisterOverlayChannel(m_view.Get(), &m_tracker);
  }
  void TearDown() override {
    BehaviourTracker::RegisterOverlayChannel(m_view.Get(), nullptr);
    ItemExposureSettings::SetEnabled(false);
    ItemExposureSettings::SetClock(nullptr);
  }
  IMapView* view() { return m_view.Get(); }

  vitrel::SmartPtr<overlay_test::CountingMapView> m_view;
  OverlayExposureTracker m_tracker;
};

TEST_F(ItemExposureTest, OneReportPerRunOfConsecutiveFrames) {
  MapOverlayWrap overlay = MakeOverlay();
  MapOverlayItemWrap item = MakeSquareItem(0, 0);
  overlay->addItem(item);
  MapBaseOverlayItem* impl = item->getImpl();
  // Frames 7, 8, 9: the run starts once and reports once the threshold passed.
  g_nowMs = 1000;
  impl->Exposure().updateExposureAt(7, view());
  const int64_t start = impl->Exposure().getExposureState()->startTimeMs;
  EXPECT_EQ(start, 1000);
  g_nowMs = 1200;
  impl->Exposure().updateExposureAt(8, view());
  EXPECT_EQ(m_tracker.getPendingCount(), 0u);
  g_nowMs = 1300;
  impl->Exposure().updateExposureAt(9, view());
  EXPECT_EQ(impl->Exposure().getExposureState()->startTimeMs, start);
  EXPECT_EQ(m_tracker.getPendingCount(), 1u);
  // Frame 11 after 9: the gap restarts the run, which reports once again.
  g_nowMs = 2000;
  impl->Exposure().updateExposureAt(11, view());
  EXPECT_EQ(impl->Exposure().getExposureState()->startTimeMs, 2000);
  EXPECT_FALSE(impl->Exposure().getExposureState()->reported);
  g_nowMs = 2300;
  impl->Exposure().updateExposureAt(12, view());
  impl->Exposure().updateExposureAt(13, view());
  EXPECT_EQ(m_tracker.getPendingCount(), 2u);
}

TEST_F(ItemExposureTest, NothingIsReportedWhileTrackingIsOffOrWithoutChannel) {
  MapOverlayItemWrap item = MakeSquareItem(0, 0);
  ItemExposureSettings::SetEnabled(false);
  g_nowMs = 0;
  item->getImpl()->Exposure().updateExposureAt(1, view());
  g_nowMs = 1000;
  item->getImpl()->Exposure().updateExposureAt(2, view());
  EXPECT_EQ(m_tracker.getPendingCount(), 0u);
  ItemExposureSettings::SetEnabled(true);
  auto otherView = vitrel::MakeSmart<overlay_test::CountingMapView>(4);
  item->getImpl()->Exposure().updateExposureAt(3, otherView.Get());
  EXPECT_EQ(m_tracker.getPendingCount(), 0u);
  EXPECT_FALSE(item->getImpl()->Exposure().getExposureState()->reported);
}

}  // namespace
}  // namespace veld
