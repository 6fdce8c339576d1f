/*
 * Checks a point component from construction through readiness, collision, tapping, drawing and
 * animation. The fixture supplies fake images, cards and styles along with sinks that record what
 * is drawn. Styles are added before Make(), which returns a component whose label items already
 * exist. Drawing then takes an update and items that are shown, a state the tests set through
 * ShowAll or a collision result.
 */
#include "scene/placemark/map_point_component.h"

#include <gtest/gtest.h>

#include "render/framework/layout/layout_parameter.h"
#include "scene/placemark/tests/placemark_test_support.h"

namespace veld {
namespace {

using placemark_test::CardStyle;
using placemark_test::CountingSink;
using placemark_test::FakeCard;
using placemark_test::FakeCardFactory;
using placemark_test::FakeImageList;
using placemark_test::FakeStyleSource;
using placemark_test::FakeTexture;
using placemark_test::FlatView;
using placemark_test::IconStyle;
using placemark_test::TextStyle;
using smartmap::CZvSmartMapIconLabelItem;

// Keeps the texts of each call apart, so a test can tell a missing call from one that passes
// several texts.
class RecordingTexts : public PlacemarkTextSink {
 public:
  void drawTexts(const std::vector<PlacemarkTextRequest>& texts, float alpha) override {
    calls.push_back(texts);
    lastAlpha = alpha;
  }
  std::vector<std::vector<PlacemarkTextRequest>> calls;
  float lastAlpha = 0.0f;
};

class MapPointComponentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    point = vitrel::MakeSmart<PointData>();
    point->setName("Cafe");
    point->placemarkId = "p1";
    point->styleKey = 1;
    point->position.x = placemark_test::kLon;
    point->position.y = placemark_test::kLat;
    // The one image in the list; an icon style with another texture name therefore stays without a
    // texture.
    images.textures["pin.png"] = std::make_shared<FakeTexture>(true, 32, 32);
    view = FlatView();
    view.icons = &icons;
    view.texts = &texts;
    // Counts how often a component asks for its labels to be refreshed.
    view.refreshLabels = [this] { ++refreshes; };
  }

  std::unique_ptr<MapPointComponent> Make() {
    auto component = std::make_unique<MapPointComponent>(point);
    component->setViewState(view);
    component->setViewResources(&images, &factory);
    // The view state and the resources are set before the scene is bound, so they are in place
    // when the component starts to work with its styles.
    component->bindScene(PointSceneBinding{&queue, &styles});
    return component;
  }

  // Shows every item as collision would.
  static void ShowAll(MapPointComponent& component) {
    for (const auto& item : component.labels()->items()) item->setDisplayMode(CZvSmartMapIconLabelItem::kDisplayShown);
  }

  // A card item whose card is the fake one (60 × 30 centred on the point).
  std::unique_ptr<CZvSmartMapIconLabelItem> CardItem(int32_t cardId) {
    auto item = std::make_unique<CZvSmartMapIconLabelItem>(CZvSmartMapIconLabelItem::kKindCard, point.Get());
    auto cards = std::make_unique<CardContainer>();
    cards->setCardMaker([] {
      auto card = std::make_unique<FakeCard>();
      // With the anchor at its left edge and the screen x at 226, the 60 wide card spans 226 to
      // 286, centred on 256.
      card->anchor[0] = 0.0f;
      card->screen[0] = 226.0;
      return card;
    });
    cards->setCardFactory(&factory);
    auto record = std::make_unique<CardContainer::CardItemRecord>();
    record->cardId = cardId;
    record->xml = "<c/>";
    record->effectiveAnchor[0] = 0.0f;
    cards->addCard(std::move(record));
    // Must come before the selection, which chooses among built cards. Direction 4 then matches
    // the card's anchor at the left edge.
    cards->requestBuilds();
    cards->selectByCollision({0.0f, 4, true});
    item->setCards(std::move(cards));
    return item;
  }

  std::unique_ptr<CZvSmartMapIconLabelItem> IconItem() {
    auto item = std::make_unique<CZvSmartMapIconLabelItem>(CZvSmartMapIconLabelItem::kKindIcon, point.Get());
    auto icon = std::make_unique<IconElement>();
    icon->setTextureName("pin.png");
    // The size is given by hand because the tests that use this item tap it without an update, and
    // the update is what makes the size known.
    icon->setTextureSize(32, 32);
    item->setIcon(std::move(icon));
    return item;
  }

  vitrel::SmartPtr<PointData> point;
  FakeStyleSource styles;
  FakeImageList images;
  FakeCardFactory factory;
  smartmap::TextBuildQueue queue;
  CountingSink icons;
  RecordingTexts texts;
  int refreshes = 0;
  PointViewState view;
  vitrel::LayoutParameter layout;
};

TEST_F(MapPointComponentTest, ConstructionMarksThePointInUseAndKeepsItsPosition) {
  auto component = Make();
  EXPECT_EQ(kComponentKindPoint, component->getKind());
  EXPECT_TRUE(point->inUse);
  EXPECT_TRUE(component->hasOwnPosition());
  // Unset values must leave the position alone, which the longitude below confirms.
  component->setPosition(MapPointComponent::kUnsetPosition, MapPointComponent::kUnsetPosition,
                         MapPointComponent::kUnsetPosition);
  double lon = 0, lat = 0, h = 0;
  component->getPosition(lon, lat, h);
  EXPECT_DOUBLE_EQ(placemark_test::kLon, lon);
  EXPECT_TRUE(component->isInScreen());
  // The view's zoom lies outside this range, so the point is off screen although its position has
  // not changed.
  point->setZoomRange(16, 20);
  EXPECT_FALSE(component->isInScreen());
}

TEST_F(MapPointComponentTest, ReadinessNeedsItemsTheirIconsAndASize) {
  // No items.
  EXPECT_FALSE(Make()->isResourceReady());

  // An icon missing from the image list fails at once.
  styles.add({IconStyle("missing.png")});
  EXPECT_FALSE(Make()->isResourceReady());

  // One ready icon and one item without any element: ready.
  styles.records.clear();
  styles.add({IconStyle("pin.png")});
  auto component = Make();
  // The item has a kind but no text element. Appended with kind 0, it cannot take the lead from
  // the icon.
  component->labels()->appendItem(
      std::make_unique<CZvSmartMapIconLabelItem>(CZvSmartMapIconLabelItem::kKindText, point.Get()), 0);
  EXPECT_FALSE(component->isResourceReady());  // the texture size is not known before an update
  component->update(&layout);
  EXPECT_TRUE(component->isResourceReady());
  EXPECT_TRUE(component->isContentReady());

  // Only items without elements: not ready.
  styles.records.clear();
  auto empty = Make();
  empty->labels()->appendItem(
      std::make_unique<CZvSmartMapIconLabelItem>(CZvSmartMapIconLabelItem::kKindText, point.Get()), 0);
  EXPECT_FALSE(empty->isResourceReady());
}

TEST_F(MapPointComponentTest, CollisionFillNeedsAMainItemAndSetsTheTypeMaskByMapOverlap) {
  struct Case {
    bool mapOverlap;
    uint32_t mask;
  };
  for (const Case& c :
       {Case{true, MapPointComponent::kTypeMaskMapOverlap}, Case{false, MapPointComponent::kTypeMaskNoMapOverlap}}) {
    styles.records.clear();
    auto icon = IconStyle("pin.png");
    icon->mapOverlap = c.mapOverlap;
    // The icon outranks the text and becomes the main item, so the text ends up among the further
    // shapes.
    styles.add({icon, TextStyle()});
    // The order is scaled by a million into the collision id: 2.5 gives 2,500,000, to which the
    // tag is added.
    point->collisionOrder = 2.5f;
    auto component = Make();
    component->update(&layout);
    // The text must be built before the point collides.
    EXPECT_FALSE(component->CanCollision(nullptr));
    smartmap::TextLabelElement* text = component->labels()->items()[1]->text();
    // Takes the place of the text builder: state and size are what the component needs before the
    // point may collide.
    text->state = smartmap::TextLabelElement::kBuilt;
    text->width = 40.0f;
    text->height = 12.0f;
    ASSERT_TRUE(component->CanCollision(nullptr));
    PlacemarkCollisionItem item;
    ASSERT_TRUE(component->fillCollisionItem(item));
    EXPECT_EQ(c.mask, item.typeMask);
    EXPECT_EQ(2500000ull + MapPointComponent::kCollisionIdTag, item.id);
    EXPECT_EQ(component->labels()->items()[0]->itemId(), item.main.itemId);
    EXPECT_EQ(32.0f, item.main.width);
    EXPECT_EQ(1u, item.shapes[0].size());  // the text's further shape
    EXPECT_FALSE(component->isContentReady());
    // The next frame's fill into the same item, which keeps the storage of
    // the last one, gives the same shapes, nothing left over.
    const size_t candidates = item.shapes[0][0].candidates.size();
    ASSERT_GT(candidates, 0u);
    // Plants a leftover candidate in the main shape, which the second fill has to remove.
    item.main.candidates.push_back(PlacemarkCandidate());
    ASSERT_TRUE(component->fillCollisionItem(item));
    EXPECT_TRUE(item.main.candidates.empty());
    ASSERT_EQ(1u, item.shapes[0].size());
    EXPECT_EQ(candidates, item.shapes[0][0].candidates.size());
    EXPECT_EQ(component->labels()->items()[1]->itemId(), item.shapes[0][0].itemId);
    EXPECT_TRUE(item.shapes[1].empty());

    component->labels()->clearMainItem();
    // The items are still there, but without a main one there is nothing to lead the collision
    // item, and the fill fails.
    EXPECT_FALSE(component->fillCollisionItem(item));
  }
}

TEST_F(MapPointComponentTest, ATapHitsTheLastItemFirstAndACardBeforeAnIcon) {
  struct Case {
    const char* name;
    bool cardFirst;
    uint32_t kind;
  };
  // In both cases the two items cover the tapped point, so the one appended last decides.
  for (const Case& c :
       {Case{"icon then card", false, kPointClickCard}, Case{"card then icon", true, kPointClickIcon}}) {
    SCOPED_TRACE(c.name);
    auto component = Make();
    if (c.cardFirst) {
      component->labels()->appendItem(CardItem(77), 1);
      component->labels()->appendItem(IconItem(), 2);
    } else {
      component->labels()->appendItem(IconItem(), 2);
      component->labels()->appendItem(CardItem(77), 1);
    }
    ShowAll(*component);
    // Stands for the value of an earlier tap. A card hit overwrites it and an icon hit has to
    // erase it, as otherwise the icon's click would carry a card id.
    point->clickParams[kClickParamCardId] = "stale";
    vitrel::SmartPtr<PointData> hit = component->pick(256.0, 256.0);
    ASSERT_TRUE(hit);
    EXPECT_EQ(c.kind, hit->clickKind);
    if (c.kind == kPointClickCard) {
      EXPECT_EQ("77", hit->clickParams[kClickParamCardId]);
      EXPECT_EQ("view7", hit->clickParams[kClickParamDivId]);
    } else {
      EXPECT_EQ(0u, hit->clickParams.count(kClickParamCardId));
    }
    EXPECT_FALSE(component->pick(10.0, 10.0));
  }
  // One item with a card and an icon: the card wins.
  auto both = Make();
  auto item = CardItem(5);
  auto icon = std::make_unique<IconElement>();
  icon->setTextureSize(32, 32);
  item->setIcon(std::move(icon));
  both->labels()->appendItem(std::move(item), 1);
  ShowAll(*both);
  ASSERT_TRUE(both->pick(256.0, 256.0));
  // The result of a tap is written into the point itself, so it can be read there as well as from
  // the returned pointer.
  EXPECT_EQ(kPointClickCard, point->clickKind);
  // The hit test reports the same hit in general form: the placemark id as key and the click kind
  // as level.
  vitrel::SmartPtr<MapComponentPick> pick = both->hitTest(nullptr, 0, 256.0f, 256.0f);
  ASSERT_TRUE(pick);
  EXPECT_EQ("p1", pick->itemKey);
  EXPECT_EQ(static_cast<int32_t>(kPointClickCard), pick->pickLevel);
  // Not clickable: nothing.
  point->clickable = false;
  EXPECT_FALSE(both->pick(256.0, 256.0));
  EXPECT_FALSE(both->hitTest(nullptr, 0, 256.0f, 256.0f));
}

TEST_F(MapPointComponentTest, UpdateDrawsShownIconsUnlessTransparentOrReleased) {
  styles.add({IconStyle("pin.png")});
  auto component = Make();
  component->update(&layout);
  EXPECT_TRUE(icons.quads.empty());  // not yet placed by collision
  ShowAll(*component);
  component->update(&layout);
  ASSERT_EQ(1u, icons.quads.size());
  // The first two strip positions are the left and right ends of one side, so their distance is
  // the width of the 32 pixel texture.
  EXPECT_FLOAT_EQ(32.0f, icons.quads[0].positions[1][0] - icons.quads[0].positions[0][0]);

  // Zero, a negative value and one too small to see all count as transparent, so the quad count
  // stays at 1.
  for (double alpha : {0.0, -0.5, 1e-9}) {
    component->setAlpha(alpha);
    component->update(&layout);
    EXPECT_EQ(1u, icons.quads.size()) << alpha;
  }
  component->setAlpha(0.5);
  component->update(&layout);
  ASSERT_EQ(2u, icons.quads.size());
  EXPECT_NEAR(0.5f, icons.quads[1].color[3], 1e-3);

  // The item is still shown and the alpha is still 0.5, so it is the release alone that stops the
  // drawing.
  component->DestroyGPUResource();
  component->update(&layout);
  EXPECT_EQ(2u, icons.quads.size());
}

TEST_F(MapPointComponentTest, TextsAreQueuedThenRefreshTheLabelsOnceThenDraw) {
  styles.add({TextStyle()});
  auto component = Make();
  ShowAll(*component);
  // The first update just queues the text and marks it as loading.
  component->update(&layout);
  EXPECT_EQ(1u, queue.size());
  smartmap::TextLabelElement* text = component->labels()->items()[0]->text();
  EXPECT_EQ(smartmap::TextLabelElement::kLoading, text->state);
  // Plays the part of the builder that would work off the queue.
  text->state = smartmap::TextLabelElement::kBuilt;
  text->width = 40.0f;
  text->height = 12.0f;
  text->boxWidth = 40.0f;
  // This update notices the finished text and asks for the refresh, but does not draw yet; the
  // text appears with the next one.
  component->update(&layout);
  EXPECT_EQ(1, refreshes);
  EXPECT_TRUE(component->textReady());
  EXPECT_TRUE(texts.calls.empty());
  component->update(&layout);
  ASSERT_EQ(1u, texts.calls.size());
  ASSERT_EQ(1u, texts.calls[0].size());
  EXPECT_EQ("Cafe", texts.calls[0][0].text);
  EXPECT_NEAR(256.0, texts.calls[0][0].screen[0], 1.0);
  // The refresh belongs to the moment the text became ready and is not repeated on each update.
  EXPECT_EQ(1, refreshes);
}

TEST_F(MapPointComponentTest, CollisionResultsShowItemsAndHideThePoint) {
  styles.add({IconStyle("pin.png"), TextStyle()});
  auto component = Make();
  CZvSmartMapIconLabelItem* icon = component->labels()->items()[0].get();
  CZvSmartMapIconLabelItem* text = component->labels()->items()[1].get();
  // Kept to show that a result without a direction hides the text but does not move its anchor.
  const double anchorBefore = text->text()->anchor[0];

  PlacemarkCollisionResult result;
  result.visible = true;
  result.itemId = icon->itemId();
  result.main.itemId = icon->itemId();
  // The icon gets a real direction and is shown; the text's record below carries none and is
  // hidden.
  result.main.direction = 0;
  PlacemarkCollisionRecord textRecord;
  textRecord.itemId = text->itemId();
  textRecord.direction = kDirectionNone;
  result.further[0].push_back(textRecord);
  PlacemarkCollisionRecord placement;
  placement.direction = kDirectionNone;
  component->applyCollisionResult(result, placement);
  EXPECT_EQ(CZvSmartMapIconLabelItem::kDisplayShown, icon->displayMode());
  EXPECT_EQ(CZvSmartMapIconLabelItem::kDisplayHidden, text->displayMode());
  EXPECT_DOUBLE_EQ(anchorBefore, text->text()->anchor[0]);

  // The records stay as they were, so the point's visibility alone makes the difference here.
  result.visible = false;
  component->applyCollisionResult(result, placement);
  EXPECT_FALSE(point->inUse);
  component->update(&layout);
  // This is the first update of the test, so an empty sink shows that the hidden point drew
  // nothing.
  EXPECT_TRUE(icons.quads.empty());
}

TEST_F(MapPointComponentTest, AnimatedAttributesMoveTurnScaleAndFadeThePoint) {
  auto component = Make();
  // Has to come first: the lookups below expect the attributes it registers.
  component->registerAnimatedProperties();
  AnimationAttribute* transform = component->findAnimationAttribute(kAnimAttrKeyTransform);
  AnimationAttribute* alpha = component->findAnimationAttribute(kAnimAttrKeyScalarA);
  ASSERT_NE(nullptr, transform);
  ASSERT_NE(nullptr, alpha);
  EXPECT_FLOAT_EQ(1.0f, alpha->getValue());
  transform->setTranslation(1.0, 2.0, 3.0);
  transform->setYaw(30.0);
  transform->setPitch(15.0);
  transform->setScale(1.0, 2.0, 3.0);
  // Yaw was given a value but no flag, so it must not reach the component.
  transform->setFlag(kAnimAttrFlagTranslation | kAnimAttrFlagPitch | kAnimAttrFlagScale);
  alpha->setValue(0.25f);
  alpha->setFlag(kAnimAttrFlagScalarA);
  component->applyAnimatedProperties();
  double lon = 0, lat = 0, h = 0;
  component->getPosition(lon, lat, h);
  EXPECT_DOUBLE_EQ(2.0, lat);
  // The rotation is the pitch of 15, not the yaw of 30.
  EXPECT_DOUBLE_EQ(15.0, component->rotation());
  // One scale has to stand for three different ones, and the y component of (1, 2, 3) is the one
  // taken.
  EXPECT_DOUBLE_EQ(2.0, component->scale());
  EXPECT_DOUBLE_EQ(0.25, component->alpha());
  // Applying uses the flags up on both attributes.
  EXPECT_EQ(0, transform->getFlags());
  EXPECT_EQ(0, alpha->getFlags());
}

}  // namespace
}  // namespace veld
