/*
 * Checks a registry that maps nonzero int64_t ids to shared objects: add gives an id, find looks
 * it up and remove takes the entry out. One test follows ids through their life, the other the
 * lifetime of the object behind an id.
 */
#include "jni/values/handle_registry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(HandleRegistryTest, IdsAreNeverZeroNorReusedAndUnknownIdsFindNothing) {
  orvo_jni::HandleRegistry<std::string> registry;
  EXPECT_EQ(registry.add(nullptr), 0);
  const int64_t a = registry.add(std::make_shared<std::string>("a"));
  const int64_t b = registry.add(std::make_shared<std::string>("b"));
  EXPECT_NE(a, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(*registry.find(a), "a");

  // Removal hands the object out once; the id then finds nothing, and no
  // later object gets it.
  std::shared_ptr<std::string> removed = registry.remove(a);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(*removed, "a");
  EXPECT_EQ(registry.remove(a), nullptr);
  EXPECT_EQ(registry.find(a), nullptr);
  const int64_t c = registry.add(std::make_shared<std::string>("c"));
  EXPECT_NE(c, a);
  EXPECT_NE(c, b);

  // c + 1000 is far past the last id given out, and 0 is what add answers for null.
  for (int64_t madeUp : {int64_t{0}, int64_t{-1}, c + 1000, int64_t{0x7f00deadbeef}}) {
    EXPECT_EQ(registry.find(madeUp), nullptr) << madeUp;
  }
  // Only b and c are left, as the null add stored nothing.
  EXPECT_EQ(registry.size(), 2u);
}

TEST(HandleRegistryTest, AnObjectRemovedDuringAUseLivesUntilTheUseEnds) {
  orvo_jni::HandleRegistry<std::string> registry;
  const int64_t id = registry.add(std::make_shared<std::string>("map"));
  std::shared_ptr<std::string> inUse = registry.find(id);
  std::weak_ptr<std::string> watch = inUse;
  registry.remove(id);
  EXPECT_FALSE(watch.expired());
  inUse.reset();
  EXPECT_TRUE(watch.expired());
}

}  // namespace
