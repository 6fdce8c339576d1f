// Named numbers of the online map data service: map data types, blob
// statuses, failure codes of tile notifications, response statuses of
// map-data requests, the pacing record's bounds, the stored-tile blob
// header and the bounds of the in-memory tile store.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace veld {
namespace mapdata {

// Map data types of observer registration: 1 the tile download managers
// (base-map tiles and their versions), 4 the lane-level data, 6 one further
// download manager.
constexpr int32_t kMapDataTypeTile = 1;
constexpr int32_t kMapDataTypeLane = 4;
constexpr int32_t kMapDataTypeExtra = 6;

// Data-service type of base-map tiles, and the value MapDataReadParam
// starts with.
constexpr int32_t kSDTypeBaseMap = 1;
// Data-service type of road tiles.
constexpr int32_t kSDTypeRoad = 0;
// Data-service type of POI tiles.
constexpr int32_t kSDTypePoi = 2;
// Data-service type of building tiles.
constexpr int32_t kSDTypeBuilding = 13;
// Data-service type of traffic tiles (a protocol-buffers traffic message,
// not a bmd tile).
constexpr int32_t kSDTypeTraffic = 3;
// Data-service type of subway tiles (bmd tiles of the subway line and its
// stations).
constexpr int32_t kSDTypeSubway = 12;
// Data-service types of indoor tiles (protocol-buffers indoor tiles, not bmd
// tiles): mall index and detail tiles, car-park index and floor tiles.
constexpr int32_t kSDTypeIndoorIndex = 39;
constexpr int32_t kSDTypeIndoorDetail = 40;
constexpr int32_t kSDTypeParkingIndex = 41;
constexpr int32_t kSDTypeParkingFloor = 42;
// Data-service types of the lane-level batch read (lnds_data_blobs.h): lane
// tiles and mapping tiles, packed lane-level blobs (not bmd tiles) whose
// names buffer carries the lane tile's extension blob.
constexpr int32_t kSDTypeLaneTile = 21;
constexpr int32_t kSDTypeLaneMapping = 22;
constexpr int32_t kReadParamDefaultType = 7;

// Read kinds of the map-data read request (DataQueryParam::requestKind).
constexpr int32_t kReadKindLocalAndOnline = 1;
// The stores only: nothing is asked for online.
constexpr int32_t kReadKindLocalOnly = 2;
constexpr int32_t kReadKindProvider = 4;

// Flag bit of render-data queries (RenderDataQuery::flags): request online
// even when stored.
constexpr uint32_t kReadFlagForceRequest = 0x1;

// DataQueryParam: the level hint it starts with, the force bit of its
// extra part, the key-flag bit that keeps a key from the local read, and
// the data types read without keys (configuration requests: 25, the
// smart-map configuration 28, the map-view configuration 32).
constexpr int32_t kDataQueryDefaultLevelHint = 14;
constexpr int32_t kDataQueryForceRead = 0x1;
constexpr int32_t kDataQueryKeyNotLocal = 0x1;
constexpr int32_t kDataQueryKeylessTypes[] = {25, 28, 32};
// Data types of the map-data read request: tile labels, road traffic,
// buildings, smart-map configuration and tiles, map-view configuration.
constexpr int32_t kDataQueryTileLabels = 2;
constexpr int32_t kDataQueryTraffic = 3;
constexpr int32_t kDataQueryBuildings = 13;
constexpr int32_t kDataQuerySmartConfig = 28;
constexpr int32_t kDataQuerySmartTiles = 29;
constexpr int32_t kDataQueryViewConfig = 32;

// Status of a blob handed out by getMapDataBlobs: below kBlobStatusMissing
// the payload is usable.
constexpr int32_t kBlobStatusCurrent = 0;
// Stored, and a fresh copy was requested (forced request).
constexpr int32_t kBlobStatusRefreshing = 1;
// Not stored; requested online when the service could send.
constexpr int32_t kBlobStatusMissing = 2;
// The server answered that it has no tile for the key: there is nothing to
// draw, and nothing is requested (unless the read forces it). Filed tiles
// of this status are the server's answer kept in the store.
constexpr int32_t kBlobStatusNoTile = 3;

// Error codes of onNotifyTileResult / onNotifyOnlineTileFailed. An HTTP
// answer other than 200 is reported with its HTTP status (100-599); the
// codes below lie outside that range.
constexpr int32_t kTileResultOk = 0;
// No answer from the server (transport failure).
constexpr int32_t kTileErrorNetwork = 1;
// The body is not a readable tile response envelope.
constexpr int32_t kTileErrorBadEnvelope = 1001;
// The envelope's status is not "ok".
constexpr int32_t kTileErrorResponseStatus = 1002;
// The envelope holds no tile for the requested key.
constexpr int32_t kTileErrorNoTile = 1003;
// The request ended without an answer (cancelled by the network layer).
constexpr int32_t kTileErrorCancelled = 1004;
// The key was read again while its requests pause after a failure; read it
// again now, the pause is over.
constexpr int32_t kTileErrorPauseOver = 1005;
// The tile's bmd buffers are refused: kTileErrorBadTileBase + the bmd
// result code (bmd::kResultBadHeader, kResultBadVersion, kResultBadChapter).
constexpr int32_t kTileErrorBadTileBase = 1100;

// Network types of downloadMapData.
enum DataNetworkType : int32_t {
  kDataNetworkDefault = 0,
};

// MapDataRequestBuffer::networkStatus.
constexpr int32_t kNetworkStatusSuccess = 0;
constexpr int32_t kNetworkStatusNetworkFailure = 1;
// The server answered with an HTTP status other than 200.
constexpr int32_t kNetworkStatusHttpError = 2;

// Stored-tile blob header (BlobHeaderCodec): four 32-bit words {first
// version, second version, time, first part size} and four bytes {status,
// online flag, status-6 flag, codec version}, little-endian; from codec
// version 2 on a fifth word follows, the CRC-32 of the rest of the block.
constexpr size_t kBlobHeaderSize = 20;
constexpr size_t kBlobHeaderWordCount = 4;
constexpr size_t kBlobHeaderStatusOffset = 16;
constexpr size_t kBlobHeaderOnlineFlagOffset = 17;
constexpr size_t kBlobHeaderStatus6FlagOffset = 18;
constexpr size_t kBlobHeaderCodecVersionOffset = 19;
// Blocks written before they carried a check (still read).
constexpr uint8_t kBlobCodecVersionUnchecked = 1;
// Blocks with their check: the version written.
constexpr uint8_t kBlobCodecVersion = 2;
constexpr size_t kBlobCheckOffset = kBlobHeaderSize;
constexpr size_t kBlobCheckBytes = 4;
constexpr size_t kBlobCheckedHeaderSize = kBlobHeaderSize + kBlobCheckBytes;
// Largest block the codec packs or unpacks.
constexpr uint64_t kMaxBlobBlockBytes = 64ull * 1024u * 1024u;

// How long unInit waits for the service thread to run the reports of the
// requests it cancelled.
constexpr uint32_t kServiceFlushWaitMs = 5000;

// A tile whose request failed (other than the server saying it has no
// such tile) is not asked for again before a pause: the first pause, then
// twice the last one after each further failure, at most the longest.
constexpr uint32_t kTileRetryFirstPauseMs = 1000;
constexpr uint32_t kTileRetryMaxPauseMs = 30000;
// After the online store refused a tile, filing of its data type pauses
// this long first, doubling with each refusal up to the longest pause.
constexpr uint32_t kFilingRetryFirstPauseMs = 1000;
constexpr uint32_t kFilingRetryMaxPauseMs = 60000;

// Bounds of the in-memory tile store.
constexpr size_t kTileStoreMaxEntries = 4096;
constexpr uint64_t kTileStoreMaxBytes = 128ull * 1024u * 1024u;

}  // namespace mapdata

namespace sd {

// Request codes of render-data reads (sd::RenderDataReadParam).
constexpr int32_t kRenderDataReadByText = 30;
constexpr int32_t kRenderDataReadByKeys = 31;
// Render data in the online store: numeric keys under the layered data
// type (layer = group id, sub-layer = business id, one store file per
// pair), text keys under the text-keyed data type of the same table.
constexpr int32_t kStoredRenderDataType = 58;
constexpr int32_t kStoredRenderTextDataType = 108;
// Data type of render data in the tile response envelope; a text-key
// answer's key is the text key's position in the request.
constexpr uint32_t kEnvelopeRenderDataType = 28;
// A render-data request not answered within this long is taken for lost
// (its keys may be asked for again).
constexpr uint64_t kRenderDataLostAfterMs = 60000;

// Bounds of SDRequestConfig, applied by NormalizeRequestConfig.
constexpr uint16_t kMinBaseIntervalMs = 100;
constexpr uint16_t kMaxBaseIntervalMs = 10000;
constexpr uint16_t kMinRequestsPerStep = 3;
constexpr uint16_t kMaxRequestsPerStep = 10;
constexpr uint32_t kMinCumulatedIntervalMs = 1000;
constexpr uint32_t kMaxCumulatedIntervalMs = 60000;
constexpr uint16_t kMinFailuresBeforeRestraint = 5;
constexpr uint16_t kMaxFailuresBeforeRestraint = 60;
constexpr uint16_t kMinRestraintSeconds = 60;
constexpr uint16_t kMaxRestraintSeconds = 1800;
constexpr uint16_t kMinExpiryMinutes = 1;
constexpr uint16_t kMaxExpiryMinutes = 10080;
constexpr uint16_t kMaxPriority = 100;

// Manager types of SDDataManagerImpl::setManagerType.
constexpr int32_t kManagerTypeMapSD = 0;
constexpr int32_t kManagerTypePosSD = 1;

// The tile type a tile request names for a data-service type: the data
// type of the tile envelope (bmd::kDataType*) of the road (service type 0),
// base-map (1), POI (2), traffic (3), subway (12), indoor (39-42) and
// lane-level (21, 22; the tile type is the service type) tiles.
// Every other service type asks for the base-map tile type, whose tiles
// carry their chapters.
struct TileRequestTypeEntry {
  int32_t serviceType;
  int32_t tileType;
};
constexpr TileRequestTypeEntry kTileRequestTypes[] = {{mapdata::kSDTypeRoad, 2},
                                                      {mapdata::kSDTypeBaseMap, 1},
                                                      {mapdata::kSDTypePoi, 3},
                                                      {mapdata::kSDTypeTraffic, 5},
                                                      {mapdata::kSDTypeSubway, 38},
                                                      {mapdata::kSDTypeIndoorIndex, 34},
                                                      {mapdata::kSDTypeIndoorDetail, 35},
                                                      {mapdata::kSDTypeParkingIndex, 24},
                                                      {mapdata::kSDTypeParkingFloor, 25},
                                                      {mapdata::kSDTypeLaneTile, mapdata::kSDTypeLaneTile},
                                                      {mapdata::kSDTypeLaneMapping, mapdata::kSDTypeLaneMapping}};
constexpr int32_t kTileRequestDefaultTileType = 1;

// HTTP status of a tile the server does not have.
constexpr int32_t kHttpNotFound = 404;

// Network state reported to the tile service: 1 no network.
constexpr int32_t kNetworkStateNone = 1;

}  // namespace sd

namespace mapdata {
// Manager type of MapDataManagerImpl::setManagerType.
constexpr int32_t kManagerTypeRouting = 1;
}  // namespace mapdata

}  // namespace veld
