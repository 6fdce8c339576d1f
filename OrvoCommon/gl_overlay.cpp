/*
 * Changes the state that overlays share; a real change of visibility or opacity becomes a counted
 * redraw request, passed on when a map context is set.
 */
#include "OrvoCommon/gl_overlay.h"

#include <algorithm>
#include <cmath>

#include "OrvoCommon/core/gl_overlay_map_context.h"
#include "OrvoCommon/gl_overlay_constants.h"

void GLOverlay::SetHidden(bool hidden) {
  if (hidden == hidden_) return;
  hidden_ = hidden;
  RequestRedraw();
}

void GLOverlay::SetAlpha(float alpha) {
  // NaN is no alpha: the overlay keeps the one it has.
  if (std::isnan(alpha)) return;
  const float clamped = std::min(1.0f, std::max(0.0f, alpha));
  if (clamped == alpha_) return;
  alpha_ = clamped;
  RequestRedraw();
}

// Setting the bits does not by itself request a redraw.
void GLOverlay::MarkAllDirty() { dirtyState_ = orvo_common::kAllDirty; }

void GLOverlay::RequestRedraw() {
  redrawRequests_.fetch_add(1, std::memory_order_relaxed);
  if (mapContext_ != nullptr) mapContext_->RequestRedraw();
}
