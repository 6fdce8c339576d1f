#include "OrvoCommon/gl_multi_point_overlay.h"

#include <math.h>

#include <algorithm>
#include <utility>

#include "OrvoCommon/gl_overlay_constants.h"

namespace {

double AnchorOf(double value) {
  const double a = fabs(value);
  if (a == 1.0) return 1.0;
  return fmod(a, 1.0);
}

}  // namespace

GLMultiPointOptions::GLMultiPointOptions() : GLOverlayOptions(orvo_common::kTypeMultiPoint) {}

void GLMultiPointOptions::SetItems(std::vector<GLMultiPointItem> items) {
  Note("SetItems");
  items_ = std::move(items);
  itemsChanged_ = true;
  if (items_.empty()) {
    SetBoundRect(Rect{kMultiPointNoBounds, kMultiPointNoBounds, kMultiPointNoBounds, kMultiPointNoBounds});
    return;
  }
  double minX = items_[0].x, maxX = items_[0].x, minY = items_[0].y, maxY = items_[0].y;
  for (const GLMultiPointItem& item : items_) {
    minX = std::min(minX, item.x);
    maxX = std::max(maxX, item.x);
    minY = std::min(minY, item.y);
    maxY = std::max(maxY, item.y);
  }
  SetBoundRect(Rect{minX, minY, maxX - minX, maxY - minY});
}

void GLMultiPointOverlay::SetTexture(orvo_common::ImageRef texture) {
  Note("SetTexture");
  if (texture == texture_) return;
  texture_ = std::move(texture);
  RequestRedraw();
}

void GLMultiPointOverlay::SetAnchor(double u, double v) {
  Note("SetAnchor");
  const double au = AnchorOf(u);
  const double av = AnchorOf(v);
  if (au == anchorU_ && av == anchorV_) return;
  anchorU_ = au;
  anchorV_ = av;
  RequestRedraw();
}

bool GLMultiPointOverlay::HitTest(double x, double y, double tolerance, GLMultiPointHit* hit) const {
  const auto* options = dynamic_cast<const GLMultiPointOptions*>(GetOptions());
  if (options == nullptr || !std::isfinite(x) || !std::isfinite(y)) return false;
  const bool sized = texture_ && !texture_->empty() && texture_->width > 0.0 && texture_->height > 0.0;
  const double width = sized ? texture_->width : kMultiPointDefaultImageSize;
  const double height = sized ? texture_->height : kMultiPointDefaultImageSize;
  const double grow = tolerance > 0.0 ? tolerance : 0.0;
  const std::vector<GLMultiPointItem>& items = options->Items();
  for (auto it = items.rbegin(); it != items.rend(); ++it) {
    const double left = it->x - anchorU_ * width - grow;
    const double top = it->y - anchorV_ * height - grow;
    if (x < left || x > left + width + 2 * grow || y < top || y > top + height + 2 * grow) continue;
    if (hit != nullptr) *hit = GLMultiPointHit{it->customerId, it->title, it->snippet, it->index};
    return true;
  }
  return false;
}

bool GLMultiPointOverlay::HitTest(double x, double y, double) const { return HitTest(x, y, 0.0, nullptr); }

void GLNavigateArrowOverlay::Set3D(bool is3D) {
  Note("Set3D");
  if (is3D == is3D_) return;
  is3D_ = is3D;
  RequestRedraw();
}

void GLNavigateArrowOverlay::SetTopColor(int32_t argb) {
  Note("SetTopColor");
  if (argb == topColor_) return;
  topColor_ = argb;
  RequestRedraw();
}

void GLNavigateArrowOverlay::SetSideColor(int32_t argb) {
  Note("SetSideColor");
  if (argb == sideColor_) return;
  sideColor_ = argb;
  RequestRedraw();
}

void GLNavigateArrowOverlay::SetWidth(double width) {
  Note("SetWidth");
  if (width == width_) return;
  width_ = width;
  RequestRedraw();
}

void GLNavigateArrowOverlay::SetLineColor(float red, float green, float blue, float alpha) {
  Note("SetLineColor");
  const std::array<float, 4> color = {red, green, blue, alpha};
  if (color == lineColor_) return;
  lineColor_ = color;
  RequestRedraw();
}
