// Record file streams and the file registry: ids registered once, at most
// 40 files open with the least recently used one closed, reopened files
// starting from the beginning, and unregistering.
#include "OrvoEngineOpenAdapter/open_storage/record_stream.h"

#include <string>

#include "gtest/gtest.h"
#include "qtk/tests/temp_dir.h"

namespace {

TEST(RecordStreamTest, TheRegistryKeepsFortyFilesOpenAndReopensFromTheStart) {
  qtk_test::TempDir dir;
  FileRegistry registry;
  std::vector<std::unique_ptr<RegisteredFileStream>> streams;
  for (uint64_t id = 1; id <= 41; ++id) {
    const std::string path = dir.file(std::to_string(id));
    ASSERT_TRUE(qtk_test::WriteFile(path, "file" + std::to_string(id) + "-rest"));
    streams.push_back(RegisteredFileStream::open(id, path, "rb", &registry));
    ASSERT_NE(streams.back(), nullptr);
  }
  EXPECT_EQ(registry.openCount(), 0u);  // registering opens nothing
  char buffer[5];
  for (auto& stream : streams) ASSERT_EQ(stream->read(buffer, 4), 4u);
  // The 41st closed the first.
  EXPECT_EQ(registry.openCount(), 40u);
  EXPECT_FALSE(registry.isOpen(1));
  EXPECT_TRUE(registry.isOpen(41));
  // Reading the first again reopens it from the start; the second read of
  // file 2 goes on where it was.
  buffer[4] = 0;
  ASSERT_EQ(streams[0]->read(buffer, 4), 4u);
  EXPECT_STREQ(buffer, "file");
  EXPECT_FALSE(registry.isOpen(2));  // the least recently used made room
  EXPECT_EQ(streams[40]->size(), static_cast<int64_t>(strlen("file41-rest")));
  ASSERT_EQ(streams[40]->read(buffer, 2), 2u);
  EXPECT_EQ(std::string(buffer, 2), "41");

  // An id registered twice: the second open fails, the first keeps working.
  EXPECT_EQ(RegisteredFileStream::open(41, dir.file("1"), "rb", &registry), nullptr);
  EXPECT_EQ(streams[40]->read(buffer, 1), 1u);
  EXPECT_FALSE(registry.unregister(999));
  // Destroying a stream whose file was evicted unregisters it.
  streams[1].reset();
  EXPECT_FALSE(registry.unregister(2));
  streams.clear();
  EXPECT_EQ(registry.openCount(), 0u);
}

TEST(RecordStreamTest, WritesGoThroughUnbuffered) {
  qtk_test::TempDir dir;
  FileRegistry registry;
  {
    std::unique_ptr<RegisteredFileStream> stream = RegisteredFileStream::open(7, dir.file("w"), "wb+", &registry);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(stream->write("abc", 3), 3u);
    EXPECT_EQ(stream->writeAll("de", 2), 2u);
    EXPECT_EQ(stream->size(), 5);
  }
  std::unique_ptr<StdioFileStream> plain = StdioFileStream::open(dir.file("w"), "rb");
  ASSERT_NE(plain, nullptr);
  char buffer[8] = {};
  EXPECT_EQ(plain->read(buffer, 8), 5u);
  EXPECT_STREQ(buffer, "abcde");
  EXPECT_EQ(StdioFileStream::open(dir.file("missing/x"), "rb"), nullptr);
  // A registration whose file does not open gives zero counts.
  std::unique_ptr<RegisteredFileStream> missing = RegisteredFileStream::open(8, dir.file("none"), "rb", &registry);
  ASSERT_NE(missing, nullptr);
  EXPECT_EQ(missing->read(buffer, 1), 0u);
  EXPECT_EQ(missing->size(), 0);
}

}  // namespace
