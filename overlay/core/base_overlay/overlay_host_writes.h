// Host writes of an overlay as commands of its view: what the frame's
// passes read as the overlay's sole writer (the logic thread, inside
// MapBaseOverlayItem::SoleWriterScope) a host thread never writes itself;
// it hands the write to the view's host command queue (the overlays
// facet's hostCommands()), which the logic thread applies at the start of
// its next logic frame, in arrival order.
#pragma once

#include "overlay/core/base_overlay/overlay_command_queue.h"

namespace veld {

class MapBaseOverlay;
class MapBaseOverlayItem;

// Posts `write` of `overlay` (or of its items). It applies at once where the
// overlay has no view (or the view no overlays facet) or no thread drives
// the frames (the queue's own rule), and, unless another thread drives the
// frames, for a caller holding the overlays mutex (an overlay's lock scope
// or the facet's lockOverlays: the queue's lock comes before the mutex).
// The command holds the overlay; it is
// dropped when the overlay left its view in between. True when queued for
// the next logic frame.
bool SubmitOverlayWrite(MapBaseOverlay& overlay, OverlayCommandQueue::Command write);
// The same for a write whose caller needs its answer: returns once `write`
// has run, at once as above or for any caller holding the overlays mutex
// (the frame takes that mutex, so the wait would never end), else
// after the logic frame that applies it. False when it did not run (dropped
// with the queue, or the overlay left its view). The caller holds no other
// lock the frame takes.
bool AskOverlayWrite(MapBaseOverlay& overlay, const OverlayCommandQueue::Command& write);
// SubmitOverlayWrite for a write of `item`, through its owner overlay; the
// command holds the item too. Without an owner the write applies at once.
bool SubmitItemWrite(MapBaseOverlayItem& item, OverlayCommandQueue::Command write);

}  // namespace veld
