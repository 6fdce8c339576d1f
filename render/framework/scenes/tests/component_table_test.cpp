#include "render/framework/scenes/component_table.h"

#include <gtest/gtest.h>

#include <memory>

#include "render/framework/scenes/module_registry.h"
#include "render/framework/scenes/scene.h"

namespace {

using vitrel::Component;
using vitrel::ComponentHost;
using vitrel::ComponentObject;
using vitrel::ComponentTable;
using vitrel::kRefCountBias;
using vitrel::MakeSmart;
using vitrel::SmartPtr;

constexpr uint32_t kFirstKey = 1;
constexpr uint32_t kSecondKey = 0x80000002u;

// A component that counts its own destruction.
class Probe : public Component {
 public:
  explicit Probe(int* deleted) : deleted_(deleted) {}
  ~Probe() override { ++*deleted_; }

 private:
  int* deleted_;
};

TEST(ComponentTableTest, AddRefusesNullAndTakenIdsAndHoldsOneReference) {
  for (bool locked : {false, true}) {
    SmartPtr<ComponentTable> table = MakeSmart<ComponentTable>(locked);
    EXPECT_EQ(table->IsLocked(), locked);
    EXPECT_TRUE(table->Attach(nullptr));
    SmartPtr<ComponentHost> a = MakeSmart<ComponentHost>();
    SmartPtr<ComponentHost> b = MakeSmart<ComponentHost>();
    EXPECT_FALSE(table->Add(1, nullptr));
    EXPECT_TRUE(table->Add(1, a.Get()));
    EXPECT_FALSE(table->Add(1, b.Get()));
    EXPECT_EQ(b->GetRefCount(), kRefCountBias);
    EXPECT_EQ(a->GetRefCount(), kRefCountBias + 1);
    EXPECT_EQ(table->Find(1).Get(), a.Get());
    EXPECT_FALSE(table->Find(2));
    EXPECT_TRUE(table->Add(2, b.Get()));
    EXPECT_EQ(table->Count(), 2u);
    EXPECT_TRUE(table->Remove(1));
    EXPECT_FALSE(table->Remove(1));
    EXPECT_EQ(a->GetRefCount(), kRefCountBias);
    table = nullptr;
    EXPECT_EQ(b->GetRefCount(), kRefCountBias);
  }
}

TEST(ComponentHostTest, ComponentsShareTheHostsCountAndTheHostKeyAnswersTheHost) {
  for (bool locked : {false, true}) {
    int deleted = 0;
    SmartPtr<ComponentHost> host = MakeSmart<ComponentHost>(locked);
    std::unique_ptr<Component> owned = std::make_unique<Probe>(&deleted);
    Component* probe = owned.get();
    ASSERT_TRUE(host->AddComponent(kFirstKey, owned));
    EXPECT_EQ(owned, nullptr);
    EXPECT_EQ(probe->GetHost(), host.Get());

    // The host key, asked of the component, answers the host with a new
    // reference; so does the host asked directly.
    SmartPtr<ComponentObject> self = probe->QueryComponent(ComponentObject::kHostKey);
    EXPECT_EQ(dynamic_cast<ComponentHost*>(self.Get()), host.Get());
    EXPECT_EQ(host->GetRefCount(), kRefCountBias + 1);
    SmartPtr<ComponentObject> again = host->QueryComponent(ComponentObject::kHostKey);
    EXPECT_EQ(host->GetRefCount(), kRefCountBias + 2);
    again = nullptr;
    self = nullptr;
    EXPECT_EQ(host->GetRefCount(), kRefCountBias);

    // A component found by key counts on the host, and a held component
    // keeps the host (and itself) alive after the last host reference goes.
    SmartPtr<Probe> found = vitrel::QueryComponentAs<Probe>(host.Get(), kFirstKey);
    EXPECT_EQ(found.Get(), probe);
    EXPECT_EQ(host->GetRefCount(), kRefCountBias + 1);
    EXPECT_FALSE(vitrel::QueryComponentAs<Probe>(host.Get(), kSecondKey));
    EXPECT_FALSE(vitrel::QueryComponentAs<Probe>(nullptr, kFirstKey));
    EXPECT_EQ(host->GetRefCount(), kRefCountBias + 1);
    host = nullptr;
    EXPECT_EQ(deleted, 0);
    found = nullptr;  // the last reference: host and component go
    EXPECT_EQ(deleted, 1);
  }
}

TEST(ComponentHostTest, AddComponentKeepsTheFirstAndRefusedComponentsStayWithTheCaller) {
  int deleted = 0;
  SmartPtr<ComponentHost> host = MakeSmart<ComponentHost>();
  std::unique_ptr<Component> first = std::make_unique<Probe>(&deleted);
  std::unique_ptr<Component> second = std::make_unique<Probe>(&deleted);
  Component* kept = first.get();
  EXPECT_TRUE(host->AddComponent(kFirstKey, first));
  EXPECT_FALSE(host->AddComponent(kFirstKey, second));
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetHost(), nullptr);
  EXPECT_EQ(host->GetComponent(kFirstKey), kept);
  EXPECT_FALSE(host->AddComponent(kSecondKey, static_cast<Component*>(nullptr)));
  // A component that already has a host cannot join another key or host.
  EXPECT_FALSE(host->AddComponent(kSecondKey, kept));
  SmartPtr<ComponentHost> other = MakeSmart<ComponentHost>();
  EXPECT_FALSE(other->AddComponent(kFirstKey, kept));
  EXPECT_EQ(host->GetComponentCount(), 1u);
  EXPECT_EQ(other->GetComponentCount(), 0u);

  // Without a host a component answers nothing and ignores references.
  EXPECT_FALSE(second->QueryComponent(ComponentObject::kHostKey));
  second->AddRef();
  second->Release();
  second.reset();
  EXPECT_EQ(deleted, 1);
  host = nullptr;
  EXPECT_EQ(deleted, 2);
}

TEST(ComponentHostTest, AttachSceneStoresTheScene) {
  SmartPtr<ComponentHost> host = MakeSmart<ComponentHost>();
  SmartPtr<vitrel::Scene> scene = MakeSmart<vitrel::Scene>();
  host->AttachScene(scene.Get());
  EXPECT_EQ(host->GetScene(), scene.Get());
}

// A creator that makes counted objects and counts its calls.
class CountingCreator : public vitrel::Creator {
 public:
  vitrel::RefCounted* Create(uint32_t argument) override {
    last_argument = argument;
    ++calls;
    return MakeSmart<vitrel::RefCounted>().Detach();
  }
  uint32_t last_argument = 0;
  int calls = 0;
};

TEST(ModuleRegistryTest, RegisterKeepsTheFirstModuleAndQueryInterfaceCreatesByKey) {
  vitrel::ModuleRegistry registry;
  SmartPtr<vitrel::InterfaceModule> module = MakeSmart<vitrel::InterfaceModule>();
  SmartPtr<vitrel::InterfaceModule> late = MakeSmart<vitrel::InterfaceModule>();
  SmartPtr<CountingCreator> creator = MakeSmart<CountingCreator>();
  ASSERT_TRUE(module->GetCreators()->Register(7, creator.Get()));

  EXPECT_FALSE(registry.Register(3, nullptr));
  EXPECT_TRUE(registry.Register(3, module.Get()));
  EXPECT_FALSE(registry.Register(3, late.Get()));
  EXPECT_EQ(registry.Find(3).Get(), module.Get());
  EXPECT_FALSE(registry.Find(4));
  EXPECT_EQ(module->GetRefCount(), kRefCountBias + 1);
  EXPECT_EQ(late->GetRefCount(), kRefCountBias);

  SmartPtr<vitrel::RefCounted> made = vitrel::QueryInterface(&registry, 3, 7, 42);
  ASSERT_TRUE(made);
  EXPECT_EQ(made->GetRefCount(), kRefCountBias);  // the caller's reference only
  EXPECT_EQ(creator->last_argument, 42u);

  // A missing creator, module or registry gives null; the module's count is
  // back where it was.
  EXPECT_FALSE(vitrel::QueryInterface(&registry, 3, 8, 0));
  EXPECT_FALSE(vitrel::QueryInterface(&registry, 4, 7, 0));
  EXPECT_FALSE(vitrel::QueryInterface(nullptr, 3, 7, 0));
  EXPECT_EQ(module->GetRefCount(), kRefCountBias + 1);
  EXPECT_EQ(creator->calls, 1);
  EXPECT_EQ(vitrel::ModuleRegistry::Get(), vitrel::ModuleRegistry::Get());
}

}  // namespace
