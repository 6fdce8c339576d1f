// Numbers of the road arrows: placement, quads, colour rows and buffers.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace maco {

// Arrows every this many screen pixels along a road line.
inline constexpr int32_t kArrowSpacingPixels = 320;
// Quad size in screen pixels (across, along).
inline constexpr float kArrowWidthPixels = 13.0f;
inline constexpr float kArrowLengthPixels = 26.0f;
// No arrows below this integer zoom.
inline constexpr int32_t kArrowMinZoom = 17;
// Road classes that get arrows: 0 .. 8.
inline constexpr int32_t kArrowRoadClassCount = 9;
// Line groups of these kinds carry arrows; road lines of this kind do not.
inline constexpr int32_t kArrowGroupKindA = 3;
inline constexpr int32_t kArrowGroupKindB = 4;
inline constexpr uint8_t kArrowSkippedLineKind = 4;
// Kind byte of a new arrow record.
inline constexpr uint8_t kArrowNewRecordKind = 4;
// Colour rows: the renderer's colour tables hold this many entries.
inline constexpr size_t kArrowMaxColorRows = 64;
inline constexpr size_t kArrowRowReserve = 16;
// Vertex arrays grow in steps of this many entries.
inline constexpr int32_t kArrowArrayGrowth = 1024;
inline constexpr int32_t kArrowVerticesPerQuad = 6;
// Bytes per vertex in the one vertex buffer: position 12, texture
// coordinates 8, colour index 4, not interleaved.
inline constexpr uint32_t kArrowPositionBytes = 12;
inline constexpr uint32_t kArrowTexCoordBytes = 8;
inline constexpr uint32_t kArrowColorIndexBytes = 4;
inline constexpr uint32_t kArrowVertexBytes = kArrowPositionBytes + kArrowTexCoordBytes + kArrowColorIndexBytes;
// A zoom change of this much (within the same integer zoom) moves the
// prepared zoom without a reset.
inline constexpr float kArrowZoomStep = 0.15f;
// Engine parameters.
inline constexpr int32_t kBoolStateArrowsAllowed = 144;
inline constexpr int32_t kBoolStateArrowReset = 9;
inline constexpr int32_t kBoolStateArrowLayer = 134;
inline constexpr int32_t kFloatStateArrowZoom = 57;
inline constexpr int32_t kValueStateArrowLimits = 23;
// The limit of processed tiles is the fifth 32-bit value of that record.
inline constexpr size_t kArrowTileLimitWord = 4;
// Data type of the road tiles.
inline constexpr uint32_t kArrowRoadDataType = 2;
// Image of the view's image component that holds the arrow texture.
inline constexpr int32_t kArrowTextureImage = 20;
// Trace id of the arrow buffers.
inline constexpr int32_t kArrowTraceId = 13;
// The manager's log lines.
inline constexpr uint32_t kArrowLogLevel = 256;
inline constexpr uint32_t kArrowLogGroup = 2;
inline constexpr char kArrowLogModule[] = "mapcore";
inline constexpr char kArrowLogTag[] = "maps";
// Render-state descriptor ids of the arrow renderer.
inline constexpr int32_t kArrowDescriptorIds[3] = {2000002, 111001, 1000003};

}  // namespace maco
