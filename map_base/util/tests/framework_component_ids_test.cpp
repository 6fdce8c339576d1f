/*
 * Checks that component ids are distinct, non-zero and unchanged by repeated registration, and
 * that each tested accessor finds just the object registered under its own id. The second test
 * takes one framework through an empty registry, one added component and its removal.
 */
#include "map_base/util/framework_component_ids.h"

#include <gtest/gtest.h>

#include <set>

#include "render/base/ref_counted.h"
#include "render/framework/framework.h"

namespace {

using maco::FrameworkComponent;

// Must list every kind, since the first test compares the number of distinct ids with
// kFrameworkComponentCount.
constexpr FrameworkComponent kKinds[] = {FrameworkComponent::kViewCallback, FrameworkComponent::kIndoorObserver,
                                         FrameworkComponent::kRenderRequest, FrameworkComponent::kTextureManager,
                                         FrameworkComponent::kStyleRecord};

TEST(FrameworkComponentIdsTest, EveryKindHasItsOwnStableNonZeroId) {
  std::set<int32_t> ids;
  for (FrameworkComponent kind : kKinds) {
    const int32_t id = maco::GetComponentId(kind);
    EXPECT_NE(id, 0);
    ids.insert(id);
    // Registering again draws nothing new.
    maco::RegisterComponentIds();
    EXPECT_EQ(maco::GetComponentId(kind), id);
  }
  // The set drops duplicates, so two kinds sharing an id would make it smaller than the count.
  EXPECT_EQ(ids.size(), static_cast<size_t>(maco::kFrameworkComponentCount));
}

struct Binder : vitrel::RegistryObject {};

TEST(FrameworkComponentIdsTest, AccessorsFindOnlyTheirOwnComponent) {
  vitrel::Framework fw;
  ASSERT_TRUE(fw.Init());
  using Accessor = vitrel::RegistryObject* (*)(vitrel::Framework*);
  // kStyleRecord has an id but no accessor in this list.
  const Accessor accessors[] = {maco::GetViewCallbackComponent, maco::GetIndoorObserverComponent,
                                maco::GetRenderRequestComponent, maco::GetTextureManagerComponent};
  for (Accessor get : accessors) {
    // An empty registry and a null framework must both give null.
    EXPECT_EQ(get(&fw), nullptr);
    EXPECT_EQ(get(nullptr), nullptr);
  }
  vitrel::SmartPtr<Binder> binder = vitrel::MakeSmart<Binder>();
  ASSERT_TRUE(fw.GetObjectRegistry()->Add(maco::GetComponentId(FrameworkComponent::kRenderRequest), binder.Get()));
  EXPECT_EQ(maco::GetRenderRequestComponent(&fw), binder.Get());
  EXPECT_EQ(maco::GetViewCallbackComponent(&fw), nullptr);
  EXPECT_EQ(maco::GetIndoorObserverComponent(&fw), nullptr);
  EXPECT_EQ(maco::GetTextureManagerComponent(&fw), nullptr);
  // The look-up keeps no reference of its own.
  const int32_t count = binder->GetRefCount();
  (void)maco::GetRenderRequestComponent(&fw);
  EXPECT_EQ(binder->GetRefCount(), count);
  ASSERT_TRUE(fw.GetObjectRegistry()->Remove(maco::GetComponentId(FrameworkComponent::kRenderRequest)));
  // Null again after removal, so the accessor may not remember an earlier result.
  EXPECT_EQ(maco::GetRenderRequestComponent(&fw), nullptr);
  fw.Uninit();
}

}  // namespace
