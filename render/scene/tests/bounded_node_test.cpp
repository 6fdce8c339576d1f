/*
 * Checks the defaults of an untouched bounded node and the reference counting of a holder that
 * keeps one object at a time. Counts are compared with kRefCountBias, the count of an object with
 * a single holder.
 */
#include "render/scene/bounded_node.h"

#include <gtest/gtest.h>

#include "render/scene/ref_holder.h"

namespace {

using vitrel::kRefCountBias;
using vitrel::MakeSmart;
using vitrel::RefCounted;
using vitrel::SmartPtr;

TEST(BoundedNodeTest, StartsEmptyAndItsHooksAnswerNothing) {
  SmartPtr<vitrel::BoundedNode> node = MakeSmart<vitrel::BoundedNode>();
  // The empty box is inverted: its minimum is the largest finite float and its maximum the
  // negative of that.
  const double kMax = 3.4028234663852886e38;
  EXPECT_EQ(node->Box().minimum.x, kMax);
  EXPECT_EQ(node->Box().minimum.z, kMax);
  EXPECT_EQ(node->Box().maximum.y, -kMax);
  int probe = 0;
  EXPECT_EQ(node->OnCreateResource(&probe), nullptr);
  EXPECT_EQ(node->OnReleaseResource(&probe), nullptr);
  EXPECT_EQ(node->OnBuildGeometry(&probe), nullptr);
  EXPECT_EQ(node->OnQuery(&probe), nullptr);
  // Non-zero starting values prove that the call writes the zeros itself.
  int32_t vertex_bytes = 7;
  int32_t index_bytes = 9;
  node->GetMemoryUsage(&vertex_bytes, &index_bytes);
  EXPECT_EQ(vertex_bytes, 0);
  EXPECT_EQ(index_bytes, 0);
  node->GetMemoryUsage(nullptr, nullptr);
  EXPECT_EQ(node->GetGeometry(), nullptr);
}

TEST(RefHolderTest, SetReplacesTheHeldObjectAndTheSameObjectChangesNothing) {
  SmartPtr<RefCounted> a = MakeSmart<RefCounted>();
  SmartPtr<RefCounted> b = MakeSmart<RefCounted>();
  SmartPtr<vitrel::RefHolder> holder = MakeSmart<vitrel::RefHolder>();
  holder->Set(a.Get());
  // Setting the same object again must leave one extra reference, not two.
  holder->Set(a.Get());
  EXPECT_EQ(a->GetRefCount(), kRefCountBias + 1);
  holder->Set(b.Get());
  EXPECT_EQ(holder->Get(), b.Get());
  EXPECT_EQ(a->GetRefCount(), kRefCountBias);
  EXPECT_EQ(b->GetRefCount(), kRefCountBias + 1);
  holder = nullptr;
  EXPECT_EQ(b->GetRefCount(), kRefCountBias);
}

}  // namespace
