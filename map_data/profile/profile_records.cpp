#include "map_data/profile/profile_records.h"

#include <algorithm>
#include <utility>

#include "map_data/profile/profile_data_types.h"
#include "qtk/dyobj.h"

namespace data_profiler {

namespace {

using qtk::dyobj::Dyobj;

constexpr const char* kUploadName = "Upload";
constexpr const char* kRecycleName = "Recycle";
constexpr const char* kFileStatusName = "FileStatus";
constexpr const char* kAfterGCFileStatusName = "AfterGCFileStatus";
constexpr const char* kFileIOName = "FileIO";
constexpr const char* kNetIOName = "NetIO";
constexpr const char* kAfterGCNetIOName = "AfterGCNetIO";
constexpr const char* kUselessInfoName = "UselessInfo";
constexpr const char* kCloudConfigFlagName = "CloudConfigFlag";
constexpr const char* kGlobalInfoName = "DataModelGlobalInfo";
constexpr const char* kProfileName = "MapdataProfile";

// Top-level members that the profile document takes over from its parts.
constexpr const char* kMergedNames[] = {"Recycle",      "FileStatus",        "FileIO",          "NetIO",
                                        "AfterGCNetIO", "AfterGCFileStatus", "CloudConfigFlag", "UselessInfo",
                                        "RunningTime",  "StorageMaxSize"};

Dyobj NewValue() { return Dyobj(new qtk::dyobj::details::DyobjAllocator()); }

std::string ToText(const Dyobj& value) {
  std::string out;
  if (!value.ToJson(out, false)) out.clear();
  return out;
}

// {"<name>": <value>} as compact JSON.
std::string Wrap(const char* name, const Dyobj& value) {
  Dyobj root = NewValue();
  root.SetKind(qtk::dyobj::kDyobjObject);
  root.SetMember(name, value);
  return ToText(root);
}

bool IsInteger(const Dyobj& value) {
  return value.Kind() == qtk::dyobj::kDyobjInt64 || value.Kind() == qtk::dyobj::kDyobjUint64;
}

// A 32-bit member is taken from an integer only.
void ReadU32(const Dyobj& object, const char* name, uint32_t& out) {
  if (!object.HasMember(name)) return;
  Dyobj value = object.GetMember(name);
  if (IsInteger(value)) value.Get(out);
}

// A 64-bit member is taken from a boolean, an integer or a floating value.
void ReadU64(const Dyobj& object, const char* name, uint64_t& out) {
  if (object.HasMember(name)) object.GetMember(name).Get(out);
}

void ReadBool(const Dyobj& object, const char* name, bool& out) {
  if (!object.HasMember(name)) return;
  Dyobj value = object.GetMember(name);
  if (value.Kind() == qtk::dyobj::kDyobjBool) value.Get(out);
}

// The member `name` of the parsed text; false when the text is not a JSON
// object holding it with the given kind.
bool ParseMember(const std::string& text, const char* name, int32_t kind, Dyobj& root, Dyobj& member) {
  if (!qtk::dyobj::ParseObject(text, &root)) return false;
  if (!root.HasMember(name)) return false;
  member = root.GetMember(name);
  return member.Kind() == kind;
}

// A new empty JSON object.
Dyobj NewObject() {
  Dyobj object = NewValue();
  object.SetKind(qtk::dyobj::kDyobjObject);
  return object;
}

// {"<name>": [...]} with one object a table entry, its members set by
// `fill(entry.second, element)`.
template <class Table, class Fill>
std::string WriteArray(const char* name, const Table& table, Fill fill) {
  Dyobj array = NewValue();
  array.SetKind(qtk::dyobj::kDyobjArray);
  for (const auto& entry : table) {
    Dyobj element(array.Allocator());
    element.SetKind(qtk::dyobj::kDyobjObject);
    fill(entry.second, element);
    array.Append(element);
  }
  return Wrap(name, array);
}

// Calls `fill` for every element of the array member `name`.
template <class Fill>
bool ReadArray(const std::string& text, const char* name, Fill fill) {
  Dyobj root = NewValue();
  Dyobj array = NewValue();
  if (!ParseMember(text, name, qtk::dyobj::kDyobjArray, root, array)) return false;
  const int32_t count = array.Size();
  for (int32_t i = 0; i < count; ++i) {
    Dyobj element = array.At(static_cast<uint32_t>(i));
    if (element.Kind() == qtk::dyobj::kDyobjObject) fill(element);
  }
  return true;
}

// The JSON members of each record, in the order they are written: one
// table for the record's writer and its reader.
template <class V>
void Fields(UploadRecord& r, V& v) {
  v("totalUploadCnt", r.totalUploadCnt);
  v("lastUploadTime", r.lastUploadTime);
  v("filoIOUploadCnt", r.filoIOUploadCnt);
  v("lastFileStatFlushTime", r.lastFileStatFlushTime);
}
template <class V>
void Fields(RecycleRecord& r, V& v) {
  v("totalRecycleCacheCnt", r.totalRecycleCacheCnt);
  v("totalClearCacheCnt", r.totalClearCacheCnt);
  v("totalGcCacheTimeCost", r.totalGcCacheTimeCost);
}
template <class V>
void Fields(FileStatusEntry& r, V& v) {
  v("cacheDataType", r.cacheDataType);
  v("cacheFileSize", r.cacheFileSize);
  v("cacheFileNum", r.cacheFileNum);
}
template <class V>
void Fields(FileIORecord& r, V& v) {
  v("cacheDataType", r.dataType);
  v("totalReadCnt", r.totalReadCnt);
  v("hitReadCnt", r.hitReadCnt);
  v("lastAccessTime", r.lastAccessTime);
  v("totalWriteCnt", r.totalWriteCnt);
  v("readCostTime", r.readCostTime);
  v("writeCostTime", r.writeCostTime);
}
template <class V>
void Fields(NetIORecord& r, V& v) {
  v("reqType", r.reqType);
  v("totalReqCnt", r.totalReqCnt);
  v("totalReqSucceedCnt", r.totalReqSucceedCnt);
  v("totalReqFailedCnt", r.totalReqFailedCnt);
  v("totalReqFlowSize", r.totalReqFlowSize);
  v("startTime", r.startTime);
  v("endTime", r.endTime);
}
template <class V>
void Fields(AfterGCNetIORecord& r, V& v) {
  v("reqType", r.reqType);
  v("gcStartTime", r.gcStartTime);
  v("totalReqFlowSize", r.totalReqFlowSize);
  v("isExceteGc", r.isExceteGc);
}
template <class V>
void Fields(UselessInfo& r, V& v) {
  v("folderType", r.folderType);
  v("uselessCnt", r.uselessCnt);
  v("totalCnt", r.totalCnt);
}

struct MemberWriter {
  Dyobj& object;
  template <class T>
  void operator()(const char* name, const T& value) {
    object.SetMember(name, value);
  }
};

// Each member by its width: ReadU32, ReadU64 or ReadBool.
struct MemberReader {
  const Dyobj& object;
  void operator()(const char* name, uint32_t& value) { ReadU32(object, name, value); }
  void operator()(const char* name, uint64_t& value) { ReadU64(object, name, value); }
  void operator()(const char* name, bool& value) { ReadBool(object, name, value); }
};

template <class Record>
void WriteMembers(const Record& record, Dyobj& object) {
  MemberWriter writer{object};
  // The table takes the record as it is read too; the writer only reads it.
  Fields(const_cast<Record&>(record), writer);
}

template <class Record>
void ReadMembers(const Dyobj& object, Record& record) {
  MemberReader reader{object};
  Fields(record, reader);
}

// {"<name>": {...}} of one record.
template <class Record>
std::string WriteObject(const char* name, const Record& record) {
  Dyobj body = NewObject();
  WriteMembers(record, body);
  return Wrap(name, body);
}

// The object member `name` of the text into `record`.
template <class Record>
bool ReadObject(const std::string& text, const char* name, Record& record) {
  Dyobj root = NewValue();
  Dyobj body = NewValue();
  if (!ParseMember(text, name, qtk::dyobj::kDyobjObject, root, body)) return false;
  ReadMembers(body, record);
  return true;
}

// The array member `name` of the text into `table`, each record under its
// `key`.
template <class Table, class Key>
bool ReadTable(const std::string& text, const char* name, Table& table, Key key) {
  return ReadArray(text, name, [&table, key](const Dyobj& element) {
    typename Table::mapped_type record;
    ReadMembers(element, record);
    table[key(record)] = record;
  });
}

}  // namespace

void writeUploadRecord(const UploadRecord& record, std::string& out) { out = WriteObject(kUploadName, record); }

void writeRecycleRecord(const RecycleRecord& record, std::string& out) { out = WriteObject(kRecycleName, record); }

void writeFileStatusRecord(const FileStatusTable& table, bool afterGc, std::string& out) {
  out = WriteArray(afterGc ? kAfterGCFileStatusName : kFileStatusName, table, WriteMembers<FileStatusEntry>);
}

void writeFileIORecord(const FileIOTable& table, std::string& out) {
  out = WriteArray(kFileIOName, table, WriteMembers<FileIORecord>);
}

void writeNetIORecord(const NetIOTable& table, std::string& out) {
  out = WriteArray(kNetIOName, table, WriteMembers<NetIORecord>);
}

void writeAfterGCNetIORecord(const AfterGCNetIOTable& table, std::string& out) {
  out = WriteArray(kAfterGCNetIOName, table, WriteMembers<AfterGCNetIORecord>);
}

void writeUselessInfoRecord(const UselessInfoTable& table, std::string& out) {
  out = WriteArray(kUselessInfoName, table, WriteMembers<UselessInfo>);
}

void writeCloudConfigFlagRecord(bool flag, std::string& out) {
  Dyobj value = NewValue();
  value.Set(flag);
  out = Wrap(kCloudConfigFlagName, value);
}

void writeIntRecord(const char* name, int32_t value, std::string& out) {
  Dyobj number = NewValue();
  number.Set(value);
  out = Wrap(name, number);
}

void writeGlobalInfoRecord(const DataModelGlobalInfo& info, std::string& out) {
  Dyobj body = NewObject();
  body.SetMember("lossValue", static_cast<double>(info.lossValue));
  body.SetMember("alpha", info.alpha);
  body.SetMember("beta", info.beta);
  body.SetMember("gamma", info.gamma);
  body.SetMember("intervalTime", info.intervalTime);
  body.SetMember("actualDiskCost", static_cast<uint32_t>(info.actualDiskCost));
  body.SetMember("totalDiskCost", static_cast<uint32_t>(info.totalDiskCost));
  body.SetMember("actualTrafficCost", static_cast<uint64_t>(info.actualTrafficCost));
  body.SetMember("totalTrafficCost", static_cast<uint64_t>(info.totalTrafficCost));
  body.SetMember("hitReadCnt", info.hitReadCnt);
  body.SetMember("totalReadCnt", info.totalReadCnt);
  body.SetMember("storageMaxSize", info.storageMaxSize);
  out = Wrap(kGlobalInfoName, body);
}

bool readUploadRecord(const std::string& text, UploadRecord& record) { return ReadObject(text, kUploadName, record); }

bool readRecycleRecord(const std::string& text, RecycleRecord& record) {
  return ReadObject(text, kRecycleName, record);
}

bool readFileIORecord(const std::string& text, FileIOTable& table) {
  return ReadTable(text, kFileIOName, table, [](const FileIORecord& r) { return r.dataType; });
}

bool readNetIORecord(const std::string& text, NetIOTable& table) {
  return ReadTable(text, kNetIOName, table, [](const NetIORecord& r) { return r.reqType; });
}

bool readAfterGCNetIORecord(const std::string& text, AfterGCNetIOTable& table) {
  return ReadTable(text, kAfterGCNetIOName, table, [](const AfterGCNetIORecord& r) { return r.reqType; });
}

std::string normalizeFileIO(const std::string& text) {
  FileIOTable stored;
  readFileIORecord(text, stored);
  FileIOTable report;
  for (const auto& entry : stored) {
    const FileIORecord& record = entry.second;
    if (record.totalReadCnt < record.hitReadCnt) continue;
    const int32_t ratio = frequencyRatio(record.dataType);
    const uint32_t reads = ratio > 0 ? record.totalReadCnt / static_cast<uint32_t>(ratio) : 0;
    const uint32_t hits = ratio > 0 ? record.hitReadCnt / static_cast<uint32_t>(ratio) : 0;
    const uint32_t reportType = getFileIOType(record.dataType);
    auto found = report.find(reportType);
    if (found == report.end()) {
      FileIORecord grouped = record;
      grouped.dataType = reportType;
      grouped.totalReadCnt = reads;
      grouped.hitReadCnt = hits;
      report.emplace(reportType, grouped);
      continue;
    }
    FileIORecord& grouped = found->second;
    grouped.totalReadCnt += reads;
    grouped.hitReadCnt += hits;
    grouped.totalWriteCnt += record.totalWriteCnt;
    grouped.readCostTime += record.readCostTime;
    grouped.writeCostTime += record.writeCostTime;
    grouped.lastAccessTime = std::max(grouped.lastAccessTime, record.lastAccessTime);
  }
  std::string out;
  writeFileIORecord(report, out);
  return out;
}

std::string mergeUploadParts(const std::vector<std::string>& parts) {
  // The members are kept as JSON text: the parts' values live in the
  // allocators of their own parses.
  std::vector<std::pair<std::string, std::string>> members;
  for (const std::string& part : parts) {
    Dyobj root = NewValue();
    if (!qtk::dyobj::ParseObject(part, &root)) continue;
    for (const char* name : kMergedNames) {
      if (!root.HasMember(name)) continue;
      std::string value = ToText(root.GetMember(name));
      if (value.empty()) continue;
      auto same = std::find_if(members.begin(), members.end(),
                               [name](const std::pair<std::string, std::string>& m) { return m.first == name; });
      if (same != members.end()) {
        same->second = std::move(value);
      } else {
        members.emplace_back(name, std::move(value));
      }
    }
  }
  std::string body = "{";
  for (size_t i = 0; i < members.size(); ++i) {
    if (i != 0) body += ",";
    body += "\"" + members[i].first + "\":" + members[i].second;
  }
  body += "}";
  return std::string("{\"") + kProfileName + "\":" + body + "}";
}

}  // namespace data_profiler
