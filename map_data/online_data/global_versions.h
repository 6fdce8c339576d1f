// The global data versions: the answer of the server's data-version
// request (global_versions.proto) decoded and checked, and the table of the
// versions the tile service got, which the map core reads.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <map>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>

namespace veld {
namespace mapdata {

// Error codes of onNotifyOnlineGeoVersionResult (0: the versions came). An
// HTTP answer other than 200 is reported with its HTTP status.
constexpr int32_t kGeoVersionOk = 0;
// No answer from the server (transport failure, cancel).
constexpr int32_t kGeoVersionErrorNetwork = 1;
// The body is not a readable version answer.
constexpr int32_t kGeoVersionErrorBadAnswer = 1001;

// Statuses of onNotifyOnlineLndsVersionResult.
constexpr int32_t kLndsVersionStatusOk = 3;
constexpr int32_t kLndsVersionStatusFailed = 5;

// Version requests: module types, and the version kinds of the request
// (the base-map path, or the lane-level one).
constexpr int32_t kGeoVersionModuleBatch = 0;
constexpr int32_t kGeoVersionModuleLane = 1;
constexpr int32_t kGeoVersionKindBaseMap = 0;
constexpr int32_t kGeoVersionKindLane = 1;

// Versions are answered to observers as 32-bit signed values: larger ones
// make the answer unreadable.
constexpr uint32_t kGeoVersionMax = 0x7fffffffu;

struct GlobalVersionAnswerData {
  // {data type, layer id, sub-layer id} -> version.
  std::map<std::tuple<int32_t, uint32_t, uint32_t>, uint32_t> versions;
  std::string lndsVersion;
};

// Decodes the answer into *out (emptied first). False for bytes that are
// not a version answer, entries over the decoder's bounds, a version above
// kGeoVersionMax, or an answer that names nothing (no version, no
// lane-level version); *out is then left empty. A repeated entry keeps its
// last version.
bool DecodeGlobalVersionAnswer(const uint8_t* data, size_t size, GlobalVersionAnswerData* out);

// The versions got so far (every thread reads them).
class GlobalGeoVersionTable {
 public:
  // Takes the versions of an answer (replacing those of the same entries;
  // the others stay) and its lane-level version when it has one.
  void update(const GlobalVersionAnswerData& answer);
  // The version of the entry; 0 when none came.
  uint32_t version(int32_t dataType, uint32_t layerId, uint32_t subLayerId) const;
  // The data types' versions of layer 0 (the observers' form).
  std::unordered_map<int32_t, int32_t> baseVersions() const;
  std::string lndsVersion() const;
  void clear();

 private:
  mutable std::mutex mutex_;
  GlobalVersionAnswerData data_;
};

}  // namespace mapdata
}  // namespace veld
