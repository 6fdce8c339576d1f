#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "labels/point/point_label_item.h"

namespace {

std::shared_ptr<veld::CardLayoutResult> Result(const std::vector<veld::CardCollisionRect>& rects) {
  auto result = std::make_shared<veld::CardLayoutResult>();
  result->rects = rects;
  result->success = 1;
  return result;
}

// The collision shapes of a point label are the rectangles of its newest
// card result: the first the main shape, each anchored where its card
// stands (at its centre when the rectangle does not say), an empty
// rectangle not valid; without a result there are none.
TEST(PointLabelCollisionShapesTest, ShapesComeFromTheNewestCardResult) {
  auto item = vitrel::MakeSmart<veld::PointLabelItem>();
  EXPECT_EQ(item->kind, veld::kLabelKindPoint);
  std::vector<veld::LabelCollisionShape> shapes(1);
  EXPECT_FALSE(item->GetCollisionShapes(nullptr, &shapes));
  EXPECT_TRUE(shapes.empty());

  veld::CardCollisionRect stale;
  stale.left = 0.0f;
  stale.right = 5.0f;
  stale.bottom = 5.0f;
  item->collision().cardResults().Push(Result({stale}));
  veld::CardCollisionRect main;
  main.left = 100.0f;
  main.top = 40.0f;
  main.right = 160.0f;
  main.bottom = 60.0f;
  main.layoutId = 2;
  veld::CardCollisionRect empty;
  empty.left = 10.0f;
  empty.right = 10.0f;
  item->collision().cardResults().Push(Result({main, empty}));

  ASSERT_TRUE(item->GetCollisionShapes(nullptr, &shapes));
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].main, 1);
  EXPECT_EQ(shapes[0].valid, 1);
  EXPECT_EQ(shapes[0].id, 2);
  EXPECT_FLOAT_EQ(shapes[0].screenX, 130.0f);
  EXPECT_FLOAT_EQ(shapes[0].screenY, 50.0f);
  ASSERT_EQ(shapes[0].boxes.size(), 1u);
  EXPECT_FLOAT_EQ(shapes[0].boxes[0].right, 160.0f);
  EXPECT_EQ(shapes[1].main, 0);
  EXPECT_EQ(shapes[1].valid, 0);
  // Nothing newer came: the newest result's shapes still stand.
  ASSERT_TRUE(item->GetCollisionShapes(nullptr, &shapes));
  ASSERT_EQ(shapes.size(), 2u);
  EXPECT_EQ(shapes[0].id, 2);
  EXPECT_FLOAT_EQ(shapes[0].boxes[0].right, 160.0f);

  // A card standing beside its point (anchored at its left edge's middle):
  // the shape is anchored where the card stands, so that the collision
  // item puts the box where the card is drawn.
  veld::CardCollisionRect beside = main;
  beside.anchored = true;
  beside.anchorX = 100.0f;
  beside.anchorY = 50.0f;
  item->collision().cardResults().Push(Result({beside}));
  ASSERT_TRUE(item->GetCollisionShapes(nullptr, &shapes));
  ASSERT_EQ(shapes.size(), 1u);
  EXPECT_FLOAT_EQ(shapes[0].screenX, 100.0f);
  EXPECT_FLOAT_EQ(shapes[0].screenY, 50.0f);
  EXPECT_FLOAT_EQ(shapes[0].boxes[0].left, 100.0f);
  EXPECT_FLOAT_EQ(shapes[0].boxes[0].right, 160.0f);
}

// A card that entered the collision pass with its build's rectangles
// enters again once its own layout was seen twice at one size. When the
// collision thread runs late, it fills both entries after both
// preparations: the first entry takes the newest rectangles and the
// repeat, the second finds nothing new. Both entries hold the card (an
// entry without shapes takes the label's item out of the pass, and a road
// name placed meanwhile keeps the card's room for good); a card whose newest
// result failed has none.
TEST(PointLabelCollisionShapesTest, EveryEntryOfALabelHoldsItsNewestCard) {
  auto item = vitrel::MakeSmart<veld::PointLabelItem>();
  veld::PointCardResults& results = item->collision().cardResults();
  veld::CardCollisionRect card;
  card.left = 100.0f;
  card.top = 40.0f;
  card.right = 293.0f;
  card.bottom = 88.0f;
  bool laidOut = true;
  veld::CollisionPreparation prep;
  prep.collect = [&](std::vector<veld::CardCollisionRect>* rects) {
    if (laidOut) rects->push_back(card);
    return laidOut;
  };

  // The first entry's build result (with the card's points), then the
  // card's own layout twice.
  auto built = Result({card});
  built->points.push_back({100.0f, 40.0f});
  results.Push(built);
  ASSERT_TRUE(veld::PrepareCardResult(results, prep));
  ASSERT_TRUE(veld::PrepareCardResult(results, prep));
  ASSERT_EQ(results.repeatsCounted(), 1u);

  std::vector<veld::LabelCollisionShape> first;
  std::vector<veld::LabelCollisionShape> second;
  ASSERT_TRUE(item->GetCollisionShapes(nullptr, &first)) << "the first entry";
  ASSERT_TRUE(item->GetCollisionShapes(nullptr, &second)) << "the second entry, filled after the first";
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0].main, 1);
  EXPECT_FLOAT_EQ(second[0].boxes[0].left, card.left);
  EXPECT_FLOAT_EQ(second[0].boxes[0].right, card.right);
  EXPECT_FLOAT_EQ(second[0].screenX, first[0].screenX);

  // A new size is handed over as it comes, and stands as the other did.
  card.right = 310.0f;
  ASSERT_TRUE(veld::PrepareCardResult(results, prep));
  ASSERT_TRUE(item->GetCollisionShapes(nullptr, &first));
  ASSERT_TRUE(item->GetCollisionShapes(nullptr, &second));
  EXPECT_FLOAT_EQ(first[0].boxes[0].right, 310.0f);
  EXPECT_FLOAT_EQ(second[0].boxes[0].right, 310.0f);

  // The card is gone (nothing laid out, no build to post): no entry holds it.
  laidOut = false;
  EXPECT_FALSE(veld::PrepareCardResult(results, prep));
  EXPECT_FALSE(item->GetCollisionShapes(nullptr, &first));
  EXPECT_FALSE(item->GetCollisionShapes(nullptr, &second));
}

}  // namespace
