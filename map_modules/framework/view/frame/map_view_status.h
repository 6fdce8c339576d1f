// The map view's status record: what a status report tells of a view (its
// camera, shown layers, mode state and the figures of its last logic and
// render frames), published once per frame by the view's threads and read
// as one consistent copy on any thread.
#pragma once

#include <stdint.h>

#include <mutex>

namespace veld {

class IMapViewOwner;

// State ids the record reads: float 11 (the resolution), ints 25 (the
// effect level) and 26 (the device grade).
inline constexpr int32_t kStatusFloatResolution = 11;
inline constexpr int32_t kStatusIntEffect = 25;
inline constexpr int32_t kStatusIntGrade = 26;

struct MapViewStatusVector {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
};

struct MapViewStatusRecord {
  // Camera.
  float zoom = 0.0f;
  float roll = 0.0f;
  float yaw = 0.0f;
  float pitch = 0.0f;
  float fovy = 0.0f;
  float aspect = 0.0f;
  float zn = 0.0f;
  float zf = 0.0f;
  float projectX = 0.0f;
  float projectY = 0.0f;
  MapViewStatusVector right;
  MapViewStatusVector up;
  MapViewStatusVector direct;
  double boundLeft = 0.0;
  double boundTop = 0.0;
  double boundWidth = 0.0;
  double boundHeight = 0.0;
  double centerX = 0.0;
  double centerY = 0.0;
  double centerZ = 0.0;
  // Map mode state.
  int32_t mode = 0;
  int32_t time = 0;
  int32_t state = 0;
  // The device's context (filled by the reader from the device).
  bool makeCurrent = false;
  bool swapBuffer = false;
  int32_t mcFailCount = 0;
  // Render system and framework.
  bool rsInit = false;
  bool fwValid = false;
  bool resCreated = false;
  // The last render drew into the view's own frame buffer.
  bool enterFbo = false;
  // Layers shown.
  bool regionShow = false;
  bool buildShow = false;
  bool poiShow = false;
  bool labelShow = false;
  bool roadShow = false;
  bool roadFadeIn = false;
  bool roadLayout = false;
  bool regionLayout = false;
  // Frames: the render system's frame number, then the last render's and
  // the last logic step's (cull) begin time, frame count and duration.
  uint64_t frame = 0;
  uint64_t renderBegin = 0;
  uint64_t renderFrame = 0;
  uint64_t renderTime = 0;
  uint64_t cullBegin = 0;
  uint64_t cullFrame = 0;
  uint64_t cullTime = 0;
  int32_t numBatch = 0;
  int32_t numPrimitive = 0;
  int32_t usedVideoMemory = 0;
  int32_t renderError = 0;
  int32_t roadVersion = 0;
  int32_t groupVersion = 0;
  int32_t roadTileTotal = 0;
  int32_t standardTileTotal = 0;
  int32_t poiTileTotal = 0;
  uint32_t network = 0;
  bool visible = false;
  bool stateProcessMap = false;
  // The viewport (x, y, width, height) and the engine parameters.
  int32_t viewport[4] = {0, 0, 0, 0};
  float resolution = 0.0f;
  int32_t grade = 0;
  int32_t effect = 0;
};

// The published record of one view. The logic thread publishes its part at
// the end of each logic step, the GL thread its part after each render;
// readers on any thread copy the whole record under the same lock, so a
// copy never mixes two publications of one part.
class MapViewStatusBoard {
 public:
  // Logic thread: camera, mode state, shown layers, cull figures,
  // viewport and parameters.
  void publishLogic(IMapViewOwner& view);
  // GL thread: render system and frame figures; `enteredFbo` when the
  // render drew into the view's own frame buffer.
  void publishRender(IMapViewOwner& view, bool enteredFbo);
  // A copy of the record; false (out untouched) before the first logic
  // step published one.
  bool read(MapViewStatusRecord* out) const;

 private:
  mutable std::mutex m_mutex;
  MapViewStatusRecord m_record;  // guarded by m_mutex
  bool m_published = false;      // guarded by m_mutex
};

}  // namespace veld
