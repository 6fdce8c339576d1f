// Where a point label's card is placed beyond its world position: the 3-D
// position override, the anchor override of screen cards, the offset of
// the card's anchor, the icon's size, and the least text length of the
// card's name-bearing source record.
//
// Threads: the view's logic thread.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <memory>

#include "render/math/math.h"

namespace veld {
class BaseLabelItem;

// Metres of height to world units (2^28 / 40,075,016.686).
inline constexpr double kPointLabelWorldUnitsPerMetre = 6.698324;

class PointLabelPlacement {
 public:
  // `item` (the point label) owns the part and outlives it; the part reads
  // only its world position.
  explicit PointLabelPlacement(const BaseLabelItem& item) : item_(item) {}
  PointLabelPlacement(const PointLabelPlacement&) = delete;
  PointLabelPlacement& operator=(const PointLabelPlacement&) = delete;

  // The 3-D position override from world x, y and a height in metres.
  void SetPosition3D(double x, double y, double heightMetres);
  const vitrel::Vector3d* GetPosition3D() const { return &position3d; }
  // The layout position: the label's world x, y and `height`, or the 3-D
  // override when 3-D positions are in use.
  vitrel::Vector3d LayoutPosition(double height) const;
  void SetIconBounds(float minX, float minY, float maxX, float maxY);
  // The source record's least text length (see PointLabelItem::SetSourceRecord).
  void SetSourceMinTextLength(uint8_t minTextLength);
  // True without a source record, else for `n` of at least its least text
  // length.
  bool AcceptsTextLength(size_t n) const { return !hasSourceRecord_ || n >= sourceMinTextLength_; }

  // World units; zero: none.
  vitrel::Vector3d position3d{0.0, 0.0, 0.0};
  // Offset of the card's anchor (pixels).
  std::unique_ptr<vitrel::Vector2f> anchorOffset;
  // The anchor of a screen card placed by longitude and latitude (x, y).
  std::unique_ptr<int32_t[]> anchorOverride;
  int32_t iconWidth = 0;
  int32_t iconHeight = 0;

 private:
  const BaseLabelItem& item_;
  // Least text length of the source record; 0: no source record.
  uint8_t sourceMinTextLength_ = 0;
  bool hasSourceRecord_ = false;
};

}  // namespace veld
