/*
 * Checks how a single label item places itself, how the label manager builds such items from style
 * records, and how text is escaped for card XML. The item tests set sizes, anchors and directions
 * by hand and read back collision candidates, rectangles or visibility, using a flat camera where
 * one is needed. The manager tests fill a fake style source, call AddLabelItem() with a point
 * whose style key matches, and inspect the resulting items. Styles are shared with the manager, so
 * some tests read generated XML and ids back from the style they added.
 */
#include <gtest/gtest.h>

#include "scene/placemark/smart_map_label_item.h"
#include "scene/placemark/smart_map_label_manager.h"
#include "scene/placemark/tests/placemark_test_support.h"

namespace smartmap {
namespace {

using veld::placemark_test::CardStyle;
using veld::placemark_test::FakeStyleSource;
using veld::placemark_test::FlatView;
using veld::placemark_test::IconStyle;
using veld::placemark_test::TextStyle;

vitrel::SmartPtr<veld::PointData> Point(const std::string& name = "Cafe") {
  auto point = vitrel::MakeSmart<veld::PointData>();
  point->setName(name);
  point->placemarkId = "p1";
  // Must equal the default key of FakeStyleSource::add(); with another key the manager would find
  // no records and build no items.
  point->styleKey = 1;
  point->position.x = veld::placemark_test::kLon;
  point->position.y = veld::placemark_test::kLat;
  return point;
}

TEST(SmartMapLabelItemTest, AnUnsetTextAnchorOffersTheCentreAndTheFourSides) {
  struct Case {
    bool overlap;
    bool absoluteAnchor;
    std::vector<int32_t> directions;
  };
  // The order of the directions matters as well as the set, since the vectors are compared element
  // by element. Either flag alone cuts the list down to the single direction 0.
  const Case cases[] = {
      {false, false, {0, 8, 2, 4, 6}},
      {true, false, {0}},
      {false, true, {0}},
  };
  auto point = Point();
  for (const Case& c : cases) {
    CZvSmartMapIconLabelItem item(CZvSmartMapIconLabelItem::kKindText, point.Get());
    auto text = vitrel::MakeSmart<TextLabelElement>();
    text->overlap = c.overlap;
    text->absoluteAnchor = c.absoluteAnchor;
    item.setText(text);
    veld::PlacemarkCollisionItem collision;
    item.fillCollisionShapes(collision, false);
    // The text yields one shape, and the alternatives are candidates inside that shape rather than
    // shapes of their own.
    ASSERT_EQ(1u, collision.shapes[0].size());
    std::vector<int32_t> directions;
    for (const auto& candidate : collision.shapes[0][0].candidates) directions.push_back(candidate.direction);
    EXPECT_EQ(c.directions, directions) << c.overlap << c.absoluteAnchor;
  }
}

TEST(SmartMapLabelItemTest, ASetTextAnchorGoesBelowACentredIconOnceTheTextHasASize) {
  auto point = Point();
  CZvSmartMapIconLabelItem item(CZvSmartMapIconLabelItem::kKindText, point.Get());
  auto text = vitrel::MakeSmart<TextLabelElement>();
  text->anchor[0] = 0.2;
  text->anchor[1] = 0.3;
  item.setText(text);
  veld::PlacemarkCollisionItem collision;
  // Stands in for an icon already placed by the collision pass: 20 × 20 pixels, centred on the
  // point. The text itself gets an anchor but keeps its default width and height.
  collision.main.anchor = veld::PlacemarkAnchor{0.5, 0.5};
  collision.main.width = 20.0f;
  collision.main.height = 20.0f;
  // No size yet: the anchor stays as set instead of dividing by zero.
  item.fillCollisionShapes(collision, false);
  ASSERT_EQ(1u, collision.shapes[0].size());
  ASSERT_EQ(1u, collision.shapes[0][0].candidates.size());
  // An anchor set by the style leaves no choice of side, so there is exactly one candidate and it
  // carries the free direction.
  EXPECT_EQ(veld::kDirectionFree, collision.shapes[0][0].candidates[0].direction);
  EXPECT_DOUBLE_EQ(0.2, collision.shapes[0][0].candidates[0].anchor.x);
  EXPECT_DOUBLE_EQ(0.3, collision.shapes[0][0].candidates[0].anchor.y);
}

TEST(SmartMapLabelItemTest, CollisionRecordsPlaceTheTextBesideTheIcon) {
  auto point = Point();
  CZvSmartMapIconLabelItem item(CZvSmartMapIconLabelItem::kKindText, point.Get());
  auto text = vitrel::MakeSmart<TextLabelElement>();
  text->direction = 4;  // unchanged direction, but no width yet
  item.setText(text);
  veld::PlacemarkCollisionRecord placement;
  // `placement` describes the icon, 20 × 20 and centred, so its edges are 10 pixels from the
  // point. `record` below describes the text, 40 × 10. Offsets are measured from the icon but
  // divided by the text's size.
  placement.direction = 0;
  placement.shapes.push_back({0, {}, {0.5, 0.5}, 20.0f, 20.0f});
  veld::PlacemarkCollisionRecord record;
  record.direction = 4;
  record.shapes.push_back({4, {}, {0.3, 0.3}, 40.0f, 10.0f});
  item.applyCollisionRecord(record, placement);
  EXPECT_EQ(CZvSmartMapIconLabelItem::kDisplayShown, item.displayMode());
  // Right of a 20-pixel icon: x = W (1 - ax) / w = 10 / 40.
  EXPECT_DOUBLE_EQ(0.25, text->anchor[0]);
  EXPECT_DOUBLE_EQ(0.5, text->anchor[1]);
  // Applying a record only marks the alignment as pending; the value changes when
  // applyTextAlignment() is called, so the two calls must come in this order.
  EXPECT_TRUE(text->alignmentPending);
  item.applyTextAlignment();
  EXPECT_EQ(0, text->alignment);

  struct Case {
    int32_t direction;
    double x, y;
  };
  // Direction 5 takes the text shape's own anchor; 10 computes nothing.
  const Case cases[] = {{2, 0.5, 2.0}, {6, 0.5, -1.0}, {8, 1.25, 0.5}, {5, 0.3, 0.3}, {10, 7.0, 7.0}};
  for (const Case& c : cases) {
    // Start each case from a value no computation here yields, so a 7 left afterwards proves the
    // anchor was not written. Resetting the direction and width as well keeps the previous case
    // from making the record look already applied.
    text->anchor[0] = text->anchor[1] = 7.0;
    text->direction = 0;
    text->width = 0.0f;
    record.direction = c.direction;
    item.applyCollisionRecord(record, placement);
    EXPECT_DOUBLE_EQ(c.x, text->anchor[0]) << c.direction;
    EXPECT_DOUBLE_EQ(c.y, text->anchor[1]) << c.direction;
  }
  // A record with direction -1 means no place was found, and the item that was shown until now
  // must become hidden.
  record.direction = -1;
  item.applyCollisionRecord(record, placement);
  EXPECT_EQ(CZvSmartMapIconLabelItem::kDisplayHidden, item.displayMode());
}

TEST(SmartMapLabelItemTest, VisibilityFollowsTheZoomRangeAndTheGrownScreen) {
  auto point = Point();
  // The bounds are compared with fractional zooms: 15.5 lies inside 10 to 16, while 9.9 is already
  // too low and is not rounded up to 10.
  point->setZoomRange(10, 16);
  CZvSmartMapIconLabelItem item(CZvSmartMapIconLabelItem::kKindIcon, point.Get());
  EXPECT_TRUE(item.isVisible(FlatView(15.5f)));
  EXPECT_FALSE(item.isVisible(FlatView(17.0f)));
  EXPECT_FALSE(item.isVisible(FlatView(9.9f)));
  EXPECT_FALSE(item.isVisible(veld::PointViewState()));  // no camera
  // 256 + 300 pixels right of the centre: outside 512 + 360.
  item.setPosition(veld::placemark_test::LonRightOf(300.0), veld::placemark_test::kLat, 0.0);
  EXPECT_TRUE(item.isVisible(FlatView(15.0f)));
  // At 700 pixels the point lands near x = 956, past even 512 + 360 = 872. The earlier 300 gave
  // 556, which is off the screen yet still counted as visible, so labels near the edge are kept.
  item.setPosition(veld::placemark_test::LonRightOf(700.0), veld::placemark_test::kLat, 0.0);
  EXPECT_FALSE(item.isVisible(FlatView(15.0f)));
}

// An icon's rectangle is its size in screen pixels placed by its anchor on
// its point's screen position at every zoom: only the point is projected (at zoom 16 a
// screen pixel spans 16 level-20 units, and the box must not shrink with
// them).
TEST(SmartMapLabelItemTest, AnIconsRectangleKeepsItsPixelSizeWhateverTheZoom) {
  auto point = Point();
  CZvSmartMapIconLabelItem item(CZvSmartMapIconLabelItem::kKindIcon, point.Get());
  item.setIcon(std::make_unique<veld::IconElement>());
  // Gives the icon a size without loading any texture, which is enough for the rectangle.
  item.icon()->setTextureSize(32, 16);
  for (const double unitsPerPixel : {1.0, 16.0, 128.0}) {
    veld::PointViewState view = FlatView();
    const double cx = view.origin[0];
    const double cy = view.origin[1];
    // The item sits at the centre, so its point projects to 256 at every scale and only the box
    // size could vary. A box computed in world units would be 32 / 128 = 0.25 pixels wide in the
    // last round.
    view.project = [cx, cy, unitsPerPixel](const double world[3], double screen[2]) {
      screen[0] = (world[0] - cx) / unitsPerPixel + veld::placemark_test::kScreen / 2;
      screen[1] = (world[1] - cy) / unitsPerPixel + veld::placemark_test::kScreen / 2;
      return true;
    };
    veld::PlacemarkRect rect;
    veld::PlacemarkAnchor anchor;
    ASSERT_TRUE(item.updateBounds(view, rect, anchor)) << unitsPerPixel;
    EXPECT_EQ(32, item.width()) << unitsPerPixel;
    EXPECT_EQ(16, item.height()) << unitsPerPixel;
    // Its anchor (0, 0) puts its top-left corner on the point.
    EXPECT_NEAR(256.0, rect.minX, 1.0) << unitsPerPixel;
    EXPECT_NEAR(256.0, rect.minY, 1.0) << unitsPerPixel;
  }
}

// An icon's rectangle (its taps and its collision box) covers it as it is
// drawn: turned by its own rotation and with the map; a text, drawn
// upright on the screen, keeps its box whatever the map's rotation.
TEST(SmartMapLabelItemTest, AnIconsRectangleTurnsWithItsRotationAndTheMap) {
  auto point = Point();
  CZvSmartMapIconLabelItem item(CZvSmartMapIconLabelItem::kKindIcon, point.Get());
  item.setIcon(std::make_unique<veld::IconElement>());
  item.icon()->setTextureSize(32, 16);
  // With the anchor at the centre, turning the icon leaves its middle on the point. That allows
  // the centre checks below to use the same value for every angle.
  item.icon()->setAnchor(0.5, 0.5);
  struct Case {
    float mapAngle;
    double rotation;
    double width, height;
  };
  // 45 degrees: both sides (32 + 16) / sqrt(2); a map turned by 30 and an
  // icon turned by 30 cancel (the icon's rotation is counter-clockwise on
  // the map, the map's clockwise on the screen); -30 and 30 add up to 60:
  // 32 cos 60 + 16 sin 60 wide.
  const Case cases[] = {{0.0f, 0.0, 32.0, 16.0},     {90.0f, 0.0, 16.0, 32.0},   {0.0f, 90.0, 16.0, 32.0},
                        {90.0f, 90.0, 32.0, 16.0},   {45.0f, 0.0, 33.94, 33.94}, {30.0f, 30.0, 32.0, 16.0},
                        {-30.0f, 30.0, 29.86, 35.71}};
  for (const Case& c : cases) {
    veld::PointViewState view = FlatView();
    view.mapAngle = c.mapAngle;
    item.setAnimated(1.0, 1.0, c.rotation);
    veld::PlacemarkRect rect;
    ASSERT_TRUE(item.getIconRect(view, rect)) << c.mapAngle << " " << c.rotation;
    EXPECT_NEAR(c.width, rect.width(), 0.05) << c.mapAngle << " " << c.rotation;
    EXPECT_NEAR(c.height, rect.height(), 0.05) << c.mapAngle << " " << c.rotation;
    // Turned about its centred anchor: the rectangle stays centred on the
    // point.
    EXPECT_NEAR(veld::placemark_test::kScreen / 2, (rect.minX + rect.maxX) / 2, 0.05) << c.mapAngle;
    EXPECT_NEAR(veld::placemark_test::kScreen / 2, (rect.minY + rect.maxY) / 2, 0.05) << c.mapAngle;
  }

  CZvSmartMapIconLabelItem label(CZvSmartMapIconLabelItem::kKindText, point.Get());
  auto text = vitrel::MakeSmart<TextLabelElement>();
  // Size, visibility and state are set by hand in place of a real text layout, so the rectangle
  // can be asked for at once.
  text->width = 40.0f;
  text->height = 10.0f;
  text->shown = true;
  text->state = TextLabelElement::kBuilt;
  label.setText(text);
  veld::PointViewState turned = FlatView();
  turned.mapAngle = 90.0f;
  veld::PlacemarkRect rect;
  ASSERT_TRUE(label.getTextRect(turned, rect));
  EXPECT_NEAR(40.0, rect.width(), 0.05);
  EXPECT_NEAR(10.0, rect.height(), 0.05);
}

// The item holds both an icon and a card. Its bounds come from the icon when that has a size and
// from the card otherwise, and this is decided anew at each updateBounds() call.
TEST(SmartMapLabelItemTest, AnIconWithoutSizeHasNoRectangleAndBoundsFallBackToTheCard) {
  auto point = Point();
  CZvSmartMapIconLabelItem item(CZvSmartMapIconLabelItem::kKindCard, point.Get());
  item.setIcon(std::make_unique<veld::IconElement>());
  auto cards = std::make_unique<veld::CardContainer>();
  cards->setCardMaker([] { return std::make_unique<veld::placemark_test::FakeCard>(); });
  veld::placemark_test::FakeCardFactory factory;
  cards->setCardFactory(&factory);
  auto record = std::make_unique<veld::CardContainer::CardItemRecord>();
  record->xml = "<card/>";
  // Moves the anchor from the centre to the left edge. With the fake card's default of 0.5 the
  // rectangle would start at 256 - 60 / 2 = 226 instead of 256.
  record->effectiveAnchor[0] = 0.0f;
  cards->addCard(std::move(record));
  cards->requestBuilds();
  item.setCards(std::move(cards));
  const veld::PointViewState view = FlatView();
  veld::PlacemarkRect rect;
  EXPECT_FALSE(item.getIconRect(view, rect));
  veld::PlacemarkAnchor anchor;
  ASSERT_TRUE(item.updateBounds(view, rect, anchor));
  // The fake card: 60 × 30 at density factor 1, its left edge at (256, 256).
  EXPECT_EQ(60, item.width());
  EXPECT_EQ(30, item.height());
  EXPECT_DOUBLE_EQ(256.0, rect.minX);

  // Once the texture size is known the icon takes over: the same item now reports 32 × 16,
  // although the card is still there.
  item.icon()->setTextureSize(32, 16);
  ASSERT_TRUE(item.updateBounds(view, rect, anchor));
  EXPECT_EQ(32, item.width());
  EXPECT_EQ(16, item.height());
  // The icon's anchor (0, 0) puts its corner on the point.
  EXPECT_NEAR(256.0, rect.minX, 1.0);
}

class LabelManagerTest : public ::testing::Test {
 protected:
  void SetUp() override { labels.setStyleSource(&styles); }
  // Declared before `labels` so that it is destroyed after it; the manager is given a plain
  // pointer to it in SetUp().
  FakeStyleSource styles;
  CZvSmartMapLabelManager labels;
};

TEST_F(LabelManagerTest, OnlyTheFirstThreeStylesOfARecordAndLevelsUpToFiveBuild) {
  auto high = IconStyle("high.png");
  high->level = 6;
  // The limit of three is applied before the level check. The level-6 style uses up the first
  // place and is then dropped, so only a.png and b.png are built and c.png does not move up.
  styles.add({high, IconStyle("a.png"), IconStyle("b.png"), IconStyle("c.png"), IconStyle("d.png")});
  auto point = Point();
  labels.AddLabelItem(point.Get());
  ASSERT_EQ(2u, labels.items().size());
  EXPECT_EQ("a.png", labels.items()[0]->icon()->textureName());
  EXPECT_EQ("b.png", labels.items()[1]->icon()->textureName());
  // With several icons the one built last is the main item.
  EXPECT_EQ(labels.items()[1].get(), labels.mainItem());
}

TEST_F(LabelManagerTest, AnEmptyNameBuildsNoTextButTheIconAndCard) {
  // The text style comes first on purpose: its item is left out entirely, so the icon moves to
  // index 0. A card is built even though its template asks for the empty name.
  styles.add({TextStyle(), IconStyle("pin.png"), CardStyle("<c n=\"$[name]\"/>")});
  auto point = Point("");
  labels.AddLabelItem(point.Get());
  ASSERT_EQ(2u, labels.items().size());
  EXPECT_EQ(CZvSmartMapIconLabelItem::kKindIcon, labels.items()[0]->kind());
  EXPECT_EQ(CZvSmartMapIconLabelItem::kKindCard, labels.items()[1]->kind());

  // Without a style source nothing is built at all.
  CZvSmartMapLabelManager bare;
  bare.AddLabelItem(point.Get());
  EXPECT_TRUE(bare.items().empty());
}

TEST_F(LabelManagerTest, TheIconLeadsTextsAndCardsWhateverTheOrder) {
  styles.add({TextStyle(), IconStyle("pin.png"), CardStyle("<c/>")});
  auto point = Point();
  labels.AddLabelItem(point.Get());
  ASSERT_EQ(3u, labels.items().size());
  // Items stay in style order; being the main item does not move the icon to the front. Callers
  // must use mainItem() and not assume index 0.
  EXPECT_EQ(labels.items()[1].get(), labels.mainItem());
  EXPECT_EQ(2, labels.mainKind());
  EXPECT_FALSE(labels.items()[0]->isMain());
  EXPECT_TRUE(labels.items()[1]->isMain());

  CZvSmartMapLabelManager other;
  FakeStyleSource more;
  // Without an icon the card leads, even though the text precedes it.
  more.add({TextStyle(), CardStyle("<c/>")});
  other.setStyleSource(&more);
  other.AddLabelItem(point.Get());
  EXPECT_EQ(CZvSmartMapIconLabelItem::kKindCard, other.mainItem()->kind());
}

TEST_F(LabelManagerTest, CardXmlTakesTheEscapedNameAndPropertiesAndDirectionCardsComeFirst) {
  auto normal = CardStyle("<c n=\"$[name]\" v=\"$price\"/>");
  styles.add({normal});
  // An anchor at the left edge files the card under direction 4, and one at the top edge under
  // direction 6. These are the two entries the checks below find.
  auto right = CardStyle("<r/>", 0.0, 0.5);
  auto below = CardStyle("<b/>", 0.5, 0.0);
  styles.add({right, below}, "carddirect");
  auto point = Point("Tom & <Jerry>");
  // The property value contains a quote, which would end the XML attribute early if it were
  // inserted unescaped.
  point->properties["$price"] = "5\"";
  labels.AddLabelItem(point.Get());
  ASSERT_EQ(1u, labels.items().size());
  veld::CardContainer* cards = labels.items()[0]->cards();
  ASSERT_NE(nullptr, cards);
  // The normal card has no anchor: (0.5, 0.5), which files under no
  // direction; the last direction card stays current.
  EXPECT_EQ(2u, cards->cardCount());
  EXPECT_EQ(6, cards->currentDirection());
  // The expanded text is written to the style's `cardXml`. Escaping applies to the inserted values
  // only; the template's own quotes and brackets stay as they are.
  EXPECT_EQ("<c n=\"Tom &amp; &lt;Jerry&gt;\" v=\"5&quot;\"/>", normal->cardXml);
  const std::string& xml = normal->cardXml;
  // The id is a hash of the expanded XML, not of the template, so a different name or price gives
  // a different id. The cast to a signed type means it may be negative.
  EXPECT_EQ(static_cast<int32_t>(veld::BkdrHash(xml.c_str(), static_cast<int32_t>(xml.size()))), normal->cardId);
  EXPECT_NE(nullptr, cards->entryAt(4));
}

TEST_F(LabelManagerTest, RemoveCardItemReadsTheLeadingNumberAndForgetsARemovedMainItem) {
  auto card = CardStyle("<c/>", 0.0, 0.5);
  styles.add({card});
  auto point = Point();
  labels.AddLabelItem(point.Get());
  ASSERT_EQ(1u, labels.items().size());
  EXPECT_FALSE(labels.removeCardItem(""));
  EXPECT_FALSE(labels.removeCardItem("abc"));  // card id 0
  // Leading blanks are skipped and reading stops at the first character that is not part of the
  // number. The id may carry a minus sign, which must be read too.
  EXPECT_TRUE(labels.removeCardItem(" " + std::to_string(card->cardId) + "xyz"));
  EXPECT_TRUE(labels.items().empty());
  // The list owns the items, so the main pointer has to be cleared on removal; otherwise it would
  // refer to a destroyed item.
  EXPECT_EQ(nullptr, labels.mainItem());
}

TEST(XmlEntitiesTest, SpecialAndControlCharactersBecomeEntities) {
  // The tab passes through unchanged while the control character becomes a numeric entity. In the
  // input literal a hex escape takes in every hex digit after it, so a letter such as `a` placed
  // right after `\x01` would change the character.
  EXPECT_EQ("a&amp;b&lt;c&gt;d&quot;e&apos;f&#x01;\tg", EncodeXmlEntities("a&b<c>d\"e'f\x01\tg"));
  std::string text = "$[name] and $[name]";
  // The replacement contains the search text itself. The search must go on after the inserted
  // text, or it would match its own output without end.
  ReplaceAll(text, "$[name]", "$[name]x");
  EXPECT_EQ("$[name]x and $[name]x", text);
  // An empty search text leaves the string alone; it would otherwise match at every position.
  ReplaceAll(text, "", "never");
  EXPECT_EQ("$[name]x and $[name]x", text);
}

}  // namespace
}  // namespace smartmap
