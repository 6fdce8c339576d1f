// Named values of the coloured, 3D coloured, multi-segment, flowing and
// lane polyline items, shared by the items and their tests.
#pragma once

#include <stdint.h>

namespace veld {

// Log tags.
inline constexpr char kColorLineLogTag[] = "overlay.polyline";
inline constexpr char kColorLine3DLogTag[] = "overlay.polyline3d.color";
inline constexpr char kMultiLineLogTag[] = "RouteLine";
inline constexpr char kLanePolylineLogTag[] = "overlay.lanePolyline";

// Colour builder: 64-byte vertices, the line colour at 32, the side colour
// at 48 (four floats each).
inline constexpr int32_t kColorBuilderStride = 64;
inline constexpr int32_t kColorBuilderOffsetPosition = 0;
inline constexpr int32_t kColorBuilderOffsetAttributes = 12;
inline constexpr int32_t kColorBuilderOffsetTexcoord = 24;
inline constexpr int32_t kColorBuilderOffsetColor = 32;
inline constexpr int32_t kColorBuilderOffsetSideColor = 48;

// Minimum colour run length: nothing is removed above zoom 13; below zoom
// 6 runs shorter than 52000 world units go.
inline constexpr float kColorRunNoneAboveZoom = 13.0f;
inline constexpr float kColorRunFixedBelowZoom = 6.0f;
inline constexpr int32_t kColorRunFixedLength = 52000;
// The thinning measures runs in pixels times this factor.
inline constexpr int32_t kColorRunPixelFactor = 3;
// Low two bits of a point flag: 2 or 3 protect the point from thinning.
inline constexpr uint8_t kColorPointFlagMask = 0x3;
inline constexpr uint8_t kColorPointFlagProtectA = 0x2;
inline constexpr uint8_t kColorPointFlagProtectB = 0x3;
inline constexpr float kColorLowZoomDrop = 10.0f;

// Render-order keys (a, b, c): the side pass is one below the line pass.
inline constexpr uint32_t kColorLineOrderGroup = 2000001;
inline constexpr uint32_t kColorLineOrder = 243031;
inline constexpr uint32_t kColorLineSideOrder = 243030;
inline constexpr uint32_t kLine3DOrder = 243043;
inline constexpr uint32_t kLine3DSideOrder = 243042;
inline constexpr uint32_t kColorLine3DOrder = 243045;
inline constexpr uint32_t kColorLine3DSideOrder = 243044;
inline constexpr uint32_t kFlowLineOrder = 243047;

// Builder kinds of the 3D coloured item.
inline constexpr int32_t kLineBuilderKindNone = 0;
inline constexpr int32_t kLineBuilderKindPlain = 1;
inline constexpr int32_t kLineBuilderKindColor = 2;
inline constexpr int32_t kLineBuilderKindStatus = 3;
inline constexpr int32_t kLineBuilderKindFlow = 5;

// Clip rectangle and rebuild rule.
inline constexpr float kColorLineRebuildZoomStep = 0.3f;
inline constexpr int32_t kColorLineStripMaxSegments = 2000;
inline constexpr double kColorLineWrapJump = 1.0;
inline constexpr double kWorldWidth = 268435456.0;

// Colour gradient: four 8-bit channels.
inline constexpr int32_t kColorChannels = 4;
inline constexpr float kColorChannelMax = 255.0f;

// Flow style defaults and the first flow texture id.
inline constexpr float kFlowDefaultPeriodMs = 4000.0f;
inline constexpr int32_t kFlowDefaultDivisor = 1;
inline constexpr int32_t kFlowRepeatEndless = -1;
inline constexpr int32_t kFlowNoTexture = -1;
inline constexpr int32_t kFlowFirstTexture = 1;
inline constexpr int32_t kFlowNoRenderValue = -1;

// Multi-segment thinning: shifts of the line width by zoom.
inline constexpr float kMultiThinZoomNear = 17.0f;
inline constexpr float kMultiThinZoomMiddle = 15.0f;
inline constexpr float kMultiThinZoomFar = 9.0f;
inline constexpr int32_t kMultiThinFarMinPoints = 100;
inline constexpr int32_t kMultiThinShiftNear = 2;    // w / 4
inline constexpr int32_t kMultiThinShiftMiddle = 3;  // w / 8
inline constexpr int32_t kMultiThinShiftFar = 1;     // w / 2
inline constexpr int32_t kMultiThinMinPoints = 3;
// Engine parameter whose negative value keeps earlier drops.
inline constexpr int32_t kMultiKeepDropsParam = 104;

// Lane polyline.
inline constexpr int32_t kLaneMinVertices = 4;
// 16-bit indexes reach vertices 0..65,534.
inline constexpr int32_t kLaneMaxVertices = 65535;
inline constexpr int32_t kLaneIndexesPerQuad = 6;
inline constexpr float kLaneDefaultFlowPeriodMs = 1000.0f;
inline constexpr float kLaneDefaultBlendDurationMs = 1000.0f;
inline constexpr int32_t kLaneRepeatEndless = -1;
inline constexpr float kLaneSolidFirstParam = 1.1f;
inline constexpr float kLaneColorScale = 0.00392f;
inline constexpr uint32_t kLaneOrderGroup = 2000017;
inline constexpr uint32_t kLaneBandOrder = 243035;
inline constexpr uint32_t kLaneProgressOrder = 243036;
inline constexpr uint32_t kLaneProgressFlag = 1;
// Interleaved upload of the lane mesh: position, texture coordinate,
// distance.
inline constexpr uint32_t kLaneVertexStride = 24;
inline constexpr uint32_t kLaneOffsetPosition = 0;
inline constexpr uint32_t kLaneOffsetTexcoord = 12;
inline constexpr uint32_t kLaneOffsetDistance = 20;

// Line builder stream kinds of the coloured lines: the line and the side
// colour.
inline constexpr int32_t kColorStreamLine = 4;
inline constexpr int32_t kColorStreamSide = 5;

}  // namespace veld
