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
  // The result was taken.
  EXPECT_FALSE(item->GetCollisionShapes(nullptr, &shapes));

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

}  // namespace
