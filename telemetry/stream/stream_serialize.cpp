#include "telemetry/stream/stream_serialize.h"

#include <cjson/cJSON.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <memory>
#include <vector>

#include "qtk_serialize/json_tree.h"
#include "telemetry/stream/stream_constants.h"
#include "telemetry/stream/stream_handles.h"
#include "telemetry/stream/stream_scramble.h"
#include "telemetry/stream/stream_services.h"
#include "telemetry/stream/stream_types.h"
#include "telemetry/stream/stream_utils.h"
#include "telemetry/stream/stream_workspace.h"

namespace orvo_stream {

namespace {

constexpr char kKeyFlowColl[] = "flowObjColl";
constexpr char kKeyMainType[] = "mainType";
constexpr char kKeyFlowPerDay[] = "flowPerDay";
constexpr char kKeyFlowPerMonth[] = "flowPerMonth";
constexpr char kKeyStampPerDay[] = "timeStampPerDay";
constexpr char kKeyStampPerMonth[] = "timeStampPerMonth";
constexpr char kKeyCleanZombie[] = "cleanZombieFiles";
constexpr char kKeyBeginTime[] = "beginTime";
constexpr char kKeyEndTime[] = "endTime";
constexpr char kKeyNaviId[] = "naviId";
constexpr char kKeyUserId[] = "userId";
constexpr char kKeyUserData[] = "userdata";

// Keys are added in sorted order by every caller: the printed text has its
// keys sorted.
void addUnsigned(cJSON* object, const char* key, uint64_t value) {
  const int64_t stored = value > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(value);
  cJSON* node = Serialize::JsonCreateInt64(stored);
  if (node != nullptr && !Serialize::JsonAdd(object, key, node)) cJSON_Delete(node);
}

void addText(cJSON* object, const char* key, const std::string& text) {
  cJSON* node = cJSON_CreateString(text.c_str());
  if (node != nullptr && !Serialize::JsonAdd(object, key, node)) cJSON_Delete(node);
}

std::string printCompact(const cJSON* node) {
  JsonText text(Serialize::JsonPrint(node, false));
  return text ? std::string(text.get()) : std::string();
}

// A stored unsigned number; negative and missing values read as 0.
uint64_t readUnsigned(const cJSON* object, const char* key) {
  const int64_t value = Serialize::JsonInt64(Serialize::JsonMember(object, key));
  return value < 0 ? 0 : static_cast<uint64_t>(value);
}

std::string readText(const cJSON* object, const char* key) {
  const cJSON* node = Serialize::JsonMember(object, key);
  return cJSON_IsString(node) && node->valuestring != nullptr ? std::string(node->valuestring) : std::string();
}

// The decimal stream key of a windows-section key, as strtoul takes it.
bool parseStreamKey(const char* text, uint32_t* key) {
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = strtoull(text, &end, 10);
  if (end == text || *end != '\0' || errno == ERANGE || value > kMaxStreamKey) return false;
  *key = static_cast<uint32_t>(value);
  return true;
}

orvo_app::OrvoStreamUploadInfo parseWindow(const char* text) {
  orvo_app::OrvoStreamUploadInfo info;
  info._actionType = kUploadActionAdd;
  JsonTree tree(Serialize::JsonParse(text));
  if (!cJSON_IsObject(tree.get())) return info;
  info._beginTime = readUnsigned(tree.get(), kKeyBeginTime);
  info._endTime = readUnsigned(tree.get(), kKeyEndTime);
  info._naviId = readText(tree.get(), kKeyNaviId);
  info._userId = readText(tree.get(), kKeyUserId);
  info._userData = readText(tree.get(), kKeyUserData);
  return info;
}

}  // namespace

// ---- sections --------------------------------------------------------------

std::string OrvoStreamSerializeUtils::sectionPath(const std::string& name) const {
  return rootFolder_ + "/" + kSectionFolderName + "/" + name;
}

void OrvoStreamSerializeUtils::initSection(const std::string& name) {
  const std::string path = sectionPath(name);
  FileHandle f(fopen(path.c_str(), "rb"));
  if (!f) {
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: serializeFile not exists:%s", path.c_str());
    return;
  }
  struct stat st;
  if (fstat(fileno(f.get()), &st) != 0 || st.st_size <= 0) return;
  if (static_cast<uint64_t>(st.st_size) > kMaxSectionBytes) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: initSection section %s length:%lld too large", name.c_str(),
                    static_cast<long long>(st.st_size));
    return;
  }
  std::string bytes(static_cast<size_t>(st.st_size), '\0');
  bytes.resize(fread(&bytes[0], 1, bytes.size(), f.get()));
  if (bytes.empty()) return;
  unscrambleStreamBytes(&bytes[0], static_cast<uint32_t>(bytes.size()));
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: initSection section %s length:%zu", name.c_str(), bytes.size());
  sections_[name] = std::move(bytes);
}

bool OrvoStreamSerializeUtils::getSection(const std::string& name, std::string& text) {
  if (sections_.count(name) == 0) initSection(name);
  auto it = sections_.find(name);
  if (it == sections_.end()) return false;
  text = it->second;
  return true;
}

bool OrvoStreamSerializeUtils::putSection(const std::string& name, const std::string& text) {
  sections_[name] = text;
  return saveSection(name);
}

bool OrvoStreamSerializeUtils::saveSection(const std::string& name) {
  if (rootFolder_.empty()) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: rootFolder not exists:%s", rootFolder_.c_str());
    return false;
  }
  OrvoStreamUtils::prepareDirs(rootFolder_ + "/" + kSectionFolderName);
  auto it = sections_.find(name);
  if (it == sections_.end() || it->second.empty()) return false;
  const std::string path = sectionPath(name);
  FileHandle f(fopen(path.c_str(), "wb"));
  if (!f) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: serializeFile cant open:%s", path.c_str());
    return false;
  }
  std::string scrambled = it->second;
  scrambleStreamBytes(&scrambled[0], static_cast<uint32_t>(scrambled.size()));
  const bool written = fwrite(scrambled.data(), 1, scrambled.size(), f.get()) == scrambled.size();
  const bool closed = fclose(f.release()) == 0;
  if (written && closed) {
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: saveSection section %s length:%zu", name.c_str(), it->second.size());
    return true;
  }
  ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: saveSection write section %s length:%zu failed", name.c_str(),
                  it->second.size());
  return false;
}

// ---- the workspace's state ------------------------------------------------------

OrvoStreamSerialize::OrvoStreamSerialize(OrvoStreamWorkspace& workspace)
    : OrvoStreamSerializeUtils(workspace.rootFolder()), workspace_(workspace) {}

bool OrvoStreamSerialize::serializeToLocal(int flags) {
  bool result = false;
  if (flags & kSerializeFlowRecords) result = serializeFlowControlToLocal();
  if (flags & kSerializeCleanZombie) result = serializeCleanZombieToLocal();
  if (flags & kSerializeUploadInfos) serializeCustomUploadInfoToLocal();
  return result;
}

bool OrvoStreamSerialize::serializeFromLocal(int flags) {
  bool result = false;
  if (flags & kSerializeFlowRecords) result = serializeFlowControlFromLocal();
  if (flags & kSerializeCleanZombie) result = serializeCleanZombieFromLocal();
  if (flags & kSerializeUploadInfos) serializeCustomUploadInfoFromLocal();
  return result;
}

bool OrvoStreamSerialize::serializeFlowControlToLocal() {
  JsonTree root(cJSON_CreateObject());
  cJSON* coll = cJSON_CreateArray();
  if (!root || coll == nullptr || !Serialize::JsonAdd(root.get(), kKeyFlowColl, coll)) {
    cJSON_Delete(coll);
    return false;
  }
  for (const auto& entry : workspace_._flowRecords) {
    const OrvoStreamFlowRecord& record = entry.second;
    cJSON* item = cJSON_CreateObject();
    if (item == nullptr || !Serialize::JsonAdd(coll, nullptr, item)) {
      cJSON_Delete(item);
      return false;
    }
    addUnsigned(item, kKeyFlowPerDay, record._flowPerDay);
    addUnsigned(item, kKeyFlowPerMonth, record._flowPerMonth);
    addUnsigned(item, kKeyMainType, record._mainType);
    addUnsigned(item, kKeyStampPerDay, record._timeStampPerDay);
    addUnsigned(item, kKeyStampPerMonth, record._timeStampPerMonth);
  }
  const std::string text = printCompact(root.get());
  if (!putSection(kSectionFlowRecords, text)) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: OrvoStreamSerializeUtils put failed:%s", kSectionFlowRecords);
    return false;
  }
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: serializeFlowControlToLocal success, section length:%zu", text.size());
  return true;
}

bool OrvoStreamSerialize::serializeFlowControlFromLocal() {
  std::string text;
  if (!getSection(kSectionFlowRecords, text)) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: serializeFlowControlFromLocal get failed:%s", kSectionFlowRecords);
    return false;
  }
  JsonTree root(Serialize::JsonParse(text.c_str()));
  const cJSON* coll = cJSON_IsObject(root.get()) ? Serialize::JsonMember(root.get(), kKeyFlowColl) : nullptr;
  if (!cJSON_IsArray(coll)) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: serializeFlowControlFromLocal failed, section length:%zu",
                    text.size());
    return false;
  }
  workspace_._flowRecords.clear();
  for (const cJSON* item = coll->child; item != nullptr; item = item->next) {
    if (!cJSON_IsObject(item)) {
      ORVO_STREAM_LOG(kStreamLogRefusal,
                      "orvostream: serializeFlowControlFromLocal jsonToFlowControl failed, section length:%zu",
                      text.size());
      return false;
    }
    const uint64_t mainType = readUnsigned(item, kKeyMainType);
    if (mainType > UINT16_MAX) continue;
    OrvoStreamFlowRecord record;
    record._mainType = static_cast<uint16_t>(mainType);
    record._flowPerDay = readUnsigned(item, kKeyFlowPerDay);
    record._flowPerMonth = readUnsigned(item, kKeyFlowPerMonth);
    record._timeStampPerDay = readUnsigned(item, kKeyStampPerDay);
    record._timeStampPerMonth = readUnsigned(item, kKeyStampPerMonth);
    workspace_._flowRecords[record._mainType] = record;
  }
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: serializeStrategyFromLocal succeed");
  return true;
}

bool OrvoStreamSerialize::serializeCleanZombieToLocal() {
  JsonTree root(cJSON_CreateObject());
  if (!root) return false;
  addUnsigned(root.get(), kKeyCleanZombie, workspace_._lastCleanZombieTime);
  const std::string text = printCompact(root.get());
  if (!putSection(kSectionCleanZombie, text)) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: OrvoStreamSerializeUtils put failed:%s", kSectionCleanZombie);
    return false;
  }
  ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: serializeCleanZombieToLocal success:%s", text.c_str());
  return true;
}

bool OrvoStreamSerialize::serializeCleanZombieFromLocal() {
  std::string text;
  if (!getSection(kSectionCleanZombie, text)) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: serializeCleanZombieFromLocal get failed:%s", kSectionCleanZombie);
    return false;
  }
  JsonTree root(Serialize::JsonParse(text.c_str()));
  const cJSON* node = cJSON_IsObject(root.get()) ? Serialize::JsonMember(root.get(), kKeyCleanZombie) : nullptr;
  if (node == nullptr) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: serializeCleanZombieFromLocal failed, section length:%zu",
                    text.size());
    return false;
  }
  workspace_._lastCleanZombieTime = readUnsigned(root.get(), kKeyCleanZombie);
  return true;
}

bool OrvoStreamSerialize::serializeCustomUploadInfoToLocal() {
  // Stream keys in text order, as a sorted-key writer prints them.
  std::map<std::string, const OrvoStreamWorkspace::UploadInfos*> streams;
  for (const auto& entry : workspace_._customUploadInfos) {
    if (!entry.second.empty()) streams[std::to_string(entry.first)] = &entry.second;
  }
  JsonTree root(cJSON_CreateObject());
  if (!root) return false;
  for (const auto& stream : streams) {
    cJSON* array = cJSON_CreateArray();
    if (array == nullptr || !Serialize::JsonAdd(root.get(), stream.first.c_str(), array)) {
      cJSON_Delete(array);
      return false;
    }
    for (const orvo_app::OrvoStreamUploadInfo& info : *stream.second) {
      JsonTree window(cJSON_CreateObject());
      if (!window) return false;
      addUnsigned(window.get(), kKeyBeginTime, info._beginTime);
      addUnsigned(window.get(), kKeyEndTime, info._endTime);
      addText(window.get(), kKeyNaviId, info._naviId);
      addText(window.get(), kKeyUserId, info._userId);
      addText(window.get(), kKeyUserData, info._userData);
      addText(array, nullptr, printCompact(window.get()));
    }
  }
  if (!putSection(kSectionUploadInfos, printCompact(root.get()))) {
    ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: OrvoStreamSerializeUtils put failed:%s", kSectionUploadInfos);
    return false;
  }
  return true;
}

bool OrvoStreamSerialize::serializeCustomUploadInfoFromLocal() {
  workspace_._customUploadInfos.clear();
  std::string text;
  if (!getSection(kSectionUploadInfos, text)) {
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: serializeCustomUploadInfoFromLocal get failed:%s",
                    kSectionUploadInfos);
    return false;
  }
  JsonTree root(Serialize::JsonParse(text.c_str()));
  if (!cJSON_IsObject(root.get())) {
    ORVO_STREAM_LOG(kStreamLogInfo, "orvostream: serializeCustomUploadInfoFromLocal failed, section length:%zu",
                    text.size());
    return false;
  }
  const uint64_t now = workspace_.now();
  for (const cJSON* stream = root->child; stream != nullptr; stream = stream->next) {
    const char* keyText = stream->string != nullptr ? stream->string : "";
    uint32_t key = 0;
    if (keyText[0] == '\0') {
      ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: serializeCustomUploadInfoFromLocal complexKey empty");
      continue;
    }
    if (!parseStreamKey(keyText, &key)) {
      ORVO_STREAM_LOG(kStreamLogRefusal, "orvostream: serializeCustomUploadInfoFromLocal invalid complexKey:%s",
                      keyText);
      continue;
    }
    if (!cJSON_IsArray(stream)) {
      ORVO_STREAM_LOG(kStreamLogInfo,
                      "orvostream: serializeCustomUploadInfoFromLocal infoArray is not array complexKey is %s",
                      keyText);
      continue;
    }
    OrvoStreamWorkspace::UploadInfos& infos = workspace_._customUploadInfos[key];
    for (const cJSON* item = stream->child; item != nullptr; item = item->next) {
      if (!cJSON_IsString(item) || item->valuestring == nullptr) continue;
      ORVO_STREAM_LOG(kStreamLogInfo,
                      "orvostream: serializeCustomUploadInfoFromLocal infoItem of length %zu complexKey is %s",
                      strlen(item->valuestring), keyText);
      orvo_app::OrvoStreamUploadInfo info = parseWindow(item->valuestring);
      if (info._endTime > now) info._endTime = now;
      infos.push_back(std::move(info));
      if (infos.size() > kMaxUploadInfosPerStream) infos.pop_front();
    }
    if (infos.empty()) workspace_._customUploadInfos.erase(key);
  }
  return true;
}

// The workspace writes its upload records through the serializer, which
// reads its state; defined here so that the workspace stays below it.
void OrvoStreamWorkspace::persistUploadInfos() { OrvoStreamSerialize(*this).serializeCustomUploadInfoToLocal(); }

}  // namespace orvo_stream
