/*
 * Checks that a component table and a component host refuse null and taken keys, hold exactly one
 * reference to each component they accept, and give it back on removal or when they are destroyed.
 * The host test also follows a scene from the host to its components.
 */
#include "render/framework/component_table.h"

#include <gtest/gtest.h>

#include "render/framework/scene.h"

namespace {

using vitrel::Component;
using vitrel::ComponentHost;
using vitrel::ComponentKey;
using vitrel::ComponentTable;
using vitrel::kRefCountBias;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

// The host takes keys by address, so they live at file scope and outlast every host.
const ComponentKey kFirstKey{"first"};
const ComponentKey kSecondKey{"second"};

TEST(ComponentTableTest, AddRefusesNullAndTakenIdsAndHoldsOneReference) {
  // The table must behave the same with and without its lock.
  for (bool locked : {false, true}) {
    SmartPtr<ComponentTable> table = MakeSmart<ComponentTable>(locked);
    EXPECT_EQ(table->IsLocked(), locked);
    EXPECT_TRUE(table->Attach(nullptr));
    SmartPtr<Component> a = MakeSmart<Component>();
    SmartPtr<Component> b = MakeSmart<Component>();
    EXPECT_FALSE(table->Add(1, nullptr));
    EXPECT_TRUE(table->Add(1, a.Get()));
    EXPECT_FALSE(table->Add(1, b.Get()));
    // A refused component gains no reference.
    EXPECT_EQ(b->GetRefCount(), kRefCountBias);
    EXPECT_EQ(a->GetRefCount(), kRefCountBias + 1);
    // The SmartPtr that Find returns ends with this statement, so it does not disturb the later
    // counts.
    EXPECT_EQ(table->Find(1).Get(), a.Get());
    EXPECT_FALSE(table->Find(2));
    EXPECT_TRUE(table->Add(2, b.Get()));
    EXPECT_EQ(table->Count(), 2u);
    EXPECT_TRUE(table->Remove(1));
    EXPECT_FALSE(table->Remove(1));
    EXPECT_EQ(a->GetRefCount(), kRefCountBias);
    // Destroys the table while `b` is still in it, which must release `b`.
    table = nullptr;
    EXPECT_EQ(b->GetRefCount(), kRefCountBias);
  }
}

TEST(ComponentHostTest, AddComponentRefusesTakenKeysAndSceneReachesEveryComponent) {
  SmartPtr<ComponentHost> host = MakeSmart<ComponentHost>();
  SmartPtr<Component> a = MakeSmart<Component>();
  SmartPtr<Component> b = MakeSmart<Component>();
  EXPECT_TRUE(host->AddComponent(&kFirstKey, a.Get()));
  EXPECT_FALSE(host->AddComponent(&kFirstKey, b.Get()));
  EXPECT_FALSE(host->AddComponent(nullptr, b.Get()));
  EXPECT_FALSE(host->AddComponent(&kSecondKey, nullptr));
  // A host that held a reference to itself could never reach its last release.
  EXPECT_FALSE(host->AddComponent(&kSecondKey, host.Get()));
  EXPECT_EQ(b->GetRefCount(), kRefCountBias);
  EXPECT_TRUE(host->AddComponent(&kSecondKey, b.Get()));
  EXPECT_EQ(host->GetComponentCount(), 2u);
  EXPECT_EQ(host->FindComponent(&kSecondKey).Get(), b.Get());

  SmartPtr<vitrel::Scene> scene = MakeSmart<vitrel::Scene>();
  // Both components were added before the scene, so the host has to pass it on to them.
  host->AttachScene(scene.Get());
  EXPECT_EQ(host->GetScene(), scene.Get());
  EXPECT_EQ(a->GetScene(), scene.Get());
  EXPECT_EQ(b->GetScene(), scene.Get());

  EXPECT_TRUE(host->RemoveComponent(&kFirstKey));
  EXPECT_EQ(a->GetRefCount(), kRefCountBias);
  // The host goes with `b` still attached and must release it.
  host = nullptr;
  EXPECT_EQ(b->GetRefCount(), kRefCountBias);
}

}  // namespace
