// The point storage of a line item: the points in world coordinates (the
// world is 2^28 units wide) with the capacity the arrays were made for,
// one flag byte per point from the host (bits read by thinning), one skip
// byte per point that thinning marks, and the host's capacity hints for the
// 2D and 3D point counts. No lock: the host's setters of the item store
// here under the item's lock, the logic thread reads.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "overlay/line/polyline_constants.h"
#include "render/math/math.h"

namespace veld {

class PolylinePoints {
 public:
  PolylinePoints() = default;
  PolylinePoints(const PolylinePoints&) = delete;
  PolylinePoints& operator=(const PolylinePoints&) = delete;

  // The points and their count.
  const vitrel::Vector3d* getPointArray(int32_t& count) const {
    count = m_count;
    return m_points.get();
  }
  int32_t getPointCount() const { return m_count; }
  void setPointsTotalNum(int32_t total) { m_totalNum = total; }
  int32_t getPointsTotalNum() const { return m_totalNum; }
  void setPoints3DTotalNum(int32_t total) { m_total3DNum = total; }
  int32_t getPoints3DTotalNum() const { return m_total3DNum; }
  // Capacity of the point arrays.
  int32_t pointCapacity() const { return m_capacity; }
  const uint8_t* skipFlags() const { return m_skip.get(); }
  const uint8_t* pointsFlag() const { return m_flags.get(); }
  int32_t pointsFlagCount() const { return m_flagCount; }

  // The storage itself, for the operations of the item and its kinds.
  std::unique_ptr<vitrel::Vector3d[]>& array() { return m_points; }
  int32_t& count() { return m_count; }
  // One flag byte per point (bit 0 and bit 1 read by thinning).
  std::unique_ptr<uint8_t[]>& flags() { return m_flags; }
  int32_t& flagCount() { return m_flagCount; }
  int32_t& totalNum() { return m_totalNum; }
  int32_t& total3DNum() { return m_total3DNum; }
  int32_t& capacity() { return m_capacity; }
  // One byte per point: kPolylinePointSkipped marks a point thinning
  // dropped.
  std::unique_ptr<uint8_t[]>& skip() { return m_skip; }

  // The part of the line that is drawn: the first `length` world units
  // along the points (the plane distance), the last point cut to the
  // length; a negative length (kPolylineShowWhole) draws the whole line,
  // 0 draws nothing. False when the length stays as it was. Logic thread.
  bool setShownLength(double length);
  double shownLength() const { return m_shownLength; }
  // The plane length of the whole line (world units).
  double lineLength() const;
  // The points of the shown part into `shown` (the stored points when the
  // whole line shows, else a copy cut to the length, whose storage is kept
  // for the next build) and their count.
  int32_t shownPoints(const vitrel::Vector3d** shown);

 private:
  std::unique_ptr<vitrel::Vector3d[]> m_points;
  std::unique_ptr<uint8_t[]> m_flags;
  std::unique_ptr<uint8_t[]> m_skip;
  int32_t m_count = 0;
  int32_t m_flagCount = 0;
  int32_t m_totalNum = 0;
  int32_t m_total3DNum = 0;
  int32_t m_capacity = 0;
  double m_shownLength = kPolylineShowWhole;
  std::vector<vitrel::Vector3d> m_shownPoints;
};

}  // namespace veld
