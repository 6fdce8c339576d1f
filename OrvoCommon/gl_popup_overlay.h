// The info-window pop-up of the SDK overlay engine (type code 11): one per
// overlay layer, bound to the marker or model whose window it shows.
#pragma once

#include <stdint.h>

#include <memory>
#include <string>

#include "OrvoCommon/gl_overlay.h"
#include "OrvoCommon/gl_overlay_options.h"
#include "OrvoCommon/gl_overlay_providers.h"

// The pop-up's options: type code 11, drawn in level 5.
class GLPopupOverlayOptions : public GLOverlayOptions {
 public:
  GLPopupOverlayOptions();
};

// Placeholder: keeps its binding, visibility and the window image the
// provider gave; it draws nothing (the pop-up renderer is not in this
// build), so its screen rectangle stays empty unless it is set. The
// provider is shared: a call into it holds it for the call.
class GLPopupOverlay : public GLOverlay {
 public:
  GLPopupOverlay() = default;

  void SetInfoWindowProvider(std::shared_ptr<GLInfoWindowProvider> provider) { provider_ = std::move(provider); }
  const std::shared_ptr<GLInfoWindowProvider>& InfoWindowProvider() const { return provider_; }

  // Shows the window of `overlay`, asking the provider for its image; null
  // unbinds.
  void Bind(GLOverlay* overlay);
  // Drops the binding when the pop-up shows the overlay of `id`.
  void ForgetId(const std::string& id);
  void Hide();
  // Asks the provider for the bound overlay's window again.
  void Refresh();
  // Whether a tap at screen (x, y) lands on the shown window (left and top
  // edges in, right and bottom out).
  bool Tap(int32_t x, int32_t y) const;
  // Where the window was last drawn on the screen (pixels); empty until
  // drawn.
  void SetScreenRect(int32_t left, int32_t top, int32_t width, int32_t height);

  GLOverlay* BoundOverlay() const { return bound_; }
  const std::string& BoundId() const { return boundId_; }
  bool Shown() const { return bound_ != nullptr && !IsHidden(); }
  bool HasWindowImage() const { return window_ != nullptr; }
  const std::shared_ptr<GLOverlayImage>& WindowImage() const { return window_; }

 private:
  void FetchWindow();

  std::shared_ptr<GLInfoWindowProvider> provider_;
  GLOverlay* bound_ = nullptr;
  std::string boundId_;
  std::shared_ptr<GLOverlayImage> window_;
  int32_t screenLeft_ = 0;
  int32_t screenTop_ = 0;
  int32_t screenWidth_ = 0;
  int32_t screenHeight_ = 0;
};
