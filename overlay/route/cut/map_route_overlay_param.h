// The route overlay's look record: one line look of a route handed over by
// the host, filed by its key `routeTexture`, and the route scene that says
// how traffic statuses pick looks.
#pragma once

#include <stdint.h>

#include <string>

namespace veld {

// Texture rectangle of a line and its repeat length, then a flag.
struct RouteLineTextureInfo {
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;
  float textureLen = 0.0f;
  bool flag = false;
};

// Texture rectangle of a line cap.
struct RouteCapTextureInfo {
  float x1 = 0.0f;
  float y1 = 0.0f;
  float x2 = 0.0f;
  float y2 = 0.0f;
};

struct RouteOverlayParam {
  uint8_t lineExtract = 0;
  uint8_t useColor = 0;
  uint8_t reserved0 = 0;
  uint8_t useCap = 0;
  uint8_t canBeCovered = 0;
  uint8_t showArrow = 0;
  uint8_t needColorGradient = 0;
  // Handed to the item next to canBeCovered (an item-base setting).
  uint8_t coverExtra = 0;
  uint8_t isOcclusionTransparent = 0;
  int32_t lineWidth = 0;
  int32_t borderLineWidth = 0;
  // Texture id of the fill; -1 for none.
  int32_t fillMarker = -1;
  int32_t simple3DFillMarker = -1;
  int32_t borderMarker = -1;
  uint32_t fillColor = 0;
  uint32_t borderColor = 0;
  uint32_t selectFillColor = 0;
  uint32_t unSelectFillColor = 0;
  uint32_t selectBorderColor = 0;
  uint32_t unSelectBorderColor = 0;
  int32_t reserved1[2] = {0, 0};
  // The look's key (0 to 39).
  int32_t routeTexture = 0;
  RouteLineTextureInfo lineTextureInfo;
  RouteLineTextureInfo lineSimple3DTextureInfo;
  RouteCapTextureInfo lineCapTextureInfo;
  int32_t reserved2 = 0;
  std::string borderTextureName;
  std::string fillTextureName;
  int32_t hitTolerance = 0;
};

// The route scene, 0 to 6 (the host's value arrives unchanged).
using MapRouteScene = int32_t;

}  // namespace veld
