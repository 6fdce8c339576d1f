// The per-frame pass of a card given by a layout text, without a GPU: the
// gates that stop a frame before or after the render hooks, the auto-scale
// limit and the highlight alpha. One framework with a camera serves every
// case.
#include "map_modules/components/card_component/card_layout_pass.h"

#include <gtest/gtest.h>

#include <string>

#include "map_modules/components/card_component/card_animation.h"
#include "map_modules/components/card_content/map_marker_render_ctx.h"
#include "map_modules/components/card_content/tests/recording_texture_cache.h"
#include "map_modules/components/map_card_component.h"
#include "render/framework/framework.h"
#include "render/framework/layout/layout_parameter.h"
#include "render/framework/render_view.h"
#include "render/math/camera.h"

namespace veld {
namespace {

constexpr char kBox[] = "<div style='width:20px;height:10px;background-color:#ff0000'/>";

float FixedScale(void* arg, vitrel::Framework*, const float*, bool) { return *static_cast<float*>(arg); }

class CardLayoutPassTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    framework_ = new vitrel::Framework();
    ASSERT_TRUE(framework_->Init());
    camera_ = vitrel::MakeSmart<vitrel::Camera>(0);
    vitrel::CameraViewport viewport;
    viewport.width = 64;
    viewport.height = 64;
    camera_->SetViewport(viewport);
    framework_->GetRenderView()->SetCamera(camera_.Get(), nullptr);
  }
  static void TearDownTestSuite() {
    framework_->GetRenderView()->SetCamera(nullptr, nullptr);
    camera_.Reset();
    framework_->Uninit();
    delete framework_;
  }

  static vitrel::SmartPtr<CMapCardComponent> Card() {
    auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    card->setLayoutXML(kBox, 1.0f, 0.5f, 0.5f);
    card->pose().setScreenPosition(32.0f, 32.0f, 0.0f);
    card->setRenderMode(kCardPlaceScreen, 0);
    return card;
  }

  static vitrel::Framework* framework_;
  static vitrel::SmartPtr<vitrel::Camera> camera_;
};
vitrel::Framework* CardLayoutPassTest::framework_ = nullptr;
vitrel::SmartPtr<vitrel::Camera> CardLayoutPassTest::camera_;

TEST_F(CardLayoutPassTest, GatesStopTheFrameBeforeOrAroundTheRenderHooks) {
  struct Case {
    const char* what;
    bool drawEnabled = true;
    float autoScale = 1.0f;   // what the perspective callback answers
    bool fixedScale = false;  // stateBool55
    float depth = 0.0f;
    int32_t layer = 0;
    bool drawn = true;
    int32_t hooks = 1;    // begin and end calls each
    float factor = 1.0f;  // the auto-scale factor afterwards
    bool staticCard = false;
  };
  Case cases[] = {
      {"plain frame"},
      {"not enabled", false, 1.0f, false, 0.0f, 0, false, 0},
      {"auto scale at the limit", true, 0.1f, false, 0.0f, 0, true, 1, 0.1f},
      {"auto scale below the limit", true, 0.0999f, false, 0.0f, 0, false, 0, 0.0999f},
      {"fixed scale ignores the callback", true, 0.05f, true, 0.5f, 0, true, 1, 1.0f},
      {"fixed scale at the depth limit", true, 1.0f, true, 1.0f, 0, false, 0},
      {"a static card has no depth limit", true, 1.0f, true, 1.0f, 0, true, 1, 1.0f, true},
      {"a layer beyond the card's", true, 1.0f, false, 0.0f, 1, false, 0},
  };
  for (Case& c : cases) {
    auto card = Card();
    card->pose().setScreenPosition(32.0f, 32.0f, c.depth);
    card->layouts().setCurrentLayer(c.layer);
    card->control().staticCard = c.staticCard;
    MapMarkerRenderCtx ctx;
    ctx.drawEnabled = c.drawEnabled;
    ctx.stateBool55 = c.fixedScale;
    ctx.perspectiveScale = &FixedScale;
    ctx.perspectiveScaleArg = &c.autoScale;
    vitrel::LayoutParameter layout(framework_);
    layout.BeginFrame();
    EXPECT_EQ(c.drawn, RunCardLayoutPass(*card, &layout, ctx)) << c.what;
    EXPECT_EQ(c.hooks, card->renderBase().beginCount()) << c.what;
    EXPECT_EQ(card->renderBase().beginCount(), card->renderBase().endCount()) << c.what;
    EXPECT_FLOAT_EQ(c.factor, card->pose().autoScaleFactor()) << c.what;
    EXPECT_EQ(c.drawn ? kCardStageDrawn : (c.drawEnabled ? kCardStageLayout : kCardStageLayout),
              card->layouts().buildStage())
        << c.what;
  }
}

TEST_F(CardLayoutPassTest, TheControlFollowsTheCardAndTheHighlightDimsIt) {
  auto card = Card();
  card->pose().setPosition(1.0, 2.0, 3.0);
  card->pose().setRotationZ(90.0f);
  MapMarkerRenderCtx ctx;
  ctx.screenOffsetX = 4;
  ctx.screenOffsetY = -6;
  ctx.highlighted = true;
  ctx.floatParam47 = 0.5f;
  vitrel::LayoutParameter layout(framework_);
  layout.BeginFrame();
  ASSERT_TRUE(RunCardLayoutPass(*card, &layout, ctx));
  const MapCardControl& control = card->control();
  EXPECT_DOUBLE_EQ(2.0, control.worldPosition[1]);
  // Screen cards keep their position; the pixel offset is added.
  EXPECT_FLOAT_EQ(36.0f, control.screenPosition[0]);
  EXPECT_FLOAT_EQ(26.0f, control.screenPosition[1]);
  EXPECT_FLOAT_EQ(card->pose().getRotationZ(), control.cardRotation[2]);
  EXPECT_FLOAT_EQ(0.5f, control.alpha);
}

// Every world point lands at (5, 7) on the screen.
bool ProjectToFiveSeven(void*, const double*, bool, bool, float out[3]) {
  out[0] = 5.0f;
  out[1] = 7.0f;
  out[2] = 0.0f;
  return true;
}

// With a projection a world-anchored card drawn onto the screen stands
// where its world position projects; one drawn into its frame buffer, like
// a screen card, keeps the screen point its owner gave (exit boards give
// none in the world).
TEST_F(CardLayoutPassTest, OnlyWorldCardsDrawnOntoTheScreenAreProjected) {
  struct Case {
    int32_t mode;
    bool frameBuffer;
    float x, y;
    const char* what;
  };
  const Case cases[] = {
      {kCardPlaceWorld, false, 5.0f + 4.0f, 7.0f - 6.0f, "world-anchored, onto the screen"},
      {kCardPlaceWorld, true, 32.0f + 4.0f, 32.0f - 6.0f, "world-anchored, into its frame buffer"},
      {kCardPlaceScreen, false, 32.0f + 4.0f, 32.0f - 6.0f, "a screen card"},
  };
  for (const Case& c : cases) {
    auto card = Card();
    card->setRenderMode(c.mode, 0);
    if (c.frameBuffer) {
      MapMarkerRenderBase& base = card->renderBase();
      base.setFeatures(base.features() | kMarkerFeatureFbo);
      base.setFboDrawCount(kCardPlaceFbo, 0);
      ASSERT_TRUE(base.hasFbo()) << c.what;
    }
    MapMarkerRenderCtx ctx;
    ctx.project = &ProjectToFiveSeven;
    ctx.screenOffsetX = 4;
    ctx.screenOffsetY = -6;
    vitrel::LayoutParameter layout(framework_);
    layout.BeginFrame();
    RunCardLayoutPass(*card, &layout, ctx);
    EXPECT_FLOAT_EQ(c.x, card->control().screenPosition[0]) << c.what;
    EXPECT_FLOAT_EQ(c.y, card->control().screenPosition[1]) << c.what;
  }
}

TEST_F(CardLayoutPassTest, ACardWaitingForItsImagesDrawsNothingUntilTheyArrive) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->setLayoutXML(
      "<div style='width:20px;height:10px;background-color:#ff0000;"
      "background-image:url(https://img.example/a.png#ninepatch)'/>",
      1.0f, 0.5f, 0.5f);
  card->pose().setScreenPosition(32.0f, 32.0f, 0.0f);
  MapMarkerRenderCtx ctx;
  vitrel::LayoutParameter layout(framework_);
  layout.BeginFrame();
  EXPECT_FALSE(RunCardLayoutPass(*card, &layout, ctx));
  EXPECT_EQ(0, card->renderBase().beginCount());
  EXPECT_FALSE(RunCardLayoutPass(*card, &layout, ctx));  // retried, still waiting
  card->layouts().resources().backgroundReady().markReady("https://img.example/a.png#ninepatch");
  card->resourcesArrived();
  EXPECT_TRUE(RunCardLayoutPass(*card, &layout, ctx));
  EXPECT_EQ(1, card->renderBase().endCount());
}

// A waiting card asks its image source again on every pass; the pass that
// finds everything there builds it anew at its size, and it draws from the
// next pass on.
TEST_F(CardLayoutPassTest, TheResourceGateAsksTheImageSourceAndRebuildsTheCardOnArrival) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  RecordingTextureCache cache;
  card->layouts().resources().setTextureCache(&cache);
  card->setLayoutXML(
      "<div style='width:20px;height:10px;background-color:#ff0000;"
      "background-image:url(https://img.example/a.png#ninepatch)'/>",
      1.0f, 0.5f, 0.5f);
  card->pose().setScreenPosition(32.0f, 32.0f, 0.0f);
  MapMarkerRenderCtx ctx;
  vitrel::LayoutParameter layout(framework_);
  layout.BeginFrame();
  for (size_t pass = 1; pass <= 2; ++pass) {
    EXPECT_FALSE(RunCardLayoutPass(*card, &layout, ctx));
    EXPECT_EQ(pass, cache.uris.size());
    EXPECT_EQ(kCardStageWaiting, card->layouts().buildStage());
    EXPECT_FLOAT_EQ(1.0f, card->getWidth());
  }
  card->layouts().resources().backgroundReady().markReady("https://img.example/a.png#ninepatch");
  EXPECT_FALSE(RunCardLayoutPass(*card, &layout, ctx));
  EXPECT_NE(kCardStageWaiting, card->layouts().buildStage());
  EXPECT_FLOAT_EQ(20.0f, card->getWidth());
  EXPECT_EQ(0, card->renderBase().beginCount());
  EXPECT_TRUE(RunCardLayoutPass(*card, &layout, ctx));
  EXPECT_EQ(1, card->renderBase().endCount());
}

TEST_F(CardLayoutPassTest, WithTheCullCheckAnImageStillLoadingKeepsTheHooksBalancedAndDrawsNothing) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  // Sized by its box, the image does not hold the build back; its node has
  // no texture yet.
  card->setLayoutXML(
      "<div style='width:20px;height:10px;background-color:#ff0000'>"
      "<img src='https://img.example/i.png' style='width:100%;height:100%'/></div>",
      1.0f, 0.5f, 0.5f);
  card->pose().setScreenPosition(32.0f, 32.0f, 0.0f);
  vitrel::LayoutParameter layout(framework_);
  layout.BeginFrame();
  MapMarkerRenderCtx ctx;
  EXPECT_TRUE(RunCardLayoutPass(*card, &layout, ctx));  // without the check the rest draws
  card->pose().setCullCheckEnabled(true);
  for (int frame = 0; frame < 2; ++frame) {
    EXPECT_FALSE(RunCardLayoutPass(*card, &layout, ctx)) << frame;  // retried every frame
  }
  EXPECT_EQ(3, card->renderBase().beginCount());
  EXPECT_EQ(3, card->renderBase().endCount());
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

class CardTransitionPassTest : public CardLayoutPassTest {
 protected:
  void Start(CMapCardComponent& card) {
    card.transitions().setPlayers([this] { return std::make_unique<CardClockSetPlayer>([this] { return now_; }); });
    card.setLayoutXML("<div id='box' style='width:20px;height:10px;background-color:#ff0000'/>", 1.0f, 0.5f, 0.5f);
    ASSERT_TRUE(card.transitions().setupNodeAnimation(card.layouts(), 1, false, false));
    EXPECT_TRUE(card.layouts().root().children().empty());
    card.setLayoutXML("<div id='box' style='width:30px;height:12px;background-color:#00ff00'/>", 1.0f, 0.5f, 0.5f);
  }
  double now_ = 0.0;
};

TEST_F(CardTransitionPassTest, AContentChangeDrawsBothTreesUntilTheTransitionEnds) {
  auto card = Card();
  Start(*card);
  vitrel::LayoutParameter layout(framework_);
  layout.BeginFrame();
  MapMarkerRenderCtx ctx;
  ASSERT_TRUE(RunCardLayoutPass(*card, &layout, ctx));
  ASSERT_TRUE(card->hasPendingAnimations());
  EXPECT_FALSE(card->transitions().animator()->rebuild());
  // The old box is drawn by the new one's morph; only its frame changes.
  EXPECT_TRUE(card->transitions().animator()->oldTree(false)->children()[0]->isAnimationOwned());
  EXPECT_NE(nullptr, card->transitions().animator()->toSet()->find("box"));
  now_ = card->transitions().animator()->transitionTime() * 0.5;
  ASSERT_TRUE(RunCardLayoutPass(*card, &layout, ctx));
  EXPECT_TRUE(card->transitions().has());
  EXPECT_FLOAT_EQ(1.0f, card->control().alpha);
  now_ = card->transitions().animator()->transitionTime() * 2.0;
  ASSERT_TRUE(RunCardLayoutPass(*card, &layout, ctx));
  EXPECT_FALSE(card->transitions().has());
  // A second start without nodes to leave drops any transition.
  auto empty = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  EXPECT_FALSE(empty->transitions().setupNodeAnimation(empty->layouts(), 1, false, false));
}

TEST_F(CardTransitionPassTest, HighlightChangesDimOrBrightenTheCardThroughATransition) {
  auto card = Card();
  card->transitions().setPlayers([this] { return std::make_unique<CardClockSetPlayer>([this] { return now_; }); });
  vitrel::LayoutParameter layout(framework_);
  layout.BeginFrame();
  struct Frame {
    bool highlighted;
    double at;
    int32_t state;  // of the transition after the frame; 0 none
    float alpha;
  };
  const Frame frames[] = {
      {true, 0.0, 0, 0.5f},                           // the first frame starts none
      {false, 0.0, kCardAnimStateUnhighlight, 1.0f},  // leaving: brightens
      {false, 1000.0, 0, 1.0f},                       // done
      {true, 1000.0, kCardAnimStateHighlight, 1.0f},  // entering: the fade dims
      {true, 2000.0, 0, 1.0f},                        // the frame that finds the fade done still draws it
      {true, 2000.0, 0, 0.5f},
  };
  for (const Frame& f : frames) {
    SCOPED_TRACE(f.at);
    now_ = f.at;
    MapMarkerRenderCtx ctx;
    ctx.highlighted = f.highlighted;
    ctx.floatParam47 = 0.5f;
    ASSERT_TRUE(RunCardLayoutPass(*card, &layout, ctx));
    EXPECT_EQ(f.state != 0, card->transitions().has());
    if (f.state != 0) EXPECT_EQ(f.state, card->transitions().animator()->state());
    EXPECT_FLOAT_EQ(f.alpha, ctx.alpha);
    EXPECT_FALSE(card->layouts().root().children().empty());
  }
}

// A transition plays where the card may animate: not with animations off,
// not on a static card (drawn as built), and a card of the cascade kind
// only under the map's animation flag, which other kinds do not need.
TEST_F(CardTransitionPassTest, TheTransitionPlaysOnlyWhereTheCardMayAnimate) {
  vitrel::LayoutParameter layout(framework_);
  layout.BeginFrame();
  struct Case {
    const char* what;
    int32_t kind;
    uint8_t mapFlag;
    bool staticCard;
    bool off;
    bool animated;
  };
  const Case cases[] = {
      {"a plain card", 0, kCardMapFlagAnimated, false, false, true},
      {"animations off", 0, kCardMapFlagAnimated, false, true, false},
      {"a static card", 0, kCardMapFlagAnimated, true, false, false},
      {"a cascade card under the map's flag", kCardKindCascade, kCardMapFlagAnimated, false, false, true},
      {"a cascade card without it", kCardKindCascade, 0, false, false, false},
      {"another kind without it", 0, 0, false, false, true},
  };
  for (const Case& c : cases) {
    auto card = Card();
    card->links().setCardKind(c.kind);
    Start(*card);
    card->control().staticCard = c.staticCard;
    MapMarkerRenderCtx ctx;
    ctx.mapFlag = c.mapFlag;
    ctx.animationsOff = c.off;
    EXPECT_EQ(c.animated, CardAnimationAllowed(*card, ctx)) << c.what;
    ASSERT_TRUE(RunCardLayoutPass(*card, &layout, ctx)) << c.what;
    EXPECT_EQ(c.animated, card->transitions().has()) << c.what;
    // The new tree is drawn either way.
    EXPECT_FALSE(card->layouts().root().children().empty()) << c.what;
  }
}

TEST_F(CardTransitionPassTest, AnimationsOffDropTheTransitionAndAHighlightFadeKeepsTheAlpha) {
  vitrel::LayoutParameter layout(framework_);
  layout.BeginFrame();
  {
    auto card = Card();
    Start(*card);
    MapMarkerRenderCtx ctx;
    ctx.animationsOff = true;
    ASSERT_TRUE(RunCardLayoutPass(*card, &layout, ctx));
    EXPECT_FALSE(card->transitions().has());
  }
  struct Case {
    int32_t state;
    float alpha;
  };
  for (const Case& c : {Case{kCardAnimStateHighlight, 1.0f}, Case{kCardAnimStateUnhighlight, 0.5f}}) {
    auto card = Card();
    Start(*card);
    card->transitions().animator()->setState(c.state);
    MapMarkerRenderCtx ctx;
    ctx.highlighted = true;
    ctx.floatParam47 = 0.5f;
    ASSERT_TRUE(RunCardLayoutPass(*card, &layout, ctx));
    EXPECT_FLOAT_EQ(c.alpha, ctx.alpha) << c.state;
  }
}

}  // namespace
}  // namespace veld

#include "map_modules/components/card_content/map_image_marker.h"
#include "map_modules/components/card_content/map_placeholder_marker.h"
#include "map_modules/components/card_content/map_shape_marker.h"
#include "map_modules/components/card_content/map_text_marker.h"

namespace veld {
namespace {

std::unique_ptr<MapImageMarker> TrackedImage(float x, float y) {
  auto image = std::make_unique<MapImageMarker>();
  image->setRect(x, y, 10.0f, 10.0f);
  image->setTracksOverlaps(true);
  return image;
}

TEST(CardOverlapTest, ImagesCountTheLeavesDrawnOverThem) {
  struct Case {
    const char* what;
    int32_t over;  // what is drawn after the two images: 0 nothing, 1 filled shape, 2 clear shape, 3 text
    int32_t lowerCount;
  };
  const Case cases[] = {
      {"an image over an image", 0, 2},
      {"a filled shape hides it", 1, 0},
      {"a clear shape does not", 2, 2},
      {"text does not", 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MapMarkerBase tree;
    tree.addChild(TrackedImage(0.0f, 0.0f));
    auto group = std::make_unique<MapMarkerBase>();
    group->addChild(TrackedImage(5.0f, 5.0f));
    tree.addChild(std::move(group));
    // A leaf beside them touches nothing.
    tree.addChild(TrackedImage(30.0f, 0.0f));
    if (c.over == 1 || c.over == 2) {
      auto shape = std::make_unique<MapShapeMarker>();
      shape->setRect(1.0f, 1.0f, 3.0f, 3.0f);
      const float clear[4] = {1.0f, 1.0f, 1.0f, 0.0f};
      if (c.over == 2) shape->setColor(clear);
      tree.addChild(std::move(shape));
    } else if (c.over == 3) {
      auto text = std::make_unique<MapTextMarker>();
      text->setRect(1.0f, 1.0f, 3.0f, 3.0f);
      tree.addChild(std::move(text));
    }
    std::vector<MapMarkerBase*> visited;
    MarkCardOverlaps(tree, visited);
    const auto& lower = static_cast<const MapImageMarker&>(*tree.children()[0]);
    const auto& upper = static_cast<const MapImageMarker&>(*tree.children()[1]->children()[0]);
    const auto& beside = static_cast<const MapImageMarker&>(*tree.children()[2]);
    EXPECT_EQ(c.lowerCount, lower.overlapCount());
    EXPECT_EQ(1, upper.overlapCount());
    EXPECT_EQ(1, beside.overlapCount());
  }
}

}  // namespace
}  // namespace veld

#include "map_modules/components/card_content/card_content_constants.h"

namespace veld {
namespace {

// Cards of a marker placed by their side words: partner sides share one
// label card item, and a switch between them keeps the nodes shown.
class CardItemSwitchTest : public CardLayoutPassTest {
 protected:
  // A box with an image at its far end; `colour` tells the cards apart.
  static std::string Side(const char* id, const char* colour) {
    return std::string("<div id='") + id + "' style='width:40px;height:20px;background-color:" + colour +
           "'><img id='pic' src='https://img.example/p.png' style='width:10px;height:10px;margin-left:30px'/></div>";
  }
  static vitrel::SmartPtr<CMapCardComponent> Marker(const std::vector<std::string>& sides, bool withAnchors = true) {
    auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    card->pose().setDensity(1.0f);
    card->layouts().builds().beginCards();
    for (size_t i = 0; i < sides.size(); ++i) {
      const bool leading = sides[i].find("left") != std::string::npos || sides[i].find("top") != std::string::npos;
      EXPECT_TRUE(card->layouts().builds().addCardXml(card->layoutEnv(),
                                                      Side(sides[i].c_str(), i % 2 == 0 ? "#ff0000ff" : "#ff00ff00"),
                                                      leading ? 1.0f : 0.0f, 0.5f, sides[i], 1.0f));
    }
    card->endCards(true, withAnchors);
    card->pose().setScreenPosition(32.0f, 32.0f, 0.0f);
    card->setRenderMode(kCardPlaceScreen, 0);
    return card;
  }
  bool Pass(CMapCardComponent& card) {
    vitrel::LayoutParameter layout(framework_);
    layout.BeginFrame();
    MapMarkerRenderCtx ctx;
    return RunCardLayoutPass(card, &layout, ctx);
  }
};

TEST_F(CardItemSwitchTest, PartnerSidesShareOneItemPlacedByTheSideOfItsCard) {
  struct Case {
    std::vector<std::string> sides;
    bool withAnchors;
    std::vector<int32_t> bases;      // base anchor id of each item
    std::vector<int32_t> positions;  // item position of each anchor id; -1 none
  };
  const Case cases[] = {
      {{"left", "right"}, true, {1}, {0, 0}},      {{"right", "left"}, true, {0}, {0, 0}},
      {{"top", "bottom"}, true, {1}, {0, 0}},      {{"left", "top", "right", "bottom"}, true, {2, 3}, {0, 1, 0, 1}},
      {{"center", "right"}, true, {0, 1}, {0, 1}}, {{"left", "right"}, false, {0, 1}, {}},
      {{"", "left"}, true, {1}, {-1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sides) + (c.withAnchors ? " with anchors" : ""));
    auto card = Marker(c.sides, c.withAnchors);
    const CardLayoutSet& set = card->layouts();
    ASSERT_EQ(c.bases.size(), set.sides().items().size());
    for (size_t i = 0; i < c.bases.size(); ++i) {
      EXPECT_EQ(c.bases[i], set.sides().items()[i].baseIndex);
      EXPECT_EQ(c.sides[static_cast<size_t>(c.bases[i])], set.sides().items()[i].anchorWords);
    }
    size_t mapped = 0;
    for (size_t id = 0; id < c.positions.size(); ++id) {
      const auto found = set.sides().anchorMap().find(static_cast<int32_t>(id));
      EXPECT_EQ(c.positions[id], found == set.sides().anchorMap().end() ? -1 : found->second) << id;
      mapped += c.positions[id] >= 0 ? 1 : 0;
    }
    EXPECT_EQ(mapped, set.sides().anchorMap().size());
  }
}

TEST_F(CardItemSwitchTest, ItemsMirrorForTheOtherSideOfTheirPair) {
  struct Case {
    const char* words;
    int32_t selected;  // the item's own anchor id is 0
    int32_t rebuild;
    int32_t inPlace;
  };
  const Case cases[] = {
      {"top-right", 1, kCardFlipDirectionHorizontal, kCardFlipDirectionHorizontal},
      {"bottom-left", 1, kCardFlipDirectionVertical, kCardFlipDirectionVertical},
      {"left", 1, kCardFlipDirectionNone, kCardFlipDirectionVertical},
      {"right", 0, kCardFlipDirectionNone, kCardFlipDirectionNone},
  };
  for (const Case& c : cases) {
    CardLabelItem item;
    item.anchorWords = c.words;
    EXPECT_EQ(c.rebuild, CardItemFlipDirection(item, c.selected, false)) << c.words;
    EXPECT_EQ(c.inPlace, CardItemFlipDirection(item, c.selected, true)) << c.words;
  }
}

TEST_F(CardItemSwitchTest, ASwitchBetweenPartnerSidesReanchorsTheNodesInPlace) {
  auto card = Marker({"left", "right"});
  CardLayoutSet& set = card->layouts();
  // Anchor id 0 ("left") draws the right card mirrored about its anchor
  // (its left edge, x 0).
  ASSERT_EQ(0, set.selected());
  ASSERT_TRUE(Pass(*card));
  ASSERT_EQ(2u, set.root().children().size());
  const MapMarkerBase* box = set.root().children()[0].get();
  const MapMarkerBase* pic = set.root().children()[1].get();
  EXPECT_EQ(kCardFlipHorizontal, box->getFlipMode());
  EXPECT_EQ(kCardFlipHorizontalReferenced, pic->getFlipMode());
  EXPECT_FLOAT_EQ(0.0f, pic->getFlipAxis());
  EXPECT_FLOAT_EQ(-40.0f, pic->getFlippedX());
  EXPECT_EQ(kCardFlipDirectionHorizontal, set.sides().flipDirection());

  struct Step {
    int32_t select;
    int32_t flip;
  };
  for (const Step& s : {Step{1, kCardFlipNone}, Step{0, kCardFlipHorizontalReferenced}}) {
    SCOPED_TRACE(s.select);
    ASSERT_TRUE(card->selectItem(s.select));
    EXPECT_TRUE(set.sides().itemSwitched());
    ASSERT_TRUE(Pass(*card));
    // The same nodes, now of the id selected, and drawn.
    ASSERT_EQ(2u, set.root().children().size());
    ASSERT_EQ(box, set.root().children()[0].get());
    ASSERT_EQ(pic, set.root().children()[1].get());
    EXPECT_EQ(s.select, pic->getStateIndex());
    EXPECT_EQ(s.flip, pic->getFlipMode());
    EXPECT_FALSE(set.sides().itemSwitched());
    EXPECT_FALSE(set.contentChanged());
    EXPECT_EQ(kCardStageDrawn, set.buildStage());
  }
  EXPECT_FALSE(card->selectItem(0));  // the id shown
  EXPECT_FALSE(card->selectItem(2));  // no such id
}

TEST_F(CardItemSwitchTest, OtherSelectionsBuildTheNodesAnew) {
  struct Case {
    const char* what;
    std::vector<std::string> sides;
    int32_t select;
    bool drawFirst;   // a pass before the switch (else the new layout is still stale)
    bool markSwitch;  // the owner marks the switch
  };
  const Case cases[] = {
      {"an item of another position", {"left", "top", "right", "bottom"}, 1, true, true},
      {"a switch before the layout was drawn", {"left", "right"}, 1, false, true},
      {"a selection the owner does not mark", {"left", "right"}, 1, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto card = Marker(c.sides);
    CardLayoutSet& set = card->layouts();
    if (c.drawFirst) ASSERT_TRUE(Pass(*card));
    const MapMarkerBase* before = set.root().children().front().get();
    if (c.markSwitch) {
      ASSERT_TRUE(card->selectItem(c.select));
    } else {
      ASSERT_TRUE(set.selectItem(c.select, false));
    }
    ASSERT_TRUE(Pass(*card));
    ASSERT_FALSE(set.root().children().empty());
    EXPECT_NE(before, set.root().children().front().get());
    EXPECT_EQ(c.select, set.root().children().front()->getStateIndex());
    EXPECT_FALSE(set.sides().itemSwitched());
  }
}

// The left side draws the right card mirrored about the card's point: it
// is placed, hit and tapped there as well.
TEST_F(CardItemSwitchTest, AMirroredSideIsPlacedHitAndTappedOnItsSide) {
  auto card = Marker({"left", "right"});
  card->pose().setAnchor(0.0f, 0.5f);
  struct Case {
    int32_t select;
    float left;  // of the collision rectangle; the card is 40 wide
    float hitX;  // a point on the card, and one beside it
    float missX;
    const char* tap;  // the view under (5, 5) of the card's box
  };
  const Case cases[] = {
      {0, -8.0f, 20.0f, 44.0f, "pic"},
      {1, 32.0f, 44.0f, 20.0f, "right"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.select);
    if (c.select != card->layouts().selected()) ASSERT_TRUE(card->selectItem(c.select));
    ASSERT_TRUE(Pass(*card));
    std::vector<CardCollisionRect> rects;
    ASSERT_TRUE(card->getCollisionRects(nullptr, rects, c.select, false, 0, 0, 0));
    ASSERT_EQ(1u, rects.size());
    EXPECT_FLOAT_EQ(c.left, rects[0].left);
    EXPECT_FLOAT_EQ(c.left + 40.0f, rects[0].right);
    EXPECT_TRUE(card->hitTest(false, nullptr, c.hitX, 32.0f, 32.0f, 32.0f, 0.0f));
    EXPECT_FALSE(card->hitTest(false, nullptr, c.missX, 32.0f, 32.0f, 32.0f, 0.0f));
    std::string text;
    EXPECT_TRUE(card->click(text, 5.0f, 5.0f, 0, 1.0f));
    EXPECT_EQ(c.tap, text);
  }
}

TEST_F(CardItemSwitchTest, CardsAreAddedOnlyWhileTheBuildIsOpen) {
  auto card = Marker({"left", "right"});
  EXPECT_FALSE(
      card->layouts().builds().addCardXml(card->layoutEnv(), Side("top", "#ff0000ff"), 0.5f, 1.0f, "top", 1.0f));
  EXPECT_EQ(2u, card->layouts().wrappers().size());
  // The owner's layout selection is the item switch.
  ASSERT_TRUE(card->selectLayout(1));
  EXPECT_TRUE(card->layouts().sides().itemSwitched());
  EXPECT_EQ(1, card->getLayoutIndex());
  EXPECT_TRUE(card->selectLayout(1));
  EXPECT_FALSE(card->selectLayout(5));
}

TEST_F(CardItemSwitchTest, TheLabelItemPickedIsTheOneDrawnWithItsMirror) {
  struct Case {
    std::vector<std::string> sides;
    bool withAnchors;
    int32_t select;
    int32_t base;  // of the item picked
    int32_t flip;
  };
  const Case cases[] = {
      {{"left", "right"}, true, 0, 1, kCardFlipDirectionHorizontal},
      {{"left", "right"}, true, 1, 1, kCardFlipDirectionNone},
      {{"top", "bottom"}, true, 0, 1, kCardFlipDirectionVertical},
      // The left id draws its right partner's item mirrored.
      {{"right", "left"}, true, 1, 0, kCardFlipDirectionHorizontal},
      {{"center", "right"}, true, 1, 1, kCardFlipDirectionNone},
      {{"left", "right"}, false, 1, 1, kCardFlipDirectionNone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.sides) + " id " + std::to_string(c.select));
    auto card = Marker(c.sides, c.withAnchors);
    if (c.select != card->layouts().selected()) ASSERT_TRUE(card->selectItem(c.select));
    const CardLabelItem* item = nullptr;
    int32_t flip = -1;
    int32_t id = -1;
    uint8_t hidden = kCardLabelHiddenUnset;
    ASSERT_TRUE(CardPickLabelItem(*card, item, flip, id, hidden));
    ASSERT_NE(nullptr, item);
    EXPECT_EQ(c.base, item->baseIndex);
    EXPECT_EQ(c.flip, flip);
    EXPECT_EQ(c.select, id);
    EXPECT_EQ(0, hidden);  // no cascade hides anything
  }
  // One card from a layout text has no label items.
  const CardLabelItem* item = nullptr;
  int32_t flip = 0;
  int32_t id = 0;
  uint8_t hidden = kCardLabelHiddenUnset;
  EXPECT_FALSE(CardPickLabelItem(*Card(), item, flip, id, hidden));
  EXPECT_EQ(nullptr, item);
}

// Each card is a 40 x 20 box named by its side with the image "pic" at
// its right end (x 30 to 40, y 0 to 10); the right card's anchor is its
// left edge's middle, the screen point (32, 32).
TEST_F(CardItemSwitchTest, ATapHitsTheElementOfTheItemShownWhereItIsDrawn) {
  struct Case {
    const char* what;
    int32_t select;
    float scale;
    float x, y, tolerance;
    const char* expected;  // null: no element
  };
  const Case cases[] = {
      {"the image", 1, 1.0f, 67, 27, 0, "pic"},
      {"the box", 1, 1.0f, 37, 32, 0, "right"},
      {"beside the card", 1, 1.0f, 75, 32, 0, nullptr},
      {"within the tolerance of the image", 1, 1.0f, 75, 32, 4, "pic"},
      {"left of the anchor", 1, 1.0f, 27, 32, 0, nullptr},
      {"the mirrored image", 0, 1.0f, -3, 27, 0, "pic"},
      {"the mirrored box", 0, 1.0f, 27, 32, 0, "right"},
      {"where the mirrored card is not", 0, 1.0f, 67, 27, 0, nullptr},
      {"the image at twice the size", 1, 2.0f, 102, 22, 0, "pic"},
      {"the box at twice the size", 1, 2.0f, 67, 35, 0, "right"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto card = Marker({"left", "right"});
    card->pose().setScale(c.scale);
    if (c.select != card->layouts().selected()) ASSERT_TRUE(card->selectItem(c.select));
    std::string name = "unset";
    const bool hit = CardHitTestItem(*card, false, &name, c.x, c.y, 32.0f, 32.0f, c.tolerance);
    EXPECT_EQ(c.expected != nullptr, hit);
    EXPECT_EQ(c.expected != nullptr ? c.expected : "unset", name);
  }
  EXPECT_FALSE(CardHitTestItem(*Card(), false, nullptr, 32.0f, 32.0f, 32.0f, 32.0f, 10.0f));
}

// The side a two-sided card starts on stays whatever id its owner selects.
TEST_F(CardItemSwitchTest, ADefaultItemHoldsTheSelection) {
  // Two cards placed by side, "right" then "left": one item, both ids.
  const auto marker = [](int32_t defaultItem, bool withAnchors = true) {
    auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    CardMarkerLayout layout;
    layout.xmls = {Side("right", "#ff0000ff"), Side("left", "#ff00ff00")};
    layout.anchors = {{0.0f, 0.5f}, {1.0f, 0.5f}};
    layout.withAnchors = withAnchors;
    layout.defaultItem = defaultItem;
    card->setLayoutXMLs(layout, nullptr, [](card::MapCardWrapper& w, size_t i) { w.setId(i == 0 ? "right" : "left"); });
    return card;
  };
  struct Case {
    const char* what;
    int32_t defaultItem;
    int32_t select;
    bool result;
    int32_t selected;
  };
  const Case cases[] = {
      {"another id", 1, 0, true, 1},
      {"the default itself", 1, 1, true, 1},
      {"an id the marker lacks", 1, 5, false, 0},
      {"a default out of range", 2, 1, true, 1},
      {"a default out of range and the id shown", 2, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto card = marker(c.defaultItem);
    ASSERT_EQ(1u, card->layouts().sides().items().size());
    EXPECT_EQ(c.result, card->selectItem(c.select));
    EXPECT_EQ(c.selected, card->layouts().selected());
    EXPECT_EQ(c.selected, card->getLayoutIndex());
    // Both ids draw one item: the owner's switch may keep the nodes.
    if (c.selected != 0) EXPECT_TRUE(card->layouts().sides().itemSwitched());
  }
  // Without anchors the cards are selected by position, the default aside.
  auto plain = marker(0, false);
  ASSERT_EQ(2u, plain->layouts().sides().items().size());
  EXPECT_TRUE(plain->selectItem(1));
  EXPECT_EQ(1, plain->layouts().selected());
  // New layouts drop the default item.
  auto card = marker(1);
  card->layouts().builds().beginCards();
  EXPECT_EQ(-1, card->layouts().sides().defaultItem());
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

TEST(CardNodeFrameTest, TheFramesAlphaMultipliesTheCardsAndTheProductIsClamped) {
  struct Case {
    float card;
    bool hasAlpha;
    float frame;
    float expected;
  };
  const Case cases[] = {
      {0.6f, true, 2.0f, 1.0f}, {0.6f, true, 0.5f, 0.3f}, {0.6f, true, -1.0f, 0.0f}, {0.6f, false, 0.0f, 0.6f}};
  MapShapeMarker node;
  node.setRect(0.0f, 0.0f, 10.0f, 10.0f);
  for (const Case& c : cases) {
    MapCardControl control;
    control.alpha = c.card;
    CardAnimFrame frame;
    if (c.hasAlpha) frame.setProperty(kCardAnimAlpha);
    frame.opacity = c.frame;
    ApplyCardNodeFrame(frame, node, control);
    EXPECT_FLOAT_EQ(c.expected, control.alpha) << c.card << " x " << c.frame;
  }
}

// Three frames of a strip 9 wide (S = 10): which are drawn and where.
TEST(CardNodeFrameTest, AFrameStripShowsTheFramesWithinOneFrameOfTheirPlace) {
  struct Case {
    int32_t frame, shown;
    float progress;
    bool drawn;
    float offset;
  };
  const Case cases[] = {
      {0, 0, 0.0f, true, 0.0f},   {1, 0, 0.0f, false, 10.0f},   // exactly S: not drawn
      {2, 0, 0.0f, false, 20.0f}, {0, 1, 0.0f, false, -10.0f},  // exactly -S: not drawn
      {0, 0, 0.5f, true, -5.0f},  {1, 0, 0.5f, true, 5.0f},
      {0, 2, 0.5f, true, 5.0f},                              // frame 0 follows the last one
      {2, 2, 0.5f, true, -5.0f},  {1, 4, 0.0f, true, 0.0f},  // the shown index wraps
      {2, -1, 0.0f, true, 0.0f},  {0, 0, 1.0f, true, 0.0f},  // a progress of 1 is 0
  };
  for (const Case& c : cases) {
    float progress = c.progress;
    float offset = -99.0f;
    EXPECT_EQ(c.drawn, CardFrameStripOffset(c.frame, 3, c.shown, 9.0f, progress, offset))
        << c.frame << " of 3, frame " << c.shown << " shown, " << c.progress;
    EXPECT_FLOAT_EQ(c.offset, offset) << c.frame << " of 3, frame " << c.shown << " shown, " << c.progress;
    if (c.progress == 1.0f) EXPECT_FLOAT_EQ(0.0f, progress);
  }
}

// The player's strip record drives a view's frames: after one repetition
// the second frame stands in the view, half way through the third the last
// frame leaves as the first comes in again, and at the end the strip rests
// on the frame reached (three repetitions over three frames: the first).
TEST(CardNodeFrameTest, AStripRecordOfThePlayerShowsTheFrameOfItsRepetitions) {
  CardAnimation strip;
  ASSERT_TRUE(ParseCardAnimation("strip", "type:5;duration:100;count:3;curve:0 0 1 1", strip));
  struct Case {
    double at;
    bool drawn[3];
    float x[3];  // where each drawn frame's left edge goes
  };
  const Case cases[] = {
      {100.0, {false, true, false}, {0.0f, 0.0f, 0.0f}},
      {250.0, {true, false, true}, {5.0f, 0.0f, -5.0f}},
      {500.0, {true, false, false}, {0.0f, 0.0f, 0.0f}},
  };
  for (const Case& c : cases) {
    CardAnimFrame frame;
    ASSERT_TRUE(ApplyCardAnimation(strip, c.at, frame));
    for (int32_t i = 0; i < 3; ++i) {
      MapImageMarker image;
      image.setRect(0.0f, 0.0f, 9.0f, 9.0f);
      image.setFrame(i, 3);
      MapCardControl control;
      CardAnimFrame f = frame;
      EXPECT_EQ(c.drawn[i], ApplyCardNodeFrame(f, image, control)) << "frame " << i << " at " << c.at;
      if (c.drawn[i]) EXPECT_NEAR(c.x[i], control.model[12], 1e-4f) << "frame " << i << " at " << c.at;
    }
  }
}

// The frame's values reach the node kinds that take them, each only where
// its restriction lets it apply.
TEST(CardNodeFrameTest, FrameValuesReachTheirNodesAsTheirRestrictionsAllow) {
  CardAnimFrame frame;
  frame.setProperty(kCardAnimAlpha);
  frame.opacity = 0.5f;
  frame.setProperty(kCardAnimColorA);
  frame.colorA[0] = 255.0f;
  frame.colorA[3] = 51.0f;
  frame.setProperty(kCardAnimColorB);
  frame.colorB[2] = 7.0f;
  frame.setProperty(kCardAnimFrameStrip);
  frame.progress = 0.5f;
  frame.setProperty(kCardAnimInteger);
  frame.rotation = 90;
  // Alpha only on sub elements.
  frame.setRestriction(kCardAnimAlpha, 2);

  MapImageMarker strip;
  strip.setRect(0.0f, 0.0f, 9.0f, 9.0f);
  strip.setFrame(2, 3);
  MapCardControl control;
  EXPECT_FALSE(ApplyCardNodeFrame(frame, strip, control));  // 2 of 3 lies 1.5 frames on
  strip.setFrame(1, 3);
  control = MapCardControl();
  ASSERT_TRUE(ApplyCardNodeFrame(frame, strip, control));
  EXPECT_FLOAT_EQ(1.0f, control.alpha);  // a plain element keeps its alpha
  // The image's tint adds the frame's colour (0..255 to 0..1).
  float colour[4];
  strip.vertexColor(1.0f, false, colour);
  EXPECT_FLOAT_EQ(2.0f, colour[0]);
  EXPECT_FLOAT_EQ(1.2f, colour[3]);
  // Turned clockwise by 90 degrees about its centre (4.5, 4.5) and moved
  // half a frame on: its top-left corner goes to (9 + 5, 0).
  const float* m = control.model;
  EXPECT_NEAR(14.0f, m[12], 1e-4f);
  EXPECT_NEAR(0.0f, m[13], 1e-4f);

  MapTextMarker text;
  text.setRect(0.0f, 0.0f, 10.0f, 10.0f);
  text.setSubElement(true);
  control = MapCardControl();
  ASSERT_TRUE(ApplyCardNodeFrame(frame, text, control));
  EXPECT_FLOAT_EQ(0.5f, control.alpha);
  EXPECT_EQ(255, text.animatedTextColor()[0]);
  EXPECT_EQ(7, text.animatedOutlineColor()[2]);
  // A frame without colours clears them.
  CardAnimFrame plain;
  ASSERT_TRUE(ApplyCardNodeFrame(plain, text, control));
  EXPECT_EQ(0, text.animatedTextColor()[0]);
  EXPECT_EQ(0, text.animatedOutlineColor()[2]);
}

// The text scroll: the text runs out of its box to the left and comes in
// again from the right (content 30 wide in a box 20 wide).
TEST(CardNodeFrameTest, AScrollingTextRunsOutLeftAndComesInFromTheRight) {
  struct Case {
    float progress, offset;
  };
  const Case cases[] = {{0.0f, 0.0f}, {0.5f, -25.0f}, {0.59f, -29.5f}, {0.7f, 15.0f}, {1.0f, 0.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(c.offset, CardTextScrollOffset(30.0f, 20.0f, c.progress)) << c.progress;

  MapTextMarker text;
  glyph::TextLayoutSpan span;
  span.glyphs.resize(1);
  span.w = 30.0f;
  text.setLayout(span);
  text.setRect(5.0f, 0.0f, 20.0f, 10.0f);
  CardAnimFrame frame;
  frame.setProperty(kCardAnimTextScroll);
  frame.progress = 0.5f;
  MapCardControl control;
  ASSERT_TRUE(ApplyCardNodeFrame(frame, text, control));
  EXPECT_FLOAT_EQ(-25.0f, control.model[12]);
  // Only texts scroll.
  MapShapeMarker shape;
  shape.setRect(5.0f, 0.0f, 20.0f, 10.0f);
  control = MapCardControl();
  ASSERT_TRUE(ApplyCardNodeFrame(frame, shape, control));
  EXPECT_FLOAT_EQ(0.0f, control.model[12]);
}

// The factors a frame gives: the size factor of shapes and images (an
// image's own factor follows it unless the frame gives one), a text's
// factor; a node drawn without them goes back to 1.
TEST(CardNodeFrameTest, SizeImageAndTextFactorsReachTheirNodesAndAreClearedAfter) {
  CardAnimFrame sized;
  sized.setProperty(kCardAnimSizeFactor);
  sized.progress = 0.25f;
  CardAnimFrame imaged = sized;
  imaged.setProperty(kCardAnimImageFactor);
  imaged.progress = 0.5f;  // both take the progress
  CardAnimFrame texted;
  texted.setProperty(kCardAnimTextFactor);
  texted.progress = 0.5f;

  MapCardControl control;
  MapShapeMarker shape;
  shape.setRect(0.0f, 0.0f, 10.0f, 10.0f);
  ASSERT_TRUE(ApplyCardNodeFrame(sized, shape, control));
  EXPECT_FLOAT_EQ(0.25f, shape.widthFactor());
  MapImageMarker image;
  image.setRect(0.0f, 0.0f, 10.0f, 10.0f);
  ASSERT_TRUE(ApplyCardNodeFrame(sized, image, control));
  EXPECT_FLOAT_EQ(0.25f, image.widthFactor());
  EXPECT_FLOAT_EQ(0.25f, image.imageFactor());
  ASSERT_TRUE(ApplyCardNodeFrame(imaged, image, control));
  EXPECT_FLOAT_EQ(0.5f, image.widthFactor());
  EXPECT_FLOAT_EQ(0.5f, image.imageFactor());
  MapTextMarker text;
  text.setRect(0.0f, 0.0f, 10.0f, 10.0f);
  ASSERT_TRUE(ApplyCardNodeFrame(texted, text, control));
  EXPECT_FLOAT_EQ(0.5f, text.textFactor());
  // Sub elements only: a plain node keeps 1.
  CardAnimFrame subOnly = sized;
  subOnly.setRestriction(kCardAnimSizeFactor, 2);
  MapShapeMarker plain;
  plain.setRect(0.0f, 0.0f, 10.0f, 10.0f);
  ASSERT_TRUE(ApplyCardNodeFrame(subOnly, plain, control));
  EXPECT_FLOAT_EQ(1.0f, plain.widthFactor());

  ResetCardNodeFrameValues(shape);
  ResetCardNodeFrameValues(image);
  ResetCardNodeFrameValues(text);
  EXPECT_FLOAT_EQ(1.0f, shape.widthFactor());
  EXPECT_FLOAT_EQ(1.0f, image.widthFactor());
  EXPECT_FLOAT_EQ(1.0f, image.imageFactor());
  EXPECT_FLOAT_EQ(1.0f, text.textFactor());
}

// Where a node's corner (x, y) lands in card pixels after the frame.
void Corner(const MapCardControl& control, float x, float y, float out[2]) {
  const float* m = control.model;
  out[0] = x * m[0] + y * m[4] + m[12];
  out[1] = x * m[1] + y * m[5] + m[13];
}

// The uniform scale grows the node about the card's anchor; the zoom
// toward the screen centre draws images and places at the frame's scale in
// place of the card's, moved by the progress of the anchor's way to the
// centre, an image fading in over the first half.
TEST(CardNodeFrameTest, TheUniformScaleAndTheScreenCentreZoomMoveAboutTheCardsAnchor) {
  CardNodeFramePlace place;
  place.anchor[0] = 20.0f;
  place.anchor[1] = 10.0f;
  place.effectiveScale = 2.0f;
  place.pixelScale = 2.0f;
  place.screenPoint[0] = 100.0f;
  place.screenPoint[1] = 50.0f;
  place.screenSize[0] = 400.0f;
  place.screenSize[1] = 300.0f;
  place.cardAlpha = 0.8f;

  CardAnimFrame grow;
  grow.setProperty(kCardAnimScale);
  grow.scale = 2.0f;
  MapShapeMarker shape;
  shape.setRect(30.0f, 10.0f, 4.0f, 4.0f);
  MapCardControl control;
  ASSERT_TRUE(ApplyCardNodeFrame(grow, shape, control, place));
  float at[2];
  Corner(control, 30.0f, 10.0f, at);
  EXPECT_FLOAT_EQ(40.0f, at[0]);  // 10 right of the anchor, now 20
  EXPECT_FLOAT_EQ(10.0f, at[1]);
  Corner(control, 20.0f, 10.0f, at);  // the anchor stays
  EXPECT_FLOAT_EQ(20.0f, at[0]);

  struct Case {
    int32_t kind;
    float progress;
    float pixelScale;
    float corner[2];  // where the anchor goes
    float alpha;
    const char* what;
  };
  // Frame scale 4 at the card's 2: twice the size; the anchor (100, 50)
  // on a 400 x 300 screen is (100, 100) screen pixels from the centre.
  const Case cases[] = {
      {kCardElementImage, 0.5f, 2.0f, {45.0f, 35.0f}, 0.8f, "an image half way"},
      {kCardElementImage, 0.25f, 2.0f, {32.5f, 22.5f}, 0.4f, "an image a quarter of the way, fading in"},
      {kCardElementPlaceholder, 0.5f, 2.0f, {45.0f, 35.0f}, 1.0f, "a place keeps its alpha"},
      {kCardElementImage, 0.5f, 0.0f, {20.0f, 10.0f}, 0.8f, "in a frame buffer it stays in place"},
      {kCardElementShape, 0.5f, 2.0f, {20.0f, 10.0f}, 1.0f, "shapes do not zoom"},
  };
  CardAnimFrame zoom;
  zoom.setProperty(kCardAnimScreenZoom);
  zoom.scale = 4.0f;
  for (const Case& c : cases) {
    std::unique_ptr<MapMarkerBase> node;
    if (c.kind == kCardElementImage) node = std::make_unique<MapImageMarker>();
    if (c.kind == kCardElementShape) node = std::make_unique<MapShapeMarker>();
    if (c.kind == kCardElementPlaceholder) node = std::make_unique<MapPlaceholderMarker>();
    zoom.progress = c.progress;
    CardNodeFramePlace p = place;
    p.pixelScale = c.pixelScale;
    control = MapCardControl();
    ASSERT_TRUE(ApplyCardNodeFrame(zoom, *node, control, p)) << c.what;
    Corner(control, 20.0f, 10.0f, at);
    EXPECT_FLOAT_EQ(c.corner[0], at[0]) << c.what;
    EXPECT_FLOAT_EQ(c.corner[1], at[1]) << c.what;
    EXPECT_FLOAT_EQ(c.alpha, control.alpha) << c.what;
    if (c.kind != kCardElementShape) {
      Corner(control, 21.0f, 10.0f, at);  // one card pixel on: two
      EXPECT_FLOAT_EQ(c.corner[0] + 2.0f, at[0]) << c.what;
    }
  }
}

// A move's z lifts the node in the world by z times the camera scale: a
// world-anchored card drawn onto the screen moves the node by the lift's
// projected way (here one world unit up is one screen pixel up, two screen
// pixels a card pixel); screen-space cards, frame buffers and contexts
// without a projection keep the move in the card's plane.
bool LiftProjection(void*, const double world[3], bool, bool, float out[3]) {
  out[0] = static_cast<float>(world[0]);
  out[1] = static_cast<float>(100.0 - world[2]);
  out[2] = 0.0f;
  return true;
}

TEST(CardNodeFrameTest, AMovesDepthLiftsTheNodeByTheCameraScale) {
  CardAnimFrame move;
  move.setProperty(kCardAnimOffset);
  move.translation[0] = 1.0f;
  move.translation[1] = 2.0f;
  move.translation[2] = 4.0f;
  MapMarkerRenderCtx ctx;
  ctx.cameraScale = 3.0f;
  ctx.project = &LiftProjection;
  MapMarkerRenderCtx unprojected;
  unprojected.cameraScale = 3.0f;
  struct Case {
    int32_t mode;
    float pixelScale;
    const MapMarkerRenderCtx* ctx;
    float y;
    const char* what;
  };
  const Case cases[] = {
      {kCardPlaceWorld, 2.0f, &ctx, 2.0f - 6.0f, "a world-anchored card: 12 world units, 12 pixels, 6 card pixels up"},
      {kCardPlaceWorldSecond, 2.0f, &ctx, 2.0f - 6.0f, "the second projection lifts as well"},
      {kCardPlaceScreen, 2.0f, &ctx, 2.0f, "a screen-space card has no world to rise in"},
      {kCardPlaceWorld, 0.0f, &ctx, 2.0f, "into a frame buffer"},
      {kCardPlaceWorld, 2.0f, &unprojected, 2.0f, "without a projection"},
      {kCardPlaceWorld, 2.0f, nullptr, 2.0f, "without a context"},
  };
  for (const Case& c : cases) {
    CardNodeFramePlace place;
    place.pixelScale = c.pixelScale;
    place.ctx = c.ctx;
    MapCardControl control;
    control.cardMode = c.mode;
    control.worldPosition[0] = 50.0;
    control.worldPosition[2] = 10.0;
    MapShapeMarker shape;
    shape.setRect(0.0f, 0.0f, 4.0f, 4.0f);
    ASSERT_TRUE(ApplyCardNodeFrame(move, shape, control, place)) << c.what;
    float at[2];
    Corner(control, 0.0f, 0.0f, at);
    EXPECT_FLOAT_EQ(1.0f, at[0]) << c.what;
    EXPECT_FLOAT_EQ(c.y, at[1]) << c.what;
    // A line's geometry holds no move: the move reaches it through its
    // placement as any node's, so its built geometry stays.
    MapCardControl lineControl;
    lineControl.cardMode = c.mode;
    lineControl.worldPosition[0] = 50.0;
    lineControl.worldPosition[2] = 10.0;
    MapLineMarker line;
    const bool dirty = line.isDirty();
    ASSERT_TRUE(ApplyCardNodeFrame(move, line, lineControl, place)) << c.what;
    Corner(lineControl, 0.0f, 0.0f, at);
    EXPECT_FLOAT_EQ(1.0f, at[0]) << c.what;
    EXPECT_FLOAT_EQ(c.y, at[1]) << c.what;
    EXPECT_EQ(dirty, line.isDirty()) << c.what;
  }
}

}  // namespace
}  // namespace veld
