// The vocabulary of recorded streams: the stream key, the per-main-type
// strategy with its sub-type groups, the custom upload window, the
// stream-recording interface, and the checks a strategy map and a window
// pass before the recorder accepts them.
#pragma once

#include <stdint.h>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace orvo_app {

// One group of sub types of a main type and how its files are kept and
// uploaded.
struct OrvoStreamSubTypeStrategy {
  bool _canUpload = false;
  // NetStatus values under which the group may upload.
  std::set<uint16_t> _netStatuses;
  uint8_t _uploadMode = 0;  // kUploadModeAutomatic or kUploadModeTriggered
  uint32_t _expireMinutes = 0;
  uint32_t _fileMaxSize = 0;
  uint64_t _cacheMaxSize = 0;
  // The first (smallest) is the group's representative.
  std::set<uint16_t> _subTypes;
};

// The strategy of one main type.
struct OrvoStreamStrategy {
  uint16_t _mainType = 0;
  // Empty: the decimal main type.
  std::string _folderName;
  uint32_t _flowLimitedPerDay = 0;
  uint64_t _flowLimitedPerMonth = 0;
  std::vector<OrvoStreamSubTypeStrategy> _subTypeInfos;
};

// A custom upload window of one stream (times in wall-clock microseconds).
struct OrvoStreamUploadInfo {
  uint64_t _beginTime = 0;
  uint64_t _endTime = 0;
  std::string _userId;
  std::string _naviId;
  std::string _userData;
  int32_t _actionType = 0;  // kUploadActionAdd or kUploadActionEnd
};

// What business code records streams through.
class IOrvoRecordStream {
 public:
  virtual ~IOrvoRecordStream() {}
  virtual bool setMainTypeStrategy(const std::map<uint16_t, OrvoStreamStrategy>& strategies) = 0;
  virtual bool setCustomUploadInfo(uint16_t mainType, uint16_t subType, const OrvoStreamUploadInfo& info) = 0;
  virtual bool record(uint16_t mainType, uint16_t subType, char* data, uint32_t size) = 0;
  virtual void triggerUpload(uint16_t mainType, uint16_t subType) = 0;
  virtual void triggerDiskUpload(uint16_t mainType, uint16_t subType) = 0;
  virtual void triggerNewStreamFile(uint16_t mainType, uint16_t subType) = 0;
};

}  // namespace orvo_app

namespace orvo_stream {

// The key of every per-stream table: main type in the high half.
inline uint32_t streamKey(uint16_t mainType, uint16_t subType) {
  return (static_cast<uint32_t>(mainType) << 16) | subType;
}
inline uint16_t streamKeyMainType(uint32_t key) { return static_cast<uint16_t>(key >> 16); }
inline uint16_t streamKeySubType(uint32_t key) { return static_cast<uint16_t>(key & 0xFFFFu); }

// The recorder's check of a strategy map: main types in ascending order,
// groups in their order; the first failing rule logs its message and gives
// false. Changes nothing.
bool checkOrvoStreamStrategy(const std::map<uint16_t, orvo_app::OrvoStreamStrategy>& strategies);

// The recorder's check of an upload window: an end action always passes;
// an added window needs begin < end and identifiers of at most 1024
// characters. Changes nothing.
bool checkOrvoStreamUploadInfo(const orvo_app::OrvoStreamUploadInfo& info);

}  // namespace orvo_stream
