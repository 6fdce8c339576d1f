// Records of the online map data service: stored or online tiles (blobs),
// render-data blobs and ids, the response of a map-data request and its
// listener, the map-data read request (the read parameters of
// getMapDataBlobs) and the request pacing record.
#pragma once

#include <stdint.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "map_data/online_data/online_data_constants.h"

namespace veld {
namespace mapdata {

// A stored or online tile. `data`/`extraData` point at bytes that `holder`
// keeps alive: a blob stays readable after the store drops the tile, until
// the blob itself (or releaseMapDataBlobs) lets go of it.
struct MapDataBlob {
  uint8_t online = 0;
  uint8_t secondFlag = 0;
  uint64_t key = 0;
  // Below kBlobStatusMissing the payload is usable.
  int32_t status = kBlobStatusMissing;
  uint32_t firstVersion = 0;
  uint32_t secondVersion = 0;
  uint32_t time = 0;
  uint8_t status6Flag = 0;
  // The bmd main buffer.
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  // The bmd secondary buffer (multi-language names); may be empty.
  const uint8_t* extraData = nullptr;
  uint32_t extraSize = 0;
  uint64_t blobWord = 0;
  std::string etag;
  uint32_t layerId = 0;
  uint32_t subLayerId = 0;
  std::string language;
  std::shared_ptr<const void> holder;
};

// One response of a map-data request. `data` is valid during the
// listener's call only.
struct MapDataRequestBuffer {
  int32_t networkType = kDataNetworkDefault;
  // kNetworkStatusSuccess, kNetworkStatusNetworkFailure or
  // kNetworkStatusHttpError.
  int32_t networkStatus = kNetworkStatusSuccess;
  const uint8_t* data = nullptr;
  int32_t length = 0;
};

// Receives the response of a download. Slot order: 0, 1 destructors,
// 2 OnResponse.
class MapDataRequestListener {
 public:
  /* slots 0, 1 */ virtual ~MapDataRequestListener() = default;
  /* slot 2 */ virtual void OnResponse(uint64_t requestId, const MapDataRequestBuffer& buffer) = 0;
};

// A binary-stream request: `paramText` (key=value pairs joined by '&') goes
// out as the form body of a request to `url` + "?"; with a binary body that
// body is sent instead and the pairs move into the URL ("is_bin=1" added).
struct BinStreamRequestParam {
  BinStreamRequestParam() = default;
  BinStreamRequestParam(uint16_t type, uint8_t method, uint32_t priorityValue, std::string urlText,
                        std::string params = std::string(), std::string body = std::string())
      : requestType(type),
        requestMethod(method),
        priority(priorityValue),
        url(std::move(urlText)),
        paramText(std::move(params)),
        binaryBody(std::move(body)) {}

  uint16_t requestType = 0;
  // 0 GET, otherwise POST.
  uint8_t requestMethod = 0;
  // Below 300 low, 300-400 normal, above high.
  uint32_t priority = 0;
  std::string url;
  std::string paramText;
  std::string binaryBody;
};

}  // namespace mapdata

// Request details of a DataQueryParam that the service passes on to the
// downloads it starts.
struct DataQueryExtra {
  // The view's zoom (callers store it truncated to a whole number); sent as
  // "zoom=%f".
  float zoom = 0.0f;
  // Carried to the service unchanged (the label and building reads set 0).
  int32_t levelHint = mapdata::kDataQueryDefaultLevelHint;
  int32_t reservedWord = 0;
  // Layer and sub-layer of layered data: select the global data version.
  uint32_t layerId = 0;
  uint32_t subLayerId = 0;
  uint64_t reserved = 0;
  std::string tileNames;
  // A decimal identifier (the configuration request's id).
  std::string identifier;
  // A request for the server platform's own data.
  bool isOzk = false;
  std::string append_param;
  std::string devicegrade;
  std::string theme;
  // Bit kDataQueryForceRead: read every key locally whatever its key flag,
  // and mark the download as forced.
  int32_t forceBits = 0;
};

// The request record of a map-data read: every client of the map-data
// service fills one in (tile labels, buildings, smart-map tiles and
// configuration, the map-view configuration) and passes it to
// getMapDataBlobs or to the data query. The record owns only its vectors
// and strings; the completion's target is not owned.
struct DataQueryParam {
  // Called by the service, with the key's index and its blob, when data
  // that had to be downloaded arrives; empty: the caller reads again later.
  using Completion = std::function<void(size_t, const mapdata::MapDataBlob&)>;

  int32_t dataType = mapdata::kReadParamDefaultType;
  // 0: the service's global priority.
  int32_t priority = 0;
  Completion completion;
  // One byte per key where a caller gives it.
  std::vector<uint8_t> keyBytes;
  // Parallel to `datakeys`, may be shorter (missing entries count as 0):
  // bit kDataQueryKeyNotLocal set keeps key i from the local read unless
  // the force bit of `extra` is set.
  std::vector<int32_t> keyFlags;
  std::vector<uint64_t> datakeys;
  DataQueryExtra extra;
  std::string extQuery;
  // The request's language.
  std::string extI18n;

  // What the service's tile reads take besides (the local data provider's
  // reads): the read kind (kReadKind...), one version per key (may be
  // shorter than `datakeys`), and a function called for every key during
  // the read, in key order, with the key's blob (a key still to be
  // downloaded with its missing status).
  using BlobCallback = std::function<void(const mapdata::MapDataBlob&)>;
  int32_t requestKind = 0;
  std::vector<uint32_t> keyVersions;
  BlobCallback blobCallback;
};

// False for a request the service refuses at once: no keys and a data type
// that is not read without keys (kDataQueryKeylessTypes), or a completion
// (the tile reads report downloads to the service's online observers, not
// to a request).
bool IsReadableQuery(const DataQueryParam& query);

namespace mapdata {

// The read parameters of getMapDataBlobs: the map-data read request.
using MapDataReadParam = DataQueryParam;

// True for the data types whose tiles are profiled: 1, 2, 4, 36, 37, 39, 54,
// 57, 58, 62-66, 68-71, 73, 74, 76, 83, 93, 94, 108 and 110-118.
bool isProfiledCacheType(uint32_t dataType);

}  // namespace mapdata

namespace sd {

using SDDataType = int32_t;

struct RenderDataID {
  uint32_t groupId = 0;
  uint32_t businessId = 0;
  bool operator==(const RenderDataID& o) const { return groupId == o.groupId && businessId == o.businessId; }
};

struct RenderDataBlob {
  uint8_t online = 0;
  uint64_t key = 0;
  std::string textKey;
  int32_t dataType = 0;
  int32_t status = 0;
  uint32_t firstVersion = 0;
  uint32_t secondVersion = 0;
  uint32_t time = 0;
  uint8_t status6Flag = 0;
  uint32_t groupId = 0;
  uint32_t businessId = 0;
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  const uint8_t* extraData = nullptr;
  uint32_t extraSize = 0;
};

// A render-data read: the data sets of one {group id, business id} by
// numeric keys (request code kRenderDataReadByKeys) or by text keys
// (kRenderDataReadByText).
struct RenderDataReadParam {
  using BlobCallback = std::function<void(const RenderDataBlob&)>;

  int32_t requestCode = kRenderDataReadByKeys;
  SDDataType dataType = 0;
  // mapdata::kReadKind...: a local-only read asks nothing online.
  int32_t requestKind = mapdata::kReadKindLocalAndOnline;
  // Called for every key during the read, in key order; may be empty.
  BlobCallback blobCallback;
  // Bit mapdata::kReadFlagForceRequest: ask for every key online.
  uint32_t flags = 0;
  uint32_t groupId = 0;
  uint32_t businessId = 0;
  // 0: the provider's global data priority.
  int32_t priority = 0;
  std::string language;
  std::string theme;
  // Numeric keys, per-key force flags (true: ask online) and force ids
  // (logged only); both lists may be shorter than the keys.
  std::vector<uint64_t> keys;
  std::vector<bool> forceFlags;
  std::vector<uint32_t> forceIds;
  // Text keys and their tile ids (logged only).
  std::vector<std::string> dataKeys;
  std::vector<std::string> tileIds;
};

// The bytes the blobs of a render-data read point into, kept by the reader
// as long as it uses the blobs (a deque: earlier bytes stay where they are).
using RenderDataBytes = std::deque<std::string>;

// Request pacing of one data type (fields in the record's order).
struct SDRequestConfig {
  SDDataType dataType = 0;
  int32_t groupKey = 0;
  uint8_t enableInterval = 0;
  uint8_t flag = 0;
  uint16_t baseIntervalMs = 0;
  uint16_t requestsPerStep = 0;
  uint16_t reserved1 = 0;
  uint32_t maxCumulatedIntervalMs = 0;
  uint8_t enableRestrain = 0;
  uint8_t reserved2 = 0;
  uint16_t failuresBeforeRestraint = 0;
  uint16_t restraintSeconds = 0;
  uint16_t expiryTime = 0;
  uint16_t priority = 0;
};

// The record with every field held to its bounds (see
// online_data_constants.h): the cumulated interval never below the base
// interval, an expiry of 0 becomes 1.
SDRequestConfig NormalizeRequestConfig(const SDRequestConfig& config);

}  // namespace sd

// One local answer of a data query: error code 0 when `data` holds it.
struct DataQueryResult {
  int32_t errorCode = -1;
  std::vector<uint8_t> data;
};

}  // namespace veld
