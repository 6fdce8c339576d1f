// Numbers of the raster scene ("dom"): its data type, its source's request
// settings, its tasks' words, the texture formats of its tiles and the names
// the map configuration document uses.
#pragma once

#include <stdint.h>

#include "map_base/core/keys/map_data_source_type.h"

namespace maco {

// The raster tiles' data type and the scene's id.
inline constexpr int32_t kRasterTileDataType = kMapDataSatellite;
inline constexpr int32_t kRasterSceneTypeCode = 8;
// Trace id and name of the source's buffers.
inline constexpr uint16_t kRasterTraceId = 17;
inline constexpr char kRasterTraceName[] = "mapcore.dom";
// Layer code of the "raster" layer.
inline constexpr int32_t kRasterLayerCode = 37;
// Loader key (resource type code) of the raster loader: its own, the
// POI loader has 3.
inline constexpr int32_t kRasterLoaderKey = 4;
// Request pacing of data type 4: expiry in minutes, tiles a request batch
// holds (the source's default before the plugin sets its own), group.
inline constexpr uint16_t kRasterRequestExpiry = 0xFFFF;
inline constexpr uint16_t kRasterRequestCount = 20;
inline constexpr uint16_t kRasterDefaultRequestCount = 50;
inline constexpr int32_t kRasterRequestGroup = 0;
// Factor of the running-average key sizing while boolean state 51 is set.
inline constexpr float kRasterKeySizingFactor = 1.5f;
inline constexpr int32_t kRasterBoolKeySizing = 51;
// Float engine state of the camera zoom the load task checks its level by.
inline constexpr int32_t kRasterFloatZoom = 57;
// Boolean engine states that both switch the ETC2 re-save on.
inline constexpr int32_t kRasterBoolEtc2A = 64;
inline constexpr int32_t kRasterBoolEtc2B = 93;

// Task words: load task (category 1, priority 2, type 2048, kind 5) and
// expand task (category 2, priority 2, type 2048, kind 4).
inline constexpr uint32_t kRasterTaskType = 2048;
inline constexpr int32_t kRasterLoadCategory = 1;
inline constexpr int32_t kRasterLoadPriority = 2;
inline constexpr int32_t kRasterExpandCategory = 2;
inline constexpr int32_t kRasterExpandPriority = 2;
inline constexpr int8_t kRasterGeometryType = 5;

// Scene operations the raster scene handles (UpdateState).
inline constexpr int32_t kRasterOpShow = 1;             // argument: a byte, the enabled byte
inline constexpr int32_t kRasterOpRefresh = 5;          // refresh the key group
inline constexpr int32_t kRasterOpDropByState = 7;      // argument: an int state; drop tiles above it
inline constexpr int32_t kRasterOpDropByStateAlt = 14;  // as 7
inline constexpr int32_t kRasterOpResetVisible = 10;    // empty the visible tiles
inline constexpr int32_t kRasterOpResetAll = 11;        // as 10, then as 5
inline constexpr int32_t kRasterOpKeyLimit = 21;        // argument: an int, the key group's limit

// The side of every raster tile texture, in pixels.
inline constexpr uint32_t kRasterTileSide = 256;

// Stored pixel-format codes of a re-saved tile.
inline constexpr uint32_t kRasterStoredRGBA8 = 2;
inline constexpr uint32_t kRasterStoredRGB8 = 1;
inline constexpr uint32_t kRasterStoredETC2RGB8 = 11;
inline constexpr uint32_t kRasterStoredETC2RGBA8 = 15;
inline constexpr uint32_t kRasterStoredNone = 0;

// Texture data sizes of a 256 x 256 tile by format.
inline constexpr uint32_t kRasterBytesRGBA8 = 262144;
inline constexpr uint32_t kRasterBytesRGB8 = 196608;
inline constexpr uint32_t kRasterBytesETC2RGB8 = 32768;
inline constexpr uint32_t kRasterBytesETC2RGBA8 = 65536;

// The header of a texture-ready tile as the store hands it back: the
// "ETC2" text, then the stored code (u32 little-endian); texture data from
// offset 8.
inline constexpr uint32_t kRasterTileHeaderSize = 8;
inline constexpr uint32_t kRasterTileCodeOffset = 4;
// The re-saved blob: CRC-32 word, then the tile header, then the payload.
inline constexpr uint32_t kRasterBlobCrcSize = 4;
inline constexpr uint32_t kRasterBlobHeaderSize = kRasterBlobCrcSize + kRasterTileHeaderSize;
inline constexpr char kRasterEtc2Tag[] = "ETC2";
inline constexpr uint32_t kRasterEtc2TagSize = 4;

// Render details of the raster quads: sampler preset, memory category,
// command token base.
inline constexpr int32_t kRasterSamplerPreset = 7;
inline constexpr int32_t kRasterMemoryCategory = 1032;
inline constexpr uint64_t kRasterCommandTokenBase = 0x000F42460001A9C9ULL;
inline constexpr uint32_t kRasterCommandTileShift = 24;

// Logs of the raster scene.
inline constexpr char kRasterLogTag[] = "maps";
inline constexpr char kRasterVersionLogTag[] = "bmd";
inline constexpr uint32_t kRasterLogDebug = 8;
inline constexpr uint32_t kRasterLogError = 64;

// Names of the map configuration document.
inline constexpr char kRasterPluginName[] = "dom";
inline constexpr char kRasterLoaderName[] = "loader";
inline constexpr char kRasterLayerName[] = "raster";
inline constexpr char kRasterNodeName[] = "raster";
inline constexpr char kRasterSceneClassName[] = "dom";
inline constexpr char kRasterSourceClassName[] = "raster_source";
inline constexpr char kRasterSourceAttrClassName[] = "raster_source_attr";
inline constexpr char kRasterNodeClassName[] = "layout_raster";

}  // namespace maco
