// The pack reader and its cache: shared packs per path, eviction of the
// least recently used idle pack, packs in use kept, the one-time warning,
// and the handles' reads, image sizes and failures.
#include <sys/stat.h>

#include <memory>
#include <string>
#include <vector>

#include "app/app_file.h"
#include "app/pack_file.h"
#include "app/storage_log.h"
#include "app/tests/pack_writer.h"
#include "gtest/gtest.h"
#include "qtk/tests/host_log_capture.h"
#include "qtk/tests/temp_dir.h"

namespace {

using orvo_app::IFileBuffer;
using orvo_app::IPackFile;
using orvo_app::testing::BuildPack;
using orvo_app::testing::PackEntrySpec;

class PackReaderTest : public ::testing::Test {
 protected:
  // Writes pack `name` below the files' root and answers its URI.
  std::string WritePack(const std::string& name, std::vector<PackEntrySpec> entries, bool images = true) {
    EXPECT_TRUE(qtk_test::WriteFile(dir_.file(name), BuildPack(entries, images).bytes));
    return "asset://" + name + "?type=orvo";
  }
  size_t Lines(const std::string& part) {
    size_t n = 0;
    for (const qtk_test::LogLine& line : log_.lines()) {
      if (line.text.find(part) != std::string::npos) ++n;
    }
    return n;
  }

  qtk_test::TempDir dir_;
  qtk_test::HostLogCapture log_;
  orvo_app::AppFileService files_{dir_.path()};
  orvo_app::PackCache cache_;
  orvo_app::PackReader reader_{&files_, &cache_};
};

TEST_F(PackReaderTest, HandlesShareOneParsedPackAndReadItsEntries) {
  PackEntrySpec icon{"icon.png", "png bytes", orvo_app::kPackEntryLz4};
  icon.width = 32;
  icon.height = 48;
  PackEntrySpec bad{"bad", "abc"};
  bad.overrideOriginal = true;
  bad.original = 4;
  const std::string uri = WritePack("ui.pack", {icon, bad});
  std::unique_ptr<IPackFile> a(reader_.open(uri));
  std::unique_ptr<IPackFile> b(reader_.open("asset://ui.pack?type=orvo&path=other"));
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(cache_.size(), 1u);
  EXPECT_EQ(Lines("save ui.pack:"), 1u);  // parsed once
  orvo_app::SharedPack* shared = cache_.get("ui.pack");
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->useCount(), 2u);

  EXPECT_TRUE(a->exists("icon.png"));
  EXPECT_FALSE(a->exists("icon"));
  std::unique_ptr<IFileBuffer> buffer(a->read("icon.png", nullptr));
  ASSERT_NE(buffer, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer->data()), buffer->size()), "png bytes");
  std::unique_ptr<IFileBuffer> copy(buffer->clone());
  buffer->clear();
  EXPECT_EQ(buffer->size(), 0u);
  EXPECT_EQ(copy->size(), 9u);
  int width = 0, height = 0;
  EXPECT_TRUE(b->getImageSize("icon.png", width, height, nullptr));
  EXPECT_EQ(width, 32);
  EXPECT_EQ(height, 48);

  // Absent names: null or false, the message for the caller and a log line.
  std::string error;
  EXPECT_EQ(a->read("none", &error), nullptr);
  EXPECT_EQ(error, "[PackFile::read] file not found: none");
  error.clear();
  EXPECT_FALSE(a->getImageSize("none", width, height, &error));
  EXPECT_EQ(error, "[PackFile::getImageSize] file not found: none");
  EXPECT_EQ(Lines("file not found: none"), 2u);

  // An entry that does not decode gives an empty buffer, not null.
  error.clear();
  std::unique_ptr<IFileBuffer> badBytes(a->read("bad", &error));
  ASSERT_NE(badBytes, nullptr);
  EXPECT_EQ(badBytes->size(), 0u);
  EXPECT_EQ(error, "orvo-pack: invalid content: size 3 != orig size 4");

  a.reset();
  b.reset();
  EXPECT_EQ(shared->useCount(), 0u);
  EXPECT_EQ(cache_.size(), 1u);  // stays cached while idle
}

TEST_F(PackReaderTest, TheEleventhIdlePackEvictsTheLeastRecentlyUsed) {
  for (int i = 0; i < 11; ++i) WritePack("p" + std::to_string(i) + ".pack", {{"a", "1"}});
  for (int i = 0; i < 10; ++i) {
    std::unique_ptr<IPackFile> pack(reader_.open("asset://p" + std::to_string(i) + ".pack"));
    ASSERT_NE(pack, nullptr) << i;
  }
  // Using p0 again makes p1 the least recently used.
  std::unique_ptr<IPackFile>(reader_.open("asset://p0.pack"));
  std::unique_ptr<IPackFile> last(reader_.open("asset://p10.pack"));
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(cache_.size(), 10u);
  EXPECT_NE(cache_.get("p0.pack"), nullptr);
  EXPECT_EQ(cache_.get("p1.pack"), nullptr);
  EXPECT_NE(cache_.get("p2.pack"), nullptr);
  // The evicted pack opens again from its file.
  std::unique_ptr<IPackFile> again(reader_.open("asset://p1.pack"));
  ASSERT_NE(again, nullptr);
  EXPECT_TRUE(again->exists("a"));
}

TEST_F(PackReaderTest, PacksInUseAreKeptAndTheWarningComesOnce) {
  std::vector<std::unique_ptr<IPackFile>> held;
  for (int i = 0; i < 22; ++i) {
    WritePack("h" + std::to_string(i) + ".pack", {{"a", "1"}});
    held.emplace_back(reader_.open("asset://h" + std::to_string(i) + ".pack"));
    ASSERT_NE(held.back(), nullptr) << i;
  }
  EXPECT_EQ(cache_.size(), 22u);  // nothing idle to evict: the cache grows
  // One warning: the engine logger's two lines of an error.
  EXPECT_EQ(Lines("reach max cache count: 20, list: ["), 2u);
  // Error level: engine logger at 64, the sink, then the logger at 16.
  size_t errorLines = 0;
  for (const qtk_test::LogLine& line : log_.lines()) {
    if (line.text.find("reach max cache count") == std::string::npos) continue;
    ++errorLines;
    EXPECT_EQ(line.group, orvo_app::kStorageLogGroup);
    EXPECT_EQ(line.module, "paas.main");
    EXPECT_EQ(line.tag, "PackCache");
  }
  EXPECT_EQ(errorLines, 2u);
  EXPECT_TRUE(log_.sinkHas("reach max cache count: 20"));
  // Every pack is still readable under its handle.
  for (const auto& pack : held) EXPECT_TRUE(pack->exists("a"));
  // Once idle, the next new pack evicts exactly one.
  held.clear();
  WritePack("late.pack", {{"a", "1"}});
  std::unique_ptr<IPackFile>(reader_.open("asset://late.pack"));
  EXPECT_EQ(cache_.size(), 22u);
  EXPECT_EQ(cache_.get("h0.pack"), nullptr);
  EXPECT_EQ(Lines("reach max cache count"), 2u);  // not again
}

TEST_F(PackReaderTest, BadUrisMissingFilesAndBrokenPacksGiveNull) {
  EXPECT_EQ(reader_.open("no separator"), nullptr);
  EXPECT_EQ(reader_.open("asset://"), nullptr);
  EXPECT_EQ(Lines(" invalid uri: no separator"), 1u);
  EXPECT_EQ(reader_.open("asset://missing.pack"), nullptr);
  EXPECT_EQ(Lines("open failed: asset://missing.pack"), 1u);
  ASSERT_TRUE(qtk_test::WriteFile(dir_.file("broken.pack"), std::string(70, 'x')));
  EXPECT_EQ(reader_.open("asset://broken.pack"), nullptr);
  EXPECT_EQ(Lines("parse failed: asset://broken.pack, err: parse orvo-pack: invalid magic: 78787878"), 2u);
  EXPECT_EQ(cache_.size(), 0u);
  // A directory is not a pack file.
  ASSERT_EQ(mkdir(dir_.file("dir.pack").c_str(), 0700), 0);
  EXPECT_EQ(reader_.open("asset://dir.pack"), nullptr);
  // The failed parse left no entry: a repaired file opens.
  WritePack("broken.pack", {{"a", "1"}});
  std::unique_ptr<IPackFile> repaired(reader_.open("asset://broken.pack"));
  EXPECT_NE(repaired, nullptr);
}

TEST_F(PackReaderTest, FileUrisNameAbsolutePaths) {
  orvo_app::AppFileService plain;
  orvo_app::PackReader reader(&plain, &cache_);
  WritePack("abs.pack", {{"x", "y"}}, false);
  std::unique_ptr<IPackFile> pack(reader.open("file://" + dir_.file("abs.pack") + "?type=orvo&path=x"));
  ASSERT_NE(pack, nullptr);
  int width = 0, height = 0;
  EXPECT_TRUE(pack->getImageSize("x", width, height, nullptr));
  EXPECT_EQ(width, -1);
  EXPECT_EQ(height, -1);
  EXPECT_EQ(orvo_app::AppFileService::joinRoot("/r", "a"), "/r/a");
  EXPECT_EQ(orvo_app::AppFileService::joinRoot("/r/", "a"), "/r/a");
  EXPECT_EQ(orvo_app::AppFileService::joinRoot("", "a"), "a");
  EXPECT_EQ(orvo_app::getGlobalPackReader(), &orvo_app::PackReader::builtIn());
}

}  // namespace
