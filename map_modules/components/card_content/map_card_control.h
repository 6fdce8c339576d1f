// The per-element draw record of a card: what the card's walk fills in
// before an element draws (final alpha, offsets, depth, placement, render
// mode, screen size, the rectangle and place-visibility maps) and what the
// rotation control and the animation player write into it. One record
// serves one card's walk on the logic thread.
#pragma once

#include <stdint.h>

#include <array>
#include <string>
#include <unordered_map>

#include "map_modules/components/card_content/card_content_constants.h"

namespace vitrel {
struct Matrix4x4f;
struct Vector3d;
struct Vector3f;
}  // namespace vitrel

namespace veld {

struct MapMarkerRenderCtx;

// The sphere of the globe placement: the equatorial radius 6378137 / 128
// and 1.5 × 6378137 as a float.
inline constexpr float kCardGlobeScale = 49829.1953125f;
inline constexpr float kCardGlobeRadius = 9567206.0f;
// Depth of a pixel maps to clip depth as z' = kCardPixelDepthScale × z +
// kCardPixelDepthBias.
inline constexpr float kCardPixelDepthScale = -0.001f;
inline constexpr float kCardPixelDepthBias = 0.5f;

struct MapCardControl {
  // The card's own values, set by its component and its layout pass.
  // `cardMode` is the component's render mode (CardRenderMode).
  int32_t cardMode = kCardPlaceWorld;
  float screenPosition[3] = {0.0f, 0.0f, 0.0f};
  int32_t pixelOffset[2] = {0, 0};
  bool drawEnabled = true;
  // A static card: laid out at any screen depth and drawn without
  // animation values (the layout pass only reads it).
  bool staticCard = false;
  bool perspectiveScaling = false;
  float perspectiveFactor = 1.0f;
  // Frame-buffer scale, scale, scale pair (written by the node drawing).
  float scales[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  float extraScale[2] = {1.0f, 1.0f};
  // Card rotations about X, Y and Z in radians.
  float cardRotation[3] = {0.0f, 0.0f, 0.0f};
  // Rotation of nodes by `rotationPointAngle` (radians) about the pixel
  // point `rotationPoint`, applied when `rotationPointFlag` is set.
  float rotationPointAngle = 0.0f;
  int32_t rotationPoint[2] = {0, 0};
  bool rotationPointFlag = false;
  // Nodes are flipped into a y-up frame (drawing into a texture).
  bool flipFlag = false;
  // The frame-buffer size the matrices are built for (render mode 3).
  int32_t fboSize[2] = {0, 0};
  float globeScale = kCardGlobeScale;
  float globeRadius = kCardGlobeRadius;
  // The value a parameter extension hands its nodes after the two.
  uint64_t projectionValue = 0;

  // Filled by the walk. `model` is the element's placement (column-major,
  // clip space out): the card's transform with the framework's camera.
  float model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  float alpha = 1.0f;
  float offsets[2] = {0.0f, 0.0f};
  float depth = 0.0f;
  float pixelToWorld = 1.0f;
  float sphereRadius = 0.0f;
  double worldPosition[3] = {0.0, 0.0, 0.0};
  int32_t renderMode = kCardRenderModeDirect;
  int32_t screenSize[2] = {0, 0};
  bool followGlobe = false;
  bool tintOverride = false;
  // Element id -> left, top, right, bottom of the element registered for
  // flipping against.
  std::unordered_map<std::string, std::array<float, 4>> rects;
  // Placeholder element id -> whether its place shows.
  std::unordered_map<std::string, bool> placeVisibility;

  // Added to by the rotation control.
  float rotation = 0.0f;

  // Written by the animation player (bit n of the mask: kind n applied).
  uint64_t animatedMask = 0;
  float scale = 1.0f;
  float translation[2] = {0.0f, 0.0f};
  float translationDepth = 0.0f;
  float animatedAlpha = 1.0f;
  int32_t intValue = 0;
  float offset3[3] = {0.0f, 0.0f, 0.0f};
  float colorA[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float colorB[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float progress = 0.0f;
  bool boost = false;
  float referenceValue = 0.0f;
};

// The per-frame update: world-anchored cards (modes 1 and 2) are projected
// by the context's projection (billboarded in mode 1), the pixel offset is
// added, the perspective factor recomputed when asked (from the camera's
// eye offset and eye position in world units) and the element rectangles
// of the last frame dropped.
void UpdateCardControl(MapCardControl& control, const MapMarkerRenderCtx* ctx, const vitrel::Vector3f& eyeOffset,
                       const vitrel::Vector3d& eyeWorld);
// |eye offset| / |eye - world position|; 1.0 when the card sits at the eye.
float CardPerspectiveFactor(const vitrel::Vector3f& eyeOffset, const vitrel::Vector3d& eyeWorld,
                            const double worldPosition[3]);
// The mirror of a node: flip mode (kCardFlip*) with axis a, width b, height
// c, x position d and y position e.
void CardFlipMatrix(int32_t mode, float a, float b, float c, float d, float e, vitrel::Matrix4x4f& out);
// Pixels of a target of width × height (origin bottom left) to clip space.
void CardPixelToClip(float width, float height, vitrel::Matrix4x4f& out);
// A point through `matrix` into the pixels of the viewport (x, y, width,
// height), y down; false when the point lands at w = 0.
bool CardProjectToViewport(const int32_t viewport[4], const vitrel::Matrix4x4f& matrix, const float point[4],
                           float out[2]);
// Degrees as the card stores them: radians of (360 - degrees).
float CardStoredRotation(float degrees);

// The element kinds' name for the same record.
using MapMarkerDrawState = MapCardControl;

}  // namespace veld
