// The device base: phases and their hooks, render systems, the render list
// with its cover test, view hosting, frame-rate combination and the reclaim
// of retired views.
#include "render/pipeline/base_device.h"

#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <vector>

#include "gtest/gtest.h"
#include "render/base/engine_types.h"
#include "render/gles/tests/egl_test_support.h"

namespace vitrel {
namespace {

using egl_test::FakeRenderSystem;

// Shared by every device that takes DeviceFakeClock, in milliseconds. Only the tests and SlowView
// move it, so intervals and remaining budgets are exact numbers instead of depending on how fast
// the machine runs.
int64_t g_device_now = 10000;
int64_t DeviceFakeClock() { return g_device_now; }

// A view that records its render budgets instead of drawing.
class HostedTestView : public BaseView {
 public:
  // The rectangle holds edges, not a position and a size: {50, 0, 100, 50} lies right beside {0,
  // 0, 50, 50}. The alpha goes into the clear colour, which is where the cover test learns whether
  // the view is opaque.
  HostedTestView(int32_t id, ViewRect rect, float alpha = 1.0f, float depth = 0.0f) {
    GetDescription().id = id;
    GetDescription().view_rect = rect;
    GetDescription().clear_color[3] = alpha;
    SetDepthOrder(depth);
  }
  // Keeping the argument as well as the call lets a test check both how often the view rendered
  // and which budget it was given.
  void OnRender(int32_t argument) override { renders.push_back(argument); }
  void OnLogic(int32_t argument) override { logics.push_back(argument); }
  void OnFinish() override { ++finishes; }

  std::vector<int32_t> renders;
  std::vector<int32_t> logics;
  int finishes = 0;
};

// Adopt takes over the reference that new made. With this pointer as the only holder GetRefCount()
// equals kRefCountBias, and a device that hosts the view adds one; the reference checks below
// build on that.
SmartPtr<HostedTestView> MakeHostedView(int32_t id, ViewRect rect, float alpha = 1.0f, float depth = 0.0f) {
  return SmartPtr<HostedTestView>::Adopt(new HostedTestView(id, rect, alpha, depth));
}

class BaseDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The clock is a global and keeps its value from test to test, so each test starts it again at
    // the same time.
    g_device_now = 10000;
    device_ = MakeSmart<BaseDevice>();
    // Set before any view is added or any phase runs, so the device never mixes real time with the
    // fake time.
    device_->SetClock(&DeviceFakeClock);
  }
  // The fake lives in a temporary that ends with this statement; from then on the device's own
  // reference keeps it alive.
  void AttachFake() { ASSERT_TRUE(device_->AttachRenderSystem(MakeSmart<FakeRenderSystem>(kRenderSystemGLES3).Get())); }
  // One due render pass.
  bool RenderPass() {
    // A whole second is at least the interval of any rate from 1 fps up, so the pacer is never the
    // reason a pass made here is refused.
    g_device_now += 1000;
    return device_->RunRender();
  }

  SmartPtr<BaseDevice> device_;
};

// ---------------------------------------------------------------------------
// Phases, hooks and render systems

TEST_F(BaseDeviceTest, WithoutRenderSystemNothingRendersYetRenderHooksFire) {
  // Each hook writes its own number here, so the vector shows both which hooks fired and in what
  // order.
  std::vector<int32_t> order;
  struct Hook {
    void OnHook(BaseDevice*) { order->push_back(number); }
    std::vector<int32_t>* order;
    int32_t number;
  };
  Hook hooks[kDeviceHookCount];
  for (int32_t i = 0; i < kDeviceHookCount; ++i) {
    // The hook is filled in before its address is bound. The observer calls through that address,
    // so the array has to stay in place for as long as the device fires hooks.
    hooks[i] = Hook{&order, i};
    ASSERT_TRUE(device_->AddHookListener(i, StateObserver::Bind(&hooks[i], &Hook::OnHook)));
  }
  // Valid hook numbers run from 0 to kDeviceHookCount - 1; the count itself is already out of
  // range and is refused.
  EXPECT_FALSE(device_->AddHookListener(kDeviceHookCount, StateObserver::Bind(&hooks[0], &Hook::OnHook)));
  SmartPtr<HostedTestView> view = MakeHostedView(1, {0, 0, 100, 100});
  ASSERT_EQ(device_->AddView(view.Get()), 0);

  // The answer is false because nothing could be drawn, yet hooks 2 and 3 have fired by the time
  // the pass returns.
  EXPECT_FALSE(RenderPass());
  EXPECT_TRUE(view->renders.empty());
  EXPECT_EQ(order, (std::vector<int32_t>{2, 3}));
  EXPECT_FALSE(device_->RunPresent());  // no context to swap
  EXPECT_TRUE(device_->RunCulling());
  // The present and culling calls append 4, 5, 0 and 1 in that order. Present fires its hooks even
  // though it answered false.
  EXPECT_EQ(order, (std::vector<int32_t>{2, 3, 4, 5, 0, 1}));

  // A listener taken out is not called from the next firing on.
  EXPECT_TRUE(device_->RemoveHookListener(2, StateObserver::Bind(&hooks[2], &Hook::OnHook)));
  order.clear();
  device_->RunRender();
  // The observer passed to the removal was bound anew, so a listener is found by its target and
  // method, not by being the same observer object. Hook 3 keeps its listener.
  EXPECT_EQ(order, (std::vector<int32_t>{3}));
}

TEST_F(BaseDeviceTest, RenderSystemCreationAndAttachment) {
  // Kinds 4 and -1 are both refused while the device holds nothing, and a refusal leaves it
  // without a render system.
  EXPECT_FALSE(device_->CreateRenderSystem(4, nullptr, 0));
  EXPECT_FALSE(device_->CreateRenderSystem(-1, nullptr, 0));
  EXPECT_EQ(device_->GetRenderSystem(), nullptr);
  EXPECT_FALSE(device_->AttachRenderSystem(nullptr));

  SmartPtr<FakeRenderSystem> fake = MakeSmart<FakeRenderSystem>(kRenderSystemGLES3);
  ASSERT_TRUE(device_->AttachRenderSystem(fake.Get()));
  // One reference belongs to the test's pointer and one to the device.
  EXPECT_EQ(fake->GetRefCount(), kRefCountBias + 1);
  // Held: both answer true and nothing else is taken.
  SmartPtr<FakeRenderSystem> other = MakeSmart<FakeRenderSystem>(kRenderSystemGLES3);
  EXPECT_TRUE(device_->AttachRenderSystem(other.Get()));
  // Kind 4 was refused above. It answers true now because a device that already holds a render
  // system returns before the kind matters.
  EXPECT_TRUE(device_->CreateRenderSystem(4, nullptr, 0));
  EXPECT_EQ(device_->GetRenderSystem(), fake.Get());
  // Still only the test's reference: the second render system was not kept, not even for a moment
  // that would leave a count behind.
  EXPECT_EQ(other->GetRefCount(), kRefCountBias);

  // A hosted view gets the device's render system. Taken out, it loses it,
  // unless the device's own teardown still needs it.
  SmartPtr<HostedTestView> kept = MakeHostedView(4, {0, 0, 10, 10});
  SmartPtr<HostedTestView> cleared = MakeHostedView(5, {0, 0, 10, 10});
  device_->AddView(kept.Get());
  device_->AddView(cleared.Get());
  // The two removals differ only in what happens to the view's render system; both take the view
  // out of the hosted list.
  EXPECT_TRUE(device_->RemoveViewKeepingRenderSystem(kept.Get()));
  EXPECT_TRUE(device_->RemoveView(cleared.Get()));
  EXPECT_EQ(kept->GetFramework()->GetRenderSystem(), fake.Get());
  EXPECT_EQ(cleared->GetFramework()->GetRenderSystem(), nullptr);
  EXPECT_EQ(device_->GetViews()->size(), 0u);
  // After this kind of removal nobody else clears the view's render system, so the test does it by
  // hand.
  kept->GetFramework()->SetRenderSystem(nullptr);

  // The release lets both go.
  SmartPtr<HostedTestView> view = MakeHostedView(3, {0, 0, 10, 10});
  device_->AddView(view.Get());
  EXPECT_EQ(view->GetFramework()->GetRenderSystem(), fake.Get());
  // The release works with a view still hosted: it takes the view out, resets its device index and
  // gives back the device's reference, so the view survives on the test's pointer alone.
  EXPECT_TRUE(device_->ReleaseResources());
  EXPECT_EQ(device_->GetRenderSystem(), nullptr);
  EXPECT_EQ(device_->GetViews()->size(), 0u);
  EXPECT_EQ(view->GetDeviceIndex(), kInvalidIndex);
  EXPECT_EQ(view->GetRefCount(), kRefCountBias);
}

// ---------------------------------------------------------------------------
// Render list and cover test

TEST_F(BaseDeviceTest, OpaqueLaterViewCoveringAnEarlierOneHidesItUnlessTranslucent) {
  // Only the fixture's render system is used here; the devices under test are made one per case.
  AttachFake();
  struct Case {
    const char* name;
    // Applied to the covering view alone. The covered one is opaque in every case, since its own
    // alpha has no say in whether it is hidden. 0.9995 is within a thousandth of 1 and still
    // counts as opaque; 0.5 does not.
    float later_alpha;
    bool earlier_drawn;
  } cases[] = {{"opaque", 1.0f, false}, {"translucent", 0.5f, true}, {"nearly opaque", 0.9995f, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new device per case starts with an empty render list and a pacer that has not run, so no
    // case depends on the one before it.
    SmartPtr<BaseDevice> device = MakeSmart<BaseDevice>();
    device->SetClock(&DeviceFakeClock);
    device->AttachRenderSystem(device_->GetRenderSystem());
    // Added in the other order: the depth order decides which is later.
    SmartPtr<HostedTestView> later = MakeHostedView(2, {0, 0, 200, 200}, c.later_alpha, 2.0f);
    // Its rectangle lies wholly inside the 200 x 200 view and its depth order is 1 against 2, so
    // it comes first in the list and is the one that can be hidden.
    SmartPtr<HostedTestView> earlier = MakeHostedView(1, {10, 10, 100, 100}, 1.0f, 1.0f);
    device->AddView(later.Get());
    device->AddView(earlier.Get());
    g_device_now += 1000;
    EXPECT_TRUE(device->RunRender());
    EXPECT_EQ(later->renders.size(), 1u);
    EXPECT_EQ(earlier->renders.size(), c.earlier_drawn ? 1u : 0u);
    // A hidden view is left out of the list altogether, not listed and then skipped.
    ASSERT_EQ(device->GetRenderList()->GetViews().size(), c.earlier_drawn ? 2u : 1u);
    // The list runs from the lowest depth order to the highest, so the last entry is the view
    // drawn on top.
    EXPECT_EQ(device->GetRenderList()->GetViews().back().Get(), later.Get());
    // Listed views are finished every pass.
    EXPECT_EQ(later->finishes, 1);
  }
}

TEST_F(BaseDeviceTest, RenderListFollowsVisibilityAndRemovals) {
  AttachFake();
  SmartPtr<HostedTestView> only = MakeHostedView(1, {0, 0, 50, 50});
  // Hidden before it is hosted, so the first list built already has to leave it out.
  only->SetVisible(false);
  device_->AddView(only.Get());
  // True means that the pass ran, not that a view was drawn: the list is empty and the answer is
  // still true.
  EXPECT_TRUE(RenderPass());
  EXPECT_TRUE(device_->GetRenderList()->GetViews().empty());
  EXPECT_TRUE(only->renders.empty());

  // Side by side, neither covers the other; a removed one leaves the list.
  SmartPtr<HostedTestView> left = MakeHostedView(2, {0, 0, 50, 50});
  // The two rectangles share the edge x = 50 but no area, so both stay listed although both are
  // opaque.
  SmartPtr<HostedTestView> right = MakeHostedView(3, {50, 0, 100, 50});
  device_->AddView(left.Get());
  device_->AddView(right.Get());
  RenderPass();
  // Three views are hosted by now; the invisible one is still missing from the list.
  EXPECT_EQ(device_->GetRenderList()->GetViews().size(), 2u);
  EXPECT_TRUE(device_->RemoveView(left.Get()));
  // The list follows a removal in the next render phase. That pass also drops the list's hold on
  // the view, which is why the reference count is checked only after it.
  RenderPass();
  ASSERT_EQ(device_->GetRenderList()->GetViews().size(), 1u);
  EXPECT_EQ(device_->GetRenderList()->GetViews()[0].Get(), right.Get());
  EXPECT_EQ(left->GetRefCount(), kRefCountBias);
}

TEST_F(BaseDeviceTest, NothingRendersUntilDueOrRequested) {
  AttachFake();
  SmartPtr<HostedTestView> view = MakeHostedView(1, {0, 0, 10, 10});
  // Set before hosting; AddView takes the gate's rate into the device's pacer, which the 16 ms
  // below come from.
  view->GetFrameGate()->SetRenderFrameRate(60);
  device_->AddView(view.Get());
  EXPECT_TRUE(RenderPass());
  EXPECT_EQ(view->renders.size(), 1u);
  // 60 fps: 16 ms between passes.
  g_device_now += 15;
  EXPECT_FALSE(device_->RunRender());
  g_device_now += 1;
  // Due, but the only view's render request was not renewed.
  view->GetFrameGate()->ClearRenderRequest();
  EXPECT_FALSE(device_->RunRender());
  // The clock does not move between the refused pass and the next one. A pass refused for want of
  // a request therefore must not use up the due time, or the following call would come 0 ms after
  // it and fail.
  view->GetFrameGate()->RequestRender();
  EXPECT_TRUE(device_->RunRender());
  EXPECT_EQ(view->renders.size(), 2u);
}

// ---------------------------------------------------------------------------
// Hosting

TEST_F(BaseDeviceTest, SlotsPerIdentifier) {
  // Empty rectangles are enough here, since no render pass runs and only the hosting is looked at.
  SmartPtr<HostedTestView> a = MakeHostedView(7, {});
  SmartPtr<HostedTestView> twin = MakeHostedView(7, {});
  SmartPtr<HostedTestView> b = MakeHostedView(9, {});
  EXPECT_EQ(device_->AddView(nullptr), kInvalidIndex);
  EXPECT_EQ(device_->AddView(a.Get()), 0);
  // Identifier 7 is already hosted, so a second view with it is refused, even though it is a
  // different object.
  EXPECT_EQ(device_->AddView(twin.Get()), kInvalidIndex);
  EXPECT_EQ(device_->AddView(b.Get()), 1);
  EXPECT_EQ(a->GetOwnerPriority(), device_->GetPriority());
  EXPECT_EQ(twin->GetDeviceIndex(), kInvalidIndex);
  // The refused view was left as it was: no index, no extra reference.
  EXPECT_EQ(twin->GetRefCount(), kRefCountBias);
  // Removal compares the view itself, not its identifier; otherwise this call would take out the
  // other view with identifier 7.
  EXPECT_FALSE(device_->RemoveView(twin.Get()));  // not the hosted one

  EXPECT_TRUE(device_->RemoveView(a.Get()));
  EXPECT_FALSE(device_->RemoveView(a.Get()));
  // Leaving resets the priority that hosting had copied from the device.
  EXPECT_EQ(a->GetOwnerPriority(), kInvalidIndex);
  // The identifier keeps its slot.
  EXPECT_EQ(device_->AddView(twin.Get()), 0);
  EXPECT_EQ(device_->GetViews()->getRefById(7).Get(), twin.Get());
  // An identifier that was never hosted gives a null reference.
  EXPECT_EQ(device_->GetViews()->getRefById(8).Get(), nullptr);
}

TEST_F(BaseDeviceTest, CullingRunsEveryViewWithTheRestOfTheBudget) {
  struct SlowView : HostedTestView {
    SlowView(int32_t id) : HostedTestView(id, {}) {}
    void OnLogic(int32_t argument) override {
      HostedTestView::OnLogic(argument);
      // Every logic call costs 12 ms of fake time. The first view gets the full 30 ms and the
      // second what is left, 30 - 12 = 18.
      g_device_now += 12;
    }
  };
  SmartPtr<SlowView> first = SmartPtr<SlowView>::Adopt(new SlowView(1));
  SmartPtr<SlowView> second = SmartPtr<SlowView>::Adopt(new SlowView(2));
  device_->AddView(first.Get());
  device_->AddView(second.Get());
  EXPECT_TRUE(device_->RunCulling());
  EXPECT_EQ(first->logics, (std::vector<int32_t>{30}));
  EXPECT_EQ(second->logics, (std::vector<int32_t>{18}));

  // The broadcast reaches every view's PreCulling.
  struct Counting : HostedTestView {
    Counting() : HostedTestView(3, {}) {}
    void OnPreCulling(int32_t argument) override { seen.push_back(argument); }
    std::vector<int32_t> seen;
  };
  SmartPtr<Counting> third = SmartPtr<Counting>::Adopt(new Counting());
  device_->AddView(third.Get());
  device_->NotifyViews(5);
  // This view was hosted after the culling pass, so its single entry can only come from the
  // broadcast, with the argument unchanged.
  EXPECT_EQ(third->seen, (std::vector<int32_t>{5}));
}

// ---------------------------------------------------------------------------
// Frame rates

TEST_F(BaseDeviceTest, CombinedRatesAreTheLeastCommonMultipleOfGatedViews) {
  struct Case {
    const char* name;
    std::vector<int16_t> render;  // one gated view each; 0: no gate
    // Worked out by hand: 4, 6 and 10 have the least common multiple 60. 30, 20 and 7 would give
    // 420, which the device limits to 120.
    int16_t pacer;
  } cases[] = {
      {"one view", {30}, 30},          {"30 and 20", {30, 20}, 60},
      {"three rates", {4, 6, 10}, 60}, {"capped", {30, 20, 7}, 120},
      {"ungated first", {0, 24}, 24},  {"single gated view after an ungated one", {0, 0, 15}, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmartPtr<BaseDevice> device = MakeSmart<BaseDevice>();
    std::vector<SmartPtr<HostedTestView>> views;
    for (size_t i = 0; i < c.render.size(); ++i) {
      // Identifiers start at 1 and differ, because a repeated one would be refused and its rate
      // would not count.
      SmartPtr<HostedTestView> view = MakeHostedView(static_cast<int32_t>(i + 1), {});
      if (c.render[i] == 0) {
        // A view without a gate is hosted like the others but adds nothing to the combined rate,
        // wherever it stands in the order.
        view->SetFrameGate(nullptr);
      } else {
        view->GetFrameGate()->SetRenderFrameRate(c.render[i]);
        view->GetFrameGate()->SetLogicFrameRate(c.render[i]);
      }
      device->AddView(view.Get());
      views.push_back(view);
    }
    EXPECT_EQ(device->GetPacer()->Rate(), c.pacer);
    // The logic rate follows the same rule as the render rate; both gates' rates were set alike,
    // so one expected value serves for both.
    EXPECT_EQ(device->GetLogicRate(), c.pacer);
  }
}

TEST_F(BaseDeviceTest, ThirtyAndTwentyGiveSixtyAndSixteenMillisecondBudgets) {
  AttachFake();
  SmartPtr<HostedTestView> a = MakeHostedView(1, {0, 0, 50, 50});
  SmartPtr<HostedTestView> b = MakeHostedView(2, {50, 0, 100, 50});
  // Only the render rate changes. The logic rate stays at the gate's default of 30, so the two
  // combined rates differ further down.
  a->GetFrameGate()->SetRenderFrameRate(20);
  device_->AddView(a.Get());
  EXPECT_EQ(device_->GetPacer()->Rate(), 20);
  device_->AddView(b.Get());  // 30
  // The least common multiple of 20 and 30 is 60.
  EXPECT_EQ(device_->GetPacer()->Rate(), 60);
  EXPECT_EQ(device_->GetLogicRate(), 30);

  EXPECT_TRUE(RenderPass());
  // The budget comes from the combined rate, 1000 / 60 = 16, not from the view's own 20 fps, which
  // would give 50. Both views get 16 because recording a render takes no fake time.
  EXPECT_EQ(a->renders, (std::vector<int32_t>{16}));
  EXPECT_EQ(b->renders, (std::vector<int32_t>{16}));
  // Due again after 16 ms, not 15.
  a->GetFrameGate()->RequestRender();
  g_device_now += 15;
  EXPECT_FALSE(device_->RunRender());
  g_device_now += 1;
  EXPECT_TRUE(device_->RunRender());

  // A rate change reaches the device through the gate's listener ...
  b->GetFrameGate()->SetRenderFrameRate(40);
  // 20 and 40 combine to 40.
  EXPECT_EQ(device_->GetPacer()->Rate(), 40);
  // ... a refused one changes nothing ...
  b->GetFrameGate()->SetRenderFrameRate(0);
  EXPECT_EQ(device_->GetPacer()->Rate(), 40);
  // ... and a departing view no longer counts, nor calls back.
  EXPECT_TRUE(device_->RemoveView(b.Get()));
  EXPECT_EQ(device_->GetPacer()->Rate(), 20);
  b->GetFrameGate()->SetRenderFrameRate(7);
  // Had the removed view's gate still been connected, 20 and 7 would have given 140, limited to
  // 120.
  EXPECT_EQ(device_->GetPacer()->Rate(), 20);
}

// ---------------------------------------------------------------------------
// Retired views

class DeviceCaptureLogger : public EngineLogger {
 public:
  // Keeps the level and the formatted text as one string, such as "64 view->ref=...", so a test
  // compares a whole line at once. The other arguments are ignored.
  void Log(uint32_t level, int, uint32_t, const char*, const char*, const char*, int, const char* format,
           ...) override {
    va_list args;
    va_start(args, format);
    // Text longer than 255 characters is cut off and still terminated by vsnprintf.
    char text[256];
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    lines.push_back(std::to_string(level) + " " + text);
  }
  std::vector<std::string> lines;
};

TEST_F(BaseDeviceTest, RetiredViewHeldElsewhereIsLoggedEachPassThenReleased) {
  DeviceCaptureLogger logger;
  SetLogger(&logger);
  // The counters live in the test and are reached by pointer, since they are read after the view
  // that raised them is gone.
  struct ShutdownCount : HostedTestView {
    ShutdownCount(int32_t id, int* shutdowns, int* deletions)
        : HostedTestView(id, {}), shutdowns(shutdowns), deletions(deletions) {}
    ~ShutdownCount() override { ++*deletions; }
    void Shutdown() override {
      ++*shutdowns;
      // The base version still runs, so counting does not change how the view is shut down.
      BaseView::Shutdown();
    }
    int* shutdowns;
    int* deletions;
  };
  int shutdowns = 0;
  int deletions = 0;
  SmartPtr<ShutdownCount> held = SmartPtr<ShutdownCount>::Adopt(new ShutdownCount(4, &shutdowns, &deletions));
  SmartPtr<ShutdownCount> free_view = SmartPtr<ShutdownCount>::Adopt(new ShutdownCount(5, &shutdowns, &deletions));
  device_->AddView(held.Get());
  device_->AddView(free_view.Get());
  // From here the two views differ only in who holds them, which is what decides below whether
  // they can be reclaimed.
  free_view = nullptr;  // the device is its only holder

  // Fails for an identifier that is not hosted; the repeated call for 4 fails as well, because a
  // retired view has already left the hosted list.
  EXPECT_FALSE(device_->RetireView(6));
  EXPECT_TRUE(device_->RetireView(4));
  EXPECT_TRUE(device_->RetireView(5));
  EXPECT_FALSE(device_->RetireView(4));
  EXPECT_EQ(held->IsStopped(), 1);
  // The list is empty at once, but the device keeps its references to both views until they are
  // reclaimed.
  EXPECT_EQ(device_->GetViews()->size(), 0u);
  // A stopped view takes no part in the phases.
  device_->RunCulling();
  EXPECT_TRUE(held->logics.empty());

  // The count is one above kRefCountBias: the device and the test's pointer. Both statuses are 8,
  // the idle value, so the extra reference alone holds the view back.
  const std::string expected =
      "64 view->ref=" + std::to_string(kRefCountBias + 1) + ", liveState=1, logicaStatus=8, renderStatus=8";
  for (int pass = 0; pass < 2; ++pass) {
    EXPECT_FALSE(device_->ReclaimViews());
    // One new line per pass, so the view held elsewhere is reported each time and the free one
    // never.
    ASSERT_EQ(logger.lines.size(), static_cast<size_t>(pass + 1));
    EXPECT_EQ(logger.lines.back(), expected);
  }
  EXPECT_EQ(shutdowns, 1);  // the free view went on the first pass
  EXPECT_EQ(deletions, 1);

  // Dropping the test's pointer leaves the device as the only holder, which is the condition the
  // next pass waits for.
  held = nullptr;
  EXPECT_TRUE(device_->ReclaimViews());
  EXPECT_EQ(shutdowns, 2);
  EXPECT_EQ(deletions, 2);
  // The pass that succeeds logs nothing.
  EXPECT_EQ(logger.lines.size(), 2u);
  EXPECT_TRUE(device_->ReclaimViews());  // empty
  // The logger is a local object, so the engine has to let go of it before the test returns.
  SetLogger(nullptr);
}

TEST_F(BaseDeviceTest, RetiredViewStillInAPhaseWaits) {
  DeviceCaptureLogger logger;
  SetLogger(&logger);
  SmartPtr<HostedTestView> view = MakeHostedView(1, {});
  device_->AddView(view.Get());
  device_->RetireView(1);
  // The plain pointer stays usable after the smart one is cleared because the device holds the
  // retired view until a reclaim pass releases it.
  HostedTestView* raw = view.Get();
  view = nullptr;
  // Stands in for a render phase in progress. The device is the sole holder now, so only this
  // status can keep the view waiting.
  raw->GetFramework()->GetFrameRecord().render_status.store(kFrameStatusBusy);
  EXPECT_FALSE(device_->ReclaimViews());
  ASSERT_EQ(logger.lines.size(), 1u);
  EXPECT_EQ(logger.lines[0],
            "64 view->ref=" + std::to_string(kRefCountBias) + ", liveState=1, logicaStatus=8, renderStatus=2");
  raw->GetFramework()->GetFrameRecord().render_status.store(kFrameStatusIdle);
  // This pass releases the last reference, so the plain pointer must not be used after it.
  EXPECT_TRUE(device_->ReclaimViews());
  SetLogger(nullptr);
}

}  // namespace
}  // namespace vitrel
