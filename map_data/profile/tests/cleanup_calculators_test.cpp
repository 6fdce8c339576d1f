/*
 * Checks the clean-up arithmetic on small tables built by hand, without a profiler. The
 * calculators form a chain over one table: read frequencies give userWeight, this joins size and
 * priority in weight, and weight splits a storage limit into keepSize and cleanSize. Each test
 * fills in the fields that an earlier step would have written. The loss of a cycle is computed
 * apart from the table.
 */
#include "map_data/profile/cleanup_calculators.h"

#include <gtest/gtest.h>

#include <vector>

namespace veld {
namespace mapdata {
namespace {

constexpr int64_t kMiB = 1048576;

CacheDataTypeCleanupInfo Entry(uint32_t type, int64_t size, int32_t priority, float userWeight = 0) {
  CacheDataTypeCleanupInfo info;
  info.dataType = type;
  info.currentSize = size;
  info.priority = priority;
  info.userWeight = userWeight;
  return info;
}

TEST(CleanupCalculatorsTest, CleanupKeepsTheWeightedShare) {
  struct Case {
    float weight;
    int64_t current;
    int64_t keep;
    int64_t clean;
  };
  // With the limit of 200 MiB, weight 0.25 allows 50 MiB, so half of the stored 100 goes. Weight 1
  // allows 200, which is cut to the 100 stored.
  const Case cases[] = {
      {0.25f, 100 * kMiB, 50 * kMiB, 50 * kMiB},
      {1.0f, 100 * kMiB, 100 * kMiB, 0},  // the share exceeds what is stored
      {0.0f, 100 * kMiB, 0, 0},           // no weight: nothing cleaned
      {0.5f, 0, 0, 0},
  };
  DataTypeCleanupCalculator calculator;
  for (const Case& c : cases) {
    CleanupTable table;
    table[1] = Entry(1, c.current, 9);
    table[1].weight = c.weight;
    calculator.calculatorCleanup(200 * kMiB, table);
    EXPECT_EQ(table[1].keepSize, c.keep) << c.weight;
    EXPECT_EQ(table[1].cleanSize, c.clean) << c.weight;
  }
}

TEST(CleanupCalculatorsTest, WeightsCombineUserSizeAndPriority) {
  DataTypeWeightCalculator calculator;
  CleanupTable table;
  // Sizes are scaled between the smallest and the largest: 100 becomes 0 and 300 becomes 1. The
  // empty type 57 stays out of that range, or 100 would become a third. Its user weight of 1.0
  // does not help it either.
  table[1] = Entry(1, 100, 9, 0.5f);
  table[39] = Entry(39, 300, 1, 0.5f);
  table[57] = Entry(57, 0, 3, 1.0f);
  calculator.updateDataTypeWeightNormalized(table);
  // 1: 0.2 x 0 + 0.5 x 0.5 + 0.3 x 1 = 0.55; 39: 0.2 + 0.25 + 0 = 0.45;
  // 57 has no size: 0.01. The sum 1.01 normalises them.
  EXPECT_NEAR(table[1].weight, 0.55f / 1.01f, 1e-6);
  EXPECT_NEAR(table[39].weight, 0.45f / 1.01f, 1e-6);
  EXPECT_NEAR(table[57].weight, 0.01f / 1.01f, 1e-6);

  // Without any size every type weighs the same and nothing is cleaned.
  CleanupTable empty;
  // The priorities differ on purpose; they must not matter when nothing is stored.
  for (uint32_t type : {1u, 36u, 37u, 39u}) empty[type] = Entry(type, 0, static_cast<int32_t>(type));
  calculator.updateDataTypeWeightNormalized(empty);
  DataTypeCleanupCalculator().calculatorCleanup(100 * kMiB, empty);
  for (const auto& entry : empty) {
    EXPECT_FLOAT_EQ(entry.second.weight, 0.25f);
    EXPECT_EQ(entry.second.cleanSize, 0);
  }

  // Equal sizes and priorities take the middle.
  CleanupTable even;
  // With a single entry the smallest and largest are equal, and scaling by their distance would
  // divide by zero. The middle value keeps the sum above zero, so the entry normalises to 1.
  even[1] = Entry(1, 10, 5, 0);
  calculator.setAlpha(0);
  calculator.setBeta(1);
  calculator.setGamma(0);
  calculator.updateDataTypeWeightNormalized(even);
  EXPECT_FLOAT_EQ(even[1].weight, 1.0f);

  CleanupTable none;
  calculator.updateDataTypeWeightNormalized(none);
  EXPECT_TRUE(none.empty());
}

TEST(CleanupCalculatorsTest, UserWeightsAreSharesOfTheFrequency) {
  std::vector<int32_t> asked;
  UserFrequencyTable frequencies;
  UserDataWeightCalculator calculator([&](int32_t days, UserFrequencyTable& out) {
    asked.push_back(days);
    out = frequencies;
  });
  CleanupTable table;
  table[1] = Entry(1, 0, 9);
  table[36] = Entry(36, 0, 5);
  table[37] = Entry(37, 0, 5, 0.7f);

  // The days are held within 1 to 30: 45 is asked for as 30, and 0 as 1.
  calculator.updateUserWeight(table, 45);
  calculator.updateUserWeight(table, 0);
  EXPECT_EQ(asked, (std::vector<int32_t>{30, 1}));
  for (const auto& entry : table) EXPECT_FLOAT_EQ(entry.second.userWeight, 1.0f / 3) << "nothing read";

  frequencies[1].frequency = 3;
  frequencies[36].frequency = 1;
  frequencies[99].frequency = 4;  // no entry of its own, but in the sum
  // Set again because the equal shares above replaced it.
  table[37].userWeight = 0.7f;
  calculator.updateUserWeight(table, 7);
  // The sum is 3 + 1 + 4 = 8.
  EXPECT_FLOAT_EQ(table[1].userWeight, 3.0f / 8);
  EXPECT_FLOAT_EQ(table[36].userWeight, 1.0f / 8);
  EXPECT_FLOAT_EQ(table[37].userWeight, 0.7f) << "without a frequency the weight stays";
}

TEST(CleanupCalculatorsTest, LossOfACycle) {
  LossCalculator loss;
  // 10 / 40 and 5 / 20 are both a quarter, so the terms are 1 + 0.25 + 0.4 = 1.65.
  EXPECT_FLOAT_EQ(loss.calculateLoss(10, 40, 5, 20, 99, 0.5f), 4.0f * 0.25f + 1.0f * 0.25f + 0.8f * 0.5f);
  // An empty total adds nothing instead of dividing by zero.
  EXPECT_FLOAT_EQ(loss.calculateLoss(10, 0, 5, 0, 0, 1.0f), 0.0f);
}

}  // namespace
}  // namespace mapdata
}  // namespace veld
