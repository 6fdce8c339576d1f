/*
 * Checks that the framework component kinds map to separate service keys and that look-ups by
 * those keys stay apart. The first test works on keys alone, without a framework. The second
 * follows one object through an initialised framework: nothing found, added under the indoor key,
 * found by that accessor only, then removed and gone again.
 */
#include "map_base/core/util/framework_component_ids.h"

#include <gtest/gtest.h>

#include <set>

#include "render/base/ref_counted.h"
#include "render/framework/framework.h"
#include "render/framework/framework_service_keys.h"

namespace {

using maco::FrameworkComponent;

// A kind added to the enum and its count must be listed here too, or the slot count below falls
// short.
constexpr FrameworkComponent kKinds[] = {FrameworkComponent::kViewCallback, FrameworkComponent::kIndoorObserver,
                                         FrameworkComponent::kRenderRequest, FrameworkComponent::kTextureManager,
                                         FrameworkComponent::kStyleRecord};

TEST(FrameworkComponentIdsTest, EveryKindHasItsOwnSlotInTheComponentFamily) {
  std::set<int32_t> slots;
  for (FrameworkComponent kind : kKinds) {
    const vitrel::ServiceKey<vitrel::RegistryObject> key = maco::FrameworkComponentKey(kind);
    EXPECT_TRUE(key.valid());
    // The set drops repeats, so two kinds sharing a slot would leave four entries for five kinds
    // and fail the size check.
    slots.insert(key.slot());
  }
  EXPECT_EQ(slots.size(), static_cast<size_t>(maco::kFrameworkComponentCount));
  // A value outside the kinds has no slot.
  EXPECT_FALSE(maco::FrameworkComponentKey(static_cast<FrameworkComponent>(maco::kFrameworkComponentCount)).valid());
}

// Needs no members: the test compares only its address and reference count.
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
  const vitrel::ServiceKey<vitrel::RegistryObject> indoor =
      maco::FrameworkComponentKey(FrameworkComponent::kIndoorObserver);
  ASSERT_TRUE(vitrel::ServiceTable(&fw).Add(indoor, binder.Get()));
  EXPECT_EQ(maco::GetIndoorObserverComponent(&fw), binder.Get());
  EXPECT_EQ(maco::GetViewCallbackComponent(&fw), nullptr);
  for (FrameworkComponent other :
       {FrameworkComponent::kRenderRequest, FrameworkComponent::kTextureManager, FrameworkComponent::kStyleRecord}) {
    EXPECT_EQ(maco::GetFrameworkComponent(&fw, other), nullptr);
  }
  // The look-up keeps no reference of its own.
  const int32_t count = binder->GetRefCount();
  (void)maco::GetIndoorObserverComponent(&fw);
  // The count was taken after the add, so a reference held by the table cannot upset the
  // comparison.
  EXPECT_EQ(binder->GetRefCount(), count);
  ASSERT_TRUE(vitrel::ServiceTable(&fw).Remove(indoor));
  EXPECT_EQ(maco::GetIndoorObserverComponent(&fw), nullptr);
  fw.Uninit();
}

}  // namespace
