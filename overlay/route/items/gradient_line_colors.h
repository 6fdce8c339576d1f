// The colour data of a gradient line: a colour property (colours per
// point, 2D and 3D) or a status property (traffic statuses per point with
// their palettes, plain and themed), whichever the line was created with.
// The host's setters take the line's lock and do nothing for the property
// the line does not have; the line's build reads the properties directly.
#pragma once

#include <stdint.h>

#include <memory>

#include "overlay/route/items/map_polyline3d.h"

namespace veld {

class MapPolylineOverlayItem;

class GradientLineColors {
 public:
  // The colour property with `useColorProperty`, else the status property,
  // both over the line's 3D store.
  GradientLineColors(MapPolylineOverlayItem& line, MapPolyline3D* store, bool useColorProperty);
  ~GradientLineColors();
  GradientLineColors(const GradientLineColors&) = delete;
  GradientLineColors& operator=(const GradientLineColors&) = delete;

  // --- traffic statuses (status property)
  void setStatus(const int32_t* status, int32_t numPoint);
  void addStatus(const int32_t* status, int32_t numPoint);
  void setStatus3D(const int32_t* status, int32_t numPoint);
  void addStatus3D(const int32_t* status, int32_t numPoint);
  // --- colours per point (colour property)
  void setColors(const int32_t* colors, const int32_t* sideColors, int32_t numPoint);
  void addColors(const int32_t* colors, const int32_t* sideColors, int32_t numPoint);
  void setColors3D(const int32_t* colors, const int32_t* sideColors, int32_t numPoint);
  void addColors3D(const int32_t* colors, const int32_t* sideColors, int32_t numPoint);
  // --- gradients between neighbouring colours (whichever property there is)
  void setNeedColorGradient(bool need);
  bool getNeedColorGradient() const;
  void setNeedColorGradient3D(bool need);
  // --- the status palette
  void setColorIndex(int32_t index);
  void setUseThemedPalette(bool use);
  void setThemedColor(int32_t index, const float* fill, const float* side, const float* unselectedFill,
                      const float* unselectedSide);
  void resetThemedPalette();
  void setPalette(const float* fill, const float* side, const float* unselectedFill, const float* unselectedSide,
                  int32_t count);

  // Whether statuses (or colours) of the 2D, or the 3D, points were given.
  bool has2DColorData() const;
  bool has3DColorData() const;

  // The property the line has (the other is null).
  MapPolylineColorProperty* colorProperty() const { return m_colorProperty.get(); }
  MapPolylineStatusProperty* statusProperty() const { return m_statusProperty.get(); }
  // Lets go of both properties (the line does so before its 3D store).
  void release();

 private:
  const MapPolylineOverlayItem& m_line;
  std::unique_ptr<MapPolylineColorProperty> m_colorProperty;
  std::unique_ptr<MapPolylineStatusProperty> m_statusProperty;
};

}  // namespace veld
