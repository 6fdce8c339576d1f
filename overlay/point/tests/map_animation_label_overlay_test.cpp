// The animated label item and overlay: the focus states and their order,
// follow-up segments consumed by the animation's finished event, the shown
// and hidden records (once each), and removal that waits for the exit
// animation (with its time-out).
#include "overlay/point/map_animation_label_overlay.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "glyph/resource/map_resource_cache.h"
#include "lottie/lottie_resource_source.h"
#include "lottie/map_lottie_wrapper.h"
#include "map_modules/base_api/animation/animation_base.h"
#include "map_modules/business/facets/map_business_data_operator_impl.h"
#include "map_modules/business/facets/map_view_facets.h"
#include "overlay/navi/facet/map_overlay_factory.h"
#include "overlay/point/lottie/map_lottie_overlay_item.h"
#include "overlay/point/map_animation_label_overlay_item.h"
#include "overlay/point/map_deepinfo_overlay_item.h"
#include "overlay/point/tests/point_item_test_support.h"
#include "render/framework/layout/layout_parameter.h"

namespace veld {
namespace {

// Frames 0 to 90 at 30 frames a second give a three-second animation of 64 x 32 with no layers.
// The size matters more than the content: the click test needs a screen bound that is not empty.
constexpr char kAnimationJson[] = R"({"ip":0,"op":90,"fr":30,"w":64,"h":32})";
constexpr char kAnimationUri[] = "label-animation";

// The clock hook is a plain function pointer, so the time it reports has to be a global. SetUp
// puts it back to 1000 for each test, and frame() is what moves it on.
int64_t g_labelNow = 0;
int64_t LabelTestNow() { return g_labelNow; }

class NoImages : public orvo::lottie::LottieResourceSource {
 public:
  std::shared_ptr<orvo::lottie::LottieImageAsset> GetImage(const std::string&) override { return nullptr; }
};

// Answers one loaded animation for every request.
class OneBundleCache : public zrc::IMapResourceCache {
 public:
  // Make hands out the raw source through its out-parameter while m_images keeps the reference.
  // The JSON is parsed right here, so the bundle already has its data before an item asks for it.
  OneBundleCache() {
    NoImages* images = nullptr;
    m_images = orvo::lottie::LottieSourceRef::Make(&images);
    m_bundle = vitrel::MakeSmart<zrc::MapLottieBundle>(0, nullptr, 0, 0, 0);
    m_bundle->SetDataFromJson(kAnimationJson, images);
  }
  void Init(vitrel::Framework*, orvo_app::IResourceLoader*, zrc::IMapTextureCache*, zrc::RenderRequestFunc,
            zrc::RenderTimeFunc, zrc::LoaderThreadHop, int32_t, int64_t, int64_t) override {}
  void Uninit() override {}
  // The URI and parameters are ignored, and each caller gets a new handle to the same shared
  // bundle. No loader or thread is involved, so the tests need only run frames, not wait for a
  // load.
  vitrel::SmartPtr<zrc::MapEffectBundle> GenerateBundleAsync(const std::string&, zrc::CZvBundleParams&) override {
    return vitrel::SmartPtr<zrc::MapEffectBundle>(m_bundle.Get());
  }
  std::string ResolveUri(const std::string& uri, uint64_t*, std::shared_ptr<zrc::MapAsyncData>*) override {
    return uri;
  }
  void AddAsyncData(const std::string&, const std::shared_ptr<zrc::MapAsyncData>&) override {}
  const AsyncDataRegistry& GetAsyncDataRegistry() const override { return m_registry; }
  void SetReclaimInterval(int32_t) override {}
  void Reclaim(zrc::ReclaimParameter*) override {}
  vitrel::SmartPtr<zrc::MapEffectBundle> GenerateBundle(const void*, size_t, const zrc::CZvBundleParams&) override {
    return nullptr;
  }
  void OnLoadFailed(uint64_t) override {}

 private:
  // Declared before m_bundle, so on destruction the bundle's handle is released first, while the
  // image source it was given is still referenced.
  orvo::lottie::LottieSourceRef m_images;
  vitrel::SmartPtr<zrc::MapLottieBundle> m_bundle;
  AsyncDataRegistry m_registry;
};

// The Lottie item's display factor is the screen scale / 3: 1 here.
class LabelView : public point_test::PointTestView {
 public:
  float getScreenScale() const override { return 3.0f; }
  bool isAlive() override { return true; }
  // The accessor is const but has to hand out a mutable cache, hence the cast. It is well defined
  // because the fixture's view object is itself not const.
  zrc::IMapResourceCache* getMapResourceCache() const override { return const_cast<OneBundleCache*>(&bundles); }
  OneBundleCache bundles;
};

class AnimationLabelTest : public ::testing::Test {
 protected:
  // The test clock goes in before any overlay or item exists, so no time is taken from the real
  // one. The item joins the overlay before it gets its sub-items, and the ownership test relies on
  // them then having that overlay as owner.
  void SetUp() override {
    g_labelNow = 1000;
    SetAnimationClock(&LabelTestNow);
    m_view.createFacets();
    m_overlay = CreateOverlayByType(kMapOverlayTypeAnimationLabel, false);
    ASSERT_TRUE(m_overlay);
    ASSERT_EQ(kMapOverlayTypeAnimationLabel, m_overlay->getType());
    m_overlay->setMapView(&m_view);
    m_item = CreateOverlayItemByType(kMapOverlayItemTypeAnimationLabel, 0, false);
    ASSERT_TRUE(m_item);
    ASSERT_TRUE(m_overlay->addItem(m_item));
    m_animation = vitrel::MakeSmart<MapLottieOverlayItemProxy>(0, false);
    m_animation->impl()->playback().setScreenPos(true);
    m_animation->impl()->setAnimationPosition(256.0, 256.0, 0.0);
    m_animation->impl()->setGuid(4321);
    m_label = vitrel::MakeSmart<MapDeepInfoOverlayItemProxy>(0, false);
    // Both sub-items go through the same call; the item tells the animation from the label by
    // type.
    label()->setSubItem(m_animation);
    label()->setSubItem(m_label);
  }
  // The items are cleared while the overlay still has its view, then the view is detached. The
  // clock is reset last because it is set process-wide and would otherwise carry over into other
  // tests.
  void TearDown() override {
    m_overlay->clearAll();
    m_overlay->setMapView(nullptr);
    SetAnimationClock(nullptr);
  }
  // The cast is unchecked, so m_item must hold an animation label item. It is looked up on every
  // call, so after the removal test replaces m_item, label() means the new item.
  MapAnimationLabelOverlayItem* label() { return static_cast<MapAnimationLabelOverlayItem*>(m_item->getImpl()); }
  // The clock moves before the layout, so the layout already sees the new time. Passing a large
  // step reaches a time-out in one frame.
  void frame(int64_t advanceMs = 16) {
    g_labelNow += advanceMs;
    m_overlay->getImpl()->Layout(&m_layout);
  }
  // The count is a running total, so tests that use it take a starting value and compare the
  // difference.
  int32_t sent(int32_t type) { return GetMapBusinessDataOperator(&m_view)->getSentCount(type); }
  // The animation reports a finished segment to its listener.
  void finishSegment() {
    // This calls the listener that the label item put on the animation in setSubItem, so the
    // animation must still be attached. No playback time has to pass.
    m_animation->impl()->Listeners().getItemListener()->notify(m_animation.Get(), nullptr,
                                                               kMapOverlayItemEventLottieFinished, nullptr);
  }
  // This is the whole history since the item was made, not just the latest change, so expectations
  // either list everything or cut off what was seen before.
  std::vector<int8_t> applied() { return label()->getAppliedStates(); }

  // Declared first and so destroyed last: the overlay is given a plain pointer to this view.
  LabelView m_view;
  vitrel::LayoutParameter m_layout;
  MapOverlayWrap m_overlay;
  MapOverlayItemWrap m_item;
  vitrel::SmartPtr<MapLottieOverlayItemProxy> m_animation;
  vitrel::SmartPtr<MapDeepInfoOverlayItemProxy> m_label;
};

TEST_F(AnimationLabelTest, SubItemsAreTakenByTheirTypeAndOwnedByTheItemsOverlay) {
  EXPECT_EQ(m_animation, label()->getAnimationItem());
  EXPECT_EQ(m_label, label()->getLabelItem());
  // Only the label item was added to the overlay; the animation gets its owner through setSubItem.
  EXPECT_EQ(m_overlay->getImpl(), m_animation->impl()->getOwnerUnlocked());
  EXPECT_TRUE(m_label->impl()->getDeepInfoFlag()) << "the label's own switch is on";
  EXPECT_EQ(static_cast<OverlayItemListener*>(nullptr) != m_animation->impl()->Listeners().getItemListener(), true);
  // Other kinds are not sub-items; a null handle releases.
  MapOverlayItemWrap point = CreateOverlayItemByType(kMapOverlayItemTypePoint, 0, false);
  label()->setSubItem(point);
  EXPECT_EQ(m_animation, label()->getAnimationItem());
  EXPECT_FALSE(label()->releaseSubItem(point));
  EXPECT_TRUE(label()->releaseSubItem(MapOverlayItemWrap()));
  // The label always goes.
  EXPECT_TRUE(label()->releaseSubItem(m_label));
  EXPECT_FALSE(label()->getLabelItem());
  EXPECT_EQ(nullptr, m_label->impl()->Listeners().getItemListener());
}

TEST_F(AnimationLabelTest, FocusAppliesTheStatesInOrder) {
  // Without a segment table the focus only goes to both sub-items.
  label()->setFocus(true);
  EXPECT_TRUE(applied().empty());
  EXPECT_TRUE(m_label->impl()->isFocus());
  EXPECT_TRUE(m_animation->impl()->isFocus());
  label()->setFocus(false);

  // From here on a segment table exists, so focus changes are recorded as states instead of only
  // being passed to the sub-items.
  label()->resetSegments();
  label()->setSegment(7, "enter", 0);
  label()->setSegment(5, "", 0);  // an empty name hides the animation
  label()->commitSegments();
  struct Step {
    bool focus;
    std::vector<int8_t> states;  // applied by this step
    int8_t state;                // the item's state after it
  };
  // The first focus leaves the item's state at 0 although 3 and 7 were applied, while the same
  // change in the last step ends at 7. A repeated value applies nothing.
  const Step steps[] = {
      {true, {3, 7}, 0},         // the first focus: label on, then the entry segment
      {true, {}, 0},             // the same value keeps the marker
      {false, {4, 8, 1, 5}, 5},  // losing focus without follow-ups
      {true, {2, 6, 3, 7}, 7},   // gaining it again
  };
  size_t seen = 0;
  for (const Step& s : steps) {
    label()->setFocus(s.focus);
    const std::vector<int8_t> all = applied();
    // Cuts out what this step added. After the first step the history is {3, 7} and seen is 2; the
    // second adds nothing; the third makes it {3, 7, 4, 8, 1, 5}, so the part from index 2 is {4,
    // 8, 1, 5}.
    std::vector<int8_t> now(all.begin() + static_cast<std::ptrdiff_t>(seen), all.end());
    seen = all.size();
    EXPECT_EQ(s.states, now) << s.focus;
    EXPECT_EQ(s.state, label()->getState());
    EXPECT_EQ(s.focus, label()->isFocus());
  }
  EXPECT_TRUE(m_label->impl()->isFocus());
  // The third step hid the animation through the empty name of state 5; the named segment of state
  // 7 must have shown it again.
  EXPECT_TRUE(m_animation->impl()->isItemVisible());

  // The first unfocus of a fresh item applies 1 then 5; the empty segment
  // name of 5 hides the animation.
  MapOverlayItemWrap other = CreateOverlayItemByType(kMapOverlayItemTypeAnimationLabel, 0, false);
  auto* fresh = static_cast<MapAnimationLabelOverlayItem*>(other->getImpl());
  auto animation = vitrel::MakeSmart<MapLottieOverlayItemProxy>(0, false);
  fresh->setSubItem(animation);
  fresh->resetSegments();
  fresh->setFocus(false);
  EXPECT_EQ((std::vector<int8_t>{1, 5}), fresh->getAppliedStates());
  EXPECT_FALSE(animation->impl()->isItemVisible());
  fresh->releaseSubItem(animation, false);
}

TEST_F(AnimationLabelTest, AFollowUpSegmentWaitsForTheAnimationsFinishedEvent) {
  label()->resetSegments();
  // The last argument names the state to play before this one, with 0 for none. So focusing
  // applies 6 alone and holds back 3 and 7 until the finished event.
  label()->setSegment(3, "", 6);  // gaining focus first plays the exit of the other side
  label()->setSegment(6, "swap", 0);
  label()->setSegment(7, "enter", 0);
  label()->commitSegments();
  label()->setFocus(false);  // first time: 1, 5
  label()->setFocus(true);   // 6 now, 3 and 7 once it finished
  EXPECT_EQ((std::vector<int8_t>{1, 5, 6}), applied());
  EXPECT_EQ(6, label()->getState());
  finishSegment();
  EXPECT_EQ((std::vector<int8_t>{1, 5, 6, 3, 7}), applied());
  EXPECT_EQ(7, label()->getState());
  // Nothing is pending any more; other event codes are ignored.
  finishSegment();
  // This 7 is an event code and has nothing to do with state 7.
  m_animation->impl()->Listeners().getItemListener()->notify(m_animation.Get(), nullptr, 7, nullptr);
  EXPECT_EQ(5u, applied().size());
}

TEST_F(AnimationLabelTest, ShownAndHiddenRecordsAreSentOnceEach) {
  m_animation->impl()->setLottieResourceUri(kAnimationUri, 0);
  const int32_t shown = sent(kAnimationLabelShownEvent);
  const int32_t hidden = sent(kAnimationLabelHiddenEvent);
  // More frames than the animation needs to become ready, so a record sent on every shown frame
  // would push the count past one.
  for (int i = 0; i < 5; ++i) frame();
  ASSERT_EQ(kAnimationLabelResourceReady, m_animation->impl()->getResourceState());
  EXPECT_EQ(shown + 1, sent(kAnimationLabelShownEvent)) << "once while it stays shown";
  EXPECT_TRUE(label()->isShownEventSent());
  // Switching the events off after the shown record still lets the hidden
  // one out, once.
  label()->setSendEvents(false);
  m_item->setItemVisible(false);
  for (int i = 0; i < 3; ++i) frame();
  EXPECT_EQ(hidden + 1, sent(kAnimationLabelHiddenEvent));
  EXPECT_FALSE(label()->isShownEventSent());
  m_item->setItemVisible(true);
  for (int i = 0; i < 3; ++i) frame();
  // The hidden record cleared the sent mark, so only the switch keeps a second shown record back
  // here.
  EXPECT_EQ(shown + 1, sent(kAnimationLabelShownEvent)) << "events are off";
}

TEST_F(AnimationLabelTest, ClicksHitTheShownAnimationOnlyWhileItIsClickable) {
  m_animation->impl()->setLottieResourceUri(kAnimationUri, 0);
  for (int i = 0; i < 3; ++i) frame();
  double l = 0, t = 0, r = 0, b = 0;
  m_animation->impl()->getScreenBound(l, t, r, b);
  // With an empty bound the centre would be no real target, and the cases that expect a miss would
  // pass without testing anything.
  ASSERT_LT(l, r);
  const double cx = (l + r) / 2, cy = (t + b) / 2;
  struct Case {
    bool clickable, visible;
    double x, y;
    bool hit;
  };
  const Case cases[] = {
      {true, true, cx, cy, true},
      {true, true, r + 50.0, cy, false},  // beside it
      {false, true, cx, cy, false},       // not clickable
      {true, false, cx, cy, false},       // hidden
  };
  // No frame runs between the cases, so the hit test itself has to respect both switches rather
  // than wait for the next layout. Each case sets both, so their order does not matter.
  for (const Case& c : cases) {
    m_animation->impl()->setClickable(c.clickable);
    m_animation->impl()->setItemVisible(c.visible);
    ItemClickResult result;
    EXPECT_EQ(c.hit, label()->hitTestDefault(c.x, c.y, 0, result)) << c.clickable << c.visible << c.x;
  }
}

TEST_F(AnimationLabelTest, RemovalWaitsForTheExitAnimationAndGivesUpAfterItsTimeOut) {
  const int32_t guid = m_item->getGuid();
  ASSERT_EQ(m_item, m_overlay->getItemById(guid));
  struct Case {
    const char* name;
    int32_t ends;  // 0: the animation hides, 1: a segment finishes, 2: nothing (time-out)
  };
  for (const Case& c : {Case{"hidden", 0}, Case{"finished", 1}, Case{"never", 2}}) {
    if (!m_overlay->getItemById(guid)) {
      // A fresh item for the next case.
      m_item = CreateOverlayItemByType(kMapOverlayItemTypeAnimationLabel, 0, false);
      ASSERT_TRUE(m_overlay->addItem(m_item));
      // The new item takes over the old id, so the lookups by guid below work the same in every
      // pass.
      m_item->setGuid(guid);
      m_animation = vitrel::MakeSmart<MapLottieOverlayItemProxy>(0, false);
      m_label = vitrel::MakeSmart<MapDeepInfoOverlayItemProxy>(0, false);
      label()->setSubItem(m_animation);
      label()->setSubItem(m_label);
    }
    const int32_t count = m_overlay->getItemCount();
    ASSERT_TRUE(m_overlay->removeItem(m_item)) << c.name;
    auto* overlay = static_cast<MapAnimationLabelOverlay*>(m_overlay->getImpl());
    EXPECT_EQ(1u, overlay->getWaitingCount()) << c.name;
    EXPECT_FALSE(m_overlay->getItemById(guid)) << "a waiting item is not found";
    EXPECT_EQ(count, m_overlay->getItemCount()) << "but stays in the overlay";
    EXPECT_FALSE(label()->getLabelItem()) << "its label went at once";
    // One second passes without an end signal and the item must still wait. In the "never" case
    // the full time-out is added to this, so it has run out whether it counts from the removal or
    // from this frame.
    frame(1000);
    EXPECT_EQ(1u, overlay->getWaitingCount()) << c.name;
    if (c.ends == 0) m_animation->impl()->setItemVisible(false);
    // Works after the removal because only the label was released at once; the animation keeps its
    // listener while the item waits.
    if (c.ends == 1) finishSegment();
    frame(c.ends == 2 ? kAnimationLabelExitTimeoutMs : 16);
    EXPECT_EQ(0u, overlay->getWaitingCount()) << c.name;
    EXPECT_EQ(count - 1, m_overlay->getItemCount()) << c.name;
    // The test still holds the animation, so its owner pointer must be cleared when the wait ends,
    // or it would go on pointing to an overlay it no longer belongs to.
    EXPECT_EQ(nullptr, m_animation->impl()->getOwnerUnlocked()) << c.name;
  }
}

}  // namespace
}  // namespace veld
