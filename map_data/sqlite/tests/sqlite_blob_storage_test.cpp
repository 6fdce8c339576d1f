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
  for (const char* name : {"../escape.kpz", "a/b.kpz", "..", ".", "", "name with space"}) {
    EXPECT_FALSE(storage.WriteBatch(orvo_app::kStoreTypePoiLayout, name, one)) << name;
    EXPECT_FALSE(storage.CommitFile(orvo_app::kStoreTypePoiLayout, name)) << name;
  }
  EXPECT_FALSE(storage.WriteBatch(97, "ok.kpz", one));
  EXPECT_EQ("", storage.GetStoreDirectory(97));
  ASSERT_TRUE(storage.WriteBatch(orvo_app::kStoreTypePoiLayout, "ok.kpz", one));
  void* out = nullptr;
  uint32_t size = 0;
  ASSERT_TRUE(storage.ReadBlob(orvo_app::kStoreTypePoiLayout, "ok.kpz", 1, &out, &size));
  EXPECT_EQ(bytes, std::string(static_cast<char*>(out), size));
  free(out);
  EXPECT_FALSE(storage.ReadBlob(orvo_app::kStoreTypePoiLayout, "ok.kpz", 2, &out, &size));
  EXPECT_EQ(nullptr, out);
  EXPECT_TRUE(storage.DeleteFile(orvo_app::kStoreTypePoiLayout, "ok.kpz"));
  EXPECT_NE(0, access((dir / "ok.kpz").c_str(), F_OK));
}

}  // namespace
