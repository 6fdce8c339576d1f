#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "map_data/paths/data_source_info.h"
#include "map_data/paths/data_source_registry.h"

namespace {

// Writers register and remove their own sources while readers look ids up:
// every id is handed out to one writer at a time, and a reader sees either
// nothing or a whole record.
TEST(DataSourceRegistryMtTest, ConcurrentRegistrationsNeverShareAnIdAndReadersSeeWholeRecords) {
  veld::DataSourceRegistry registry;
  constexpr int kWriters = 3;
  constexpr int kRounds = 200;
  std::atomic<bool> writing{true};
  std::atomic<int> failures{0};

  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    writers.emplace_back([&registry, &failures, w]() {
      const std::string name = "writer" + std::to_string(w);
      const std::string file = "f" + std::to_string(w) + ".kpz";
      for (int round = 0; round < kRounds; ++round) {
        veld::DataSourceInfo info;
        info.setName(name.c_str());
        info.setLocation(nullptr, file.c_str());
        info.setTable(100 + w, "sfcTable", "key", "blob");
        int32_t id = 0;
        if (!registry.registerSource(&info, &id)) {
          ++failures;
          continue;
        }
        if (registry.getFileName(id) != file || registry.getDataType(id) != 100 + w) ++failures;
        if (!registry.unregisterSource(id)) ++failures;
      }
    });
  }
  std::thread reader([&]() {
    while (writing.load()) {
      for (int32_t id = 1; id <= veld::DataSourceRegistry::kLastId; ++id) {
        const std::string file = registry.getFileName(id);
        if (!file.empty() && (file.size() != 6 || file[0] != 'f')) ++failures;
      }
    }
  });
  for (std::thread& t : writers) t.join();
  writing.store(false);
  reader.join();
  EXPECT_EQ(failures.load(), 0);
  EXPECT_EQ(registry.findIdByName("writer0"), 0);
  EXPECT_LE(registry.getHighestId(), veld::DataSourceRegistry::kLastId);
}

}  // namespace
