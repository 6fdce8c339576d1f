/*
 * Exercises blob storage against real temporary directories: batches of bytes keyed by number go
 * in under a store type and file name, and are read back, deleted and looked up on disk. The type
 * picks the directory and the name picks the file inside it, so both must be accepted before
 * anything is stored. A successful read hands out a buffer that the caller releases with free().
 */
#include "map_data/sqlite/sqlite_blob_storage.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <map>
#include <string>

#include "qtk/tests/temp_dir.h"

namespace {

TEST(SqliteBlobStorageTest, RefusesNamesOutsideItsDirectoryAndOtherStoreTypes) {
  qtk_test::TempDir dir("blob-storage");
  data_engine::SqliteBlobStorage storage(dir.path());
  const std::string bytes = "abc";
  const std::map<uint64_t, orvo_app::StoreBytes> one = {{1, {bytes.data(), 3}}};
  // The last name has no path part at all, so the rule is stricter than staying inside the
  // directory.
  for (const char* name : {"../escape.kpz", "a/b.kpz", "..", ".", "", "name with space"}) {
    EXPECT_FALSE(storage.WriteBatch(orvo_app::kStoreTypePoiLayout, name, one)) << name;
    EXPECT_FALSE(storage.CommitFile(orvo_app::kStoreTypePoiLayout, name)) << name;
  }
  // The name is the one accepted just below, so this refusal comes from the type alone.
  EXPECT_FALSE(storage.WriteBatch(97, "ok.kpz", one));
  EXPECT_EQ("", storage.GetStoreDirectory(97));
  ASSERT_TRUE(storage.WriteBatch(orvo_app::kStoreTypePoiLayout, "ok.kpz", one));
  void* out = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(storage.ReadBlob(orvo_app::kStoreTypePoiLayout, "ok.kpz", 1, &out, &size));
  EXPECT_EQ(bytes, std::string(static_cast<char*>(out), size));
  free(out);
  // Here out still holds the address just freed; the null check below shows that a miss overwrites
  // it, so a caller cannot free it twice.
  EXPECT_FALSE(storage.ReadBlob(orvo_app::kStoreTypePoiLayout, "ok.kpz", 2, &out, &size));
  EXPECT_EQ(nullptr, out);
  EXPECT_TRUE(storage.DeleteFile(orvo_app::kStoreTypePoiLayout, "ok.kpz"));
  EXPECT_NE(0, access((dir / "ok.kpz").c_str(), F_OK));
}

TEST(SqliteBlobStorageTest, KeepsTheSmartTileStoresApartFromThePoiLayouts) {
  qtk_test::TempDir layouts("blob-storage-layouts");
  qtk_test::TempDir tiles("blob-storage-tiles");
  data_engine::SqliteBlobStorage storage(layouts.path(), tiles.path());
  const std::string layout = "layout";
  const std::string tile = "tile";
  // Both types use the same name and key 7, so in a shared file the two values would clash.
  ASSERT_TRUE(storage.WriteBatch(orvo_app::kStoreTypePoiLayout, "same.kpz", {{7, {layout.data(), 6}}}));
  ASSERT_TRUE(storage.WriteBatch(orvo_app::kStoreTypeSmartTile, "same.kpz", {{7, {tile.data(), 4}}}));
  EXPECT_EQ(tiles.path(), storage.GetStoreDirectory(orvo_app::kStoreTypeSmartTile));
  EXPECT_EQ(0, access((tiles / "same.kpz").c_str(), F_OK));
  void* out = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(storage.ReadBlob(orvo_app::kStoreTypeSmartTile, "same.kpz", 7, &out, &size));
  EXPECT_EQ(tile, std::string(static_cast<char*>(out), size));
  free(out);
  // Clearing the tile store leaves the layouts of the same name.
  EXPECT_TRUE(storage.DeleteFile(orvo_app::kStoreTypeSmartTile, "same.kpz"));
  EXPECT_FALSE(storage.ReadBlob(orvo_app::kStoreTypeSmartTile, "same.kpz", 7, &out, &size));
  ASSERT_TRUE(storage.ReadBlob(orvo_app::kStoreTypePoiLayout, "same.kpz", 7, &out, &size));
  EXPECT_EQ(layout, std::string(static_cast<char*>(out), size));
  free(out);

  // Without a tile directory the type is not kept.
  data_engine::SqliteBlobStorage layoutsOnly(layouts.path());
  EXPECT_FALSE(layoutsOnly.WriteBatch(orvo_app::kStoreTypeSmartTile, "x.kpz", {{1, {tile.data(), 4}}}));
  EXPECT_EQ("", layoutsOnly.GetStoreDirectory(orvo_app::kStoreTypeSmartTile));
}

}  // namespace
