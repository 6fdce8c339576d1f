// The view animation managers: the sequential queue, the parallel list,
// removal rules and the named functions of the parallel manager.
#include "map_modules/business/facets/map_animations_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_modules/base_api/message_thread_factory.h"
#include "map_modules/framework/posture/map_posture_impl.h"
#include "map_modules/framework/view/map_view.h"

namespace veld {
namespace {

// Each call of doAnimations or doAnimationEx with a posture counts as one frame here, so the
// expected results follow from step counts and not from the clock. Make builds an animation that
// ends after a set number of frames, Wrap turns it into the record the managers take, and two
// recorders keep what listeners and observers are told, in order. The named-function tests reach
// the managers through the shared registry, where keys belong to an engine id, so they detach
// their managers before they end.
constexpr int32_t kFrameAnimationDuration = 1000;

// Ends after `frames` steps; counts its steps. Invalid ones step no more.
class FrameAnimation : public AnimationBase {
 public:
  // The user value matters to removal: 20005 makes an animation one that the time cutoff does not
  // protect.
  explicit FrameAnimation(int frames, uint64_t userValue = 0)
      : AnimationBase(kFrameAnimationDuration, InterpolatorDesc()), m_frames(frames) {
    setUserValue(userValue);
  }
  int steps = 0;

 protected:
  void onDoAnimation(void*, double) override {}
  // Neither parameter is read, so progress depends on the number of calls alone and the duration
  // has no part in it. With two frames the first call leaves steps at 1, the second sets m_isEnd,
  // and a third returns early.
  void doAnimationInner(uint32_t, void*) override {
    // Without this check a finished chain member would go on counting while the others still run,
    // and steps could no longer prove when it stopped.
    if (!m_valid || m_isEnd) return;
    if (++steps >= m_frames) m_isEnd = true;
  }

 private:
  int m_frames;
};

struct StatusRecorder : IAnimationListener {
  // The pointers are kept only to compare identities; the recorder owns no animation.
  std::vector<std::pair<AnimationBase*, int32_t>> calls;
  void onAnimationEvent(const AnimationEvent* event) override { calls.emplace_back(event->animation, event->code); }
};

// Copies each notice into plain values, so a test can look at it after the callback has returned.
struct NoticeRecorder : IMapAnimationOperatorObserver {
  struct Entry {
    // The notice is stored by position, so this order must match the braces in
    // onAnimationOperatorNotice. All four share a type, and a swap would compile unnoticed.
    int32_t before, after, affected, operation;
    uint64_t userData;
  };
  std::vector<Entry> notices;
  void onAnimationOperatorNotice(const MapAnimationOperatorNotice& n) override {
    notices.push_back({n.getCountBefore(), n.getCountAfter(), n.getAffected(), n.getOperation(), n.getUserData()});
  }
};

vitrel::SmartPtr<FrameAnimation> Make(int frames, uint64_t userValue = 0, StatusRecorder* listener = nullptr) {
  vitrel::SmartPtr<FrameAnimation> animation = vitrel::MakeSmart<FrameAnimation>(frames, userValue);
  animation->setListener(listener);
  return animation;
}

// The tests leave the time at 0 and pass the add time to doAddAnimation instead; that argument is
// what a removal cutoff is compared with.
MapAnimationWrap Wrap(AnimationBase* animation, uint64_t time = 0) {
  MapAnimationWrap wrap;
  wrap.animation = animation;
  wrap.addTime = time;
  return wrap;
}

TEST(MapAnimationsManagerTest, QueueRunsOneAnimationAtATimeAndReportsTheEnd) {
  vitrel::SmartPtr<CMapAnimationsManager> manager = vitrel::MakeSmart<CMapAnimationsManager>();
  CMapPostureImpl posture;
  StatusRecorder listener;
  NoticeRecorder observer;
  manager->doAddObserver(&observer);
  EXPECT_EQ(manager->doAnimations(&posture), MapAnimationStateTypeNone);  // empty

  vitrel::SmartPtr<FrameAnimation> first = Make(2, 0, &listener);
  vitrel::SmartPtr<FrameAnimation> second = Make(2, 0, &listener);
  // The expected results are the counts after each add, 1 and then 2.
  EXPECT_EQ(manager->doAddAnimation(Wrap(first.Get()), nullptr, 10), 1);
  EXPECT_EQ(manager->doAddAnimation(Wrap(second.Get()), nullptr, 11), 2);
  EXPECT_EQ(manager->getAnimationCount(), 2);
  // An assertion that stops the test, because the next lines index the second notice.
  ASSERT_EQ(observer.notices.size(), 2u);
  EXPECT_EQ(observer.notices[1].before, 1);
  EXPECT_EQ(observer.notices[1].after, 2);
  EXPECT_EQ(observer.notices[1].operation, kMapAnimationOperationAdded);
  EXPECT_EQ(manager->doAnimations(nullptr), MapAnimationStateTypeNone);  // no posture: nothing runs

  // The first runs alone; the frame in which it ends still reports 1.
  EXPECT_EQ(manager->doAnimations(&posture), MapAnimationStateTypeRunning);
  // The second step ends the first animation, which leaves the queue in this same frame. The state
  // is still running because another one waits, and that one gets no step until the next frame.
  EXPECT_EQ(manager->doAnimations(&posture), MapAnimationStateTypeRunning);
  EXPECT_EQ(first->steps, 2);
  EXPECT_EQ(second->steps, 0);
  // The end is reported to the listener once, as a removal.
  ASSERT_EQ(listener.calls.size(), 1u);
  EXPECT_EQ(listener.calls[0].first, first.Get());
  EXPECT_EQ(listener.calls[0].second, kAnimationEventRemoved);
  EXPECT_EQ(observer.notices.back().operation, kMapAnimationOperationRemoved);
  EXPECT_EQ(observer.notices.back().before, 2);
  EXPECT_EQ(observer.notices.back().after, 1);
  EXPECT_EQ(manager->getAnimationCount(), 1);

  // The second starts in the next frame; its end empties the queue.
  EXPECT_EQ(manager->doAnimations(&posture), MapAnimationStateTypeRunning);
  EXPECT_EQ(second->steps, 1);
  // Finished is reported only for the frame that empties the queue; the next call finds nothing
  // and reports none.
  EXPECT_EQ(manager->doAnimations(&posture), MapAnimationStateTypeFinished);
  EXPECT_EQ(manager->getAnimationCount(), 0);
  EXPECT_EQ(manager->doAnimations(&posture), MapAnimationStateTypeNone);
  EXPECT_EQ(first->steps, 2);
}

TEST(MapAnimationsManagerTest, RemoveAllSparesLaterOrdinaryAnimationsButNotTrackedTypes) {
  vitrel::SmartPtr<CMapAnimationsManager> manager = vitrel::MakeSmart<CMapAnimationsManager>();
  NoticeRecorder observer;
  StatusRecorder listener;
  manager->doAddObserver(&observer);
  vitrel::SmartPtr<FrameAnimation> early = Make(5, 0, &listener);
  vitrel::SmartPtr<FrameAnimation> late = Make(5, 0, &listener);
  // Differs from the late one only in its user value, so any difference in their fate comes from
  // that value.
  vitrel::SmartPtr<FrameAnimation> trackedLate = Make(5, 20005, &listener);
  manager->doAddAnimation(Wrap(early.Get()), nullptr, 100);
  manager->doAddAnimation(Wrap(late.Get()), nullptr, 300);
  manager->doAddAnimation(Wrap(trackedLate.Get()), nullptr, 300);
  // Drops the three notices of the adds, so that the indices below start at the first removal.
  observer.notices.clear();

  int marker = 0;
  // With a cutoff of 200, the animation added at 100 goes and the ordinary one added at 300 stays.
  // The tracked one, also added at 300, goes as well, which makes 2.
  EXPECT_EQ(manager->doRemoveAllAnimations(&marker, false, 200), 2);
  EXPECT_TRUE(early->isAllInvalid());
  EXPECT_FALSE(late->isAllInvalid());
  EXPECT_TRUE(trackedLate->isAllInvalid());
  EXPECT_EQ(manager->getListSize(), 1u);
  ASSERT_EQ(listener.calls.size(), 2u);
  // Two removals, then the summary with the caller's datum.
  ASSERT_EQ(observer.notices.size(), 3u);
  EXPECT_EQ(observer.notices[0].operation, kMapAnimationOperationRemoved);
  const NoticeRecorder::Entry& all = observer.notices[2];
  EXPECT_EQ(all.operation, kMapAnimationOperationAllRemoved);
  EXPECT_EQ(all.before, 3);
  // The counter is kept apart from the list: it falls to 0 here although getListSize still finds
  // the spared animation.
  EXPECT_EQ(all.after, 0);
  EXPECT_EQ(all.affected, 2);
  // The datum travels as the number of its address; what it points to plays no part.
  EXPECT_EQ(all.userData, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&marker)));
  EXPECT_EQ(manager->getAnimationCount(), 0);

  // The kept animation still runs to its end; the count never goes below 0.
  CMapPostureImpl posture;
  // The spared animation needs five steps: four frames report running and the fifth reports
  // finished.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(manager->doAnimations(&posture), MapAnimationStateTypeRunning);
  EXPECT_EQ(manager->doAnimations(&posture), MapAnimationStateTypeFinished);
  EXPECT_EQ(late->steps, 5);
  EXPECT_EQ(manager->getAnimationCount(), 0);
}

TEST(MapAnimationsManagerTest, FinishedChainSurvivesAnUnforcedRemoval) {
  vitrel::SmartPtr<CMapAnimationsManager> manager = vitrel::MakeSmart<CMapAnimationsManager>();
  CMapPostureImpl posture;
  // A chain of two: its members run side by side.
  vitrel::SmartPtr<FrameAnimation> head = Make(1);
  vitrel::SmartPtr<FrameAnimation> tail = Make(2);
  // Once joined, the two are added and removed through the head, and the list holds them as a
  // single entry.
  head->append(Wrap(tail.Get()));
  vitrel::SmartPtr<FrameAnimation> plain = Make(3);
  manager->doAddAnimation(Wrap(head.Get()), nullptr, 0);
  manager->doAddAnimation(Wrap(plain.Get()), nullptr, 0);

  EXPECT_EQ(manager->doRemoveAnimation(Wrap(Make(1).Get()), nullptr), 0);  // not listed
  // Ending the head cancels the tail too, but takes no step: both still have their full frame
  // count to run below.
  head->forceEnd();
  EXPECT_TRUE(tail->isCancelled());
  // The result counts chain members visited, not entries removed, so 2 does not mean that the list
  // shrank.
  EXPECT_EQ(manager->doRemoveAnimation(Wrap(head.Get()), nullptr), 2);  // both visited, both kept
  EXPECT_FALSE(head->isAllInvalid());
  EXPECT_EQ(manager->getListSize(), 2u);
  EXPECT_EQ(manager->doRemoveAnimation(Wrap(plain.Get()), nullptr), 1);
  EXPECT_EQ(manager->getListSize(), 1u);

  // The chain keeps running, both members in each frame, until its last
  // member has ended.
  EXPECT_EQ(manager->doAnimations(&posture), MapAnimationStateTypeRunning);
  EXPECT_EQ(head->steps, 1);
  EXPECT_EQ(tail->steps, 1);
  EXPECT_EQ(manager->doAnimations(&posture), MapAnimationStateTypeFinished);
  // The head ended in the frame before and is not stepped again, while the tail takes its second
  // step and ends the chain.
  EXPECT_EQ(head->steps, 1);
  EXPECT_EQ(tail->steps, 2);

  // A forced invalidation drops even a finished animation.
  MapAnimationWrap forced = Wrap(head.Get());
  // Again one count per chain member, but with force the cancelled state no longer protects them.
  EXPECT_EQ(setAnimationInvalid(forced, true), 2);
  EXPECT_TRUE(head->isAllInvalid());
}

TEST(MapAnimationsManagerTest, ParallelListAdvancesAllAndRemovesLazilyWithoutUserData) {
  vitrel::SmartPtr<CMapAnimationsManagerEx> manager = vitrel::MakeSmart<CMapAnimationsManagerEx>();
  CMapPostureImpl posture;
  StatusRecorder listener;
  vitrel::SmartPtr<FrameAnimation> a = Make(1, 0, &listener);
  vitrel::SmartPtr<FrameAnimation> b = Make(3, 0, &listener);
  vitrel::SmartPtr<FrameAnimation> c = Make(3, 0, &listener);
  // This call is what makes the animation count in getNeedFramesCount; the other two leave it out.
  c->setNeedFrames(kAnimationNeedFramesDefault, kAnimationNeedFramesSecondDefault);
  EXPECT_EQ(manager->doAnimationEx(&posture), MapAnimationStateTypeNone);
  for (FrameAnimation* animation : {a.Get(), b.Get(), c.Get()}) manager->doAddAnimation(Wrap(animation), nullptr, 0);
  EXPECT_EQ(manager->getNeedFramesCount(), 1);

  EXPECT_EQ(manager->doAnimationEx(&posture), MapAnimationStateTypeRunning);
  EXPECT_EQ(a->steps, 1);
  EXPECT_EQ(b->steps, 1);
  EXPECT_EQ(c->steps, 1);
  EXPECT_EQ(manager->getExListSize(), 2u);  // `a` ended and left
  ASSERT_EQ(listener.calls.size(), 1u);

  // Without a user datum `b` is only invalidated; the next step drops it.
  EXPECT_EQ(manager->doRemoveAnimation(Wrap(b.Get()), nullptr), 1);
  EXPECT_EQ(manager->getExListSize(), 2u);
  EXPECT_EQ(manager->doAnimationEx(&posture), MapAnimationStateTypeRunning);
  EXPECT_EQ(manager->getExListSize(), 1u);
  // An invalidated animation is dropped without another step, so its count stays where the first
  // frame left it.
  EXPECT_EQ(b->steps, 1);
  // With one, `c` goes at once.
  int datum = 0;
  EXPECT_EQ(manager->doRemoveAnimation(Wrap(c.Get()), &datum), 1);
  EXPECT_EQ(manager->getExListSize(), 0u);
  // The entry is already gone, so a repeated removal finds nothing and returns 0.
  EXPECT_EQ(manager->doRemoveAnimation(Wrap(c.Get()), &datum), 0);
  // One call came from the end of the first animation and two more from the removals, so dropping
  // the invalidated entry later adds no extra report.
  EXPECT_EQ(listener.calls.size(), 3u);
}

// Both views name the current thread as their own, so named calls take effect before they return
// and the tests can read the lists directly.
class MapAnimationsNamedTest : public ::testing::Test {
 protected:
  static constexpr int32_t kEngineA = 4101;
  static constexpr int32_t kEngineB = 4102;
  MapAnimationsNamedTest()
      : self_(orvo_app::GetMessageThreadFactory()->currentThreadId()),
        viewA_(vitrel::MakeSmart<CMapView>(kEngineA, nullptr, self_, self_)),
        viewB_(vitrel::MakeSmart<CMapView>(kEngineB, nullptr, self_, self_)) {}

  // True only if all three keys exist. False therefore proves just that at least one is missing.
  static bool Bound(int32_t engineId) {
    MapNamedFunctionRegistry& registry = MapNamedFunctionRegistry::Instance();
    return registry.contains(CMapAnimationsManagerEx::AddKey(engineId)) &&
           registry.contains(CMapAnimationsManagerEx::RemoveAllKey(engineId)) &&
           registry.contains(CMapAnimationsManagerEx::FinishKey(engineId));
  }

  // Must stay declared before the views: members are initialised in this order, and both views
  // read it.
  uint64_t self_;
  vitrel::SmartPtr<CMapView> viewA_;
  vitrel::SmartPtr<CMapView> viewB_;
};

TEST_F(MapAnimationsNamedTest, NamedFunctionsDriveTheListOfTheirEngineOnly) {
  vitrel::SmartPtr<CMapAnimationsManagerEx> a = vitrel::MakeSmart<CMapAnimationsManagerEx>();
  vitrel::SmartPtr<CMapAnimationsManagerEx> b = vitrel::MakeSmart<CMapAnimationsManagerEx>();
  a->setOwnerView(viewA_.Get());
  b->setOwnerView(viewB_.Get());
  ASSERT_TRUE(Bound(kEngineA));
  ASSERT_TRUE(Bound(kEngineB));
  MapNamedFunctionRegistry& registry = MapNamedFunctionRegistry::Instance();

  MapAnimationVector group = {Make(5), Make(5)};
  // The argument carries the address of the group, so the group has to outlive the calls.
  MapNamedFunctionArgs one = {MapNamedFunctionArg::Pointer(&group)};
  EXPECT_TRUE(registry.call(CMapAnimationsManagerEx::AddKey(kEngineA), one));
  EXPECT_EQ(a->getExListSize(), 2u);
  EXPECT_EQ(b->getExListSize(), 0u);
  // Another number of arguments does nothing.
  MapNamedFunctionArgs two = {MapNamedFunctionArg::Pointer(&group), MapNamedFunctionArg::Bool(true)};
  // The result only tells that the key was found. It is true here although the call adds nothing.
  EXPECT_TRUE(registry.call(CMapAnimationsManagerEx::AddKey(kEngineA), two));
  EXPECT_EQ(a->getExListSize(), 2u);

  EXPECT_TRUE(registry.call(CMapAnimationsManagerEx::FinishKey(kEngineA), one));
  EXPECT_TRUE(group[0]->isCancelled());
  // The group pointer is needed even here: the call removes entries matching the group's members,
  // and these two were the whole list.
  EXPECT_TRUE(registry.call(CMapAnimationsManagerEx::RemoveAllKey(kEngineA), two));
  EXPECT_EQ(a->getExListSize(), 0u);

  // Detaching removes exactly the keys of that engine id.
  a->setOwnerView(nullptr);
  EXPECT_FALSE(Bound(kEngineA));
  EXPECT_FALSE(registry.contains(CMapAnimationsManagerEx::FinishKey(kEngineA)));
  EXPECT_TRUE(Bound(kEngineB));
  // With the key gone the call itself fails, unlike the call with a wrong argument count above.
  EXPECT_FALSE(registry.call(CMapAnimationsManagerEx::AddKey(kEngineA), one));
  b->setOwnerView(nullptr);
  EXPECT_FALSE(Bound(kEngineB));
}

TEST_F(MapAnimationsNamedTest, ASecondManagerOfTheSameEngineTakesTheKeysOver) {
  vitrel::SmartPtr<CMapAnimationsManagerEx> first = vitrel::MakeSmart<CMapAnimationsManagerEx>();
  vitrel::SmartPtr<CMapAnimationsManagerEx> second = vitrel::MakeSmart<CMapAnimationsManagerEx>();
  first->setOwnerView(viewA_.Get());
  // Binding the same engine id again replaces the earlier manager's functions, so the add below
  // reaches only the second.
  second->setOwnerView(viewA_.Get());
  MapAnimationVector group = {Make(5)};
  MapNamedFunctionRegistry::Instance().call(CMapAnimationsManagerEx::AddKey(kEngineA),
                                            {MapNamedFunctionArg::Pointer(&group)});
  EXPECT_EQ(first->getExListSize(), 0u);
  EXPECT_EQ(second->getExListSize(), 1u);
  second->setOwnerView(nullptr);
  first->setOwnerView(nullptr);
  EXPECT_FALSE(Bound(kEngineA));
}

TEST(MapAnimationsManagerExTest, RemoveAllFinishesStepsOnceAndClears) {
  vitrel::SmartPtr<CMapAnimationsManagerEx> manager = vitrel::MakeSmart<CMapAnimationsManagerEx>();
  vitrel::SmartPtr<FrameAnimation> a = Make(10);
  vitrel::SmartPtr<FrameAnimation> b = Make(10);
  manager->doAddAnimation(Wrap(a.Get()), nullptr, 0);
  manager->doAddAnimation(Wrap(b.Get()), nullptr, 0);
  // The largest possible cutoff spares nothing by time. Neither animation has taken any of its 10
  // steps, so the cancelled state seen below comes from this call.
  EXPECT_EQ(manager->doRemoveAllAnimations(nullptr, true, UINT64_MAX), 2);
  EXPECT_TRUE(a->isCancelled());
  EXPECT_TRUE(b->isCancelled());
  EXPECT_EQ(manager->getExListSize(), 0u);
}

}  // namespace
}  // namespace veld
