// The numbers of card content drawing: draw-order keys, buffer usage and
// trace ids, the image-key hash, thresholds of the place elements, the
// frame buffer's ids, the perspective-scale limits and the property codes
// of card animations.
#pragma once

#include <stdint.h>

namespace veld {

// Animated properties of a card (the label cards' fades and the card
// markers' animations use the same codes).
inline constexpr int32_t kCardAnimatedNone = -1;
inline constexpr int32_t kCardAnimatedAlpha = 0;
inline constexpr int32_t kCardAnimatedScale = 1;

// Draw-order keys (the low 24 bits of a command token).
inline constexpr int64_t kCardBindFboOrderKey = 204006;
inline constexpr int64_t kCardUnBindFboOrderKey = 204007;
inline constexpr int64_t kCardLineOrderKey = 206007;

// GPU buffers of card geometry: usage (client copy) and graphics-memory
// trace id.
inline constexpr uint32_t kCardBufferUsage = 0x800000;
inline constexpr int32_t kCardBufferTraceId = 35;
// The trace id of card frame-buffer targets (outside the render system's
// table: accounted under "other").
inline constexpr int32_t kCardFboTraceId = 2000;

// Values below or at this distance count as equal, or as zero.
inline constexpr float kCardFloatEpsilon = 1e-8f;
// The smallest size a shape or a line builds geometry for.
inline constexpr float kCardMinGeometrySize = 1e-7f;
// A corner radius at or below this is a sharp corner.
inline constexpr float kCardSharpCornerRadius = 0.001f;
// Edge attributes of vertices inside a fill (the shape technique treats
// both above 5 as interior).
inline constexpr float kCardInteriorEdge = 10.5f;
inline constexpr float kCardEdgeInteriorFloor = 5.0f;

// A view's "image-compression" attribute as the card toolkit keeps it (0
// when unset).
inline constexpr int32_t kCardImageCompressionOn = 1;
inline constexpr int32_t kCardImageCompressionOff = 2;

// π / 180 as the rotation and the perspective scale compute it.
inline constexpr double kCardDegreesToRadians = 0.017453292519943295;
inline constexpr double kCardPerspectiveDegreesToRadians = 0.017453292519943;

// Card draw counters.
enum CardDrawCounter : int32_t {
  kCardCounterImageDraws = 0,
  kCardCounterBatchedImageDraws = 1,
  kCardCounterAtlasDraws = 2,
  kCardCounterSecondAtlasDraws = 3,
  kCardCounterShapeDraws = 4,
  kCardCounterCardsDrawn = 5,
  kCardCounterSpare = 6,
  kCardCounterCount = 7,
};

// Layout node kinds: element nodes are kind 2 and above; kind 4 anchors
// against its container rectangle.
inline constexpr int32_t kCardNodeFirstElementKind = 2;
inline constexpr int32_t kCardNodeAnchoredKind = 4;

// Flip modes of elements and layout nodes.
inline constexpr int32_t kCardFlipNone = 0;
inline constexpr int32_t kCardFlipVertical = 1;
inline constexpr int32_t kCardFlipHorizontal = 2;
inline constexpr int32_t kCardFlipHorizontalReferenced = 3;
inline constexpr int32_t kCardFlipVerticalReferenced = 4;

// Flip roles of elements.
inline constexpr uint8_t kCardFlipRoleNone = 0;
inline constexpr uint8_t kCardFlipRoleClear = 1;
inline constexpr uint8_t kCardFlipRoleRegister = 2;
inline constexpr uint8_t kCardFlipRoleReference = 3;

// Card render modes (CardRenderMode): world-anchored, world-anchored in
// the second projection manner, drawn through the frame buffer, screen
// space.
inline constexpr int32_t kCardPlaceWorld = 1;
inline constexpr int32_t kCardPlaceWorldSecond = 2;
inline constexpr int32_t kCardPlaceFbo = 3;
inline constexpr int32_t kCardPlaceScreen = 4;

// Render modes of a card's elements; 3 draws through the card's frame
// buffer.
inline constexpr int32_t kCardRenderModeDirect = 0;
inline constexpr int32_t kCardRenderModeExternalBatches = 1;
inline constexpr int32_t kCardRenderModeFbo = 3;

// Perspective scale: the factor's clamp, the hidden threshold, the
// cut-off's stretch and the cut-off when the view gives none.
inline constexpr float kCardScaleMin = 0.8f;
inline constexpr float kCardScaleMax = 1.4f;
inline constexpr float kCardScaleHidden = 0.1f;
inline constexpr double kCardCutoffStretch = 1.2;
inline constexpr float kCardNoCutoff = -100000.0f;
inline constexpr float kCardElevationShare = 0.75f;
// The view's float parameter of the cut-off and its state of the
// perspective reference.
inline constexpr int32_t kCardCutoffParameter = 12;
inline constexpr int32_t kCardPerspectiveState = 34;

}  // namespace veld
