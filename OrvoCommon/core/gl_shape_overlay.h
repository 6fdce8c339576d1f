// The base of the SDK overlay engine's line-like and area-like kinds
// (polylines and arcs, polygons and circles): the stroke style they share.
// Every setter stores a changed value, sets the property's bit in the low
// 16 bits of the overlay's change word and requests a redraw, so that a kind
// pushes only the changed properties to its renderer on its next draw (and
// clears the bits it applied). The two switches request a redraw and set no
// bit. A new shape overlay has no bit set.
#pragma once

#include <stdint.h>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay.h"

namespace orvo_common {

// Red, green, blue, alpha, each 0..1.
struct ColorF {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;
  bool operator==(const ColorF& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
  bool operator!=(const ColorF& o) const { return !(*this == o); }
};

}  // namespace orvo_common

class GLShapeOverlay : public GLOverlay {
 public:
  GLShapeOverlay();

  // Each component compared on its own.
  virtual void SetColor(float r, float g, float b, float a);
  const orvo_common::ColorF& GetColor() const { return color_; }
  // Images compared by identity, not content.
  virtual void SetTexture(orvo_common::ImageRef image);
  orvo_common::ImageRef GetTexture() const { return texture_; }
  virtual void SetFootprintTexture(orvo_common::ImageRef image);
  orvo_common::ImageRef GetFootprintTexture() const { return footprintTexture_; }
  virtual void SetFootprintGap(double gap);
  float GetFootprintGap() const { return static_cast<float>(footprintGap_); }
  virtual void SetWidth(double width);
  double GetWidth() const { return width_; }
  virtual void SetLineJoin(int32_t join);
  int32_t GetLineJoin() const { return lineJoin_; }
  virtual void SetLineCap(int32_t cap);
  int32_t GetLineCap() const { return lineCap_; }
  virtual void SetDashType(int32_t type);
  int32_t GetDashType() const { return dashType_; }
  virtual void SetMiterValue(double value);
  double GetMiterValue() const { return miterValue_; }
  // Both ends compared.
  virtual void SetShownRange(double begin, double end);
  double GetShownRangeBegin() const { return shownBegin_; }
  double GetShownRangeEnd() const { return shownEnd_; }
  virtual void SetShownRangeEnabled(bool enabled);
  bool IsShownRangeEnabled() const { return shownRangeEnabled_; }
  virtual void SetReducePoints(bool reduce);
  bool IsReducePoints() const { return reducePoints_; }

  // The stroke bits of the change word (low 16 bits).
  uint32_t ShapeDirtyBits() const;
  // Clears `bits` of the change word once the kind has applied them.
  void ClearShapeDirtyBits(uint32_t bits) { ClearChangeBits(bits); }

 private:
  void Changed(uint32_t bit);

  orvo_common::ColorF color_;
  orvo_common::ImageRef texture_;
  orvo_common::ImageRef footprintTexture_;
  double footprintGap_ = 0.0;
  double width_ = 0.0;
  int32_t lineJoin_ = 0;
  int32_t lineCap_ = 0;
  int32_t dashType_ = 0;
  double miterValue_;
  double shownBegin_ = 0.0;
  double shownEnd_ = 0.0;
  bool shownRangeEnabled_ = false;
  bool reducePoints_ = true;
};
