// One frame of a map card: its resource gate, the control's update from
// the card's position and the frame's context, the depth and layer limits,
// the auto-scale factor, the highlight alpha and the drawing of its render
// nodes between the render features' begin and end hooks (which stay
// balanced whenever the begin ran).
#pragma once

#include <string>
#include <vector>

#include "map_modules/components/card_component/card_animation.h"
#include "render/math/math.h"

namespace vitrel {
class LayoutParameter;
}  // namespace vitrel

namespace veld {

class CMapCardComponent;
struct CardLabelItem;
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

// Where the card of a node lies as it is drawn: its anchor point in card
// pixels (the pivot of a frame's uniform scale and zoom) and its effective
// scale; drawn onto the screen, screen pixels per card pixel and the
// anchor's screen point (y down) in a screen of `screenSize`, else (into
// its frame buffer) a pixel scale of 0; the card's alpha before any frame;
// the frame's render context (its projection and camera scale), if any.
struct CardNodeFramePlace {
  const MapMarkerRenderCtx* ctx = nullptr;
  float anchor[2] = {0.0f, 0.0f};
  float effectiveScale = 1.0f;
  float pixelScale = 0.0f;
  float screenPoint[2] = {0.0f, 0.0f};
  float screenSize[2] = {0.0f, 0.0f};
  float cardAlpha = 1.0f;
};

// A node's frame of the card's transition, each property only where its
// restriction lets it apply (plain or sub elements): its opacity, its
// rotation (degrees, about the node's centre), its move and its scale pair
// (about the node's centre), in card pixels before the card's placement;
// its uniform scale (about the card's anchor, times the card's scale); an
// image's factor (else its size factor) and tint (colour A, 0..255), the
// frame strip of a view's images; the size factor of images and shapes; a
// text's colours (A, and B for its outline), its factor (a numeric text
// rolls) and its scroll (the text runs out to the left by the progress of
// its content and box widths and comes in again from the right); a move's
// z lifts the node in the world by z times the context's camera scale (a
// world-anchored card drawn onto the screen: the node moves by the lift's
// way on the screen; elsewhere z has no world to rise in); the zoom
// of images and places toward the screen centre (moved by the progress of
// their anchor's way there, drawn at the frame's scale as the card's
// scale, an image fading in over the first half). False when the node is
// not drawn in this frame (a strip's frame outside its view).
bool ApplyCardNodeFrame(CardAnimFrame& frame, MapMarkerBase& node, MapCardControl& control,
                        const CardNodeFramePlace& place = CardNodeFramePlace());

// Drops what a frame left on a node (an image's tint and factors, a
// shape's size factor, a text's colours and factor), before the node takes
// this frame's values, if any.
void ResetCardNodeFrameValues(MapMarkerBase& node);

// The label card item a multi-card marker shows, with its mirror, the
// selected anchor id and whether a cascade hides one of its elements
// (CardSideItems::pickLabelItem); false without a multi-card marker or an
// item for the selection.
bool CardPickLabelItem(const CMapCardComponent& card, const CardLabelItem*& item, int32_t& flip, int32_t& id,
                       uint8_t& hidden);
// A tap at (x0, y0) on a multi-card marker whose anchor point is at (x1,
// y1), in screen pixels: the element of the label card item shown that
// lies within `tolerance` (screen pixels) of the tap (HitTestCardDrawItems:
// the topmost named one), the item mirrored as it is drawn and the
// elements its groups hide left out; its name in `outName` when given.
// False without a label card item or an element there.
bool CardHitTestItem(const CMapCardComponent& card, bool flag, std::string* outName, float x0, float y0, float x1,
                     float y1, float tolerance);

// Frame `frameIndex` of a strip of `frameCount` frames, each `width` card
// pixels wide and one pixel apart, while frame `shown` shows and the strip
// moves `progress` of a frame on: its offset S (i - shown mod n) - S p with
// S = width + 1, moved on by S n when at or below -S (n - 1) (the strip
// wraps); a progress of 1 is taken, and written back, as 0. True when the
// frame lies strictly within one S of its place.
bool CardFrameStripOffset(int32_t frameIndex, int32_t frameCount, int32_t shown, float width, float& progress,
                          float& offset);

// The scroll of a text whose content is `content` wide in a box `width`
// wide at `progress`: minus the progress of both widths, moved on by both
// once the content ran out of the box to the left.
float CardTextScrollOffset(float content, float width, float progress);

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

// Whether the card's nodes take animation values this frame (its
// display-state transition, its views' animations, its owner's fades):
// not with animations off or for a static card, and a card of the cascade
// kind only under the map's animation flag.
bool CardAnimationAllowed(const CMapCardComponent& card, const MapMarkerRenderCtx& ctx);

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
