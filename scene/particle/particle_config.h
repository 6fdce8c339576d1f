// The configuration of a particle effect (the ".json" member of its package
// or the scene item's configuration text) and the screen camera that the
// screen mode draws the effect with.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

struct ParticleConfig {
  int32_t version = 0;
  // Perspective camera of the screen mode: field of view in degrees, near
  // and far planes.
  float fov = 60.0f;
  float perspectiveNear = 0.1f;
  float perspectiveFar = 1000.0f;
  // Orthographic camera of the screen mode.
  float left = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  float top = 0.0f;
  float orthoNear = -1.0f;
  float orthoFar = 1.0f;
  float cameraPosition[3] = {0.0f, 50.0f, 10.0f};
  float cameraTarget[3] = {0.0f, 10.0f, 0.0f};
  float cameraUp[3] = {0.0f, 0.0f, 1.0f};
  float scale[3] = {1.0f, 1.0f, 1.0f};
  int32_t maxParticleCount = 3000;
  bool geoLocation = true;
  bool isPerspective = true;
  int32_t frameRate = -1;
  int32_t minPitchAngle = 0;
  int32_t maxPitchAngle = 90;
  int32_t particleType = 0;
  int32_t layoutMode = 0;
  // Milliseconds of emission, -1 without a limit.
  int64_t animateTime = -1;
  float boxMin[3] = {-50.0f, -50.0f, -50.0f};
  float boxMax[3] = {50.0f, 50.0f, 50.0f};

  void reset() { *this = ParticleConfig(); }
  // Overwrites the fields whose keys the JSON object holds. A particle
  // count outside 1..100,000 and a perspective camera without
  // 0 < near < far and 0 < fov < 180 are refused: those fields keep their
  // values. False for text that is not a JSON object.
  bool parse(const std::string& json);
};

// Particle types: 0 screen camera, 1 the map camera, 2 the map camera with
// the effect travelling at the camera's centre.
inline constexpr int32_t kParticleTypeScreen = 0;
inline constexpr int32_t kParticleTypeMapCamera = 1;
inline constexpr int32_t kParticleTypeCameraFollow = 2;
inline constexpr int32_t kParticleCountMin = 1;
inline constexpr int32_t kParticleCountMax = 100000;

// The screen-mode view and projection (column-major, 16 floats each) of
// `config` for a screen of aspect `aspect` (width / height), and the
// world-space box around the eight corners of that view's frustum.
void ComputeScreenCamera(const ParticleConfig& config, float aspect, float view[16], float projection[16],
                         float boxMin[3], float boxMax[3]);

}  // namespace veld
