// The data profiler's statistics records: the JSON documents kept under the
// numbered keys of the profile data file, read back at the next start, and
// merged into the one profile document of the daily upload. Members are
// written in a fixed order as compact JSON; readers keep the defaults below
// for every member a text does not hold.
#pragma once

#include <stdint.h>

#include <map>
#include <string>
#include <vector>

namespace data_profiler {

// Keys of the profile data file.
constexpr uint32_t kProfileKeyUpload = 1;
constexpr uint32_t kProfileKeyRecycle = 2;
constexpr uint32_t kProfileKeyFileStatus = 3;
constexpr uint32_t kProfileKeyFileIO = 4;
constexpr uint32_t kProfileKeyNetIO = 5;
constexpr uint32_t kProfileKeyAfterGCNetIO = 6;
constexpr uint32_t kProfileKeyGcTickCount = 7;
constexpr uint32_t kProfileKeyAfterGCFileStatus = 8;
constexpr uint32_t kProfileKeyRunningTime = 9;
constexpr uint32_t kProfileKeyStorageMax = 10;
// Base of the daily history keys ("11_<slot>" and "11_<slot>_day").
constexpr uint32_t kProfileKeyDailyBase = 11;

struct UploadRecord {
  uint32_t totalUploadCnt = 0;
  uint32_t lastUploadTime = 0;  // wall seconds; 0 = never
  uint32_t filoIOUploadCnt = 0;
  uint32_t lastFileStatFlushTime = 0;  // wall seconds
};

struct RecycleRecord {
  uint32_t totalRecycleCacheCnt = 0;
  uint32_t totalClearCacheCnt = 0;
  uint64_t totalGcCacheTimeCost = 0;  // milliseconds
};

// File statistics of one report type.
struct FileStatusEntry {
  uint32_t cacheDataType = 0;
  uint64_t cacheFileSize = 0;  // bytes
  uint32_t cacheFileNum = 0;
};
using FileStatusTable = std::map<uint32_t, FileStatusEntry>;

// Store reads and writes of one data type. A reader's element without a
// data type belongs to type 1.
struct FileIORecord {
  uint32_t dataType = 1;
  uint32_t totalReadCnt = 0;
  uint32_t hitReadCnt = 0;
  uint32_t totalWriteCnt = 0;
  uint32_t lastAccessTime = 0;  // wall seconds
  uint64_t readCostTime = 0;    // microseconds
  uint64_t writeCostTime = 0;   // microseconds
};
using FileIOTable = std::map<uint32_t, FileIORecord>;

// Network requests of one request type.
struct NetIORecord {
  uint32_t reqType = 0;
  uint32_t totalReqCnt = 0;
  uint32_t totalReqSucceedCnt = 0;
  uint32_t totalReqFailedCnt = 0;
  uint64_t totalReqFlowSize = 0;  // bytes
  uint64_t startTime = 0;
  uint64_t endTime = 0;
};
using NetIOTable = std::map<uint32_t, NetIORecord>;

// Traffic of one request type after the last garbage collection.
struct AfterGCNetIORecord {
  uint32_t reqType = 0;
  uint64_t gcStartTime = 0;  // wall-clock microseconds
  uint64_t totalReqFlowSize = 0;
  bool isExceteGc = false;
};
using AfterGCNetIOTable = std::map<uint32_t, AfterGCNetIORecord>;

// Rows not used recently in the stores of one render cache folder type.
struct UselessInfo {
  int32_t folderType = 0;
  uint32_t uselessCnt = 0;
  uint32_t totalCnt = 0;
};
using UselessInfoTable = std::map<int32_t, UselessInfo>;

// The measurement of one garbage-collection cycle.
struct DataModelGlobalInfo {
  int32_t alpha = 0;  // weights x 10
  int32_t beta = 0;
  int32_t gamma = 0;
  int32_t actualDiskCost = 0;     // MiB
  int32_t totalDiskCost = 0;      // MiB
  int64_t actualTrafficCost = 0;  // MiB
  int64_t totalTrafficCost = 0;   // MiB
  uint32_t totalReadCnt = 0;
  uint32_t hitReadCnt = 0;
  int32_t intervalTime = 0;  // minutes
  float lossValue = 0;
  int64_t storageMaxSize = 0;
};

// Writers: `out` becomes the compact JSON of the record.
void writeUploadRecord(const UploadRecord& record, std::string& out);
void writeRecycleRecord(const RecycleRecord& record, std::string& out);
// {"FileStatus": [...]}, or {"AfterGCFileStatus": [...]} when `afterGc`.
void writeFileStatusRecord(const FileStatusTable& table, bool afterGc, std::string& out);
void writeFileIORecord(const FileIOTable& table, std::string& out);
void writeNetIORecord(const NetIOTable& table, std::string& out);
void writeAfterGCNetIORecord(const AfterGCNetIOTable& table, std::string& out);
void writeUselessInfoRecord(const UselessInfoTable& table, std::string& out);
void writeCloudConfigFlagRecord(bool flag, std::string& out);
// {"<name>": value}, for "RunningTime" and "StorageMaxSize".
void writeIntRecord(const char* name, int32_t value, std::string& out);
void writeGlobalInfoRecord(const DataModelGlobalInfo& info, std::string& out);

// Readers: false when the text is not JSON or lacks the record's member;
// the record or table is then left as it was. Array elements replace the
// table's entries of the same key and leave the others.
bool readUploadRecord(const std::string& text, UploadRecord& record);
bool readRecycleRecord(const std::string& text, RecycleRecord& record);
bool readFileIORecord(const std::string& text, FileIOTable& table);
bool readNetIORecord(const std::string& text, NetIOTable& table);
bool readAfterGCNetIORecord(const std::string& text, AfterGCNetIOTable& table);

// The upload form of a stored file-IO text: entries grouped by report type,
// reads divided by their type's frequency ratio; entries with more hits
// than reads are left out.
std::string normalizeFileIO(const std::string& text);

// {"MapdataProfile": {...}} from the top-level members of the parts, in
// the order of the parts; a later part's member of the same name wins.
std::string mergeUploadParts(const std::vector<std::string>& parts);

}  // namespace data_profiler
