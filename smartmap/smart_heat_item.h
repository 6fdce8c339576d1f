// A weighted point of a smart-map heat layer: made from a heat placemark
// (one item per point), it answers whether it counts in the view (its zoom
// window holds the camera's zoom and it lies on screen, with a margin) and
// where it lies in world coordinates (computed once).
//
// Threads: the view's logic thread.
#pragma once

#include <stdint.h>

#include <vector>

#include "render/base/ref_counted.h"
#include "smartmap/smart_geometry.h"

namespace vitrel {
class Camera;
}  // namespace vitrel

namespace smartmap {

// A coordinate that is not set.
inline constexpr double kHeatUnset = -9999999.0;
// Pixels of margin per unit of the view's scale parameter.
inline constexpr float kHeatMarginPixels = 120.0f;

// What the visibility test reads of the view.
struct SmartHeatView {
  vitrel::Camera* camera = nullptr;
  float zoom = 0.0f;
  // Float engine parameter 10 of the view.
  float scale = 1.0f;
};

// What a heat placemark gives its items.
struct SmartHeatPlacemark {
  SmartGeometryPtr geometry;
  int32_t minZoom = 3;
  int32_t maxZoom = 20;
  uint32_t weight = 0;
  uint8_t attributes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

class CZvSmartMapHeatItem : public vitrel::RefCounted {
 public:
  ~CZvSmartMapHeatItem() override;

  bool IsVisible(const SmartHeatView& view);
  void GetWorldPosition(double& x, double& y, double& z);
  bool GetScreenPosition(vitrel::Camera* camera, double& x, double& y, double& depth);

  float weight = 0.0f;
  double longitude = kHeatUnset;
  double latitude = kHeatUnset;
  double height = kHeatUnset;
  double worldX = kHeatUnset;
  double worldY = kHeatUnset;
  double worldZ = kHeatUnset;
  double reserved[3] = {kHeatUnset, kHeatUnset, kHeatUnset};
  float minZoom = 3.0f;
  float maxZoom = 20.0f;
  uint8_t attributes[8] = {0, 0, 0, 0, 0, 0, 0, 0};
};

// One item per point of a point (kind 1) or multi-point (kind 5)
// placemark; nothing for other geometries.
void BuildHeatItems(const SmartHeatPlacemark* placemark, std::vector<vitrel::SmartPtr<CZvSmartMapHeatItem>>& items);

}  // namespace smartmap
