/*
 * Checks the lmkv loader against real files in a scratch directory, through two small helpers that
 * wrap reads and writes of strings. The parameterised tests run once for the plain and once for
 * the index kind and cover what both share: keys, batches, deletion and clean-up of unused files.
 * The separate tests cover where the kinds differ, namely whether values outlive the loader, and
 * what happens without a directory or with a kind the class does not serve.
 */
#include "map_data/loader/lmkv_blob_loader.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "map_data/loader/tests/loader_test_support.h"
#include "map_data/provider/data_manager.h"
#include "qtk/file.h"
#include "qtk/path.h"

namespace fsdata {
namespace {

using fsdata_test::ScratchProvider;

// A data type with a directory of its own ("cache_sql_font").
constexpr veld::DataType kType = 96;

std::string readValue(MapDataLoader& loader, const std::string& file, uint64_t key) {
  veld::TileDataBuffer out;
  if (!loader.getBlobData(kType, file, key, out)) return "<none>";
  EXPECT_EQ(kType, out.dataType);
  std::string text(reinterpret_cast<const char*>(out.data), static_cast<size_t>(out.size));
  free(out.data);  // the caller owns what a read hands back
  return text;
}

bool write(MapDataLoader& loader, const std::string& file, uint64_t key, const std::string& bytes) {
  veld::TileDataBuffer in;
  // The buffer's pointer is not const, hence the cast. It borrows the string's memory, so it must
  // not be freed and is good only during the call.
  in.data = reinterpret_cast<uint8_t*>(const_cast<char*>(bytes.data()));
  in.size = static_cast<int32_t>(bytes.size());
  in.dataType = kType;
  return loader.addBlobData(kType, file, key, in);
}

// The parameter is the storage kind. The scratch directories belong to the fixture and so outlive
// any loader a test body creates.
class LmkvBlobLoaderTest : public ::testing::TestWithParam<int32_t> {
 protected:
  // A fatal failure here keeps the test body from running without a scratch directory.
  void SetUp() override { ASSERT_FALSE(scratch_.dir().path().empty()); }
  std::unique_ptr<LmkvBlobLoader> make() {
    return std::make_unique<LmkvBlobLoader>(GetParam(), kType, &scratch_.manager());
  }
  std::string typeDir() { return scratch_.typeDir(kType); }

  ScratchProvider scratch_;
};

TEST_P(LmkvBlobLoaderTest, WritesReadsAndDeletesKeys) {
  auto loader = make();
  EXPECT_EQ(kMapDataLoaderKindLmkv, loader->loaderKind());
  ASSERT_TRUE(write(*loader, "a.db", 1, "one"));
  // This key is 2^64 - 16, above the signed 64-bit range, so it would show a key cut to fewer bits
  // or mixed up with key 1.
  ASSERT_TRUE(write(*loader, "a.db", 0xFFFFFFFFFFFFFFF0ull, std::string(300, 'x')));
  EXPECT_EQ("one", readValue(*loader, "a.db", 1));
  EXPECT_EQ(std::string(300, 'x'), readValue(*loader, "a.db", 0xFFFFFFFFFFFFFFF0ull));
  EXPECT_TRUE(loader->hasBlobData(kType, "a.db", 1));
  EXPECT_FALSE(loader->hasBlobData(kType, "b.db", 1));  // another file, another store
  EXPECT_TRUE(qtk::PathExists((typeDir() + "/a.db").c_str()));

  // Writing a buffer without data succeeds and removes the key, as the next two checks show.
  veld::TileDataBuffer empty;
  EXPECT_TRUE(loader->addBlobData(kType, "a.db", 1, empty));
  EXPECT_FALSE(loader->hasBlobData(kType, "a.db", 1));
  EXPECT_EQ("<none>", readValue(*loader, "a.db", 1));

  std::string b = "bee", c = "sea";
  // The batch only points into b and c, so both strings must stay alive and unchanged until
  // addBlobDatas has returned.
  TileDataBufferMap batch;
  batch[10].data = reinterpret_cast<uint8_t*>(&b[0]);
  batch[10].size = 3;
  batch[11].data = reinterpret_cast<uint8_t*>(&c[0]);
  batch[11].size = 3;
  ASSERT_TRUE(loader->addBlobDatas(kType, "a.db", batch));
  EXPECT_TRUE(loader->flushBlobData(kType, "a.db"));
  EXPECT_EQ("bee", readValue(*loader, "a.db", 10));
  EXPECT_EQ("sea", readValue(*loader, "a.db", 11));
}

TEST_P(LmkvBlobLoaderTest, DeletingFilesClosesTheirStores) {
  auto loader = make();
  ASSERT_TRUE(write(*loader, "a.db", 1, "one"));
  ASSERT_TRUE(loader->flushBlobData(kType, "a.db"));
  EXPECT_TRUE(loader->deleteMapDataFile(kType, "a.db"));
  EXPECT_FALSE(qtk::PathExists((typeDir() + "/a.db").c_str()));
  // Reading reopens the name after the deletion, so the old value must not come back from memory
  // either.
  EXPECT_EQ("<none>", readValue(*loader, "a.db", 1));  // a new, empty store

  // A file without an open store is removed as a file.
  const std::string loose = typeDir() + "/loose.db";
  FILE* f = fopen(loose.c_str(), "wb");
  ASSERT_NE(nullptr, f);
  fclose(f);
  EXPECT_TRUE(loader->deleteMapDataFile(kType, "loose.db"));
  EXPECT_FALSE(qtk::PathExists(loose.c_str()));

  ASSERT_TRUE(write(*loader, "b.db", 2, "two"));
  EXPECT_TRUE(loader->deleteMapDataFileAll(kType));
  // Deleting everything empties the type's directory but keeps the directory itself.
  EXPECT_TRUE(qtk::IsDirectory(typeDir().c_str()));
  EXPECT_TRUE(qtk::Path(typeDir()).List().empty());
  EXPECT_EQ("<none>", readValue(*loader, "b.db", 2));
}

TEST_P(LmkvBlobLoaderTest, RemoveUnusedFilesKeepsOpenStores) {
  auto loader = make();
  ASSERT_TRUE(write(*loader, "open.db", 1, "kept"));
  // Neither file was opened through the loader, so both count as unused whatever their extension.
  // The write above opened open.db, which is what protects it.
  for (const char* name : {"stale.db", "other.bin"}) {
    FILE* f = fopen((typeDir() + "/" + name).c_str(), "wb");
    ASSERT_NE(nullptr, f);
    fclose(f);
  }
  EXPECT_TRUE(loader->removeUnusedFiles(kType));
  EXPECT_TRUE(qtk::PathExists((typeDir() + "/open.db").c_str()));
  EXPECT_FALSE(qtk::PathExists((typeDir() + "/stale.db").c_str()));
  EXPECT_FALSE(qtk::PathExists((typeDir() + "/other.bin").c_str()));
  EXPECT_EQ("kept", readValue(*loader, "open.db", 1));
}

INSTANTIATE_TEST_SUITE_P(PlainAndIndex, LmkvBlobLoaderTest,
                         ::testing::Values(kLoaderStorageKindLmkv, kLoaderStorageKindIndexLmkv));

TEST(LmkvBlobLoaderIndexTest, FlushedValuesOutliveTheLoader) {
  ScratchProvider scratch;
  veld::DataManagerImp& manager = scratch.manager();
  {
    // The inner scope destroys the first loader before the second opens the same file, so the
    // value can only come from disk.
    LmkvBlobLoader loader(kLoaderStorageKindIndexLmkv, kType, &manager);
    ASSERT_TRUE(write(loader, "ring.db", 5, "persisted"));
    ASSERT_TRUE(loader.flushBlobData(kType, "ring.db"));
  }
  LmkvBlobLoader again(kLoaderStorageKindIndexLmkv, kType, &manager);
  EXPECT_EQ("persisted", readValue(again, "ring.db", 5));

  // Plain stores are caches of one process: a new loader starts empty.
  {
    LmkvBlobLoader plain(kLoaderStorageKindLmkv, kType, &manager);
    ASSERT_TRUE(write(plain, "cache.db", 5, "gone later"));
  }
  LmkvBlobLoader plainAgain(kLoaderStorageKindLmkv, kType, &manager);
  // The same steps with the plain kind lose the value, because a plain store deletes its file when
  // it opens.
  EXPECT_EQ("<none>", readValue(plainAgain, "cache.db", 5));
}

// Without a directory reads, writes and clean-up fail, yet deleting a file reports success, since
// there is nothing left to remove.
TEST(LmkvBlobLoaderNoDirectoryTest, FailsWithoutCreatingAnything) {
  veld::DataManagerImp noDirectories;  // no online root: no data type has a directory
  LmkvBlobLoader loader(kLoaderStorageKindIndexLmkv, kType, &noDirectories);
  veld::TileDataBuffer out;
  EXPECT_FALSE(loader.getBlobData(kType, "a.db", 1, out));
  EXPECT_EQ(nullptr, out.data);
  EXPECT_FALSE(write(loader, "a.db", 1, "x"));
  EXPECT_FALSE(loader.hasBlobData(kType, "a.db", 1));
  EXPECT_FALSE(loader.removeUnusedFiles(kType));
  EXPECT_TRUE(loader.deleteMapDataFile(kType, "a.db"));

  ScratchProvider scratch;
  // The directory exists this time but the sfc kind is not one this class serves. The write must
  // fail before it creates even the type's directory, so the scratch root stays empty.
  LmkvBlobLoader wrongKind(kLoaderStorageKindSfc, kType, &scratch.manager());
  EXPECT_FALSE(write(wrongKind, "a.db", 1, "x"));
  EXPECT_TRUE(qtk::Path(scratch.dir().path()).List().empty());
}

}  // namespace
}  // namespace fsdata
