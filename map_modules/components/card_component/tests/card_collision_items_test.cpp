/*
 * Lays out small cards from XML and checks what they offer for collision and what is outlined for
 * debugging. Views with a marker id become collision items, items of one marker id form a group,
 * and a group shows one item or is hidden. Cards without a main view are plain: they get items per
 * wrapper and a main point, yet collide as one rectangle. Later tests feed in selection results
 * and compare the outline nodes with the boxes expected from the layout.
 */
#include "map_modules/components/card_component/card_collision_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_modules/components/map_card_component.h"

namespace veld {
namespace {

// The children stand in a row, so a child's x is the sum of the widths before it. The anchor is 0,
// 0, which makes card coordinates start at the top-left corner.
vitrel::SmartPtr<CMapCardComponent> Card(const std::string& children, int32_t kind = 1) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  card->links().setCardKind(kind);
  card->setLayoutXML("<div style='flex-direction:row'>" + children + "</div>", 1.0f, 0.0f, 0.0f);
  return card;
}

TEST(CardCollisionItemsTest, MarkerIdsAreSixCharactersOfJq) {
  // Longer ids are cut to six characters, which is how JQ0001a and JQ0001b in the tests below fall
  // into the one group JQ0001. A shorter id or another prefix gives an empty string, meaning no
  // marker.
  const struct {
    const char* id;
    const char* marker;
  } cases[] = {{"JQ0001", "JQ0001"}, {"JQ00012", "JQ0001"}, {"JQ01", ""}, {"XQ0001", ""}, {"", ""}};
  for (const auto& c : cases) EXPECT_EQ(c.marker, CardMarkerIdOf(c.id)) << c.id;
}

TEST(CardCollisionItemsTest, MarkerViewsGiveItemsConfiguredByTheirAttributes) {
  auto card = Card(
      "<div id='JQ0001' collision='is_main:Y;show_priority:5;layer_idx:2' style='width:10px;height:10px'/>"
      "<div id='JQ0001b' collision='show_priority:2;is_sameoverlap:Y' style='width:10px;height:10px'/>"
      "<div id='JQ0002' collision='collision-valid:N;layer_idx:16;is_sameoverlap:Y;sameoverlap_id:7' "
      "style='width:10px;height:20px'/>"
      "<div id='JQ0003' collision='collision-padding:4 4 4 4' style='width:6px;height:20px'><div id='JQ0009'/></div>"
      "<div id='JQ01' style='width:4px;height:4px'/>");
  const MapCardCollisionInfo& info = card->layouts().collision();
  ASSERT_EQ(4u, info.items().size());  // JQ0009 is inside a marker view, JQ01 is none
  // Priorities 5 and 2 in one group: the group shows the item of 2.
  const MapCardCollisionItem* first = info.selected("JQ0001");
  ASSERT_NE(nullptr, first);
  EXPECT_EQ("JQ0001b", first->showId);
  EXPECT_EQ(1, first->sameOverlapId);
  // The item list keeps alternatives that are not shown: this one is the main view of priority 5,
  // which lost its group to JQ0001b but still follows the card.
  EXPECT_TRUE(info.items()[0].followCard);
  // "collision-valid" N: a 1 × 1 box at the view's centre; layer 16 is
  // refused; "sameoverlap_id" overrides the flag's value.
  const MapCardCollisionItem* second = info.selected("JQ0002");
  ASSERT_NE(nullptr, second);
  EXPECT_FLOAT_EQ(1.0f, second->box[2] - second->box[0]);
  // Two views of 10 stand before this one of width 10, so its centre is at 25 and the box of width
  // 1 starts at 24.5.
  EXPECT_FLOAT_EQ(24.5f, second->box[0]);
  EXPECT_EQ(0, second->layer);
  EXPECT_EQ(7, second->sameOverlapId);
  // Padding 4 4 4 4 leaves a 6 × 20 view as it is (4 + 4 is not below 6).
  const MapCardCollisionItem* third = info.selected("JQ0003");
  ASSERT_NE(nullptr, third);
  EXPECT_FLOAT_EQ(6.0f, third->box[2] - third->box[0]);
  EXPECT_FLOAT_EQ(20.0f, third->box[3] - third->box[1]);
  // "layer_idx" 2 gives three layers.
  EXPECT_EQ(3, card->layouts().layerCount());
}

TEST(CardCollisionItemsTest, ACardTakesPartByTheItemsItsGroupsShow) {
  auto card = Card(
      "<div id='JQ0001' collision='is_main:Y' style='width:10px;height:10px'/>"
      "<div style='width:5px;height:10px'/>"
      "<div id='JQ0002' style='width:10px;height:4px'/>");
  card->pose().setScreenPosition(100.0f, 50.0f, 0.0f);
  std::vector<CardCollisionRect> rects;
  ASSERT_TRUE(card->getCollisionRects(nullptr, rects, 0, false, 0, 0, 0));
  // The 5 wide view without an id gives no rectangle but still takes up room: the first rectangle
  // runs from 100 to 110, and the second starts at 115. Its bottom is 50 + 4.
  ASSERT_EQ(2u, rects.size());
  EXPECT_FLOAT_EQ(100.0f, rects[0].left);
  EXPECT_FLOAT_EQ(110.0f, rects[0].right);
  EXPECT_FLOAT_EQ(115.0f, rects[1].left);
  EXPECT_FLOAT_EQ(54.0f, rects[1].bottom);

  // A plain card (no main view) takes part as one whole-card rectangle.
  auto plain = Card("<div id='JQ0001' style='width:10px;height:10px'/><div style='width:5px;height:10px'/>");
  plain->pose().setScreenPosition(100.0f, 50.0f, 0.0f);
  // Emptied so that the count below is that of the plain card alone.
  rects.clear();
  ASSERT_TRUE(plain->getCollisionRects(nullptr, rects, 0, false, 0, 0, 0));
  ASSERT_EQ(1u, rects.size());
  // Both views together, 10 + 5, although one of them has no marker id.
  EXPECT_FLOAT_EQ(15.0f, rects[0].right - rects[0].left);
}

TEST(CardCollisionItemsTest, HiddenGroupsLeaveTheBoundsAndComeBackWithTheirFirstItem) {
  auto card = Card(
      "<div id='JQ0001' collision='is_main:Y;show_priority:3' style='width:10px;height:10px'/>"
      "<div id='JQ0002' style='width:10px;height:30px'/>");
  // The bottom edge of the bounds. JQ0002 is the taller view, so it decides this value: 30 while
  // its group is shown, and 10 from JQ0001 once it is hidden.
  EXPECT_FLOAT_EQ(30.0f, card->layouts().bounds()[3]);
  // The second argument tells whether the group is to be shown, and the result whether anything
  // changed. Repeating a call therefore gives false, as does an id that no group has.
  EXPECT_TRUE(card->layouts().setHiddenId("JQ0002", false));
  EXPECT_FALSE(card->layouts().setHiddenId("JQ0002", false));  // already hidden
  EXPECT_EQ(nullptr, card->layouts().collision().selected("JQ0002"));
  EXPECT_FLOAT_EQ(10.0f, card->layouts().bounds()[3]);
  EXPECT_TRUE(card->layouts().collision().hidesElement("JQ0002"));
  EXPECT_FALSE(card->layouts().collision().hidesElement("JQ0001"));
  EXPECT_FALSE(card->layouts().setHiddenId("JQ0009", false));  // no such group
  EXPECT_TRUE(card->layouts().setHiddenId("JQ0002", true));
  EXPECT_FALSE(card->layouts().setHiddenId("JQ0002", true));
  EXPECT_FLOAT_EQ(30.0f, card->layouts().bounds()[3]);
}

}  // namespace
}  // namespace veld

namespace veld {
namespace {

// Searches by the shown id and not by the group, because the items of a plain card's wrappers
// share one group and selected() gives a single item for it. The result points into the card's
// item list, so it should be used before the card is laid out again.
const MapCardCollisionItem* FindShown(const MapCardCollisionInfo& info, const std::string& showId) {
  for (const auto& item : info.items()) {
    if (item.showId == showId) return &item;
  }
  return nullptr;
}

TEST(CardCollisionItemsTest, PlainCardsGetOneItemPerWrapperAndAMainPoint) {
  struct Case {
    const char* what;
    std::vector<std::pair<float, float>> anchors;
    const char* rootId;
  };
  // The second case has a marker id on its root but no view flagged as main, so the card stays
  // plain.
  const Case cases[] = {
      {"two anchors", {{0.0f, 0.5f}, {1.0f, 0.5f}}, ""},
      {"one anchor, no main view", {{0.5f, 1.0f}, {0.5f, 1.0f}}, "JQ0042"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    CardMarkerLayout layout;
    const std::string xml = std::string("<div id='") + c.rootId +
                            "' style='flex-direction:row;width:20px;height:10px'>"
                            "<div style='width:8px;height:10px;background-color:#ff0000'/>"
                            "<div collision='collision-valid:N' style='width:4px;height:4px;background-color:#ff0000'/>"
                            "</div>";
    // Two wrappers of the same layout, which gives the shown ids ending in 0 and 1 looked up
    // below.
    layout.xmls = {xml, xml};
    layout.anchors = c.anchors;
    card->setLayoutXMLs(layout, nullptr);
    ASSERT_TRUE(card->layouts().isPlainCard());
    const MapCardCollisionInfo& info = card->layouts().collision();
    // The id sits on the layout's top element, not on the wrapper's root.
    const std::string marker = kCardPlainMarkerId;
    const MapCardCollisionItem* first = FindShown(info, marker + "0");
    const MapCardCollisionItem* second = FindShown(info, marker + "1");
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(marker, first->group);
    // The root's children give the rectangles; a disabled one none.
    ASSERT_EQ(1u, first->rects.size());
    EXPECT_FLOAT_EQ(8.0f, first->rects[0][2] - first->rects[0][0]);
    // Several wrappers place their box by their anchor.
    EXPECT_FLOAT_EQ(-20.0f * c.anchors[0].first, first->box[0]);
    EXPECT_FLOAT_EQ(20.0f, first->box[2] - first->box[0]);
    // The main point is a 2 × 2 box around the anchor, from -1 to 1 on both axes. It follows the
    // card, though it is not counted in all cases.
    const MapCardCollisionItem* point = FindShown(info, kCardMainPointId);
    ASSERT_NE(nullptr, point);
    EXPECT_TRUE(point->followCard);
    EXPECT_FALSE(point->alwaysCounted);
    EXPECT_FLOAT_EQ(-1.0f, point->box[0]);
    EXPECT_FLOAT_EQ(-1.0f, point->box[1]);
    EXPECT_FLOAT_EQ(1.0f, point->box[2]);
    EXPECT_FLOAT_EQ(1.0f, point->box[3]);
    EXPECT_FLOAT_EQ(0.5f, point->anchor[0]);
    EXPECT_FLOAT_EQ(0.5f, point->anchor[1]);
    // The card still collides as a whole.
    std::vector<CardCollisionRect> rects;
    ASSERT_TRUE(card->getCollisionRects(nullptr, rects, 0, false, 0, 0, 0));
    // The wrapper items and the main point do not show up here: a plain card still hands out one
    // rectangle for itself.
    EXPECT_EQ(1u, rects.size());
  }
}

TEST(CardCollisionItemsTest, PlainCardMarginsInsetTheBoxOnceOnEachSide) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  CardMarkerLayout layout;
  const std::string xml = "<div style='width:20px;height:30px;background-color:#ff0000'/>";
  layout.xmls = {xml, xml};
  // With the anchors at 0, the box would start at 0, 0, so its left and top edges show the margins
  // alone.
  layout.anchors = {{0.0f, 0.0f}, {0.0f, 0.0f}};
  layout.margins = {{1.0, 2.0, 3.0, 4.0}, {1.0, 2.0, 3.0, 4.0}};
  card->setLayoutXMLs(layout, nullptr);
  const MapCardCollisionItem* item = FindShown(card->layouts().collision(), std::string(kCardPlainMarkerId) + "0");
  ASSERT_NE(nullptr, item);
  // The expected edges are built from the margins and size the wrapper reports, so the test does
  // not depend on how the layout's numbers are converted on the way.
  const float* m = card->layouts().wrappers()[0]->getMargins();  // top, right, bottom, left
  const float w = card->layouts().wrappers()[0]->getRootView()->getLayoutWidth();
  const float h = card->layouts().wrappers()[0]->getRootView()->getLayoutHeight();
  EXPECT_FLOAT_EQ(m[3], item->box[0]);
  EXPECT_FLOAT_EQ(m[0], item->box[1]);
  EXPECT_FLOAT_EQ(w - m[1], item->box[2]);
  EXPECT_FLOAT_EQ(h - m[2], item->box[3]);
  // Left and right are taken off once each; a margin applied twice would make the box narrower
  // than this.
  EXPECT_FLOAT_EQ(w - m[1] - m[3], item->box[2] - item->box[0]);
}

TEST(CardCollisionItemsTest, ASinglePlainCardKeepsItsPlaceAndGetsACentrePoint) {
  // The row's child of no background gives no rectangle; the coloured one
  // does.
  auto card = Card("<div style='width:8px;height:10px'/><div style='width:3px;height:3px;background-color:#00ff00'/>");
  const MapCardCollisionInfo& info = card->layouts().collision();
  const MapCardCollisionItem* item = FindShown(info, std::string(kCardPlainMarkerId) + "0");
  ASSERT_NE(nullptr, item);
  EXPECT_TRUE(item->hasRects);
  ASSERT_EQ(1u, item->rects.size());
  // The coloured view begins after the 8 wide one, which takes up room in the row without giving a
  // rectangle.
  EXPECT_FLOAT_EQ(8.0f, item->rects[0][0]);
  EXPECT_FALSE(item->followCard);
  // A single wrapper keeps the view's own position.
  EXPECT_FLOAT_EQ(0.0f, item->box[0]);
  EXPECT_FLOAT_EQ(0.0f, item->box[1]);
  const MapCardCollisionItem* point = FindShown(info, kCardMainPointId);
  ASSERT_NE(nullptr, point);
  EXPECT_FLOAT_EQ(1.0f, point->box[2]);
}

}  // namespace
}  // namespace veld

#include "map_base/core/util/hash_std_string.h"

namespace veld {
namespace {

// The main view keeps the card from being plain. The two others form the group JQ0001, in which
// JQ0001a is item 0 and JQ0001b item 1; the lower priority number wins, so item 1 is shown at
// first.
constexpr char kTwoAlternatives[] =
    "<div id='JQ0009' collision='is_main:Y' style='width:4px;height:4px;background-color:#000000'/>"
    "<div id='JQ0001a' collision='show_priority:5' style='width:10px;height:10px;background-color:#ff0000'/>"
    "<div id='JQ0001b' collision='show_priority:2' style='width:6px;height:10px;background-color:#00ff00'/>";

TEST(CardCollisionItemsTest, OwnersResultsSelectAndHideGroupsOnce) {
  auto card = Card(kTwoAlternatives);
  // Results name a group by the hash of its six-character marker id, not by the id of a single
  // alternative.
  const int32_t group = static_cast<int32_t>(HashStdString("JQ0001"));
  const MapCardCollisionInfo& info = card->layouts().collision();
  ASSERT_NE(nullptr, info.selected("JQ0001"));
  EXPECT_EQ("JQ0001b", info.selected("JQ0001")->showId);
  struct Step {
    const char* what;
    int32_t groupHash;
    int32_t itemId;
    bool select;
    bool changed;
    const char* shown;  // null: hidden
  };
  // The steps build on each other, so their order matters. Unknown items and groups leave JQ0001a
  // selected, and the last step shows that a hidden group returns when one of its items is
  // selected.
  const Step steps[] = {
      {"select the other alternative", group, 0, true, true, "JQ0001a"},
      {"the same again", group, 0, true, false, "JQ0001a"},
      {"an unknown item", group, 7, true, false, "JQ0001a"},
      {"an unknown group", group + 1, 0, true, false, "JQ0001a"},
      {"hide", group, 0, false, true, nullptr},
      {"hide again", group, 0, false, false, nullptr},
      {"select after hiding", group, 1, true, true, "JQ0001b"},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    // The result must be true just when the step altered the state.
    EXPECT_EQ(s.changed, card->updateDisplayState(s.groupHash, s.itemId, s.select, false, false));
    const MapCardCollisionItem* shown = info.selected("JQ0001");
    if (s.shown == nullptr) {
      EXPECT_EQ(nullptr, shown);
    } else {
      ASSERT_NE(nullptr, shown);
      EXPECT_EQ(s.shown, shown->showId);
    }
  }
  // Neither switching alternatives nor hiding the group has left a transition behind with these
  // arguments.
  EXPECT_FALSE(card->transitions().has());
}

TEST(CardCollisionItemsTest, ReselectingTheShownItemFadesItsSubElementsOverNodesBuiltAnew) {
  auto card = Card(kTwoAlternatives);
  const int32_t group = static_cast<int32_t>(HashStdString("JQ0001"));
  const size_t nodes = card->layouts().root().children().size();
  // Without nodes the comparisons of the counts below would hold for two empty trees.
  ASSERT_GT(nodes, 0u);
  // Item 1 is already shown, but through its priority and not by a selection. The first explicit
  // selection therefore counts as a change and starts the reselect transition.
  ASSERT_TRUE(card->updateDisplayState(group, 1, true, false, false));
  ASSERT_TRUE(card->transitions().has());
  EXPECT_EQ(kCardAnimStateReselect, card->transitions().animator()->state());
  EXPECT_TRUE(card->transitions().animator()->rebuild());
  // The transition keeps the former nodes as its old tree while the card's root holds as many
  // newly built ones.
  EXPECT_EQ(nodes, card->transitions().animator()->oldTree(false)->children().size());
  EXPECT_EQ(nodes, card->layouts().root().children().size());
  // The explicit selection outlives the new nodes.
  EXPECT_FALSE(card->updateDisplayState(group, 1, true, false, false));
}

}  // namespace
}  // namespace veld

#include "map_modules/components/card_component/card_debug_outlines.h"
#include "map_modules/components/card_content/map_shape_marker.h"

namespace veld {
namespace {

TEST(CardDebugOutlinesTest, ViewsAndShownCollisionBoxesAreOutlinedByKind) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  // Groups and labels are mixed, at the top level and one level down, to bring out the outline
  // colour of each kind. The label JQ0001a carries a marker id, so it gets a collision box besides
  // its text outline.
  card->setLayoutXML(
      "<div render='show-border:true' style='flex-direction:row'>"
      "<div id='JQ0009' collision='is_main:Y' style='width:4px;height:4px;background-color:#000000'/>"
      "<label id='JQ0001a' style='font-size:10px;width:10px;height:10px'>A</label>"
      "<div style='width:6px;height:10px'><label style='font-size:10px;width:3px;height:3px'>B</label></div></div>",
      1.0f, 0.0f, 0.0f);
  ASSERT_TRUE(card->layouts().showBorder());
  const MapMarkerBase& outlines = card->layouts().outlines();
  ASSERT_FALSE(outlines.children().empty());
  std::vector<std::pair<std::string, uint32_t>> got;
  for (const auto& node : outlines.children()) {
    const auto& shape = static_cast<const MapShapeMarker&>(*node);
    const float* c = shape.colorA();
    // Packs the float channels, stored red, green, blue, alpha, into an ARGB word. Adding 0.5
    // rounds to the nearest step, as plain truncation could end up one too low.
    const uint32_t argb =
        (static_cast<uint32_t>(c[3] * 255.0f + 0.5f) << 24) | (static_cast<uint32_t>(c[0] * 255.0f + 0.5f) << 16) |
        (static_cast<uint32_t>(c[1] * 255.0f + 0.5f) << 8) | static_cast<uint32_t>(c[2] * 255.0f + 0.5f);
    got.emplace_back(node->getId(), argb);
  }
  // The top group, its children in order (a group's before its label),
  // then the boxes the groups show.
  const std::vector<std::pair<std::string, uint32_t>> want = {
      {"", kCardOutlineGroup}, {"JQ0009", kCardOutlineGroup}, {"JQ0001a", kCardOutlineText}, {"", kCardOutlineGroup},
      {"", kCardOutlineText},  {"", kCardOutlineCollision},   {"", kCardOutlineCollision},
  };
  EXPECT_EQ(want, got);
  // Without the border the card has none.
  auto plain = Card("<div style='width:4px;height:4px'/>");
  EXPECT_TRUE(plain->layouts().outlines().children().empty());
}

// A plain card's collision boxes are outlined where they lie on the card:
// its box from its top-left corner, its main point (a box given from the
// anchor) around the card's anchor point; a plain card of several cards
// gives its boxes from the anchor too.
TEST(CardDebugOutlinesTest, APlainCardsBoxesAreOutlinedWhereTheyLieOnTheCard) {
  const std::string box =
      "<div render='show-border:true' style='width:40px;height:20px;background-color:#ffffffff'>"
      "<div style='width:10px;height:10px;background-color:#ff000000'/></div>";
  struct Case {
    const char* what;
    size_t cards;
    float anchorX, anchorY;
    std::vector<std::string> boxes;  // x y w h of each collision outline, in order
  };
  // On the 40 × 20 card an anchor of 0.5, 1 lies at 20, 20, so the 2 × 2 main point starts at 19,
  // 19. With an anchor of 0, 0 it starts at -1, -1, partly outside the card.
  const Case cases[] = {
      {"one card anchored at its bottom middle", 1, 0.5f, 1.0f, {"0 0 40 20", "19 19 2 2"}},
      {"one card anchored at its top-left", 1, 0.0f, 0.0f, {"0 0 40 20", "-1 -1 2 2"}},
      // Both cards are of one group (no root ids), which shows one box.
      {"two cards anchored at their bottom middle", 2, 0.5f, 1.0f, {"0 0 40 20", "19 19 2 2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
    // One card and several go in through different calls, and their boxes are given from different
    // origins; the outlines must come out the same for the same anchor.
    if (c.cards == 1) {
      card->setLayoutXML(box, 1.0f, c.anchorX, c.anchorY);
    } else {
      CardMarkerLayout layout;
      layout.xmls.assign(c.cards, box);
      layout.anchors.assign(c.cards, {c.anchorX, c.anchorY});
      card->setLayoutXMLs(layout, nullptr);
    }
    ASSERT_TRUE(card->layouts().isPlainCard());
    std::vector<std::string> got;
    for (const auto& node : card->layouts().outlines().children()) {
      const float* rgba = static_cast<const MapShapeMarker&>(*node).colorA();
      // Outlines of other kinds are in the same list, so the colour picks out the boxes: strong
      // blue and little red.
      if (!(rgba[2] > 0.5f) || rgba[0] > 0.5f) continue;  // the collision boxes' blue only
      char line[64];
      // Whole numbers as text absorb small float errors and make a failed comparison readable.
      snprintf(line, sizeof line, "%.0f %.0f %.0f %.0f", node->getX(), node->getY(), node->getWidth(),
               node->getHeight());
      got.push_back(line);
    }
    EXPECT_EQ(c.boxes, got);
  }
}

// A multi-card marker outlines the draw items of the card it shows (not
// its groups) in the border colour, and follows a new selection; a colour
// without alpha outlines nothing.
TEST(CardDebugOutlinesTest, AMultiCardMarkerOutlinesTheDrawItemsOfTheCardShown) {
  auto card = vitrel::MakeSmart<CMapCardComponent>(0u, vitrel::SmartPtr<vitrel::RefCounted>());
  CardMarkerLayout layout;
  // Only the first card asks for the border, yet the second card's items are outlined too once it
  // is selected. The differing sizes, 10 and 20 wide, tell which card is shown.
  layout.xmls = {"<div render='show-border:true' style='width:10px;height:10px;background-color:#ffff0000'/>",
                 "<div style='width:20px;height:10px;background-color:#ff00ff00;border:2px solid #ff000000'>"
                 "<div id='inner' style='width:8px;height:6px;background-color:#ff0000ff'/></div>"};
  layout.anchors = {{0.5f, 1.0f}, {0.5f, 1.0f}};
  card->setLayoutXMLs(layout, nullptr);
  CardLayoutSet& set = card->layouts();
  ASSERT_TRUE(set.isMultiCard());
  ASSERT_TRUE(set.showBorder());
  // The draw items' outlines come first; the collision boxes' follow.
  const auto dump = [&set] {
    std::vector<std::string> out;
    for (const auto& node : set.outlines().children()) {
      if (static_cast<const MapShapeMarker&>(*node).colorA()[2] > 0.5f) break;
      const auto& shape = static_cast<const MapShapeMarker&>(*node);
      char line[96];
      // A node without an id leaves its line starting with a space. The number after i is the
      // node's state index, which matches the index of the card shown: 0 first, then 1.
      snprintf(line, sizeof line, "%s %.0f %.0f %.0f %.0f a%.0f r%.0f i%d", node->getId().c_str(), node->getX(),
               node->getY(), node->getWidth(), node->getHeight(), shape.colorA()[3] * 255.0f,
               shape.colorA()[0] * 255.0f, node->getStateIndex());
      out.push_back(line);
    }
    return out;
  };
  EXPECT_EQ((std::vector<std::string>{" 0 0 10 10 a255 r255 i0"}), dump());
  ASSERT_TRUE(set.select(1));
  // The background, the border and the inner view's background.
  EXPECT_EQ(
      (std::vector<std::string>{" 0 0 20 10 a255 r255 i1", " 0 0 20 10 a255 r255 i1", "inner 2 2 8 6 a255 r255 i1"}),
      dump());
  MapMarkerBase none;
  // These are the same items that gave three outlines above, so the zero count comes from the
  // colour's missing alpha and not from a lack of items.
  EXPECT_EQ(0, BuildCardDescriptionOutlines(*set.sides().items()[1].items, 0x00FF0000u, none, 1));
  EXPECT_TRUE(none.children().empty());
}

}  // namespace
}  // namespace veld
