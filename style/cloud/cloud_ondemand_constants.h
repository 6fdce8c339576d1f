// Named numbers of the on-demand cloud resources and the request tracker.
#pragma once

#include <stdint.h>

namespace style_cloud {

// Log tag of the cloud-resource update path.
constexpr const char kCloudResLogTag[] = "style.update";

// States of an on-demand resource (MapCloudResOnDemandInfo::state).
constexpr int32_t kOnDemandStateListed = 0;
constexpr int32_t kOnDemandStateRequesting = 4;
constexpr int32_t kOnDemandStateStored = 5;
constexpr int32_t kOnDemandStateReadFromStore = 9;
constexpr int32_t kOnDemandStateFailed = 11;

// A resource whose fail count is above this is not requested again until a
// success resets the count (at most six consecutive failed requests).
constexpr int32_t kOnDemandMaxFailCount = 5;

// The cloud-resource store of the on-demand resources: data type and name.
constexpr int32_t kOnDemandStoreDataType = 114;
constexpr const char kOnDemandStoreName[] = "ondemand.kpz";
// A stored resource starts with its version as a little-endian u64.
constexpr uint32_t kOnDemandVersionBytes = 8;

// Network type of the downloads.
constexpr int32_t kOnDemandNetworkType = 0;

// Request ids: the first one given out; 0 means "not sent".
constexpr int32_t kFirstCloudRequestId = 1;
constexpr uint64_t kRequestNotSent = 0;

// Age after which a view expires the open bundle requests before it
// triggers a cloud-resource update.
constexpr int64_t kCloudRequestMaxAgeMs = 60000;

// Update results of a bundle request reported to the host.
constexpr int32_t kThemeResUpdateFailed = 0;
constexpr int32_t kThemeResUpdateSucceeded = 1;

}  // namespace style_cloud
