/*
 * Checks the JSON text of the profiler's records by writing them, reading them back, regrouping
 * file statistics for the report and merging the parts of an upload document. Writers are compared
 * with exact text, while readers are given missing members, other value kinds and broken input.
 * Normalizing takes stored text and returns text of the same form, so its result is read back into
 * a table before it is checked. The last test covers the per-type lookup tables that the
 * regrouping depends on.
 */
#include "map_data/profile/profile_records.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "map_data/profile/profile_data_types.h"

namespace data_profiler {
namespace {

TEST(ProfileRecordsTest, WritersKeepTheMemberOrder) {
  UploadRecord upload;
  upload.totalUploadCnt = 2;
  upload.lastUploadTime = 86400;
  upload.lastFileStatFlushTime = 7;
  std::string text;
  // Every writer replaces the content of text, which is why one string serves the whole test.
  writeUploadRecord(upload, text);
  EXPECT_EQ(text,
            "{\"Upload\":{\"totalUploadCnt\":2,\"lastUploadTime\":86400,\"filoIOUploadCnt\":0,"
            "\"lastFileStatFlushTime\":7}}");

  FileIOTable fileIO;
  // The initializer order differs from the JSON order: the write count 3 comes before the access
  // time 1000 here, but after it in the text.
  fileIO[1] = FileIORecord{1, 100, 50, 3, 1000, 20, 30};
  writeFileIORecord(fileIO, text);
  EXPECT_EQ(text,
            "{\"FileIO\":[{\"cacheDataType\":1,\"totalReadCnt\":100,\"hitReadCnt\":50,\"lastAccessTime\":1000,"
            "\"totalWriteCnt\":3,\"readCostTime\":20,\"writeCostTime\":30}]}");

  AfterGCNetIOTable afterGc;
  afterGc[1005] = AfterGCNetIORecord{1005, 9, 4096, true};
  writeAfterGCNetIORecord(afterGc, text);
  EXPECT_EQ(text,
            "{\"AfterGCNetIO\":[{\"reqType\":1005,\"gcStartTime\":9,\"totalReqFlowSize\":4096,\"isExceteGc\":true}]}");

  FileStatusTable status;
  status[8] = FileStatusEntry{8, 512, 1};
  // The flag selects the after-GC name of the outer member; the entries themselves carry no mark
  // of it.
  writeFileStatusRecord(status, true, text);
  EXPECT_EQ(text, "{\"AfterGCFileStatus\":[{\"cacheDataType\":8,\"cacheFileSize\":512,\"cacheFileNum\":1}]}");

  writeIntRecord("RunningTime", 27, text);
  EXPECT_EQ(text, "{\"RunningTime\":27}");
  writeCloudConfigFlagRecord(true, text);
  EXPECT_EQ(text, "{\"CloudConfigFlag\":true}");

  DataModelGlobalInfo info;
  // 0.5 has an exact binary form, so its text is predictable.
  info.lossValue = 0.5f;
  info.alpha = 5;
  info.storageMaxSize = -1;
  writeGlobalInfoRecord(info, text);
  // A search limited to position 0 works as a starts-with test. Only the head and the tail of this
  // long record are pinned.
  EXPECT_EQ(text.rfind("{\"DataModelGlobalInfo\":{\"lossValue\":0.5,\"alpha\":5,\"beta\":0,", 0), 0u) << text;
  EXPECT_NE(text.find("\"storageMaxSize\":-1}}"), std::string::npos) << text;
}

TEST(ProfileRecordsTest, RecordsReadBackWhatWasWritten) {
  NetIOTable net;
  // The flow size of 2 to the power 40 does not fit in 32 bits, so a reader that narrowed it would
  // fail here. The recycle cost of 6000000000 below does the same for its record.
  net[1005] = NetIORecord{1005, 3, 2, 1, 1ull << 40, 11, 22};
  std::string text;
  writeNetIORecord(net, text);
  NetIOTable back;
  ASSERT_TRUE(readNetIORecord(text, back));
  ASSERT_EQ(back.count(1005), 1u);
  EXPECT_EQ(back[1005].totalReqFlowSize, 1ull << 40);
  EXPECT_EQ(back[1005].totalReqFailedCnt, 1u);
  EXPECT_EQ(back[1005].endTime, 22u);

  RecycleRecord recycle{4, 5, 6000000000ull};
  writeRecycleRecord(recycle, text);
  RecycleRecord recycleBack;
  ASSERT_TRUE(readRecycleRecord(text, recycleBack));
  EXPECT_EQ(recycleBack.totalRecycleCacheCnt, 4u);
  EXPECT_EQ(recycleBack.totalClearCacheCnt, 5u);
  EXPECT_EQ(recycleBack.totalGcCacheTimeCost, 6000000000ull);
}

TEST(ProfileRecordsTest, ReadersTakeDefaultsAndKeepTheTableOnBadText) {
  FileIOTable table;
  // An entry already in the table shows whether reading merges into it or replaces it.
  table[7] = FileIORecord{7, 1, 1, 1, 1, 1, 1};
  // An element without a data type is type 1; a 64-bit member may be a
  // floating value or a boolean.
  ASSERT_TRUE(
      readFileIORecord("{\"FileIO\":[{\"totalReadCnt\":4,\"readCostTime\":2.9,\"writeCostTime\":true}]}", table));
  ASSERT_EQ(table.count(1), 1u);
  EXPECT_EQ(table[1].totalReadCnt, 4u);
  EXPECT_EQ(table[1].hitReadCnt, 0u);
  // A floating value is cut, not rounded, so 2.9 gives 2; true gives 1.
  EXPECT_EQ(table[1].readCostTime, 2u);
  EXPECT_EQ(table[1].writeCostTime, 1u);
  EXPECT_EQ(table.count(7), 1u) << "entries of other keys stay";

  // Empty text, text that is no JSON, a root that is no object, a member of the wrong kind and a
  // missing member must all be refused without changing the number of entries.
  const std::vector<std::string> bad = {"", "not json", "[]", "{\"FileIO\":{}}", "{\"Other\":[]}"};
  for (const std::string& text : bad) {
    FileIOTable before = table;
    EXPECT_FALSE(readFileIORecord(text, table)) << text;
    EXPECT_EQ(table.size(), before.size()) << text;
  }

  UploadRecord upload;
  // Preset so that the partial record below can show the value surviving. This differs from table
  // elements, where an absent member such as hitReadCnt reads as 0.
  upload.lastUploadTime = 5;
  EXPECT_FALSE(readUploadRecord("{\"Upload\":3}", upload));
  ASSERT_TRUE(readUploadRecord("{\"Upload\":{\"totalUploadCnt\":1}}", upload));
  EXPECT_EQ(upload.totalUploadCnt, 1u);
  EXPECT_EQ(upload.lastUploadTime, 5u) << "an absent member keeps its value";

  AfterGCNetIOTable afterGc;
  ASSERT_TRUE(readAfterGCNetIORecord("{\"AfterGCNetIO\":[{\"reqType\":33}]}", afterGc));
  EXPECT_FALSE(afterGc[33].isExceteGc);
}

TEST(ProfileRecordsTest, NormalizeGroupsByReportTypeAndDividesByRatio) {
  FileIOTable stored;
  // Types 65 and 66 both report as 64 with a ratio of 50. Reads give 100/50 + 150/50 = 5 and hits
  // 50/50 + 100/50 = 3. Writes and costs are summed undivided, and the later access time, 30,
  // wins.
  stored[65] = FileIORecord{65, 100, 50, 1, 10, 5, 6};
  stored[66] = FileIORecord{66, 150, 100, 2, 30, 7, 8};
  stored[2] = FileIORecord{2, 10, 20, 1, 1, 1, 1};  // more hits than reads: left out
  stored[5] = FileIORecord{5, 3, 0, 4, 2, 0, 0};    // no report type of its own: 0
  std::string text;
  writeFileIORecord(stored, text);

  FileIOTable report;
  ASSERT_TRUE(readFileIORecord(normalizeFileIO(text), report));
  ASSERT_EQ(report.size(), 2u);
  EXPECT_EQ(report.count(2), 0u);
  const FileIORecord& grouped = report.at(64);
  EXPECT_EQ(grouped.totalReadCnt, 5u);
  EXPECT_EQ(grouped.hitReadCnt, 3u);
  EXPECT_EQ(grouped.totalWriteCnt, 3u);
  EXPECT_EQ(grouped.lastAccessTime, 30u);
  EXPECT_EQ(grouped.readCostTime, 12u);
  EXPECT_EQ(grouped.writeCostTime, 14u);
  // Type 5 has a ratio of 1, so its 3 reads pass through unchanged under report type 0.
  EXPECT_EQ(report.at(0).totalReadCnt, 3u);
  EXPECT_EQ(report.at(0).totalWriteCnt, 4u);
}

TEST(ProfileRecordsTest, MergeKeepsThePartOrderAndSkipsEmptyParts) {
  // An empty list still counts as content and is kept. The empty object, the unknown name and the
  // broken text add nothing. The second Recycle replaces the value of the first but keeps its
  // place before RunningTime.
  const std::vector<std::string> parts = {"{\"NetIO\":[]}",
                                          "{}",
                                          "{\"Recycle\":{\"totalClearCacheCnt\":1}}",
                                          "{\"Unknown\":1}",
                                          "broken",
                                          "{\"RunningTime\":3}",
                                          "{\"Recycle\":{\"totalClearCacheCnt\":2}}"};
  EXPECT_EQ(mergeUploadParts(parts),
            "{\"MapdataProfile\":{\"NetIO\":[],\"Recycle\":{\"totalClearCacheCnt\":2},\"RunningTime\":3}}");
  // With nothing to merge the outer object is still written.
  EXPECT_EQ(mergeUploadParts({"{}"}), "{\"MapdataProfile\":{}}");
}

TEST(ProfileDataTypesTest, Tables) {
  struct Case {
    uint32_t type;
    uint32_t report;
    int32_t ratio;
    int32_t priority;
    bool counted;
  };
  // Report types need not be the lowest of their group: 9 reports as 8, but 70 as 71. Types
  // without a report type, such as 5 and 57, give 0.
  const Case cases[] = {
      {1, 1, 50, 9, true},    {9, 8, 1, 3, true},   {65, 64, 50, 9, true},  {70, 71, 1, 3, true},
      {57, 0, 1, 3, false},   {39, 39, 1, 1, true}, {110, 111, 1, 3, true}, {122, 122, 1, 3, false},
      {123, 123, 1, 3, true}, {5, 0, 1, 3, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(getFileIOType(c.type), c.report) << c.type;
    EXPECT_EQ(frequencyRatio(c.type), c.ratio) << c.type;
    EXPECT_EQ(cleanupPriority(c.type), c.priority) << c.type;
  }
  // 313 has the same low byte as 57, and neither is access counted.
  EXPECT_FALSE(isAccessCountedType(57 + 256));
  EXPECT_TRUE(isAccessCountedType(1));
  // Valid types end at 123, so 124 and negative values fall outside.
  EXPECT_FALSE(isProfileDataType(124));
  EXPECT_FALSE(isProfileDataType(-1));
  EXPECT_TRUE(isProfileDataType(123));
}

}  // namespace
}  // namespace data_profiler
