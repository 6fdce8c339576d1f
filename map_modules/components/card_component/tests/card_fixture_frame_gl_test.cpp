// The deep-info fixture card on an OpenGL ES 3 context (see
// card_fixture_frame_support.h).
#include <string.h>

#include <algorithm>

#include "map_modules/components/card/card_views.h"
#include "map_modules/components/card/map_card_wrapper.h"
#include "map_modules/components/card_component/tests/card_fixture_frame_support.h"
#include "map_modules/components/card_content/map_card_vertex_batch.h"
#include "map_modules/components/card_content/map_image_batch_set.h"
#include "map_modules/components/card_content/map_marker_base.h"
#include "map_modules/components/card_content/map_text_batch_collector.h"
#include "map_modules/components/card_content/map_text_marker.h"

namespace veld {
namespace card_fixture_frame {

class CardFixtureFrameGlTest : public CardFixtureFrame {
 protected:
  CardFixtureFrameGlTest() : CardFixtureFrame(false) {}

  // A white card holding one label of `labelStyle` showing `text`, drawn
  // directly or through its frame buffer.
  vitrel::SmartPtr<CMapCardComponent> LabelCard(bool frameBuffer, const std::string& labelStyle,
                                                const std::string& text) {
    auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    card->pose().setDensity(1.0f);
    card->setGlyphRenderer(kEngineId, text_.get());
    if (frameBuffer) {
      card->renderBase().setFeatures(kMarkerFeatureFbo);
      card->setRenderMode(kCardPlaceFbo, 0);
    }
    card->setLayoutXML("<div id='card' style='padding:4px;background-color:#ffffffff'><label id='t' style='" +
                           labelStyle + "'>${t}</label></div>",
                       {{"${t}", text}}, nullptr, 1.0f, 0.5f, 0.5f, nullptr);
    return card;
  }
};

TEST_F(CardFixtureFrameGlTest, TheCardDrawnDirectlyAndThroughItsFrameBufferHoldsToOneReference) {
  DrawsDirectlyAndThroughItsFrameBuffer("");
}

// A marker whose left and right sides share the right card: the left side
// draws it mirrored about its anchor, on screen and through its frame
// buffer, and a switch between the sides mirrors the same nodes back.
TEST_F(CardFixtureFrameGlTest, PartnerSidesDrawOneCardMirroredAboutItsAnchor) {
  const auto marker = [&](bool frameBuffer) {
    auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    card->pose().setDensity(1.0f);
    card->pose().setAnchor(0.0f, 0.5f);
    if (frameBuffer) {
      card->renderBase().setFeatures(kMarkerFeatureFbo);
      card->setRenderMode(kCardPlaceFbo, 0);
    }
    card->layouts().builds().beginCards();
    card->layouts().builds().addCardXml(card->layoutEnv(),
                                        "<div id='left' style='width:40px;height:20px;background-color:#ffff0000'/>",
                                        1.0f, 0.5f, "left", 1.0f);
    // Blue, with a white dot at its far end.
    card->layouts().builds().addCardXml(
        card->layoutEnv(),
        "<div id='right' style='flex-direction:row;width:40px;height:20px;background-color:#ff0000ff'>"
        "<div id='dot' style='width:10px;height:10px;margin-left:30px;background-color:#ffffffff'/></div>",
        0.0f, 0.5f, "right", 1.0f);
    card->endCards(true, true);
    card->pose().setScreenPosition(128.0f, 64.0f, 0.0f);
    return card;
  };
  const auto white = [](const canvas_test::Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; };
  const auto blue = [](const canvas_test::Rgb& c) { return c.b > 200 && c.r < 60 && c.g < 60; };
  struct Probe {
    int dotX;    // where the dot must be
    int emptyX;  // where it must not be
    int boxX;    // blue of the box
  };
  const Probe left{93, 163, 110};
  const Probe right{163, 93, 150};
  const auto check = [&](const std::vector<uint8_t>& image, const Probe& p, const char* what) {
    const canvas_test::Rgb background = frame_.At(image, 5, 5);
    EXPECT_TRUE(white(frame_.At(image, p.dotX, 58))) << what;
    const canvas_test::Rgb empty = frame_.At(image, p.emptyX, 58);
    EXPECT_TRUE(empty.r == background.r && empty.g == background.g && empty.b == background.b) << what;
    EXPECT_TRUE(blue(frame_.At(image, p.boxX, 70))) << what;
  };

  auto direct = marker(false);
  ASSERT_EQ(0, direct->layouts().selected());
  const auto draw = [&](CMapCardComponent& card) {
    return Frame([&](vitrel::LayoutParameter* layout) {
      MapMarkerRenderCtx ctx;
      EXPECT_TRUE(RunCardLayoutPass(card, layout, ctx));
    });
  };
  check(draw(*direct), left, "the left side");
  ASSERT_TRUE(direct->selectItem(1));
  check(draw(*direct), right, "switched to the right side");
  ASSERT_TRUE(direct->selectItem(0));
  check(draw(*direct), left, "switched back");

  auto framed = marker(true);
  int frames = 0;
  while (!framed->renderBase().isFboComplete() && frames < kMaxFboFrames) {
    ++frames;
    Frame([&](vitrel::LayoutParameter* layout) {
      MapMarkerRenderCtx ctx;
      RunCardLayoutPass(*framed, layout, ctx);
    });
  }
  ASSERT_TRUE(framed->renderBase().isFboComplete());
  const std::vector<uint8_t> image = Frame([&](vitrel::LayoutParameter* layout) {
    EXPECT_TRUE(DrawCardFboTexture(*framed, layout, vitrel::Vector3f{128.0f, 64.0f, 0.0f}, 1.0f));
  });
  check(image, left, "the left side through the frame buffer");
}

// A line view of a card draws its path (points from the card's top-left,
// the last joined to the first) at the view's width, in its colour, over
// the card's background; a line without a colour draws nothing.
TEST_F(CardFixtureFrameGlTest, ALineViewDrawsItsPath) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->pose().setDensity(1.0f);
  card->setLayoutXML(
      "<div id='card' style='width:80px;height:40px;background-color:#ffffffff'>"
      "<line id='path' path='(10,10) (70,10) (70,30)' style='width:4px;height:1px;background-color:#ff0000ff'/>"
      "<line id='none' path='(10,30) (60,30)' style='width:4px;height:1px'/></div>",
      1.0f, 0.5f, 0.5f);
  card->pose().setScreenPosition(128.0f, 64.0f, 0.0f);
  const std::vector<uint8_t> image = Frame([&](vitrel::LayoutParameter* layout) {
    MapMarkerRenderCtx ctx;
    EXPECT_TRUE(RunCardLayoutPass(*card, layout, ctx));
  });
  // The card spans x 88..168 and y 44..84 on screen.
  const auto blue = [](const canvas_test::Rgb& c) { return c.b > 200 && c.r < 60 && c.g < 60; };
  const auto white = [](const canvas_test::Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; };
  struct Probe {
    int x, y;
    bool line;
    const char* what;
  };
  const Probe probes[] = {
      {128, 54, true, "the first leg"},          {158, 64, true, "the second leg"},
      {118, 69, false, "below the closing leg"}, {128, 74, false, "the line without a colour"},
      {92, 48, false, "the card's corner"},
  };
  for (const Probe& p : probes) {
    const canvas_test::Rgb c = frame_.At(image, p.x, p.y);
    if (p.line ? !blue(c) : !white(c)) {
      frame_.Save(image, "card_line_view.png");
      ADD_FAILURE() << p.what << " at " << p.x << "," << p.y << ": " << frame_.Describe(image, p.x, p.y);
    }
  }
}

// A struck span of a rich text is crossed out where it is drawn, over the
// gap between its words too, in its colour; the space before it is not.
TEST_F(CardFixtureFrameGlTest, ARichTextDrawsTheLineThroughItsStruckSpan) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->pose().setDensity(1.0f);
  card->setGlyphRenderer(kEngineId, text_.get());
  card->setLayoutXML(
      "<div id='card' style='padding:4px;background-color:#ffffffff'>"
      "<richtext id='rich' style='font-size:14px;color:#ff000000' text='${t}'/></div>",
      {{"${t}", "ab <font color='#FFFF0000'><strike>cd ef</strike></font>"}}, nullptr, 1.0f, 0.5f, 0.5f, nullptr);
  card->pose().setScreenPosition(128.0f, 64.0f, 0.0f);
  ASSERT_TRUE(card->layouts().hasCard());
  std::vector<uint8_t> image;
  for (int n = 0; n < 2; ++n) {
    image = Frame([&](vitrel::LayoutParameter* layout) {
      MapMarkerRenderCtx ctx;
      EXPECT_TRUE(RunCardLayoutPass(*card, layout, ctx));
    });
  }
  // The card's top-left on screen and the text's origin (card pixels,
  // drawn at the card's scale).
  const float* b = card->layouts().bounds();
  const float s = card->effectiveScale();
  const float f = card->layouts().scale().fbo > 0.0f ? card->layouts().scale().fbo : 1.0f;
  const float left = 128.0f - (b[2] - b[0]) / f * s * 0.5f;
  const float top = 64.0f - (b[3] - b[1]) / f * s * 0.5f;
  const MapMarkerBase* text = nullptr;
  for (const auto& n : card->layouts().root().children()) {
    if (n->getId() == "rich" && n->getType() == kCardElementText && text == nullptr) text = n.get();
  }
  ASSERT_NE(nullptr, text);
  const auto* rich =
      static_cast<const card::RichText*>(card->layouts().firstWrapper()->getRootView()->findViewById("rich"));
  ASSERT_NE(nullptr, rich);
  // The middle of the spaces before and inside the span.
  std::vector<float> gaps;
  for (const glyph::TextLayoutGlyph& g : rich->getSpan().glyphs) {
    if (g.character.getCode() == ' ') gaps.push_back(text->getX() + g.x + g.advance * 0.5f);
  }
  ASSERT_EQ(2u, gaps.size());
  // Half the line's height down, one layout pixel thick.
  ASSERT_EQ(1u, rich->getSpan().lines.size());
  const float through =
      text->getY() + rich->getSpan().lines[0].h * 0.5f + card->layouts().firstWrapper()->getScale() * 0.5f;
  const int y = static_cast<int>(floorf(top + through * s / f));
  const auto red = [](const canvas_test::Rgb& c) { return c.r > 150 && c.g < 110 && c.b < 110; };
  const auto white = [](const canvas_test::Rgb& c) { return c.r > 220 && c.g > 220 && c.b > 220; };
  const int inSpan = static_cast<int>(floorf(left + gaps[1] * s / f));
  const int before = static_cast<int>(floorf(left + gaps[0] * s / f));
  if (!red(frame_.At(image, inSpan, y)) || !white(frame_.At(image, before, y))) {
    frame_.Save(image, "card_rich_text_strike.png");
    ADD_FAILURE() << "in the span " << frame_.Describe(image, inSpan, y) << ", before it "
                  << frame_.Describe(image, before, y);
  }
}

// Views that show with animations draw their nodes with the values of
// their animations on the card's clock: a box growing from half its size
// about the card's anchor, and one fading in.
TEST_F(CardFixtureFrameGlTest, ViewsShowWithTheirAnimationsOnTheCardsClock) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->pose().setDensity(1.0f);
  double now = 0.0;
  card->transitions().setPlayers([&now] { return std::make_unique<CardClockSetPlayer>([&now] { return now; }); });
  card->setLayoutXML(
      "<div id='card' style='flex-direction:row;background-color:#ffffffff'>"
      "<div id='grow' animation='show:grow' grow='type:1;duration:100;from:0 0 0 0.5;to:0 0 0 1'"
      " style='width:40px;height:40px;background-color:#ffff0000'/>"
      "<div id='fade' animation='show:fade' fade='type:0;duration:100;from:0 0 0 1 0;to:0 0 0 1 1'"
      " style='width:40px;height:40px;background-color:#ffff0000'/></div>",
      1.0f, 0.5f, 0.5f);
  card->pose().setScreenPosition(128.0f, 64.0f, 0.0f);
  // The card spans x 88..168 and y 44..84; its anchor is at (128, 64).
  struct Probe {
    double at;
    int x, y;
    bool red;
    const char* what;
  };
  const Probe probes[] = {
      {0.0, 95, 50, false, "the growing box's far corner at half its size"},
      {0.0, 120, 60, true, "the growing box near the anchor"},
      {0.0, 150, 64, false, "the fading box before it fades in"},
      {50.0, 95, 50, false, "three quarters of the size"},
      {50.0, 100, 52, true, "three quarters of the size, within"},
      {120.0, 95, 50, true, "the grown box"},
      {120.0, 150, 64, true, "the faded-in box"},
  };
  const auto red = [](const canvas_test::Rgb& c) { return c.r > 200 && c.g < 60 && c.b < 60; };
  const auto white = [](const canvas_test::Rgb& c) { return c.r > 200 && c.g > 200 && c.b > 200; };
  for (const Probe& p : probes) {
    now = p.at;
    const std::vector<uint8_t> image = Frame([&](vitrel::LayoutParameter* layout) {
      MapMarkerRenderCtx ctx;
      EXPECT_TRUE(RunCardLayoutPass(*card, layout, ctx));
    });
    const canvas_test::Rgb c = frame_.At(image, p.x, p.y);
    if (p.red ? !red(c) : !white(c)) {
      frame_.Save(image, "card_view_animations.png");
      ADD_FAILURE() << p.what << " at " << p.at << " ms, " << p.x << "," << p.y << ": "
                    << frame_.Describe(image, p.x, p.y);
    }
  }
  // Half way the fading box is half faded in.
  now = 50.0;
  const std::vector<uint8_t> half = Frame([&](vitrel::LayoutParameter* layout) {
    MapMarkerRenderCtx ctx;
    EXPECT_TRUE(RunCardLayoutPass(*card, layout, ctx));
  });
  const canvas_test::Rgb c = frame_.At(half, 150, 64);
  EXPECT_GT(c.r, 200) << frame_.Describe(half, 150, 64);
  EXPECT_NEAR(128, c.g, 24) << frame_.Describe(half, 150, 64);
}

// An opening view asks the owner's animation source first, with the view's
// name and its show and click lists: a view the source plays for takes its
// frame (here the source hides 'owned'), a view it plays nothing for shows
// with the card's own player (here 'own', faded in by 120 ms). While the
// owner shows the card, and with animations off, no view asks.
class ViewAnimationSource : public CardAnimationSource {
 public:
  bool evaluate(vitrel::Framework*, const std::string& name, const std::vector<std::string>& show,
                const std::vector<std::string>& click, CardAnimFrame& out) override {
    asked.push_back(name + ":" + (show.empty() ? "" : show[0]) + ":" + (click.empty() ? "" : click[0]));
    if (name != "owned") return false;
    out.setProperty(kCardAnimAlpha);
    out.opacity = 0.0f;
    return true;
  }
  std::vector<std::string> asked;
};

TEST_F(CardFixtureFrameGlTest, AnOpeningViewAsksTheOwnersSourceBeforeTheCardsPlayer) {
  ViewAnimationSource source;
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->pose().setDensity(1.0f);
  double now = 120.0;
  card->transitions().setPlayers([&now] { return std::make_unique<CardClockSetPlayer>([&now] { return now; }); });
  card->transitions().setAnimationSource(&source);
  card->setLayoutXML(
      "<div id='card' style='flex-direction:row;background-color:#ffffffff'>"
      "<div id='owned' animation='show:fade;click:tap' fade='type:0;duration:100;from:0 0 0 1 0;to:0 0 0 1 1'"
      " style='width:40px;height:40px;background-color:#ffff0000'/>"
      "<div id='own' animation='show:fade' fade='type:0;duration:100;from:0 0 0 1 0;to:0 0 0 1 1'"
      " style='width:40px;height:40px;background-color:#ffff0000'/></div>",
      1.0f, 0.5f, 0.5f);
  card->pose().setScreenPosition(128.0f, 64.0f, 0.0f);
  // The card spans x 88..168: 'owned' at 88..128, 'own' at 128..168. The
  // card's player starts its clock at the first frame it plays.
  const auto red = [](const canvas_test::Rgb& c) { return c.r > 200 && c.g < 60 && c.b < 60; };
  struct Case {
    int32_t mode;
    bool off;
    double at;
    bool ownedRed, ownRed;
    std::vector<std::string> asked;
    const char* what;
  };
  const Case cases[] = {
      {0, false, 120.0, false, false, {"owned:fade:tap", "own:fade:"}, "first frame: 'own' starts fading in"},
      {0, false, 300.0, false, true, {"owned:fade:tap", "own:fade:"}, "'own' faded in, 'owned' the source's"},
      {1, false, 300.0, true, true, {"::"}, "the owner showing the card asks for its fade only"},
      {0, true, 300.0, true, true, {}, "animations off"},
  };
  for (const Case& c : cases) {
    now = c.at;
    source.asked.clear();
    const std::vector<uint8_t> image = Frame([&](vitrel::LayoutParameter* layout) {
      MapMarkerRenderCtx ctx;
      ctx.animationMode = c.mode;
      ctx.animationsOff = c.off;
      EXPECT_TRUE(RunCardLayoutPass(*card, layout, ctx)) << c.what;
    });
    if (red(frame_.At(image, 108, 64)) != c.ownedRed || red(frame_.At(image, 148, 64)) != c.ownRed) {
      frame_.Save(image, "card_view_source.png");
      ADD_FAILURE() << c.what << ": " << frame_.Describe(image, 108, 64) << ", " << frame_.Describe(image, 148, 64);
    }
    EXPECT_EQ(c.asked, source.asked) << c.what;
  }
  card->transitions().setAnimationSource(nullptr);
}

// A highlighted card leaves out its sub elements (outside a highlight
// transition, which fades them out); a card shown plainly draws them.
TEST_F(CardFixtureFrameGlTest, AHighlightedCardLeavesOutItsSubElements) {
  const auto blue = [](const canvas_test::Rgb& c) { return c.b > 200 && c.r < 60 && c.g < 60; };
  for (const bool highlighted : {false, true}) {
    auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    card->pose().setDensity(1.0f);
    card->setLayoutXML(
        "<div id='card' style='flex-direction:row;background-color:#ffff0000'>"
        "<div id='main' style='width:40px;height:40px'/>"
        "<div id='extra' collision='is_sub:Y' style='width:40px;height:40px;background-color:#ff0000ff'/></div>",
        1.0f, 0.5f, 0.5f);
    card->pose().setScreenPosition(128.0f, 64.0f, 0.0f);
    const std::vector<uint8_t> image = Frame([&](vitrel::LayoutParameter* layout) {
      MapMarkerRenderCtx ctx;
      ctx.highlighted = highlighted;
      ctx.floatParam47 = 1.0f;
      EXPECT_TRUE(RunCardLayoutPass(*card, layout, ctx));
    });
    // The sub element spans x 128..168.
    EXPECT_EQ(!highlighted, blue(frame_.At(image, 150, 64)))
        << (highlighted ? "highlighted: " : "plain: ") << frame_.Describe(image, 150, 64);
    EXPECT_FALSE(blue(frame_.At(image, 100, 64))) << frame_.Describe(image, 100, 64);
  }
}

// A card drawn through its frame buffer keeps drawing into it while its
// views show with running animations (and once more when they end); its
// texture shows each state.
TEST_F(CardFixtureFrameGlTest, AFrameBufferCardRedrawsWhileItsViewsAnimate) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->pose().setDensity(1.0f);
  card->renderBase().setFeatures(kMarkerFeatureFbo);
  card->setRenderMode(kCardPlaceFbo, 0);
  double now = 0.0;
  card->transitions().setPlayers([&now] { return std::make_unique<CardClockSetPlayer>([&now] { return now; }); });
  card->setLayoutXML(
      "<div id='card' style='background-color:#ffffffff'>"
      "<div id='fade' animation='show:fade' fade='type:0;duration:100;from:0 0 0 1 0;to:0 0 0 1 1'"
      " style='width:40px;height:40px;background-color:#ffff0000'/></div>",
      1.0f, 0.5f, 0.5f);
  const vitrel::Vector3f anchor{128.0f, 64.0f, 0.0f};
  card->pose().setScreenPosition(anchor.x, anchor.y, 0.0f);
  const auto shown = [&](bool expectDraw) {
    return Frame([&](vitrel::LayoutParameter* layout) {
      MapMarkerRenderCtx ctx;
      EXPECT_EQ(expectDraw, RunCardLayoutPass(*card, layout, ctx)) << now;
      EXPECT_TRUE(DrawCardFboTexture(*card, layout, anchor, 1.0f)) << now;
    });
  };
  int frames = 0;
  while (!card->renderBase().isFboComplete() && frames < kMaxFboFrames) {
    ++frames;
    Frame([&](vitrel::LayoutParameter* layout) {
      MapMarkerRenderCtx ctx;
      RunCardLayoutPass(*card, layout, ctx);
    });
  }
  ASSERT_TRUE(card->renderBase().isFboComplete());
  struct Step {
    double at;
    bool draws;
    int green;  // of the box's middle: 255 white, 0 red
  };
  const Step steps[] = {{10.0, true, 230}, {50.0, true, 128}, {120.0, true, 0}, {200.0, false, 0}};
  for (const Step& step : steps) {
    now = step.at;
    const std::vector<uint8_t> image = shown(step.draws);
    const canvas_test::Rgb c = frame_.At(image, 128, 64);
    EXPECT_GT(c.r, 200) << step.at << ": " << frame_.Describe(image, 128, 64);
    EXPECT_NEAR(step.green, c.g, 30) << step.at << ": " << frame_.Describe(image, 128, 64);
  }
}

// A card drawn through its frame buffer takes no perspective scale (its
// texture is placed by its owner): one the scale would hide (here it
// answers 0) fills its texture from its first frame and shows at its size.
TEST_F(CardFixtureFrameGlTest, AFrameBufferCardTakesNoPerspectiveScaleFromItsFirstFrame) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->pose().setDensity(1.0f);
  card->renderBase().setFeatures(kMarkerFeatureFbo);
  card->setRenderMode(kCardPlaceFbo, 0);
  card->setLayoutXML("<div id='card' style='width:40px;height:40px;background-color:#ffff0000'/>", 1.0f, 0.5f, 0.5f);
  const vitrel::Vector3f anchor{128.0f, 64.0f, 0.0f};
  card->pose().setScreenPosition(anchor.x, anchor.y, 0.0f);
  ASSERT_TRUE(card->pose().getAutoScale());
  float hidden = 0.0f;
  const auto pass = [&](vitrel::LayoutParameter* layout) {
    MapMarkerRenderCtx ctx;
    ctx.perspectiveScale = [](void* arg, vitrel::Framework*, const float*, bool) { return *static_cast<float*>(arg); };
    ctx.perspectiveScaleArg = &hidden;
    return RunCardLayoutPass(*card, layout, ctx);
  };
  bool first = false;
  Frame([&](vitrel::LayoutParameter* layout) { first = pass(layout); });
  EXPECT_TRUE(first) << "the first frame draws into the frame buffer";
  int frames = 1;
  while (!card->renderBase().isFboComplete() && frames < kMaxFboFrames) {
    ++frames;
    Frame([&](vitrel::LayoutParameter* layout) { pass(layout); });
  }
  ASSERT_TRUE(card->renderBase().isFboComplete());
  EXPECT_FLOAT_EQ(1.0f, card->pose().autoScaleFactor());
  const std::vector<uint8_t> image =
      Frame([&](vitrel::LayoutParameter* layout) { EXPECT_TRUE(DrawCardFboTexture(*card, layout, anchor, 1.0f)); });
  // The 40-pixel box about the anchor: x 108..148.
  const auto red = [](const canvas_test::Rgb& c) { return c.r > 200 && c.g < 60 && c.b < 60; };
  EXPECT_TRUE(red(frame_.At(image, 110, 64))) << frame_.Describe(image, 110, 64);
  EXPECT_TRUE(red(frame_.At(image, 146, 64))) << frame_.Describe(image, 146, 64);
  EXPECT_FALSE(red(frame_.At(image, 152, 64))) << frame_.Describe(image, 152, 64);
}

// A card's text draws in the card's vertex batch among its views: a box
// laid out after the label covers the letters under it, the card takes two
// draws (its straight and its premultiplied records), and the letters
// look as the text collector draws them.
TEST_F(CardFixtureFrameGlTest, ACardsTextDrawsInItsVertexBatchInTheOrderOfItsViews) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->pose().setDensity(1.0f);
  card->setGlyphRenderer(kEngineId, text_.get());
  card->setLayoutXML(
      "<div id='card' style='flex-direction:row;padding:4px;background-color:#ffffffff'>"
      "<label id='t' style='font-size:20px;color:#ff000000'>${t}</label>"
      "<div id='cover' style='position:absolute;left:4px;top:4px;width:30px;height:20px;"
      "background-color:#ff0000ff'/></div>",
      {{"${t}", "MWMWMWMW"}}, nullptr, 1.0f, 0.5f, 0.5f, nullptr);
  card->pose().setScreenPosition(128.0f, 64.0f, 0.0f);
  ASSERT_TRUE(card->layouts().hasCard());
  MapImageBatchSet owner(false);
  const auto draw = [&](bool ownBatch, size_t* queued) {
    std::vector<uint8_t> image;
    // The first frame rasterises the glyphs; the second draws with them.
    for (int n = 0; n < 2; ++n) {
      image = Frame([&](vitrel::LayoutParameter* layout) {
        MapMarkerRenderCtx ctx;
        // An owner's image batch leaves the card without a batch of its own.
        if (!ownBatch) ctx.imageBatch = &owner;
        EXPECT_TRUE(RunCardLayoutPass(*card, layout, ctx));
      });
    }
    *queued = frame_.queued();
    return image;
  };
  size_t batchedDraws = 0;
  size_t apartDraws = 0;
  const std::vector<uint8_t> batched = draw(true, &batchedDraws);
  const std::vector<uint8_t> apart = draw(false, &apartDraws);
  ASSERT_FALSE(batched.empty());
  ASSERT_FALSE(apart.empty());
  EXPECT_EQ(2u, batchedDraws);
  EXPECT_LT(batchedDraws, apartDraws);

  const float* b = card->layouts().bounds();
  const int left = static_cast<int>(floorf(128.0f - (b[2] - b[0]) * 0.5f));
  const int top = static_cast<int>(floorf(64.0f - (b[3] - b[1]) * 0.5f));
  const int right = left + static_cast<int>(b[2] - b[0]);
  const int bottom = top + static_cast<int>(b[3] - b[1]);
  const auto dark = [](const canvas_test::Rgb& c) { return c.r < 90 && c.g < 90 && c.b < 90; };
  const auto blue = [](const canvas_test::Rgb& c) { return c.b > 200 && c.r < 60 && c.g < 60; };
  // Inside the cover (card pixels 4..34 by 4..24, two pixels in): blue
  // only, no letter on it.
  int coverBlue = 0;
  int coverOther = 0;
  for (int y = top + 6; y < top + 22; ++y) {
    for (int x = left + 6; x < left + 32; ++x) {
      (blue(frame_.At(batched, x, y)) ? coverBlue : coverOther) += 1;
    }
  }
  EXPECT_GT(coverBlue, 0) << "the cover is where it was laid out";
  EXPECT_EQ(0, coverOther) << "a letter over the cover laid out after it";
  // Beside the cover the letters show alike through either drawer.
  int letters = 0;
  int compared = 0;
  int differing = 0;
  for (int y = top; y < bottom; ++y) {
    for (int x = left + 36; x < right; ++x) {
      const canvas_test::Rgb p = frame_.At(batched, x, y);
      const canvas_test::Rgb q = frame_.At(apart, x, y);
      letters += dark(p) ? 1 : 0;
      ++compared;
      differing +=
          abs(p.r - q.r) > kChannelTolerance || abs(p.g - q.g) > kChannelTolerance || abs(p.b - q.b) > kChannelTolerance
              ? 1
              : 0;
    }
  }
  EXPECT_GT(letters, 40) << "the text beside the cover";
  EXPECT_LE(differing, compared / 100) << differing << " of " << compared << " pixels differ";
}

// The first text element of a card's node tree, depth first.
MapTextMarker* FirstText(MapMarkerBase& node) {
  if (node.getType() == kCardElementText) return static_cast<MapTextMarker*>(&node);
  for (const auto& child : node.children()) {
    if (MapTextMarker* text = FirstText(*child)) return text;
  }
  return nullptr;
}

// Text that neither the card's batch nor a collector takes draws its own
// glyphs: on the screen when the owner's collector is not for this card's
// render mode, and in the card's frame-buffer pass, where collectors are
// not used. Both show the letters the card's own collector draws (at most
// 1 % of the card's pixels off by more than 8), and frames that change
// nothing build no glyphs again. In the frame-buffer pass an owner may
// have the text drawn at the pass's alpha instead (here 0: no letters),
// unless it asks to keep the text's own.
TEST_F(CardFixtureFrameGlTest, TextNoBatchOrCollectorTakesDrawsItsOwnGlyphsAsTheCollectorDoes) {
  vitrel::Vector3f anchor{0.0f, 0.0f, 0.0f};
  const auto makeCard = [&](bool frameBuffer) {
    auto card = LabelCard(frameBuffer, "font-size:20px;color:#ff000000", "MWMWMWMW");
    anchor = CentreOnWholePixel(*card).anchor;
    return card;
  };
  MapImageBatchSet ownerImages(false);
  MapTextBatchCollector ownerText(frame_.framework());
  ownerText.setEngineId(kEngineId);
  ownerText.setRasterRenderer(text_.get());
  struct Pass {
    bool ownerCollector;  // the owner's collector, for cards that allow external batches
    bool passAlpha;
    bool keepAlpha;
    // The test's frame has no default render-queue set: the owner lets
    // text elements queue their own glyphs.
    bool ownText = true;
  };
  // The card laid out on the screen (twice: the first frame rasterises the
  // glyphs), or drawn into its frame buffer and shown from it.
  const auto draw = [&](CMapCardComponent& card, const Pass& pass, bool frameBuffer) {
    const auto layOut = [&](vitrel::LayoutParameter* layout) {
      MapMarkerRenderCtx ctx;
      // The owner batches the images, so the card has no batch of its own.
      ctx.imageBatch = &ownerImages;
      if (pass.ownerCollector) {
        ownerText.beginCollector(layout, false);
        ctx.textCollector = &ownerText;
      }
      ctx.passAlpha = pass.passAlpha;
      ctx.keepAlpha = pass.keepAlpha;
      ctx.ownText = pass.ownText;
      ctx.fboAlpha = 0.0f;
      const bool drawn = RunCardLayoutPass(card, layout, ctx);
      if (pass.ownerCollector) ownerText.endCollector(layout);
      return drawn;
    };
    std::vector<uint8_t> image;
    if (!frameBuffer) {
      for (int n = 0; n < 2; ++n) image = Frame([&](vitrel::LayoutParameter* layout) { EXPECT_TRUE(layOut(layout)); });
      return image;
    }
    for (int frames = 0; !card.renderBase().isFboComplete() && frames < kMaxFboFrames; ++frames) {
      Frame([&](vitrel::LayoutParameter* layout) { layOut(layout); });
    }
    EXPECT_TRUE(card.renderBase().isFboComplete());
    return Frame([&](vitrel::LayoutParameter* layout) {
      if (card.renderBase().needsDraw()) layOut(layout);
      EXPECT_TRUE(DrawCardFboTexture(card, layout, anchor, 1.0f));
    });
  };
  auto collected = makeCard(false);
  ASSERT_TRUE(collected->layouts().hasCard());
  const std::vector<uint8_t> reference = draw(*collected, Pass{false, false, false}, false);
  MapTextMarker* collectedText = FirstText(collected->layouts().root());
  ASSERT_NE(nullptr, collectedText);
  EXPECT_EQ(0, collectedText->ownBuildCount()) << "the card's own collector took the text";

  const float* b = collected->layouts().bounds();
  const int left = static_cast<int>(anchor.x - (b[2] - b[0]) * 0.5f);
  const int top = static_cast<int>(anchor.y - (b[3] - b[1]) * 0.5f);
  const int right = left + static_cast<int>(b[2] - b[0]);
  const int bottom = top + static_cast<int>(b[3] - b[1]);
  const auto dark = [](const canvas_test::Rgb& c) { return c.r < 90 && c.g < 90 && c.b < 90; };
  const auto compare = [&](const std::vector<uint8_t>& image, int* letters) {
    int differing = 0;
    *letters = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const canvas_test::Rgb p = frame_.At(image, x, y);
        const canvas_test::Rgb q = frame_.At(reference, x, y);
        *letters += dark(p) ? 1 : 0;
        differing += abs(p.r - q.r) > kChannelTolerance || abs(p.g - q.g) > kChannelTolerance ||
                             abs(p.b - q.b) > kChannelTolerance
                         ? 1
                         : 0;
      }
    }
    return differing;
  };
  const int area = (right - left) * (bottom - top);
  int referenceLetters = 0;
  compare(reference, &referenceLetters);
  ASSERT_GT(referenceLetters, 40) << "the collector's letters";

  struct Case {
    const char* what;
    bool frameBuffer;
    Pass pass;
    bool letters;
    bool builds;
  };
  const Case cases[] = {
      {"on the screen, the owner's collector not for this card", false, {true, false, false}, true, true},
      {"in the frame-buffer pass", true, {false, false, false}, true, true},
      {"in the frame-buffer pass at the pass's alpha", true, {false, true, false}, false, true},
      {"in the frame-buffer pass keeping the text's alpha", true, {false, true, true}, true, true},
      {"with no render-queue set and no leave to queue", false, {true, false, false, false}, false, false},
  };
  for (const Case& c : cases) {
    auto card = makeCard(c.frameBuffer);
    const std::vector<uint8_t> image = draw(*card, c.pass, c.frameBuffer);
    ASSERT_FALSE(image.empty()) << c.what;
    MapTextMarker* text = FirstText(card->layouts().root());
    ASSERT_NE(nullptr, text) << c.what;
    EXPECT_EQ(c.builds, text->ownBuildCount() > 0) << c.what << ": the element built glyphs of its own";
    int letters = 0;
    const int differing = compare(image, &letters);
    if (c.letters) {
      EXPECT_GT(letters, 40) << c.what;
      EXPECT_LE(differing, area / 100) << c.what << ": " << differing << " of " << area << " pixels differ";
    } else {
      EXPECT_EQ(0, letters) << c.what;
    }
  }

  // Unchanged frames on the screen queue the glyphs built before; a new
  // colour builds them once more.
  auto card = makeCard(false);
  draw(*card, Pass{true, false, false}, false);
  MapTextMarker* text = FirstText(card->layouts().root());
  ASSERT_NE(nullptr, text);
  const int32_t builds = text->ownBuildCount();
  draw(*card, Pass{true, false, false}, false);
  EXPECT_EQ(builds, text->ownBuildCount());
  text->setTextColor(0xFFFF0000u);
  draw(*card, Pass{true, false, false}, false);
  EXPECT_EQ(builds + 1, text->ownBuildCount());
}

// The owner's fades while it shows or hides the card: its main channel
// plays on every node (here it hides them), its scale channel on the view
// that shows with it ("fadein:fadeScale", here at half its size about the
// card's anchor). Outside a show or hide, and with animations off, the card
// draws as laid out; a card without such a view never asks for the scale
// channel.
class RecordingFadeSource : public CardAnimationSource {
 public:
  bool evaluate(vitrel::Framework*, const std::string& name, const std::vector<std::string>&,
                const std::vector<std::string>&, CardAnimFrame& out) override {
    names.push_back(name);
    if (name.empty()) {
      out.setProperty(kCardAnimAlpha);
      out.opacity = 0.0f;
    } else {
      out.setProperty(kCardAnimScale);
      out.scale = 0.5f;
    }
    return true;
  }
  std::vector<std::string> names;
};

TEST_F(CardFixtureFrameGlTest, TheOwnersFadesPlayTheMainChannelAndTheScaleChannelOnItsViews) {
  RecordingFadeSource source;
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->pose().setDensity(1.0f);
  card->transitions().setAnimationSource(&source);
  card->setLayoutXML(
      "<div id='card' style='flex-direction:row'>"
      "<div id='plain' style='width:40px;height:40px;background-color:#ffff0000'/>"
      "<div id='pop' animation='fadein:fadeScale' style='width:40px;height:40px;background-color:#ffff0000'/>"
      "</div>",
      1.0f, 0.5f, 0.5f);
  card->pose().setScreenPosition(128.0f, 64.0f, 0.0f);
  // The card spans x 88..168 and y 44..84 about its anchor (128, 64); at
  // half its size the popping box spans x 128..148.
  struct Case {
    int32_t mode;
    bool off;
    bool plain, popNear, popFar;
    const char* what;
    uint8_t mapFlag = kCardMapFlagAnimated;
  };
  const Case cases[] = {
      {1, false, false, true, false, "showing: the plain box faded out, the other at half its size"},
      {2, false, false, true, false, "hiding"},
      {0, false, true, true, true, "no show or hide"},
      {1, true, true, true, true, "animations off"},
      {1, false, true, true, true, "without the map's animation flag", 0},
  };
  const auto red = [](const canvas_test::Rgb& c) { return c.r > 200 && c.g < 60 && c.b < 60; };
  for (const Case& c : cases) {
    source.names.clear();
    const std::vector<uint8_t> image = Frame([&](vitrel::LayoutParameter* layout) {
      MapMarkerRenderCtx ctx;
      ctx.animationMode = c.mode;
      ctx.animationsOff = c.off;
      ctx.mapFlag = c.mapFlag;
      EXPECT_TRUE(RunCardLayoutPass(*card, layout, ctx)) << c.what;
    });
    const bool seen[3] = {red(frame_.At(image, 100, 64)), red(frame_.At(image, 138, 64)),
                          red(frame_.At(image, 160, 64))};
    if (seen[0] != c.plain || seen[1] != c.popNear || seen[2] != c.popFar) {
      frame_.Save(image, "card_owner_fades.png");
      ADD_FAILURE() << c.what << ": " << frame_.Describe(image, 100, 64) << ", " << frame_.Describe(image, 138, 64)
                    << ", " << frame_.Describe(image, 160, 64);
    }
    const std::vector<std::string> asked = c.mode != 0 && !c.off && c.mapFlag == kCardMapFlagAnimated
                                               ? std::vector<std::string>{"", kCardFadeScaleChannel}
                                               : std::vector<std::string>{};
    EXPECT_EQ(asked, source.names) << c.what;
  }
  // Without a view on the scale fade only the main channel is asked for.
  card->setLayoutXML("<div id='plain' style='width:40px;height:40px;background-color:#ffff0000'/>", 1.0f, 0.5f, 0.5f);
  source.names.clear();
  Frame([&](vitrel::LayoutParameter* layout) {
    MapMarkerRenderCtx ctx;
    ctx.animationMode = 1;
    EXPECT_TRUE(RunCardLayoutPass(*card, layout, ctx));
  });
  EXPECT_EQ(std::vector<std::string>{""}, source.names);
  card->transitions().setAnimationSource(nullptr);
}

// A tap on a view with click animations plays them on the card's clock
// from the tap on (here the tapped box fades out and stays out); a second
// tap plays them again from their start; a view tapped without click
// animations, and views not tapped, keep drawing as laid out.
TEST_F(CardFixtureFrameGlTest, ATappedViewPlaysItsClickAnimationsFromTheTap) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->pose().setDensity(1.0f);
  double now = 0.0;
  card->transitions().setPlayers([&now] { return std::make_unique<CardClockSetPlayer>([&now] { return now; }); });
  card->setLayoutXML(
      "<div id='card' style='flex-direction:row;background-color:#ffffffff'>"
      "<div id='still' style='width:40px;height:40px;background-color:#ffff0000'/>"
      "<div id='btn' animation='click:out' out='type:0;duration:100;from:0 0 0 1 1;to:0 0 0 1 0'"
      " style='width:40px;height:40px;background-color:#ffff0000'/></div>",
      1.0f, 0.5f, 0.5f);
  card->pose().setScreenPosition(128.0f, 64.0f, 0.0f);
  // The card spans x 88..168: 'still' at 88..128, 'btn' at 128..168.
  const auto greenOf = [&](int x) {
    const std::vector<uint8_t> image = Frame([&](vitrel::LayoutParameter* layout) {
      MapMarkerRenderCtx ctx;
      EXPECT_TRUE(RunCardLayoutPass(*card, layout, ctx));
    });
    return static_cast<int>(frame_.At(image, x, 64).g);
  };
  const auto tap = [&](float x) {
    std::string text;
    EXPECT_TRUE(card->click(text, x, 20.0f, 0, 1.0f));
    return text;
  };
  struct Step {
    double at;
    const char* tapAt;  // the view tapped at this time, if any
    int btn, still;     // green of each box's middle: 0 red, 255 white
  };
  const Step steps[] = {
      {0.0, nullptr, 0, 0}, {10.0, "still", 0, 0},  // no click animations
      {20.0, "btn", 0, 0},  {70.0, nullptr, 128, 0},  {200.0, nullptr, 255, 0},
      {300.0, "btn", 0, 0}, {350.0, nullptr, 128, 0},
  };
  for (const Step& step : steps) {
    now = step.at;
    if (step.tapAt != nullptr) EXPECT_EQ(step.tapAt, tap(std::string(step.tapAt) == "btn" ? 60.0f : 20.0f));
    EXPECT_NEAR(step.btn, greenOf(148), 30) << "the tapped box at " << step.at;
    EXPECT_NEAR(step.still, greenOf(108), 30) << "the other box at " << step.at;
  }
}

// Pixels of two frames that differ by more than the channel tolerance.
int DifferingPixels(const canvas_test::GlFrame& frame, const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int differing = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const canvas_test::Rgb p = frame.At(a, x, y);
      const canvas_test::Rgb q = frame.At(b, x, y);
      differing +=
          abs(p.r - q.r) > kChannelTolerance || abs(p.g - q.g) > kChannelTolerance || abs(p.b - q.b) > kChannelTolerance
              ? 1
              : 0;
    }
  }
  return differing;
}

// The records a vertex batch wrote and kept so far, and its renderers.
struct BatchCounts {
  size_t written = 0;
  size_t kept = 0;
  size_t renderers = 0;
};
BatchCounts CountsOf(const MapCardVertexBatch& batch) {
  return BatchCounts{batch.recordsWritten(), batch.recordsKept(), batch.renderersMade()};
}

// A card drawn frame after frame through one vertex batch (given to it as
// an owner's is, cleared and flushed around the card): a frame that
// changes nothing rewrites no record, makes no renderer and shows the same
// pixels; a move or a new colour rewrites the records, and the card then
// looks as a new card made in that state, through a batch of its own, does.
TEST_F(CardFixtureFrameGlTest, AnUnchangedCardKeepsItsRecordsAndAChangedOneDrawsAsANewCardWould) {
  const char* kLayout =
      "<div id='card' style='flex-direction:row;padding:4px;border-radius:6px;background-color:#ffffffff'>"
      "<div id='a' style='width:30px;height:20px;border-radius:4px;background-color:${c}'/>"
      "<div id='b' style='width:20px;height:20px;background-color:#ff00ff00'/></div>";
  const auto make = [&](const char* color, float x) {
    auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    card->pose().setDensity(1.0f);
    card->setLayoutXML(kLayout, {{"${c}", color}}, nullptr, 1.0f, 0.5f, 0.5f, nullptr);
    card->pose().setScreenPosition(x, 64.0f, 0.0f);
    return card;
  };
  const auto draw = [&](CMapCardComponent& card) {
    return Frame([&](vitrel::LayoutParameter* layout) {
      MapMarkerRenderCtx ctx;
      EXPECT_TRUE(RunCardLayoutPass(card, layout, ctx));
    });
  };
  MapCardVertexBatch batch;
  const auto drawThroughBatch = [&](CMapCardComponent& card) {
    return Frame([&](vitrel::LayoutParameter* layout) {
      batch.clear();
      MapMarkerRenderCtx ctx;
      ctx.vertexBatch = &batch;
      EXPECT_TRUE(RunCardLayoutPass(card, layout, ctx));
      batch.flush(layout, false);
    });
  };
  struct Step {
    const char* what;
    const char* color;
    float x;
    bool rewrites;
  };
  const Step steps[] = {
      {"the first frame", "#ffff0000", 128.0f, true},
      {"an unchanged frame", "#ffff0000", 128.0f, false},
      {"another unchanged frame", "#ffff0000", 128.0f, false},
      {"moved", "#ffff0000", 140.0f, true},
      {"unchanged after the move", "#ffff0000", 140.0f, false},
      {"recoloured", "#ff0000ff", 140.0f, true},
      {"unchanged after the new colour", "#ff0000ff", 140.0f, false},
  };
  auto card = make(steps[0].color, steps[0].x);
  std::string color = steps[0].color;
  std::vector<uint8_t> last;
  for (const Step& step : steps) {
    if (color != step.color) {
      card->setLayoutXML(kLayout, {{"${c}", step.color}}, nullptr, 1.0f, 0.5f, 0.5f, nullptr);
      color = step.color;
    }
    card->pose().setScreenPosition(step.x, 64.0f, 0.0f);
    const BatchCounts before = CountsOf(batch);
    const std::vector<uint8_t> image = drawThroughBatch(*card);
    ASSERT_FALSE(image.empty()) << step.what;
    const BatchCounts after = CountsOf(batch);
    if (step.rewrites) {
      EXPECT_GT(after.written, before.written) << step.what;
      EXPECT_FALSE(!last.empty() && DifferingPixels(frame_, image, last) == 0) << step.what << ": nothing changed";
    } else {
      EXPECT_EQ(before.written, after.written) << step.what << ": records rewritten";
      EXPECT_GT(after.kept, before.kept) << step.what;
      EXPECT_EQ(before.renderers, after.renderers) << step.what << ": a new renderer";
      EXPECT_EQ(0, DifferingPixels(frame_, image, last)) << step.what;
    }
    auto fresh = make(step.color, step.x);
    const std::vector<uint8_t> want = draw(*fresh);
    const int differing = DifferingPixels(frame_, image, want);
    if (differing != 0) {
      frame_.Save(image, "card_batch_reuse.png");
      frame_.Save(want, "card_batch_reuse_fresh.png");
    }
    EXPECT_EQ(0, differing) << step.what << ": against a new card";
    last = image;
  }
}

// A card whose view animates rewrites its records every frame of the
// animation and settles when it ends: the frames after the last one keep
// their records and show the grown box.
TEST_F(CardFixtureFrameGlTest, AnAnimatingCardRewritesItsRecordsUntilItsAnimationEnds) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->pose().setDensity(1.0f);
  double now = 0.0;
  card->transitions().setPlayers([&now] { return std::make_unique<CardClockSetPlayer>([&now] { return now; }); });
  card->setLayoutXML(
      "<div id='card' style='flex-direction:row;background-color:#ffffffff'>"
      "<div id='grow' animation='show:grow' grow='type:1;duration:100;from:0 0 0 0.5;to:0 0 0 1'"
      " style='width:40px;height:40px;background-color:#ffff0000'/>"
      "<div style='width:40px;height:40px;background-color:#ff00ff00'/></div>",
      1.0f, 0.5f, 0.5f);
  card->pose().setScreenPosition(128.0f, 64.0f, 0.0f);
  // The card spans x 88..168 and y 44..84; the box grows about (128, 64).
  struct Step {
    double at;
    bool rewrites;
    bool grown;
  };
  const Step steps[] = {{0.0, true, false},  {25.0, true, false},  {50.0, true, false},
                        {120.0, true, true}, {200.0, false, true}, {400.0, false, true}};
  const auto red = [](const canvas_test::Rgb& c) { return c.r > 200 && c.g < 60 && c.b < 60; };
  MapCardVertexBatch batch;
  std::vector<uint8_t> last;
  for (const Step& step : steps) {
    now = step.at;
    const BatchCounts before = CountsOf(batch);
    const std::vector<uint8_t> image = Frame([&](vitrel::LayoutParameter* layout) {
      batch.clear();
      MapMarkerRenderCtx ctx;
      ctx.vertexBatch = &batch;
      EXPECT_TRUE(RunCardLayoutPass(*card, layout, ctx));
      batch.flush(layout, false);
    });
    ASSERT_FALSE(image.empty()) << step.at;
    const BatchCounts after = CountsOf(batch);
    if (step.rewrites) {
      EXPECT_GT(after.written, before.written) << "at " << step.at << " ms";
      EXPECT_FALSE(!last.empty() && DifferingPixels(frame_, image, last) == 0) << "at " << step.at << " ms";
    } else {
      EXPECT_EQ(before.written, after.written) << "at " << step.at << " ms: records rewritten";
      EXPECT_EQ(before.renderers, after.renderers) << "at " << step.at << " ms";
      EXPECT_EQ(0, DifferingPixels(frame_, image, last)) << "at " << step.at << " ms";
    }
    EXPECT_EQ(step.grown, red(frame_.At(image, 92, 47)))
        << "at " << step.at << " ms: " << frame_.Describe(image, 92, 47);
    last = image;
  }
}

// A card's text is rewritten when it changes: the card then shows what a
// new card with that text (through a batch of its own) shows, and an
// unchanged text card keeps its renderers.
TEST_F(CardFixtureFrameGlTest, ACardWithNewTextDrawsAsANewCardWithThatText) {
  const char* kLayout =
      "<div id='card' style='flex-direction:row;padding:4px;background-color:#ffffffff'>"
      "<div style='width:16px;height:20px;background-color:#ff0000ff'/>"
      "<label id='t' style='font-size:20px;color:#ff000000'>${t}</label>"
      "<div style='width:16px;height:20px;background-color:#ff00ff00'/></div>";
  const auto make = [&](const char* text) {
    auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    card->pose().setDensity(1.0f);
    card->setGlyphRenderer(kEngineId, text_.get());
    card->setLayoutXML(kLayout, {{"${t}", text}}, nullptr, 1.0f, 0.5f, 0.5f, nullptr);
    card->pose().setScreenPosition(128.0f, 64.0f, 0.0f);
    return card;
  };
  MapCardVertexBatch batch;
  batch.setGlyphSource(kEngineId, text_.get());
  // The first frame rasterises the glyphs; the second draws with them.
  const auto draw = [&](CMapCardComponent& card, int frames, MapCardVertexBatch* through) {
    std::vector<uint8_t> image;
    for (int n = 0; n < frames; ++n) {
      image = Frame([&](vitrel::LayoutParameter* layout) {
        if (through != nullptr) through->clear();
        MapMarkerRenderCtx ctx;
        ctx.vertexBatch = through;
        EXPECT_TRUE(RunCardLayoutPass(card, layout, ctx));
        if (through != nullptr) through->flush(layout, false);
      });
    }
    return image;
  };
  auto card = make("MWMW");
  const std::vector<uint8_t> first = draw(*card, 2, &batch);
  const BatchCounts settled = CountsOf(batch);
  const std::vector<uint8_t> again = draw(*card, 1, &batch);
  EXPECT_EQ(settled.renderers, CountsOf(batch).renderers) << "an unchanged text card";
  EXPECT_GT(CountsOf(batch).kept, settled.kept) << "the records before the text";
  EXPECT_EQ(0, DifferingPixels(frame_, first, again));

  card->setLayoutXML(kLayout, {{"${t}", "WWMM"}}, nullptr, 1.0f, 0.5f, 0.5f, nullptr);
  const std::vector<uint8_t> changed = draw(*card, 2, &batch);
  auto fresh = make("WWMM");
  const std::vector<uint8_t> want = draw(*fresh, 2, nullptr);
  EXPECT_GT(DifferingPixels(frame_, changed, first), 20) << "the new text shows";
  const int differing = DifferingPixels(frame_, changed, want);
  if (differing != 0) {
    frame_.Save(changed, "card_batch_new_text.png");
    frame_.Save(want, "card_batch_new_text_fresh.png");
  }
  EXPECT_LE(differing, kWidth * kHeight / 1000) << "against a new card with the text";
}

// A still text card builds no glyphs: its text's records stay in the
// batch as they are, with its renderers and pixels. Each change of what
// the text is drawn from (its place, its text, its colour, the card's
// fade, the glyph atlas, another batch that holds none of its records)
// builds the text again, and the card then shows what a new card in that
// state (through a batch of its own) shows.
TEST_F(CardFixtureFrameGlTest, AStillTextBuildsNoGlyphsAndEachChangeDrawsAsANewCardWould) {
  const char* kLayout =
      "<div id='card' style='flex-direction:row;padding:4px;background-color:#ffffffff'>"
      "<div style='width:16px;height:20px;background-color:${box}'/>"
      "<label id='t' style='font-size:20px;color:${c}'>${t}</label>"
      "<div style='width:16px;height:20px;background-color:#ff00ff00'/></div>";
  struct State {
    const char* text = "MWMW";
    const char* color = "#ff000000";
    const char* box = "#ff0000ff";
    float x = 128.0f;
    float alpha = 1.0f;
  };
  const auto lay = [&](CMapCardComponent& card, const State& state) {
    card.setLayoutXML(kLayout, {{"${t}", state.text}, {"${c}", state.color}, {"${box}", state.box}}, nullptr, 1.0f,
                      0.5f, 0.5f, nullptr);
  };
  const auto make = [&](const State& state) {
    auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    card->pose().setDensity(1.0f);
    card->setGlyphRenderer(kEngineId, text_.get());
    lay(*card, state);
    card->pose().setScreenPosition(state.x, 64.0f, 0.0f);
    return card;
  };
  const auto draw = [&](CMapCardComponent& card, const State& state, MapCardVertexBatch* through) {
    return Frame([&](vitrel::LayoutParameter* layout) {
      if (through != nullptr) through->clear();
      MapMarkerRenderCtx ctx;
      ctx.alpha = state.alpha;
      ctx.vertexBatch = through;
      EXPECT_TRUE(RunCardLayoutPass(card, layout, ctx));
      if (through != nullptr) through->flush(layout, false);
    });
  };
  enum class Build { kEither, kBuilds, kKeeps };
  struct Step {
    const char* what;
    State state;
    bool flushAtlas;
    bool otherBatch;
    Build build;
  };
  State moved;
  moved.x = 140.0f;
  State retexted = moved;
  retexted.text = "WWMM";
  State recoloured = retexted;
  recoloured.color = "#ffff0000";
  State faded = recoloured;
  faded.alpha = 0.5f;
  State boxed = faded;
  boxed.box = "#ffffff00";
  // The first frame of new glyphs rasterises them (a text with a glyph
  // not placed yet keeps nothing); the next one draws with them.
  const Step steps[] = {
      {"the first frame", State(), false, false, Build::kBuilds},
      {"the second frame", State(), false, false, Build::kEither},
      {"unchanged", State(), false, false, Build::kKeeps},
      {"unchanged again", State(), false, false, Build::kKeeps},
      {"moved", moved, false, false, Build::kBuilds},
      {"unchanged after the move", moved, false, false, Build::kKeeps},
      {"through another batch", moved, false, true, Build::kBuilds},
      {"back in its batch", moved, false, false, Build::kKeeps},
      {"new text", retexted, false, false, Build::kBuilds},
      {"unchanged after the new text", retexted, false, false, Build::kKeeps},
      {"new text colour", recoloured, false, false, Build::kBuilds},
      {"faded", faded, false, false, Build::kBuilds},
      {"unchanged while faded", faded, false, false, Build::kKeeps},
      {"the box before the text recoloured", boxed, false, false, Build::kBuilds},
      {"unchanged after the box", boxed, false, false, Build::kKeeps},
      {"the atlas flushed", boxed, true, false, Build::kBuilds},
      {"the atlas flushed, drawn again", boxed, false, false, Build::kEither},
      {"unchanged after the flush", boxed, false, false, Build::kKeeps},
  };
  MapCardVertexBatch batch;
  batch.setGlyphSource(kEngineId, text_.get());
  MapCardVertexBatch other;
  other.setGlyphSource(kEngineId, text_.get());
  State shown = steps[0].state;
  auto card = make(shown);
  std::vector<uint8_t> last;
  for (const Step& step : steps) {
    const State& state = step.state;
    if (strcmp(shown.text, state.text) != 0 || strcmp(shown.color, state.color) != 0 ||
        strcmp(shown.box, state.box) != 0) {
      lay(*card, state);
    }
    card->pose().setScreenPosition(state.x, 64.0f, 0.0f);
    shown = state;
    if (step.flushAtlas) {
      text_->requestFlush();
      text_->updateCache();
    }
    MapCardVertexBatch& through = step.otherBatch ? other : batch;
    const size_t builds = batch.textBuilds() + other.textBuilds();
    const BatchCounts before = CountsOf(through);
    const std::vector<uint8_t> image = draw(*card, state, &through);
    ASSERT_FALSE(image.empty()) << step.what;
    const BatchCounts after = CountsOf(through);
    if (step.build == Build::kBuilds) {
      EXPECT_GT(batch.textBuilds() + other.textBuilds(), builds) << step.what;
    } else if (step.build == Build::kKeeps) {
      EXPECT_EQ(builds, batch.textBuilds() + other.textBuilds()) << step.what << ": the text was built";
      EXPECT_EQ(before.written, after.written) << step.what << ": records rewritten";
      EXPECT_EQ(before.renderers, after.renderers) << step.what << ": a new renderer";
      EXPECT_EQ(0, DifferingPixels(frame_, image, last)) << step.what;
    }
    MapCardVertexBatch own;
    own.setGlyphSource(kEngineId, text_.get());
    auto fresh = make(state);
    draw(*fresh, state, &own);
    const std::vector<uint8_t> want = draw(*fresh, state, &own);
    const int differing = DifferingPixels(frame_, image, want);
    if (differing != 0) {
      frame_.Save(image, "card_batch_still_text.png");
      frame_.Save(want, "card_batch_still_text_fresh.png");
    }
    EXPECT_EQ(0, differing) << step.what << ": against a new card";
    last = image;
  }
}

// Colour spread of a pixel: its largest channel less its smallest (0 for
// grey, black and white).
int Spread(const canvas_test::Rgb& c) { return std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}); }
constexpr int kEmojiStrongestSpread = 120;
constexpr long kEmojiMeanSpread = 90;

// An emoji in a card's name is drawn with its colour picture, as on roads:
// its pixels keep the picture's own green (a tree) however the card's text
// is drawn, not the text's black nor a pale mix of the two. The letters
// beside it stay the text's colour. A card drawn at half its alpha (as in
// the middle of a fade) fades its emoji as much as its letters, on every
// path: their distance from the card's background halves alike.
TEST_F(CardFixtureFrameGlTest, AnEmojiInACardsNameKeepsItsColourOnEveryDrawingPath) {
  const auto makeCard = [&](bool frameBuffer) {
    return LabelCard(frameBuffer, "font-size:24px;color:#ff333333;text-stroke:1px #ffffff",
                     "Caf\xC3\xA9 \xF0\x9F\x8C\xB3");
  };
  MapImageBatchSet ownerImages(false);
  MapTextBatchCollector ownerText(frame_.framework());
  ownerText.setEngineId(kEngineId);
  ownerText.setRasterRenderer(text_.get());
  enum class Route { kOwnBatch, kCardCollector, kOwnGlyphs, kFrameBuffer };
  // The card drawn at `alpha` along `route`; its place in `centred`.
  const auto draw = [&](Route route, float alpha, CentredCard* centred, float bounds[4]) {
    const bool frameBuffer = route == Route::kFrameBuffer;
    auto card = makeCard(frameBuffer);
    EXPECT_TRUE(card->layouts().hasCard());
    *centred = CentreOnWholePixel(*card);
    const float* b = card->layouts().bounds();
    memcpy(bounds, b, 4 * sizeof(float));
    const vitrel::Vector3f anchor = centred->anchor;
    const auto layOut = [&](vitrel::LayoutParameter* layout) {
      MapMarkerRenderCtx ctx;
      ctx.alpha = alpha;
      if (route != Route::kOwnBatch) ctx.imageBatch = &ownerImages;
      if (route == Route::kOwnGlyphs) {
        ownerText.beginCollector(layout, false);
        ctx.textCollector = &ownerText;
      }
      ctx.ownText = true;
      const bool drawn = RunCardLayoutPass(*card, layout, ctx);
      if (route == Route::kOwnGlyphs) ownerText.endCollector(layout);
      return drawn;
    };
    std::vector<uint8_t> image;
    if (!frameBuffer) {
      // The first frame rasterises the glyphs; the second draws with them.
      for (int n = 0; n < 2; ++n) image = Frame([&](vitrel::LayoutParameter* layout) { EXPECT_TRUE(layOut(layout)); });
      return image;
    }
    for (int frames = 0; !card->renderBase().isFboComplete() && frames < kMaxFboFrames; ++frames) {
      Frame([&](vitrel::LayoutParameter* layout) { layOut(layout); });
    }
    EXPECT_TRUE(card->renderBase().isFboComplete());
    return Frame([&](vitrel::LayoutParameter* layout) {
      if (card->renderBase().needsDraw()) layOut(layout);
      EXPECT_TRUE(DrawCardFboTexture(*card, layout, anchor, 1.0f));
    });
  };
  const struct {
    const char* what;
    Route route;
  } cases[] = {
      {"in the card's own vertex batch", Route::kOwnBatch},
      {"through the card's own text collector", Route::kCardCollector},
      {"as the text element's own glyphs (the owner's collector not for this card)", Route::kOwnGlyphs},
      {"through the card's frame buffer", Route::kFrameBuffer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CentredCard centred;
    float b[4];
    const std::vector<uint8_t> image = draw(c.route, 1.0f, &centred, b);
    ASSERT_FALSE(image.empty());
    const int left = centred.left;
    const int top = centred.top;
    const int right = left + static_cast<int>(b[2] - b[0]);
    const int bottom = top + static_cast<int>(b[3] - b[1]);
    int dark = 0;
    int coloured = 0;
    int green = 0;
    int strongest = 0;
    long spreadSum = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const canvas_test::Rgb p = frame_.At(image, x, y);
        const int spread = Spread(p);
        dark += spread < 20 && p.r < 90 ? 1 : 0;
        if (spread < 40) continue;
        ++coloured;
        spreadSum += spread;
        strongest = std::max(strongest, spread);
        green += p.g > p.r && p.g > p.b ? 1 : 0;
      }
    }
    const long meanSpread = coloured > 0 ? spreadSum / coloured : 0;
    // The tree's green (a spread of about 115 where it is drawn, 150 at its
    // strongest); a mix with the text's grey or the card's white halves it.
    const bool wrong = dark < 40 || coloured < 200 || green * 10 < coloured * 8 || strongest < kEmojiStrongestSpread ||
                       meanSpread < kEmojiMeanSpread;
    if (wrong) frame_.Save(image, std::string("card_emoji_") + std::to_string(static_cast<int>(c.route)) + ".png");
    EXPECT_GE(dark, 40) << "the name's letters in the text's grey";
    EXPECT_GE(coloured, 200) << "the emoji's coloured pixels";
    EXPECT_GE(green * 10, coloured * 8) << green << " of " << coloured << " coloured pixels green";
    EXPECT_GE(strongest, kEmojiStrongestSpread);
    EXPECT_GE(meanSpread, kEmojiMeanSpread) << "the emoji drawn pale";

    // At half alpha: each pixel's distance from the card's background (a
    // pixel of its padding), summed over the letters' pixels and over the
    // emoji's, as a share of the same sums at full alpha.
    CentredCard halfCentred;
    float halfBounds[4];
    const std::vector<uint8_t> half = draw(c.route, 0.5f, &halfCentred, halfBounds);
    ASSERT_FALSE(half.empty());
    ASSERT_EQ(left, halfCentred.left);
    ASSERT_EQ(top, halfCentred.top);
    const canvas_test::Rgb fullBackground = frame_.At(image, left + 1, top + 1);
    const canvas_test::Rgb halfBackground = frame_.At(half, left + 1, top + 1);
    const auto distance = [](const canvas_test::Rgb& p, const canvas_test::Rgb& q) {
      return abs(p.r - q.r) + abs(p.g - q.g) + abs(p.b - q.b);
    };
    long letters[2] = {0, 0};
    long picture[2] = {0, 0};
    for (int y = top; y < bottom; ++y) {
      for (int x = left; x < right; ++x) {
        const canvas_test::Rgb p = frame_.At(image, x, y);
        const canvas_test::Rgb q = frame_.At(half, x, y);
        const bool letter = Spread(p) < 20 && p.r < 90;
        if (!letter && Spread(p) < 40) continue;
        long* sums = letter ? letters : picture;
        sums[0] += distance(p, fullBackground);
        sums[1] += distance(q, halfBackground);
      }
    }
    ASSERT_GT(letters[0], 0);
    ASSERT_GT(picture[0], 0);
    const double letterShare = static_cast<double>(letters[1]) / static_cast<double>(letters[0]);
    const double pictureShare = static_cast<double>(picture[1]) / static_cast<double>(picture[0]);
    if (pictureShare > 0.65)
      frame_.Save(half, std::string("card_emoji_half_") + std::to_string(static_cast<int>(c.route)) + ".png");
    EXPECT_NEAR(letterShare, 0.5, 0.15) << "the letters at half alpha";
    EXPECT_NEAR(pictureShare, letterShare, 0.15) << "the emoji at half alpha beside letters at " << letterShare;
  }
}

}  // namespace card_fixture_frame
}  // namespace veld
