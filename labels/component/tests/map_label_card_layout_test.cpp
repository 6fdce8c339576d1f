/*
 * Checks how a label component lays out its card for one frame: when the card is culled, which
 * scale and context it is handed, when transitions and the custom fade-in start, and how a stored
 * template gets bound. A fixture sets up a real framework with a small view and registers stub
 * view services that the tests adjust through plain fields. Each test sets states, keys or entries
 * first, then runs a layout, then reads the outcome from the component's modes and entries and
 * from the card's last context. The cards are in screen mode, so a world position is already a
 * pixel position and no projection blurs the expected numbers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "labels/component/map_label_component.h"
#include "labels/poi_layout/poi_layout.h"
#include "labels/poi_layout/poi_layout_cache.h"
#include "map_base/poi/point_label_services.h"
#include "render/base/state_ids.h"
#include "render/base/state_machine.h"
#include "render/base/value.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"
#include "render/system/texture.h"

namespace {

using veld::MapLabelComponent;
using veld::MapLabelRenderCtx;

// The view's answers the card layout asks for.
class ViewParameters : public maco::LabelViewParameters {
 public:
  bool HasElevation() const override { return false; }
  bool GetFocusRange(int32_t&, int32_t&, int32_t&) const override { return false; }
  // Both lines are written even when the answer is false, so a test can set them and switch the
  // sky on separately with hasSky.
  bool GetSkyLine(float& first, float& second) const override {
    first = skyFirst;
    second = skySecond;
    return hasSky;
  }
  // An empty xs stands for a view without a curve. The lengths of the two lists are not compared
  // here.
  bool GetScreenHeightScaleCurve(std::vector<float>& outXs, std::vector<float>& outYs) const override {
    outXs = xs;
    outYs = ys;
    return !xs.empty();
  }

  bool hasSky = false;
  float skyFirst = 0.0f;
  // With -1 there is no projected sky line and the plain one in skyFirst counts; a set value such
  // as 20 takes over.
  float skySecond = -1.0f;
  std::vector<float> xs;
  std::vector<float> ys;
};

class StyleTable : public maco::LabelStyleTable {
 public:
  // Just the anchor entry exists; other indexes get null. The entry is a public member, so a test
  // can change it in place.
  const maco::LabelStyleEntry* Entry(int32_t index) const override {
    return index == maco::kCardStyleAnchorEntry ? &entry : nullptr;
  }
  int32_t PrepareTextStyle(int32_t, uint32_t, uint32_t) override { return 0; }
  vitrel::SmartPtr<maco::PointLabelStyle> GetLabelStyle(uint16_t, uint16_t, bool, int32_t, bool) override {
    return vitrel::SmartPtr<maco::PointLabelStyle>();
  }
  maco::LabelStyleEntry entry;
};

// A 200 x 100 view with its label services, and a component whose card is
// placed in screen pixels at its world position (x, y, depth).
class CardFrame {
 public:
  // The framework must be initialised and its state entries set up before the floats are written.
  // Text scale 2 over density 2 gives a card scale of 1, which keeps the expected numbers simple.
  CardFrame() {
    ok = framework.Init();
    framework.GetStateMachine()->SetupEntries();
    framework.GetStateMachine()->SetFloat(0, 2.0f);  // text scale
    framework.GetStateMachine()->SetFloat(1, 2.0f);  // density
    camera = vitrel::MakeSmart<vitrel::Camera>();
    vitrel::CameraViewport viewport;
    viewport.width = 200;
    viewport.height = 100;
    camera->SetViewport(viewport);
    if (ok) framework.GetRenderView()->SetCamera(camera.Get(), nullptr);
    services.parameters = &view;
    services.styles = &styles;
    // The services are registered by address, so a test can still change the view or add icons
    // after construction and the next layout sees it.
    maco::SetPointLabelServices(&framework, &services);
    param = std::make_unique<vitrel::LayoutParameter>(&framework);
    param->BeginFrame();
    // The inline layout gives the component a card of its own, so most tests need no template
    // store.
    component.SetLayoutXml("<div style='width:128px;height:32px'/>", 1.0f);
    component.cardMode = veld::kCardModeScreen;
  }
  // The services are taken back while the framework is still up, and the layout parameter, which
  // was built on the framework, goes before Uninit.
  ~CardFrame() {
    maco::SetPointLabelServices(&framework, nullptr);
    param.reset();
    framework.Uninit();
  }

  // Runs one layout at the given place and returns LayoutCard's answer. Without a context from the
  // caller a default one is used, which lives only for this call.
  bool Layout(double x, double y, double z, MapLabelRenderCtx* ctx = nullptr) {
    component.worldPosition = vitrel::Vector3d{x, y, z};
    MapLabelRenderCtx fallback;
    return component.LayoutCard(param.get(), ctx != nullptr ? ctx : &fallback, screen);
  }
  // The slot's entry must exist, as it is not checked, and its card is null until something has
  // made one; the tests call this after a successful layout.
  veld::CMapCardComponent* Card(int32_t slot) {
    return static_cast<veld::CMapCardComponent*>(component.entries().entry(slot)->card.Get());
  }

  // Holds the result of Init. A constructor cannot use ASSERT_TRUE, so each test checks this
  // before it lays anything out.
  bool ok = false;
  vitrel::Framework framework;
  vitrel::SmartPtr<vitrel::Camera> camera;
  ViewParameters view;
  StyleTable styles;
  maco::PointLabelServices services;
  std::unique_ptr<vitrel::LayoutParameter> param;
  // Declared after the framework, view and services, so it is destroyed before them.
  MapLabelComponent component{true};
  vitrel::Vector3f screen{0.0f, 0.0f, 0.0f};
};

// Inside the curve the value is interpolated: 0.4 lies halfway between 0.2 and 0.6, so the result
// is halfway between 1 and 2, that is 1.5. Outside the curve the nearest end value holds, and an
// unusable curve gives the neutral scale 1. The single point has the value 3 so that a result of 1
// can only come from that fallback.
TEST(LabelCardLayoutTest, ScreenHeightScaleCurve) {
  const std::vector<float> xs = {0.2f, 0.6f};
  const std::vector<float> ys = {1.0f, 2.0f};
  struct Case {
    std::vector<float> xs;
    std::vector<float> ys;
    float x;
    float expected;
  };
  const Case cases[] = {
      {xs, ys, -0.1f, 1.0f},
      {xs, ys, 0.1f, 1.0f},
      {xs, ys, 0.2f, 1.0f},
      {xs, ys, 0.4f, 1.5f},
      {xs, ys, 0.6f, 2.0f},
      {xs, ys, 0.9f, 2.0f},
      {xs, ys, 1.5f, 2.0f},
      {{0.5f}, {3.0f}, 0.5f, 1.0f},                          // one point is no curve
      {xs, {1.0f, 2.0f, 3.0f}, 0.4f, 1.0f},                  // lengths differ
      {{0.8f, 0.2f, 0.9f}, {1.0f, 2.0f, 3.0f}, 0.5f, 1.0f},  // unsorted: no pair holds x
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.expected, veld::ScreenHeightScale(c.xs, c.ys, c.x)) << c.x;
}

// The anchor may lie well past the 200 x 100 view before the card is culled: 298.5 still passes
// and 300 does not. Depth 1 itself is still drawn, while 1.01 and -0.01 are not.
TEST(LabelCardLayoutTest, CardIsCulledOutsideTheViewSkyAndDepth) {
  struct Case {
    const char* what;
    double x;
    double y;
    double z;
    bool sky;
    bool laidOut;
  };
  const Case cases[] = {
      {"inside", 100.0, 50.0, 0.5, false, true},
      {"right edge", 300.0, 50.0, 0.5, false, false},
      {"just inside the right edge", 298.5, 50.0, 0.5, false, true},
      {"below the view", 100.0, 150.0, 0.5, false, false},
      {"depth above 1", 100.0, 50.0, 1.01, false, false},
      {"depth below 0", 100.0, 50.0, -0.01, false, false},
      {"depth 1", 100.0, 50.0, 1.0, false, true},
      {"above the sky line", 100.0, 19.0, 0.5, true, false},
      {"on the sky line", 100.0, 20.0, 0.5, true, true},
  };
  for (const Case& c : cases) {
    // A new frame for each case keeps laidOut and the card entries of one case out of the next.
    CardFrame frame;
    ASSERT_TRUE(frame.ok);
    frame.view.hasSky = c.sky;
    // The plain line at 5 would let y = 19 through, since y grows downwards, so the culled case
    // proves that the line at 20 was used.
    frame.view.skyFirst = 5.0f;
    frame.view.skySecond = 20.0f;  // the projected sky's line wins when set
    EXPECT_EQ(c.laidOut, frame.Layout(c.x, c.y, c.z)) << c.what;
    EXPECT_EQ(c.laidOut ? 1 : 0, frame.component.laidOut) << c.what;
    if (c.laidOut) {
      // A screen card's position passes through unprojected, so the returned point must equal the
      // input.
      EXPECT_FLOAT_EQ(static_cast<float>(c.x), frame.screen.x) << c.what;
      EXPECT_FLOAT_EQ(static_cast<float>(c.z), frame.screen.z) << c.what;
    }
  }

  // Above the sky line: the plain line counts when there is no projected
  // one, and labels above the horizon or fixed cards ignore it.
  CardFrame frame;
  ASSERT_TRUE(frame.ok);
  frame.view.hasSky = true;
  frame.view.skyFirst = 30.0f;
  frame.view.skySecond = -1.0f;
  EXPECT_FALSE(frame.Layout(100.0, 25.0, 0.5));
  // Nothing else changes between the two layouts, so the flag alone turns the culled card at y =
  // 25, above the line at 30, into a drawn one.
  frame.component.aboveHorizon = 1;
  EXPECT_TRUE(frame.Layout(100.0, 25.0, 0.5));
}

TEST(LabelCardLayoutTest, HiddenCardWithoutWorkIsNotDrawnAndDropsItsFromKey) {
  CardFrame frame;
  ASSERT_TRUE(frame.ok);
  frame.component.modes().displayMode = veld::kDisplayHidden;
  // A from key is planted so the test can see that it is cleared even though the layout returns
  // false.
  frame.component.modes().fromKey.state = 1;
  EXPECT_FALSE(frame.Layout(100.0, 50.0, 0.5));
  EXPECT_EQ(veld::kCardStateNone, frame.component.modes().fromKey.state);
  EXPECT_EQ(0, frame.component.laidOut);

  // A prepared card record without a style record is not drawn either.
  CardFrame styled;
  ASSERT_TRUE(styled.ok);
  veld::LabelCardInfo info;
  // The record keeps its default fields; the transition test below sets prepared to 0 to get past
  // this same check.
  styled.component.SetCardInfo(&info);
  EXPECT_FALSE(styled.Layout(100.0, 50.0, 0.5));
}

TEST(LabelCardLayoutTest, ScreenCardScaleAndHandOver) {
  CardFrame frame;
  ASSERT_TRUE(frame.ok);
  frame.view.xs = {0.0f, 1.0f};
  frame.view.ys = {1.0f, 3.0f};
  // NoteLayoutScale raises the level to jumped only from clean, so the component starts clean here
  // to show that the first layout causes no jump and the later scale change does.
  frame.component.dirtyLevel = veld::kCardClean;
  MapLabelRenderCtx ctx;
  ctx.scale = 2.0f;
  ctx.thirdFlag = 1;
  // With y = 50 in a view 100 high the curve is read at 0.5 and gives 2; times the context's scale
  // 2 that makes the 4 expected below. The depth 0.25 differs from the other inputs, so a mix-up
  // would show.
  ASSERT_TRUE(frame.Layout(100.0, 50.0, 0.25, &ctx));
  veld::CMapCardComponent* card = frame.Card(0);
  // Text scale 2 over density 2: the fixed-mode scale 1 is the card's.
  EXPECT_FLOAT_EQ(1.0f, card->pose().scale());
  EXPECT_EQ(4, card->pose().renderMode());
  EXPECT_EQ(veld::kCardClean, frame.component.dirtyLevel);
  EXPECT_FLOAT_EQ(100.0f, card->pose().getScreenPosition().x);
  EXPECT_EQ(&frame.component, card->links().owner());
  // The context: the frame's scale times the curve at y / height = 0.5,
  // the third flag with the depth; a screen card takes no anchor.
  EXPECT_FLOAT_EQ(4.0f, card->record().lastContext().scale);
  EXPECT_EQ(1, card->record().lastContext().thirdFlag);
  EXPECT_FLOAT_EQ(0.25f, card->record().lastContext().depth);
  EXPECT_EQ(0, card->record().lastContext().fadeRequest);
  EXPECT_FALSE(card->record().lastContext().hasAnchorOffset);
  EXPECT_TRUE(card->display().isShown());
  EXPECT_EQ(veld::kPhaseSettled, frame.component.modes().displayPhase);

  // A new text scale makes the card jump.
  frame.framework.GetStateMachine()->SetFloat(0, 3.0f);
  // Text scale 3 over density 2 makes 1.5.
  ASSERT_TRUE(frame.Layout(100.0, 50.0, 0.25, &ctx));
  EXPECT_EQ(veld::kCardJumped, frame.component.dirtyLevel);
  EXPECT_FLOAT_EQ(1.5f, card->pose().scale());
  EXPECT_FLOAT_EQ(1.5f, frame.component.lastFixedScale);
}

// Icons of the view: records the URIs asked for; has no image yet.
class LoadingIcons : public maco::CardIconSource {
 public:
  vitrel::SmartPtr<vitrel::Texture> CardIcon(const std::string& uri) override {
    asked.push_back(uri);
    return vitrel::SmartPtr<vitrel::Texture>();
  }
  std::vector<std::string> asked;
};

TEST(LabelCardLayoutTest, CardGetsItsScreenPlaceAndAsksTheViewForItsIcon) {
  CardFrame frame;
  ASSERT_TRUE(frame.ok);
  LoadingIcons icons;
  frame.services.icons = &icons;
  ASSERT_TRUE(frame.Layout(120.0, 40.0, 0.5));
  veld::CMapCardComponent* card = frame.Card(0);
  const veld::MarkerRenderContext& context = card->record().lastContext();
  ASSERT_TRUE(context.hasScreenAnchor);
  EXPECT_FLOAT_EQ(120.0f, context.screenAnchor.x);
  EXPECT_FLOAT_EQ(40.0f, context.screenAnchor.y);
  EXPECT_FLOAT_EQ(200.0f, context.screenWidth);
  EXPECT_FLOAT_EQ(100.0f, context.screenHeight);
  // Without an icon URI nothing is asked; with one, every frame asks until
  // the image is there, and no icon is drawn meanwhile.
  EXPECT_TRUE(icons.asked.empty());
  // The card was made by the first layout; giving it content now makes the next two layouts the
  // first that have a URI to ask for.
  card->setContent("Cafe", "asset://icons/poi_1.png");
  ASSERT_TRUE(frame.Layout(120.0, 40.0, 0.5));
  ASSERT_TRUE(frame.Layout(120.0, 40.0, 0.5));
  // Two layouts with a URI give exactly two requests, so the comparison fails both when a request
  // is skipped and when one is doubled.
  EXPECT_EQ((std::vector<std::string>{"asset://icons/poi_1.png", "asset://icons/poi_1.png"}), icons.asked);
  EXPECT_FALSE(card->iconDrawn());
}

// A transition needs a from key and a current key that differ, and a record that does not hold the
// card. The keys are planted directly, as if an earlier step had chosen the new state.
TEST(LabelCardLayoutTest, ChangedStateStartsATransitionOnTheNewCard) {
  struct Case {
    int32_t from;
    int32_t to;
    bool hold;
    bool starts;
    uint32_t flags;
  };
  const Case cases[] = {
      {0, veld::kCardStateSelected, false, true, 0},
      {veld::kCardStateSelected, 0, false, true, 0},
      {1, veld::kCardStateSelected, true, false, 0},  // a held card keeps state 1 without a change
      {0, 0, false, false, 0},                        // same key: no change
  };
  for (const Case& c : cases) {
    CardFrame frame;
    ASSERT_TRUE(frame.ok);
    veld::LabelCardInfo info;
    // With prepared left on, the missing style record would keep the card from being drawn, and
    // the layout would return false.
    info.prepared = 0;  // no style wanted for this card
    info.hold = c.hold ? 1 : 0;
    frame.component.SetCardInfo(&info);
    frame.component.entries().binder.setName("Cafe", nullptr, false);
    // Cards for both states, each with its own template.
    for (int32_t state : {c.from, c.to}) {
      veld::PointStateDetail key;
      key.state = state;
      veld::CardEntry* entry = veld::Find(frame.component.entries(), key, false);
      ASSERT_NE(nullptr, entry);
      frame.component.EnsureCardComponent(*entry, 1.0f);
      static_cast<veld::CMapCardComponent*>(entry->card.Get())->setContent("Cafe", "");
      // Different states get different template ids, for example 100 for state 0 and 101 for state
      // 1, so a changed state also means a changed template.
      entry->templateId = 100 + state;
      entry->bound = 1;
    }
    frame.component.modes().fromKey.state = c.from;
    frame.component.modes().currentKey.state = c.to;
    ASSERT_TRUE(frame.Layout(100.0, 50.0, 0.5)) << c.from << "->" << c.to;
    veld::PointStateDetail current;
    current.state = c.to;
    // The new state's card is the one looked at, since the transition runs on it and not on the
    // card being left.
    auto* drawn =
        static_cast<veld::CMapCardComponent*>(veld::Find(frame.component.entries(), current, false)->card.Get());
    EXPECT_EQ(c.starts, drawn->display().hasTransition()) << c.from << "->" << c.to;
    EXPECT_EQ(c.starts ? veld::kPhaseTransition : veld::kPhaseSettled, frame.component.modes().displayPhase);
    if (c.starts) {
      // The modes remember both ends of the transition, which matters because fromKey itself is
      // cleared in the same frame.
      EXPECT_EQ(c.from, frame.component.modes().transitionFromKey.state);
      EXPECT_EQ(c.to, frame.component.modes().transitionKey.state);
      EXPECT_EQ(c.flags, drawn->display().transitionFlags());
    }
    // The from key is used up by the frame.
    EXPECT_EQ(veld::kCardStateNone, frame.component.modes().fromKey.state);
  }
}

// The fade-in starts when it is enabled and the label's id is not empty and equals the wanted one;
// two empty ids do not count as a match. The frame count does not decide the start but the forced
// fade request: with 3 frames it is 1, with 2 it stays 0.
TEST(LabelCardLayoutTest, CustomFadeInStartsOnceForTheNamedPoi) {
  struct Case {
    const char* poi;
    const char* wanted;
    bool enabled;
    int32_t frames;
    bool started;
    int32_t fadeRequest;
  };
  const Case cases[] = {
      {"B001", "B001", true, 3, true, 1},
      {"B001", "B001", true, 2, true, 0},  // started, but too early to force the fade-in
      // (the card's fade takes the pending custom fade-in during its layout)
      {"B001", "B002", true, 3, false, 0},
      {"B001", "B001", false, 3, false, 0},
      {"", "", true, 3, false, 0},
  };
  for (const Case& c : cases) {
    CardFrame frame;
    ASSERT_TRUE(frame.ok);
    vitrel::StateMachine* states = frame.framework.GetStateMachine();
    vitrel::Value wanted;
    wanted.SetString(c.wanted);
    // The states are written before the single layout, which is where they take effect.
    states->SetValue(41, wanted);
    states->SetBool(225, c.enabled);
    states->SetInt(8, c.frames);
    frame.component.poiId = c.poi;
    ASSERT_TRUE(frame.Layout(100.0, 50.0, 0.5)) << c.poi << " " << c.wanted;
    EXPECT_EQ(c.started ? 1 : 0, frame.component.customFadeInStarted) << c.poi << " " << c.wanted;
    EXPECT_EQ(c.fadeRequest, frame.Card(0)->record().lastContext().fadeRequest) << c.poi << " " << c.wanted;
  }
}

TEST(LabelCardLayoutTest, CurrentTemplateIsBoundFromTheStoreBeforeLayout) {
  CardFrame frame;
  ASSERT_TRUE(frame.ok);
  veld::PoiLayoutCache store(nullptr);
  store.Init(nullptr, nullptr);
  auto templatePart = vitrel::MakeSmart<veld::PoiLayoutTemplate>();
  auto layout = vitrel::MakeSmart<veld::PoiLayout>(templatePart, vitrel::MakeSmart<veld::PoiLayoutData>());
  // The id 9 ties things together: the store keeps the layout under it, and the entry below asks
  // for it through templateId.
  store.Put(9, layout.Get());
  frame.component.modes().currentKey.state = veld::kCardStateSelected;
  veld::CardEntry* entry = veld::Find(frame.component.entries(), frame.component.modes().currentKey, false);
  ASSERT_NE(nullptr, entry);
  entry->templateId = 9;
  // The entry starts out waiting and without a card, so the layout itself has to fetch and bind
  // the template.
  entry->waiting = 1;

  // No store: nothing to draw, the card stays missing.
  EXPECT_TRUE(frame.Layout(100.0, 50.0, 0.5));
  EXPECT_FALSE(entry->card);
  EXPECT_EQ(0, frame.component.laidOut);

  frame.component.cardDataStore = &store;
  EXPECT_TRUE(frame.Layout(120.0, 40.0, 0.5));
  auto* card = static_cast<veld::CMapCardComponent*>(entry->card.Get());
  ASSERT_NE(nullptr, card);
  // Comparing the pointers shows that the card uses the stored template object itself, not an
  // equal copy.
  EXPECT_EQ(templatePart.Get(), card->layoutTemplate());
  EXPECT_EQ(1, entry->bound);
  // A successful bind ends the waiting; CollectRectsFor would otherwise refuse rectangles for this
  // entry.
  EXPECT_EQ(0, entry->waiting);
  EXPECT_EQ(1, frame.component.laidOut);
  EXPECT_TRUE(card->display().isShown());
}

}  // namespace
