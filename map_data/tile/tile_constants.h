// Named numbers of the tile records, the tile key forms, the stored blob
// layouts and the memory tile cache.
#pragma once

#include <stdint.h>

namespace veld {

// ---------------------------------------------------------------------------
// Read-result record

constexpr int32_t kTileDataExtInfoKind = 1;
// State of a tile served from the memory tile cache.
constexpr int32_t kTileDataStateFromMemCache = 8;

// ---------------------------------------------------------------------------
// Tile data buffers

constexpr int32_t kTileDataDefaultDataType = 1;
constexpr int32_t kTileDataTypePoiSearch = 4;
constexpr int16_t kTileDataLevelPoiSearch = 10000;

// Read states of a tile data set (TileDataFlag).
constexpr int32_t kTileDataFlagNothing = 0;
constexpr int32_t kTileDataFlagInvalid = 1;
constexpr int32_t kTileDataFlagValid = 2;
constexpr int32_t kTileDataFlagIncomplete = 3;
constexpr int32_t kTileDataFlagUpdating = 4;

// ---------------------------------------------------------------------------
// Tile keys

// Quadtree tile id: level n (0..15) marked by bit n + 16.
constexpr int32_t kQuadtreeMaxLevel = 15;
constexpr int32_t kQuadtreeLevelMarkerShift = 16;
// Level of the tiles whose stored values hold four children.
constexpr int32_t kMultiPartParentLevel = 14;

// A store key of at least 2^32 is a GridKey, below it a quadtree tile id.
constexpr uint64_t kGridKeyMinimum = 0x100000000ull;

// Packed tile record (8 bytes).
constexpr uint32_t kPackedTileBytes = 8;
constexpr int32_t kPackedTileMaxLevel = 20;

// ---------------------------------------------------------------------------
// Stored blob layouts

// CRC-prefixed blob: 4 bytes of CRC-32 (little-endian) before the data.
constexpr uint32_t kBlobCrcBytes = 4;
// Four-part blob: flag byte, then one 32-bit offset per present part.
constexpr uint32_t kMultiPartCount = 4;
constexpr uint32_t kMultiPartFlagBytes = 1;
constexpr uint32_t kMultiPartOffsetBytes = 4;
constexpr uint32_t kMultiPartMaxHeaderBytes = kMultiPartFlagBytes + kMultiPartCount * kMultiPartOffsetBytes;  // 17
// Smallest useful head read through a blob handle (flag and one offset).
constexpr uint32_t kMultiPartMinHeaderBytes = kMultiPartFlagBytes + kMultiPartOffsetBytes;  // 5
constexpr uint8_t kMultiPartFlags[kMultiPartCount] = {0x80, 0x40, 0x20, 0x10};

// Named-blob list (protobuf): field 1 entries {1: name, 2: data}.
constexpr uint32_t kNamedBlobListField = 1;
constexpr uint32_t kNamedBlobNameField = 1;
constexpr uint32_t kNamedBlobDataField = 2;
constexpr uint32_t kProtoWireVarint = 0;
constexpr uint32_t kProtoWireFixed64 = 1;
constexpr uint32_t kProtoWireLengthDelimited = 2;
constexpr uint32_t kProtoWireFixed32 = 5;
constexpr uint32_t kProtoMaxVarintBytes = 10;

// ---------------------------------------------------------------------------
// Memory tile cache

constexpr int32_t kMemCacheLevelCount = 30;
constexpr uint64_t kMemCacheAgeUnitMs = 300000;         // priority age unit, 5 minutes
constexpr uint64_t kMemCacheExpiryMs = 180000;          // keys unused this long are dropped, 3 minutes
constexpr uint64_t kMemCacheDefaultMaxBytes = 1048576;  // 1 MiB per data type
constexpr int32_t kMemCacheDefaultMaxCount = 0;         // 0: limit by bytes
constexpr float kMemCacheDefaultDiscardRatio = 0.2f;
constexpr int64_t kMemCacheNoValue = -1;  // size of an absent value

// Numbered caches of the manager.
constexpr int32_t kMemCacheIdDefault = 0;
constexpr int32_t kMemCacheIdTiles = 2;
constexpr int32_t kMemCacheIdLaneTiles = 3;

// Per-data-type settings of the online position stores.
constexpr int32_t kDataTypeTableSize = 124;  // data types 1..123, entry 0 unused
constexpr int32_t kDataTypeMin = 1;
constexpr int32_t kDataTypeMax = 123;
constexpr int32_t kDefaultMaxItemCount = 1000;
constexpr int32_t kDefaultMaxStoreCapacity = 10485760;  // 10 MiB
constexpr float kDefaultStoreDiscardRate = 0.25f;
constexpr int32_t kMaxItemCountDataTypes[] = {8, 9, 10, 53};
constexpr float kPercent = 100.0f;

// Answers of MemCacheManager::getBlob.
constexpr int32_t kMemCacheBlobMissing = 0;
constexpr int32_t kMemCacheBlobNoData = 1;
constexpr int32_t kMemCacheBlobFound = 2;

}  // namespace veld
