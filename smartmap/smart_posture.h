// Posture message contents: the 23-value list that asks the host to move
// the camera to a scene item (built from the item's overview points), and
// veld::SmartPostureDesc, the record the receiver reads it back into.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "qtk/refcount.h"
#include "render/base/value.h"

namespace smartmap {

struct SmartCoordinate {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};
using SmartCoordinates = std::vector<SmartCoordinate>;

// The figures of a content between its attribute mask and its flag.
struct SmartPostureFigures {
  double mapCenter[3] = {0.0, 0.0, 0.0};
  float projectionCenter[2] = {0.0f, 0.0f};
  float zoomLevels[3] = {0.0f, 0.0f, 0.0f};  // level, region maximum, region minimum
  double movableArea[4] = {0.0, 0.0, 0.0, 0.0};
  float angles[3] = {0.0f, 0.0f, 0.0f};  // roll, yaw, pitch
  double overviewArea[4] = {0.0, 0.0, 0.0, 0.0};
};

// The content: engine id, key, attribute mask, the figures in their order,
// the flag.
qtk::shared_ptr<vitrel::Variants> BuildPostureContent(uint32_t engineId, const std::string& key, int32_t postureAttr,
                                                      const SmartPostureFigures& figures, bool flag);

// The content of a scene item: zeros for the centre, projection, zoom
// levels, movable area and angles, the x and y of the first two points as
// the overview area (0 where a point is missing).
qtk::shared_ptr<vitrel::Variants> BuildPostureContent(uint32_t engineId, const std::string& key, int32_t postureAttr,
                                                      const SmartCoordinates& points, bool flag);

}  // namespace smartmap

namespace veld {

class SmartPostureDesc {
 public:
  struct Point {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
  };

  SmartPostureDesc() = default;
  virtual ~SmartPostureDesc() = default;

  // Fills the record from a content of exactly 23 values; any other
  // content changes nothing. A value of another kind than its position's
  // reads as 0 (the key as empty); the two overview points are appended.
  void fromContent(const vitrel::Variants& content);

  uint32_t engineId = 0;
  std::string sceneKey;
  int32_t nPostureAttr = 0;
  bool bNeedAnimation = false;
  double mapCenter[3] = {0.0, 0.0, 0.0};
  float projectionCenter[2] = {0.0f, 0.0f};
  float ZoomLevel = 0.0f;
  float MaxMinZoomLevel[2] = {0.0f, 0.0f};
  double movableArea[4] = {0.0, 0.0, 0.0, 0.0};
  float fRollAngle = 0.0f;
  float fYawAngle = 0.0f;
  float fPitchAngle = 0.0f;
  int32_t overviewArea[4] = {0, 0, 0, 0};
  std::vector<Point> points;
};

}  // namespace veld
