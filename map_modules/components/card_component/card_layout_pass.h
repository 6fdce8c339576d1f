// One frame of a map card: its resource gate, the control's update from
// the card's position and the frame's context, the depth and layer limits,
// the auto-scale factor, the highlight alpha and the drawing of its render
// nodes between the render features' begin and end hooks (which stay
// balanced whenever the begin ran).
#pragma once

#include <vector>

#include "render/math/math.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class CMapCardComponent;
struct MapMarkerRenderCtx;

// Pixels of a card's frame buffer around its bounds on every side, which
// keep the antialiased rims of its outer shapes.
inline constexpr float kCardFboEdge = 1.0f;

// Auto-scale factors below this stop the card's frame (compared in double
// precision).
inline constexpr double kCardMinAutoScale = 0.1;

class MapMarkerBase;
struct CardAnimFrame;
struct MapCardControl;

// A node's frame of the card's transition: its opacity, its move and its
// scale pair (about the node's centre), in card pixels before the card's
// placement.
void ApplyCardNodeFrame(const CardAnimFrame& frame, const MapMarkerBase& node, MapCardControl& control);

// Counts the overlaps of a tree's images, leaves in drawing order: each
// image counts itself; a later leaf over an earlier image that tracks
// overlaps adds one when it is an image, leaves the count for text and
// clears it for anything else (a shape only when it fills with some alpha).
// `visited` holds the leaves seen so far (empty at the top call).
void MarkCardOverlaps(const MapMarkerBase& tree, std::vector<MapMarkerBase*>& visited);

// The anchor `card` is placed, hit and collided at: its own, mirrored
// (1 - a) in the direction it draws a label card item mirrored.
void CardPlacementAnchor(const CMapCardComponent& card, float out[2]);

// The resource gate: a card whose images are loading asks its image
// source for them again and waits; once they are all there it is built
// anew (at its new size) and drawn from the next frame on. False while it
// waits, and in the frame it is built anew.
bool PassCardResourceGate(CMapCardComponent& card);

// True when the card's nodes were drawn this frame.
bool RunCardLayoutPass(CMapCardComponent& card, vitrel::LayoutParameter* layout, MapMarkerRenderCtx& ctx);

// Shows the card's finished frame-buffer texture on screen with the card's
// anchor at `anchor` (pixels of the pass camera's viewport, y down), placed
// and sized as the card drawn directly would be, enlarged by `scale`.
// False without a frame buffer whose draws are complete, or without a
// viewport.
bool DrawCardFboTexture(CMapCardComponent& card, vitrel::LayoutParameter* layout, const vitrel::Vector3f& anchor,
                        float scale);

}  // namespace veld
