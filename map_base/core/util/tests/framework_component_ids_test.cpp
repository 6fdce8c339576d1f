#include "map_base/core/util/framework_component_ids.h"

#include <gtest/gtest.h>

#include <set>

#include "render/base/ref_counted.h"
#include "render/framework/framework.h"

namespace {

using maco::FrameworkComponent;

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
  EXPECT_EQ(ids.size(), static_cast<size_t>(maco::kFrameworkComponentCount));
}

struct Binder : vitrel::RegistryObject {};

TEST(FrameworkComponentIdsTest, AccessorsFindOnlyTheirOwnComponent) {
  vitrel::Framework fw;
  ASSERT_TRUE(fw.Init());
  using Accessor = vitrel::RegistryObject* (*)(vitrel::Framework*);
  const Accessor accessors[] = {maco::GetViewCallbackComponent, maco::GetIndoorObserverComponent};
  for (Accessor get : accessors) {
    EXPECT_EQ(get(&fw), nullptr);
    EXPECT_EQ(get(nullptr), nullptr);
  }
  vitrel::SmartPtr<Binder> binder = vitrel::MakeSmart<Binder>();
  const int32_t indoor = maco::GetComponentId(FrameworkComponent::kIndoorObserver);
  ASSERT_TRUE(fw.GetObjectRegistry()->Add(indoor, binder.Get()));
  EXPECT_EQ(maco::GetIndoorObserverComponent(&fw), binder.Get());
  EXPECT_EQ(maco::GetViewCallbackComponent(&fw), nullptr);
  for (FrameworkComponent other :
       {FrameworkComponent::kRenderRequest, FrameworkComponent::kTextureManager, FrameworkComponent::kStyleRecord}) {
    EXPECT_EQ(maco::GetFrameworkComponent(&fw, other), nullptr);
  }
  // The look-up keeps no reference of its own.
  const int32_t count = binder->GetRefCount();
  (void)maco::GetIndoorObserverComponent(&fw);
  EXPECT_EQ(binder->GetRefCount(), count);
  ASSERT_TRUE(fw.GetObjectRegistry()->Remove(indoor));
  EXPECT_EQ(maco::GetIndoorObserverComponent(&fw), nullptr);
  fw.Uninit();
}

}  // namespace
