// The model matrices of a card's render nodes: a node rectangle in card
// pixels placed on the screen, into the card's frame buffer or into the
// 3-D world through the camera, and a card placed on the globe. The
// matrices are composed step by step, each step applied after the ones
// before it (vitrel::Matrix4x4f::Multiply).
//
// Logic thread only (the card's).
#pragma once

#include <stdint.h>

#include <string>

namespace vitrel {
class Camera;
struct Matrix4x4f;
struct Vector3f;
}  // namespace vitrel

namespace veld {

struct MapCardControl;

// Angles (radians) at or below this count as no rotation.
inline constexpr double kCardNoRotation = 1e-8;
// A node's placement byte that takes its rectangle from a named element.
inline constexpr int32_t kCardPlacementElementRect = 3;
// The level the globe placement reads world coordinates at.
inline constexpr int32_t kCardGlobeLevel = 20;
// Half a turn, the start of a node's first 3-D angle without the flip byte.
inline constexpr float kCardNodeHalfTurnDegrees = 180.0f;

// A node placed in the 3-D world: its three angles (degrees) and scale.
struct CardNode3d {
  float angles[3] = {0.0f, 0.0f, 0.0f};
  float scale[3] = {1.0f, 1.0f, 1.0f};
};

// What a render node hands the matrix builder for one draw.
struct CardNodeDrawRecord {
  // The node is drawn with a y-down origin.
  bool flip = false;
  float position[2] = {0.0f, 0.0f};
  float size[2] = {0.0f, 0.0f};
  float nodeScale = 1.0f;
  float densityRatio = 1.0f;
  // The node's own rotation (three radians, about X, Y, Z); null for none.
  const float* rotation = nullptr;
  // Scale about the node's centre: x and y factors (a y factor of 0 takes
  // the x factor).
  float scaleFactor = 1.0f;
  float secondFactor = 0.0f;
  // The point the control's extra scale turns about, from the position.
  float offsetPoint[2] = {0.0f, 0.0f};
  float additions[2] = {0.0f, 0.0f};
  // Mirror (kCardFlip*) with axis a, width b, height c, position d, e.
  int32_t flipMode = 0;
  float flipValues[5] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  // Left, top, width, height of a named element (LookupCardElementRect).
  float frameRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  // Non-null for a node placed in the 3-D world.
  const CardNode3d* placed3d = nullptr;
};

// The viewport the node is drawn into, and the camera for 3-D nodes.
struct CardMatrixTarget {
  float width = 0.0f;
  float height = 0.0f;
  vitrel::Camera* camera = nullptr;
};

// The model matrix of a node: its mirror, its own rotation, the control's
// rotation point and card rotations, the scales about its centre and the
// offset point, its size scale, and its placement (the pixel-to-clip
// projection of the target, or the camera's view-projection for 3-D
// nodes). False, leaving `out` unchanged, for a node scale or target that
// cannot be divided by, and for a 3-D node without a camera.
bool BuildCardNodeMatrix(const MapCardControl& control, const CardMatrixTarget& target,
                         const CardNodeDrawRecord& record, vitrel::Matrix4x4f& out);

// The card on the globe: its world position as longitude and latitude on
// the sphere of the control's globe radius, turned by the angles (first
// about Z, negated, then Y and X), through the camera's view-projection.
// False without a camera.
bool BuildCardGlobeMatrix(const MapCardControl& control, vitrel::Camera* camera, const float angles[3],
                          vitrel::Matrix4x4f& out);

// A node of placement kCardPlacementElementRect takes the rectangle the
// element `name` registered this frame: its left and top as position, its
// size, and its mirror moved (1 becomes 4, 2 becomes 3). False for another
// placement or an element that registered none.
bool LookupCardElementRect(const MapCardControl& control, int32_t placement, const std::string& name,
                           CardNodeDrawRecord& record);

// The point less the control's world position.
vitrel::Vector3f CardRelativePosition(const MapCardControl& control, const double point[3]);
// Rotations about Y (single precision) and X (computed in double
// precision); identity for |angle| <= kCardNoRotation.
void CardRotationY(float angle, vitrel::Matrix4x4f& out);
void CardRotationXDouble(double angle, vitrel::Matrix4x4f& out);

}  // namespace veld
