// The workspace's file side: strategies and the group index, scans, the
// cleaning rules, the bounded trash and orphan cleaning.
#include "telemetry/stream/stream_workspace.h"

#include <gtest/gtest.h>

#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_utils.h"
#include "telemetry/stream/tests/stream_test_support.h"

namespace {

using orvo_stream::OrvoStreamFileInfo;
using orvo_stream::OrvoStreamWorkspace;

using stream_test::kNow;
using stream_test::kMinute;

orvo_app::OrvoStreamSubTypeStrategy Group(std::set<uint16_t> subTypes, uint32_t expireMinutes = 60,
                                          uint64_t cacheMax = 1000000) {
  orvo_app::OrvoStreamSubTypeStrategy group;
  group._canUpload = true;
  group._netStatuses = {0, 2, 4};
  group._subTypes = std::move(subTypes);
  group._expireMinutes = expireMinutes;
  group._fileMaxSize = 512000;
  group._cacheMaxSize = cacheMax;
  return group;
}

std::map<uint16_t, orvo_app::OrvoStreamStrategy> Strategies(std::vector<orvo_app::OrvoStreamSubTypeStrategy> groups,
                                                            const std::string& folder = "") {
  orvo_app::OrvoStreamStrategy strategy;
  strategy._folderName = folder;
  strategy._flowLimitedPerDay = 1000;
  strategy._flowLimitedPerMonth = 10000;
  strategy._subTypeInfos = std::move(groups);
  return {{3, strategy}};
}

class StreamWorkspaceTest : public ::testing::Test {
 protected:
  StreamWorkspaceTest() : workspace_([this] { return clock_.now; }) {
    clock_.now = kNow;
    workspace_.setRootFolder(root_.path);
  }

  // A valid stream file in the group folder of (3, 7), listed when `list`.
  OrvoStreamFileInfo AddFile(uint64_t time, size_t payloadBytes = 8, bool list = true) {
    const std::string folder = root_.path + "/3/7";
    stream_test::makeDirs(folder);
    OrvoStreamFileInfo info;
    info._time = time;
    info._path = folder + "/" + orvo_stream::streamFileName(time);
    std::vector<uint8_t> bytes = stream_test::makeStreamFile(time, {std::string(payloadBytes, 'd')});
    stream_test::writeFile(info._path, bytes);
    info._size = bytes.size();
    if (list) workspace_.addOrvoStreamFileInfo(3, 7, info);
    return info;
  }

  std::vector<uint64_t> ListedTimes() const {
    std::vector<uint64_t> times;
    if (const OrvoStreamWorkspace::FileList* list = workspace_.fileList(3, 7)) {
      for (const auto& entry : *list) times.push_back(entry.first);
    }
    return times;
  }

  stream_test::ScopedLog scoped_;
  stream_test::TempRoot root_;
  stream_test::TestClock clock_;
  OrvoStreamWorkspace workspace_;
};

TEST_F(StreamWorkspaceTest, StrategiesIndexEverySubTypeOfAGroup) {
  workspace_.updateOrvoStreamUserParams(Strategies({Group({7, 9}), Group({3})}));
  const orvo_app::OrvoStreamSubTypeStrategy* seven = workspace_.getOrvoStreamSubTypeStrategy(3, 7);
  ASSERT_NE(nullptr, seven);
  EXPECT_EQ(seven, workspace_.getOrvoStreamSubTypeStrategy(3, 9));
  EXPECT_NE(seven, workspace_.getOrvoStreamSubTypeStrategy(3, 3));
  EXPECT_EQ(nullptr, workspace_.getOrvoStreamSubTypeStrategy(3, 8));
  EXPECT_EQ("3", workspace_.getOrvoStreamStrategy(3)->_folderName);
  EXPECT_EQ(root_.path + "/3/7", workspace_.groupFolder(3, 9));
  EXPECT_TRUE(workspace_.canRecord(3, 9));
  EXPECT_FALSE(workspace_.canRecord(3, 8));
  workspace_.cloudConfig()._canRecord = false;
  EXPECT_FALSE(workspace_.canRecord(3, 9));

  // Moving 7 into another group; a main type without groups is skipped and
  // keeps its stored strategy.
  workspace_.updateOrvoStreamUserParams(Strategies({Group({9}), Group({5, 7}, 1)}, "named"));
  ASSERT_NE(nullptr, workspace_.getOrvoStreamSubTypeStrategy(3, 7));
  EXPECT_EQ(1u, workspace_.getOrvoStreamSubTypeStrategy(3, 7)->_expireMinutes);
  EXPECT_EQ(nullptr, workspace_.getOrvoStreamSubTypeStrategy(3, 3));
  EXPECT_EQ(root_.path + "/named/5", workspace_.groupFolder(3, 7));
  workspace_.updateOrvoStreamUserParams(Strategies({}));
  EXPECT_TRUE(scoped_.log.any("orvostream: OrvoStreamUserParams is error cause maintype:3 subtype is empty"));
  EXPECT_EQ("named", workspace_.getOrvoStreamStrategy(3)->_folderName);
}

TEST_F(StreamWorkspaceTest, ExpiredFilesGoOldestFirst) {
  workspace_.updateOrvoStreamUserParams(Strategies({Group({7})}));
  const OrvoStreamFileInfo old120 = AddFile(kNow - 120 * kMinute);
  const OrvoStreamFileInfo old61 = AddFile(kNow - 61 * kMinute);
  const OrvoStreamFileInfo old60 = AddFile(kNow - 60 * kMinute);
  const OrvoStreamFileInfo old59 = AddFile(kNow - 59 * kMinute);
  workspace_.cleanExpirationFiles(3, 7);
  EXPECT_EQ((std::vector<uint64_t>{old59._time}), ListedTimes());
  EXPECT_FALSE(stream_test::exists(old120._path));
  EXPECT_FALSE(stream_test::exists(old61._path));
  EXPECT_FALSE(stream_test::exists(old60._path));
  EXPECT_TRUE(stream_test::exists(old59._path));
}

TEST_F(StreamWorkspaceTest, OverloadDeletesOldestUntilTheCacheFits) {
  struct Case {
    const char* name;
    std::vector<uint64_t> sizes;
    size_t kept;
  };
  const std::vector<Case> cases = {
      {"400 + 400 + 400", {400, 400, 400}, 2},
      {"400 + 400 + 200 (exactly the cache)", {400, 400, 200}, 2},
      {"300 + 300", {300, 300}, 2},
      {"900 + 50 + 50 + 300", {900, 50, 50, 300}, 3},
      {"100 + 100 + 1500", {100, 100, 1500}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    workspace_.updateOrvoStreamUserParams(Strategies({Group({7}, 600, 1000)}));
    std::vector<OrvoStreamFileInfo> files;
    for (size_t i = 0; i < c.sizes.size(); ++i) {
      OrvoStreamFileInfo info = AddFile(kNow - 10 * kMinute + i, 8, false);
      info._size = c.sizes[i];
      workspace_.addOrvoStreamFileInfo(3, 7, info);
      files.push_back(info);
    }
    workspace_.cleanFilesWithStrategy(3, 7);
    const std::vector<uint64_t> listed = ListedTimes();
    ASSERT_EQ(c.kept, listed.size());
    for (size_t i = 0; i < files.size(); ++i) {
      const bool kept = i >= files.size() - c.kept;
      EXPECT_EQ(kept, stream_test::exists(files[i]._path)) << i;
      if (kept) workspace_.removeOrvoStreamFileInfo(3, 7, files[i], true);
    }
  }
}

TEST_F(StreamWorkspaceTest, TrashIsCutTo30BeforeEachMove) {
  workspace_.updateOrvoStreamUserParams(Strategies({Group({7})}));
  const std::string trash = root_.path + "/trash";
  stream_test::makeDirs(trash);
  for (int i = 0; i < 35; ++i) {
    char name[64];
    snprintf(name, sizeof(name), "/orvostream_%02d.dat", i);
    stream_test::writeFile(trash + name, std::vector<uint8_t>(1, 1));
  }
  stream_test::writeFile(trash + "/other.dat", std::vector<uint8_t>(1, 1));
  const OrvoStreamFileInfo info = AddFile(kNow);
  workspace_.moveOrvoStreamFileInfoToTrash(3, 7, info);
  std::set<std::string> files;
  ASSERT_TRUE(orvo_stream::OrvoStreamUtils::getRecordFileList(trash, files));
  EXPECT_EQ(31u, files.size());
  EXPECT_EQ(0u, files.count(trash + "/orvostream_04.dat"));
  EXPECT_EQ(1u, files.count(trash + "/orvostream_05.dat"));
  EXPECT_EQ(1u, files.count(trash + "/" + orvo_stream::streamFileName(kNow)));
  EXPECT_TRUE(stream_test::exists(trash + "/other.dat"));
  EXPECT_FALSE(stream_test::exists(info._path));
  EXPECT_TRUE(ListedTimes().empty());

  // A second file of the same name replaces the one in the trash.
  const OrvoStreamFileInfo again = AddFile(kNow, 100);
  workspace_.moveOrvoStreamFileInfoToTrash(3, 7, again);
  EXPECT_EQ(again._size, stream_test::readFile(trash + "/" + orvo_stream::streamFileName(kNow)).size());
  // A path without "/" cannot move: the file goes and the entry with it.
  OrvoStreamFileInfo bare;
  bare._time = 77;
  bare._path = "orvostream_77.dat";
  workspace_.addOrvoStreamFileInfo(3, 7, bare);
  workspace_.moveOrvoStreamFileInfoToTrash(3, 7, bare);
  EXPECT_TRUE(scoped_.log.any("orvostream: moveOrvoStreamFileInfoToTrash failed file is :orvostream_77.dat"));
  EXPECT_TRUE(ListedTimes().empty());
}

TEST_F(StreamWorkspaceTest, ScansListByNameTimeAndDropInvalidFiles) {
  workspace_.updateOrvoStreamUserParams(Strategies({Group({7, 8})}));
  // An empty folder leaves the list as it was (its file lies elsewhere).
  OrvoStreamFileInfo listed = AddFile(11, 8, false);
  stream_test::makeDirs(root_.path + "/elsewhere");
  const std::string moved = root_.path + "/elsewhere/orvostream_11.dat";
  ASSERT_EQ(0, rename(listed._path.c_str(), moved.c_str()));
  listed._path = moved;
  workspace_.addOrvoStreamFileInfo(3, 7, listed);
  EXPECT_TRUE(workspace_.scanOrvoStreamFileFromDisk(3));
  EXPECT_EQ((std::vector<uint64_t>{11}), ListedTimes());

  AddFile(20, 8, false);
  AddFile(30, 8, false);
  // The same time twice: the first in path order is listed.
  stream_test::writeFile(root_.path + "/3/7/orvostream_30.dat.copy", stream_test::makeStreamFile(30, {"x"}));
  // An invalid file is deleted by the scan.
  stream_test::writeFile(root_.path + "/3/7/orvostream_40.dat", std::vector<uint8_t>(70, 0));
  stream_test::writeFile(root_.path + "/3/7/notastream.dat", std::vector<uint8_t>(1, 1));
  EXPECT_TRUE(workspace_.scanOrvoStreamFileFromDisk(3));
  EXPECT_EQ((std::vector<uint64_t>{20, 30}), ListedTimes());
  EXPECT_EQ(root_.path + "/3/7/orvostream_30.dat", workspace_.fileList(3, 7)->at(30)._path);
  EXPECT_FALSE(stream_test::exists(root_.path + "/3/7/orvostream_40.dat"));
  EXPECT_TRUE(
      scoped_.log.any("orvostream: cleanInValidFiles remove invalid file " + root_.path + "/3/7/orvostream_40.dat"));

  // Another process's scan leaves its newest file (still being written)
  // unlisted.
  EXPECT_TRUE(workspace_.childProcessScanOrvoStreamFileFromDisk(3, 8));
  EXPECT_EQ((std::vector<uint64_t>{20}), ListedTimes());
  EXPECT_TRUE(scoped_.log.any("is locked"));
  EXPECT_FALSE(workspace_.childProcessScanOrvoStreamFileFromDisk(3, 9));
  EXPECT_FALSE(workspace_.childProcessScanOrvoStreamFileFromDisk(4, 7));
  EXPECT_FALSE(workspace_.scanOrvoStreamFileFromDisk(4));
}

TEST_F(StreamWorkspaceTest, OrphanCleaningDeletesHeaderlessAndWeekOldFiles) {
  workspace_.updateOrvoStreamUserParams(Strategies({Group({7})}));
  const uint64_t week = 7 * 24 * 60 * kMinute;
  const OrvoStreamFileInfo recent = AddFile(kNow - week + 1, 8, false);
  const OrvoStreamFileInfo old = AddFile(kNow - week - 1, 8, false);
  const std::string nameless = root_.path + "/3/7/orvostream_.dat";
  stream_test::writeFile(nameless, stream_test::makeStreamFile(kNow, {"x"}));
  const std::string tiny = root_.path + "/3/7/orvostream_" + std::to_string(kNow) + "1.dat";
  stream_test::writeFile(tiny, std::vector<uint8_t>(31, 1));
  const std::string other = root_.path + "/3/7/keep_me_1.dat";
  stream_test::writeFile(other, std::vector<uint8_t>(1, 1));
  EXPECT_EQ(0u, orvo_stream::OrvoStreamUtils::getFileTimeFromName("orvostream_.dat"));
  EXPECT_EQ(0u, orvo_stream::OrvoStreamUtils::getFileTimeFromName("orvostream_12"));
  EXPECT_EQ(0u, orvo_stream::OrvoStreamUtils::getFileTimeFromName("orvostream_x1.dat"));
  EXPECT_EQ(12u, orvo_stream::OrvoStreamUtils::getFileTimeFromName("orvostream_12.dat"));

  workspace_.cleanZombieFiles();
  EXPECT_TRUE(stream_test::exists(recent._path));
  EXPECT_FALSE(stream_test::exists(old._path));
  EXPECT_FALSE(stream_test::exists(nameless));
  EXPECT_FALSE(stream_test::exists(tiny));
  EXPECT_TRUE(stream_test::exists(other));
  EXPECT_TRUE(scoped_.log.any("orvostream: the Invalid file is removed : " + tiny));
  EXPECT_TRUE(scoped_.log.any("orvostream: the expired file is removed : " + nameless));

  // A root that does not open ends the cleaning.
  workspace_.setRootFolder(root_.path + "/missing");
  workspace_.cleanZombieFiles();
  EXPECT_TRUE(scoped_.log.any("orvostream: Failed to open root directory : " + root_.path + "/missing"));
}

TEST_F(StreamWorkspaceTest, ListingWithoutAThreadLogsThePostFailure) {
  workspace_.updateOrvoStreamUserParams(Strategies({Group({7})}));
  AddFile(5);
  EXPECT_TRUE(scoped_.log.any("POST_ORVOSTREAM_MESSAGE failed cause message thread is null"));
  EXPECT_EQ((std::vector<uint64_t>{5}), ListedTimes());
  OrvoStreamFileInfo unknown;
  unknown._time = 6;
  workspace_.removeOrvoStreamFileInfo(3, 7, unknown, true);
  EXPECT_EQ((std::vector<uint64_t>{5}), ListedTimes());
}

}  // namespace
