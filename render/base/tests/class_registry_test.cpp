/*
 * Exercises ClassRegistry, which maps names to creator functions and returns what they make in a
 * SmartPtr. The first test uses a local registry to cover registration, refusals and creation; the
 * second uses the process-wide one, whose entries stay after the test. Two empty classes serve as
 * distinguishable products.
 */
#include "render/base/class_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vitrel::ClassRegistry;
using vitrel::RefCounted;
using vitrel::SmartPtr;

class First : public RefCounted {};
class Second : public RefCounted {};

// Returns a raw object whose initial reference passes to the caller.
RefCounted* MakeFirst() { return new First(); }
RefCounted* MakeSecond() { return new Second(); }
RefCounted* MakeNothing() { return nullptr; }

TEST(ClassRegistryTest, KeepsTheFirstCreatorOfANameAndRefusesBadEntries) {
  ClassRegistry registry;
  EXPECT_TRUE(registry.RegisterLayoutNodeCreator("node", &MakeFirst));
  EXPECT_FALSE(registry.RegisterLayoutNodeCreator("node", &MakeSecond));
  EXPECT_FALSE(registry.RegisterLayoutNodeCreator(nullptr, &MakeSecond));
  EXPECT_FALSE(registry.RegisterLayoutNodeCreator("", &MakeSecond));
  EXPECT_FALSE(registry.RegisterLayoutNodeCreator("other", nullptr));
  // None of the four refused calls may leave an entry behind.
  EXPECT_EQ(registry.Count(), 1u);
  EXPECT_EQ(registry.Find("node"), &MakeFirst);
  EXPECT_EQ(registry.Find("missing"), nullptr);
  EXPECT_EQ(registry.Find(nullptr), nullptr);

  SmartPtr<RefCounted> made = registry.Create("node");
  ASSERT_TRUE(made);
  // The dynamic type shows that the refused second registration did not replace the creator.
  EXPECT_NE(dynamic_cast<First*>(made.Get()), nullptr);
  // The creator's reference was adopted: this holder is the only one.
  EXPECT_EQ(made->GetRefCount(), vitrel::kRefCountBias);
  EXPECT_FALSE(registry.Create("missing"));

  // Registration does not run the creator, so one that returns null is accepted, and Create then
  // gives an empty pointer.
  EXPECT_TRUE(registry.RegisterLayoutNodeCreator("empty", &MakeNothing));
  EXPECT_FALSE(registry.Create("empty"));
}

TEST(ClassRegistryTest, TheProcessWideRegistryIsOneObject) {
  ClassRegistry* registry = ClassRegistry::Get();
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry, ClassRegistry::Get());
  // A name of its own on every run: the registry outlives the test, and a
  // name registers once.
  static int run = 0;
  const std::string name = "class_registry_test.first." + std::to_string(++run);
  EXPECT_TRUE(registry->RegisterLayoutNodeCreator(name.c_str(), &MakeFirst));
  EXPECT_EQ(ClassRegistry::Get()->Find(name.c_str()), &MakeFirst);
}

}  // namespace
