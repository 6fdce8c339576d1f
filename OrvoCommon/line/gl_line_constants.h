// Numbers of the SDK overlay engine's line geometry and line renderers:
// join, cap and dash kinds, the zoom levels a line keeps meshes for, the
// tessellation's thresholds and the line image kinds of the style
// configuration.
#pragma once

#include <stdint.h>

namespace orvo_common {

// Join types.
inline constexpr int32_t kLineJoinBevel = 0;
inline constexpr int32_t kLineJoinMiter = 1;
inline constexpr int32_t kLineJoinRound = 2;
inline constexpr int32_t kLineJoinMax = kLineJoinRound;

// Cap types (the arrow cap is drawn at the line's end only).
inline constexpr int32_t kLineCapButt = 0;
inline constexpr int32_t kLineCapSquare = 1;
inline constexpr int32_t kLineCapArrow = 2;
inline constexpr int32_t kLineCapRound = 3;
inline constexpr int32_t kLineCapMax = kLineCapRound;

// Dash styles.
inline constexpr int32_t kLineDashSolid = 0;
inline constexpr int32_t kLineDashSquare = 1;
inline constexpr int32_t kLineDashRound = 2;
inline constexpr int32_t kLineDashMax = kLineDashRound;

// Zoom levels a line keeps a reduced point set and a mesh for: 0..20.
inline constexpr int32_t kLineMinLevel = 0;
inline constexpr int32_t kLineMaxLevel = 20;
inline constexpr int32_t kLineLevelSlots = kLineMaxLevel + 1;

// Simplification tolerance in pixels unless set, and the least tolerance
// in world units.
inline constexpr float kDefaultSimplifyTolerance = 2.0f;
inline constexpr double kMinSimplifyToleranceWorld = 1.0;
// Two segment ends closer than this in both coordinates count as one point.
inline constexpr double kSimplifySamePoint = 1e-8;

// Tessellation.
inline constexpr float kDefaultMiterLimit = 4.0f;
inline constexpr float kDefaultMeshWidth = 2.0f;
// Cosine of 0.5 degrees: flatter turns are straight joints.
inline constexpr float kStraightJointCosine = 0.9999619f;
// Miter factors: below this a bevel or round join is drawn as a miter.
inline constexpr float kMiterAsIsFactor = 1.05f;
// Above this (turns sharper than 135 degrees) bevels and rounds change form.
inline constexpr float kSharpJointFactor = 2.613126f;
inline constexpr float kHugeMiterFactor = 3.4028235e38f;
// Arrow cap: base corners at twice the half width, tip 2 * sqrt(3) ahead.
inline constexpr float kArrowBaseExtrusion = 2.0f;
inline constexpr float kArrowTipExtrusion = 3.4641016f;
// Square cap length beyond the end point, in half widths.
inline constexpr float kSquareCapExtrusion = 0.5f;
// Triangles of one round cap quarter.
inline constexpr int32_t kRoundCapQuarterSteps = 4;
// Round join fans: k0 = floor(kRoundJoinStepScale * (1 - cos turn)).
inline constexpr float kRoundJoinStepScale = 4.5f;
// Triangles reserved per segment and for caps by the vertex estimate.
inline constexpr int32_t kEstimateTrianglesPerSegment = 4;
inline constexpr int32_t kEstimateTrianglesPerRoundSegment = 20;
inline constexpr int32_t kEstimateSquareCapTriangles = 4;
inline constexpr int32_t kEstimateArrowCapTriangles = 2;
inline constexpr int32_t kEstimateRoundCapTriangles = 18;
inline constexpr int32_t kVerticesPerTriangle = 3;
inline constexpr int32_t kVerticesPerQuad = 6;
// u of the line's left side, centre line and right side.
inline constexpr float kLineULeft = 0.0f;
inline constexpr float kLineUCentre = 0.5f;
inline constexpr float kLineURight = 1.0f;

// Footprint stamps: vertices per stamp, the extra stamps the buffer holds.
inline constexpr int32_t kStampVertices = 6;
inline constexpr int32_t kStampSpareVertices = 12;
// The largest stamp buffer a line allocates (vertices); a gap tiny against
// the line's length would otherwise ask for a buffer of any size.
inline constexpr int64_t kMaxStampVertices = 6 * 200000;
// Default gap between stamps in pixels.
inline constexpr float kDefaultFootprintGap = 100.0f;
// Above this many stamp vertices in a run only the stamps in view are drawn.
inline constexpr int32_t kStampViewFilterVertices = 600000;

// Line image kinds of the style configuration.
inline constexpr int32_t kLineImageSolidWide = 0;
inline constexpr int32_t kLineImageSolidThin = 1;
inline constexpr int32_t kLineImageDashRound = 2;
inline constexpr int32_t kLineImageDashSquare = 3;
// Solid lines narrower than this many pixels use the thin image.
inline constexpr double kThinLineWidthPixels = 8.0;

// Renderer defaults.
inline constexpr double kDefaultRendererMiterLimit = 2.0;
// At or below this opacity the erased part is kept off the shown part by
// the stencil.
inline constexpr float kOpaqueLineOpacity = 0.99f;
// The longest span of one quad in texture periods and in pixels.
inline constexpr double kMaxSpanPeriods = 4096.0;
inline constexpr float kMaxSpanPixels = 8192.0f;
// Segment ends closer than this in both coordinates are one point to the
// hit test.
inline constexpr double kHitSamePoint = 1e-7;

// Stencil modes of a line pass.
inline constexpr int32_t kLineStencilNone = 0;
inline constexpr int32_t kLineStencilMark = 1;
inline constexpr int32_t kLineStencilOutside = 2;
// The stencil bit the shown part of a line marks (reference and mask).
inline constexpr uint8_t kLineStencilBit = 1;

// Colour modes of the line programs.
inline constexpr int32_t kLineColorSingle = 1;
inline constexpr int32_t kLineColorList = 2;
inline constexpr int32_t kLineColorTexture = 3;

// Renderer kinds of the polyline overlay.
inline constexpr int32_t kLineRendererSingle = 0;
inline constexpr int32_t kLineRendererColorList = 1;
inline constexpr int32_t kLineRendererTextureList = 2;
inline constexpr int32_t kLineRendererEngine = 3;

// The polyline overlay's own bits of the shape change word.
inline constexpr uint32_t kPolylineDirtyGradient = 0x0080;
inline constexpr uint32_t kPolylineDirtyColorList = 0x0400;
inline constexpr uint32_t kPolylineDirtyTextureList = 0x0800;
inline constexpr uint32_t kPolylineDirtyErase = 0x4000;
inline constexpr uint32_t kPolylineDirtyClosed = 0x8000;

}  // namespace orvo_common
