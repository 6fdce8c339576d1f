// Draw items of laid-out cards: the walk from views to items (clip
// markers, backgrounds, gradients, borders, text and its decorations,
// images), the render nodes made from them, which must be the nodes the
// view path builds, and multi-card markers that draw the card shown from
// its items.
#include "map_modules/components/card_component/card_draw_items.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "glyph/layout/tests/layout_test_support.h"
#include "glyph/resource/uri.h"
#include "map_modules/components/card_component/card_animation.h"
#include "map_modules/components/card_component/card_node_builder.h"
#include "map_modules/components/card_content/map_image_marker.h"
#include "map_modules/components/card_content/map_placeholder_marker.h"
#include "map_modules/components/card_content/map_shape_marker.h"
#include "map_modules/components/card_content/map_text_marker.h"
#include "map_modules/components/map_card_component.h"

namespace veld {
namespace {

constexpr int32_t kEngineId = 7412;

class CardDrawItemsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    glyph::GlyphEngine::registerGlobalFontCreator(&glyph::layout_test::CreateSyntheticLoader, nullptr);
    engine_ = std::make_unique<glyph::GlyphEngine>(glyph::GlyphEngine::Param(), kEngineId);
    glyph::GlyphEngine::registerGlobalFontCreator(nullptr, nullptr);
  }

  vitrel::SmartPtr<CMapCardComponent> Card(const std::string& xml,
                                           const std::map<std::string, std::string>& params = {}) {
    auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    card->pose().setDensity(1.0f);
    card->setGlyphRenderer(kEngineId, nullptr);
    card->setLayoutXML(xml, params, nullptr, 1.0f, 0.5f, 0.5f, nullptr);
    return card;
  }

  std::unique_ptr<glyph::GlyphEngine> engine_;
};

// One line per node with everything the drawing reads of it.
std::string Dump(const MapMarkerBase& root) {
  std::string out;
  char line[512];
  for (const auto& n : root.children()) {
    snprintf(line, sizeof line, "%d %s v%d c%d s%d i%d [%.3f %.3f %.3f %.3f]", n->getType(), n->getId().c_str(),
             n->isVisible(), n->isClipped(), n->isSubElement(), n->getStateIndex(), n->getX(), n->getY(), n->getWidth(),
             n->getHeight());
    out += line;
    if (n->getType() == kCardElementShape || n->getType() == kCardElementImage) {
      const auto& s = static_cast<const MapShapeMarker&>(*n);
      const float* a = s.colorA();
      const float* b = s.colorB();
      const float* r = s.cornerRadii();
      snprintf(line, sizeof line,
               " role%d f%d w%.2f g%u (%.3f %.3f %.3f %.3f)(%.3f %.3f %.3f %.3f) r(%.1f %.1f %.1f %.1f)",
               s.getClipRole(), s.isFilled(), s.strokeWidth(), s.gradientMode(), a[0], a[1], a[2], a[3], b[0], b[1],
               b[2], b[3], r[0], r[1], r[2], r[3]);
      out += line;
    }
    if (n->getType() == kCardElementImage) {
      const auto& image = static_cast<const MapImageMarker&>(*n);
      snprintf(line, sizeof line, " src=%s inv%.3f bg%d np%d tint%d/%d", n->getImageSource().c_str(),
               n->getInverseDensity(), n->isBackgroundImage(), image.takesTextureNinePatch(), image.tinted(),
               image.tintMode());
      out += line;
      if (const int32_t* g = image.getGradientTriple()) {
        snprintf(line, sizeof line, " grad(%d %08x %08x)", g[0], static_cast<uint32_t>(g[1]),
                 static_cast<uint32_t>(g[2]));
        out += line;
      }
    }
    if (n->getType() == kCardElementLine) {
      const auto& l = static_cast<const MapLineMarker&>(*n);
      const float* a = l.colorA();
      const float* b = l.colorB();
      snprintf(line, sizeof line, " w%.2f g%u (%.3f %.3f %.3f %.3f)(%.3f %.3f %.3f %.3f)", l.lineWidth(),
               l.gradientMode(), a[0], a[1], a[2], a[3], b[0], b[1], b[2], b[3]);
      out += line;
      for (const auto& p : l.points()) {
        snprintf(line, sizeof line, " %d,%d", p.first, p.second);
        out += line;
      }
    }
    if (n->getType() == kCardElementText) {
      const auto& t = static_cast<const MapTextMarker&>(*n);
      snprintf(line, sizeof line, " %08x %08x glyphs%zu lines%zu", t.getTextColor(), t.getOutlineColor(),
               t.layoutSpans().glyphs.size(), t.layoutSpans().lines.size());
      out += line;
    }
    out += '\n';
  }
  return out;
}

std::string CardFixtureText(const char* name) {
  std::ifstream in(std::string(CARD_FIXTURE_DIR) + "/" + name, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A card with radius, border, a clipping body with an underlined
// label and an image, a nine-patch background, a gradient, opacity down
// the tree, a hidden view and a clip nested in a clip.
const char kDeepInfo[] =
    "<div id='card' style='flex-direction:column;padding:4px;background-color:#ffffffff;border-radius:8px;"
    "border-width:1px;border-color:#ffdddddd'>"
    "<div id='body' collision='clip:true' style='flex-direction:row;opacity:0.5;border-radius:4px'>"
    "<label id='title' style='font-size:14px;width:60px;color:#ff222222;text-decoration:underline'>aaaa bbbb cccc"
    "</label>"
    "<img id='photo' src='https://img.example/p.png' style='width:20px;height:20px'/>"
    "<div id='inner' collision='clip:true' style='width:10px;height:10px;background-color:#80ff0000'/>"
    "</div>"
    "<div id='frame' style='width:40px;height:12px;background-image:url(https://img.example/f.png#ninepatch)'/>"
    "<div id='band' style='width:40px;height:6px;"
    "linear-gradient-direction:to top;linear-gradient-from-color:#ff0000ff;linear-gradient-to-color:#ff00ff00'/>"
    "<label id='strike' style='font-size:12px;text-decoration:line-through;opacity:0.5'>x</label>"
    "<div id='hidden' style='width:5px;height:5px;background-color:#ff000000;visibility:hidden'/>"
    "</div>";

// Vector views tinted by their fill colour or their gradient, a rich text
// of two spans, lines of a colour, of a gradient and of none, and an
// external view; the vector and line views' background colours are no
// backgrounds.
const char kVectorRichAndLines[] =
    "<div id='card' style='flex-direction:column;width:80px;background-color:#ffffffff;opacity:0.5'>"
    "<svg id='filled' src='https://img.example/a.svg' style='width:16px;height:16px;fillcolor:#ff00ff00;"
    "background-color:#ffff0000'/>"
    "<svg id='graded' src='https://img.example/b.svg' style='width:16px;height:16px;"
    "linear-gradient-direction:to right;linear-gradient-from-color:#ff0000ff;linear-gradient-to-color:#ffff0000'/>"
    "<richtext id='rich' style='font-size:12px' text='${rich}'/>"
    "<line id='path' path='(2,4) (30,4) (30,20)' style='width:3px;height:1px;background-color:#ff112233'/>"
    "<line id='ramp' path='(0,0) (10,10)' style='width:2px;height:1px;"
    "linear-gradient-direction:to bottom;linear-gradient-from-color:#ff000000;linear-gradient-to-color:#ffffffff'/>"
    "<line id='clear' path='(0,0) (10,10)' style='width:2px;height:1px'/>"
    "<external id='ext' data='render://x' style='width:8px;height:8px'/>"
    "</div>";

// A rich text whose struck span runs over three lines of 40 pixels:
// "aa bbbb" / "cccc" / "dddd ee" (letters 5 wide, spaces 2.5, at 12 px).
const char kStruck[] = "aa <strike>bbbb cccc dddd</strike> ee";
const char kStruckRichText[] =
    "<div id='card' style='padding:3px;background-color:#ffffffff'>"
    "<richtext id='rich' style='font-size:12px;width:40px;color:#ff000000' text='${struck}'/></div>";

// Views that show with animations: a box with a label inside a group,
// one that is not displayed, and one without a definition of its
// animation; then a clipping sub element with an underlined label.
const char kAnimated[] =
    "<div id='card' style='flex-direction:column;background-color:#ffffffff'>"
    "<div id='pop' animation='show:in;click:tap' in='type:0;duration:300;delay:100;count:2;curve:0 0 1 1;"
    "from:0 0 0 1 0;to:0 0 0 1 1' tap='type:1;duration:50' style='width:40px;height:20px;"
    "background-color:#ff0000ff'><label id='name' style='font-size:12px'>Pier</label></div>"
    "<div id='gone' animation='show:in' in='type:0;duration:10' style='display:none;width:4px;height:4px;"
    "background-color:#ff00ff00'/>"
    "<div id='bare' animation='show:none' style='width:4px;height:4px;background-color:#ff00ff00'/>"
    "<div id='extra' collision='is_sub:Y;clip:true' style='width:20px;height:10px;background-color:#ff00ff00'>"
    "<label id='more' style='font-size:12px;text-decoration:underline'>Ferry</label></div></div>";

TEST_F(CardDrawItemsTest, NodesFromItemsAreTheNodesOfTheViewPath) {
  const std::string deepInfo = CardFixtureText("deep_info.card.xml");
  ASSERT_FALSE(deepInfo.empty());
  const std::map<std::string, std::string> params = {{"${icon}", "https://img.example/icon.png"},
                                                     {"${title}", "Harbour Museum of Science"},
                                                     {"${frame}", "https://img.example/frame.png"},
                                                     {"${detail}", "Open until 18:00"},
                                                     {"${rich}", "one <b>two</b>"},
                                                     {"${struck}", kStruck}};
  const std::string layouts[] = {
      deepInfo,
      kDeepInfo,
      "<div style='flex-direction:row;padding:2px;background-color:#ffffff;opacity:0.5'>"
      "<div id='a' style='width:10px;height:6px;background-color:#80ff0000;opacity:0.5'/>"
      "<div id='gone' style='width:10px;height:6px;background-color:#ff0000ff;display:none'/>"
      "<div id='b' style='width:8px;height:6px;border-width:1px;border-color:#ff000000'/></div>",
      "<div collision='clip:true'><label id='o' style='font-size:10px;width:20px;text-overflow:clip'>long long text</label>"
      "</div>",
      kVectorRichAndLines,
      kStruckRichText,
      kAnimated,
  };
  for (const std::string& xml : layouts) {
    auto card = Card(xml, params);
    const card::MapCardWrapper* wrapper = card->layouts().firstWrapper();
    ASSERT_NE(nullptr, wrapper);
    ASSERT_NE(nullptr, wrapper->getRootView());
    MapMarkerBase viaViews;
    CardNodeBuilder(wrapper->getScale(), kEngineId).build(*wrapper->getRootView(), viaViews, 3);
    MapCardDrawItem items;
    MapMarkerBuildCtx ctx(wrapper->getScale(), kEngineId);
    ctx.buildDrawItems(*wrapper->getRootView(), items);
    MapMarkerBase viaItems;
    const int32_t made = ctx.buildNodesFromItems(items, viaItems, 3);
    EXPECT_EQ(static_cast<int32_t>(viaViews.children().size()), made);
    ASSERT_FALSE(viaViews.children().empty()) << xml;
    EXPECT_EQ(Dump(viaViews), Dump(viaItems)) << xml;
    // A "#ninepatch" source stretches by its texture's marks on both paths.
    if (xml.find("#ninepatch") != std::string::npos) EXPECT_NE(std::string::npos, Dump(viaItems).find(" np1 ")) << xml;
    // The fixture's frame takes its parameter inside "url(${frame}#ninepatch)".
    if (&xml == &layouts[0]) {
      EXPECT_NE(std::string::npos, Dump(viaItems).find(" src=https://img.example/frame.png inv")) << Dump(viaItems);
    }
  }
}

// The first item named `name` of `kind` in `tree` (depth first).
const MapCardDrawItem* Find(const MapCardDrawItem& tree, const std::string& name, int32_t kind) {
  for (const auto& it : tree.children) {
    if (it->name == name && it->kind == kind) return it.get();
    if (const MapCardDrawItem* found = Find(*it, name, kind)) return found;
  }
  return nullptr;
}

// The kinds of an item tree in order, groups (every div) in brackets: s shape,
// c clip opening, e clip closing, t text, i image.
std::string Shape(const MapCardDrawItem& parent) {
  std::string out;
  for (const auto& it : parent.children) {
    switch (it->kind) {
      case kCardItemGroup:
        out += "[" + Shape(*it) + "]";
        break;
      case kCardItemShape:
        out += it->clipMode == kCardItemOpensClip ? 'c' : it->clipMode == kCardItemClosesClip ? 'e' : 's';
        break;
      case kCardItemText:
        out += 't';
        break;
      case kCardItemImage:
        out += 'i';
        break;
      default:
        out += '?';
    }
  }
  return out;
}

TEST_F(CardDrawItemsTest, ClipsOpenBeforeTheContentOfTheirViewAndCloseAfterIt) {
  struct Case {
    const char* layout;
    const char* shape;
    const char* what;
  };
  const Case cases[] = {
      {"<div><div collision='clip:true' style='width:10px;height:10px'>"
       "<div style='width:4px;height:4px;background-color:#ff00ff00'/></div></div>",
       "[[c[s[]]e]]", "a transparent clipping view still opens and closes after its children"},
      {"<div><div collision='clip:true' style='width:10px;height:10px;background-image:url(https://i.example/b.png)'>"
       "<div style='width:4px;height:4px;background-color:#ff00ff00'/></div></div>",
       "[[i[s[]]]]", "a background image is all the background: no clip"},
      {"<div><div style='width:10px;height:10px'/></div>", "[[[]]]", "a transparent view draws nothing"},
      {"<div><div collision='clip:true' style='width:10px;height:10px'><div collision='clip:true' style='width:4px;height:4px'/>"
       "</div></div>",
       "[[c[c[]ee]]]", "nested clips close together, the outer first"},
  };
  for (const Case& c : cases) {
    auto card = Card(c.layout);
    MapCardDrawItem items;
    MapMarkerBuildCtx ctx(1.0f, kEngineId);
    ctx.buildDrawItems(*card->layouts().firstWrapper()->getRootView(), items);
    EXPECT_EQ(c.shape, Shape(items)) << c.what;
  }
  // The closing marker of nested clips: the outer one's rectangle first.
  auto card = Card(cases[3].layout);
  MapCardDrawItem items;
  MapMarkerBuildCtx(1.0f, kEngineId).buildDrawItems(*card->layouts().firstWrapper()->getRootView(), items);
  // The card's root view sits in its wrapper's root group; the outer
  // clipping view's group holds the inner one's opening, its group and
  // both closings, made when the inner view is done.
  const MapCardDrawItem& outer = *items.children[0]->children[0]->children[1];
  ASSERT_EQ(4u, outer.children.size());
  EXPECT_FLOAT_EQ(10.0f, outer.children[2]->rect[2]);
  EXPECT_FLOAT_EQ(4.0f, outer.children[3]->rect[2]);
  EXPECT_TRUE(outer.children[1]->children.empty());
  EXPECT_EQ(kCardItemGroup, outer.children[1]->kind);
  // Items made inside an open clip say so; the closings do not.
  EXPECT_TRUE(outer.children[0]->inClip);
  EXPECT_FALSE(outer.children[2]->inClip);
}

TEST_F(CardDrawItemsTest, ColoursGradientsOpacityAndWeights) {
  struct Direction {
    int32_t view;
    int32_t code;
  };
  const Direction directions[] = {{0, kCardItemSolid},    {1, kCardItemToLeft}, {2, kCardItemToRight},
                                  {3, kCardItemToBottom}, {4, kCardItemToTop},  {9, kCardItemSolid}};
  for (const Direction& d : directions) EXPECT_EQ(d.code, CardItemColourCode(d.view)) << d.view;

  auto card = Card(kDeepInfo);
  MapCardDrawItem items;
  MapMarkerBuildCtx(1.0f, kEngineId).buildDrawItems(*card->layouts().firstWrapper()->getRootView(), items);
  const MapCardDrawItem* band = Find(items, "band", kCardItemShape);
  const MapCardDrawItem* strike = Find(items, "strike", kCardItemText);
  ASSERT_NE(nullptr, band);
  EXPECT_EQ(kCardItemToTop, band->colourCode);
  ASSERT_EQ(2u, band->colours.size());
  EXPECT_FLOAT_EQ(1.0f, band->colours[0][2]);  // start blue
  EXPECT_FLOAT_EQ(1.0f, band->colours[1][1]);  // end green
  ASSERT_NE(nullptr, strike);
  ASSERT_TRUE(static_cast<bool>(strike->text));
  // A text takes the view's opacity byte as its alpha.
  EXPECT_EQ(0x7Fu, strike->text->textColor >> 24);

  // Opacity 128 over a fully opaque background.
  auto half = Card("<div><div id='h' style='width:4px;height:4px;background-color:#ff0000ff;opacity:0.502'/></div>");
  MapCardDrawItem halfItems;
  MapMarkerBuildCtx(1.0f, kEngineId).buildDrawItems(*half->layouts().firstWrapper()->getRootView(), halfItems);
  const MapCardDrawItem* h = Find(halfItems, "h", kCardItemShape);
  ASSERT_NE(nullptr, h);
  ASSERT_EQ(1u, h->colours.size());
  EXPECT_NEAR(128.0f / 255.0f, h->colours[0][3], 1.0f / 255.0f);

  struct Weight {
    const char* weight;
    bool bold;
  };
  const Weight weights[] = {{"bold", true}, {"700", true}, {"bolder", false}, {"normal", false}, {"900", false}};
  for (const Weight& w : weights) {
    auto labelled =
        Card(std::string("<div><label id='l' style='font-size:12px;font-weight:") + w.weight + "'>Cafe</label></div>");
    MapCardDrawItem tree;
    MapMarkerBuildCtx(1.0f, kEngineId).buildDrawItems(*labelled->layouts().firstWrapper()->getRootView(), tree);
    const MapCardDrawItem* text = Find(tree, "l", kCardItemText);
    ASSERT_NE(nullptr, text) << w.weight;
    ASSERT_TRUE(static_cast<bool>(text->text)) << w.weight;
    EXPECT_EQ(w.bold, text->text->bold) << w.weight;
  }
}

TEST_F(CardDrawItemsTest, VectorRichTextAndLineViewsDrawTheirOwnNodes) {
  auto card = Card(kVectorRichAndLines, {{"${rich}", "one <b>two</b>"}});
  const card::MapCardWrapper* wrapper = card->layouts().firstWrapper();
  ASSERT_NE(nullptr, wrapper);
  ASSERT_NE(nullptr, wrapper->getRootView());
  MapMarkerBase nodes;
  CardNodeBuilder(wrapper->getScale(), kEngineId).build(*wrapper->getRootView(), nodes, 0);
  std::map<std::string, std::vector<const MapMarkerBase*>> byId;
  for (const auto& n : nodes.children()) byId[n->getId()].push_back(n.get());

  // No background shapes of the vector and line views.
  for (const char* id : {"filled", "graded", "path", "ramp", "clear"}) {
    for (const MapMarkerBase* n : byId[id]) EXPECT_NE(kCardElementShape, n->getType()) << id;
  }
  // The vector images: tinted by the fill colour (at the card's opacity),
  // else carrying the gradient as the view stores it.
  ASSERT_EQ(1u, byId["filled"].size());
  const auto& filled = static_cast<const MapImageMarker&>(*byId["filled"][0]);
  EXPECT_EQ(kCardElementImage, filled.getType());
  EXPECT_EQ("https://img.example/a.svg", filled.getImageSource());
  EXPECT_TRUE(filled.tinted());
  EXPECT_FLOAT_EQ(1.0f, filled.colorA()[1]);
  EXPECT_NEAR(0.5f, filled.colorA()[3], 0.01f);
  ASSERT_EQ(1u, byId["graded"].size());
  const auto& graded = static_cast<const MapImageMarker&>(*byId["graded"][0]);
  EXPECT_FALSE(graded.tinted());
  ASSERT_NE(nullptr, graded.getGradientTriple());
  EXPECT_EQ(0xff0000ffu, static_cast<uint32_t>(graded.getGradientTriple()[1]));
  EXPECT_EQ(0xffff0000u, static_cast<uint32_t>(graded.getGradientTriple()[2]));
  // One text node per span.
  ASSERT_EQ(2u, byId["rich"].size());
  for (const MapMarkerBase* n : byId["rich"]) {
    EXPECT_EQ(kCardElementText, n->getType());
    EXPECT_FALSE(static_cast<const MapTextMarker*>(n)->layoutSpans().glyphs.empty());
  }
  // Lines: the path as the line node takes it, the view's width as the
  // line's, a colour or a gradient; a line of neither draws nothing.
  ASSERT_EQ(1u, byId["path"].size());
  const auto& path = static_cast<const MapLineMarker&>(*byId["path"][0]);
  EXPECT_EQ(kCardElementLine, path.getType());
  EXPECT_EQ((std::vector<MapLineMarker::Point>{{-2, 4}, {-30, 4}, {-30, 20}}), path.points());
  EXPECT_FLOAT_EQ(3.0f, path.lineWidth());
  EXPECT_NEAR(0x11 / 255.0f, path.colorA()[0], 1e-6f);
  EXPECT_NEAR(0.5f, path.colorA()[3], 0.01f);
  ASSERT_EQ(1u, byId["ramp"].size());
  EXPECT_EQ(static_cast<uint32_t>(kCardItemToBottom),
            static_cast<const MapLineMarker&>(*byId["ramp"][0]).gradientMode());
  EXPECT_TRUE(byId["clear"].empty());
}

// A struck span of a rich text is crossed out on every line it runs over,
// from its first to its last glyph there, at half the line's height below
// the lines above it, in the span's colour (the view path; the draw items
// give the same nodes). Spans without a decoration have no lines.
TEST_F(CardDrawItemsTest, ARichTextSpansDecorationCrossesItsGlyphsOnEachLine) {
  auto card = Card(kStruckRichText, {{"${struck}", kStruck}});
  const card::MapCardWrapper* wrapper = card->layouts().firstWrapper();
  ASSERT_NE(nullptr, wrapper);
  MapMarkerBase nodes;
  CardNodeBuilder(wrapper->getScale(), kEngineId).build(*wrapper->getRootView(), nodes, 0);
  std::vector<const MapTextMarker*> texts;
  std::vector<const MapShapeMarker*> lines;
  for (const auto& n : nodes.children()) {
    if (n->getId() != "rich") continue;
    if (n->getType() == kCardElementText) texts.push_back(static_cast<const MapTextMarker*>(n.get()));
    if (n->getType() == kCardElementShape) lines.push_back(static_cast<const MapShapeMarker*>(n.get()));
  }
  ASSERT_EQ(3u, texts.size());  // "aa ", the struck span, " ee"
  const auto* rich =
      static_cast<const card::RichText*>(card->layouts().firstWrapper()->getRootView()->findViewById("rich"));
  ASSERT_NE(nullptr, rich);
  const glyph::TextLayoutSpan& whole = rich->getSpan();
  ASSERT_EQ(3u, whole.lines.size());
  ASSERT_EQ(3u, lines.size());
  const float x0 = texts[0]->getX();
  const float y0 = texts[0]->getY();
  struct Expected {
    float left, width;
  };
  // "bbbb " after "aa " up to the space's advance, the whole line "cccc ",
  // and "dddd" without the space before "ee".
  const Expected expected[] = {{12.5f, 22.0f}, {0.5f, 22.5f}, {0.5f, 20.0f}};
  float above = 0.0f;
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(x0 + expected[i].left, lines[i]->getX(), 1e-3f) << i;
    EXPECT_NEAR(expected[i].width, lines[i]->getWidth(), 1e-3f) << i;
    EXPECT_NEAR(y0 + above + whole.lines[i].h * 0.5f, lines[i]->getY(), 1e-3f) << i;
    EXPECT_FLOAT_EQ(1.0f, lines[i]->getHeight());
    EXPECT_TRUE(lines[i]->isFilled());
    EXPECT_FLOAT_EQ(1.0f, lines[i]->colorA()[3]);
    above += whole.lines[i].h;
  }
}

// A view that shows with animations has its nodes (its children's too)
// between an opening node with its animations and a closing node; one
// that is not displayed has the two nodes only. Neither draws.
TEST_F(CardDrawItemsTest, AViewShowingWithAnimationsHasItsNodesBetweenTwoGroupNodes) {
  auto card = Card(kAnimated);
  const card::MapCardWrapper* wrapper = card->layouts().firstWrapper();
  ASSERT_NE(nullptr, wrapper);
  MapMarkerBase nodes;
  CardNodeBuilder(wrapper->getScale(), kEngineId).build(*wrapper->getRootView(), nodes, 0);
  std::string order;
  for (const auto& n : nodes.children()) {
    if (n->getType() == kCardElementAnimGroup) {
      EXPECT_FALSE(n->isVisible()) << n->getId();
      order += (static_cast<const MapMarkerAnimGroup&>(*n).isGroupBegin() ? "<" : ">") + n->getId() + " ";
    } else {
      order += n->getId() + " ";
    }
  }
  EXPECT_EQ("card <pop pop name >pop <gone >gone <bare bare >bare extra more more extra ", order);
  // A sub element's nodes, its children's, its clip's and its text's
  // decoration lines all carry the flag; no other node does.
  for (const auto& n : nodes.children()) {
    EXPECT_EQ(n->getId() == "extra" || n->getId() == "more", n->isSubElement()) << n->getId();
  }

  const MapMarkerAnimGroup* pop = nullptr;
  for (const auto& n : nodes.children()) {
    if (n->getType() == kCardElementAnimGroup && n->getId() == "pop" && pop == nullptr)
      pop = static_cast<const MapMarkerAnimGroup*>(n.get());
  }
  ASSERT_NE(nullptr, pop);
  ASSERT_NE(nullptr, pop->animations());
  EXPECT_EQ(std::vector<std::string>{"tap"}, pop->animations()->click);
  // The show record: 300 ms of opacity 0 to 1 after 100 ms, twice.
  ASSERT_EQ(1u, pop->animations()->showRecords.size());
  const CardAnimation& in = *pop->animations()->showRecords[0];
  EXPECT_EQ(kCardAnimAlpha, in.type);
  EXPECT_FLOAT_EQ(300.0f, in.duration);
  EXPECT_FLOAT_EQ(100.0f, in.delay);
  EXPECT_EQ(2, in.count);
  // Played on a clock: still 0 at the delay, half way 150 ms on, 1 at the end.
  double now = 0.0;
  CardClockSetPlayer player([&now] { return now; });
  struct Sample {
    double at;
    float opacity;
  };
  const Sample samples[] = {{0.0, 0.0f}, {100.0, 0.0f}, {250.0, 0.5f}, {700.0, 1.0f}};
  for (const Sample& sample : samples) {
    now = sample.at;
    CardAnimFrame frame;
    ASSERT_TRUE(pop->evaluate(player, frame));
    EXPECT_TRUE(frame.hasProperty(kCardAnimAlpha));
    EXPECT_NEAR(sample.opacity, frame.opacity, 1e-3f) << sample.at;
  }
  // Closing nodes and a view without definitions play nothing.
  for (const auto& n : nodes.children()) {
    if (n->getType() != kCardElementAnimGroup || n.get() == pop) continue;
    const auto& group = static_cast<const MapMarkerAnimGroup&>(*n);
    CardAnimFrame frame;
    EXPECT_EQ(group.isGroupBegin() && n->getId() == "gone", group.evaluate(player, frame)) << n->getId();
  }
}

// Records the URIs it is asked for and builds a place for "render" ones.
class RecordingPlaceFactory : public IMapCardPlaceFactory {
 public:
  std::unique_ptr<MapCardPlaceBase> createPlace(const zrc::Uri& uri) override {
    asked.push_back(uri.text());
    if (uri.GetScheme() != "render") return nullptr;
    return std::make_unique<MapCardPlaceBase>(uri, 0);
  }
  std::vector<std::string> asked;
};

// An external view holds the place its content URI names, built by the
// card's place factory, on the view path and from draw items alike.
TEST_F(CardDrawItemsTest, AnExternalViewHoldsThePlaceOfItsContent) {
  const std::string xml =
      "<div style='flex-direction:row;width:60px;height:20px;background-color:#ffffffff'>"
      "<external id='place' data='render://scene?id=7' style='width:20px;height:10px;margin-left:5px'/>"
      "<external id='other' data='unknown://x' style='width:10px;height:10px'/></div>";
  struct Case {
    const char* what;
    bool multiCard;
    bool factory;
  };
  for (const Case& c :
       {Case{"one card", false, true}, Case{"a marker's cards", true, true}, Case{"no place factory", false, false}}) {
    SCOPED_TRACE(c.what);
    RecordingPlaceFactory factory;
    auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    card->pose().setDensity(1.0f);
    if (c.factory) card->links().setPlaceFactory(&factory);
    if (c.multiCard) {
      CardMarkerLayout layout;
      layout.xmls = {xml};
      layout.anchors = {{0.5f, 0.5f}};
      card->setLayoutXMLs(layout, nullptr);
      ASSERT_TRUE(card->layouts().isMultiCard());
    } else {
      card->setLayoutXML(xml, 1.0f, 0.5f, 0.5f);
    }
    std::vector<const MapPlaceholderMarker*> places;
    for (const auto& n : card->layouts().root().children()) {
      if (n->getType() == kCardElementPlaceholder) places.push_back(static_cast<const MapPlaceholderMarker*>(n.get()));
    }
    ASSERT_EQ(2u, places.size());
    EXPECT_EQ("place", places[0]->getId());
    EXPECT_FLOAT_EQ(5.0f, places[0]->getX());
    EXPECT_FLOAT_EQ(20.0f, places[0]->getWidth());
    EXPECT_FLOAT_EQ(10.0f, places[0]->getHeight());
    EXPECT_EQ(c.factory, places[0]->place() != nullptr);
    EXPECT_EQ(c.factory ? "render://scene?id=7" : "", places[0]->uri());
    EXPECT_EQ(nullptr, places[1]->place());  // a URI the factory cannot build
    if (c.factory) {
      EXPECT_EQ((std::vector<std::string>{"render://scene?id=7", "unknown://x"}), factory.asked);
    }
  }
}

TEST_F(CardDrawItemsTest, NodeConstructionSkipsItemsWithoutPayloadAndFindsTheIcon) {
  MapCardDrawItem tree;
  auto add = [&tree](int32_t kind, const char* name, float x, float y, float w, float h) {
    auto it = std::make_shared<MapCardDrawItem>();
    it->kind = kind;
    it->name = name;
    it->rect[0] = x;
    it->rect[1] = y;
    it->rect[2] = w;
    it->rect[3] = h;
    tree.children.push_back(it);
    return it;
  };
  add(kCardItemImage, "bare", 0, 0, 5, 5);   // no image payload
  add(kCardItemText, "mute", 0, 0, 5, 5);    // no text payload
  add(kCardItemShape, "plain", 0, 0, 5, 5);  // no colour
  add(99, "odd", 0, 0, 5, 5);
  add(kCardItemImage, "icon", 10, 20, 30, 40)->image = std::make_unique<CardItemImage>();
  MapMarkerBase root;
  MapMarkerBuildCtx ctx(1.0f, kEngineId);
  EXPECT_EQ(1, ctx.buildNodesFromItems(tree, root, 2));
  ASSERT_EQ(1u, root.children().size());
  EXPECT_EQ("icon", root.children()[0]->getId());
  EXPECT_EQ(2, root.children()[0]->getStateIndex());
  ASSERT_TRUE(ctx.hasIcon());
  EXPECT_FLOAT_EQ(25.0f, ctx.iconCentre()[0]);
  EXPECT_FLOAT_EQ(40.0f, ctx.iconCentre()[1]);
}

// Image and progress views with several images: one node per image, in
// order, each knowing its frame; both paths agree.
TEST_F(CardDrawItemsTest, SeveralImagesOfAViewBuildOneNodePerFrame) {
  struct Case {
    const char* tag;
    std::vector<std::string> frames;
    std::vector<std::string> sources;  // of the nodes built
  };
  const Case cases[] = {
      {"process",
       {"https://img.example/f0.png", "https://img.example/f1.png", "https://img.example/f2.png"},
       {"https://img.example/f0.png", "https://img.example/f1.png", "https://img.example/f2.png"}},
      {"img",
       {"https://img.example/f0.png", "https://img.example/f1.png"},
       {"https://img.example/f0.png", "https://img.example/f1.png"}},
      {"img", {"https://img.example/f0.png"}, {"https://img.example/a.png"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tag) + " of " + std::to_string(c.frames.size()));
    auto card = Card(std::string("<div id='root' style='width:30px;height:30px'><") + c.tag +
                     " id='p' src='https://img.example/a.png' style='width:20px;height:20px'/></div>");
    card::ViewGroup* root = card->layouts().firstWrapper()->getRootView();
    ASSERT_NE(nullptr, root);
    card::View* view = root;
    while (view != nullptr && view->getId() != "p") {
      const auto* group = view->getType() == card::kViewGroup ? static_cast<card::ViewGroup*>(view) : nullptr;
      view = group != nullptr && !group->getChildren().empty() ? group->getChildren().begin()->second.get() : nullptr;
    }
    ASSERT_NE(nullptr, view);
    ASSERT_TRUE(view->getType() == card::kViewImage || view->getType() == card::kViewProcess) << view->getType();
    static_cast<card::Image*>(view)->setFrameSources(c.frames);
    card->layouts().buildNodes();
    MapCardDrawItem items;
    MapMarkerBuildCtx ctx(1.0f, kEngineId);
    ctx.buildDrawItems(*root, items);
    MapMarkerBase fromItems;
    ctx.buildNodesFromItems(items, fromItems, 0);
    const MapMarkerBase* paths[] = {&card->layouts().root(), &fromItems};
    for (const MapMarkerBase* nodes : paths) {
      ASSERT_EQ(c.sources.size(), nodes->children().size());
      for (size_t i = 0; i < c.sources.size(); ++i) {
        ASSERT_EQ(kCardElementImage, nodes->children()[i]->getType());
        const auto& image = static_cast<const MapImageMarker&>(*nodes->children()[i]);
        EXPECT_EQ(c.sources[i], image.getImageSource());
        EXPECT_EQ(static_cast<int32_t>(i), image.frameIndex());
        EXPECT_EQ(static_cast<int32_t>(c.sources.size()), image.frameCount());
      }
    }
  }
}

TEST_F(CardDrawItemsTest, AMultiCardMarkerDrawsTheCardShownFromItsItems) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->pose().setDensity(1.0f);
  card->setGlyphRenderer(kEngineId, nullptr);
  CardMarkerLayout layout;
  layout.xmls = {"<div id='one' style='width:10px;height:10px;background-color:#ffff0000'/>",
                 "<div id='two' style='width:20px;height:10px;background-color:#ff00ff00'>"
                 "<img id='icon' src='https://img.example/i.png#ninepatch' style='width:8px;height:6px'/></div>"};
  layout.anchors = {{0.5f, 1.0f}, {0.5f, 1.0f}};
  card->setLayoutXMLs(layout, nullptr);
  CardLayoutSet& set = card->layouts();
  ASSERT_TRUE(set.isMultiCard());
  ASSERT_EQ(2u, set.sides().items().size());
  EXPECT_EQ(1, set.sides().items()[1].baseIndex);
  EXPECT_FLOAT_EQ(20.0f, set.sides().items()[1].size[0]);
  // Only the card shown has nodes.
  ASSERT_EQ(1u, set.root().children().size());
  EXPECT_EQ("one", set.root().children()[0]->getId());
  EXPECT_FALSE(set.hasIcon());
  set.clearContentChanged();
  ASSERT_TRUE(set.select(1));
  EXPECT_TRUE(set.contentChanged());
  ASSERT_EQ(2u, set.root().children().size());
  EXPECT_EQ("two", set.root().children()[0]->getId());
  EXPECT_EQ(1, set.root().children()[1]->getStateIndex());
  ASSERT_EQ(kCardElementImage, set.root().children()[1]->getType());
  const auto& icon = static_cast<const MapImageMarker&>(*set.root().children()[1]);
  EXPECT_EQ("https://img.example/i.png", icon.getImageSource());
  EXPECT_TRUE(icon.takesTextureNinePatch());
  EXPECT_TRUE(set.hasIcon());
  EXPECT_FLOAT_EQ(4.0f, set.iconCentre()[0]);
  // Out of range keeps the card shown.
  EXPECT_FALSE(set.select(2));
  EXPECT_EQ("two", set.root().children()[0]->getId());
  // A single layout text draws from its views again: the marker's second
  // card goes and the one card is the one shown.
  card->setLayoutXML("<div id='solo' style='width:4px;height:4px;background-color:#ff0000ff'/>", 1.0f, 0.5f, 0.5f);
  EXPECT_FALSE(set.isMultiCard());
  EXPECT_EQ(1u, set.wrappers().size());
  EXPECT_EQ(0, set.selected());
  EXPECT_TRUE(set.sides().items().empty());
  ASSERT_EQ(1u, set.root().children().size());
  EXPECT_EQ("solo", set.root().children()[0]->getId());
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

std::shared_ptr<MapCardDrawItem> HitItem(const char* name, float x, float y, float w, float h,
                                         uint8_t clipMode = kCardItemNoClip) {
  auto item = std::make_shared<MapCardDrawItem>();
  item->name = name;
  item->kind = kCardItemShape;
  item->rect[0] = x;
  item->rect[1] = y;
  item->rect[2] = w;
  item->rect[3] = h;
  item->clipMode = clipMode;
  return item;
}

// A 40 x 20 card: its box, an unnamed text over its left half, a named pin
// at its right end and the box's clip closing last.
TEST(CardDrawItemHitTest, TheTopmostNamedElementUnderThePointAnswers) {
  MapCardDrawItem root;
  root.children.push_back(HitItem("box", 0, 0, 40, 20, kCardItemOpensClip));
  root.children.push_back(HitItem("", 0, 0, 20, 20));
  auto group = std::make_shared<MapCardDrawItem>();
  group->name = "group";
  group->children.push_back(HitItem("pin", 30, 0, 10, 10));
  root.children.push_back(group);
  root.children.push_back(HitItem("closing", 0, 0, 40, 20, kCardItemClosesClip));
  struct Case {
    const char* what;
    float x, y, tolerance;
    const char* hidden;    // an element the card's groups hide
    const char* expected;  // null: no element
  };
  const Case cases[] = {
      {"the pin over the box", 35, 5, 0, "", "pin"},
      {"the box under an unnamed text", 5, 5, 0, "", "box"},
      {"the box beside the pin", 35, 15, 0, "", "box"},
      {"beside the card", 45, 5, 0, "", nullptr},
      {"within the tolerance of the pin", 45, 5, 6, "", "pin"},
      {"a hidden pin leaves the box", 35, 5, 0, "pin", "box"},
      {"a hidden group hides its pin", 35, 5, 0, "group", "box"},
      {"a hidden box leaves the unnamed text", 5, 5, 0, "box", ""},
      {"nothing named but the closing clip", 35, 15, 0, "box", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string hidden = c.hidden;
    const MapCardDrawItem* hit = HitTestCardDrawItems(root, c.x, c.y, c.tolerance,
                                                      [&hidden](const std::string& name) { return name == hidden; });
    if (c.expected == nullptr) {
      EXPECT_EQ(nullptr, hit);
    } else {
      ASSERT_NE(nullptr, hit);
      EXPECT_EQ(c.expected, hit->name);
    }
  }
  const auto none = [](const std::string&) { return false; };
  EXPECT_FALSE(CardDrawItemsHide(root, none));
  EXPECT_TRUE(CardDrawItemsHide(root, [](const std::string& name) { return name == "pin"; }));
}

}  // namespace
}  // namespace veld
