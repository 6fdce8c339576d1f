// The end line of the navigation set: the line from the end point to the
// car, a polyline item with its own widths, colours, style record, texture
// and two-point setters, the car width where it meets the car and the car
// pitch.
//
// Placeholder: the line item of the navigation kinds records what the
// controller hands it (widths, switches, colours, style record, texture,
// the two 2D and 3D points, car width, pitch) and reads it back; it draws
// as the plain polyline item it derives from, which has no points of its
// own here, so nothing is drawn until the real line item replaces it.
#pragma once

#include <stdint.h>

#include "map_modules/business/overlay/line/map_polyline_overlay_item.h"
#include "map_modules/business/overlay/map_overlay_types.h"

namespace veld {

class MapNaviLineOverlayItem : public MapPolylineOverlayItem {
 public:
  struct Record {
    float startWidth = 0.0f;
    float endWidth = 0.0f;
    bool switches[3] = {false, false, false};
    int32_t colors[2] = {0, 0};
    float style[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    int32_t textureRes = -1;
    int32_t textureColor = -1;
    Coord3D<double> points[2];
    OverlayCoordType pointsType = kOverlayCoordLonLat;
    int32_t pointsSetCount = 0;
    Coord3D<double> points3D[2];
    OverlayCoordType points3DType = kOverlayCoordLonLat;
    int32_t points3DSetCount = 0;
    float carWidth = 0.0f;
    float pitch = 0.0f;
  };

  MapNaviLineOverlayItem(int32_t code, bool threadSafe) : MapPolylineOverlayItem(code, threadSafe) {}

  void setLineWidths(float start, float end) {
    ItemLock lock(this, __LINE__);
    m_record.startWidth = start;
    m_record.endWidth = end;
  }
  void setSwitches(bool a, bool b, bool c) {
    ItemLock lock(this, __LINE__);
    m_record.switches[0] = a;
    m_record.switches[1] = b;
    m_record.switches[2] = c;
  }
  void setLineColors(int32_t first, int32_t second) {
    ItemLock lock(this, __LINE__);
    m_record.colors[0] = first;
    m_record.colors[1] = second;
  }
  void setStyleRecord(const float style[4]) {
    ItemLock lock(this, __LINE__);
    for (int32_t i = 0; i < 4; ++i) m_record.style[i] = style[i];
  }
  void setLineTexture(int32_t res, int32_t color) {
    ItemLock lock(this, __LINE__);
    m_record.textureRes = res;
    m_record.textureColor = color;
  }
  void setEndPoints(const Coord3D<double> points[2], OverlayCoordType type) {
    ItemLock lock(this, __LINE__);
    m_record.points[0] = points[0];
    m_record.points[1] = points[1];
    m_record.pointsType = type;
    ++m_record.pointsSetCount;
  }
  void setEndPoints3D(const Coord3D<double> points[2], OverlayCoordType type) {
    ItemLock lock(this, __LINE__);
    m_record.points3D[0] = points[0];
    m_record.points3D[1] = points[1];
    m_record.points3DType = type;
    ++m_record.points3DSetCount;
  }
  void setCarWidth(float width) {
    ItemLock lock(this, __LINE__);
    m_record.carWidth = width;
  }
  void setPitch(float pitch) {
    ItemLock lock(this, __LINE__);
    m_record.pitch = pitch;
  }
  Record getRecord() const {
    ItemLock lock(this, __LINE__);
    return m_record;
  }

 private:
  Record m_record;
};

}  // namespace veld
