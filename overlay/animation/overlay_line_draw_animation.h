// The drawing of a line over time: the line overlay's lines grow from
// their start to their whole length over the animation's duration. It is
// the overlay's line animation (MapPolylineOverlay::setLineAnimation),
// stepped by the overlay's layout check with the overlay's outer object as
// user data; every step sets the overlay's split positions, the length
// drawn so far, and asks the view for the next frame. Logic thread; no
// locks of its own.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_animation.h"
#include "render/base/ref_counted.h"

namespace veld {

class CMapAnimationsOperatorImpl;

// The owned listener that tells the observers of the view's animation
// facet, once, how the animation it belongs to ended (finished,
// cancelled, or removed when the animation goes before its end), under
// `id` with `trace`.
std::unique_ptr<IAnimationListener> MakeAnimationEndReport(vitrel::SmartPtr<CMapAnimationsOperatorImpl> animations,
                                                           uint32_t id, int32_t trace);

class AnimationLineDraw : public OverlayAnimation {
 public:
  static constexpr int32_t kKind = kAnimationKindLineDraw;

  // Draws `length` world units (the length of the overlay's first line)
  // over `durationMs` with a linear curve.
  AnimationLineDraw(double length, int32_t durationMs);
  int32_t getKind() const override { return kKind; }
  double getLength() const { return m_length; }

 protected:
  void onDoAnimation(void* userData, double t) override;
  // The user data is an overlay, not an item: no item lock to take.
  void applyStep(void* userData, double t) override { onDoAnimation(userData, t); }

 private:
  double m_length;
};

// Starts drawing the first line of `overlay` (a polyline overlay)
// over `durationMs` after `delayMs`, under a new id of the view's animation
// sequence: its end (finished, cancelled, or removed with the overlay's
// line animation) reaches the observers of the view's animation facet
// under that id with `sourceKind` as trace. The overlay shows nothing of
// its lines until the first step. The id goes to `ids`. False for another
// overlay (a route overlay too: its split positions grey the part the car
// has passed), a first line of no length, a duration of 0 or less, and
// without the view's animation facet.
bool StartReportedLineDrawing(const MapOverlayWrap& overlay, int32_t durationMs, int32_t delayMs, int32_t sourceKind,
                              std::vector<uint32_t>* ids);

}  // namespace veld
