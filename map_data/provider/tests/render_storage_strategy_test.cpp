/*
 * Checks how the strategy turns cache items, a file tree and the per-kind configuration into the
 * figures of a clean or GC pass. The pass tests build a small tree with known file sizes, hand
 * over an item through setCacheItems, then let makeCleanStrategyInfo or makeGCStrategyInfo fill a
 * RenderStrategyInfo and compare its sums. The other tests look at the item filter, the validity
 * of single files and the folder list. The clock is frozen, so ages and expiry limits are exact to
 * the millisecond.
 */
#include "map_data/provider/render_storage_strategy.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "map_data/provider/render_storage_config.h"
#include "map_data/provider/tests/render_cache_test_tree.h"

namespace data_engine {
namespace {

using data_engine_test::kRenderCacheNowMs;
using StrategyTree = data_engine_test::RenderCacheTestTree;
constexpr int64_t kStrategyMiB = 1048576;

// maxSize is the size a pass should get down to, in the same unit as the file sizes of the tree.
orvo_app::CacheItem RenderItem(int64_t maxSize) {
  orvo_app::CacheItem item;
  item.path = "map/render";
  item.containerType = orvo_app::kContainerRender;
  item.strategy.maxSize = maxSize;
  return item;
}

class RenderStorageStrategyTest : public ::testing::Test {
 protected:
  RenderStorageConfigManager config;
  // The strategy gets config by address, so config is declared first and outlives it.
  RenderStorageStrategy strategy{&config, [] { return kRenderCacheNowMs; }};
  StrategyTree tree;
};

TEST_F(RenderStorageStrategyTest, OnlyAnItemNamingRenderIsKeptAndTheLastOneWins) {
  orvo_app::CacheItem other = RenderItem(1);
  other.path = "map/tiles";
  strategy.setCacheItems({other});
  // Without a matching item the list still has one entry, a blank one, and both passes answer
  // false.
  ASSERT_EQ(strategy.getCacheItems().size(), 1u);
  EXPECT_EQ(strategy.getCacheItems()[0].path, "");
  RenderStrategyInfo info;
  EXPECT_FALSE(strategy.makeCleanStrategyInfo(tree.root(), nullptr, info));
  EXPECT_FALSE(strategy.makeGCStrategyInfo(tree.root(), nullptr, info));

  orvo_app::CacheItem second = RenderItem(2);
  second.path = "map/render2";
  // The first and the third item both qualify and the later one wins. "map/render2" shows that the
  // path need not equal "map/render".
  strategy.setCacheItems({RenderItem(1), other, second});
  EXPECT_EQ(strategy.getCacheItems()[0].path, "map/render2");
}

TEST_F(RenderStorageStrategyTest, StoreFileVersionsDecideValidityPerKind) {
  struct Case {
    const char* name;
    bool validInKind2;  // file version 6
  };
  // Kind 2 wants the name to end in _v6 right before the extension. In t_v1_v6 the last mark
  // counts, v6a fails because a letter follows the digits, and 99999999999 does not fit a 32-bit
  // integer yet must simply count as invalid.
  const Case cases[] = {
      {"tile_v6.kpz", true},      {"tile_v5.kpz", false}, {"tile_v6a.kpz", false}, {"tile.kpz", false},
      {"tile_v6.kpz.bak", false}, {"t_v1_v6.kpz", true},  {"tile_v.kpz", false},   {"tile_v99999999999.kpz", false},
  };
  const RenderStorageKindConfig versioned = config.getConfigByKind(2);
  const RenderStorageKindConfig unversioned = config.getConfigByKind(10);
  ASSERT_EQ(versioned.fileVersion, 6);
  ASSERT_EQ(unversioned.fileVersion, -1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    orvo_app::FileNode file;
    file.name = c.name;
    file.size = 1;
    file.modifyTime = kRenderCacheNowMs;
    EXPECT_EQ(RenderStorageStrategy::isInvalidFile(file, kRenderCacheNowMs, versioned), !c.validInKind2);
    // A fileVersion of -1 switches the name check off, so even tile.kpz passes for kind 10.
    EXPECT_FALSE(RenderStorageStrategy::isInvalidFile(file, kRenderCacheNowMs, unversioned));
  }
  // Too large or too old is invalid whatever the name.
  orvo_app::FileNode big;
  big.name = "m_v6.kpz";
  // One byte over the limit; the cast widens the count first, so the product is formed in 64 bits.
  big.size = static_cast<uint64_t>(unversioned.maxFileSizeMB) * kStrategyMiB + 1;
  big.modifyTime = kRenderCacheNowMs;
  EXPECT_TRUE(RenderStorageStrategy::isInvalidFile(big, kRenderCacheNowMs, unversioned));
  orvo_app::FileNode old;
  old.name = big.name;
  old.size = 1;
  // One millisecond past the expiry. Adding it back below gives an age of exactly expireHours,
  // which is still valid.
  old.modifyTime = kRenderCacheNowMs - int64_t{unversioned.expireHours} * 3600000 - 1;
  EXPECT_TRUE(RenderStorageStrategy::isInvalidFile(old, kRenderCacheNowMs, unversioned));
  old.modifyTime += 1;
  EXPECT_FALSE(RenderStorageStrategy::isInvalidFile(old, kRenderCacheNowMs, unversioned));
}

TEST_F(RenderStorageStrategyTest, CleanInfoCountsKindsAndUnknownDirectories) {
  tree.file(tree.dir(tree.render(), "dl_sql_lnds_v1"), "a_v6.kpz", 100);  // kind 2, cleaned
  tree.file(tree.dir(tree.render(), "dl_sql_cloudres_v1"), "c.kpz", 40);  // kind 9, not cleaned
  tree.file(tree.dir(tree.render(), "stray"), "x", 7);                    // no kind: invalid
  tree.file(tree.render(), "loose_file", 1000);                           // a plain file: ignored
  strategy.setCacheItems({RenderItem(55)});

  RenderStrategyInfo info;
  ASSERT_TRUE(strategy.makeCleanStrategyInfo(tree.root(), nullptr, info));
  // All directories give 100 + 40 + 7 = 147, without the 1000 of the loose file. Kind 9 stays, so
  // 100 + 7 = 107 can go.
  EXPECT_EQ(info.invalidDirsSize, 7);
  EXPECT_EQ(info.invalidDirs, std::vector<std::string>{"/s/map/render/stray"});
  EXPECT_EQ(info.curTotalSize, 147);
  EXPECT_EQ(info.cleanEstimateSize, 107);
  EXPECT_EQ(info.expectSizeAfterGC, 55);
}

TEST_F(RenderStorageStrategyTest, GcInfoSortsFilesAndClampsTheRatio) {
  orvo_app::FileNode* lnds = tree.dir(tree.render(), "dl_sql_lnds_v1");  // kind 2, collected
  tree.file(lnds, "a_v6.kpz", 600, 5000);
  tree.file(lnds, "b_v5.kpz", 50);                                      // invalid version
  orvo_app::FileNode* smart = tree.dir(tree.render(), "dl_sql_smart");  // kind 14, temporary, not collected
  tree.file(smart, "s.bin", 200);
  strategy.setCacheItems({RenderItem(0)});

  RenderStrategyInfo info;
  ASSERT_TRUE(strategy.makeGCStrategyInfo(tree.root(), nullptr, info));
  // 600 + 50 + 200 = 850 in total, of which the two kind 2 files, 650, can be collected; 850 - 650
  // = 200 has to stay.
  EXPECT_EQ(info.curTotalSize, 850);
  EXPECT_EQ(info.gcEstimateSize, 650);
  EXPECT_EQ(info.minSizeAfterGC, 200);
  EXPECT_EQ(info.expectSizeAfterGC, 200);  // raised to what cannot be collected
  EXPECT_EQ(info.invalidSize, 50);
  ASSERT_EQ(info.invalidFiles.size(), 1u);
  EXPECT_EQ(info.invalidFiles[0].path, "/s/map/render/dl_sql_lnds_v1/b_v5.kpz");
  EXPECT_EQ(info.invalidFiles[0].folderType, 2);
  EXPECT_EQ(info.ignoreSize, 200);
  EXPECT_EQ(info.ignoreDirs, std::vector<std::string>{"/s/map/render/dl_sql_smart"});
  ASSERT_EQ(info.subFolders[2].size(), 1u);
  const RenderSubFloderInfo& sub = info.subFolders[2][0];
  EXPECT_EQ(sub.folderType, 2);
  // The invalid file is listed apart, so the folder counts 600 and not 650. lastUse is in seconds,
  // while modifyTime is in milliseconds.
  EXPECT_EQ(sub.size, 600);
  EXPECT_EQ(sub.lastUse, (kRenderCacheNowMs - 5000) / 1000);
  EXPECT_EQ(sub.keepTime, config.getConfigByKind(2).keepTimeMs);
  // over = 850 - 200 - 50 = 600 of 850 - 0 - (200 + 50) = 600: 100 % becomes 90.
  EXPECT_EQ(info.ratioSizeGC, 90);

  // 3 % over becomes 10.
  RenderStrategyInfo small;
  // The limit is 782, so over = 850 - 782 - 50 = 18, which is 3 % of the 600 that can be
  // collected.
  strategy.setCacheItems({RenderItem(850 - 50 - 18)});
  ASSERT_TRUE(strategy.makeGCStrategyInfo(tree.root(), nullptr, small));
  EXPECT_EQ(small.ratioSizeGC, 10);
  // Nothing over once the invalid files are gone: ratio 0.
  RenderStrategyInfo none;
  // Here over = 850 - 800 - 50 = 0, and the lower bound of 10 must not apply.
  strategy.setCacheItems({RenderItem(800)});
  ASSERT_TRUE(strategy.makeGCStrategyInfo(tree.root(), nullptr, none));
  EXPECT_EQ(none.ratioSizeGC, 0);
}

TEST_F(RenderStorageStrategyTest, OnlyInvalidFilesWithMaxSizeZeroLeaveTheRatioAtZero) {
  orvo_app::FileNode* lnds = tree.dir(tree.render(), "dl_sql_lnds_v1");
  tree.file(lnds, "a_v1.kpz", 300);
  tree.file(lnds, "b.kpz", 300);
  // Both files are invalid for kind 2, so over is 600 - 0 - 600 = 0 and no valid file is left to
  // take a share of. The ratio has to be 0, neither raised to 10 nor the result of a division by
  // zero.
  strategy.setCacheItems({RenderItem(0)});
  RenderStrategyInfo info;
  ASSERT_TRUE(strategy.makeGCStrategyInfo(tree.root(), nullptr, info));
  EXPECT_EQ(info.invalidSize, 600);
  EXPECT_EQ(info.ratioSizeGC, 0);
}

TEST_F(RenderStorageStrategyTest, TheRootFollowsThePreferenceAndTheTreesPresent) {
  StrategyTree external;
  // The sizes 10 and 20 tell which root was measured; 30 would mean both were.
  tree.file(tree.dir(tree.render(), "dl_sql_model_v1"), "m.kpz", 10);
  external.file(external.dir(external.render(), "dl_sql_model_v1"), "m.kpz", 20);
  strategy.setCacheItems({RenderItem(0)});
  struct Case {
    bool prefer;
    bool internal;
    bool external;
    int64_t total;  // -1: no folder
  };
  // The preferred root is used when present, otherwise the other one; with neither the pass
  // answers false.
  const Case cases[] = {
      {true, true, true, 20},  {true, true, false, 10},  {true, false, true, 20},
      {false, true, true, 10}, {false, false, true, 20}, {false, false, false, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.prefer << c.internal << c.external);
    RenderStrategyInfo info;
    // preferExternal is an input and has to be set before the call.
    info.preferExternal = c.prefer;
    const bool found = strategy.makeCleanStrategyInfo(c.internal ? tree.root() : nullptr,
                                                      c.external ? external.root() : nullptr, info);
    EXPECT_EQ(found, c.total >= 0);
    if (found) {
      EXPECT_EQ(info.curTotalSize, c.total);
    }
  }
}

TEST_F(RenderStorageStrategyTest, CacheFoldersNameTheCleanedAndCollectedKinds) {
  strategy.setCacheItems({RenderItem(0)});
  const std::vector<std::string> folders = strategy.getCacheFolders();
  std::vector<uint32_t> kinds;
  // Turns the folder names back into kinds, in the order of getAllConfigs, which has to be
  // ascending to match the expected list.
  for (const auto& record : config.getAllConfigs()) {
    for (const std::string& folder : folders) {
      if (folder == "map/render/" + record.second.name) kinds.push_back(record.first);
    }
  }
  // A folder that matches no configured name would make the counts differ.
  EXPECT_EQ(folders.size(), kinds.size());
  // Kind 9 is absent, in line with the clean test. Kind 14 is present although the GC test does
  // not collect it, so a kind need not be collected to be listed.
  const std::vector<uint32_t> expected = {2,  3,  4,  5,  6,  8,  10, 13, 14, 16, 17, 19,
                                          20, 21, 22, 23, 25, 26, 27, 28, 29, 30, 31, 32};
  EXPECT_EQ(kinds, expected);
}

}  // namespace
}  // namespace data_engine
