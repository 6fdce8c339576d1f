// Cards given their layout text: inflation through the component's
// wrapper, parameters and bound styles, the template cache, the images the
// views wait for, the layout and frame-buffer scales in the bounds, and
// the render nodes of the laid-out views.
#include "map_modules/components/card_component/card_layout_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "glyph/layout/tests/layout_test_support.h"
#include "map_modules/components/card_component/card_node_builder.h"
#include "map_modules/components/card_content/map_marker_base.h"
#include "map_modules/components/card_content/map_shape_marker.h"
#include "map_modules/components/card_content/map_text_marker.h"
#include "map_modules/components/map_card_component.h"

namespace veld {
namespace {

using Params = std::map<std::string, std::string>;

// Makes a card without the frame-buffer feature and sets only its density. Layouts with scale -1
// or 0 fall back to that density, so it has to be set before the layout text.
vitrel::SmartPtr<CMapCardComponent> MakeCard(float density) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->pose().setDensity(density);
  return card;
}

// An in-memory template cache whose map and counter are public, so that tests can see what a card
// stored and how often it asked.
class MapTemplateCache : public ICardTemplateCache {
 public:
  // Counts hits and misses alike; a null pointer means that the key is not stored yet.
  vitrel::SmartPtr<card::MapCardWrapper> lookupTemplate(uint64_t key) override {
    ++lookups;
    auto it = stored.find(key);
    return it == stored.end() ? vitrel::SmartPtr<card::MapCardWrapper>() : it->second;
  }
  void storeTemplate(uint64_t key, vitrel::SmartPtr<card::MapCardWrapper> wrapper) override { stored[key] = wrapper; }

  std::map<uint64_t, vitrel::SmartPtr<card::MapCardWrapper>> stored;
  int lookups = 0;
};

// The two placeholders take different routes: ${name} is the text of a view, while ${w} stands
// inside a style and is resolved as a bound style.
const char kRow[] =
    "<div style='flex-direction:row'><label id='n'>${name}</label>"
    "<div id='a' style='width:${w};height:5px;background-color:#ff0000'/></div>";

TEST(CardLayoutSetTest, ParametersFillViewsOrBoundStylesAndOnlyFilledOnesAreReported) {
  auto card = MakeCard(2.0f);
  std::map<std::string, uint8_t> kinds;
  // Of the three parameters only ${name} fills a view directly. ${w} goes into a style and ${none}
  // matches nothing, so neither shows up in kinds.
  card->setLayoutXML(kRow, Params{{"${name}", "Cafe"}, {"${w}", "30px"}, {"${none}", "x"}}, nullptr, -1.0f, 0.5f, 1.0f,
                     &kinds);
  EXPECT_EQ((std::map<std::string, uint8_t>{{"${name}", 0}}), kinds);
  std::string text;
  ASSERT_TRUE(card->layouts().firstWrapper()->getText("n", text));
  EXPECT_EQ("Cafe", text);
  // Scale -1: laid out at the density, so the bound 30px width is 60 pixels.
  EXPECT_FLOAT_EQ(2.0f, card->layouts().scale().layout);
  // The total is the bound box alone: the label adds no width on this card, which has no glyph
  // renderer set.
  EXPECT_FLOAT_EQ(60.0f, card->getWidth());
  EXPECT_FLOAT_EQ(10.0f, card->getHeight());
  EXPECT_EQ(kCardStageBounds, card->layouts().buildStage());
  EXPECT_TRUE(card->layouts().hasCard());
}

// The wrapper is kept and filled again, while the scales are chosen afresh for each layout call.
TEST(CardLayoutSetTest, ASecondLayoutReusesTheWrapperAndTheFrameBufferFactorScalesTheBounds) {
  auto card = MakeCard(1.5f);
  card->setLayoutXML("<div style='width:40px;height:20px'/>", 1.0f, 0.5f, 0.5f);
  card::MapCardWrapper* first = card->layouts().firstWrapper();
  ASSERT_NE(nullptr, first);
  EXPECT_FLOAT_EQ(40.0f, card->getWidth());
  // Density 1.5 at scale 0.75 with density adapt: laid out at 1, drawn at 0.75.
  card->pose().setDensityAdapt(true);
  card->setLayoutXML("<div style='width:40px;height:20px'/>", 0.75f, 0.5f, 0.5f);
  // Same address as before: a second layout does not replace the wrapper or append another one.
  EXPECT_EQ(first, card->layouts().firstWrapper());
  EXPECT_EQ(1u, card->layouts().wrappers().size());
  EXPECT_FLOAT_EQ(1.0f, card->layouts().scale().layout);
  EXPECT_FLOAT_EQ(0.75f, card->layouts().scale().fbo);
  // The views are laid out at 40 x 20 pixels, then the bounds take the factor: 40 x 0.75 = 30 and
  // 20 x 0.75 = 15.
  EXPECT_FLOAT_EQ(30.0f, card->getWidth());
  EXPECT_FLOAT_EQ(15.0f, card->getHeight());
}

// The key is built from the raw text with its placeholders, so cards that differ only in parameter
// values share one template.
TEST(CardLayoutSetTest, TheTemplateCacheKeepsOneCardPerTextScaleAndDensity) {
  MapTemplateCache cache;
  auto a = MakeCard(1.0f);
  a->setLayoutXML(kRow, Params{{"${w}", "30px"}}, &cache, 1.0f, 0.5f, 0.5f, nullptr);
  ASSERT_EQ(1u, cache.stored.size());
  EXPECT_EQ(1u, cache.stored.count(CardTemplateKey(kRow, 1.0f, 1.0f)));
  // The cache holds an object of its own, not the card's wrapper; otherwise one card's parameters
  // would show up in the next card.
  EXPECT_NE(a->layouts().firstWrapper(), cache.stored.begin()->second.Get());

  auto b = MakeCard(1.0f);
  b->setLayoutXML(kRow, Params{{"${w}", "12px"}}, &cache, 1.0f, 0.5f, 0.5f, nullptr);
  // One lookup per layout: the first missed and stored the template, the second found it and
  // stored nothing new.
  EXPECT_EQ(2, cache.lookups);
  EXPECT_EQ(1u, cache.stored.size());
  // The second card took the template and then its own parameters.
  EXPECT_FLOAT_EQ(12.0f, b->getWidth());
  // Filling the second card left the first at its own 30 pixels.
  EXPECT_FLOAT_EQ(30.0f, a->getWidth());

  auto c = MakeCard(1.0f);
  c->setLayoutXML(kRow, Params{}, &cache, 1.001f, 0.5f, 0.5f, nullptr);
  // 1.001 and 1.0 differ by one thousandth, which is enough for a separate key and a second
  // template.
  EXPECT_EQ(2u, cache.stored.size());
}

// While a background image is missing, the card has placeholder bounds of 1 x 1 and no render
// nodes at all, not even for the inner view, whose plain colour needs no image.
TEST(CardLayoutSetTest, APendingImageGivesAOnePixelCardUntilItArrives) {
  auto card = MakeCard(1.0f);
  card->setLayoutXML(
      "<div style='width:40px;height:20px;background-image:url(https://img.example/bg.png#ninepatch)'>"
      "<div style='width:10px;height:10px;background-color:#00ff00'/></div>",
      1.0f, 0.5f, 0.5f);
  EXPECT_EQ(kCardStageWaiting, card->layouts().buildStage());
  EXPECT_FLOAT_EQ(1.0f, card->getWidth());
  EXPECT_FLOAT_EQ(1.0f, card->getHeight());
  EXPECT_TRUE(card->layouts().root().children().empty());
  // The image is marked under the full address as written in the style, including the #ninepatch
  // part.
  card->layouts().resources().backgroundReady().markReady("https://img.example/bg.png#ninepatch");
  // The card is told after the mark is set; this call takes it from the waiting stage to real
  // bounds and nodes.
  card->resourcesArrived();
  EXPECT_EQ(kCardStageBounds, card->layouts().buildStage());
  EXPECT_FLOAT_EQ(40.0f, card->getWidth());
  EXPECT_FALSE(card->layouts().root().children().empty());
}

// Texts and anchors are matched by index. With two texts and one anchor the whole call builds
// nothing, rather than one card out of two.
TEST(CardLayoutSetTest, MarkerLayoutsMakeOneCardPerTextOnlyWhenEveryTextHasAnAnchor) {
  auto card = MakeCard(2.0f);
  CardMarkerLayout layout;
  layout.xmls = {"<div style='width:10px;height:10px'/>", "<div style='width:20px;height:10px'/>"};
  layout.anchors = {{0.5f, 1.0f}};
  card->setLayoutXMLs(layout, nullptr);
  EXPECT_TRUE(card->layouts().wrappers().empty());
  layout.anchors.push_back({0.0f, 0.0f});
  // One margin entry for two texts is accepted; only the anchors have to cover every text.
  layout.margins = {{1.0, 2.0, 3.0, 4.0}};
  layout.density = 2.0f;  // cards at density 2 / 2
  card->setLayoutXMLs(layout, nullptr);
  ASSERT_EQ(2u, card->layouts().wrappers().size());
  const card::MapCardWrapper& first = *card->layouts().wrappers()[0];
  EXPECT_FLOAT_EQ(1.0f, first.getScale());
  EXPECT_FLOAT_EQ(1.0f, first.getAnchorY());
  // Margins in the order third, second, fourth, first.
  EXPECT_FLOAT_EQ(3.0f, first.getMargins()[0]);
  EXPECT_FLOAT_EQ(2.0f, first.getMargins()[1]);
  EXPECT_FLOAT_EQ(4.0f, first.getMargins()[2]);
  EXPECT_FLOAT_EQ(1.0f, first.getMargins()[3]);
  // The second card takes its anchor from the second entry, {0, 0}, not from the first.
  EXPECT_FLOAT_EQ(0.0f, card->layouts().wrappers()[1]->getAnchorX());
}

// A card counts as plain until one of its views claims a special role. The yes is accepted as Y, y
// or yes, and is_cascade:N matters only on cards of the cascade kind.
TEST(CardLayoutSetTest, AMainViewNeedsAFullMarkerIdAndAYes) {
  struct Case {
    const char* child;
    int32_t kind;
    bool plain;
  };
  const Case cases[] = {
      {"<div id='JQ0001' collision='is_main:Y'/>", 0, false},
      {"<div id='JQ0001' collision='is_main:yes'/>", 0, false},
      {"<div id='JQ0001' collision='is_main:N'/>", 0, true},
      {"<div id='JQ01' collision='is_main:Y'/>", 0, true},  // too short for a marker id
      {"<div id='XX0001' collision='is_main:Y'/>", 0, true},
      {"<div><div id='JQ0002' collision='is_main:y'/></div>", 0, false},  // found in a nested group
      {"<div id='c1' collision='is_cascade:N'/>", kCardKindCascade, false},
      {"<div id='c1' collision='is_cascade:N'/>", 0, true},
      {"<div id='c1' collision='is_cascade:Y'/>", kCardKindCascade, true},
  };
  for (const Case& c : cases) {
    auto card = MakeCard(1.0f);
    // The kind is set before the layout text, so it is already known when the views are read.
    card->links().setCardKind(c.kind);
    // The wrapping div makes each tested view a child, so the search has to go below the root.
    card->setLayoutXML(std::string("<div>") + c.child + "</div>", 1.0f, 0.5f, 0.5f);
    EXPECT_EQ(c.plain, card->layouts().isPlainCard()) << c.child << " kind " << c.kind;
  }
}

// An update names a view id, an attribute and a value. The card is rebuilt within the call, so
// text and bounds can be read straight afterwards.
TEST(CardLayoutSetTest, ContentUpdatesRebuildTheCardByAttribute) {
  auto card = MakeCard(1.0f);
  card->setLayoutXML("<div><label id='t'>old</label><div id='box' style='width:10px;height:10px'/></div>", 1.0f, 0.5f,
                     0.5f);
  card->updateContent("t", "text", "new");
  std::string text;
  ASSERT_TRUE(card->layouts().firstWrapper()->getText("t", text));
  EXPECT_EQ("new", text);
  // A style update moves the bounds at once: the box grows from 10 to 25 and the card with it.
  card->updateContent("box", "style", "width:25px;height:10px");
  EXPECT_FLOAT_EQ(25.0f, card->getWidth());
  card->updateContent("box", "colour", "x");  // not an attribute cards update
  EXPECT_FLOAT_EQ(25.0f, card->getWidth());
}

// Tap coordinates are divided by the auto factor before the views are searched, so they are
// compared in the pixels of the layout. The result says whether the card was hit, and the text
// names the view if it has an id.
TEST(CardLayoutSetTest, TapsReachTheViewUnderThemInLaidOutPixels) {
  auto card = MakeCard(1.0f);
  card->setLayoutXML(
      "<div style='flex-direction:row;width:60px;height:20px'>"
      "<div id='a' style='width:20px;height:20px'/><div id='b' style='width:20px;height:20px'/></div>",
      1.0f, 0.5f, 0.5f);
  // A hit with an empty id is a valid result: the tap fell inside the card but on a view without
  // an id.
  struct Case {
    float x, y, autoFactor;
    bool hit;
    const char* id;
  };
  const Case cases[] = {
      {5.0f, 5.0f, 1.0f, true, "a"},  {25.0f, 5.0f, 1.0f, true, "b"},
      {50.0f, 5.0f, 1.0f, true, ""},   // the layout's own box, which has no id
      {70.0f, 5.0f, 1.0f, false, ""},  // beside the card
      {50.0f, 5.0f, 2.0f, true, "b"},  // drawn twice as large: (25, 2.5) is in b
      {5.0f, 5.0f, 0.0f, false, ""},   // a zero divisor is no tap
      {NAN, 5.0f, 1.0f, false, ""},
  };
  for (const Case& c : cases) {
    // The factor is set again for each case, since the card is shared and would otherwise keep the
    // one from the row before.
    card->pose().setAutoScaleFactor(c.autoFactor);
    // A fresh string per tap makes sure that a miss is seen to leave it empty.
    std::string text;
    EXPECT_EQ(c.hit, card->click(text, c.x, c.y, 0, 1.0f)) << c.x << "," << c.y << " x" << c.autoFactor;
    EXPECT_EQ(c.id, text) << c.x << "," << c.y << " x" << c.autoFactor;
  }
}

// The card's click lists, depth first over its views (a view with click
// animations only has its nodes between animation groups too); other kinds
// give none.
TEST(CardLayoutSetTest, TheCardsClickListsComeDepthFirst) {
  auto card = MakeCard(1.0f);
  // The outer view lists two click names, the inner one mixes a show and a click list, and the
  // last one has a show list only.
  card->setLayoutXML(
      "<div id='outer' animation='click:a,b' style='width:60px;height:20px'>"
      "<div id='inner' animation='show:s;click:c' s='type:0;duration:10' style='width:20px;height:20px'/>"
      "<div id='plain' animation='show:t' t='type:0;duration:10' style='width:20px;height:20px'/></div>",
      1.0f, 0.5f, 0.5f);
  std::vector<std::string> names;
  card->collectAnimationNames(kCardClickAnimationNames, names);
  // The outer view's a and b come before the inner c. The show names s and t are left out,
  // although both are defined on their views.
  EXPECT_EQ((std::vector<std::string>{"a", "b", "c"}), names);
  std::vector<std::string> none;
  card->collectAnimationNames(kCardClickAnimationNames + 1, none);
  EXPECT_TRUE(none.empty());
}

// The multi-card build, a card at a time: a copy of another card's
// wrapper at scale 2 is a card of scale density / 2 with the same views,
// the last card is measured to its frame, and nothing is added while no
// build is open.
TEST(CardLayoutSetTest, TheMultiCardBuildCopiesAndMeasuresItsLastCard) {
  auto source = MakeCard(3.0f);
  // At scale 3 the label's 20 x 10 px become 60 x 30 pixels, which the copy is measured against
  // below.
  source->setLayoutXML("<div><label id='n' style='width:20px;height:10px'>Tea</label></div>", 3.0f, 0.5f, 0.5f);
  card::MapCardWrapper* shared = source->layouts().firstWrapper();
  ASSERT_NE(nullptr, shared);

  auto card = MakeCard(3.0f);
  CardLayoutBuilds builds = card->layouts().builds();
  // Before beginCards the calls refuse with false or null instead of opening a build themselves.
  EXPECT_FALSE(builds.addCardCopy(card->layoutEnv(), *shared, 0.5f, 1.0f, "left", 2.0f)) << "no build open";
  EXPECT_EQ(nullptr, builds.lastWrapper());
  EXPECT_FALSE(builds.measureLastCard(nullptr));
  builds.beginCards();
  ASSERT_TRUE(builds.addCardXml(card->layoutEnv(), "<div style='width:8px;height:4px'/>", 0.0f, 0.5f, "right", 1.0f));
  // Added after the XML card, the copy becomes the last card, which is the one that lastWrapper
  // and measureLastCard work on.
  ASSERT_TRUE(builds.addCardCopy(card->layoutEnv(), *shared, 0.5f, 1.0f, "left", 2.0f));
  card::MapCardWrapper* last = builds.lastWrapper();
  ASSERT_NE(nullptr, last);
  // Density 3 over the given 2 gives 1.5; the scale of 3 on the copied wrapper is not taken over.
  EXPECT_FLOAT_EQ(1.5f, last->getScale());
  EXPECT_EQ("left", last->getIdString());
  EXPECT_FLOAT_EQ(1.0f, last->getAnchorY());
  std::string text;
  ASSERT_TRUE(last->getText("n", text));
  // The label's text came along with the copied views.
  EXPECT_EQ("Tea", text);
  EXPECT_NE(shared->getRootView(), last->getRootView()) << "its own copy of the views";
  card::FrameRect frame;
  ASSERT_TRUE(builds.measureLastCard(&frame));
  // The copied views keep the lengths they were styled with (20 x 10 px
  // at the source's density 3).
  EXPECT_FLOAT_EQ(60.0f, frame.right - frame.left);
  EXPECT_FLOAT_EQ(30.0f, frame.bottom - frame.top);
  // Closing the build leaves both cards in the set and ends access through lastWrapper.
  card->endCards(true, false);
  EXPECT_EQ(2u, card->layouts().wrappers().size());
  EXPECT_EQ(nullptr, card->layouts().builds().lastWrapper()) << "the build is closed";
}

// A stale layout is laid out once more in the next frame's layout, and
// only once.
TEST(CardLayoutSetTest, AnInvalidatedLayoutIsLaidOutOnceInTheNextFrame) {
  auto card = MakeCard(1.0f);
  card->setLayoutXML("<div style='width:20px;height:10px'/>", 1.0f, 0.5f, 0.5f);
  MarkerRenderContext context;
  ASSERT_TRUE(card->layout(nullptr, context));
  // Clears the flag left by the first layout, so that a true value below can only come from
  // invalidateLayout.
  card->layouts().clearContentChanged();
  const MapMarkerBase* nodes = &card->layouts().root();
  const uint64_t generation = card->layoutGeneration();
  // This only marks the layout as stale: the change flag and the generation move at once, while
  // the nodes stay until the next layout call.
  card->invalidateLayout();
  EXPECT_TRUE(card->layouts().contentChanged());
  EXPECT_EQ(nodes, &card->layouts().root()) << "nothing laid out before the frame";
  EXPECT_NE(generation, card->layoutGeneration());
  ASSERT_TRUE(card->layout(nullptr, context));
  const MapMarkerBase* rebuilt = &card->layouts().root();
  // The root object itself is replaced, so references to it or its children must not be kept
  // across a layout call.
  EXPECT_NE(nodes, rebuilt) << "laid out anew";
  ASSERT_TRUE(card->layout(nullptr, context));
  // The second layout consumed the stale mark, so the third keeps the same root.
  EXPECT_EQ(rebuilt, &card->layouts().root()) << "once";
}

// Preloading layouts notes what their views name without building a card.
TEST(CardLayoutSetTest, PreloadedLayoutsRegisterTheirResourcesWithoutCards) {
  auto card = MakeCard(2.0f);
  CardMarkerLayout layout;
  // Four texts go in but only two are counted: the one that is no layout and the empty one are
  // skipped without stopping the rest.
  layout.xmls = {"<div><img id='i' src='${icon}' style='width:10px;height:10px'/></div>",
                 "<div style='background-image:url(asset://frames/panel.png)'/>", "not a layout", ""};
  // Keys and values are parallel lists; index 0 of one fills index 0 of the other.
  layout.keys = {"${icon}"};
  layout.values = {"asset://icons/poi_3.png"};
  std::vector<std::string> resources;
  EXPECT_EQ(2u, card->layouts().builds().preloadLayoutXMLs(card->layoutEnv(), layout, &resources));
  // The placeholder is filled before the resources are collected, so the list holds the real
  // source and not ${icon}.
  EXPECT_NE(std::find(resources.begin(), resources.end(), "asset://icons/poi_3.png"), resources.end());
  EXPECT_TRUE(card->layouts().wrappers().empty());
  EXPECT_FALSE(card->layouts().hasCard());
  // The same source is also noted in the card's own resources, not just in the list handed out.
  const auto& urls = card->layouts().resources().preloadUrls();
  EXPECT_NE(std::find(urls.begin(), urls.end(), "asset://icons/poi_3.png"), urls.end());
}

// The nodes form a flat list in tree order, parents before children, with positions already
// relative to the card. Opacity is multiplied down the tree into each shape's own alpha.
TEST(CardNodeBuilderTest, ViewsGiveBackgroundAndBorderShapesWithTheirOpacityDownTheTree) {
  auto card = MakeCard(1.0f);
  card->setLayoutXML(
      "<div style='flex-direction:row;padding:2px;background-color:#ffffff;opacity:0.5'>"
      "<div id='a' style='width:10px;height:6px;background-color:#80ff0000;opacity:0.5'/>"
      "<div id='gone' style='width:10px;height:6px;background-color:#ff0000ff;display:none'/>"
      "<div id='b' style='width:8px;height:6px;border-width:1px;border-color:#ff000000'/>"
      "<div id='empty' style='width:0px;height:6px;background-color:#ff00ff00'/>"
      "</div>",
      1.0f, 0.5f, 0.5f);
  const auto& nodes = card->layouts().root().children();
  // Five views give three nodes: the one with display none and the one of width 0 are left out.
  // The count is asserted first because the lines below index and cast the nodes.
  ASSERT_EQ(3u, nodes.size());
  const auto* root = static_cast<const MapShapeMarker*>(nodes[0].get());
  const auto* a = static_cast<const MapShapeMarker*>(nodes[1].get());
  const auto* b = static_cast<const MapShapeMarker*>(nodes[2].get());
  EXPECT_EQ(kCardElementShape, root->getType());
  EXPECT_EQ("a", a->getId());
  // The root's padding of 2 pushes its first child to (2, 2).
  EXPECT_FLOAT_EQ(2.0f, a->getX());
  EXPECT_FLOAT_EQ(2.0f, a->getY());
  EXPECT_FLOAT_EQ(10.0f, a->getWidth());
  // 0x80 alpha × 0.5 × 0.5.
  EXPECT_NEAR(128.0f / 255.0f * 0.25f, a->colorA()[3], 1e-3f);
  EXPECT_FLOAT_EQ(1.0f, a->colorA()[0]);
  EXPECT_FLOAT_EQ(0.0f, b->colorA()[0]);  // the black border, no fill of its own
  // Padding 2 plus the 10 of the first view: the hidden view between them takes no room in the
  // row.
  EXPECT_FLOAT_EQ(12.0f, b->getX());
}

// The node kinds in order, as letters: s shape, c clip opening, e clip
// closing, t text, i image.
std::string Kinds(const MapMarkerBase& root) {
  std::string out;
  for (const auto& node : root.children()) {
    if (node->getType() == kCardElementText) {
      out += 't';
    } else if (node->getType() == kCardElementImage) {
      out += 'i';
    } else if (node->getType() == kCardElementShape) {
      // The cast is valid because the type was checked just above; clip openings and closings are
      // shapes too and differ only in their role.
      const uint8_t role = static_cast<const MapShapeMarker&>(*node).getClipRole();
      out += role == kCardClipWrite ? 'c' : role == kCardClipErase ? 'e' : 's';
    }
  }
  return out;
}

// A clip is a pair of shapes around the content. Content placed outside the pair would be drawn
// unclipped, so the order of the letters matters as much as their number.
TEST(CardNodeBuilderTest, ClippingViewsOpenBeforeTheirContentAndCloseAfterIt) {
  struct Case {
    const char* layout;
    const char* kinds;
    const char* what;
  };
  // In "cssse" the three s are the children; the clipping view's red background adds no s of its
  // own. In "ccsees" the two openings and the green view are followed by both closings, and only
  // then by the blue sibling, which stays unclipped.
  const Case cases[] = {
      {"<div collision='clip:true' style='flex-direction:row;background-color:#ff0000'>"
       "<div style='width:4px;height:4px;background-color:#00ff00'/>"
       "<div style='width:4px;height:4px;background-color:#00ff00'/>"
       "<div style='width:4px;height:4px;background-color:#00ff00'/></div>",
       "cssse", "three children inside one clip"},
      // Both closing shapes come when the inner view is done, the outer's first.
      {"<div><div collision='clip:true' style='width:20px;height:20px'>"
       "<div collision='clip:true' style='width:10px;height:10px'>"
       "<div style='width:4px;height:4px;background-color:#00ff00'/></div></div>"
       "<div style='width:4px;height:4px;background-color:#0000ff'/></div>",
       "ccsees", "nested clips"},
      {"<div><div style='width:10px;height:10px;background-color:#00000000'/></div>", "", "transparent background"},
      {"<div><div style='width:10px;height:10px;background-color:#ff0000;blur:2px'/></div>", "",
       "a blurred view has no background"},
      {"<div><img src='icons/a.png' style='width:8px;height:8px'/>"
       "<img src='icons/b.png' style='width:0px;height:8px'/></div>",
       "i", "an image of width 0 is skipped"},
  };
  for (const Case& c : cases) {
    auto card = MakeCard(1.0f);
    card->setLayoutXML(c.layout, 1.0f, 0.5f, 0.5f);
    // Images sized in points wait for their bitmaps first.
    for (const char* source : {"icons/a.png", "icons/b.png"})
      card->layouts().resources().imageReady().markReady(source);
    // Needed after the marks: the image case gets its nodes only once the card hears that its
    // bitmaps are there.
    card->resourcesArrived();
    EXPECT_EQ(c.kinds, Kinds(card->layouts().root())) << c.what;
  }
}

// Text needs a glyph engine, so this test sets one up with a synthetic font loader and ties it to
// the card by id.
TEST(CardNodeBuilderTest, LabelsGiveTextNodesAndOneDecorationLinePerLine) {
  constexpr int32_t kEngineId = 7311;
  // The creator is global, so it is registered just for the engine's construction and cleared
  // right after, which keeps it from reaching engines made later.
  glyph::GlyphEngine::registerGlobalFontCreator(&glyph::layout_test::CreateSyntheticLoader, nullptr);
  glyph::GlyphEngine engine(glyph::GlyphEngine::Param(), kEngineId);
  glyph::GlyphEngine::registerGlobalFontCreator(nullptr, nullptr);
  auto card = MakeCard(1.0f);
  // The renderer is set before the layout text, because the labels are measured and shaped during
  // that call.
  card->setGlyphRenderer(kEngineId, nullptr);
  card->setLayoutXML(
      "<div><label id='n' style='font-size:14px;color:#80ff0000;opacity:0.5'>Cafe</label>"
      "<label id='empty' style='font-size:14px'></label>"
      "<label id='u' style='font-size:14px;width:40px;text-decoration:underline'>aaaa bbbb cccc</label></div>",
      1.0f, 0.5f, 0.5f);
  const MapMarkerBase& root = card->layouts().root();
  const std::string kinds = Kinds(root);
  ASSERT_GE(kinds.size(), 2u) << kinds;
  EXPECT_EQ('t', kinds[0]);
  const auto& name = static_cast<const MapTextMarker&>(*root.children()[0]);
  EXPECT_EQ("n", name.getId());
  // One glyph for each letter of Cafe.
  EXPECT_EQ(4u, name.layoutSpans().glyphs.size());
  // Not fully opaque: the opacity byte becomes the text's alpha.
  EXPECT_EQ(0x7Fu, name.getTextColor() >> 24);
  // The empty label gives nothing; the wrapped one its text and a line for
  // each of its lines, each a line lower than the one before.
  ASSERT_EQ('t', kinds[1]);
  const auto& wrapped = static_cast<const MapTextMarker&>(*root.children()[1]);
  const size_t lines = wrapped.layoutSpans().lines.size();
  // At least two lines are needed, since the nodes at index 2 and 3 are read below as the first
  // two underlines.
  ASSERT_GE(lines, 2u);
  // Both text nodes come first, then one line shape for each wrapped line.
  EXPECT_EQ(std::string("tt") + std::string(lines, 's'), kinds);
  const auto* first = static_cast<const MapShapeMarker*>(root.children()[2].get());
  const auto* second = static_cast<const MapShapeMarker*>(root.children()[3].get());
  // The underlines are spaced by the height of the first text line.
  EXPECT_FLOAT_EQ(wrapped.layoutSpans().lines[0].h, second->getY() - first->getY());
  EXPECT_FLOAT_EQ(1.0f, first->getHeight());
}

// With image scale 2, item scales 1 and 2 give 1 / 2 while 0.5 gives 1. For an image stretched by
// its view the result is ratio / screen = 2 / 3, unless the source carries the ignore_dpi_flag.
TEST(CardNodeBuilderTest, ImageInsetsFollowTheItemImageAndScreenScales) {
  struct Case {
    float item, image, ratio, screen;
    bool viewStretch, url;
    const char* source;
    float w;
  };
  const Case cases[] = {
      {0.5f, 2.0f, 1.0f, 3.0f, false, true, "https://a/b.png", 1.0f},
      {2.0f, 2.0f, 1.0f, 3.0f, false, true, "https://a/b.png", 0.5f},
      {1.0f, 2.0f, 1.0f, 3.0f, false, true, "https://a/b.png", 0.5f},
      {2.0f, 1.0f, 2.0f, 3.0f, true, true, "https://a/b.png", 2.0f / 3.0f},
      {2.0f, 1.0f, 2.0f, 3.0f, true, true, "https://a/b.png?ignore_dpi_flag=1", 1.0f},
      {2.0f, 1.0f, 2.0f, 3.0f, false, true, "https://a/b.png", 1.0f},  // not stretched by its view
      {2.0f, 0.0f, 2.0f, 3.0f, false, true, "https://a/b.png", 1.0f},  // no image scale: 1
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(c.w, CardImageInsetScale(c.item, c.image, c.ratio, c.screen, c.viewStretch, c.url, c.source))
        << c.item << " " << c.image << " " << c.source;
  }
}

// The marker is part of the key under which the image is awaited, but it is cut from the source
// that the node draws.
TEST(CardNodeBuilderTest, ABackgroundImageIsTheViewsWholeBackgroundWithoutItsNinePatchMarker) {
  auto card = MakeCard(1.0f);
  card->setLayoutXML(
      "<div><div id='bg' style='width:10px;height:10px;background-color:#ff0000;"
      "background-image:url(https://img.example/bg.png#ninepatch=1,2,3,4)'/></div>",
      1.0f, 0.5f, 0.5f);
  card->layouts().resources().backgroundReady().markReady("https://img.example/bg.png#ninepatch=1,2,3,4");
  card->resourcesArrived();
  const MapMarkerBase& root = card->layouts().root();
  // A single i and no s: the red background colour gives no shape when the view has a background
  // image.
  ASSERT_EQ("i", Kinds(root));
  EXPECT_EQ("https://img.example/bg.png", root.children()[0]->getImageSource());
}

TEST(CardNodeBuilderTest, ColoursConvertFromArgbWithTheirAlphaClamped) {
  float rgba[4];
  // The bytes 80 FF 80 00 are alpha, red, green and blue; the output puts alpha last, as the
  // floats 1, 0.502, 0, 0.502.
  CardArgbToRgba(0x80FF8000u, 1.0f, rgba);
  EXPECT_FLOAT_EQ(1.0f, rgba[0]);
  EXPECT_NEAR(128.0f / 255.0f, rgba[1], 1e-6f);
  EXPECT_FLOAT_EQ(0.0f, rgba[2]);
  EXPECT_NEAR(128.0f / 255.0f, rgba[3], 1e-6f);
  CardArgbToRgba(0xFFFFFFFFu, 2.0f, rgba);
  // Full alpha times an opacity of 2 would be 2, so it is held at 1.
  EXPECT_FLOAT_EQ(1.0f, rgba[3]);
}

}  // namespace
}  // namespace veld
