#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "style/card/card_rule_set.h"
#include "style/card/card_style_data_store.h"
#include "style/card/card_style_table.h"

namespace veld {
namespace {

// Readers, interners and writers on a child and its parent at once: ids
// stay unique per text, every read answers a whole record, and the first
// read of a material decodes it exactly once.
TEST(CardStyleDataStoreMtTest, ConcurrentInterningLookUpsAndWrites) {
  auto parent = std::make_shared<CardStyleDataStore>();
  auto store = std::make_shared<CardStyleDataStore>();
  ASSERT_TRUE(store->SetParent(parent));
  // A material message with kind 7: field 1 { field 8 = 7 }.
  const std::vector<uint8_t> material = {0x0a, 0x02, 0x40, 0x07};
  for (int32_t id = 0; id < 16; ++id) parent->AddEncoded(id, material);

  constexpr int kThreads = 4;
  constexpr int kRounds = 400;
  std::vector<std::vector<int32_t>> ids(kThreads, std::vector<int32_t>(kRounds));
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        ids[t][i] = store->Intern("text" + std::to_string(i));
        auto record = std::make_unique<CardStyleBuffer>();
        record->data.assign(8, static_cast<uint8_t>(i));
        store->SetRecord(i % 8, std::move(record));
        CardStyleBufferRef read = store->GetRecord((i + t) % 8);
        if (read && read->data.size() != 8) bad.fetch_add(1);
        auto paired = std::make_unique<CardStylePairedRecord>();
        paired->first.assign(4, 1);
        store->SetPairedRecord(i % 40, std::move(paired));
        if (i % 3 == t % 3) store->RemovePairedRecord((i + 1) % 40);
        (void)store->HasPairedRecord(i % 40);
        CardMaterialRef m = store->GetMaterial(i % 16);
        if (!m || m->kind != 7) bad.fetch_add(1);
        store->AddObject(i % 5, vitrel::SmartPtr<CardStyleObject>::Adopt(new CardStyleElement("e")));
        (void)store->GetObject(i % 7);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(store->StringCount(), static_cast<size_t>(kRounds));
  for (int t = 1; t < kThreads; ++t) EXPECT_EQ(ids[t], ids[0]);
  for (int32_t id = 0; id < 16; ++id) EXPECT_EQ(store->GetMaterial(id).Get(), parent->GetMaterial(id).Get());
}

// Labels of several threads ask for the child tables of their sub-styles
// at once, while others look elements up and compile rules: each child
// source is read once, and every thread gets that one table.
TEST(CardStyleTableMtTest, ChildTablesAskedForAtOnceAreReadOnce) {
  CZvCardStyleTable table;
  constexpr uint16_t kChildren = 6;
  for (uint16_t id = 1; id <= kChildren; ++id) {
    // A sheet of style id `id` with template "t": {1: id, 3: {1: "t", 2: "<div/>"}}.
    const std::string sheet = std::string("\x08") + static_cast<char>(id) + "\x1a\x0b\x0a\x01t\x12\x06<div/>";
    table.addChildSource(id, sheet);
  }
  constexpr int kThreads = 4;
  std::vector<std::vector<const CZvCardStyleTable*>> seen(kThreads);
  std::atomic<int> bad{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round) {
        for (uint16_t id = 1; id <= kChildren; ++id) {
          std::shared_ptr<CZvCardStyleTable> child =
              table.childTable(static_cast<uint16_t>((id + t) % kChildren + 1), round % 2 == 0 || t % 2 == 0);
          if (child && child->findTemplate("t") == nullptr) bad.fetch_add(1);
          (void)table.findElement("e", id);
        }
        if (RuleSetCache::Instance().CompileOrFind("when mt" + std::to_string(round % 5) + " t") == 0) {
          bad.fetch_add(1);
        }
      }
      for (uint16_t id = 1; id <= kChildren; ++id) seen[t].push_back(table.childTable(id, true).get());
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(table.childLoadCount(), static_cast<size_t>(kChildren));
  for (int t = 0; t < kThreads; ++t) {
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kChildren));
    for (const CZvCardStyleTable* child : seen[t]) EXPECT_NE(child, nullptr);
    EXPECT_EQ(seen[t], seen[0]);
  }
}

}  // namespace
}  // namespace veld
