/*
 * Checks how cards are filed by anchor, made ready, chosen by collision and turned into collision
 * shapes. Most tests put a FakeCard of 60 × 30 behind an entry or a container, so that sizes and
 * hits can be worked out by hand. In the container tests the order is to add records, call
 * requestBuilds and then select or collect, since cards that are not built are left out of the
 * shapes.
 */
#include "scene/placemark/card_container.h"

#include <gtest/gtest.h>

#include "glyph/text/string_hash_key.h"
#include "scene/placemark/card_entry.h"
#include "scene/placemark/tests/placemark_test_support.h"

namespace veld {
namespace {

using placemark_test::FakeCard;
using placemark_test::FakeCardFactory;

// Sets just the effective anchor, which is what the container derives a card's direction from.
std::unique_ptr<CardContainer::CardItemRecord> Record(float ax, float ay, int32_t id = 1) {
  auto record = std::make_unique<CardContainer::CardItemRecord>();
  record->cardId = id;
  record->xml = "<card/>";
  record->effectiveAnchor[0] = ax;
  record->effectiveAnchor[1] = ay;
  return record;
}

TEST(AnchorToDirectionTest, SidesQuadrantsAndTheUnsetAnchor) {
  struct Case {
    double x, y;
    int32_t direction;
  };
  // Edges and corners run from 1 to 8. An x below 0 counts as the left edge, so (-3, 0.5) is 4
  // like (0, 0.5). A point on a middle line but short of an edge, such as (0.5, 0.7), has no
  // direction and gives -1, while the unset pair gives 0.
  const Case cases[] = {
      {-1e9, -1e9, 0}, {0.0, 0.5, 4}, {1.0, 0.5, 8}, {0.5, 1.0, 2},  {0.5, 0.0, 6},  {0.2, 0.8, 3},
      {0.2, 0.2, 5},   {0.8, 0.8, 1}, {0.8, 0.2, 7}, {0.5, 0.5, -1}, {-3.0, 0.5, 4}, {0.5, 0.7, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.direction, AnchorToDirection(c.x, c.y)) << c.x << "," << c.y;
}

TEST(CardEntryTest, ALayoutWithoutImagesIsReadyAtItsFirstCheck) {
  auto shared = std::make_shared<FakeCard::Shared>();
  CardContainer::CardEntry entry(std::make_unique<FakeCard>(shared));
  FakeCardFactory factory;
  EXPECT_FALSE(entry.makeReady());  // no record
  entry.setRecord(Record(0.5f, 0.5f));
  EXPECT_FALSE(entry.makeReady());  // no image source: the layout cannot be applied
  entry.setImageSource(&factory);
  EXPECT_TRUE(entry.makeReady());
  EXPECT_TRUE(entry.isComplete());
  EXPECT_TRUE(entry.makeReady());
  // The repeated check does not apply the layout again.
  EXPECT_EQ(1, shared->layoutsApplied);
}

TEST(CardEntryTest, AnImageUsedTwiceIsRequestedOncePerCheckUntilItArrives) {
  auto card = std::make_unique<FakeCard>();
  // Covers an empty name, a repeated one and, with "skip.png", one the factory knows with the
  // value false. None of the three leads to a request of its own.
  card->images = {"a.png", "", "a.png", "b.png", "skip.png"};
  CardContainer::CardEntry entry(std::move(card));
  FakeCardFactory factory;
  factory.known = {{"a.png", true}, {"b.png", true}, {"skip.png", false}};
  entry.setRecord(Record(0.5f, 0.5f));
  entry.setImageSource(&factory);
  EXPECT_FALSE(entry.makeReady());
  EXPECT_EQ((std::vector<std::string>{"a.png", "b.png"}), factory.requests);
  EXPECT_EQ(StringToHashKey("a.png"), factory.keys[0]);
  EXPECT_EQ("", entry.viewIdAt(1, 1, 25));
  factory.ready = {"a.png", "b.png"};
  EXPECT_TRUE(entry.makeReady());
  // Two requests from each of the two checks: neither image had arrived at the first, so the
  // second asks again.
  EXPECT_EQ(4u, factory.requests.size());
  EXPECT_EQ("view7", entry.viewIdAt(1, 1, 25));
}

// The map card of an entry names the element of its card under a tap
// given from the card's top-left corner on screen.
TEST(CardEntryTest, ATapOnTheMapCardNamesTheElementUnderIt) {
  std::unique_ptr<PlacemarkCard> card = MakeMapCard();
  CardMarkerLayout layout;
  // The box covers 40 × 20, and the pin lies in it from x 30 to 40 and y 0 to 10.
  layout.xmls = {
      "<div id='box' style='width:40px;height:20px;background-color:#ff0000'>"
      "<div id='pin' style='width:10px;height:10px;margin-left:30px;background-color:#00ff00'/></div>"};
  layout.anchors = {{0.5f, 1.0f}};
  card->setLayout(layout, nullptr);
  struct Case {
    float x, y, tolerance;
    const char* view;
  };
  // (35, 15) is below the pin and so falls to the box. (45, 5) is 5 to the right of the pin, which
  // a tolerance of 6 reaches and 0 does not.
  const Case cases[] = {
      {5, 5, 0, "box"}, {35, 5, 0, "pin"}, {35, 15, 0, "box"}, {45, 5, 0, ""}, {45, 5, 6, "pin"}, {20, -3, 0, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.view, card->viewIdAt(c.x, c.y, c.tolerance)) << c.x << "," << c.y << " t" << c.tolerance;
  }
  // At twice the size the same elements lie twice as far.
  card->setScale(2.0f);
  // Taps are divided by the scale: (70, 10) is (35, 5) in the card, and (70, 30) is (35, 15).
  EXPECT_EQ("pin", card->viewIdAt(70, 10, 0));
  EXPECT_EQ("box", card->viewIdAt(70, 30, 0));
}

TEST(CardEntryTest, TheScreenRectCentresTheCardByItsAnchor) {
  auto card = std::make_unique<FakeCard>();
  card->screen[0] = 100.0;
  card->screen[1] = 200.0;
  card->anchor[0] = 0.0f;
  card->anchor[1] = 1.0f;
  CardContainer::CardEntry entry(std::move(card));
  PlacemarkRect rect;
  EXPECT_TRUE(entry.screenRect(rect, 2.0f));
  // 60 × 30 at scale 2, its lower-left corner at the anchor point.
  EXPECT_DOUBLE_EQ(100.0, rect.minX);
  // The height is 30 × 2 = 60 and the anchor's y is 1, so the card ends at 200 and starts at 140.
  EXPECT_DOUBLE_EQ(140.0, rect.minY);
  EXPECT_DOUBLE_EQ(220.0, rect.maxX);
  EXPECT_DOUBLE_EQ(200.0, rect.maxY);
}

class CardContainerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cards.setCardMaker([] { return std::make_unique<FakeCard>(); });
    cards.setCardFactory(&factory);
    // At this density the shapes come out in the fake card's own size, which the expected boxes
    // below rely on.
    cards.setScreenDensity(3.0f);
  }
  // Declared before the container, which holds a pointer to it, so it is destroyed after the
  // container.
  FakeCardFactory factory;
  CardContainer cards;
};

TEST_F(CardContainerTest, CardsAreFiledByTheDirectionOfTheirAnchor) {
  // The centre has no direction, so the card is refused and nothing becomes current.
  EXPECT_FALSE(cards.addCard(Record(0.5f, 0.5f)));
  EXPECT_EQ(nullptr, cards.currentRecord());
  EXPECT_TRUE(cards.addCard(Record(0.0f, 0.5f, 1)));
  EXPECT_EQ(4, cards.currentDirection());
  EXPECT_TRUE(cards.addCard(Record(0.5f, 1.0f, 2)));
  EXPECT_TRUE(cards.addCard(Record(0.0f, 0.5f, 3)));
  // Card 3 has the anchor of card 1 and takes its place, so there are two cards, not three.
  EXPECT_EQ(2u, cards.cardCount());
  EXPECT_EQ(3, cards.currentRecord()->cardId);
  float x = 0, y = 0;
  cards.currentAnchor(x, y);
  EXPECT_FLOAT_EQ(0.0f, x);
  cards.chooseByAnchor(0.5f, 1.0f);
  EXPECT_EQ(2, cards.currentRecord()->cardId);
  // No card is filed on this side. The choice is dropped rather than kept at the previous card,
  // and with it go the direction and the rectangle.
  cards.chooseByAnchor(1.0f, 0.5f);
  EXPECT_EQ(nullptr, cards.currentRecord());
  EXPECT_EQ(-1, cards.currentDirection());
  PlacemarkRect rect;
  EXPECT_FALSE(cards.getCardRect(rect));
}

TEST_F(CardContainerTest, RequestBuildsReportsAllReadyExactlyOnce) {
  cards.addCard(Record(0.0f, 0.5f));
  cards.addCard(Record(1.0f, 0.5f));
  EXPECT_FALSE(cards.allReady());
  EXPECT_FALSE(cards.requestBuilds());  // builds them
  EXPECT_TRUE(cards.allReady());
  // The call that builds still returns false; the news comes with the next call, and once only.
  EXPECT_TRUE(cards.requestBuilds());
  EXPECT_FALSE(cards.requestBuilds());
}

TEST_F(CardContainerTest, CollisionChoosesOnlyAmongReadyCardsAndPlacesThem) {
  cards.addCard(Record(0.0f, 0.5f));
  cards.addCard(Record(1.0f, 0.5f));
  // Direction 4 is asked for, but its card is not built, so the last added one at 8 stays current.
  // The container counts as placed all the same.
  cards.selectByCollision({0.0f, 4, true});
  EXPECT_EQ(8, cards.currentDirection());  // not yet built
  EXPECT_TRUE(cards.placed());
  EXPECT_EQ("", cards.viewIdAt(1, 1, 25));
  cards.requestBuilds();
  cards.selectByCollision({0.0f, 4, true});
  EXPECT_EQ(4, cards.currentDirection());
  EXPECT_EQ("view7", cards.viewIdAt(1, 1, 25));
  // A result that is not visible leaves the direction alone and just takes the placement away,
  // after which taps find nothing.
  cards.selectByCollision({0.0f, 6, false});
  EXPECT_EQ(4, cards.currentDirection());
  EXPECT_FALSE(cards.placed());
  EXPECT_EQ("", cards.viewIdAt(1, 1, 25));
}

TEST_F(CardContainerTest, OneCardIsItsOwnBoxAndThreeShareAThreeByThreeMainBox) {
  cards.addCard(Record(0.0f, 0.5f));
  std::vector<CardContainer::CardCollisionGroup> groups;
  cards.collectCardShapes(groups);
  EXPECT_TRUE(groups.empty());  // not built
  cards.requestBuilds();
  cards.collectCardShapes(groups);
  ASSERT_EQ(1u, groups.size());
  EXPECT_TRUE(groups[0].main);
  EXPECT_TRUE(groups[0].cascading);
  ASSERT_EQ(1u, groups[0].shapes.size());
  // 60 × 30 at density factor 1, shifted by its anchor (0, 0.5).
  EXPECT_DOUBLE_EQ(0.0, groups[0].shapes[0].box.minX);
  // The anchor's y of 0.5 shifts the box up by half its height, 0.5 × 30 = 15.
  EXPECT_DOUBLE_EQ(-15.0, groups[0].shapes[0].box.minY);
  EXPECT_DOUBLE_EQ(60.0, groups[0].shapes[0].box.width());
  EXPECT_EQ(4, groups[0].shapes[0].direction);

  CardContainer more;
  more.setCardMaker([] { return std::make_unique<FakeCard>(); });
  more.setCardFactory(&factory);
  more.setScreenDensity(3.0f);
  more.addCard(Record(0.0f, 0.5f));
  more.addCard(Record(1.0f, 0.5f));
  more.addCard(Record(0.5f, 1.0f));
  more.requestBuilds();
  // The list still holds the group of the first container; two groups afterwards show that
  // collecting replaces the contents.
  more.collectCardShapes(groups);
  ASSERT_EQ(2u, groups.size());
  EXPECT_TRUE(groups[0].main);
  EXPECT_FALSE(groups[0].cascading);
  ASSERT_EQ(1u, groups[0].shapes.size());
  // With several cards the main shape is a small box that does not cascade, and the second group
  // offers the three cards as alternatives.
  EXPECT_DOUBLE_EQ(3.0, groups[0].shapes[0].box.width());
  EXPECT_DOUBLE_EQ(3.0, groups[0].shapes[0].box.height());
  EXPECT_FALSE(groups[1].main);
  EXPECT_TRUE(groups[1].cascading);
  EXPECT_EQ(3, groups[1].count);
  EXPECT_EQ(3u, groups[1].shapes.size());
}

TEST_F(CardContainerTest, TheMeasureChangesOnlyBeyondItsTolerance) {
  cards.addCard(Record(0.0f, 0.5f));
  cards.requestBuilds();
  cards.selectByCollision({0.0f, 4, true});
  cards.layout(nullptr);
  EXPECT_TRUE(cards.measureChanged());
  // Accepts the current measure as the reference, so the same layout no longer counts as a change.
  cards.markFilled();
  EXPECT_FALSE(cards.measureChanged());
}

}  // namespace
}  // namespace veld
