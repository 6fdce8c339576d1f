/*
 * Holds the stroke style as plain fields and records what changed. Each setter returns early when
 * the value is equal, and otherwise stores it and goes through Changed, which marks the property
 * and asks for a redraw. ShapeDirtyBits then reads the marks back for drawing.
 */
#include "OrvoCommon/core/gl_shape_overlay.h"

#include <utility>

#include "OrvoCommon/gl_overlay_constants.h"

using namespace orvo_common;

namespace {

constexpr uint32_t kShapeBitsMask = 0xffffu;
constexpr uint32_t kNoBit = 0u;

}  // namespace

GLShapeOverlay::GLShapeOverlay()
    : color_{kShapeDefaultColor[0], kShapeDefaultColor[1], kShapeDefaultColor[2], kShapeDefaultColor[3]},
      miterValue_(kShapeDefaultMiterValue) {}

// The value must be stored before this call. With kNoBit the change word is left as it was and
// only the redraw is requested.
void GLShapeOverlay::Changed(uint32_t bit) {
  if (bit != kNoBit) SetChangeBits(bit);
  RequestRedraw();
}

void GLShapeOverlay::SetColor(float r, float g, float b, float a) {
  const ColorF color{r, g, b, a};
  if (color == color_) return;
  color_ = color;
  Changed(kShapeDirtyColor);
}

void GLShapeOverlay::SetTexture(ImageRef image) {
  if (image == texture_) return;
  // The move comes after the comparison, since it leaves the parameter empty.
  texture_ = std::move(image);
  Changed(kShapeDirtyTexture);
}

void GLShapeOverlay::SetFootprintTexture(ImageRef image) {
  if (image == footprintTexture_) return;
  footprintTexture_ = std::move(image);
  Changed(kShapeDirtyFootprintTexture);
}

void GLShapeOverlay::SetFootprintGap(double gap) {
  if (gap == footprintGap_) return;
  footprintGap_ = gap;
  Changed(kShapeDirtyFootprintGap);
}

void GLShapeOverlay::SetWidth(double width) {
  if (width == width_) return;
  width_ = width;
  Changed(kShapeDirtyWidth);
}

void GLShapeOverlay::SetLineJoin(int32_t join) {
  if (join == lineJoin_) return;
  lineJoin_ = join;
  Changed(kShapeDirtyLineJoin);
}

void GLShapeOverlay::SetLineCap(int32_t cap) {
  if (cap == lineCap_) return;
  lineCap_ = cap;
  Changed(kShapeDirtyLineCap);
}

void GLShapeOverlay::SetDashType(int32_t type) {
  if (type == dashType_) return;
  dashType_ = type;
  Changed(kShapeDirtyDashType);
}

void GLShapeOverlay::SetMiterValue(double value) {
  if (value == miterValue_) return;
  miterValue_ = value;
  Changed(kShapeDirtyMiterValue);
}

void GLShapeOverlay::SetShownRange(double begin, double end) {
  // One bit stands for the pair: going from (0, 0) to (0, 5) stores both ends and marks the range
  // once.
  if (begin == shownBegin_ && end == shownEnd_) return;
  shownBegin_ = begin;
  shownEnd_ = end;
  Changed(kShapeDirtyShownRange);
}

void GLShapeOverlay::SetShownRangeEnabled(bool enabled) {
  if (enabled == shownRangeEnabled_) return;
  shownRangeEnabled_ = enabled;
  Changed(kNoBit);
}

void GLShapeOverlay::SetReducePoints(bool reduce) {
  if (reduce == reducePoints_) return;
  reducePoints_ = reduce;
  Changed(kNoBit);
}

// Higher bits of the change word are masked out: 0x30004 gives 0x4.
uint32_t GLShapeOverlay::ShapeDirtyBits() const { return ChangeBits() & kShapeBitsMask; }
