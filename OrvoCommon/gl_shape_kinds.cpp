#include "OrvoCommon/gl_shape_kinds.h"

#include <algorithm>

#include "OrvoCommon/gl_overlay_constants.h"

void GLBuildingOverlay::SetBuildings(std::vector<std::shared_ptr<BuildingItem>> buildings) {
  Note("SetBuildings");
  for (const auto& item : buildings) {
    if (!item || item->height == kBuildingKeepHeight) continue;
    item->height = std::clamp(item->height, kBuildingMinHeight, kBuildingMaxHeight);
    item->heightScale = 1;
  }
  buildings_ = std::move(buildings);
  RequestRedraw();
}

GLContourLineOptions::GLContourLineOptions() : GLOverlayOptions(orvo_common::kTypeContourLine) {}

void GLContourLineOptions::SetZoomRange(float maxZoom, float minZoom) {
  Note("SetZoomRange");
  maxZoom_ = maxZoom;
  minZoom_ = minZoom;
}

void GLContourLineOptions::SetAltitudeRange(float minAltitude, float maxAltitude) {
  Note("SetAltitudeRange");
  minAltitude_ = minAltitude;
  maxAltitude_ = maxAltitude;
}

void GLContourLineOptions::SetAltitudeStep(float step) {
  Note("SetAltitudeStep");
  altitudeStep_ = step;
}

void GLContourLineOptions::SetColor(int32_t argb) {
  Note("SetColor");
  color_ = argb;
}

void GLContourLineOptions::SetLineWidth(double width) {
  Note("SetLineWidth");
  lineWidth_ = width;
}
