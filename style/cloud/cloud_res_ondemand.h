// On-demand cloud resources: the list of resources a bundle fetches one by
// one by URL the first time they are needed, its parser, and the requester
// that downloads them through the data layer into the cloud-resource store.
#pragma once

#include <stdint.h>

#include <atomic>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "style/cloud/cloud_res_request_tracker.h"

namespace style_cloud {

// One resource of the list.
struct MapCloudResOnDemandInfo {
  std::string version;
  std::string url;
  // HashStdString of the URL: the resource's key in the store.
  uint32_t storeKey = 0;
  std::atomic<int32_t> state{0};
  // Failed requests since the last success.
  std::atomic<int32_t> failCount{0};
};

// The list of a bundle: its text and its resources by key. Shared between
// the bundle's readers and the requester's response threads.
class MapCloudResOnDemandListInfo {
 public:
  std::string ListText() const;
  void SetListText(const std::string& text);
  // Null when absent.
  std::shared_ptr<MapCloudResOnDemandInfo> Find(const std::string& key) const;
  // False (nothing changed) when the key is present.
  bool Insert(const std::string& key, std::shared_ptr<MapCloudResOnDemandInfo> info);
  void Clear();
  size_t Size() const;
  // Calls `visit` for every resource under the read lock.
  void ForEach(const std::function<void(const std::string& key, MapCloudResOnDemandInfo& info)>& visit) const;

 private:
  mutable std::shared_mutex m_lock;
  std::string m_listText;
  std::unordered_map<std::string, std::shared_ptr<MapCloudResOnDemandInfo>> m_resources;
};

class MapCloudResOnDemandPBParser {
 public:
  // Decodes a list file into `list`; false for no data or a bad message. A
  // resource whose key is already listed is logged and skipped.
  static bool Parse(MapCloudResOnDemandListInfo& list, const uint8_t* data, int32_t length);
};

// The stored form of a resource: the version text as a little-endian u64
// (converted like atoll), then the body.
std::vector<uint8_t> MakeStoredOnDemandResource(const std::string& versionText, const uint8_t* body, size_t bodyLength);

// Downloads on-demand resources of one bundle. Sees every response of the
// tracker and keeps those of its own requests.
class CloudResOnDemandRequester : public CloudResResponseObserver {
 public:
  // Registers itself with `tracker` (not owned), which outlives it.
  explicit CloudResOnDemandRequester(CloudResRequestTracker* tracker);
  // Unregisters (waiting for a response in progress on another thread) and
  // cancels the downloads still running.
  ~CloudResOnDemandRequester() override;
  CloudResOnDemandRequester(const CloudResOnDemandRequester&) = delete;
  CloudResOnDemandRequester& operator=(const CloudResOnDemandRequester&) = delete;

  // Sends a download of the resource's URL; false when none was sent (fail
  // count above the limit, no map data manager, or the manager refused; only
  // a refusal counts as a failed request).
  bool Request(const std::shared_ptr<MapCloudResOnDemandInfo>& info);
  void OnResponse(uint64_t requestId, const veld::mapdata::MapDataRequestBuffer& buffer) override;
  // Cancels the downloads still running and forgets them.
  void CancelAll();
  size_t PendingCount() const;

 private:
  // A response kept while a download call has not yet returned its id.
  struct EarlyResponse {
    int32_t status = 0;
    bool hasData = false;
    int32_t length = 0;
    std::vector<uint8_t> body;
  };

  // Stores or counts the outcome of a request of `info`.
  void Settle(MapCloudResOnDemandInfo& info, uint64_t requestId, int32_t status, const uint8_t* data, int32_t length);

  CloudResRequestTracker* m_tracker;
  mutable std::shared_mutex m_lock;
  std::unordered_map<uint64_t, std::shared_ptr<MapCloudResOnDemandInfo>> m_requests;
  // Download calls in progress; while there are any, responses of unknown
  // ids are kept, since they may be of a request whose id is not known yet.
  int32_t m_sending = 0;
  std::unordered_map<uint64_t, EarlyResponse> m_early;
};

}  // namespace style_cloud
