// Numbers of the glyph databases and their store files.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace maco {

// The runtime cache store keeps the glyph files under this data type.
inline constexpr int32_t kGlyphStoreDataType = 96;
// Revision of the record and key layout, appended to the store version text
// (files of earlier revisions are deleted when a proxy opens).
inline constexpr uint32_t kGlyphRecordRevision = 4;

// File names: prefix + kGlyphFileMarker + ("idx_" | "buffer_") + version +
// kGlyphFileSuffix. Files of the earlier naming carry kGlyphOldFileMarker.
inline constexpr char kGlyphFileMarker[] = "jq_i18n_glyph_";
inline constexpr char kGlyphOldFileMarker[] = "jq_i18n_metrics_";
inline constexpr char kGlyphIndexFilePart[] = "idx_";
inline constexpr char kGlyphBitmapFilePart[] = "buffer_";
inline constexpr char kGlyphFileSuffix[] = ".kpz";

// Cache capacities.
inline constexpr uint32_t kGlyphMetricsCacheCapacity = 5000;
inline constexpr uint32_t kGlyphPreloadedMetricsCapacity = 5000;
inline constexpr uint32_t kGlyphRasterCacheCapacity = 5000;
inline constexpr uint32_t kGlyphPreloadedRasterCapacity = 1024;

// The largest bitmap kept, in pixels (one byte each), and the largest side.
inline constexpr uint32_t kGlyphMaxBitmapPixels = 1048576;
inline constexpr uint32_t kGlyphMaxBitmapSide = 65535;

// Flushing: metrics when more than this many are dirty, bitmaps when more
// than this many are pending, either when this many seconds passed since
// its last flush; metrics older than the age are evicted at a flush.
inline constexpr int64_t kGlyphDirtyMetricsLimit = 64;
inline constexpr size_t kGlyphPendingBitmapLimit = 15;
inline constexpr int64_t kGlyphFlushIntervalSec = 600;
inline constexpr int64_t kGlyphMetricsMaxAgeSec = 600;

// Metrics records: six values, the last four in 1/64 pixel.
inline constexpr size_t kGlyphStoredMetricsCount = 6;
inline constexpr size_t kGlyphWholeMetricsCount = 2;
inline constexpr float kGlyphMetricsFixedScale = 64.0f;
// Bitmap headers: width, height, CRC-32, reserved, byte length.
inline constexpr size_t kGlyphBitmapHeaderCount = 5;
// Every batch entry carries this value beside its bytes.
inline constexpr int32_t kGlyphBatchEntryValue = 1;

// Glyph key layout (bits of the 64-bit key): glyph key 32-63, drawing mode
// 24-31, size 16-23, style code 8-15; bitmaps carry their mark and the
// distance-field flag in 0-7.
inline constexpr uint32_t kGlyphKeyStyleShift = 8;
inline constexpr uint32_t kGlyphKeySizeShift = 16;
inline constexpr uint32_t kGlyphKeyModeShift = 24;
inline constexpr uint32_t kGlyphKeyCharShift = 32;
inline constexpr uint32_t kGlyphKeyFieldMask = 0xFF;
// The drawing mode of emoji in raster keys.
inline constexpr uint32_t kGlyphEmojiDrawingMode = 4;
inline constexpr uint64_t kGlyphRasterKeyMark = 0x80;
// Distance fields with their halo margin (fields stored under the earlier
// bit 0x01 had a two-pixel margin and are no longer read).
inline constexpr uint64_t kGlyphDistanceFieldKeyBit = 0x02;

}  // namespace maco
