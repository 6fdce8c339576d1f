/*
 * Two stress tests run real threads against shared style objects and count bad results in atomics.
 * In the first, four threads query one rule manager and expect correct values from a single parse.
 * In the second, a writer replaces the records of two slots while a reader looks them up by id.
 * The totals are asserted after the threads are joined.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "map_base/core/style/style_record_registry.h"
#include "map_base/core/style/style_rule_manager.h"

namespace {

using vitrel::MakeSmart;
using vitrel::SmartPtr;

TEST(StyleRulesMtTest, ConcurrentFirstQueriesParseOnce) {
  SmartPtr<maco::StyleRuleManager> manager = MakeSmart<maco::StyleRuleManager>();
  std::atomic<int32_t> parses{0};
  manager->SetRulesParser([&](const uint8_t*, size_t, maco::StyleRuleManager* m) {
    parses.fetch_add(1);
    maco::StyleRuleItem item;
    item.ruleId = 3;
    item.value = 0x500000006ull;
    m->AddRules(1, &item, 1);
    const uint8_t zoom[] = {1, 2};
    m->AddZoomRule(3, zoom, sizeof(zoom));
  });
  manager->SetZoomMapParser([](maco::StyleMinZoomRuleItem* item) { item->zoomMap.Insert(1, 14.0f, true); });
  const uint8_t data[] = {1};
  manager->SetRulesData(data, sizeof(data));

  std::vector<std::thread> threads;
  std::atomic<int32_t> wrong{0};
  for (int t = 0; t < 4; ++t) {
    // Each thread makes 200 passes of two queries, so 1600 lookups in total must be served by one
    // parser call.
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        if (manager->GetRule(1, 3, nullptr, nullptr, nullptr, 0) != 0x500000006ull) wrong.fetch_add(1);
        float zoom = 0;
        if (!manager->GetMinZoom(3, 1, &zoom) || zoom != 14.0f) wrong.fetch_add(1);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(parses.load(), 1);
  EXPECT_EQ(wrong.load(), 0);
}

TEST(StyleRulesMtTest, ReadersSeeWholeSlotsWhileRecordsAreReplaced) {
  SmartPtr<maco::StyleRecordRegistry> registry = MakeSmart<maco::StyleRecordRegistry>();
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int round = 0; round < 300; ++round) {
      std::vector<SmartPtr<maco::StyleRecord>> owned;
      std::vector<maco::StyleRecord*> records;
      for (uint64_t id = 0; id < 8; ++id) {
        owned.push_back(MakeSmart<maco::StyleRecord>());
        // The id block cycles by three and the slot by two, so each block reaches both slots.
        // Round 4, for example, writes ids 8 to 15 into slot 0.
        owned.back()->SetId(id + static_cast<uint64_t>(round % 3) * 8);
        records.push_back(owned.back().Get());
      }
      registry->SetRecords(round % 2, records.data(), static_cast<int32_t>(records.size()));
    }
    done.store(true);
  });
  std::atomic<int32_t> mismatches{0};
  std::thread reader([&] {
    while (!done.load()) {
      for (uint64_t id = 0; id < 24; ++id) {
        int32_t row = registry->FindIndex(id);
        for (int slot = 0; slot < 2; ++slot) {
          // A null record is accepted, since a slot may not be filled yet. The counted reference
          // keeps the record alive while its id is compared.
          SmartPtr<maco::StyleRecord> record = registry->GetRefAt(row, slot);
          if (record && record->GetId() != id) mismatches.fetch_add(1);
        }
      }
    }
  });
  writer.join();
  reader.join();
  EXPECT_EQ(mismatches.load(), 0);
  // Three blocks of eight ids give 24 rows: replacing records must neither drop nor duplicate a
  // row.
  EXPECT_EQ(registry->GetRowCount(), 24);
}

}  // namespace
