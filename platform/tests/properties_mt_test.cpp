/*
 * Four writers keep replacing one property while four readers fetch it through both forms of
 * GetSystemProperty. A value describes itself, so a reader can judge it without knowing which
 * write it saw. Threads report failure through an atomic flag, which is checked after all have
 * been joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/properties.h"

namespace {

// Writers store values made of one repeated letter whose count tells the
// letter; readers check every value they see is one such whole value.
std::string PropMtValue(int writer, int round) {
  // The length runs from 1 to kPropValueMax - 1, the longest value that fits with its terminator.
  // Writer 1 in round 2 has 31 + 14 = 45 before the modulo.
  int len = 1 + (writer * 31 + round * 7) % static_cast<int>(platform::kPropValueMax - 1);
  return std::string(static_cast<size_t>(len), static_cast<char>('A' + writer));
}

bool PropMtValueWhole(const std::string& value) {
  if (value.empty()) return true;  // cleared
  int writer = value[0] - 'A';
  // The 4 here and the 64 below must match the writer count and the i % 64 of the test, or good
  // values would be rejected.
  if (writer < 0 || writer >= 4) return false;
  for (char c : value) {
    if (c != value[0]) return false;
  }
  // One letter throughout is not enough: the length must also be one that this writer produces in
  // some round.
  for (int round = 0; round < 64; ++round) {
    if (PropMtValue(writer, round).size() == value.size()) return true;
  }
  return false;
}

TEST(PropertiesMtTest, ReadersNeverSeeTornValues) {
  platform::ClearSystemProperties();
  constexpr int kRounds = 3000;
  std::atomic<bool> bad{false};
  std::vector<std::thread> threads;
  for (int w = 0; w < 4; ++w) {
    threads.emplace_back([w] {
      for (int i = 0; i < kRounds; ++i) {
        platform::SetSystemProperty("ro.product.model", PropMtValue(w, i % 64).c_str());
        if (i % 97 == 0) platform::ClearSystemProperty("ro.product.model");
        // Other names come and go while the model is read.
        std::string name = "debug.mt." + std::to_string(w) + "." + std::to_string(i % 16);
        platform::SetSystemProperty(name.c_str(), "1");
      }
    });
  }
  for (int r = 0; r < 4; ++r) {
    threads.emplace_back([&bad] {
      char buffer[platform::kPropValueMax];
      for (int i = 0; i < kRounds; ++i) {
        int len = platform::GetSystemProperty("ro.product.model", buffer, sizeof(buffer));
        // The negative check comes first, so an error code is never converted to a huge size_t
        // length.
        if (len < 0 || !PropMtValueWhole(std::string(buffer, static_cast<size_t>(len))) ||
            !PropMtValueWhole(platform::GetSystemProperty("ro.product.model"))) {
          bad.store(true);
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_FALSE(bad.load());
  // Nothing clears the debug names one by one, so the last writer's sixteenth name must have
  // survived the contention.
  EXPECT_EQ(platform::GetSystemProperty("debug.mt.3.15"), "1");
  platform::ClearSystemProperties();
}

}  // namespace
