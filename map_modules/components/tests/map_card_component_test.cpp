#include "map_modules/components/map_card_component.h"

#include <gtest/gtest.h>
#include <math.h>

#include <string>
#include <vector>

#include "glyph/layout/tests/layout_test_support.h"
#include "map_modules/components/card_build_request.h"

namespace {

using veld::CMapCardComponent;

struct CountingOwner : veld::CMapCardOwner {
  bool StartFade(vitrel::Framework*, const std::string& name, const std::vector<std::string>* a,
                 const std::vector<std::string>* b, const veld::CardFadeParams*,
                 veld::CardAnimationRecord& out) override {
    ++calls;
    channel = name;
    sameLists = a == b;
    out.defaultFade = 1;
    return answer;
  }
  int calls = 0;
  std::string channel = "unset";
  bool sameLists = false;
  bool answer = true;
};

vitrel::SmartPtr<CMapCardComponent> MakeCard() {
  auto card =
      vitrel::MakeSmart<CMapCardComponent>(veld::kCardCreateSecondExtension, vitrel::SmartPtr<vitrel::RefCounted>());
  card->setContent("Cafe", "asset://icons/7.png", nullptr);
  return card;
}

TEST(MapCardComponentTest, FixedSizeFollowsDensityAndScale) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0, vitrel::SmartPtr<vitrel::RefCounted>());
  // Without a layout there is nothing to measure, collide or hit.
  EXPECT_EQ(0.0f, card->getWidth());
  std::vector<veld::CardCollisionRect> rects;
  EXPECT_FALSE(card->getCollisionRects(nullptr, rects, 0, false, 0, 0, 1));
  EXPECT_FALSE(card->hitTest(false, nullptr, 0, 0, 0, 0, 10));
  EXPECT_FALSE(card->selectLayout(0));

  card = MakeCard();
  card->pose().setDensity(2.0f);
  card->pose().setScale(1.5f);
  card->pose().setScale(NAN);  // ignored
  EXPECT_FLOAT_EQ(veld::kFixedCardWidth * 3.0f, card->getWidth());
  EXPECT_FLOAT_EQ(veld::kFixedCardHeight * 3.0f, card->getHeight());
  EXPECT_TRUE(card->selectLayout(0));
  EXPECT_FALSE(card->selectLayout(1));
}

TEST(MapCardComponentTest, OneCollisionRectangleAndHitsAroundTheAnchor) {
  auto card = MakeCard();
  card->pose().setScreenPosition(200.0f, 100.0f, 0.5f);
  std::vector<veld::CardCollisionRect> rects;
  ASSERT_TRUE(card->getCollisionRects(nullptr, rects, 3, false, 0, 0, 1));
  ASSERT_EQ(1u, rects.size());
  const float w = veld::kFixedCardWidth;
  const float h = veld::kFixedCardHeight;
  EXPECT_FLOAT_EQ(200.0f - w / 2, rects[0].left);
  EXPECT_FLOAT_EQ(100.0f - h / 2, rects[0].top);
  EXPECT_FLOAT_EQ(200.0f + w / 2, rects[0].right);
  EXPECT_FLOAT_EQ(100.0f + h / 2, rects[0].bottom);
  EXPECT_EQ(3, rects[0].layoutId);

  int32_t view = -1;
  EXPECT_TRUE(card->hitTest(false, &view, 200.0f + w / 2, 100.0f, 200.0f, 100.0f, 0.0f));
  EXPECT_EQ(0, view);
  // Just outside the right edge: only the radius reaches it.
  EXPECT_FALSE(card->hitTest(false, nullptr, 200.0f + w / 2 + 3, 100.0f, 200.0f, 100.0f, 2.0f));
  EXPECT_TRUE(card->hitTest(false, nullptr, 200.0f + w / 2 + 3, 100.0f, 200.0f, 100.0f, 4.0f));
}

TEST(MapCardComponentTest, LayoutAsksTheOwnerForTheMainChannelsFade) {
  auto card = MakeCard();
  CountingOwner owner;
  card->links().setOwner(&owner);
  veld::MarkerRenderContext context;
  context.fadeRequest = 1;
  EXPECT_TRUE(card->layout(nullptr, context));
  EXPECT_EQ(1, owner.calls);
  EXPECT_EQ("", owner.channel);
  EXPECT_TRUE(owner.sameLists);
  EXPECT_TRUE(card->record().lastFadeTaken());
  EXPECT_EQ(1, card->record().lastFade().defaultFade);
  EXPECT_TRUE(card->display().isShown());
  EXPECT_TRUE(card->display().isDisplayDone());

  // A fade-out finishes at once and leaves the card hidden.
  owner.answer = false;
  context.fadeRequest = 2;
  EXPECT_TRUE(card->layout(nullptr, context));
  EXPECT_FALSE(card->record().lastFadeTaken());
  EXPECT_FALSE(card->display().isShown());
  EXPECT_EQ(0.0f, card->display().getAlpha());

  // Nothing to draw without a glyph renderer; the icon is never drawn.
  EXPECT_FALSE(card->draw(nullptr, vitrel::Vector3f(0, 0, 0), false, 1.0f));
  EXPECT_FALSE(card->iconDrawn());
}

// Every channel a card asks its owner for, with whether it came with a
// frame to fill (which the owner fills with half opacity).
struct ChannelOwner : veld::CMapCardOwner {
  bool StartFade(vitrel::Framework*, const std::string& name, const std::vector<std::string>*,
                 const std::vector<std::string>*, const veld::CardFadeParams*,
                 veld::CardAnimationRecord& out) override {
    channels.push_back(name);
    framed.push_back(out.frame != nullptr);
    if (out.frame != nullptr) {
      out.frame->setProperty(veld::kCardAnimAlpha);
      out.frame->opacity = 0.5f;
    }
    return true;
  }
  std::vector<std::string> channels;
  std::vector<bool> framed;
};

// A card whose views take the scale fade asks its owner for the scale
// channel after the main one; a card without such views only for the main
// one. As the card's animation source the owner fills the frame it is
// handed; without an owner nothing plays.
TEST(MapCardComponentTest, LayoutAsksTheOwnerForTheScaleChannelWhenViewsTakeIt) {
  struct Case {
    const char* xml;
    std::vector<std::string> channels;
  };
  const Case cases[] = {
      {"<div style='flex-direction:row'><div id='a' style='width:10px;height:10px'/>"
       "<div id='b' animation='fadein:fadeScale' style='width:10px;height:10px;background-color:#ff0000ff'/></div>",
       {"", veld::kCardFadeScaleChannel}},
      {"<div id='b' animation='fadeout:fadeScale' style='width:10px;height:10px;background-color:#ff0000ff'/>",
       {"", veld::kCardFadeScaleChannel}},
      {"<div id='b' animation='fadein:other' style='width:10px;height:10px;background-color:#ff0000ff'/>", {""}},
      {"<div id='a' style='width:10px;height:10px;background-color:#ff0000ff'/>", {""}},
  };
  for (const Case& c : cases) {
    auto card = vitrel::MakeSmart<CMapCardComponent>(0, vitrel::SmartPtr<vitrel::RefCounted>());
    card->setLayoutXML(c.xml, 1.0f, 0.5f, 0.5f);
    ChannelOwner owner;
    card->links().setOwner(&owner);
    veld::MarkerRenderContext context;
    context.fadeRequest = 1;
    EXPECT_TRUE(card->layout(nullptr, context)) << c.xml;
    EXPECT_EQ(c.channels, owner.channels) << c.xml;
    EXPECT_EQ(std::vector<bool>(c.channels.size(), false), owner.framed) << c.xml;
  }
  auto card = vitrel::MakeSmart<CMapCardComponent>(0, vitrel::SmartPtr<vitrel::RefCounted>());
  veld::CardOwnerFadeSource source(card->links());
  veld::CardAnimFrame frame;
  const std::vector<std::string> none;
  EXPECT_FALSE(source.evaluate(nullptr, veld::kCardFadeScaleChannel, none, none, frame));
  ChannelOwner owner;
  card->links().setOwner(&owner);
  EXPECT_TRUE(source.evaluate(nullptr, veld::kCardFadeScaleChannel, none, none, frame));
  EXPECT_EQ(std::vector<std::string>{veld::kCardFadeScaleChannel}, owner.channels);
  EXPECT_EQ(std::vector<bool>{true}, owner.framed);
  EXPECT_FLOAT_EQ(0.5f, frame.opacity);
  EXPECT_TRUE(frame.hasProperty(veld::kCardAnimAlpha));
}

TEST(MapCardComponentTest, NameIsLaidOutInOneLineOfTheNameBox) {
  glyph::layout_test::TestEngine engine(false);
  auto card = MakeCard();
  EXPECT_TRUE(card->nameSpan().glyphs.empty());  // no engine, no glyphs
  card->setContent("Cafe", "", &engine.context);
  EXPECT_EQ(4u, card->nameSpan().glyphs.size());
  EXPECT_EQ(1u, card->nameSpan().lines.size());
  EXPECT_LE(card->nameSpan().w, veld::kFixedCardNameWidth);

  card->setContent("", "", &engine.context);
  EXPECT_TRUE(card->nameSpan().glyphs.empty());
}

// A card is as wide as its name needs, from the fixed name box up to the
// name's width limit; a longer name wraps within that width onto at most
// two lines, and the card grows to hold them. No glyph is dropped for an
// ellipsis while the name fits those lines.
TEST(MapCardComponentTest, CardsAreSizedToTheirNamesUpToTheLimitThenWrap) {
  glyph::layout_test::TestEngine engine(false);
  struct Case {
    const char* name;
    size_t lines;
    bool grows;  // wider than the fixed card
  };
  const Case cases[] = {
      {"Cafe", 1, false},
      {"Grand Central Station Food Court", 1, true},
      {"Riverside Community Gardens and Farmers Market", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto card = MakeCard();
    card->pose().setDensity(2.0f);
    card->setContent(c.name, "", &engine.context);
    const glyph::TextLayoutSpan& span = card->nameSpan();
    EXPECT_EQ(std::string(c.name).size(), span.glyphs.size());
    EXPECT_EQ(c.lines, span.lines.size());
    EXPECT_LE(span.w, veld::kCardNameMaxWidth);
    const float nameBox = card->getWidth() / 2.0f - veld::kFixedCardIconSize - veld::kFixedCardGap;
    EXPECT_GE(nameBox + 1e-3f, span.w);
    if (c.grows) {
      EXPECT_GT(card->getWidth(), veld::kFixedCardWidth * 2.0f);
      // The name box is the widest line of the name.
      EXPECT_NEAR(span.w, nameBox, 1e-3f);
    } else {
      EXPECT_FLOAT_EQ(veld::kFixedCardWidth * 2.0f, card->getWidth());
    }
    EXPECT_GE(card->getHeight() / 2.0f + 1e-3f, span.h);
    EXPECT_GE(card->getHeight(), veld::kFixedCardHeight * 2.0f);
    // The collision rectangle is the drawn card.
    card->pose().setScreenPosition(300.0f, 200.0f, 0.5f);
    std::vector<veld::CardCollisionRect> rects;
    ASSERT_TRUE(card->getCollisionRects(nullptr, rects, 0, false, 0, 0, 1));
    ASSERT_EQ(1u, rects.size());
    EXPECT_FLOAT_EQ(card->getWidth(), rects[0].right - rects[0].left);
    EXPECT_FLOAT_EQ(card->getHeight(), rects[0].bottom - rects[0].top);
  }
}

TEST(CardBuildRequestTest, CompletesFromTheSnapshotTakenWhenMade) {
  auto card = MakeCard();
  card->pose().setScreenPosition(50.0f, 60.0f, 0.0f);
  int done = 0;
  auto request = vitrel::MakeSmart<veld::CardBuildRequest>(nullptr, card.Get(), nullptr, 2, 77u, true,
                                                           [&done](veld::CardBuildRequest*) { ++done; });
  // The card moves after the request was made: the build keeps the old place.
  card->pose().setScreenPosition(500.0f, 600.0f, 0.0f);
  request->Run();
  EXPECT_EQ(1, done);
  ASSERT_TRUE(request->completed());
  const veld::CardBuildResult& result = request->result();
  ASSERT_EQ(1u, result.rects.size());
  EXPECT_FLOAT_EQ(50.0f - veld::kFixedCardWidth / 2, result.rects[0].left);
  ASSERT_EQ(4u, result.points.size());
  EXPECT_FLOAT_EQ(result.rects[0].right, result.points[2].x);
  EXPECT_FLOAT_EQ(result.rects[0].bottom, result.points[2].y);
  ASSERT_EQ(1u, result.textRuns.size());
  EXPECT_EQ("Cafe", result.textRuns[0].text);

  veld::CardBuildResult noRuns;
  EXPECT_TRUE(request->Complete(noRuns, false));
  EXPECT_TRUE(noRuns.textRuns.empty());
  EXPECT_EQ(1u, noRuns.rects.size());

  // A card without a layout builds nothing; without a framework nothing is
  // posted.
  auto empty = vitrel::MakeSmart<CMapCardComponent>(0, vitrel::SmartPtr<vitrel::RefCounted>());
  auto none = vitrel::MakeSmart<veld::CardBuildRequest>(nullptr, empty.Get(), nullptr, 0, 0u, false, nullptr);
  veld::CardBuildResult out;
  EXPECT_FALSE(none->Complete(out, true));
  EXPECT_FALSE(none->Post());
}

}  // namespace
