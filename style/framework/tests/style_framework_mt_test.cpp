// Concurrency of the style controller and the skin configuration: style
// load tasks create material data, report load states and reload skin
// documents while the logic thread reads.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "style/framework/map_style_controler_impl.h"
#include "style/framework/zv_skin_config.h"

namespace {

constexpr int kThreads = 4;
// With keys 1 to 8 taken in turn, 200 rounds make each thread visit every key 25 times.
constexpr int kRounds = 200;

TEST(StyleFrameworkMtTest, MaterialDataIsCreatedOncePerKey) {
  vitrel::SmartPtr<CMapStyleControlerImpl> controler = vitrel::MakeSmart<CMapStyleControlerImpl>(nullptr);
  controler->InitStyleManagers();
  // Sized before the threads start and never resized. Each thread writes only its own block,
  // thread 2 in round 5 for example slot 405, so the vector needs no lock.
  std::vector<CZvStyleMaterialTable*> seen(kThreads * kRounds, nullptr);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kRounds; ++i) {
        // The threads walk the same keys in the same order, which makes them compete for the first
        // creation of each table.
        const uint16_t key = static_cast<uint16_t>(1 + i % 8);
        seen[t * kRounds + i] = controler->GetOrCreateMaterialTable(key);
        seen[t * kRounds + i]->Prepare(i % 2, static_cast<uint64_t>(i));
        controler->SetLoadState(MakeCustomStyleKey(key), t + 1);
        (void)controler->GetLoadState(MakeCustomStyleKey(key));
      }
    });
  }
  // Joining comes before the comparison, so that the main thread sees every write to the vector.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kRounds; ++i) {
      EXPECT_EQ(seen[t * kRounds + i], controler->FindMaterialTable(static_cast<uint16_t>(1 + i % 8)));
    }
  }
  for (uint16_t key = 1; key <= 8; ++key) {
    // Which thread wrote last is open, so only the range of the written values, 1 to 4, can be
    // checked.
    const int32_t state = controler->GetLoadState(MakeCustomStyleKey(key));
    EXPECT_GE(state, 1);
    EXPECT_LE(state, kThreads);
  }
}

TEST(StyleFrameworkMtTest, BindingWhileReading) {
  vitrel::SmartPtr<CMapStyleControlerImpl> controler = vitrel::MakeSmart<CMapStyleControlerImpl>(nullptr);
  controler->InitStyleManagers();
  std::atomic<bool> done{false};
  std::thread reader([&] {
    while (!done.load()) {
      // The pointer is not dereferenced, because the other thread may rebind or unbind the key at
      // the same moment.
      maco::StyleManager* manager = controler->GetStyleMgr(MakeCustomStyleKey(1));
      (void)manager;
      (void)controler->GetStaticStyleMgr();
    }
  });
  for (int i = 0; i < kRounds; ++i) {
    vitrel::SmartPtr<maco::StyleManager> manager =
        vitrel::MakeSmart<maco::StyleManager>(MakeCustomStyleKey(1), "c", nullptr, static_cast<uint64_t>(i));
    ASSERT_TRUE(controler->BindStyleMgrNode(MakeCustomStyleKey(1), manager.Get()));
    // Rounds 0, 15 and 30 unbind and prune back to back, round 5 prunes while the key is bound,
    // and round 2 binds over an existing binding.
    if (i % 3 == 0) controler->UnBindStyleMgrNode(MakeCustomStyleKey(1));
    if (i % 5 == 0) controler->PruneUnboundNodes();
  }
  done.store(true);
  reader.join();
}

// A reader holds snapshots and strings; a loader replaces the slot over and
// over. Every name the reader sees is one of the two documents' names.
TEST(StyleFrameworkMtTest, SkinReloadsNeverChangeWhatAReaderHolds) {
  CZvSkinConfigManager manager;
  const std::string documents[2] = {
      R"({"data": [{"mapmode": 0, "maptime": 0, "mapstate": 0, "stylefile": "first"}]})",
      R"({"data": [{"mapmode": 0, "maptime": 0, "mapstate": 0, "stylefile": "second"}]})",
  };
  auto load = [&](int which) {
    manager.SetDataWithBuffer(reinterpret_cast<const uint8_t*>(documents[which].data()),
                              static_cast<int32_t>(documents[which].size()), 0);
  };
  // Loaded before the reader starts; otherwise its first lookup could find no name and count as
  // bad.
  load(0);
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::thread reader([&] {
    while (!done.load()) {
      // The shared pointer keeps the snapshot alive, and entry points into it. A null snapshot is
      // tolerated.
      std::shared_ptr<const CZvSkinConfig> held = manager.GetConfig(2);
      const CZvSkinConfigEntry* entry = held != nullptr ? held->FindEntry(0, 0, 0) : nullptr;
      const std::string before = entry != nullptr ? entry->fileNames.at(kSkinStyleTypeBase) : std::string();
      // Only slot 0 is ever loaded, yet the lookup by slot 1 must still give a name from that
      // document.
      const std::string name = manager.FindStyleFileName(1, 0, 0, 0, kSkinStyleTypeBase);
      if (name != "first_s_25" && name != "second_s_25") bad.fetch_add(1);
      if (entry != nullptr && entry->fileNames.at(kSkinStyleTypeBase) != before) bad.fetch_add(1);
    }
  });
  for (int i = 0; i < kRounds; ++i) load(i % 2);
  done.store(true);
  reader.join();
  EXPECT_EQ(bad.load(), 0);
}

}  // namespace
