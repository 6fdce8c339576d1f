#include "OrvoCommon/gl_popup_overlay.h"

#include "OrvoCommon/gl_overlay_constants.h"

GLPopupOverlayOptions::GLPopupOverlayOptions() : GLOverlayOptions(orvo_common::kTypePopup) {
  SetLevel(orvo_common::kPopupOverlayLevel);
}

void GLPopupOverlay::Bind(GLOverlay* overlay) {
  bound_ = overlay;
  GLOverlayOptions* options = overlay != nullptr ? overlay->GetOptions() : nullptr;
  boundId_ = options != nullptr ? options->GetName() : std::string();
  SetHidden(overlay == nullptr);
  FetchWindow();
}

void GLPopupOverlay::ForgetId(const std::string& id) {
  if (bound_ == nullptr || id != boundId_) return;
  bound_ = nullptr;
  boundId_.clear();
  window_.reset();
  SetHidden(true);
}

void GLPopupOverlay::Hide() { SetHidden(true); }

void GLPopupOverlay::Refresh() {
  FetchWindow();
  RequestRedraw();
}

void GLPopupOverlay::FetchWindow() {
  window_.reset();
  if (bound_ == nullptr || provider_ == nullptr) return;
  window_ = provider_->GetInfoWindow(bound_);
  if (window_ == nullptr) window_ = provider_->GetInfoContents(bound_);
}

bool GLPopupOverlay::Tap(int32_t x, int32_t y) const {
  if (!Shown()) return false;
  // 64-bit sums: a window at the edge of the int range does not wrap.
  return x >= screenLeft_ && static_cast<int64_t>(x) < static_cast<int64_t>(screenLeft_) + screenWidth_ &&
         y >= screenTop_ && static_cast<int64_t>(y) < static_cast<int64_t>(screenTop_) + screenHeight_;
}

void GLPopupOverlay::SetScreenRect(int32_t left, int32_t top, int32_t width, int32_t height) {
  screenLeft_ = left;
  screenTop_ = top;
  screenWidth_ = width > 0 ? width : 0;
  screenHeight_ = height > 0 ? height : 0;
}
