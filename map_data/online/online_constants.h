// Named numbers of the data layer's online requests: request type numbers,
// request record settings and the lane-level data types.
#pragma once

#include <stdint.h>

namespace fsdata {

// Request type numbers of the online requests (the client's factory).
enum RequestType : int32_t {
  kRequestVersion = 1,
  kRequestTile = 2,
  kRequestMapping = 3,
  kRequestTileUrl = 8,
  kRequestAutoGlobal = 15,
  kRequestCustomerLayerIndex = 21,
  kRequestCustomerLayerTile = 22,
  kRequestRenderData = 24,
  kRequestPocr = 25,
  kRequestSmartConfig = 32,
  kRequestCdn = 33,
  kRequestBinStream = 34,
  kRequestBmdTmc = 35,
  kRequestBmdTile = 36,
  kRequestBmdVersion = 37,
  kRequestTileTmc = 38,
  kRequestSmartTile = 39,
  kRequestMapConfig = 40,
};

// Request kinds of the request record.
constexpr int32_t kRequestKindDefault = 0;
constexpr int32_t kRequestKindDirect = 1;

// What every parameter object writes.
constexpr int32_t kDataServiceCode = 7;
constexpr int32_t kRequestTimeoutSeconds = 20;

// Priority levels and the bounds of the numeric priorities mapped onto them.
constexpr int32_t kPriorityLow = 0;
constexpr int32_t kPriorityNormal = 1;
constexpr int32_t kPriorityHigh = 2;
constexpr uint32_t kPriorityNormalFrom = 300;
constexpr uint32_t kPriorityNormalThrough = 400;

// Data types that route a base-map tile request to the lane-level path.
constexpr int32_t kLaneTileDataTypeA = 21;
constexpr int32_t kLaneTileDataTypeB = 22;

// Kinds of a data-version request.
constexpr int32_t kVersionKindBaseMap = 0;
constexpr int32_t kVersionKindLaneLevel = 1;
constexpr int32_t kVersionKindNone = 2;

}  // namespace fsdata
