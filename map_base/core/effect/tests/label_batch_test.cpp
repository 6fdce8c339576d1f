/*
 * Checks that a batch joins the index lists of its items into one list over shared vertices.
 */
#include "map_base/core/effect/label_batch.h"

#include <gtest/gtest.h>

#include <vector>

namespace maco {
namespace {

TEST(LabelBatch, ItemsAppendWithTheirIndexesOffset) {
  LabelBatch batch;
  EXPECT_EQ(batch.CountWord(), kLabelBatchInitialCount);
  EXPECT_FLOAT_EQ(batch.Scales()[0], 1.0f);
  LabelRequestItem item;
  item.vertexCount = 3;
  item.indexes = {0, 1, 2};
  // The second item's 0, 1, 2 become 3, 4, 5, since three vertices precede it.
  batch.AppendItems({item, item});
  EXPECT_EQ(batch.Indexes(), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(batch.VertexCount(), 6u);
  EXPECT_EQ(batch.Items().size(), 2u);
}

}  // namespace
}  // namespace maco
