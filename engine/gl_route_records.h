// The native records of a route as the host bridge hands it to the route
// overlay's wrapper: the route's geometry and annotations
// (GLRouteOverlayDataRecord) and one property record per route item
// (GLRoutePropertyRecord). Every field starts at zero (or empty), so a
// record filled from a missing host object carries no undefined value.
//
// Geographic integers are degrees times 3,600,000, truncated toward zero.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

namespace orvo_app {

// Degrees to the route records' geographic integers (truncated toward
// zero; values beyond the 32-bit range, and NaN, are clamped, NaN to 0).
int32_t RouteDegreesToInt(double degrees);

// What a route item's data is (the route overlay's buffer kind).
enum RouteDataKind : uint8_t {
  kRouteDataPacked = 0,      // a packed byte buffer
  kRouteDataJson = 1,        // a JSON text
  kRouteDataStructured = 2,  // a GLRouteOverlayDataRecord
};

struct GLRoutePoint2D {
  int32_t longitude = 0;
  int32_t latitude = 0;
};

struct GLRoutePoint3D {
  int32_t longitude = 0;
  int32_t latitude = 0;
  int32_t altitude = 0;
};

struct GLRouteTrafficState {
  int32_t state = 0;
  int32_t point2DIndex = 0;
  int32_t point3DIndex = 0;
  int32_t point3DCount = 0;
};

struct GLRouteRoadName {
  std::string name;  // UTF-8
  int32_t point2DIndex = 0;
  int32_t point2DSize = 0;
  int32_t point3DIndex = 0;
  int32_t point3DSize = 0;
  int32_t roadLength = 0;
  int32_t roadClass = 0;
};

struct GLRouteColorIndex {
  int32_t nColor = 0;
  int32_t point2DIndex = 0;
  int32_t point3DIndex = 0;
  int32_t point3DCount = 0;
};

struct GLRouteOverlayDataRecord {
  int32_t checkFlag = 0;  // copied, not interpreted
  int32_t routeType = 0;
  std::vector<GLRoutePoint2D> points2D;
  std::vector<GLRouteTrafficState> trafficStates;
  std::vector<GLRouteRoadName> roadNames;
  std::vector<uint8_t> points2DFlags;
  std::vector<GLRoutePoint3D> points3D;
  std::vector<uint8_t> points3DFlags;
  std::vector<GLRouteColorIndex> colorIndexes;
};

// Positions in GLRoutePropertyRecord::switches.
enum GLRouteSwitch : int32_t {
  kRouteSwitchLineExtract = 0,
  kRouteSwitchUseColor = 1,
  kRouteSwitchUsePoint = 2,
  kRouteSwitchUseCap = 3,
  kRouteSwitchCanCovered = 4,
  kRouteSwitchShowArrow = 5,
  kRouteSwitchColorGradient = 6,
  kRouteSwitchClickable = 7,
  kRouteSwitchCount = 8,
};

struct GLRoutePropertyRecord {
  uint8_t switches[kRouteSwitchCount] = {};  // each 1 or 0
  int32_t lineWidth = 0;
  int32_t borderLineWidth = 0;
  int32_t fillMarker = 0;
  int32_t simple3DFillMarker = 0;
  int32_t borderMarker = 0;
  int32_t fillColor = 0;
  int32_t borderColor = 0;
  int32_t selectFillColor = 0;
  int32_t unSelectFillColor = 0;
  int32_t selectBorderColor = 0;
  int32_t unSelectBorderColor = 0;
  int32_t reserved[2] = {0, 0};
  int32_t mapRouteTexture = 0;
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;
  float textureLen = 0.0f;
  float simple3DX1 = 0.0f;
  float simple3DY1 = 0.0f;
  float simple3DX2 = 0.0f;
  float simple3DY2 = 0.0f;
  float simple3DTextureLen = 0.0f;
  float capX1 = 0.0f;
  float capY1 = 0.0f;
  float capX2 = 0.0f;
  float capY2 = 0.0f;
  std::string lineBorderQuery;  // UTF-8, empty for none
  std::string lineFillQuery;
  int32_t lineWidthType = 0;
};

}  // namespace orvo_app
