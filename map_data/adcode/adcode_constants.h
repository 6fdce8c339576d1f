// Named numbers of the administrative-code data: the container file's
// header, the statuses of its reads, the flags that choose a back-end and
// its files, and the log tags of the code classes.
#pragma once

#include <stdint.h>

namespace adcode {

// Status of the container reads and the parsers: 0 success, the values
// below for the failures a caller tells apart.
using GSTATUS = int32_t;
constexpr GSTATUS kGStatusOk = 0;
constexpr GSTATUS kGStatusFail = -1;
// The file cannot be opened or its header cannot be loaded.
constexpr GSTATUS kGStatusOpenError = 3;
// The file failed its header or CRC check (and was removed).
constexpr GSTATUS kGStatusCheckFailed = 4;
// A read was short, a range lies outside its section, or a length or
// offset is negative.
constexpr GSTATUS kGStatusOutOfRange = 13;

// Container header ("JWB0", 256 bytes, little-endian).
constexpr int32_t kHeaderBytes = 256;
constexpr uint8_t kHeaderMagic[4] = {0x4A, 0x57, 0x42, 0x30};
constexpr uint8_t kVersionMajor = 2;
constexpr uint8_t kVersionMinor = 2;
constexpr int32_t kHeaderMagicAt = 0;
constexpr int32_t kHeaderVersionMajorAt = 4;
constexpr int32_t kHeaderVersionMinorAt = 5;
constexpr int32_t kHeaderCrcAt = 8;
// The CRC covers the header from here to its end, after the sections.
constexpr int32_t kHeaderCrcCoveredFrom = 12;
constexpr int32_t kHeaderSizeAt = 224;
constexpr int32_t kHeaderDataVersionAt = 228;
constexpr int32_t kHeaderTileOffsetAt = 232;
constexpr int32_t kHeaderTileLenAt = 236;
constexpr int32_t kHeaderRegionOffsetAt = 240;
constexpr int32_t kHeaderRegionLenAt = 244;
constexpr int32_t kHeaderRegionIndexOffsetAt = 248;
constexpr int32_t kHeaderRegionIndexLenAt = 252;
// Format version handed out: major * 256 + minor.
constexpr uint32_t kFormatVersionMajorFactor = 256;

// Sections of the container (the part of a whole-section read).
constexpr int32_t kPartRegionInfo = 1;
constexpr int32_t kPartRegionIndex = 2;
constexpr int32_t kPartTile = 3;

// Bytes read at a time while the content CRC is computed.
constexpr int32_t kCrcChunkBytes = 64 * 1024;

// Initialisation flags of the code service, as the back-ends read them.
constexpr int32_t kFlagShortNames = 1;     // "global_s.db"
constexpr int32_t kFlagServerTiles = 2;    // "tileDataServer" instead of "tileDataClient"
constexpr int32_t kFlagSeparateFiles = 4;  // the separate-file back-end
constexpr int32_t kFlagLargeCaches = 8;    // per-city caches of kLargeCacheCapacity
constexpr int32_t kFlagOverseas = 16;      // "overseas.db" (global-file back-end)
constexpr uint32_t kSmallCacheCapacity = 10;
constexpr uint32_t kLargeCacheCapacity = 99999;

// Language of the service that chooses "global_e.db".
constexpr int32_t kDataLanguageEnglish = 2;

// Container file names.
constexpr const char* kGlobalFileName = "global.db";
constexpr const char* kGlobalShortFileName = "global_s.db";
constexpr const char* kGlobalEnglishFileName = "global_e.db";
constexpr const char* kOverseasFileName = "overseas.db";
// Separate-file layout below the data directory.
constexpr const char* kTileDirClient = "tileDataClient";
constexpr const char* kTileDirServer = "tileDataServer";
constexpr const char* kAllCountiesTileFile = "countytileout.bin";
constexpr const char* kCityTileFileFormat = "%dtileout.bin";
constexpr const char* kShapeDir = "town_shape";
constexpr const char* kShapeFileFormat = "%d.shp";
// File names are formatted into a buffer of this size.
constexpr int32_t kFileNameBytes = 64;

// Regions of a tile map read: the nation map, the all-counties map; any
// other value is a city's code.
constexpr int32_t kRegionNation = 0;
constexpr int32_t kRegionAllCounties = 0xffffff;

// Domestic country code of per-city reads.
constexpr int32_t kCountryChina = 156;
// Keys of the per-city records that the global-file back-end reads through
// the data provider.
constexpr int32_t kUrRecordTileMap = 1;
constexpr int32_t kUrRecordShape = 2;
// Status of readUrRecords when records were found.
constexpr int32_t kUrRecordsFound = 2;

// Log tags of the code classes (module "dbl").
constexpr const char* kLogTagAdcode = "adcode";
constexpr const char* kLogTagInit = "init.adcode";

}  // namespace adcode
