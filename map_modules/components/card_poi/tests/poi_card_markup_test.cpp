// POI cards from their style templates: colour and image style texts, the
// sub-card templates inserted at their pendants with prefixed ids, the
// marker element's replacement, the layouts of each side, the content
// bound to a real card's views and the card cache by card id; then the
// queue of one label pass.
#include "map_modules/components/card_poi/poi_card_markup.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map_modules/components/card/map_card_wrapper.h"
#include "map_modules/components/card_poi/poi_card_build_queue.h"
#include "map_modules/components/map_card_component.h"
#include "style/card/card_style_table.h"

namespace veld {
namespace {

std::shared_ptr<PoiCardStyleItem> PoiItem(const std::string& name, std::map<std::string, std::string> attributes) {
  auto item = std::make_shared<PoiCardStyleItem>();
  item->name = name;
  item->attributes = std::move(attributes);
  return item;
}

std::shared_ptr<PoiCardStyle> PoiStyle(const std::string& name, int32_t defaultSide, bool twoSided) {
  auto style = std::make_shared<PoiCardStyle>();
  style->name = name;
  style->defaultSide = defaultSide;
  style->twoSided = twoSided;
  return style;
}

const char kPoiMain[] =
    "<div id=\"root\"><label id=\"name\">${name}</label><div id=\"slot\" />"
    "<div id=\"marker\"></div><div id=\"name_bg\" style=\"width:10px;height:4px\"/></div>";
const char kPoiSub[] = "<div id=\"a\"><label id=\"b\">${x}</label></div>";

// A card style table with the main and the sub-card template, and a
// context for a card with one sub-card "K" named "V" at pendant "slot".
struct PoiFixture {
  CZvCardStyleTable table;
  PoiCardBuildContext context;
  std::shared_ptr<PoiCardStyle> style = PoiStyle("main", kPoiSideBottom, false);

  PoiFixture() {
    table.addEntry("main", kPoiMain);
    table.addEntry("sub", kPoiSub);
    style->items.push_back(PoiItem("name", {{"text", "Cafe"}, {"pendant", "K:slot"}}));
    context.style = style;
    context.styleTable = &table;
    context.subCards["K"] = PoiStyle("sub", kPoiSideBottom, false);
    context.subCardNames["K"] = "V";
  }
};

bool HasPoiBinding(const PoiCardResult& r, int32_t kind, const std::string& view, const std::string& value) {
  for (const auto& b : r.bindings) {
    if (b.kind == kind && b.viewId == view && b.value == value) return true;
  }
  return false;
}

TEST(PoiCardMarkupTest, ColourAndImageStyleTexts) {
  EXPECT_EQ("fillcolor:#FF123456;", PoiColourStyle("fillcolor", 0x00123456u));
  EXPECT_EQ("fillcolor:#FFFFFFFF;", PoiColourStyle("fillcolor", 0x00FFFFFFu));
  EXPECT_EQ("background-color:#01000000;", PoiColourStyle("background-color", 0x01000000u));
  EXPECT_EQ("background-color:#80FF0000;", PoiColourStyle("background-color", 0x80FF0000u));
  // A URL cannot close the declaration or start another one.
  EXPECT_EQ("background-image:url(https://i.example/a%29%3Bwidth:900px)",
            PoiBackgroundImageStyle("https://i.example/a);width:900px"));
  const std::string longText = PoiBackgroundImageStyle(std::string(400, 'u'));
  EXPECT_EQ(kPoiStyleTextBytes - 1, longText.size());
}

TEST(PoiCardMarkupTest, SubCardTemplatesArePrefixedAndInsertedAtTheirPendant) {
  PoiFixture f;
  std::string out;
  ASSERT_TRUE(PoiCardMarkup::insertPendants(kPoiMain, f.context, out));
  EXPECT_NE(std::string::npos,
            out.find("<div id=\"slot\" ><div id=\"K.V.a\"><label id=\"K.V.b\">${x}</label></div></div>"));
  // The placeholder inside an attribute value is prefixed too.
  f.table.addEntry("sub", "<div id=\"a\" style=\"${w}\"/>");
  ASSERT_TRUE(PoiCardMarkup::insertPendants(kPoiMain, f.context, out));
  EXPECT_NE(std::string::npos, out.find("id=\"K.V.a\" style=\"${K.V.w}\""));
}

TEST(PoiCardMarkupTest, PendantsAndPrefixesThatCannotStandAreIgnored) {
  struct PoiCase {
    const char* pendant;
    const char* key;
    const char* name;
  };
  const PoiCase cases[] = {
      {"Kslot", "K", "V"},        // no colon
      {"K:slot:x", "K", "V"},     // two colons
      {"K:none", "K", "V"},       // no such element
      {"K\":slot", "K\"", "V"},   // quote in the key
      {"K:slot", "K", "V\"><x"},  // markup in the name
      {"K:slot", "K", "V&amp"},   // entity in the name
  };
  for (const PoiCase& c : cases) {
    PoiFixture f;
    f.style->items[0] = PoiItem("name", {{"pendant", c.pendant}});
    f.context.subCards.clear();
    f.context.subCards[c.key] = PoiStyle("sub", kPoiSideBottom, false);
    f.context.subCardNames.clear();
    f.context.subCardNames[c.key] = c.name;
    std::string out = "unchanged";
    EXPECT_FALSE(PoiCardMarkup::insertPendants(kPoiMain, f.context, out)) << c.pendant << " " << c.name;
    EXPECT_EQ("unchanged", out);
  }
}

TEST(PoiCardMarkupTest, TheMarkerIsReplacedOnlyByAFragmentOfElements) {
  struct PoiCase {
    const char* markup;
    bool replaced;
  };
  const PoiCase cases[] = {
      {"<label id=\"m\">New</label>", true},
      {"<div id=\"p\"/><div id=\"q\"/>", true},
      {"", true},
      {"</div><div id=\"x\">", false},  // reaches out of the marker's place
      {"<div>", false},
      {"<div id=\"a\"/></div></div><div>", false},
      {"</poi-fragment><poi-fragment>", false},
      {"<div/></poi-fragment><!-- x", false},
  };
  for (const PoiCase& c : cases) {
    std::string out = "unchanged";
    EXPECT_EQ(c.replaced, PoiCardMarkup::replaceMarkerDiv({"marker", c.markup}, kPoiMain, out)) << c.markup;
    if (c.replaced) {
      EXPECT_EQ(std::string::npos, out.find("<div id=\"marker\"></div>"));
      EXPECT_NE(std::string::npos, out.find(c.markup));
    } else {
      EXPECT_EQ("unchanged", out);
    }
  }
  std::string out = "unchanged";
  EXPECT_FALSE(PoiCardMarkup::replaceMarkerDiv({"other", "<div/>"}, kPoiMain, out));
  EXPECT_FALSE(PoiCardMarkup::replaceMarkerDiv({"", "<div/>"}, kPoiMain, out));
  EXPECT_EQ("unchanged", out);
}

TEST(PoiCardMarkupTest, LayoutsOfEachSide) {
  struct PoiCase {
    int32_t sideCode;
    bool styleTwoSided;
    bool allowed;
    std::vector<std::string> ids;
    std::vector<bool> measured;
    int32_t preset;
  };
  const PoiCase cases[] = {
      {kPoiSideCodeBottom, true, true, {"_bottom"}, {true}, -1},
      {kPoiSideCodeTop, false, true, {"_bottom"}, {true}, -1},
      {kPoiSideCodeTop, true, true, {"_bottom", "_top"}, {true, false}, 1},
      {kPoiSideCodeTop, true, false, {"_bottom", "_top"}, {true, true}, -1},
      {kPoiSideCodeNone, false, false, {"_bottom"}, {true}, -1},
      {77, true, true, {"_bottom", "_top"}, {true, false}, -1},
  };
  for (const PoiCase& c : cases) {
    PoiFixture f;
    f.style->twoSided = c.styleTwoSided;
    f.context.sideCode = c.sideCode;
    f.context.twoSidedAllowed = c.allowed;
    const PoiCardResultRef r = PoiCardMarkup::compose(f.context);
    ASSERT_TRUE(r);
    std::vector<std::string> ids;
    std::vector<bool> measured;
    for (const auto& l : r->layouts) {
      ids.push_back(l.id);
      measured.push_back(l.measured);
    }
    EXPECT_EQ(c.ids, ids) << c.sideCode;
    EXPECT_EQ(c.measured, measured) << c.sideCode;
    EXPECT_EQ(c.preset, r->presetIndex) << c.sideCode;
  }
  // The flipped two-sided card: the bottom side stands alone without its
  // placement flag, the top one is attached to the first layout.
  PoiFixture f;
  f.style->twoSided = true;
  f.context.sideCode = kPoiSideCodeTop;
  f.context.twoSidedAllowed = true;
  const PoiCardResultRef r = PoiCardMarkup::compose(f.context);
  ASSERT_EQ(2u, r->layouts.size());
  EXPECT_TRUE(r->layouts[0].standalone);
  EXPECT_FALSE(r->layouts[0].placement);
  EXPECT_EQ(-2, r->layouts[0].attachIndex);
  EXPECT_EQ(0, r->layouts[1].attachIndex);
  // Each layout's hash takes its suffix; the density enters every hash.
  EXPECT_NE(r->layouts[0].hash, r->layouts[1].hash);
  f.context.density = 2.0f;
  EXPECT_NE(r->layouts[0].hash, PoiCardMarkup::compose(f.context)->layouts[0].hash);
}

TEST(PoiCardMarkupTest, ColoursAndBindingsFollowTheColourMode) {
  PoiFixture f;
  f.style->items.push_back(PoiItem("icon", {{"src", "https://i.example/default.png"}, {"style", "width:${w}"}}));
  f.context.fillColour = 0x00336699u;
  f.context.backgroundColour = 0x80112233u;
  f.context.widgetColours["K"] = 0x00445566u;
  f.context.sourceOverrides["icon"] = "https://i.example/own.png";
  f.context.placeholderKeys = {"${w}", "${none}"};
  f.context.placeholderValues = {{"12px"}, {}};
  const PoiCardResultRef r = PoiCardMarkup::compose(f.context);
  EXPECT_TRUE(HasPoiBinding(*r, card::kDispatchStyle, "name_bg", "fillcolor:#FF336699;"));
  EXPECT_TRUE(HasPoiBinding(*r, card::kDispatchStyle, "name_bg", "background-color:#80112233;"));
  EXPECT_TRUE(HasPoiBinding(*r, card::kDispatchStyle, "K.V.name_bg", "background-color:#FF445566;"));
  EXPECT_TRUE(HasPoiBinding(*r, card::kDispatchSource, "icon", "https://i.example/own.png"));
  EXPECT_TRUE(HasPoiBinding(*r, card::kDispatchStyle, "icon", "width:12px"));
  EXPECT_TRUE(HasPoiBinding(*r, card::kDispatchText, "name", "Cafe"));
  ASSERT_EQ(1u, r->placeholders.size());  // keys without values are skipped
  EXPECT_EQ("${w}", r->placeholders[0].key);

  f.context.colourMode = kPoiColourModeNone;
  const PoiCardResultRef none = PoiCardMarkup::compose(f.context);
  for (const auto& b : none->bindings) {
    EXPECT_EQ(std::string::npos, b.viewId.find("name_bg")) << b.viewId << " " << b.value;
  }
}

TEST(PoiCardMarkupTest, ARealCardTakesTheLayoutsAndTheCacheServesTheNextCardOfTheId) {
  PoiFixture f;
  CardCache cache;
  f.context.cache = &cache;
  f.context.cardId = 42;
  f.context.placeholderKeys = {"${x}"};
  f.context.placeholderValues = {{"Sub"}};
  f.context.divReplacement = {"marker", "<label id=\"m\">Marked</label>"};
  f.context.fillColour = 0x00FF0000u;
  f.context.sideCode = kPoiSideCodeBottom;
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  f.context.card = card.Get();
  const PoiCardResultRef first = PoiCardMarkup::buildPoiCard(f.context, true);
  ASSERT_TRUE(first);
  ASSERT_EQ(1u, card->layouts().wrappers().size());
  card::MapCardWrapper* w = card->layouts().firstWrapper();
  EXPECT_EQ("_bottom", w->getIdString());
  EXPECT_TRUE(w->getStandalone());
  std::string text;
  ASSERT_TRUE(w->getText("name", text));
  EXPECT_EQ("Cafe", text);
  ASSERT_TRUE(w->getText("m", text));
  EXPECT_EQ("Marked", text);
  ASSERT_TRUE(w->getText("K.V.b", text));
  EXPECT_EQ("Sub", text);
  EXPECT_GT(card->getWidth(), 0.0f);
  EXPECT_TRUE(cache.has(42));
  // The template is kept under the content hash of its layout.
  ASSERT_EQ(1u, first->layouts.size());
  EXPECT_TRUE(cache.lookupTemplate(first->layouts[0].hash));
  EXPECT_EQ(1u, cache.templateCount());

  // A second card of the id takes the cached result, even with another
  // style (the first build's content stands for the id).
  auto second = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  f.context.card = second.Get();
  f.context.style = PoiStyle("missing", kPoiSideBottom, false);
  EXPECT_EQ(first, PoiCardMarkup::buildPoiCard(f.context, true));
  // It holds the first card's layout result: the same laid-out card.
  ASSERT_TRUE(first->layout);
  ASSERT_EQ(1u, second->layouts().wrappers().size());
  EXPECT_EQ(w, second->layouts().firstWrapper());
  EXPECT_EQ(card->getWidth(), second->getWidth());
  EXPECT_EQ(card->getHeight(), second->getHeight());
  ASSERT_TRUE(second->layouts().firstWrapper()->getText("name", text));
  EXPECT_EQ("Cafe", text);
  // A content change of one card leaves the other cards of the id theirs.
  second->updateContent("name", "text", "Tea");
  ASSERT_NE(w, second->layouts().firstWrapper());
  ASSERT_TRUE(second->layouts().firstWrapper()->getText("name", text));
  EXPECT_EQ("Tea", text);
  EXPECT_EQ("_bottom", second->layouts().firstWrapper()->getIdString());
  ASSERT_TRUE(second->layouts().firstWrapper()->getText("K.V.b", text));
  EXPECT_EQ("Sub", text);
  ASSERT_TRUE(w->getText("name", text));
  EXPECT_EQ("Cafe", text);
  EXPECT_EQ(1u, cache.templateCount()) << "no template was inflated for the later cards";
  // A card of another density lays the cards out itself.
  auto denser = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  denser->pose().setDensity(2.0f);
  f.context.card = denser.Get();
  EXPECT_EQ(first, PoiCardMarkup::buildPoiCard(f.context, true));
  ASSERT_TRUE(denser->layouts().firstWrapper());
  EXPECT_NE(w, denser->layouts().firstWrapper());
  ASSERT_TRUE(denser->layouts().firstWrapper()->getText("name", text));
  EXPECT_EQ("Cafe", text);
  // Without the cache the other style builds (and has no template).
  EXPECT_NE(first, PoiCardMarkup::buildPoiCard(f.context, false));
}

TEST(PoiCardMarkupTest, TheTwoSidedCardStartsOnItsFlippedLayout) {
  PoiFixture f;
  f.style->twoSided = true;
  f.context.sideCode = kPoiSideCodeTop;
  f.context.twoSidedAllowed = true;
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  f.context.card = card.Get();
  PoiCardMarkup::buildPoiCard(f.context, false);
  ASSERT_EQ(2u, card->layouts().wrappers().size());
  EXPECT_EQ("_top", card->layouts().wrapperAt(1)->getIdString());
  EXPECT_EQ(0, card->layouts().wrapperAt(1)->getAttachIndex());
  EXPECT_FALSE(card->layouts().wrapperAt(0)->getPlacementFlag());
  EXPECT_EQ(1, card->getLayoutIndex());
  // Both sides draw one label card item, the top one mirrored, and the
  // owner's selection keeps the side the card started on.
  ASSERT_EQ(1u, card->layouts().sides().items().size());
  EXPECT_EQ(0, card->layouts().sides().items()[0].baseIndex);
  EXPECT_TRUE(card->selectLayout(0));
  EXPECT_EQ(1, card->getLayoutIndex());
  EXPECT_EQ(1, card->layouts().selected());

  // A card taking the result over starts on the flipped layout too.
  CardCache cache;
  f.context.cache = &cache;
  f.context.cardId = 9;
  PoiCardMarkup::buildPoiCard(f.context, true);
  auto later = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  f.context.card = later.Get();
  PoiCardMarkup::buildPoiCard(f.context, true);
  ASSERT_EQ(2u, later->layouts().wrappers().size());
  EXPECT_EQ(card->layouts().wrapperAt(1), later->layouts().wrapperAt(1));
  EXPECT_EQ(1, later->getLayoutIndex());
}

// The queue of one label pass.
struct PoiQueueFixture : PoiFixture {
  CardCache cache;
  PoiCardBuildQueue queue{cache, [this](double source) { return source == 1.0 ? &table : nullptr; }};
  PoiCardSource source;

  PoiQueueFixture() {
    source.styleSource = 1.0;
    source.style = style;
    source.subCards = context.subCards;
    source.subCardNames = context.subCardNames;
    source.placeholderKeys = {"${x}"};
    source.placeholderValues = {{"Sub"}};
    source.cardId = 7;
  }
};

TEST(PoiCardBuildQueueTest, OneCardIdGivesOneFullAndOneLightRequestWithTheSameResult) {
  PoiQueueFixture q;
  EXPECT_TRUE(q.queue.enqueue(q.source, false, false));
  q.source.iconUrl = "https://i.example/i.png";
  EXPECT_TRUE(q.queue.enqueue(q.source, false, false));
  ASSERT_EQ(2u, q.queue.size());
  EXPECT_FALSE(q.queue.requests()[0]->light);
  EXPECT_TRUE(q.queue.requests()[1]->light);
  EXPECT_TRUE(q.queue.requests()[1]->placeholderKeys.empty());
  EXPECT_TRUE(q.cache.isPending(7));
  std::vector<PoiCardResultRef> results;
  std::vector<CMapCardComponent*> cards;
  std::vector<vitrel::SmartPtr<CMapCardComponent>> kept;
  EXPECT_TRUE(q.queue.processAll(nullptr, [&](const PoiCardBuildRequest& r, const PoiCardResultRef& result) {
    results.push_back(result);
    kept.push_back(r.card);
  }));
  ASSERT_EQ(2u, results.size());
  ASSERT_TRUE(results[0]);
  EXPECT_EQ(results[0], results[1]);
  std::string text;
  ASSERT_TRUE(kept[1]->layouts().firstWrapper()->getText("K.V.b", text));
  EXPECT_EQ("Sub", text);
  // The light card holds the full card's layout result.
  EXPECT_EQ(kept[0]->layouts().firstWrapper(), kept[1]->layouts().firstWrapper());
  EXPECT_EQ(kept[0]->getWidth(), kept[1]->getWidth());
  EXPECT_FALSE(q.cache.isPending(7));
  EXPECT_EQ(0u, q.queue.size());
  EXPECT_FALSE(q.cache.overloaded());
}

TEST(PoiCardBuildQueueTest, WhatIsQueued) {
  PoiQueueFixture q;
  PoiCardSource invalid = q.source;
  invalid.valid = false;
  EXPECT_FALSE(q.queue.enqueue(invalid, false, false));
  for (int i = 0; i < 3; ++i) {
    PoiCardSource s = q.source;
    if (i == 0) s.styleSource = 0.0;
    if (i == 1) s.level = -1;
    if (i == 2) s.hasStyleEntry = false;
    EXPECT_TRUE(q.queue.enqueue(s, false, false));
  }
  EXPECT_EQ(0u, q.queue.size());
  // Colour mode 1 takes no placeholder lists; the icon URL becomes a source
  // and an image style that cannot escape its declaration.
  PoiCardSource s = q.source;
  s.colourMode = kPoiColourModeNone;
  s.iconUrl = "https://i.example/a;b";
  s.backgroundIconUrl = "https://i.example/c)";
  ASSERT_TRUE(q.queue.enqueue(s, false, true));
  const PoiCardBuildRequest& r = *q.queue.requests()[0];
  EXPECT_TRUE(r.placeholderKeys.empty());
  EXPECT_TRUE(r.subCardNames.empty());
  EXPECT_EQ("https://i.example/a;b", r.sourceOverrides.at("icon"));
  EXPECT_EQ("background-image:url(https://i.example/a%3Bb)", r.styleUpdates.at("icon"));
  EXPECT_EQ("background-image:url(https://i.example/c%29)", r.styleUpdates.at("icon_ibg"));
  // Clearing gives the claim back.
  q.queue.clear();
  EXPECT_FALSE(q.cache.isPending(7));
  // A style source without a table builds nothing and releases its claim.
  s.styleSource = 2.0;
  ASSERT_TRUE(q.queue.enqueue(s, false, false));
  q.queue.processAll(nullptr, nullptr);
  EXPECT_FALSE(q.cache.has(7));
  EXPECT_FALSE(q.cache.isPending(7));
}

TEST(PoiCardBuildQueueTest, CollisionRectanglesAndTheOverloadOfAPass) {
  PoiQueueFixture q;
  std::vector<CardCollisionRect> rects;
  ASSERT_TRUE(q.queue.enqueue(q.source, false, true));
  EXPECT_TRUE(q.queue.processAll(&rects, nullptr));
  EXPECT_FALSE(rects.empty());

  for (size_t count : {kPoiQueueOverload, kPoiQueueOverload + 1}) {
    PoiQueueFixture p;
    for (size_t i = 0; i < count; ++i) {
      p.source.cardId = i % 3;
      ASSERT_TRUE(p.queue.enqueue(p.source, false, false));
    }
    p.queue.processAll(nullptr, nullptr);
    EXPECT_EQ(count > kPoiQueueOverload, p.cache.overloaded()) << count;
    EXPECT_EQ(0u, p.queue.size());
  }
}

}  // namespace
}  // namespace veld
