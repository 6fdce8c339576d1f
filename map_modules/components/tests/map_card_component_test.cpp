#include "map_modules/components/map_card_component.h"

#include <gtest/gtest.h>
#include <math.h>

#include <functional>
#include <string>
#include <vector>

#include "devkit/font_loader/freetype_font_loader.h"
#include "glyph/engine/glyph_engine.h"
#include "glyph/layout/tests/layout_test_support.h"
#include "map_modules/components/card_build_request.h"
#include "map_modules/components/card_content/tests/card_log_capture.h"
#include "map_modules/components/card_views.h"
#include "render/framework/framework.h"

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

// The glyph engine the cards lay their text out with (host fonts).
constexpr int32_t kCardTestEngine = 7321;  // its own: engine ids are process-wide

class CardTestEngine : public ::testing::Environment {
 public:
  void SetUp() override {
    platform::RegisterHostFontLoader();
    engine_ = std::make_unique<glyph::GlyphEngine>(glyph::GlyphEngine::Param(), kCardTestEngine);
  }
  void TearDown() override { engine_.reset(); }

 private:
  std::unique_ptr<glyph::GlyphEngine> engine_;
};
[[maybe_unused]] ::testing::Environment* const kCardTestEnvironment =
    ::testing::AddGlobalTestEnvironment(new CardTestEngine);

// The built-in card's icon square and the name's margin beside it.
constexpr float kIconAndMargin = 32.0f + 2.0f;

// A name-and-icon card laid out with the test engine.
vitrel::SmartPtr<CMapCardComponent> MakeCard(const std::string& name = "Cafe",
                                             const std::string& icon = "asset://icons/7.png") {
  auto card =
      vitrel::MakeSmart<CMapCardComponent>(veld::kCardCreateSecondExtension, vitrel::SmartPtr<vitrel::RefCounted>());
  card->setGlyphRenderer(kCardTestEngine, nullptr);
  card->setContent(name, icon);
  return card;
}

// Whether a line captured holds `part`.
bool Logged(const veld::CardLogCapture& log, const std::string& part) {
  for (const std::string& line : log.lines) {
    if (line.find(part) != std::string::npos) return true;
  }
  return false;
}

std::string QueryView(const CMapCardComponent& card, const std::string& id) {
  std::string out = "(none)";
  if (!veld::CardQueryView(card, id, out)) return "(no view)";
  return out;
}

TEST(MapCardComponentTest, ACardOfANameAndAnIconIsTheBuiltInLayoutLaidOut) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0, vitrel::SmartPtr<vitrel::RefCounted>());
  // Without a layout there is nothing to measure, collide or hit.
  EXPECT_EQ(0.0f, card->getWidth());
  std::vector<veld::CardCollisionRect> rects;
  EXPECT_FALSE(card->getCollisionRects(nullptr, rects, 0, false, 0, 0, 1));
  EXPECT_FALSE(card->hitTest(false, nullptr, 0, 0, 0, 0, 10));
  EXPECT_FALSE(card->selectLayout(0));

  card = MakeCard();
  EXPECT_TRUE(card->layouts().hasCard());
  EXPECT_TRUE(card->layouts().isPlainCard());
  EXPECT_EQ("Cafe", QueryView(*card, veld::kCardNameView));
  EXPECT_EQ("asset://icons/7.png", QueryView(*card, veld::kCardIconView));
  // The icon square, the gap and the name's text with its halo's room, as
  // high as the square: no room beyond what the card draws. A name alone
  // is its text's size, lower than the square and narrower than with the
  // icon by the square and the name's margin.
  EXPECT_GT(card->getWidth(), kIconAndMargin + 4.0f);
  EXPECT_NEAR(card->getHeight(), 32.0f, 0.01f);
  auto alone = MakeCard("Cafe", "");
  EXPECT_NEAR(alone->getWidth(), card->getWidth() - kIconAndMargin, 0.5f);
  EXPECT_GT(alone->getHeight(), 0.0f);
  EXPECT_LT(alone->getHeight(), 32.0f);
  EXPECT_TRUE(card->selectLayout(0));
  EXPECT_FALSE(card->selectLayout(1));
  // The same content again changes nothing.
  const uint64_t generation = card->layoutGeneration();
  card->setContent("Cafe", "asset://icons/7.png");
  EXPECT_EQ(generation, card->layoutGeneration());
}

// The size follows the card's density and scale; the views are placed by
// the layout engine at the density. The card's size covers its text view,
// which the engine rounds up to a whole pixel of the density it lays out
// at: the two cards' widths differ by that rounding, at most a pixel of
// the first card's, three times its size here.
TEST(MapCardComponentTest, TheLaidOutSizeFollowsDensityAndScale) {
  auto one = MakeCard();
  auto card = vitrel::MakeSmart<CMapCardComponent>(0, vitrel::SmartPtr<vitrel::RefCounted>());
  card->setGlyphRenderer(kCardTestEngine, nullptr);
  card->pose().setDensity(2.0f);
  card->setContent("Cafe", "asset://icons/7.png");
  card->pose().setScale(1.5f);
  card->pose().setScale(NAN);  // ignored
  EXPECT_NEAR(one->getWidth() * 3.0f, card->getWidth(), 3.0f);
  EXPECT_NEAR(one->getHeight() * 3.0f, card->getHeight(), 0.5f);
}

// A card shows only what the point's data has: no icon view without an
// icon (and no room for one), no name view without a name, no layout
// without either.
TEST(MapCardComponentTest, APointWithoutAnIconIsLaidOutWithoutAnIconView) {
  auto withIcon = MakeCard("Cafe", "asset://icons/7.png");
  auto withoutIcon = MakeCard("Cafe", "");
  EXPECT_EQ("(no view)", QueryView(*withoutIcon, veld::kCardIconView));
  EXPECT_EQ("Cafe", QueryView(*withoutIcon, veld::kCardNameView));
  EXPECT_NEAR(withIcon->getWidth() - kIconAndMargin, withoutIcon->getWidth(), 0.5f);
  auto iconOnly = MakeCard("", "asset://icons/7.png");
  EXPECT_EQ("(no view)", QueryView(*iconOnly, veld::kCardNameView));
  EXPECT_NEAR(32.0f, iconOnly->getWidth(), 0.5f);
  auto nothing = MakeCard("", "");
  EXPECT_FALSE(nothing->hasLayout());
  std::vector<veld::CardCollisionRect> rects;
  EXPECT_FALSE(nothing->getCollisionRects(nullptr, rects, 0, false, 0, 0, 1));
  // A name that comes later fills the card.
  nothing->setContent("Bar", "");
  EXPECT_EQ("Bar", QueryView(*nothing, veld::kCardNameView));
}

// Names of several kinds: the card is as wide as its name needs (a longer
// name makes a wider card, up to the name's limit, then it wraps; no least
// width leaves room the card does not draw), a line break gives two lines,
// a right-to-left name is laid out as well; the collision rectangle is the
// card's box (its group's bounds with the views drawn past them) and the
// text run the name's view.
TEST(MapCardComponentTest, ANameIsLaidOutByTheEngineAndSizesTheCard) {
  // The room the name's view keeps right of its text for the halo.
  constexpr float kNameHaloRoom = 2.0f;
  struct Case {
    const char* what;
    const char* name;
    bool wider;   // wider than the card of "Cafe"
    bool taller;  // higher than the card of "Cafe"
  };
  const Case cases[] = {
      {"a short name", "Cafe", false, false},
      {"a longer name", "Harbour Museum Cafe", true, false},
      {"a name past the limit wraps", "Riverside Community Gardens and Farmers Market Hall", true, true},
      {"a line break", "Corner\nCafe", true, true},
      {"right to left", "\xd9\x85\xd9\x82\xd9\x87\xd9\x89 \xd8\xa7\xd9\x84\xd8\xb2\xd8\xa7\xd9\x88\xd9\x8a\xd8\xa9",
       true, false},
  };
  auto reference = MakeCard("Cafe", "asset://icons/7.png");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto card = MakeCard(c.name, "asset://icons/7.png");
    EXPECT_EQ(c.name, QueryView(*card, veld::kCardNameView));
    if (c.wider) {
      EXPECT_GT(card->getWidth(), reference->getWidth() + 1.0f);
      EXPECT_LE(card->getWidth(), 32.0f + 4.0f + 184.0f + 0.5f);
    } else {
      EXPECT_NEAR(card->getWidth(), reference->getWidth(), 0.5f);
    }
    if (c.taller) {
      EXPECT_GT(card->getHeight(), reference->getHeight() + 1.0f);
    } else {
      EXPECT_NEAR(card->getHeight(), reference->getHeight(), 0.5f);
    }
    card->pose().setScreenPosition(300.0f, 200.0f, 0.5f);
    std::vector<veld::CardCollisionRect> rects;
    ASSERT_TRUE(card->getCollisionRects(nullptr, rects, 0, false, 0, 0, 1));
    ASSERT_EQ(1u, rects.size());
    EXPECT_FLOAT_EQ(card->getWidth(), rects[0].right - rects[0].left);
    EXPECT_FLOAT_EQ(card->getHeight(), rects[0].bottom - rects[0].top);
    // It says where the card stands, which its collision box follows.
    EXPECT_TRUE(rects[0].anchored);
    EXPECT_FLOAT_EQ(300.0f, rects[0].anchorX);
    EXPECT_FLOAT_EQ(200.0f, rects[0].anchorY);
    std::vector<veld::CardTextRun> runs;
    card->collectTextRuns(runs);
    ASSERT_EQ(1u, runs.size());
    EXPECT_EQ(c.name, runs[0].text);
    // The name's box lies inside the card, right of the icon, and ends at
    // the card's right edge but for the halo's room beside the text: the
    // card covers the name's view as drawn (rounded up, a little past its
    // group).
    EXPECT_GE(runs[0].left, -card->getWidth() / 2 + kIconAndMargin - 0.5f);
    EXPECT_LE(runs[0].right, card->getWidth() / 2 + 1.0f);
    EXPECT_NEAR(runs[0].right, card->getWidth() / 2 - kNameHaloRoom, 0.5f);
  }
}

// A stored template (a label's card from the card-data store) is that of
// the name-and-icon card: its views come from the content.
TEST(MapCardComponentTest, AStoredTemplateIsLaidOutFromTheContent) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0, vitrel::SmartPtr<vitrel::RefCounted>());
  card->setGlyphRenderer(kCardTestEngine, nullptr);
  auto stored = vitrel::MakeSmart<vitrel::RefCounted>();
  card->setLayoutTemplate(stored, true);
  EXPECT_TRUE(card->hasLayout());
  EXPECT_TRUE(card->display().noTransitionFlag());
  EXPECT_FALSE(card->layouts().hasCard()) << "a template alone has no views";
  card->setContent("Cafe", "asset://icons/7.png");
  EXPECT_EQ(stored.Get(), card->layoutTemplate());
  EXPECT_EQ("Cafe", QueryView(*card, veld::kCardNameView));
  EXPECT_GT(card->getWidth(), 0.0f);
}

TEST(MapCardComponentTest, OneCollisionRectangleAndHitsAroundTheAnchor) {
  auto card = MakeCard();
  card->pose().setScreenPosition(200.0f, 100.0f, 0.5f);
  std::vector<veld::CardCollisionRect> rects;
  ASSERT_TRUE(card->getCollisionRects(nullptr, rects, 3, false, 0, 0, 1));
  ASSERT_EQ(1u, rects.size());
  const float w = card->getWidth();
  const float h = card->getHeight();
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
  // A tap on the name names its view.
  std::string tapped;
  EXPECT_TRUE(card->click(tapped, w - 10.0f, h / 2, 0, 1.0f));
  EXPECT_EQ(veld::kCardNameView, tapped);
}

// Bad input answers the error results with a log line: a layout text that
// does not parse leaves the card without views, a view id no view has is
// no answer, a card of no size takes no part in collision.
TEST(MapCardComponentTest, BadInputAnswersErrorResultsWithALogLine) {
  struct Case {
    const char* what;
    const char* xml;
    const char* log;
  };
  const Case cases[] = {
      {"malformed layout text", "<div><label id='name'>Cafe</div", "[set xml] refused"},
      {"a card of no size", "<div style='width:0px;height:0px'/>", "[bounds] empty card"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    veld::CardLogCapture log;
    auto card = vitrel::MakeSmart<CMapCardComponent>(0, vitrel::SmartPtr<vitrel::RefCounted>());
    card->setLayoutXML(c.xml, 1.0f, 0.5f, 0.5f);
    std::vector<veld::CardCollisionRect> rects;
    EXPECT_FALSE(card->getCollisionRects(nullptr, rects, 0, false, 0, 0, 1));
    EXPECT_TRUE(rects.empty());
    EXPECT_EQ(0.0f, card->getWidth());
    EXPECT_TRUE(Logged(log, c.log));
  }
  veld::CardLogCapture log;
  auto card = MakeCard();
  std::string out = "kept";
  EXPECT_FALSE(veld::CardQueryView(*card, "no-such-view", out));
  EXPECT_EQ("kept", out);
  veld::CardEvent event;
  event.view = "no-such-view";
  event.value = "x";
  EXPECT_FALSE(veld::DeliverCardEvent(*card, event, nullptr));
  EXPECT_TRUE(Logged(log, "no view with content"));
  // The id is outside input: its size is logged, not its text.
  EXPECT_FALSE(Logged(log, "no-such-view"));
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

  // Nothing to draw without a layout parameter; the icon waits for its
  // image.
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

// The off-thread build of a card laid out with the engine gives the
// rectangles and text runs of the same card built on the logic thread; the
// card whose layout was left to the build takes its laid-out cards while
// it is unchanged.
TEST(CardBuildRequestTest, TheBuildLaysACopyOutAsTheCardItselfWould) {
  struct Case {
    const char* what;
    const char* name;
    const char* icon;
  };
  const Case cases[] = {
      {"name and icon", "Cafe", "asset://icons/7.png"},
      {"a long name", "Riverside Community Gardens and Farmers Market Hall", "asset://icons/7.png"},
      {"no icon", "Bakery", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto direct = MakeCard(c.name, c.icon);
    direct->pose().setScreenPosition(50.0f, 60.0f, 0.0f);
    std::vector<veld::CardCollisionRect> rects;
    ASSERT_TRUE(direct->getCollisionRects(nullptr, rects, 0, false, 0, 0, 1));
    std::vector<veld::CardTextRun> runs;
    direct->collectTextRuns(runs);

    // The same card, its layout left to the build.
    auto card = vitrel::MakeSmart<CMapCardComponent>(0, vitrel::SmartPtr<vitrel::RefCounted>());
    card->setGlyphRenderer(kCardTestEngine, nullptr);
    {
      veld::CardMeasureDeferral deferred;
      card->setContent(c.name, c.icon);
    }
    ASSERT_TRUE(card->layouts().measurePending());
    EXPECT_EQ(0.0f, card->getWidth());
    card->pose().setScreenPosition(50.0f, 60.0f, 0.0f);
    int done = 0;
    auto request = vitrel::MakeSmart<veld::CardBuildRequest>(nullptr, card.Get(), nullptr, 2, 77u, true,
                                                             [&done](veld::CardBuildRequest*) { ++done; });
    // The card moves after the request was made: the build keeps the old place.
    card->pose().setScreenPosition(500.0f, 600.0f, 0.0f);
    request->Run();
    request->Run();
    EXPECT_EQ(1, done) << "built once";
    ASSERT_TRUE(request->completed());
    const veld::CardBuildResult& result = request->result();
    ASSERT_EQ(rects.size(), result.rects.size());
    for (size_t i = 0; i < rects.size(); ++i) {
      EXPECT_FLOAT_EQ(rects[i].left, result.rects[i].left);
      EXPECT_FLOAT_EQ(rects[i].top, result.rects[i].top);
      EXPECT_FLOAT_EQ(rects[i].right, result.rects[i].right);
      EXPECT_FLOAT_EQ(rects[i].bottom, result.rects[i].bottom);
    }
    ASSERT_EQ(4 * rects.size(), result.points.size());
    EXPECT_FLOAT_EQ(result.rects[0].right, result.points[2].x);
    EXPECT_FLOAT_EQ(result.rects[0].bottom, result.points[2].y);
    ASSERT_EQ(runs.size(), result.textRuns.size());
    for (size_t i = 0; i < runs.size(); ++i) {
      EXPECT_EQ(runs[i].text, result.textRuns[i].text);
      EXPECT_FLOAT_EQ(runs[i].left, result.textRuns[i].left);
      EXPECT_FLOAT_EQ(runs[i].bottom, result.textRuns[i].bottom);
    }
    veld::CardBuildResult noRuns;
    EXPECT_TRUE(request->Complete(noRuns, false));
    EXPECT_TRUE(noRuns.textRuns.empty());

    // The card takes the laid-out cards: its views as the direct card's.
    ASSERT_TRUE(veld::CardBuildRequest::AdoptInto(*card, result));
    EXPECT_FALSE(card->layouts().measurePending());
    EXPECT_FLOAT_EQ(direct->getWidth(), card->getWidth());
    EXPECT_FLOAT_EQ(direct->getHeight(), card->getHeight());
    EXPECT_EQ(c.name, QueryView(*card, veld::kCardNameView));
    EXPECT_FALSE(veld::CardBuildRequest::AdoptInto(*card, result)) << "once only";
  }

  // A card changed since the request was made keeps its own layout.
  auto card = vitrel::MakeSmart<CMapCardComponent>(0, vitrel::SmartPtr<vitrel::RefCounted>());
  card->setGlyphRenderer(kCardTestEngine, nullptr);
  {
    veld::CardMeasureDeferral deferred;
    card->setContent("Cafe", "");
  }
  auto request = vitrel::MakeSmart<veld::CardBuildRequest>(nullptr, card.Get(), nullptr, 0, 0u, false, nullptr);
  {
    veld::CardMeasureDeferral deferred;
    card->setContent("Bar", "");
  }
  veld::CardBuildResult stale;
  ASSERT_TRUE(request->Complete(stale, true));
  EXPECT_FALSE(veld::CardBuildRequest::AdoptInto(*card, stale));
  // It lays itself out at its next layout.
  veld::MarkerRenderContext context;
  EXPECT_TRUE(card->layout(nullptr, context));
  EXPECT_FALSE(card->layouts().measurePending());
  EXPECT_EQ("Bar", QueryView(*card, veld::kCardNameView));

  // A card without a layout builds nothing; without a framework nothing is
  // posted.
  auto empty = vitrel::MakeSmart<CMapCardComponent>(0, vitrel::SmartPtr<vitrel::RefCounted>());
  auto none = vitrel::MakeSmart<veld::CardBuildRequest>(nullptr, empty.Get(), nullptr, 0, 0u, false, nullptr);
  veld::CardBuildResult out;
  EXPECT_FALSE(none->Complete(out, true));
  EXPECT_FALSE(none->Post());
}

// The card event bus of a view: one per framework; on the view's logic
// thread (or with no view bound) events are delivered at once, from any
// other thread they go through the view's queue and answer there.
TEST(CardEventBusTest, EventsReachTheCardsViewsThroughTheViewsQueue) {
  vitrel::Framework framework;
  ASSERT_TRUE(framework.Init());
  vitrel::SmartPtr<veld::CardEventBus> bus = veld::CardEventBus::Of(&framework);
  ASSERT_TRUE(bus);
  EXPECT_EQ(bus.Get(), veld::CardEventBus::Of(&framework).Get()) << "one per view";
  EXPECT_FALSE(veld::CardEventBus::Of(nullptr));

  auto card = MakeCard();
  veld::CardEvent query;
  query.kind = veld::CardEventKind::kQuery;
  query.view = veld::kCardNameView;
  std::string answer;
  ASSERT_TRUE(bus->send(card, query, &answer)) << "no view bound: at once";
  EXPECT_EQ("Cafe", answer);

  // Bound to a view whose logic thread is another: posted to its queue.
  bool logicThread = false;
  std::vector<std::function<void()>> queue;
  veld::CardEventBusHost host;
  host.isLogicThread = [&logicThread] { return logicThread; };
  host.postToLogicThread = [&queue](std::function<void()> work) {
    queue.push_back(std::move(work));
    return true;
  };
  bus->bindView(host);
  veld::CardEvent rename;
  rename.view = veld::kCardNameView;
  rename.value = "Tea House";
  std::vector<std::pair<bool, std::string>> heard;
  const auto done = [&heard](bool handled, const std::string& text) { heard.emplace_back(handled, text); };
  EXPECT_FALSE(bus->send(card, rename, nullptr, done)) << "posted, not answered";
  EXPECT_EQ(1u, bus->inFlight());
  EXPECT_EQ("Cafe", QueryView(*card, veld::kCardNameView)) << "nothing delivered before the view runs it";
  ASSERT_EQ(1u, queue.size());
  const float before = card->getWidth();
  queue[0]();
  EXPECT_EQ(0u, bus->inFlight());
  ASSERT_EQ(1u, heard.size());
  EXPECT_TRUE(heard[0].first);
  EXPECT_EQ("Tea House", QueryView(*card, veld::kCardNameView));
  EXPECT_GE(card->getWidth(), before) << "laid out again";
  // On the logic thread the same bus answers at once.
  logicThread = true;
  veld::CardEvent unknown;
  unknown.view = "missing";
  unknown.value = "x";
  EXPECT_FALSE(bus->send(card, unknown, nullptr, done));
  ASSERT_EQ(2u, heard.size());
  EXPECT_FALSE(heard[1].first) << "no view took it";
  EXPECT_EQ(1u, queue.size());
  // A queue that takes nothing drops the event.
  logicThread = false;
  host.postToLogicThread = [](std::function<void()>) { return false; };
  bus->bindView(host);
  EXPECT_FALSE(bus->send(card, rename, nullptr, done));
  EXPECT_EQ(0u, bus->inFlight());
  EXPECT_EQ(2u, heard.size());
  framework.Uninit();
}

// View events by kind of view, a forced event of the content a view shows
// already, and card events that play the click animations they name.
TEST(CardEventBusTest, ViewEventsSetContentAndPlayClicks) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0, vitrel::SmartPtr<vitrel::RefCounted>());
  card->setGlyphRenderer(kCardTestEngine, nullptr);
  card->setLayoutXML(
      "<div style='flex-direction:row'><label id='t' style='width:40px;height:10px'>a</label>"
      "<img id='i' src='asset://x.png' style='width:10px;height:10px'/>"
      "<div id='b' animation='click:press' press='type:0;duration:100' "
      "style='width:10px;height:10px;background-color:#ff0000ff'/></div>",
      1.0f, 0.5f, 0.5f);
  veld::CardEvent event;
  event.view = "i";
  event.value = "asset://y.png";
  EXPECT_TRUE(veld::DeliverCardEvent(*card, event, nullptr));
  EXPECT_EQ("asset://y.png", QueryView(*card, "i"));
  event.view = "t";
  event.value = "a";
  EXPECT_FALSE(veld::DeliverCardEvent(*card, event, nullptr)) << "unchanged and not forced";
  event.forced = true;
  const uint64_t generation = card->layoutGeneration();
  EXPECT_TRUE(veld::DeliverCardEvent(*card, event, nullptr));
  EXPECT_NE(generation, card->layoutGeneration()) << "laid out again";
  // A group has no content to set or show.
  event.view = "b";
  event.value = "x";
  event.forced = false;
  EXPECT_FALSE(veld::DeliverCardEvent(*card, event, nullptr));
  veld::CardEvent press;
  press.kind = veld::CardEventKind::kCardEvent;
  press.value = "press";
  EXPECT_TRUE(veld::DeliverCardEvent(*card, press, nullptr));
  EXPECT_TRUE(card->transitions().clicked("b"));
  press.value = "release";
  EXPECT_FALSE(veld::DeliverCardEvent(*card, press, nullptr));
}

}  // namespace
