// Mass points (type code 6): many items drawn with one image, each with its
// own data; and the navigate arrow (type code 19), a route arrow drawn as a
// line over the options' points.
#pragma once

#include <stdint.h>

#include <array>
#include <string>
#include <vector>

#include "OrvoCommon/gl_image.h"
#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_setter_log.h"

// The item image size, in pixels, while the overlay has no texture.
inline constexpr double kMultiPointDefaultImageSize = 32.0;
// The bounds of options without items.
inline constexpr double kMultiPointNoBounds = -1.0;

struct GLMultiPointItem {
  double x = 0.0;  // level-20 world units
  double y = 0.0;
  std::string customerId;
  std::string title;
  std::string snippet;
  int32_t index = 0;  // position in the Java list
};

// What a hit found.
struct GLMultiPointHit {
  std::string customerId;
  std::string title;
  std::string snippet;
  int32_t index = -1;
};

class GLMultiPointOptions : public GLOverlayOptions, public GLSetterLog {
 public:
  GLMultiPointOptions();
  // Replaces the items and recomputes their bounds (all four -1 without
  // items); marks the options changed.
  void SetItems(std::vector<GLMultiPointItem> items);
  const std::vector<GLMultiPointItem>& Items() const { return items_; }
  bool ItemsChanged() const { return itemsChanged_; }

 private:
  std::vector<GLMultiPointItem> items_;
  bool itemsChanged_ = false;
};

// Placeholder: stores its texture and anchor and hit-tests the items of its
// options; it draws nothing (the mass-point renderer is not in this build).
class GLMultiPointOverlay : public GLOverlay, public GLSetterLog {
 public:
  // Replaces the texture whenever the reference differs (null clears it).
  void SetTexture(orvo_common::ImageRef texture);
  const orvo_common::ImageRef& Texture() const { return texture_; }
  // |u| and |v| reduced modulo 1 (exactly 1 stays 1).
  void SetAnchor(double u, double v);
  double AnchorU() const { return anchorU_; }
  double AnchorV() const { return anchorV_; }

  // Whether an item's image covers the world point (x, y), the image taken
  // at its pixel size at level 20 (one pixel per world unit) around the
  // anchor and grown by `tolerance` units; the last item in the list wins.
  // Fills `hit` (when given) with the item found.
  bool HitTest(double x, double y, double tolerance, GLMultiPointHit* hit) const;
  // The world-point test of the layer: an item under (x, y).
  bool HitTest(double x, double y, double z) const override;

 private:
  orvo_common::ImageRef texture_;
  double anchorU_ = 0.5;
  double anchorV_ = 0.5;
};

// Placeholder: stores the arrow's look; it draws nothing (the arrow
// renderer is not in this build). The line runs over the options' points.
class GLNavigateArrowOverlay : public GLOverlay, public GLSetterLog {
 public:
  void Set3D(bool is3D);
  void SetTopColor(int32_t argb);
  void SetSideColor(int32_t argb);
  void SetWidth(double width);
  void SetLineColor(float red, float green, float blue, float alpha);

  bool Is3D() const { return is3D_; }
  int32_t TopColor() const { return topColor_; }
  int32_t SideColor() const { return sideColor_; }
  double Width() const { return width_; }
  const std::array<float, 4>& LineColor() const { return lineColor_; }

 private:
  bool is3D_ = false;
  int32_t topColor_ = 0;
  int32_t sideColor_ = 0;
  double width_ = 0.0;
  std::array<float, 4> lineColor_ = {0.0f, 0.0f, 0.0f, 0.0f};
};
