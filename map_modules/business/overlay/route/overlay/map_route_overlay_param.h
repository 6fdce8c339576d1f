// The records a host hands to the route overlay with a route: one line
// look (RouteOverlayParam) per look key and the route scene.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

// Texture rectangle and repeat length of a line, with its flag.
struct RouteLineTextureInfo {
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;
  float textureLen = 0.0f;
  bool flag = false;
};

// Texture rectangle of the line cap.
struct RouteCapTextureInfo {
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;
};

// One line look. The look's key is routeTexture (0 to 39).
struct RouteOverlayParam {
  uint8_t lineExtract = 0;
  uint8_t useColor = 0;
  uint8_t reserved0 = 0;  // not read by the route overlay
  uint8_t useCap = 0;
  uint8_t canBeCovered = 0;
  uint8_t showArrow = 0;
  uint8_t needColorGradient = 0;
  uint8_t coverExtra = 0;  // handed to the item next to canBeCovered
  uint8_t isOcclusionTransparent = 0;
  int32_t lineWidth = 0;
  int32_t borderLineWidth = 0;
  int32_t fillMarker = -1;
  int32_t simple3DFillMarker = -1;
  int32_t borderMarker = -1;
  uint32_t fillColor = 0;
  uint32_t borderColor = 0;
  uint32_t selectFillColor = 0;
  uint32_t unSelectFillColor = 0;
  uint32_t selectBorderColor = 0;
  uint32_t unSelectBorderColor = 0;
  int32_t reserved1[2] = {0, 0};  // not read by the route overlay
  int32_t routeTexture = 0;
  RouteLineTextureInfo lineTextureInfo;
  RouteLineTextureInfo lineSimple3DTextureInfo;
  RouteCapTextureInfo lineCapTextureInfo;
  int32_t reserved2 = 0;  // not read by the route overlay
  std::string borderTextureName;
  std::string fillTextureName;
  int32_t hitTolerance = 0;
};

// The host's route scene, 0 to 6 (6 allows the 3D colour route).
using MapRouteScene = int32_t;

}  // namespace veld
